#pragma once

#include "dominio/impuesto_adicional.h"
#include "dominio/item_venta.h"
#include "dominio/promociones.h"

#include <QString>

#include <concepts>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace pos {

// A product row of the catalogue, as far as the sale being captured reads it.
template <class Fila>
concept FilaDeProducto = requires(const Fila& f) {
    { f.id } -> std::convertible_to<QString>;
    { f.nombre } -> std::convertible_to<QString>;
    { f.unidad } -> std::convertible_to<QString>;
    { f.precio } -> std::convertible_to<qint64>;
    { f.precioLibre } -> std::convertible_to<bool>;
    { f.llevaAdicional } -> std::convertible_to<bool>;
    { f.manejaLotes } -> std::convertible_to<bool>;
    { f.antibiotico } -> std::convertible_to<bool>;
    { f.requiereReceta } -> std::convertible_to<bool>;
};

// What the sale being captured keeps of a product: enough to price, merge and describe its line. Made, implicitly,
// from the catalogue's product row as it was read when the line was added (this layer does not name the row's type).
struct ProductoEnVenta {
    QString id;
    QString nombre;
    QString unidad = QStringLiteral("pieza");
    qint64 precio = 0;
    bool precioLibre = false;
    bool llevaAdicional = false;
    bool manejaLotes = false;
    bool antibiotico = false;
    bool requiereReceta = false;

    ProductoEnVenta() = default;
    template <FilaDeProducto Fila>
    ProductoEnVenta(const Fila& fila)
        : id(fila.id), nombre(fila.nombre), unidad(fila.unidad), precio(fila.precio), precioLibre(fila.precioLibre),
          llevaAdicional(fila.llevaAdicional), manejaLotes(fila.manejaLotes), antibiotico(fila.antibiotico),
          requiereReceta(fila.requiereReceta) {}
};

// A lot chosen by hand for a line: its id and the code shown. Made, implicitly, from the lot's row.
struct LoteEnVenta {
    QString id;
    QString codigo;

    LoteEnVenta() = default;
    template <class Fila>
    requires requires(const Fila& f) {
        { f.id } -> std::convertible_to<QString>;
        { f.codigo } -> std::convertible_to<QString>;
    }
    LoteEnVenta(const Fila& fila) : id(fila.id), codigo(fila.codigo) {}
};

// One line of the sale being captured. Quantities are thousandths of the product's unit; money is centavos.
struct Renglon {
    ProductoEnVenta producto;             // as it was read when the line was added
    qint64 cantidad = 0;                  // thousandths
    qint64 descuento = 0;                 // the manual discount of the line
    std::optional<qint64> precio{};       // the amount typed for a free-price line; none: the catalogue price
    std::optional<QString> descripcion{}; // the concept typed for a free-price line, shown instead of the name
    std::optional<LoteEnVenta> lote{};    // chosen by hand; none: first to expire first
    quint64 clave = 0;                    // the line's own number, kept while lines before it come and go

    qint64 precioUnitario() const { return precio.value_or(producto.precio); }
    // The unit price times the quantity, rounded half away from zero.
    qint64 bruto() const;
    QString nombre() const { return descripcion.value_or(producto.nombre); }
};

// Why no line can hold this quantity: "Cantidad inválida" for 0 or less, the till's bound beyond it; none when it can.
std::optional<QString> rechazoDeCantidad(qint64 cantidad);

// Sold by weight or measure rather than by the piece: every unit but "pieza".
bool esGranel(const ProductoEnVenta& producto);

// A percentage typed as a decimal, kept exactly: numerador / 10^decimales.
struct Porcentaje {
    qint64 numerador = 0;
    int decimales = 0;
};

// The whole-sale discount's reading: every "," becomes ".", every "%" goes, the rest is trimmed and must be a
// decimal number from 0 to 100 (digits with an optional "." and decimals). None for anything else.
std::optional<Porcentaje> leerPorcentaje(const QString& texto);

// gross × percentage / 100 in integers, rounded half away from zero.
qint64 descuentoPorPorcentaje(qint64 bruto, const Porcentaje& porcentaje);

