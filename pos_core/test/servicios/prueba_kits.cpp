/*
 * Exercises ServicioKits: creating a kit from components, deriving its cost and stock from them,
 * and refusing bad input without leaving rows behind. Quantities are thousandths of a unit and
 * money is in centavos, so {m_cafe, 500} means half a kilo. Each test builds its kits from the two
 * products made in SetUp, then checks what the service returns and, where storage matters, the
 * tables themselves. Stock enters through ServicioInventario movements on the components, and the
 * kit's stock is worked out from those.
 */
#include "servicios/fixture_servicios.h"

#include "servicios/inventario.h"
#include "servicios/kits.h"

using namespace Qt::StringLiterals;

using namespace pos;
using namespace pos::db;

namespace {

class Kits : public ServiciosPrueba {
protected:
    void SetUp() override {
        ServiciosPrueba::SetUp();
        m_dueno = sesion(Rol::dueno);
        m_vaso = producto(QStringLiteral("Vaso"), 2000, [](ProductosCompanion& p) { p.costo = 1000; });
        m_cafe = producto(QStringLiteral("Café"), 9000, [](ProductosCompanion& p) {
            // With an odd cost, half a kilo ends in half a centavo (3701 × 500 / 1000 = 1850.5),
            // so the total shows which way it is rounded.
            p.costo = 3701;
            p.unidad = QStringLiteral("kg");
        });
    }
    ServicioKits kits() { return ServicioKits(db(), reloj()); }

    Sesion m_dueno;
    QString m_vaso;
    QString m_cafe;
};

} // namespace

TEST_F(Kits, CostoDeLosComponentesActuales) {
    auto k = kits();
    // 2 × $10.00 + 0.5 × $37.01 (18.505, rounded to 18.51).
    const Producto kit =
        k.crear(m_dueno, QStringLiteral(" Kit café "), 6000, QStringLiteral(" 7509 "), {{m_vaso, 2000}, {m_cafe, 500}});
    // The spaces around the name and the barcode passed above are trimmed before storing.
    EXPECT_EQ(kit.nombre, QStringLiteral("Kit café"));
    EXPECT_TRUE(kit.esKit);
    EXPECT_EQ(kit.costo, 3851);
    EXPECT_EQ(kit.codigoBarras, QStringLiteral("7509"));
    // crear was given neither a rate nor a unit, so these are its defaults; the unit stays pieza
    // although one component is sold by the kg.
    EXPECT_EQ(kit.tasaIva, QStringLiteral("16"));
    EXPECT_EQ(kit.unidad, QStringLiteral("pieza"));
    EXPECT_EQ(kit.actualizadoEn, ahoraIso());
    EXPECT_EQ(k.costo(kit.id), 3851);

    const auto partes = k.componentes(kit.id);
    ASSERT_EQ(partes.size(), 2u);
    // Components come back in the order given to crear, not by name, which would put Café first.
    EXPECT_EQ(partes[0].first.id, m_vaso);
    EXPECT_EQ(partes[0].second, 2000);
    EXPECT_EQ(partes[1].first.nombre, QStringLiteral("Café"));
    EXPECT_EQ(partes[1].second, 500);

    // A purchase changes a component's cost: the kit's cost follows, its stored cost stays.
    db().ejecutar(QStringLiteral("UPDATE productos SET costo = 4000, activo = 0 WHERE id = ?"), {m_cafe});
    // 2 × 1000 + 0.5 × 4000 = 4000, read from the components' rows at the time of the call.
    EXPECT_EQ(k.costo(kit.id), 4000);
    EXPECT_EQ(k.componentes(kit.id).size(), 2u); // a retired component still counts
    EXPECT_EQ(db().productos().unica(igual(ProductosTable::c::id, kit.id)).costo, 3851);

    // An id with no component rows is not an error: the list is empty, and both cost and stock are
    // zero.
    const QString sinComponentes = nuevoId();
    EXPECT_TRUE(k.componentes(sinComponentes).empty());
    EXPECT_EQ(k.costo(sinComponentes), 0);
    EXPECT_EQ(k.existencia(sinComponentes), 0);
}

