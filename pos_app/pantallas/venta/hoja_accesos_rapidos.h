#pragma once

#include "pantallas/venta/accesos_rapidos.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <vector>

class QGridLayout;

namespace pos::app {

class TarjetaAcceso;

// The bottom sheet "Accesos rápidos": a drag handle, the title and the cards in 4 columns on a window 600 pixels
// wide or more, else 2. A tap on an available card closes it with that entry. Inside: "titulo", "tarjetas" (the
// grid), one TarjetaAcceso per entry named after it.
class HojaAccesosRapidos : public QDialog {
    Q_OBJECT
public:
    HojaAccesosRapidos(std::vector<AccesoRapido> accesos, QWidget* padre);

    int columnas() const { return m_columnas; }
    // The entry chosen, once the sheet closed with one.
    const AccesoRapido* elegido() const { return m_elegido; }

protected:
    bool event(QEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void showEvent(QShowEvent* evento) override;
    void paintEvent(QPaintEvent* evento) override;

private:
    void colocar();
    void acomodar();

    std::vector<AccesoRapido> m_accesos;
    QPointer<QWidget> m_ventana;
    QGridLayout* m_rejilla;
    QList<TarjetaAcceso*> m_tarjetas;
    int m_columnas = 0;
    const AccesoRapido* m_elegido = nullptr;
};

} // namespace pos::app