// The sale being captured on the till, without any widget: its lines, the rules that add and change them, and the
// amounts shown and charged. Nothing here is stored.
class VentaEnCaptura {
public:
    const std::vector<Renglon>& renglones() const { return m_renglones; }
    int cantidadRenglones() const { return static_cast<int>(m_renglones.size()); }
    bool vacia() const { return m_renglones.empty(); }
    // Where the line with that number is now; -1 once it is gone.
    int posicionDe(quint64 clave) const;
    // The line added or changed last (a new line, a quantity merged into one, one more or less, a new quantity, a
    // lot, a line's discount), by its number, and how many such changes there were: whoever shows the lines shows
    // that one. The whole-sale discount changes every line and none in particular.
    std::optional<quint64> ultimoTocado() const { return m_ultimoTocado; }
    quint64 toques() const { return m_toques; }

    // Adds a product: a bulk or free-price product always on a new line at the end; any other onto the first line of
    // the same product (its discount, lot, price and description kept), else a new line. Refuses a quantity of 0 or
    // less ("Cantidad inválida") and one that leaves the till's range; the message, or none when it was added.
    std::optional<QString> agregar(const ProductoEnVenta& producto, qint64 cantidad);
    // A free-price line, never merged: `precio` is the amount typed (none: the catalogue price applies).
    std::optional<QString> agregarPrecioLibre(const ProductoEnVenta& producto, qint64 cantidad,
                                              std::optional<qint64> precio, std::optional<QString> descripcion);

    // "Una más" / "Una menos" (one unit, 1000); a line left at 0 or less goes.
    std::optional<QString> unaMas(int posicion);
    void unaMenos(int posicion);
    // A new quantity for a line (weighed again); refused like agregar.
    std::optional<QString> ponerCantidad(int posicion, qint64 cantidad);
    void quitar(int posicion);
    void ponerLote(int posicion, std::optional<LoteEnVenta> lote);
    // The line's manual discount, replacing the previous one (0 removes it); refuses more than the line's gross
    // amount with "El descuento no puede superar el importe".
    std::optional<QString> ponerDescuento(int posicion, qint64 monto);
    // The percentage of every line's gross amount becomes its discount; 0 removes every manual discount.
    void descuentoGeneral(const Porcentaje& porcentaje);
    // Esc: every line goes.
    void limpiar() { m_renglones.clear(); }
    // After a sale: the lines it charged go, each given by its number and the quantity charged; a line that grew
    // since keeps what it grew by, and a line added since stays.
    void quitarCobrados(const std::vector<std::pair<quint64, qint64>>& cobrados);
    // The lines as the charge takes them: (number, quantity) of each.
    std::vector<std::pair<quint64, qint64>> claves() const;

    // The line's net amount, worked out as the sale service works it out when it records the sale: gross minus the
    // smaller of gross and (discount + promotion). Never negative.
    qint64 importe(int posicion) const;
    // The extra tax of a line that carries it, on its net amount.
    qint64 adicional(int posicion, const ImpuestoAdicional& impuesto) const;
    // Line by line, then added up; never taken on the sum.
    qint64 totalAdicional(const ImpuestoAdicional& impuesto) const;
    // The amount to charge: the lines' net amounts plus the extra tax.
    qint64 total(const ImpuestoAdicional& impuesto) const;

    // The lines' products and quantities: "id:cantidad" joined by "|".
    QString firma() const;
    // The promotion amount shown on a line: 0 beyond the last line, while the amounts are for other lines, or on a
    // free-price product.
    qint64 promo(int posicion) const;
    const DescuentoPromocion* promocion(int posicion) const;
    // When the lines changed since the last request, remembers the new signature and gives the (quantity, product)
    // pairs to ask the promotions for; none otherwise.
    std::optional<std::vector<std::pair<qint64, QString>>> pedirPromociones();
    // An answer for `firma`: taken only while it is still the signature asked for last. Whether it was taken.
    bool recibirPromociones(const QString& firma, std::map<int, DescuentoPromocion> promociones);

    // The detail under a line's name: "1.5 kg × $25.90 − $2.00 · 3x2 −$5.00 · lote L-7 · Antibiótico".
    QString detalle(int posicion) const;

    // What the store service records: one item per line, in order.
    std::vector<ItemVenta> items() const;

private:
    bool valida(int posicion) const { return posicion >= 0 && posicion < cantidadRenglones(); }
    void tocar(quint64 clave) {
        m_ultimoTocado = clave;
        ++m_toques;
    }

    std::vector<Renglon> m_renglones;
    quint64 m_siguienteClave = 1;
    std::optional<quint64> m_ultimoTocado;
    quint64 m_toques = 0;
    QString m_firmaPromociones;
    std::map<int, DescuentoPromocion> m_promociones;
};

} // namespace pos
