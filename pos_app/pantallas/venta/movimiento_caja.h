#pragma once

#include "widgets/dialogo_catalogo.h"

#include <QFuture>

namespace pos::app {

class Campo;
class CampoDinero;
class EstadoApp;

// "Monto" (with "$ ") and "Motivo", "Cancelar" and "Registrar" (also Enter). Checks nothing itself.
class DialogoMovimientoCaja : public DialogoCatalogo {
    Q_OBJECT
public:
    DialogoMovimientoCaja(bool retiro, QWidget* padre);

    QString monto() const;
    QString motivo() const;

private:
    CampoDinero* m_monto;
    Campo* m_motivo;
};

// Asks for a cash entry or withdrawal and, when "Registrar" was pressed with an amount above 0, records it for the
// logged-in user. The result ("Salida de $50.00 registrada") or the failure ("Indica el motivo") is shown on the
// message bar for 4 seconds; anything else does nothing and shows nothing. The future ends when that is done; it
// never fails.
QFuture<void> movimientoCaja(QWidget* desde, EstadoApp& estado, bool retiro);

} // namespace pos::app
