#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QScrollArea;

class QStackedLayout;

namespace pos::app {

// The full pages that stand over the screens of the router (the shift's sales, the cash screen, settings…). They are
// not children of the screen that opened them: when the screen under a page is replaced (closing the shift swaps the
// main screen for the open-shift screen), the page stays on top until it closes, uncovering whatever is below.
// A back action on a page closes it.
class PilaPaginas : public QWidget {
    Q_OBJECT
public:
    // `base`, the router, lies at the bottom; it is never closed.
    explicit PilaPaginas(QWidget* base, QWidget* padre = nullptr);
    ~PilaPaginas() override;

    // Puts the page on top (the stack owns it) and gives it the keyboard.
    void abrir(QWidget* pagina);
    // Closes the page (any of them, usually the top one): it goes, and the keyboard returns to what had it before.
    void cerrar(QWidget* pagina);
    // The page on top, or none when the base shows.
    QWidget* arriba() const;
    int cuantas() const { return static_cast<int>(m_paginas.size()); }

    // The stack of the window that holds the widget, or none.
    static PilaPaginas* de(const QWidget* widget);

    // The screen shown: the page on top, or the base.
    QWidget* visible() const;
    // Gives the keyboard to the screen shown: its capture field when it has one, else what it hands the focus to.
    void devolverFoco();

signals:
    // After the page left the stack, before it is deleted.
    void cerrada(QWidget* pagina);

protected:
    bool event(QEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;

private:
    struct Pagina {
        QPointer<QWidget> widget;
        QPointer<QWidget> foco; // what had the keyboard when the page opened
    };
    // Looks at the keyboard once the events under way have run: lost (nothing, or something hidden, has it in the
    // window) it goes back to the screen shown; after a dialog closed it goes to the capture field, unless something
    // else took it meanwhile.
    void revisarFoco();
    void vigilarFoco(QWidget* tras = nullptr);
    void activarLaDeEnFrente();
    bool esDeEstaVentana(const QWidget* dialogo) const;

    QStackedLayout* m_capa;
    QWidget* m_base;
    QList<Pagina> m_paginas;
    bool m_revisionPendiente = false;
    bool m_trasDialogo = false;
    bool m_activarTrasDialogo = false; // a dialog that had the keyboard closed
    QPointer<QWidget> m_focoAntesDelDialogo;
};

// Marks the field a scanner types into on its screen (the sale's capture, the search of a list): the keyboard goes
// back to it whenever a page or a dialog over its screen closes, and whenever the window holds no focus widget.
void marcarCampoCaptura(QWidget* campo);
// The marked field of the screen, shown and enabled, or none.
QWidget* campoCaptura(const QWidget* pantalla);

// A frameless area that scrolls `contenido` up and down only, drawn on the surface behind it.
QScrollArea* nuevoDesplazable(QWidget* contenido);

// Opens a page over the window of `desde`; false (and the page deleted) when that window has no stack.
bool abrirPagina(const QWidget* desde, QWidget* pagina);
// Closes the page that holds `desde`.
void cerrarPagina(QWidget* desde);

} // namespace pos::app
