#pragma once

#include "dominio/sesion.h"
#include "pantallas/reportes/periodo_reportes.h"
#include "reportes/periodo.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QMenu;
class QTabWidget;
class QToolButton;

namespace pos::app {

class BarraCabecera;
class EstadoApp;
class PestanaReporte;

// "Reportes", a page over the main screen: the period menu at the right of the title and eight tabs ("Ventas",
// "Productos", "Inventario", "Caducidades", "Antibióticos", "Cortes", "Bitácora", "Impuestos"). The period starts
// at today ("Hoy") each time the page opens; the shown tab computes its report when it is shown, after a change of
// period and after every change the state announces. In a window narrower than 600 px the period's description goes
// into the title and the menu shows only its icon. Esc or the back action closes it.
// Inside: "periodo" (the menu button; its menu's actions are "periodo_" + value), "pestanas".
class PantallaReportes : public QWidget {
    Q_OBJECT
public:
    explicit PantallaReportes(EstadoApp& estado, QWidget* padre = nullptr);

    const Periodo& periodo() const { return m_periodo; }
    // Chooses a menu entry: "hoy", "ayer", "semana", "mes", "anterior" or "rango" (which opens DialogoFechas).
    void elegirPeriodo(const QString& valor);
    // The date-range picker while it is open.
    DialogoFechas* dialogoFechas() const { return m_dialogoFechas; }
    QTabWidget* pestanas() const { return m_pestanas; }
    PestanaReporte* pestana(int indice) const;
    QToolButton* botonPeriodo() const { return m_botonPeriodo; }
    // Who may write expired batches off (the logged-in user's role by default).
    void usarPermisos(std::function<bool(Permiso)> puede);

    QMenu* menuPeriodo() const { return m_menu; }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;
    void showEvent(QShowEvent* evento) override;

private:
    void ponerPeriodo(const Periodo& periodo);
    void mostrarPeriodo();
    void cargarActual();

    EstadoApp& m_estado;
    Periodo m_periodo;
    BarraCabecera* m_cabecera;
    QToolButton* m_botonPeriodo;
    QMenu* m_menu;
    QTabWidget* m_pestanas;
    QList<PestanaReporte*> m_lista;
    QPointer<DialogoFechas> m_dialogoFechas;
};

// Opens the reports over the window of `desde`.
void abrirReportes(QWidget* desde, EstadoApp& estado);

} // namespace pos::app
