#pragma once

#include "dominio/sesion.h"
#include "widgets/iconos.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace pos::app {

// One entry of the sheet: its label, its icon and what it does; without an action it is shown dimmed and inert.
// The action's future ends when what it opened is done.
struct AccesoRapido {
    QString nombre; // the card's object name
    QString etiqueta;
    Icono icono;
    std::function<QFuture<void>()> accion;
};

// What the sale screen does for each entry of the sheet.
struct AccionesVenta {
    std::function<QFuture<void>()> ventaRapida;
    std::function<QFuture<void>()> verificarPrecio;
    std::function<QFuture<void>()> elegirCliente;
    std::function<QFuture<void>(bool retiro)> movimientoCaja;
    std::function<QFuture<void>()> descuentoGeneral;
    std::function<QFuture<void>()> compartirTicket;
    std::function<QFuture<void>()> abrirCajon;
    std::function<QFuture<void>()> ventasTurno;
};

// The nine entries in their order, each with its action only when it may be used now: the cash entries need
// movimientoCaja, the whole-sale discount aplicarDescuento and a line, sharing a sale recorded on this screen, the
// drawer abrirCajon. Without a session only the entries open to anybody keep their action.
std::vector<AccesoRapido> entradasAccesosRapidos(const std::optional<Sesion>& sesion, bool hayLineas,
                                                 bool hayUltimaVenta, const AccionesVenta& acciones);

// Opens the sheet over `desde`; when it closes with an entry and `desde` is still shown, runs that entry's action
// and waits for it. The future ends after that, or when the sheet was dismissed; it never fails.
QFuture<void> abrirAccesosRapidos(QWidget* desde, std::vector<AccesoRapido> accesos);

} // namespace pos::app
