#pragma once

#include "dominio/fechas.h"
#include "dominio/sesion.h"

#include <QByteArray>
#include <QSet>

#include <optional>

namespace pos::db {
class BaseDatos;
} // namespace pos::db

namespace pos {

// The largest photo stored: 512 KiB.
inline constexpr qsizetype kMaxBytesFoto = 524288;

// One picture per product, kept in this till's database only.
class ServicioFotos {
public:
    explicit ServicioFotos(db::BaseDatos& datos, Reloj reloj = relojDelSistema)
        : m_datos(datos), m_reloj(std::move(reloj)) {}

    // Stores the product's picture, replacing the one it had.
    void guardar(const Sesion& sesion, const QString& productoId, const QByteArray& imagen);
    // Stores a downloaded picture only when the product has none; false when it stored nothing.
    bool guardarDescargada(const QString& productoId, const QByteArray& imagen);
    // Removes the product's picture; a product without one is no error.
    void quitar(const Sesion& sesion, const QString& productoId);
    std::optional<QByteArray> leer(const QString& productoId);
    // The ids of the products that have a picture.
    QSet<QString> conFoto();

private:
    db::BaseDatos& m_datos;
    Reloj m_reloj;
};

// Whether the bytes start as a picture the screens can show: JPEG, PNG, GIF or BMP.
bool esImagenAdmitida(const QByteArray& bytes);

} // namespace pos
