#pragma once

#include "widgets/campo_texto.h"

#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;
class QLabel;

namespace pos::app {

// The check of a field: the message to show under it, or none when the text is valid.
using ReglaCampo = std::function<std::optional<QString>(const QString&)>;

// "Obligatorio" for an empty or blank text.
std::optional<QString> requerido(const QString& texto);

// A labelled field of a form: the label above, the line edit, an optional hint under it and the error line, which
// takes the hint's place while it shows. Editing the text clears the error. The widget carries the name it is built
// with; inside it, the line edit is "edicion", the texts "etiqueta", "ayuda" and "error".
//
// A barcode scanner types into whatever field has the keyboard, wherever its cursor is. A field that takes no codes
// (every field unless aceptarCodigos() was called: names, amounts, quantities, notes…) refuses a scan in place: when
// digits typed one after another that make a code (esCodigoEscaneado) end with Enter or Tab (the scanner's last key),
// the field takes back the text, cursor and selection it had before the first of those digits, after text already
// there as much as in an empty field; so does a field whose whole text became a code since it got the keyboard. It
// says so under it, naming itself, and keeps the keyboard; the key goes nowhere else, so nothing is saved, renamed or
// moved on. Code fields (barcodes, PLU, lots, invoices, phones, RFCs, link codes, searches) take codes as typed, and
// so do fields that hide what is typed (PINs, passwords).
class Campo : public QWidget {
    Q_OBJECT
public:
    Campo(const QString& nombre, const QString& etiqueta, QWidget* padre = nullptr);

    CampoTexto* edicion() const { return m_edicion; }
    QString texto() const;
    void ponerTexto(const QString& texto);

    // The field holds codes or digits of its own: a scan is taken as typed.
    void aceptarCodigos() { m_aceptaCodigos = true; }
    bool aceptaCodigos() const { return m_aceptaCodigos; }
    // The field's name in its messages; the label without what it says in brackets by default.
    void ponerNombreVisible(const QString& nombre) { m_nombreVisible = nombre; }
    QString nombreVisible() const;
    // The refusal of a scan that just ended in the field (see above); whether there was one.
    bool rechazarEscaneo();

    void ponerAyuda(const QString& ayuda);
    void ponerError(const std::optional<QString>& error);
    std::optional<QString> error() const;

    // The check `validar` runs.
    void ponerRegla(ReglaCampo regla) { m_regla = std::move(regla); }
    // Runs the check and shows its message; whether the text is valid.
    bool validar();

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void actualizarLineas();
    // Grows the dialog the field lies in to its content's height at its width, so that a line shown under the field
    // (an error on two lines) is never squeezed over it; gives back what it added, `antes` the dialog's height before
    // the line changed, when the line goes.
    void hacerSitio(int antes);
    // Follows the keys typed into the field: the digits in a row, and what the field held before the first of them.
    void anotarTecla(const QKeyEvent* tecla);

    QLabel* m_etiqueta;
    CampoTexto* m_edicion;
    QLabel* m_ayuda;
    QLabel* m_error;
    ReglaCampo m_regla;
    bool m_aceptaCodigos = false;
    QString m_nombreVisible;
    QString m_textoAntes; // what the field held when it got the keyboard (or was last set)
    int m_altoDado = 0;   // the height hacerSitio added to the dialog
    // The digits typed one after another, and the text, cursor and selection before the first of them.
    struct Rafaga {
        QString digitos;
        QString antes;
        int cursor = 0;
        int inicioSeleccion = -1;
        int largoSeleccion = 0;
    } m_rafaga;
};

// Enter in a field of this window (a form that saves) moves the keyboard to the next field on screen, whatever the
// field (text, choice, tick box); from the last one it goes on as usual, to the window's default button. The
// window's buttons take Enter themselves.
void enterAvanzaHastaElUltimo(QWidget* ventana);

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
