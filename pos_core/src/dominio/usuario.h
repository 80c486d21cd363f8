#pragma once

#include <QString>

namespace pos {

// A person who logs in with a PIN: one row of the table `usuarios`. The table layer declares the columns and
// checks at compile time that these fields match them (db/tablas_usuarios.h).
struct Usuario {
    QString id{};
    QString nombre{};
    QString pinHash{}; // never shown: the text form hides it
    QString rol{};     // the role's code
    bool activo{};
    QString actualizadoEn{};

    bool operator==(const Usuario&) const = default;
    // The row's text form, the PIN hash hidden: "Usuario(id: …, nombre: …, pinHash: ********, rol: …, …)".
    QString aTexto() const;
};

} // namespace pos
