#include "servicios/fixture_ventas.h"

#include "dominio/dinero.h"
#include "dominio/venta_en_captura.h"
#include "servicios/impuesto_adicional.h"
#include "servicios/promociones.h"

#include <random>

using namespace pos;
using namespace pos::db;

namespace {

// The sale as the screen captures it, then recorded by the sale service: what the screen shows is what is charged.
class TotalCobrado : public Ventas {
protected:
    Producto fila(const QString& id) { return db().productos().unica(igual(ProductosTable::c::id, id)); }

    QString queso(qint64 precio, qint64 enA, qint64 enB) {
        const QString p = producto(QStringLiteral("Queso"), precio, [](auto& x) {
            x.manejaLotes = true;
            x.unidad = QStringLiteral("kg");
        });
        existencias(p, enA, lote(p, QStringLiteral("A"), QStringLiteral("2027-01-31")));
        existencias(p, enB, lote(p, QStringLiteral("B"), QStringLiteral("2027-06-30")));
        return p;
    }

    // The screen's promotion amounts, asked as the screen asks them.
    void conPromociones(VentaEnCaptura& venta) {
        if (const auto pares = venta.pedirPromociones(); pares && !pares->empty()) {
            venta.recibirPromociones(venta.firma(), ServicioPromociones(db(), reloj()).calcular(*pares));
        }
    }

    // Each captured line's stored rows (consecutive, their quantities adding up to the line's) against the line's
    // amount and extra tax on screen; every row's taxes add up to its amount.
    void revisarRenglones(const VentaEnCaptura& venta, const ImpuestoAdicional& impuesto, const QString& ventaId) {
        const auto ls = lineas(ventaId);
        size_t siguiente = 0;
        for (int i = 0; i < venta.cantidadRenglones(); ++i) {
            qint64 cantidad = 0, importe = 0, adicional = 0;
            while (siguiente < ls.size() && cantidad < venta.renglones()[static_cast<size_t>(i)].cantidad) {
                const VentaLinea& l = ls[siguiente++];
                cantidad += l.cantidad;
                importe += l.importe;
                adicional += l.adicional;
                EXPECT_EQ(l.base + l.ieps + l.iva, l.importe);
                EXPECT_GE(l.importe, 0);
                EXPECT_LE(l.descuentoPromocion, l.descuento);
            }
            EXPECT_EQ(cantidad, venta.renglones()[static_cast<size_t>(i)].cantidad) << "renglón " << i;
            EXPECT_EQ(importe, venta.importe(i)) << "renglón " << i;
            EXPECT_EQ(adicional, venta.adicional(i, impuesto)) << "renglón " << i;
        }
        EXPECT_EQ(siguiente, ls.size());
    }
};

} // namespace

// A product by weight split over two lots is charged what the screen shows, whichever way it is paid.
TEST_F(TotalCobrado, UnPesoRepartidoEnDosLotesCobraLoQueMuestraLaPantalla) {
    struct Caso {
        qint64 precio, enA, enB, cantidad, mostrado;
        std::vector<PagoIngresado> pagos;
    };
    const Caso casos[] = {
        // $33.33/kg × 1.5 kg over 0.7 + 0.8 kg, paid by card.
        {3333, 700, 800, 1500, 5000, {{QStringLiteral("tarjeta"), 5000}}},
        // $33.35/kg × 0.6 kg over 0.3 + 0.3 kg, the exact cash.
        {3335, 300, 300, 600, 2001, efectivo(2001)},
    };
    const ImpuestoAdicional sinAdicional;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.precio);
        VentaEnCaptura venta;
        ASSERT_EQ(venta.agregar(fila(queso(c.precio, c.enA, c.enB)), c.cantidad), std::nullopt);
        EXPECT_EQ(venta.total(sinAdicional), c.mostrado);
        try {
            const auto r = vender(venta.items(), c.pagos);
            EXPECT_EQ(r.venta.total, c.mostrado);
            EXPECT_EQ(lineas(r.venta.id).size(), 2u);
            revisarRenglones(venta, sinAdicional, r.venta.id);
        } catch (const Error& e) {
            ADD_FAILURE() << e.aTexto().toStdString();
        }
    }
}

