#pragma once

#include <QDialog>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace pos::app {

// A small dialog of the sale screen: a title, its content, the buttons at the bottom right. It deletes itself when
// it closes; none of its buttons reacts to Enter by itself (each field says what Enter does).
class DialogoVenta : public QDialog {
    Q_OBJECT
public:
    DialogoVenta(QWidget* padre, const QString& nombre, const QString& titulo);

    QVBoxLayout* contenido() const { return m_contenido; }
    QPushButton* boton(const QString& nombre, const QString& texto, bool principal);
    // Opens the dialog over the screen, the keyboard in `foco`.
    void abrir(QWidget* foco = nullptr);

private:
    QVBoxLayout* m_contenido;
    QHBoxLayout* m_botones;
};

} // namespace pos::app
