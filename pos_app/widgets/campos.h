#pragma once

#include "widgets/campo_texto.h"

#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace pos::app {

// The check of a field: the message to show under it, or none when the text is valid.
using ReglaCampo = std::function<std::optional<QString>(const QString&)>;

// "Obligatorio" for an empty or blank text.
std::optional<QString> requerido(const QString& texto);

// A labelled field of a form: the label above, the line edit, an optional hint under it and the error line, which
// takes the hint's place while it shows. Editing the text clears the error. The widget carries the name it is built
// with; inside it, the line edit is "edicion", the texts "etiqueta", "ayuda" and "error".
class Campo : public QWidget {
    Q_OBJECT
public:
    Campo(const QString& nombre, const QString& etiqueta, QWidget* padre = nullptr);

    CampoTexto* edicion() const { return m_edicion; }
    QString texto() const;
    void ponerTexto(const QString& texto);

    void ponerAyuda(const QString& ayuda);
    void ponerError(const std::optional<QString>& error);
    std::optional<QString> error() const;

    // The check `validar` runs.
    void ponerRegla(ReglaCampo regla) { m_regla = std::move(regla); }
    // Runs the check and shows its message; whether the text is valid.
    bool validar();

private:
    void actualizarLineas();

    QLabel* m_etiqueta;
    CampoTexto* m_edicion;
    QLabel* m_ayuda;
    QLabel* m_error;
    ReglaCampo m_regla;
};

// Caps what the field takes (typed or pasted) at the length the table layer allows in the column it is stored in:
// `Tabla` is the table's declaration (ClientesTable), `columna` the row's field name ("nombre").
template <class Tabla> void limitarAColumna(Campo* campo, const char* columna) {
    for (const auto& c : Tabla::descriptor().columnas) {
        if (qstrcmp(c.campo, columna) == 0 && c.largoMaximo > 0) {
            campo->edicion()->setMaxLength(c.largoMaximo);
        }
    }
}

// A money field: "$ " before the amount, read with pesosACentavos.
class CampoDinero : public Campo {
    Q_OBJECT
public:
    CampoDinero(const QString& nombre, const QString& etiqueta, QWidget* padre = nullptr);

    // The amount typed, in centavos; none when it does not read as money.
    std::optional<qint64> centavos() const;
    // Whether the text is an amount beyond the till's range (kMaximoImporte), even one past 64 bits.
    bool pasaDelMaximo() const;
};

} // namespace pos::app