// Carts drawn at random, each with a fixed seed: weights and pieces, lots split and chosen by hand, free prices, a
// kit, the three kinds of promotion, line and whole-sale discounts, and the extra tax. The screen's total is the
// stored total every time, and each line's stored rows add up to the line shown.
TEST_F(TotalCobrado, CarritosAlAzarCobranLoQueMuestraLaPantalla) {
    const auto conLotes = [&](const QString& nombre, qint64 precio, const QString& unidad, const QString& iva,
                              qint64 ieps, bool adicional) {
        return producto(nombre, precio, [&](auto& x) {
            x.manejaLotes = true;
            x.unidad = unidad;
            x.tasaIva = iva;
            x.tasaIepsPb = ieps;
            x.llevaAdicional = adicional;
        });
    };
    const QString queso = conLotes(QStringLiteral("Queso"), 3333, QStringLiteral("kg"), QStringLiteral("0"), 0, false);
    const QString jamon =
        conLotes(QStringLiteral("Jamón"), 12999, QStringLiteral("kg"), QStringLiteral("16"), 800, true);
    const QString jarabe =
        conLotes(QStringLiteral("Jarabe"), 8999, QStringLiteral("pieza"), QStringLiteral("8"), 0, true);
    const QString chile = producto(QStringLiteral("Chile"), 4517, [](auto& x) {
        x.unidad = QStringLiteral("kg");
        x.tasaIva = QStringLiteral("exento");
    });
    const QString refresco = producto(QStringLiteral("Refresco"), 1850, [](auto& x) {
        x.tasaIepsPb = 2500;
        x.llevaAdicional = true;
    });
    const QString copias = producto(QStringLiteral("Copias"), 0, [](auto& x) { x.precioLibre = true; });
    const QString combo = producto(QStringLiteral("Combo"), 4999, [](auto& x) { x.esKit = true; });
    db().kitComponentes().insertar(
        KitComponentesCompanion{.id = nuevoId(), .kitId = combo, .componenteId = refresco, .cantidad = qint64{2000}});
    std::map<QString, std::vector<QString>> lotes;
    for (const QString& p : {queso, jamon, jarabe}) {
        lotes[p] = {lote(p, QStringLiteral("A"), QStringLiteral("2027-01-31")),
                    lote(p, QStringLiteral("B"), QStringLiteral("2027-03-31")),
                    lote(p, QStringLiteral("C"), QStringLiteral("2027-06-30"))};
    }
    ServicioPromociones promociones(db(), reloj());
    promociones.crear(m_dueno, {.nombre = QStringLiteral("Queso 7 %"),
                                .tipo = QStringLiteral("porcentaje"),
                                .porcentajePb = 700,
                                .productos = {queso}});
    promociones.crear(m_dueno, {.nombre = QStringLiteral("3x2"),
                                .tipo = QStringLiteral("paquete"),
                                .n = 3,
                                .m = 1,
                                .porcentajePb = 10000,
                                .productos = {jarabe}});
    promociones.crear(m_dueno, {.nombre = QStringLiteral("Mayoreo"),
                                .tipo = QStringLiteral("mayoreo"),
                                .cantidadMinima = 6000,
                                .precio = 1633,
                                .productos = {refresco}});

    const std::vector<QString> surtido{queso, jamon, jarabe, chile, refresco, copias, combo};
    ServicioInventario inventario(db(), reloj());
    for (unsigned semilla = 1; semilla <= 80; ++semilla) {
        SCOPED_TRACE(semilla);
        std::mt19937 azar(semilla);
        const auto hasta = [&](qint64 maximo) { return std::uniform_int_distribution<qint64>(0, maximo)(azar); };
        const ImpuestoAdicional impuesto{hasta(2) > 0, QStringLiteral("Municipal"),
                                         static_cast<int>(std::vector{300, 800, 1250}[hasta(2)])};
        guardarImpuestoAdicional(db(), impuesto, m_dueno);
        // Each lot holds a little, so that a weight takes two or three of them and sometimes more than they hold.
        for (const auto& [p, ids] : lotes) {
            for (const QString& l : ids) {
                if (const qint64 cambio = hasta(1500) - inventario.existenciaDe(p, l); cambio != 0) {
                    existencias(p, cambio, l);
                }
            }
        }

        VentaEnCaptura venta;
        for (qint64 n = 1 + hasta(4); n > 0; --n) {
            const Producto p = fila(surtido[static_cast<size_t>(hasta(static_cast<qint64>(surtido.size()) - 1))]);
            if (p.precioLibre) {
                venta.agregarPrecioLibre(p, 1000 * (1 + hasta(2)), 1 + hasta(99999), std::nullopt);
            } else {
                ASSERT_EQ(venta.agregar(p, p.unidad == QStringLiteral("kg") ? 1 + hasta(3000) : 1000 * (1 + hasta(6))),
                          std::nullopt);
            }
        }
        for (int i = 0; i < venta.cantidadRenglones(); ++i) {
            const Renglon& r = venta.renglones()[static_cast<size_t>(i)];
            if (r.producto.manejaLotes && hasta(3) == 0) {
                const QString id = lotes[r.producto.id][static_cast<size_t>(hasta(2))];
                venta.ponerLote(i, db().lotes().unica(igual(LotesTable::c::id, id)));
            }
            if (hasta(2) == 0) {
                venta.ponerDescuento(i, hasta(r.bruto()));
            }
        }
        if (hasta(5) == 0) {
            venta.descuentoGeneral({hasta(10000), 2});
        }
        conPromociones(venta);

        const qint64 total = venta.total(impuesto);
        const auto pagos = total > 0 ? std::vector<PagoIngresado>{{QStringLiteral("tarjeta"), total}} : efectivo(100);
        try {
            const auto r = vender(venta.items(), pagos);
            EXPECT_EQ(r.venta.total, total);
            revisarRenglones(venta, impuesto, r.venta.id);
        } catch (const Error& e) {
            ADD_FAILURE() << "mostrado " << formatearPesos(total).toStdString() << ": " << e.aTexto().toStdString();
        }
    }
}
