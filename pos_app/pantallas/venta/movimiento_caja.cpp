/*
 * Asks for an amount and a reason, has a database job record the cash movement and shows the
 * outcome on the screen that asked. movimientoCaja returns its future at once; the rest runs when
 * the dialog finishes, checking the amount and then the session before estado.bd gets the work.
 * One shared promise travels through the callbacks, and each way out of them fulfils it, failures
 * included.
 */
#include "pantallas/venta/movimiento_caja.h"

#include "dominio/dinero.h"
#include "dominio/errores.h"
#include "estado/estado.h"
#include "estado/servicios.h"
#include "servicios/caja.h"
#include "widgets/campos.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/mensajes.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos::app {

namespace {

// Built without being thrown, so that a missing session goes through the same fallo as a failed
// job.
std::exception_ptr sinSesionMovimiento() {
    return std::make_exception_ptr(ErrorEstado(QStringLiteral("Inicia sesión primero")));
}

// The job may end after the screen was destroyed, which leaves the QPointer null, or while it is
// hidden; the text is then dropped.
void avisarMovimiento(const QPointer<QWidget>& pantalla, const QString& texto) {
    if (pantalla && pantalla->isVisible()) {
        mostrarMensaje(pantalla, texto);
    }
}

} // namespace

DialogoMovimientoCaja::DialogoMovimientoCaja(bool retiro, QWidget* padre)
    : DialogoCatalogo(padre, QStringLiteral("movimientoCaja"),
                      retiro ? QStringLiteral("Salida de efectivo") : QStringLiteral("Entrada de efectivo"), 360) {
    m_monto = new CampoDinero(QStringLiteral("monto"), QStringLiteral("Monto"));
    m_motivo = new Campo(QStringLiteral("motivo"), QStringLiteral("Motivo"));
    limitarAColumna<db::MovimientosCajaTable>(m_motivo, "motivo");
    contenido()->addWidget(m_monto);
    contenido()->addWidget(m_motivo);
    contenido()->addStretch(1);
    connect(agregarBoton(QStringLiteral("cancelar"), QStringLiteral("Cancelar"), false), &QPushButton::clicked, this,
            &QDialog::reject);
    auto* registrar = agregarBoton(QStringLiteral("registrar"), QStringLiteral("Registrar"), true);
    hacerBotonPrincipal(registrar);
    connect(registrar, &QPushButton::clicked, this, &QDialog::accept);
    m_monto->edicion()->setFocus();
}

QString DialogoMovimientoCaja::monto() const {
    return m_monto->texto();
}

QString DialogoMovimientoCaja::motivo() const {
    return m_motivo->texto();
}

QFuture<void> movimientoCaja(QWidget* desde, EstadoApp& estado, bool retiro) {
    auto promesa = nuevaPromesa<void>();
    auto* dialogo = new DialogoMovimientoCaja(retiro, desde);
    QPointer<QWidget> pantalla(desde);
    QObject::connect(
        dialogo, &QDialog::finished, dialogo, [promesa, dialogo, pantalla, &estado, retiro](int resultado) {
            const auto monto = pesosACentavos(dialogo->monto());
            // A cancelled dialog and an unreadable, zero or negative amount end here without a
            // message, yet the promise must still be fulfilled.
            if (resultado != QDialog::Accepted || !monto || *monto <= 0) {
                cumplir(*promesa);
                return;
            }
            auto fallo = [promesa, pantalla](std::exception_ptr error) {
                avisarMovimiento(pantalla, mensajeError(error));
                cumplir(*promesa);
            };
            const auto sesion = estado.sesion();
            if (!sesion) {
                fallo(sinSesionMovimiento());
                return;
            }
            const qint64 centavos = *monto;
            // The receiver is estado, not the screen, so closing the screen does not cut off the
            // callbacks that fulfil the promise. The job gets copies of the session, amount and
            // reason and touches no widget.
            entregar(
                estado.bd([sesion = *sesion, centavos, motivo = dialogo->motivo(), retiro](Servicios& s) {
                    s.caja.movimiento(sesion, centavos, motivo, retiro);
                }),
                &estado,
                [promesa, pantalla, centavos, retiro] {
                    avisarMovimiento(pantalla, (retiro ? QStringLiteral("Salida") : QStringLiteral("Entrada")) +
                                                   QStringLiteral(" de ") + formatearPesos(centavos) +
                                                   QStringLiteral(" registrada"));
                    cumplir(*promesa);
                },
                fallo);
        });
    // open() does not wait for the answer, so the future goes out unfinished.
    dialogo->open();
    return promesa->future();
}

} // namespace pos::app
