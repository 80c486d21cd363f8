#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

namespace pos::app {

// The dialog over the window while a newer version downloads, titled "Descargando la versión nueva…": a progress
// bar and the part received as a whole percentage ("25 %", "150 %" when more came than announced). While the part is
// exactly 0 the bar only moves, with "0 %". Neither Esc, a click outside nor the window's button closes it: only
// terminar(), when the installation failed.
class DescargaActualizacion : public QDialog {
    Q_OBJECT
public:
    explicit DescargaActualizacion(QWidget* padre);

    void mostrar(double parte);
    void terminar();

    QString porcentaje() const;
    // Whether the bar only moves, without a value.
    bool indeterminada() const;

    void reject() override;

protected:
    void closeEvent(QCloseEvent* evento) override;

private:
    QProgressBar* m_barra;
    QLabel* m_porcentaje;
    bool m_terminada = false;
};

// The percentage of a part: times 100, rounded half away from zero, and " %".
QString textoPorcentaje(double parte);

} // namespace pos::app