TEST_F(Kits, ExistenciaEsElMinimoDeKitsEnterosPorComponente) {
    auto k = kits();
    ServicioInventario inventario(db(), reloj());
    const Producto kit = k.crear(m_dueno, QStringLiteral("Kit"), 6000, QString(), {{m_vaso, 2000}, {m_cafe, 500}});
    inventario.registrar(7000, m_vaso, TipoMovimiento::inicial); // 3 kits
    inventario.registrar(2500, m_cafe, TipoMovimiento::inicial); // 5 kits
    // Vaso gives 7000 / 2000 = 3.5, cut to 3, and Café gives 2500 / 500 = 5; the smaller one
    // limits the kit, and 3 kits read as 3000.
    EXPECT_EQ(k.existencia(kit.id), 3000);
    inventario.registrar(-1000, m_cafe, TipoMovimiento::ajuste); // 3 kits
    inventario.registrar(-1000, m_vaso, TipoMovimiento::ajuste); // 3 kits
    inventario.registrar(-1000, m_vaso, TipoMovimiento::ajuste); // 2 kits
    // Café is at 1500 / 500 = 3 and Vaso at 5000 / 2000 = 2.5, so Vaso is now the limit, with 2
    // whole kits.
    EXPECT_EQ(k.existencia(kit.id), 2000);
    inventario.registrar(-3000, m_cafe, TipoMovimiento::ajuste); // -1.5 kg
    // A component with negative stock gives zero kits, not a negative number.
    EXPECT_EQ(k.existencia(kit.id), 0);
}

TEST_F(Kits, KitsInvalidosNoGuardanNada) {
    auto k = kits();
    const Producto interior = k.crear(m_dueno, QStringLiteral("Kit chico"), 3000, QString(), {{m_vaso, 1000}});
    // Counted after the inner kit is made, so its rows belong to the baseline that the refusals
    // must leave unchanged.
    const qint64 productos = contar(QStringLiteral("SELECT COUNT(*) FROM productos"));
    const qint64 filas = contar(QStringLiteral("SELECT COUNT(*) FROM kit_componentes"));
    struct Caso {
        QString nombre;
        qint64 precio;
        std::vector<std::pair<QString, qint64>> componentes;
        QString mensaje;
    };
    const Caso casos[] = {
        {u" "_s, 100, {{m_vaso, 1000}}, u"El kit necesita nombre y precio"_s},
        {u"Kit"_s, 0, {{m_vaso, 1000}}, u"El kit necesita nombre y precio"_s},
        {u"Kit"_s, 100, {}, u"El kit necesita componentes"_s},
        {u"Kit"_s, 100, {{m_vaso, 1000}, {nuevoId(), 1000}}, u"Componente inexistente"_s},
        // The kit test comes before the quantity test.
        {u"Kit"_s, 100, {{interior.id, 0}}, u"Un kit no puede llevar otro kit (Kit chico)"_s},
        {u"Kit"_s, 100, {{m_vaso, 1000}, {m_cafe, 0}}, u"Cantidad inválida de Café"_s},
        // An id given twice keeps its last quantity.
        {u"Kit"_s, 100, {{m_cafe, 500}, {m_vaso, 1000}, {m_cafe, -5}}, u"Cantidad inválida de Café"_s},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(errorDe<ErrorArgumento>([&] { k.crear(m_dueno, c.nombre, c.precio, QString(), c.componentes); }),
                  c.mensaje);
    }
    // The arguments are otherwise valid, so the cashier's role alone causes the refusal.
    EXPECT_THROW(
        k.crear(sesion(Rol::cajero, QStringLiteral("Luis")), QStringLiteral("Kit"), 100, QString(), {{m_vaso, 1000}}),
        SinPermiso);
    // A barcode of 65 digits fails with a different error type from the cases above, and it too
    // must leave no product or component row.
    EXPECT_THROW(k.crear(m_dueno, QStringLiteral("Kit"), 100, QString(65, QLatin1Char('7')), {{m_vaso, 1000}}),
                 ErrorDatosInvalidos);
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM productos")), productos);
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM kit_componentes")), filas);

    // The repeated id becomes one component holding the last quantity, 3000, not the sum of 4000.
    const Producto doble = k.crear(m_dueno, QStringLiteral("Doble"), 100, QString(), {{m_vaso, 1000}, {m_vaso, 3000}});
    const auto partes = k.componentes(doble.id);
    ASSERT_EQ(partes.size(), 1u);
    EXPECT_EQ(partes[0].second, 3000);
}

TEST_F(Kits, GuardaLaTasaDeIvaElegidaYRechazaUnaDesconocida) {
    auto k = kits();
    EXPECT_EQ(k.crear(m_dueno, u"Despensa"_s, 9500, QString(), {{m_vaso, 1000}}, u"0"_s).tasaIva, u"0"_s);
    EXPECT_EQ(k.crear(m_dueno, u"Frontera"_s, 9500, QString(), {{m_vaso, 1000}}, u"8"_s).tasaIva, u"8"_s);
    // The two valid kits are already counted here, so an unknown rate must add no product.
    const qint64 productos = contar(QStringLiteral("SELECT COUNT(*) FROM productos"));
    EXPECT_EQ(errorDe<ErrorArgumento>([&] {
                  k.crear(m_dueno, u"Kit"_s, 9500, QString(), {{m_vaso, 1000}}, u"20"_s);
              }),
              u"Tasa de IVA desconocida: 20"_s);
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM productos")), productos);
}
