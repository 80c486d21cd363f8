#pragma once

#include "widgets/campo_texto.h"
#include "widgets/escaner.h"

#include <QLineEdit>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <limits>
#include <optional>

class QKeyEvent;
class QLabel;

namespace pos::app {

// The check of a field: the message to show under it, or none when the text is valid.
using ReglaCampo = std::function<std::optional<QString>(const QString&)>;

// "Obligatorio" for an empty or blank text.
std::optional<QString> requerido(const QString& texto);

// Where a field's text stands: the text, and its cursor with the end of the selection it is anchored at (the cursor
// itself when nothing is selected).
struct PosicionTexto {
    QString texto;
    int ancla = 0;
    int cursor = 0;
};

// What every labelled field of a form shares, one line (Campo) or many (CampoLargo): the label above the editor, an
// optional hint under it and the error line, which takes the hint's place while it shows. Editing the text clears
// the error. The widget carries the name it is built with; inside it, the editor is "edicion", the texts "etiqueta",
// "ayuda" and "error".
//
// A barcode scanner types into whatever field has the keyboard, wherever its cursor is. A field that takes no codes
// (every field unless aceptarCodigos() was called: names, amounts, quantities, addresses, notes…) refuses a scan in
// place. A scanner is told from a person by its pace (alRitmoDeEscaner), never by what it types: digits that make a
// code (esCodigoEscaneado) and came, with the Enter or Tab that ends them, at a scanner's pace are a scan, after
// text already there as much as in an empty field; so is a whole field of such digits whose Enter or Tab came later
// (a scanner set to send no last key), and a whole field that became a code by a paste, a drop or a middle-click
// paste since it got the keyboard. An undo or a redo only brings back what was typed or already judged: a text a paste
// left, brought back by a redo, is a paste's still. The field
// takes back what it held before the code (the text, cursor and selection it had before the first digit; before a
// paste, what it held when it got the keyboard), says under it, naming itself, which code it took out and what it
// kept, and keeps the keyboard; the Enter or Tab goes nowhere else, so no line is broken, nothing is saved, renamed
// or moved on. The same digits typed by a person are kept. Code fields (barcodes, PLU, lots, invoices, phones, RFCs,
// link codes, searches) take codes as typed, and so do fields that hide what is typed (PINs, passwords).
class CampoFormulario : public QWidget {
    Q_OBJECT
public:
    // The widget that holds the keyboard and the text.
    QWidget* editor() const { return m_editor; }

    // The field holds codes or digits of its own: a scan is taken as typed; with `hasta`, a code of at most that many
    // digits (a licence number), and a longer one is refused as any field refuses it.
    void aceptarCodigos(int hasta = std::numeric_limits<int>::max()) { m_largoCodigos = hasta; }
    bool aceptaCodigos() const { return m_largoCodigos > 0; }
    // The field's name in its messages; the label without what it says in brackets by default.
    void ponerNombreVisible(const QString& nombre) { m_nombreVisible = nombre; }
    QString nombreVisible() const;
    // The refusal of a scan that `fin` (an Enter or a Tab typed into the field) would end (see above); whether there
    // was one. `escaneo`: the scan that `fin` ends, as the program followed it across windows (what is left of it when
    // a window opening under it lost some of its keys), when it is one.
    bool rechazarEscaneo(const QKeyEvent& fin, const QString& escaneo = QString());

    void ponerAyuda(const QString& ayuda);
    void ponerError(const std::optional<QString>& error);
    std::optional<QString> error() const;

protected:
    // `editor` becomes the field's child, under the label.
    CampoFormulario(const QString& nombre, const QString& etiqueta, QWidget* editor, QWidget* padre);

    // Where the editor's text stands now.
    virtual PosicionTexto posicion() const = 0;
    // Puts the editor's text back where it stood, as an edit of the person's: whoever keeps a copy of what is typed
    // hears it.
    virtual void devolver(const PosicionTexto& posicion) = 0;
    // Whether the editor takes whatever is typed into it: it hides the text (a PIN, a password) or is read-only.
    virtual bool tomaLoQueSeTeclee() const { return false; }
    // A person changed the text; `puesto` when by a paste, a drop or a middle-click paste, `deshecho` by an undo or a
    // redo.
    void editado(bool puesto, bool deshecho);
    // The program set the text: the field starts from it, as when it gets the keyboard.
    void empezarCon(const QString& texto);

    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void actualizarLineas();
    // Grows the dialog the field lies in to its content's height at its width, so that a line shown under the field
    // (an error on two lines) is never squeezed over it; gives back what it added, `antes` the dialog's height before
    // the line changed, when the line goes.
    void hacerSitio(int antes);
    // Follows the keys typed into the field: the digits in a row, each at most a resend's pause after the one before,
    // with when each came (its key event's timestamp) and where the text stood before the first.
    void anotarTecla(const QKeyEvent* tecla);

    QLabel* m_etiqueta;
    QWidget* m_editor;
    QLabel* m_ayuda;
    QLabel* m_error;
    int m_largoCodigos = 0; // the longest code the field takes as typed; none but 0
    QString m_nombreVisible;
    QString m_textoAntes;   // what the field held when it got the keyboard (or was last set)
    bool m_alFondo = false; // the field lost the keyboard with its window, which another one went in front of
    int m_altoDado = 0;     // the height hacerSitio added to the dialog
    // The text as a paste, a drop or a middle-click paste left it, until the next change.
    std::optional<QString> m_textoPuesto;
    // The texts the pastes left since the field got the keyboard: a redo that brings one back is a paste's.
    QStringList m_textosPuestos;
    struct Rafaga {
        RafagaDigitos digitos;
        PosicionTexto antes; // where the text stood before the first digit
    } m_rafaga;
};

// A labelled field of one line (see CampoFormulario).
class Campo : public CampoFormulario {
    Q_OBJECT
public:
    Campo(const QString& nombre, const QString& etiqueta, QWidget* padre = nullptr);

    CampoTexto* edicion() const { return m_edicion; }
    QString texto() const;
    void ponerTexto(const QString& texto);

    // The check `validar` runs.
    void ponerRegla(ReglaCampo regla) { m_regla = std::move(regla); }
    // Runs the check and shows its message; whether the text is valid.
    bool validar();

protected:
    PosicionTexto posicion() const override;
    void devolver(const PosicionTexto& posicion) override;
    bool tomaLoQueSeTeclee() const override;

private:
    CampoTexto* m_edicion;
    ReglaCampo m_regla;
};

// A labelled field of three lines (see CampoFormulario): Enter breaks the line, Tab moves on.
class CampoLargo : public CampoFormulario {
    Q_OBJECT
public:
    CampoLargo(const QString& nombre, const QString& etiqueta, QWidget* padre = nullptr);

    TextoLargo* edicion() const { return m_edicion; }
    QString texto() const;
    void ponerTexto(const QString& texto);

protected:
    PosicionTexto posicion() const override;
    void devolver(const PosicionTexto& posicion) override;
    bool tomaLoQueSeTeclee() const override;

private:
    TextoLargo* m_edicion;
    bool m_poniendoTexto = false; // the program sets the text: no person's edit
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
