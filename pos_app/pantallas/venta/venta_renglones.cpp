// The sale screen's lines: adding a product (its price, its weight, a free amount), the line buttons, the lot, the
// discounts and the promotion amounts shown on the lines.
#include "dialogos/dialogo_peso.h"
#include "estado/estado.h"
#include "estado/servicios.h"
#include "pantallas/venta/dialogos_renglon.h"
#include "pantallas/venta/eleccion_lote.h"
#include "pantallas/venta/pantalla_venta.h"
#include "widgets/entregar.h"
#include "widgets/formato.h"

namespace pos::app {

// Common entry for a chosen product. The questions come in a fixed order: quantity check, then
// free amount, or else missing price and then weight, so each one is asked only if the earlier
// ones let the product through.
void PantallaVenta::agregarElegido(const db::Producto& producto, std::optional<qint64> cantidad) {
    // A quantity no line can hold is refused before any question (price, weight, amount).
    if (cantidad) {
        if (auto error = rechazoDeCantidad(*cantidad)) {
            avisar(error);
            return;
        }
    }
    // Tested before conPrecio: a free-price product gets its amount from the user on each sale, so
    // it must not be stopped for having no catalogue price.
    if (producto.precioLibre) {
        agregarPrecioLibre(producto, cantidad.value_or(1000));
        return;
    }
    conPrecio(producto, [this, cantidad](db::Producto conPrecio) {
        // A quantity already given counts as the weight and skips the dialog: a bulk product
        // captured with 500 goes in as 500, and with none it is weighed. The product used from
        // here is the one conPrecio hands over, which carries the price if it was just set.
        if (!cantidad && esGranel(conPrecio)) {
            entregar(
                pedirPeso(this, m_estado, conPrecio), this,
                [this, conPrecio, token = paso()](std::optional<std::int64_t> peso) {
                    enfocarCaptura();
                    if (peso && vigente()) {
                        agregar(conPrecio, *peso);
                    }
                },
                [this, token = paso()](std::exception_ptr error) {
                    enfocarCaptura();
                    avisar(mensajeError(error));
                });
            return;
        }
        agregar(conPrecio, cantidad.value_or(1000));
    });
}

void PantallaVenta::agregar(const db::Producto& producto, qint64 cantidad) {
    // The result goes to avisar on success as well: without an error it clears whatever the status
    // line still said about an earlier capture.
    const auto error = m_venta.agregar(producto, cantidad);
    avisar(error);
}

// A product without a price gets one from a user who may set it ("Producto sin precio"), stored before the line.
void PantallaVenta::conPrecio(const db::Producto& producto, std::function<void(db::Producto)> seguir) {
    // With a price, seguir runs at once, inside this call. Otherwise it runs later, after the
    // price is stored, and not at all if the user may not set it, cancels, or the storing fails.
    if (producto.precio > 0) {
        seguir(producto);
        return;
    }
    if (!puede(m_estado, Permiso::administrarCatalogo)) {
        avisar(producto.nombre + QStringLiteral(" no tiene precio: pide a un encargado que se lo ponga"));
        return;
    }
    // The callback keeps the id by value, since the product is a reference that may not outlive
    // the dialog.
    pedirPrecio(this, producto.nombre, producto.unidad,
                [this, id = producto.id, seguir = std::move(seguir), token = paso()](std::optional<qint64> monto) {
                    enfocarCaptura();
                    if (monto && vigente()) {
                        guardarPrecio(id, *monto, seguir, token);
                    }
                });
}

void PantallaVenta::guardarPrecio(const QString& productoId, qint64 precio, std::function<void(db::Producto)> seguir,
                                  const std::shared_ptr<void>& token) {
    // Copied before the work is handed over, so the change is made under the session that typed
    // the price even if the current one changes meanwhile.
    const Sesion sesion = *m_estado.sesion();
    entregar(
        m_estado.bd(
            [sesion, productoId, precio](Servicios& s) { return s.catalogo.actualizar(sesion, productoId, precio); }),
        this,
        [this, seguir = std::move(seguir), token](db::Producto actualizado) {
            // seguir gets the product as the catalogue returned it, with its new price, and not
            // the one that arrived without price.
            if (vigente()) {
                seguir(std::move(actualizado));
            }
        },
        [this, token](std::exception_ptr error) {
            // The price was not stored: nothing is added, and the line says why.
            avisar(mensajeError(error));
        });
}

void PantallaVenta::agregarPrecioLibre(const db::Producto& producto, qint64 cantidad) {
    // Like any line: a quantity of 0 or less, or beyond the till's bound, is refused before any question.
    if (auto error = rechazoDeCantidad(cantidad)) {
        avisar(error);
        return;
    }
    // Runs once the quick-sale product is known. That product serves only to choose the title; the
    // line is always made from producto.
    const auto preguntar = [this, producto, cantidad, token = paso()](db::Producto ventaRapida) {
        if (!vigente()) {
            return;
        }
        // The quick-sale product itself is titled "Venta rápida"; any other free-price product
        // shows its own name, so the cashier sees what the amount is for.
        const QString titulo = ventaRapida.id == producto.id ? QStringLiteral("Venta rápida") : producto.nombre;
        pedirPrecioLibre(this, titulo, [this, producto, cantidad, token](auto resultado) {
            enfocarCaptura();
            if (!resultado || !vigente()) {
                return;
            }
            const auto& [monto, texto] = *resultado;
            // The typed amount is handed over only for a free-price product, and an empty text as
            // no text at all. The result goes to the status line, so a refusal is explained and a
            // success clears it.
            avisar(m_venta.agregarPrecioLibre(producto, cantidad,
                                              producto.precioLibre ? std::optional<qint64>(monto) : std::nullopt,
                                              texto.isEmpty() ? std::nullopt : std::optional<QString>(texto)));
        });
    };
    // If the quick-sale product cannot be read, nothing is asked and nothing is added.
    entregar(m_estado.bd([](Servicios& s) { return s.catalogo.productoVentaRapida(); }), this, preguntar,
             [this, token = paso()](std::exception_ptr error) {
                 if (vigente()) {
                     avisar(mensajeError(error));
                 }
             });
}

// Takes both the line buttons and the line keys, with the action as text. A position is good only
// for this call: the actions that open a dialog note the line's key and look the position up again
// when it answers.
void PantallaVenta::accionRenglon(int posicion, const QString& cual) {
    if (posicion < 0 || posicion >= m_venta.cantidadRenglones()) {
        return;
    }
    // Pressed by keys on the line's button, the keyboard goes back to the capture field before the button may go (a
    // line removed) or a dialog takes it (and gives it back there when it closes).
    enfocarCaptura();
    if (cual == QStringLiteral("unaMas")) {
        // The only direct action here whose refusal is reported; the line then keeps its quantity
        // and the earlier message is replaced by the reason.
        if (const auto error = m_venta.unaMas(posicion)) {
            avisar(error);
            return;
        }
        quitarFallo();
    } else if (cual == QStringLiteral("unaMenos")) {
        m_venta.unaMenos(posicion);
        quitarFallo();
    } else if (cual == QStringLiteral("quitar")) {
        m_venta.quitar(posicion);
        quitarFallo();
    } else if (cual == QStringLiteral("pesarDeNuevo")) {
        pesarDeNuevo(posicion);
    } else if (cual == QStringLiteral("elegirLote")) {
        elegirLote(posicion);
    } else if (cual == QStringLiteral("descuento")) {
        descuento(posicion);
    }
}

void PantallaVenta::pesarDeNuevo(int posicion) {
    // A copy, because the sale may change while the scale is being read.
    const Renglon r = m_venta.renglones()[static_cast<size_t>(posicion)];
    entregar(
        pedirPeso(this, m_estado, r.producto), this,
        [this, clave = r.clave, token = paso()](std::optional<std::int64_t> peso) {
            enfocarCaptura();
            const int donde = m_venta.posicionDe(clave);
            if (!peso || donde < 0) {
                return;
            }
            // The new weight replaces the quantity, it is not added to it. If refused, the line
            // stays as it was.
            if (const auto error = m_venta.ponerCantidad(donde, *peso)) {
                avisar(error);
                return;
            }
            quitarFallo();
        },
        [this, token = paso()](std::exception_ptr error) {
            enfocarCaptura();
            avisar(mensajeError(error));
        });
}

void PantallaVenta::elegirLote(int posicion) {
    // While the lots are read (a busy database takes a while) or the chooser is open, the key asks for nothing more.
    if (m_eligiendoLote) {
        return;
    }
    // Has to come down on each way out: the screen no longer current, the chooser answered or
    // closed, the reading failed. A path that forgot it would leave the lot key dead.
    m_eligiendoLote = true;
    const Renglon r = m_venta.renglones()[static_cast<size_t>(posicion)];
    // Today's date comes from the application's clock and is fixed before the reading starts, so
    // the lots are judged by the day of the request.
    const QString hoy = fechaIso(m_estado.reloj()());
    const QString productoId = r.producto.id;
    const auto ofrecer = [this, r, token = paso()](std::vector<LoteVigente> lotes) {
        if (!vigente()) {
            m_eligiendoLote = false;
            return;
        }
        // The chooser gets the line's present lot along with those in force. The flag stays up
        // while it is open and is lowered first thing in its answer, before any early return.
        elegirLoteDe(this, r.producto.nombre, r.lote, lotes, [this, clave = r.clave, token](EleccionLote eleccion) {
            m_eligiendoLote = false;
            enfocarCaptura();
            const int donde = m_venta.posicionDe(clave);
            // Closed without choosing, or the line removed meanwhile: the lot stays as it was.
            if (!eleccion || donde < 0) {
                return;
            }
            m_venta.ponerLote(donde, *eleccion);
            quitarFallo();
        });
    };
    entregar(m_estado.bd([productoId, hoy](Servicios& s) { return lotesVigentes(s, productoId, hoy); }), this, ofrecer,
             [this, token = paso()](std::exception_ptr error) {
                 m_eligiendoLote = false;
                 if (vigente()) {
                     avisar(mensajeError(error));
                 }
             });
}

void PantallaVenta::descuento(int posicion) {
    // Checked here as well as in descuentoGeneral, because keys and buttons both end in this
    // method.
    if (!puede(m_estado, Permiso::aplicarDescuento)) {
        avisar(QStringLiteral("Tu usuario no puede aplicar descuentos"));
        return;
    }
    // This reference is used only to start the dialog; later changes to the lines could leave it
    // dangling, so the callback captures the key instead.
    const Renglon& r = m_venta.renglones()[static_cast<size_t>(posicion)];
    pedirDescuento(this, r.nombre(), [this, clave = r.clave](std::optional<std::optional<qint64>> aplicado) {
        enfocarCaptura();
        const int donde = m_venta.posicionDe(clave);
        if (!aplicado || !*aplicado || donde < 0) {
            return;
        }
        // A refused discount leaves its reason in the status line, and quitarFallo is skipped so
        // that it is not wiped.
        if (const auto error = m_venta.ponerDescuento(donde, **aplicado)) {
            avisar(error);
            return;
        }
        quitarFallo();
    });
}

void PantallaVenta::descuentoGeneral() {
    if (!puede(m_estado, Permiso::aplicarDescuento)) {
        avisar(QStringLiteral("Tu usuario no puede aplicar descuentos"));
        return;
    }
    pedirPorcentaje(this, [this](std::optional<Porcentaje> porcentaje) {
        enfocarCaptura();
        // The percentage is applied to the lines the sale has when the dialog answers; a cancelled
        // dialog changes nothing.
        if (porcentaje) {
            m_venta.descuentoGeneral(*porcentaje);
            quitarFallo();
        }
    });
}

void PantallaVenta::revisarPromociones() {
    // No value means there is nothing to ask for now. An empty list is different: it does need an
    // answer, given below without going to the database.
    auto items = m_venta.pedirPromociones();
    if (!items) {
        return;
    }
    // Taken along with the items and returned with the answer, so m_venta can tell which state of
    // the sale the amounts were worked out for if lines change during the calculation.
    const QString firma = m_venta.firma();
    if (items->empty()) {
        m_venta.recibirPromociones(firma, {});
        return;
    }
    entregar(
        m_estado.bd([items = std::move(*items)](Servicios& s) { return s.promociones.calcular(items); }), this,
        [this, firma, token = paso()](std::map<int, DescuentoPromocion> promociones) {
            // Redraws only when m_venta reports that it took the answer.
            if (m_venta.recibirPromociones(firma, std::move(promociones))) {
                redibujar();
            }
        },
        [token = paso()](std::exception_ptr) {
            // The amounts shown are for display only: without an answer none shows.
        });
}

} // namespace pos::app
