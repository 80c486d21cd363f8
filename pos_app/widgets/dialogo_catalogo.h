#pragma once

#include <QDialog>
#include <QPointer>

class QDialogButtonBox;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace pos::app {

// The frame of the till's form dialogs (first made for the base catalogue): the title, its content in a scroll area,
// the buttons under it, and a message bar of its own above them. It keeps within the main window it opens over, through
// any dialog that opened it (narrower and shorter when the window is), and the content scrolls when it does not fit.
// It deletes itself when it closes.
class DialogoCatalogo : public QDialog {
    Q_OBJECT
public:
    QScrollArea* desplazamiento() const { return m_desplazamiento; }

protected:
    DialogoCatalogo(QWidget* padre, const QString& nombre, const QString& titulo, int anchoContenido);
    // The content's own layout, to fill.
    QVBoxLayout* contenido() const { return m_contenido; }
    QDialogButtonBox* botones() const { return m_botones; }
    QPushButton* agregarBoton(const QString& nombre, const QString& texto, bool principal);
    bool event(QEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void showEvent(QShowEvent* evento) override;
    void moveEvent(QMoveEvent* evento) override;
    // Fits the dialog to the window again (after the content grew).
    void ajustarAVentana();
    // Fits it again once the events now queued are done, once however often it is asked.
    void ajustarLuego();

    // The content's height when it is taller than what it holds asks for.
    int m_altoContenido = 0;

private:
    int m_anchoContenido;
    QPointer<QWidget> m_ventana;
    bool m_ajustePendiente = false;
    QSize m_marco; // the frame the dialog was last fitted with
    QScrollArea* m_desplazamiento;
    QVBoxLayout* m_contenido;
    QDialogButtonBox* m_botones;
};

} // namespace pos::app
