#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace pos::app {

class CasillaAjustable;

// A yes-or-no choice of the product forms: the tick box with its title and, under it, a line that says what it
// means. The widget carries the name it is built with; inside it, the box is "casilla" and the line "subtitulo".
// Space on the box changes it, as a click does.
class OpcionProducto : public QWidget {
    Q_OBJECT
public:
    OpcionProducto(const QString& nombre, const QString& titulo, const QString& subtitulo = {},
                   QWidget* padre = nullptr);

    bool marcada() const;
    // Sets the value without announcing it.
    void marcar(bool marcada);
    void ponerTitulo(const QString& titulo);
    // An empty line is not shown.
    void ponerSubtitulo(const QString& subtitulo);
    CasillaAjustable* casilla() const { return m_casilla; }

signals:
    // The user changed it.
    void cambiada(bool marcada);

private:
    CasillaAjustable* m_casilla;
    QLabel* m_subtitulo;
};

} // namespace pos::app
