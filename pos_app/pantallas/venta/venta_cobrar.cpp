// The sale screen's way to the money and its secondary tools: charging (prescription, payment dialog, the status
// line, printing), the customer, the quick-actions sheet and what it runs, the last sale's ticket.
#include "dialogos/ver_ticket.h"
#include "dominio/dinero.h"
#include "estado/estado.h"
#include "estado/servicios.h"
#include "pantallas/clientes/selector_cliente.h"
#include "pantallas/venta/dialogo_cobro.h"
#include "pantallas/venta/movimiento_caja.h"
#include "pantallas/venta/pantalla_venta.h"
#include "pantallas/venta/receta.h"
#include "pantallas/venta/verificador_precios.h"
#include "pantallas/ventas_turno/pantalla_ventas_turno.h"
#include "tickets/documento.h"
#include "widgets/entregar.h"
#include "widgets/formato.h"
#include "widgets/mensajes.h"
#include "widgets/paginas.h"

#include <memory>

namespace pos::app {

namespace {

// Ends the promise once, whoever gets there first.
void terminar(const std::shared_ptr<QPromise<void>>& promesa) {
    // Success and error callbacks share one promise through the shared pointer, so the check lets
    // several endings call this without finishing it twice.
    if (!promesa->future().isFinished()) {
        cumplir(*promesa);
    }
}

} // namespace

// ---- Charging ----

void PantallaVenta::cobrar() {
    // Set once there is something to charge and cleared only by volver, so a second F12 while the
    // prescription or payment dialog is open does nothing. Every ending below has to call volver,
    // or the screen could not charge again.
    if (m_cobrando) {
        return;
    }
    // Asked before the empty check on purpose: with the first product scanned and F12 pressed
    // before its look-up answers, the sale still has no lines, yet the charge must wait instead of
    // being dropped.
    if (pendientes() > 0) {
        // A product captured before F12 is still being looked up (the database may be busy with a backup or a
        // sync page): charging now would leave it out of the sale.
        avisar(kEsperandoCaptura);
        // Remembers the key press; cobrarSiEspera takes it up when nothing is pending.
        m_cobroEnEspera = true;
        return;
    }
    if (m_venta.vacia()) {
        return;
    }
    m_cobrando = true;
    std::vector<ProductoEnVenta> productos;
    for (const Renglon& r : m_venta.renglones()) {
        productos.push_back(r.producto);
    }
    // Common ending of the charge, for a cancelled prescription, either dialog failing, or the
    // payment dialog closing with or without a sale.
    const auto volver = [this] {
        m_cobrando = false;
        enfocarCaptura();
    };
    // Two steps in a row: the prescription question first, then the payment dialog, which is
    // opened from the first one's answer. The products are copied beforehand because formaReceta
    // needs only them, not the lines.
    entregar(
        pedirReceta(this, formaReceta(productos)), this,
        [this, volver, token = paso()](std::optional<Receta> receta) {
            // An empty answer means the prescription was cancelled, which differs from an answer
            // whose medico is empty: that one goes on and charges without a prescription.
            if (!receta || !vigente()) {
                // Cancelled: the sale stays as it was.
                volver();
                return;
            }
            // Total, lines, customer and available credit are read here, after the prescription
            // answer, so the payment dialog gets the sale as it stands at this moment.
            DatosCobro datos{.total = total(),
                             .items = m_venta.items(),
                             .cliente = m_cliente,
                             .disponible = m_disponible,
                             .receta = receta->medico.isEmpty() ? std::nullopt : receta};
            // The keys of the lines are taken together with the data being charged and kept until
            // the dialog answers. venderRegistrada removes just those, so a line that joins the
            // sale meanwhile is not lost with the charged ones.
            entregar(
                ::pos::app::cobrar(this, m_estado, std::move(datos)), this,
                [this, volver, token, cobrados = m_venta.claves()](std::optional<VentaRegistrada> registrada) {
                    volver();
                    // An empty result is a payment dialog closed without registering a sale: the
                    // lines and the customer stay. There is no vigente() check here, because a
                    // registered sale must leave the screen in any case.
                    if (registrada) {
                        venderRegistrada(*registrada, cobrados);
                    }
                },
                [this, volver, token](std::exception_ptr error) {
                    volver();
                    avisar(mensajeError(error));
                });
        },
        [this, volver, token = paso()](std::exception_ptr error) {
            volver();
            avisar(mensajeError(error));
        });
}

// Second half of an F12 that found look-ups pending. It does nothing unless a charge is waiting
// and the last look-up has ended, so with two products pending the first answer still leaves it
// waiting.
void PantallaVenta::cobrarSiEspera() {
    if (!m_cobroEnEspera || pendientes() > 0) {
        return;
    }
    // Cleared before cobrar runs, since cobrar may set it again if something new is pending.
    m_cobroEnEspera = false;
    // Only the waiting message is taken down. If a look-up has since put its own error in the
    // status line, that stays readable.
    if (m_aviso == kEsperandoCaptura) {
        avisar(std::nullopt);
    }
    // When the screen is no longer current the waiting charge is dropped, not kept for later: the
    // flag is already down.
    if (vigente()) {
        cobrar();
    }
}

void PantallaVenta::venderRegistrada(const VentaRegistrada& registrada,
                                     const std::vector<std::pair<quint64, qint64>>& cobrados) {
    // Ready for the next customer, in one redraw; only what was charged goes.
    m_venta.quitarCobrados(cobrados);
    // The customer belongs to the sale just charged; left in place, the next sale would be charged
    // to them.
    m_cliente.reset();
    // From here on verTicket, compartirTicket and the quick-actions sheet work on this sale, until
    // the next one replaces it.
    m_ultimaVenta = registrada;
    const QString mensaje = QStringLiteral("Venta ") + registrada.folio() + QStringLiteral(" registrada. Cambio: ") +
                            formatearPesos(registrada.cambio());
    m_avisoDeVenta = mensaje;
    avisar(mensaje);
    enfocarCaptura();
    // The sale is recorded whatever happens now: a failure of the printing step, a printing error or any other, is
    // added to the status line and never shown as a failed sale.
    const auto agregarFallo = [this, mensaje](const QString& fallo) {
        // The text is rebuilt from the captured message of this sale, not from what the line shows
        // now, so the folio and the change stay in front of the failure. Once the screen is no
        // longer current the failure is not shown.
        if (vigente()) {
            m_avisoDeVenta = mensaje + QStringLiteral(". ") + fallo;
            avisar(m_avisoDeVenta);
        }
    };
    // Printing starts after the sale has been cleared and announced, so a slow printer does not
    // hold up the next customer. An empty answer means nothing failed and leaves the message as it
    // is.
    entregar(
        m_estado.imprimirAlCobrar(registrada.venta.id), this,
        [agregarFallo, token = paso(false)](std::optional<QString> fallo) {
            if (fallo) {
                agregarFallo(*fallo);
            }
        },
        [agregarFallo, token = paso(false)](std::exception_ptr error) { agregarFallo(mensajeError(error)); });
}

// ---- The customer ----

QFuture<void> PantallaVenta::elegirCliente() {
    // The future ends when the whole choice is over: cancelled, customer set with the available
    // credit read, or that reading failed.
    auto promesa = nuevaPromesa<void>();
    QPointer<PantallaVenta> yo(this);
    ::pos::app::elegirCliente(this, m_estado, [this, yo, promesa, token = paso()](std::optional<db::Cliente> cliente) {
        // The answer may come after the screen is destroyed. The guard is tested before any member
        // is touched, and the promise still ends so that whoever waits on it is released.
        if (!yo) {
            terminar(promesa);
            return;
        }
        if (!cliente || !vigente()) {
            enfocarCaptura();
            terminar(promesa);
            return;
        }
        const QString id = cliente->id;
        // The credit is read before the customer is set, so ponerCliente receives both together
        // and the screen never shows a customer with another one's credit.
        entregar(
            m_estado.bd([id](Servicios& s) { return s.clientes.disponible(id); }), this,
            [this, cliente = *cliente, promesa, token](qint64 disponible) {
                if (vigente()) {
                    ponerCliente(cliente, disponible);
                    quitarFallo();
                }
                enfocarCaptura();
                terminar(promesa);
            },
            [this, promesa, token](std::exception_ptr error) {
                // Without its available credit the customer is not set: the line says why.
                avisar(mensajeError(error));
                enfocarCaptura();
                terminar(promesa);
            });
    });
    return promesa->future();
}

// ---- "Accesos rápidos" ----

std::vector<AccesoRapido> PantallaVenta::entradasAccesos() {
    // The sheet runs an action once it has closed; the screen may have gone by then.
    QPointer<PantallaVenta> yo(this);
    // Wraps an action so that it runs on the screen if it still exists and otherwise returns a
    // finished future. Actions get the screen as a parameter instead of capturing this, which
    // could dangle by then.
    const auto si = [yo](auto hacer) {
        return [yo, hacer]() -> QFuture<void> { return yo ? hacer(yo.data()) : listo(); };
    };
    AccionesVenta acciones;
    acciones.ventaRapida = si([](PantallaVenta* v) { return v->ventaRapida(); });
    acciones.verificarPrecio = si([](PantallaVenta* v) { return v->verificarPrecio(); });
    acciones.elegirCliente = si([](PantallaVenta* v) { return v->elegirCliente(); });
    // Written out by hand because this action takes an argument, which the wrapper above does not
    // pass on.
    acciones.movimientoCaja = [yo](bool retiro) -> QFuture<void> { return yo ? yo->movimientoCaja(retiro) : listo(); };
    acciones.descuentoGeneral = si([](PantallaVenta* v) {
        v->descuentoGeneral();
        return listo();
    });
    acciones.compartirTicket = si([](PantallaVenta* v) { return v->compartirTicket(); });
    acciones.abrirCajon = si([](PantallaVenta* v) { return abrirCajonManual(v, v->m_estado); });
    acciones.ventasTurno = si([](PantallaVenta* v) { return v->abrir(); });
    // Besides the actions, the entries depend on the session, on whether the sale has lines and on
    // whether there is a last sale, all read when the sheet is about to open.
    return entradasAccesosRapidos(m_estado.sesion(), !m_venta.vacia(), m_ultimaVenta.has_value(), acciones);
}

QFuture<void> PantallaVenta::accesosRapidos() {
    auto promesa = nuevaPromesa<void>();
    // Both endings only give the keyboard back and end the promise; an error from the sheet is not
    // shown.
    entregar(
        abrirAccesosRapidos(this, entradasAccesos()), this,
        [this, promesa, token = paso()] {
            enfocarCaptura();
            terminar(promesa);
        },
        [this, promesa, token = paso()](std::exception_ptr) {
            enfocarCaptura();
            terminar(promesa);
        });
    return promesa->future();
}

QFuture<void> PantallaVenta::ventaRapida() {
    auto promesa = nuevaPromesa<void>();
    entregar(
        m_estado.bd([](Servicios& s) { return s.catalogo.productoVentaRapida(); }), this,
        [this, promesa, token = paso()](db::Producto producto) {
            // agregarPrecioLibre asks for the amount on its own and returns at once, so the
            // promise below ends when the question has been started, not when it is answered.
            if (vigente()) {
                agregarPrecioLibre(producto, 1000);
            }
            terminar(promesa);
        },
        [this, promesa, token = paso()](std::exception_ptr error) {
            if (vigente()) {
                avisar(mensajeError(error));
            }
            terminar(promesa);
        });
    return promesa->future();
}

QFuture<void> PantallaVenta::verificarPrecio() {
    auto promesa = nuevaPromesa<void>();
    entregar(
        verificarPrecios(this, m_estado), this,
        [this, promesa, token = paso()](std::optional<db::Producto> producto) {
            enfocarCaptura();
            if (producto && vigente()) {
                // Without a quantity, the product follows the usual path: one sold by weight opens
                // the weight dialog, any other not of free price goes in with 1000.
                agregarElegido(*producto, std::nullopt);
            }
            terminar(promesa);
        },
        [this, promesa, token = paso()](std::exception_ptr) {
            enfocarCaptura();
            terminar(promesa);
        });
    return promesa->future();
}

QFuture<void> PantallaVenta::movimientoCaja(bool retiro) {
    return ::pos::app::movimientoCaja(this, m_estado, retiro);
}

QFuture<void> PantallaVenta::compartirTicket() {
    if (!m_ultimaVenta) {
        return listo();
    }
    auto promesa = nuevaPromesa<void>();
    // Id, subject and ticket settings are copied now, because another sale may replace
    // m_ultimaVenta while the text is being generated.
    const QString id = m_ultimaVenta->venta.id;
    const QString asunto = QStringLiteral("Ticket ") + m_ultimaVenta->folio();
    const ConfigTicket config = m_estado.configTicket();
    entregar(
        m_estado.bd(
            [id, config](Servicios& s) { return generarTexto(s.tickets.documentoVenta(id, config), config.papel); }),
        this,
        [this, asunto, promesa, token = paso(false)](QString texto) {
            // The sale is recorded either way: a failure here only goes to the message bar.
            try {
                if (!m_estado.plataforma().compartir(texto, asunto)) {
                    mostrarMensaje(this, QStringLiteral("No se pudo compartir el ticket"));
                }
            } catch (...) {
                mostrarMensaje(this, mensajeError(std::current_exception()));
            }
            // Placed after the try block so that the promise ends whether sharing worked, was
            // refused or threw.
            terminar(promesa);
        },
        [this, promesa, token = paso(false)](std::exception_ptr error) {
            mostrarMensaje(this, mensajeError(error));
            terminar(promesa);
        });
    return promesa->future();
}

QFuture<void> PantallaVenta::abrir() {
    auto promesa = nuevaPromesa<void>();
    // The page needs a page stack above this screen. Without one nothing opens, and the promise
    // ends at once so the caller does not wait for a page that will never close.
    auto* pila = PilaPaginas::de(this);
    if (!pila) {
        enfocarCaptura();
        terminar(promesa);
        return promesa->future();
    }
    auto* pagina = new PantallaVentasTurno(m_estado);
    // The slot has to disconnect itself, but its handle exists only after connect returns; the
    // shared pointer lets the lambda hold a place that is filled in afterwards.
    auto conexion = std::make_shared<QMetaObject::Connection>();
    *conexion = connect(pila, &PilaPaginas::cerrada, this, [this, pagina, promesa, conexion](QWidget* cerrada) {
        // The stack reports every page it closes, so other pages are let through until this one
        // comes.
        if (cerrada != pagina) {
            return;
        }
        disconnect(*conexion);
        enfocarCaptura();
        terminar(promesa);
    });
    // Opened after connecting, so that its closing cannot be missed.
    pila->abrir(pagina);
    return promesa->future();
}

QFuture<void> PantallaVenta::verTicket() {
    if (!m_ultimaVenta) {
        return listo();
    }
    auto promesa = nuevaPromesa<void>();
    // A ticket that cannot be shown is treated like one that was closed: the keyboard goes back
    // and the promise ends.
    entregar(
        mostrarTicket(this, m_estado, m_ultimaVenta->venta.id), this,
        [this, promesa, token = paso(false)] {
            enfocarCaptura();
            terminar(promesa);
        },
        [this, promesa, token = paso(false)](std::exception_ptr) {
            enfocarCaptura();
            terminar(promesa);
        });
    return promesa->future();
}

} // namespace pos::app
