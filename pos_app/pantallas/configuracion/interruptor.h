#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace pos::app {

class CasillaAjustable;

// A setting that is on or off: its title with a tick box and, under it, an optional subtitle in the secondary
// style. Space and Enter switch it. The widget carries the name it is built with; inside it, "casilla" and
// "subtitulo".
class Interruptor : public QWidget {
    Q_OBJECT
public:
    Interruptor(const QString& nombre, const QString& titulo, const QString& subtitulo = QString(),
                QWidget* padre = nullptr);

    bool activo() const;
    // Without announcing it.
    void ponerActivo(bool activo);
    CasillaAjustable* casilla() const { return m_casilla; }

signals:
    // The user switched it.
    void cambiado(bool activo);

private:
    CasillaAjustable* m_casilla;
};

} // namespace pos::app
