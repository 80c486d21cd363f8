#pragma once

#include "db/tablas_catalogo.h"
#include "db/tablas_ventas.h"
#include "dominio/errores.h"
#include "dominio/fechas.h"
#include "dominio/fefo.h"
#include "dominio/item_venta.h"
#include "dominio/sesion.h"
#include "servicios/caja.h"
#include "servicios/folios.h"
#include "servicios/inventario.h"
#include "servicios/kits.h"
#include "servicios/promociones.h"

#include <QHash>

#include <optional>
#include <vector>

namespace pos::db {
class BaseDatos;
} // namespace pos::db

namespace pos {

// One payment as entered: "efectivo", "tarjeta", "transferencia" or "credito".
struct PagoIngresado {
    QString forma;
    qint64 monto = 0;
    std::optional<QString> referencia{};
};

// The prescription captured for medicines.
struct Receta {
    QString medico;
    QString cedula;
    QString especialidad;
    QString paciente;
};

// A stored sale and its payments, in the order they were written.
struct VentaRegistrada {
    db::Venta venta;
    std::vector<db::Pago> pagos;

    QString folio() const { return textoFolio(venta.serie, venta.folio); }
    qint64 cambio() const;
};

// A payment as applied to a total: the part of the sale it pays and the change it gives (cash only).
struct PagoAplicado {
    qint64 cambio = 0;
    QString forma;
    qint64 monto = 0;
    qint64 recibido = 0;
    std::optional<QString> referencia{};
};

// Payments that cannot settle the sale. Its text is the sentence itself.
class PagoInvalido : public Error {
public:
    using Error::Error;
};

// A prescription missing or incomplete for the medicines sold. Its text is the sentence itself.
class RecetaRequerida : public Error {
public:
    using Error::Error;
};

// Applies the payments to a total: non-cash payments first, in their order, then cash; only cash may exceed what
// is still due, and gives the excess as change.
std::vector<PagoAplicado> aplicarPagos(qint64 total, const std::vector<PagoIngresado>& pagos);

// A sale with its lines and payments, as stored.
struct DetalleVenta {
    db::Venta venta;
    std::vector<db::VentaLinea> lineas;
    std::vector<db::Pago> pagos;
};

// Records and cancels sales. Each operation is one transaction: a sale is stored whole or not at all.
class ServicioVentas {
public:
    explicit ServicioVentas(db::BaseDatos& datos, Reloj reloj = relojDelSistema);

    VentaRegistrada registrar(const std::vector<ItemVenta>& items, const std::optional<QString>& clienteId,
                              const std::vector<PagoIngresado>& pagos, const std::optional<Receta>& receta,
                              const Sesion& sesion);

    // Voids a paid sale of the open shift and returns its stock; gives the sale as stored afterwards.
    db::Venta cancelar(const QString& ventaId, const QString& motivo, const Sesion& sesion);

    // The sales of a shift, the newest first (by the time it was sold, whatever its series).
    std::vector<db::Venta> ventasDelTurno(const QString& turnoId);
    // A sale with its lines and payments; none when it does not exist.
    std::optional<DetalleVenta> detalle(const QString& ventaId);

private:
    // What registering one sale works on: what it was given, what it read, and what each step adds to it.
    struct Registro;
    // One captured item on its way through the steps.
    struct ItemEnCurso;

    // The steps of `registrar`, in the order it runs them.
    void leerContexto(Registro& r);
    ItemEnCurso ponerPrecio(Registro& r, size_t posicion);
    void asignarExistencias(Registro& r, ItemEnCurso& item);
    void repartirLinea(Registro& r, ItemEnCurso& item);
    void calcularImpuestos(Registro& r, ItemEnCurso& item);
    void cobrarPagos(Registro& r);
    VentaRegistrada escribir(Registro& r);

    qint64 precioDe(const db::Producto& producto, const ItemVenta& item);
    // The shares of a quantity over the stock that is left after what earlier items of the same sale took; adds
    // this item's shares to what the sale took so far (by stock row: idExistencia of product and batch).
    std::vector<AsignacionLote> asignar(const db::Producto& producto, qint64 cantidad, const QString& hoy,
                                        const std::optional<QString>& preferido, QHash<QString, qint64>& tomado);
    void validarReceta(const std::vector<db::Producto>& productos, const std::optional<Receta>& receta);
    void validarCliente(const QString& clienteId, qint64 credito);

    db::BaseDatos& m_datos;
    Reloj m_reloj;
    ServicioInventario m_inventario;
    ServicioFolios m_folios;
    ServicioCaja m_caja;
    ServicioPromociones m_promociones;
    ServicioKits m_kits;
};

} // namespace pos
