/*
 * Builds the shortcut entries of the sale screen, shows them in a sheet and runs the chosen one.
 * An entry that may not be used now stays in the list with an empty action, and
 * abrirAccesosRapidos tests for that emptiness before calling. One shared promise joins the sheet
 * and the action, and each way out completes it: dismissal, an entry without action, a hidden
 * screen, or the end of the action.
 */
#include "pantallas/venta/accesos_rapidos.h"

#include "pantallas/venta/hoja_accesos_rapidos.h"
#include "widgets/entregar.h"

#include <QCoreApplication>
#include <QPointer>

namespace pos::app {

std::vector<AccesoRapido> entradasAccesosRapidos(const std::optional<Sesion>& sesion, bool hayLineas,
                                                 bool hayUltimaVenta, const AccionesVenta& acciones) {
    // The && stops at a missing session, so every permission reads as refused without
    // dereferencing the optional.
    const auto puede = [&](Permiso permiso) { return sesion && sesion->puede(permiso); };
    const auto si = [](bool condicion, std::function<QFuture<void>()> accion) {
        return condicion ? std::move(accion) : std::function<QFuture<void>()>();
    };
    // A lambda around an empty movimientoCaja would itself count as an action and throw when
    // called, so emptiness is passed on. The lambda holds its own copy of the function and needs
    // no reference to acciones.
    const auto movimiento = [&](bool retiro) -> std::function<QFuture<void>()> {
        if (!acciones.movimientoCaja) {
            return {};
        }
        return [f = acciones.movimientoCaja, retiro] { return f(retiro); };
    };
    return {
        {QStringLiteral("ventaRapida"), QStringLiteral("Venta rápida"), Icono::carrito, acciones.ventaRapida},
        {QStringLiteral("verificarPrecio"), QStringLiteral("Verificador de precios"), Icono::etiqueta,
         acciones.verificarPrecio},
        {QStringLiteral("asignarCliente"), QStringLiteral("Asignar cliente"), Icono::personaMas,
         acciones.elegirCliente},
        {QStringLiteral("entradaEfectivo"), QStringLiteral("Entrada de efectivo"), Icono::entrada,
         si(puede(Permiso::movimientoCaja), movimiento(false))},
        {QStringLiteral("salidaEfectivo"), QStringLiteral("Salida de efectivo"), Icono::salir,
         si(puede(Permiso::movimientoCaja), movimiento(true))},
        {QStringLiteral("descuentoGeneral"), QStringLiteral("Descuento a toda la venta"), Icono::porcentaje,
         si(puede(Permiso::aplicarDescuento) && hayLineas, acciones.descuentoGeneral)},
        {QStringLiteral("compartirTicket"), QStringLiteral("Compartir último ticket"), Icono::compartir,
         si(hayUltimaVenta, acciones.compartirTicket)},
        {QStringLiteral("abrirCajon"), QStringLiteral("Abrir cajón"), Icono::cajon,
         si(puede(Permiso::abrirCajon), acciones.abrirCajon)},
        {QStringLiteral("ventasTurno"), QStringLiteral("Ventas del turno"), Icono::recibo, acciones.ventasTurno},
    };
}

QFuture<void> abrirAccesosRapidos(QWidget* desde, std::vector<AccesoRapido> accesos) {
    auto promesa = nuevaPromesa<void>();
    auto* hoja = new HojaAccesosRapidos(std::move(accesos), desde);
    QPointer<QWidget> pantalla(desde);
    QObject::connect(hoja, &QDialog::finished, hoja, [promesa, hoja, pantalla](int resultado) {
        const AccesoRapido* elegido = resultado == QDialog::Accepted ? hoja->elegido() : nullptr;
        // A null pantalla does not stop the action; only a screen that still exists and is hidden
        // does.
        if (!elegido || !elegido->accion || (pantalla && !pantalla->isVisible())) {
            cumplir(*promesa);
            return;
        }
        // Once the sheet has gone, so that what the action opens stands over the screen.
        auto accion = elegido->accion;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [promesa, pantalla, accion] {
                // Tested again because the screen may have been hidden between queuing this call
                // and running it.
                if (pantalla && !pantalla->isVisible()) {
                    cumplir(*promesa);
                    return;
                }
                // The action's outcome is not read, so the promise ends the same way whatever it
                // was.
                cuandoTermine(accion(), [promesa](const QFuture<void>&) {
                    if (!promesa->future().isFinished()) {
                        cumplir(*promesa);
                    }
                });
            },
            Qt::QueuedConnection);
    });
    hoja->show();
    return promesa->future();
}

} // namespace pos::app
