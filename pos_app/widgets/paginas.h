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

    // Puts the page on top (the stack owns it) and gives it the keyboard.
    void abrir(QWidget* pagina);
    // Closes the page (any of them, usually the top one): it goes, and the keyboard returns to what had it before.
    void cerrar(QWidget* pagina);
    // The page on top, or none when the base shows.
    QWidget* arriba() const;
    int cuantas() const { return static_cast<int>(m_paginas.size()); }

    // The stack of the window that holds the widget, or none.
    static PilaPaginas* de(const QWidget* widget);

signals:
    // After the page left the stack, before it is deleted.
    void cerrada(QWidget* pagina);

protected:
    bool event(QEvent* evento) override;

private:
    struct Pagina {
        QPointer<QWidget> widget;
        QPointer<QWidget> foco; // what had the keyboard when the page opened
    };

    QStackedLayout* m_capa;
    QWidget* m_base;
    QList<Pagina> m_paginas;
};

// A frameless area that scrolls `contenido` up and down only, drawn on the surface behind it.
QScrollArea* nuevoDesplazable(QWidget* contenido);

// Opens a page over the window of `desde`; false (and the page deleted) when that window has no stack.
bool abrirPagina(const QWidget* desde, QWidget* pagina);
// Closes the page that holds `desde`.
void cerrarPagina(QWidget* desde);

} // namespace pos::app
