/*
 * Holds the lines of a sale while it is captured and works out what they cost. Each line has a key
 * that stays with it while positions shift; claves() lists keys and quantities in the form that
 * quitarCobrados takes to remove what was charged. Additions and new quantities pass rechazo
 * before they are stored, and a returned text is the reason for a refusal. pedirPromociones asks
 * for promotions and recibirPromociones takes the answer, tied to its lines by the signature from
 * firma(). The totals add up what importe and adicional give for each line.
 */
#include "dominio/venta_en_captura.h"

#include "dominio/calculo_venta.h"
#include "dominio/dinero.h"
#include "dominio/errores.h"
#include "dominio/redondeo.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace pos {

namespace {

const QString kCantidadInvalida = QStringLiteral("Cantidad inválida");

// The decimals a typed percentage may keep once its trailing zeros are gone: gross (at most 10^12) times a
// numerator of up to 100 × 10^18 stays far inside 128 bits.
constexpr int kMaxDecimalesPorcentaje = 18;

// Why a line of this quantity at this unit price cannot be: none when it can.
std::optional<QString> rechazo(qint64 precio, qint64 cantidad) {
    if (auto error = rechazoDeCantidad(cantidad)) {
        return error;
    }
    // The amount is thrown away: the call is made for the exception it may raise, whose message
    // becomes the returned reason.
    try {
        importePorCantidad(precio, cantidad);
    } catch (const Error& error) {
        return error.mensaje();
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> rechazoDeCantidad(qint64 cantidad) {
    if (cantidad <= 0) {
        return kCantidadInvalida;
    }
    if (cantidad > kMaximaCantidad) {
        return mensajeCantidadFueraDeRango();
    }
    return std::nullopt;
}

qint64 Renglon::bruto() const {
    return importePorCantidad(precioUnitario(), cantidad);
}

// Whatever is not sold by the piece counts as bulk, an empty unit included.
bool esGranel(const ProductoEnVenta& producto) {
    return producto.unidad != QStringLiteral("pieza");
}

// Reads a percentage as an exact decimal fraction, without floating point: `12,50 %` becomes
// `12.50`, loses its last zero and gives numerator 125 with 1 decimal. A sign, a second point or a
// value above 100 gives none.
std::optional<Porcentaje> leerPorcentaje(const QString& texto) {
    QString limpio = texto;
    limpio.replace(QLatin1Char(','), QLatin1Char('.'));
    limpio.remove(QLatin1Char('%'));
    limpio = limpio.trimmed();
    // Either part may be missing, so `5.` and `.5` match. A lone point and an empty text match too
    // and are turned away after the captures.
    static const QRegularExpression forma(QStringLiteral("^([0-9]*)(?:\\.([0-9]*))?$"));
    const auto m = forma.match(limpio);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    QString entero = m.captured(1);
    QString fraccion = m.captured(2);
    if (entero.isEmpty() && fraccion.isEmpty()) {
        return std::nullopt;
    }
    // Zeros without value go before the lengths are checked, so `0007.500` is read as 7.5 instead
    // of being refused for its four leading digits.
    while (fraccion.endsWith(QLatin1Char('0'))) {
        fraccion.chop(1);
    }
    while (entero.size() > 1 && entero.startsWith(QLatin1Char('0'))) {
        entero.remove(0, 1);
    }
    if (fraccion.size() > kMaxDecimalesPorcentaje || entero.size() > 3) {
        return std::nullopt;
    }
    bool bien = true;
    // `.0` has lost its only digit by now and leaves no text, which counts as 0. Digits that do
    // not fit 64 bits clear `bien`, and the text is treated as unreadable.
    const qint64 numerador = (entero + fraccion).isEmpty() ? 0 : (entero + fraccion).toLongLong(&bien);
    if (!bien) {
        return std::nullopt;
    }
    Porcentaje p{numerador, static_cast<int>(fraccion.size())};
    // Only 0 to 100, both included.
    detalle::Entero128 cien = 100;
    // 100 is scaled to the same decimals as the numerator: 12.5 is compared as 125 against 1000.
    for (int i = 0; i < p.decimales; ++i) {
        cien *= 10;
    }
    if (static_cast<detalle::Entero128>(p.numerador) > cien) {
        return std::nullopt;
    }
    return p;
}

// Multiplies first and divides once, so the result is rounded a single time. 12.5 % of 999
// centavos is 999 × 125 / 1000 = 124.875, which gives 125.
qint64 descuentoPorPorcentaje(qint64 bruto, const Porcentaje& porcentaje) {
    detalle::Entero128 divisor = 100;
    for (int i = 0; i < porcentaje.decimales; ++i) {
        divisor *= 10;
    }
    return static_cast<qint64>(
        detalle::cocienteRedondeado(static_cast<detalle::Entero128>(bruto) * porcentaje.numerador, divisor));
}

// ---- VentaEnCaptura ----

std::optional<QString> VentaEnCaptura::agregar(const ProductoEnVenta& producto, qint64 cantidad) {
    if (cantidad <= 0) {
        return kCantidadInvalida;
    }
    // Only piece products without a free price join a line that already holds the product; bulk
    // goods and free-price products get a new line each time.
    if (!esGranel(producto) && !producto.precioLibre) {
        for (Renglon& r : m_renglones) {
            if (r.producto.id == producto.id) {
                // Compared by subtraction, so that a huge `cantidad` cannot overflow the sum.
                if (cantidad > kMaximaCantidad - r.cantidad) {
                    return mensajeCantidadFueraDeRango();
                }
                // The merged quantity is checked as a whole before it is stored, so a refusal
                // leaves the line as it was.
                if (auto error = rechazo(r.precioUnitario(), r.cantidad + cantidad)) {
                    return error;
                }
                r.cantidad += cantidad;
                tocar(r.clave);
                return std::nullopt;
            }
        }
    }
    if (auto error = rechazo(producto.precio, cantidad)) {
        return error;
    }
    // The counter moves on with each new line, so the key of a removed line does not lead to one
    // added after it.
    m_renglones.push_back(Renglon{.producto = producto, .cantidad = cantidad, .clave = m_siguienteClave++});
    tocar(m_renglones.back().clave);
    return std::nullopt;
}

std::optional<QString> VentaEnCaptura::agregarPrecioLibre(const ProductoEnVenta& producto, qint64 cantidad,
                                                          std::optional<qint64> precio,
                                                          std::optional<QString> descripcion) {
    // Without a price for this line, the check uses the product's own. The line still stores
    // `precio` as it came, so items() can pass on that none was given.
    if (auto error = rechazo(precio.value_or(producto.precio), cantidad)) {
        return error;
    }
    m_renglones.push_back(Renglon{.producto = producto,
                                  .cantidad = cantidad,
                                  .precio = precio,
                                  .descripcion = std::move(descripcion),
                                  .clave = m_siguienteClave++});
    tocar(m_renglones.back().clave);
    return std::nullopt;
}

int VentaEnCaptura::posicionDe(quint64 clave) const {
    for (int i = 0; i < cantidadRenglones(); ++i) {
        if (m_renglones[static_cast<size_t>(i)].clave == clave) {
            return i;
        }
    }
    return -1;
}

// Takes away what a charge covered and leaves what was added meanwhile: a line charged at 2000
// that now holds 3000 keeps 1000. Lines are found by key because each removal shifts the positions
// behind it, and a key that is already gone is skipped.
void VentaEnCaptura::quitarCobrados(const std::vector<std::pair<quint64, qint64>>& cobrados) {
    for (const auto& [clave, cantidad] : cobrados) {
        const int donde = posicionDe(clave);
        if (donde < 0) {
            continue;
        }
        Renglon& r = m_renglones[static_cast<size_t>(donde)];
        if (r.cantidad > cantidad) {
            r.cantidad -= cantidad;
        } else {
            quitar(donde);
        }
    }
}

std::vector<std::pair<quint64, qint64>> VentaEnCaptura::claves() const {
    std::vector<std::pair<quint64, qint64>> lista;
    lista.reserve(m_renglones.size());
    for (const Renglon& r : m_renglones) {
        lista.emplace_back(r.clave, r.cantidad);
    }
    return lista;
}

std::optional<QString> VentaEnCaptura::unaMas(int posicion) {
    // A position without a line changes nothing and gives no message, the same answer as success;
    // ponerCantidad and ponerDescuento do likewise.
    if (!valida(posicion)) {
        return std::nullopt;
    }
    const Renglon& r = m_renglones[static_cast<size_t>(posicion)];
    // One unit is 1000 thousandths. ponerCantidad then checks the amount at the new quantity.
    if (r.cantidad > kMaximaCantidad - 1000) {
        return mensajeCantidadFueraDeRango();
    }
    return ponerCantidad(posicion, r.cantidad + 1000);
}

void VentaEnCaptura::unaMenos(int posicion) {
    if (!valida(posicion)) {
        return;
    }
    Renglon& r = m_renglones[static_cast<size_t>(posicion)];
    r.cantidad -= 1000;
    // A line holding one unit or less goes away: 500 - 1000 is negative and 1000 - 1000 is 0. `r`
    // no longer refers to this line once quitar has erased it, so tocar runs only in the other
    // branch.
    if (r.cantidad <= 0) {
        quitar(posicion);
    } else {
        tocar(r.clave);
    }
}

std::optional<QString> VentaEnCaptura::ponerCantidad(int posicion, qint64 cantidad) {
    if (!valida(posicion)) {
        return std::nullopt;
    }
    Renglon& r = m_renglones[static_cast<size_t>(posicion)];
    if (auto error = rechazo(r.precioUnitario(), cantidad)) {
        return error;
    }
    r.cantidad = cantidad;
    tocar(r.clave);
    return std::nullopt;
}

void VentaEnCaptura::quitar(int posicion) {
    if (valida(posicion)) {
        m_renglones.erase(m_renglones.begin() + posicion);
    }
}

void VentaEnCaptura::ponerLote(int posicion, std::optional<LoteEnVenta> lote) {
    if (valida(posicion)) {
        m_renglones[static_cast<size_t>(posicion)].lote = std::move(lote);
        tocar(m_renglones[static_cast<size_t>(posicion)].clave);
    }
}

std::optional<QString> VentaEnCaptura::ponerDescuento(int posicion, qint64 monto) {
    if (!valida(posicion)) {
        return std::nullopt;
    }
    Renglon& r = m_renglones[static_cast<size_t>(posicion)];
    // A discount equal to the gross amount is accepted; only a larger one gets the message.
    if (monto > r.bruto()) {
        return QStringLiteral("El descuento no puede superar el importe");
    }
    if (monto < 0) {
        return std::nullopt; // not an amount: nothing changes
    }
    r.descuento = monto;
    tocar(r.clave);
    return std::nullopt;
}

// Replaces the discounts set line by line. Each line is rounded by itself, so the sum can differ
// from the percentage of the whole: three lines of 105 centavos at 10 % give 11 each, 33 in all,
// while 10 % of 315 rounds to 32.
void VentaEnCaptura::descuentoGeneral(const Porcentaje& porcentaje) {
    for (Renglon& r : m_renglones) {
        r.descuento = descuentoPorPorcentaje(r.bruto(), porcentaje);
    }
}

qint64 VentaEnCaptura::importe(int posicion) const {
    if (!valida(posicion)) {
        return 0;
    }
    const Renglon& r = m_renglones[static_cast<size_t>(posicion)];
    // The sale's own calculation. A discount left above a line that shrank since is refused when charging; until
    // then the line shows $0.00.
    return calcularImporteLinea(r.precioUnitario(), r.cantidad, std::min(r.descuento, r.bruto()), promo(posicion))
        .importe;
}

qint64 VentaEnCaptura::adicional(int posicion, const ImpuestoAdicional& impuesto) const {
    if (!valida(posicion)) {
        return 0;
    }
    // The base is what importe returns, which already takes the manual discount and the promotion
    // into account.
    return adicionalDeLinea(importe(posicion), m_renglones[static_cast<size_t>(posicion)].producto.llevaAdicional,
                            impuesto);
}

qint64 VentaEnCaptura::totalAdicional(const ImpuestoAdicional& impuesto) const {
    qint64 suma = 0;
    for (int i = 0; i < cantidadRenglones(); ++i) {
        suma += adicional(i, impuesto);
    }
    return suma;
}

qint64 VentaEnCaptura::total(const ImpuestoAdicional& impuesto) const {
    qint64 suma = 0;
    for (int i = 0; i < cantidadRenglones(); ++i) {
        // Adds the same figures that importe and adicional give for single lines, so the total
        // agrees with them to the centavo.
        suma += importe(i) + adicional(i, impuesto);
    }
    return suma;
}

// Product and quantity of each line in order, such as `a1:2000|b7:500`. Prices, manual discounts
// and batches are left out, so changing those does not call for new promotions.
QString VentaEnCaptura::firma() const {
    QStringList partes;
    for (const Renglon& r : m_renglones) {
        partes << r.producto.id + QLatin1Char(':') + QString::number(r.cantidad);
    }
    return partes.join(QLatin1Char('|'));
}

const DescuentoPromocion* VentaEnCaptura::promocion(int posicion) const {
    // Promotions are stored by position, which means something only while the lines still have the
    // signature they were asked for. After a change of product, quantity or order none is shown,
    // and a free-price line never gets one.
    if (!valida(posicion) || m_firmaPromociones != firma() ||
        m_renglones[static_cast<size_t>(posicion)].producto.precioLibre) {
        return nullptr;
    }
    const auto it = m_promociones.find(posicion);
    return it == m_promociones.end() ? nullptr : &it->second;
}

qint64 VentaEnCaptura::promo(int posicion) const {
    const DescuentoPromocion* p = promocion(posicion);
    // A negative amount counts as no promotion, so it cannot raise the price of the line.
    return p ? std::max<qint64>(0, p->monto) : 0;
}

std::optional<std::vector<std::pair<qint64, QString>>> VentaEnCaptura::pedirPromociones() {
    const QString actual = firma();
    // The same signature means that these lines were already asked for, whether or not the answer
    // has come, so no second request is made.
    if (actual == m_firmaPromociones) {
        return std::nullopt;
    }
    // Recorded before the answer arrives, so that recibirPromociones can tell it from a late
    // answer to an earlier request.
    m_firmaPromociones = actual;
    // The amounts of the old lines belong to other positions now: none shows until the answer.
    m_promociones.clear();
    std::vector<std::pair<qint64, QString>> items;
    for (const Renglon& r : m_renglones) {
        items.emplace_back(r.cantidad, r.producto.id);
    }
    return items;
}

bool VentaEnCaptura::recibirPromociones(const QString& firmaEnviada, std::map<int, DescuentoPromocion> promociones) {
    // A newer request has replaced this one: the answer is dropped and false says so. If the lines
    // changed without a new request, the answer is stored, but promocion keeps it hidden while the
    // signatures differ.
    if (firmaEnviada != m_firmaPromociones) {
        return false;
    }
    m_promociones = std::move(promociones);
    return true;
}

QString VentaEnCaptura::detalle(int posicion) const {
    if (!valida(posicion)) {
        return {};
    }
    const Renglon& r = m_renglones[static_cast<size_t>(posicion)];
    QString texto = formatearCantidad(r.cantidad);
    if (esGranel(r.producto)) {
        texto += QLatin1Char(' ') + r.producto.unidad;
    }
    texto += QStringLiteral(" \u00D7 ") + formatearPesos(r.precioUnitario());
    if (r.descuento >= 1) {
        texto += QStringLiteral(" \u2212 ") + formatearPesos(r.descuento);
    }
    // Asked through promocion, so the promotion leaves the text as soon as the lines change.
    if (const DescuentoPromocion* p = promocion(posicion); p && p->monto >= 1) {
        texto += QStringLiteral(" \u00B7 ") + p->nombre + QStringLiteral(" \u2212") + formatearPesos(p->monto);
    }
    if (r.lote) {
        texto += QStringLiteral(" \u00B7 lote ") + r.lote->codigo;
    }
    // One mark at most: an antibiotic shows its own and not the prescription mark as well.
    if (r.producto.antibiotico) {
        texto += QStringLiteral(" \u00B7 Antibiótico");
    } else if (r.producto.requiereReceta) {
        texto += QStringLiteral(" \u00B7 Con receta");
    }
    return texto;
}

std::vector<ItemVenta> VentaEnCaptura::items() const {
    std::vector<ItemVenta> lista;
    for (const Renglon& r : m_renglones) {
        // `precio` is the line's own price and not precioUnitario(), so a line without one passes
        // none. `descuento` carries the manual discount alone; promotion amounts are not part of
        // the item.
        lista.push_back(ItemVenta{.productoId = r.producto.id,
                                  .cantidad = r.cantidad,
                                  .precio = r.precio,
                                  .descripcion = r.descripcion,
                                  .descuento = r.descuento,
                                  .loteId = r.lote ? std::optional<QString>(r.lote->id) : std::nullopt});
    }
    return lista;
}

} // namespace pos
