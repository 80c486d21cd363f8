#pragma once

#include <QFrame>

class QLabel;

namespace pos::app {

class EstadoApp;

// The warning above the main screen's sections while the till's database file fails its quick check: what to do,
// for the user who may restore a backup, and to tell the owner, for anybody else. Hidden while the file is sound.
class AvisoBaseDanada : public QFrame {
public:
    explicit AvisoBaseDanada(EstadoApp& estado, QWidget* padre = nullptr);

    QString texto() const;

private:
    void actualizar();

    EstadoApp& m_estado;
    QLabel* m_texto;
};

} // namespace pos::app
