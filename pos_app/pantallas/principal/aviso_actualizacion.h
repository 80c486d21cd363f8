#pragma once

#include <QFrame>

class QGridLayout;
class QLabel;
class QPushButton;

namespace pos::app {

class EstadoApp;

// The bar above the main screen's sections while a newer version is published and the user has not put it off in
// this run: in the theme's primary colours, an update icon, "Hay una versión nueva de Quorvel POS: " and the version
// (semi-bold), and the buttons "Después" (hides it until the next start) and "Actualizar" (actualizarAhora). The
// buttons go under the text when the bar is too narrow for one line. Otherwise it takes no room.
class AvisoActualizacion : public QFrame {
    Q_OBJECT
public:
    explicit AvisoActualizacion(EstadoApp& estado, QWidget* padre = nullptr);

    // The text as read: "Hay una versión nueva de Quorvel POS: 1.0.0".
    QString texto() const;
    // Whether the buttons are under the text.
    bool botonesDebajo() const { return m_debajo; }

protected:
    void paintEvent(QPaintEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;

private:
    void actualizar();
    void acomodar();

    EstadoApp& m_estado;
    QGridLayout* m_capa;
    QLabel* m_icono;
    QLabel* m_texto;
    QWidget* m_botones;
    QPushButton* m_despues;
    QPushButton* m_actualizar;
    QString m_version;
    bool m_debajo = false;
};

} // namespace pos::app
