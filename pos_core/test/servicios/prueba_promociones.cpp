/*
 * Checks the promotions service against a test database and a clock that the tests can move. The
 * usual path is to create products, store promotions for them, pass sale lines to the calculation
 * and compare the discounts by line position. A line without a discount has no entry, so comparing
 * whole maps also proves which lines get nothing. Quantities are in thousandths (3000 is three
 * units) and percentages in hundredths of a percent (1000 is 10 %). Services are built when needed
 * over the same database, so stored rows and the clock are what links one call to the next.
 */
#include "servicios/fixture_servicios.h"

#include "servicios/promociones.h"

using namespace Qt::StringLiterals;

using namespace pos;
using namespace pos::db;
using namespace std::chrono;

namespace {

using Items = std::vector<std::pair<qint64, QString>>;

class PromocionesTienda : public ServiciosPrueba {
protected:
    void SetUp() override {
        ServiciosPrueba::SetUp();
        m_dueno = sesion(Rol::dueno);
    }
    ServicioPromociones servicio() { return ServicioPromociones(db(), reloj()); }

    Promocion crear(NuevaPromocion p) {
        // Only an empty name is filled in. A name of blanks goes through as given, and the tests
        // of rejected input call the service directly.
        if (p.nombre.isEmpty()) {
            p.nombre = QStringLiteral("Promo");
        }
        return servicio().crear(m_dueno, p);
    }
    // The amount of each discounted line, by position.
    std::map<int, qint64> montos(const Items& items, std::optional<Instante> momento = std::nullopt) {
        std::map<int, qint64> r;
        auto s = servicio();
        // Without a moment the service goes by its own clock; with one, that moment decides which
        // promotions are in force.
        for (const auto& [posicion, d] : momento ? s.calcular(items, *momento) : s.calcular(items)) {
            r[posicion] = d.monto;
        }
        return r;
    }

    Sesion m_dueno;
};

} // namespace

// Covers what creation refuses, with the exact message for each case, and then how an accepted
// promotion is normalised and stored.
TEST_F(PromocionesTienda, CrearValidaEnOrdenYGuardaLoDado) {
    const QString pan = producto(QStringLiteral("Pan"), 500);
    struct Caso {
        NuevaPromocion p;
        QString mensaje;
    };
    const QStringList uno{pan};
    // The cases sit on the edges of the rules. A bundle of n=2, m=2 fails because m must be
    // smaller than n, and n=1 fails because n starts at 2. A bundle discount may reach 10000 (100
    // %), but a plain percentage of 10000 is already refused. Kinds are compared with their case,
    // so "Porcentaje" is unknown. Dates need two-digit months and days and nothing after them, not
    // even a line break.
    const Caso casos[] = {
        {{.nombre = u" "_s, .tipo = u"porcentaje"_s, .porcentajePb = 1000, .productos = uno},
         u"La promoción necesita nombre"_s},
        // Without targets it is refused before the kind is looked at.
        {{.nombre = u"P"_s, .tipo = u"otro"_s}, u"Elige los productos de la promoción"_s},
        {{.nombre = u"P"_s, .tipo = u"Porcentaje"_s, .porcentajePb = 1000, .productos = uno},
         u"Tipo de promoción desconocido: Porcentaje"_s},
        {{.nombre = u"P"_s, .tipo = u"paquete"_s, .n = 2, .m = 2, .porcentajePb = 10000, .productos = uno},
         u"Paquete: n de 2 en adelante y m menor que n (3×2: n=3, m=1)"_s},
        {{.nombre = u"P"_s, .tipo = u"paquete"_s, .n = 1, .m = 1, .porcentajePb = 10000, .productos = uno},
         u"Paquete: n de 2 en adelante y m menor que n (3×2: n=3, m=1)"_s},
        {{.nombre = u"P"_s, .tipo = u"paquete"_s, .n = 3, .m = 1, .porcentajePb = 10001, .productos = uno},
         u"Paquete: descuento de 1 % a 100 %"_s},
        {{.nombre = u"P"_s, .tipo = u"mayoreo"_s, .cantidadMinima = 12000, .precio = 0, .productos = uno},
         u"Mayoreo: indica cantidad mínima y precio"_s},
        {{.nombre = u"P"_s, .tipo = u"porcentaje"_s, .porcentajePb = 10000, .productos = uno},
         u"Porcentaje: de 1 % a 99 %"_s},
        {{.nombre = u"P"_s, .tipo = u"porcentaje"_s, .porcentajePb = 0, .productos = uno},
         u"Porcentaje: de 1 % a 99 %"_s},
        {{.nombre = u"P"_s, .tipo = u"porcentaje"_s, .porcentajePb = 1000, .desde = u"2025-1-5"_s, .productos = uno},
         u"Fechas en formato AAAA-MM-DD"_s},
        {{.nombre = u"P"_s,
          .tipo = u"porcentaje"_s,
          .porcentajePb = 1000,
          .hasta = u"2025-01-05\n"_s,
          .productos = uno},
         u"Fechas en formato AAAA-MM-DD"_s},
        {{.nombre = u"P"_s,
          .tipo = u"porcentaje"_s,
          .porcentajePb = 1000,
          .desde = u"2025-02-01"_s,
          .hasta = u"2025-01-31"_s,
          .productos = uno},
         u"La vigencia termina antes de empezar"_s},
        {{.nombre = u"P"_s, .tipo = u"porcentaje"_s, .porcentajePb = 1000, .diasSemana = {0, 3}, .productos = uno},
         u"Días de la semana del 1 (lunes) al 7 (domingo)"_s},
        {{.nombre = u"P"_s, .tipo = u"porcentaje"_s, .porcentajePb = 1000, .diasSemana = {8}, .productos = uno},
         u"Días de la semana del 1 (lunes) al 7 (domingo)"_s},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(errorDe<ErrorArgumento>([&] { servicio().crear(m_dueno, c.p); }), c.mensaje);
    }
    // This promotion would be valid for the owner, so only the cashier's role can cause the
    // refusal.
    EXPECT_THROW(servicio().crear(sesion(Rol::cajero, QStringLiteral("Luis")),
                                  {.nombre = u"P"_s, .tipo = u"porcentaje"_s, .porcentajePb = 1000, .productos = uno}),
                 SinPermiso);
    // None of the refused attempts may leave a row behind.
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM promociones")), 0);

    // No row is created for this group id: creation accepts a group that it cannot find.
    const QString modelo = nuevoId();
    // Month 13 and day 45 are accepted because only the form of a date is checked, and equal ends
    // do not count as ending before the start. The blanks around the name are trimmed, the
    // repeated product becomes one target, and the days 7, 1, 3 are stored in ascending order.
    const Promocion p = crear({.nombre = u" 3×2 en pan "_s,
                               .tipo = u"paquete"_s,
                               .n = 3,
                               .m = 1,
                               .porcentajePb = 10000,
                               .cantidadMinima = 12000,
                               .desde = u"2025-13-45"_s,
                               .hasta = u"2025-13-45"_s,
                               .diasSemana = {7, 1, 3},
                               .productos = {pan, pan},
                               .grupos = {modelo}});
    EXPECT_EQ(p.nombre, QStringLiteral("3×2 en pan"));
    EXPECT_EQ(p.cantidadMinima, 12000); // stored whatever the kind
    EXPECT_EQ(p.diasSemana, QStringLiteral("1,3,7"));
    EXPECT_TRUE(p.activo);
    EXPECT_EQ(p.actualizadoEn, ahoraIso());
    // Ordering by rowid shows the order of insertion: products first, then groups. Each target row
    // fills one of the two ids and leaves the other null.
    const auto destinos = db().promocionProductos().lista({}, {asc(PromocionProductosTable::c::rowid)});
    ASSERT_EQ(destinos.size(), 2u);
    EXPECT_EQ(destinos[0].productoId, pan);
    EXPECT_EQ(destinos[0].grupoId, std::nullopt);
    EXPECT_EQ(destinos[1].grupoId, modelo);
    EXPECT_EQ(destinos[1].productoId, std::nullopt);
    // The promotion and its two targets reach the outbox through the catalogue triggers.
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida WHERE tabla LIKE 'promocion%'")), 3);

    // A group alone is enough as a target, and 1 is accepted for both the minimum quantity and the
    // price. With no days given the column stays null, which the rule reads back as an empty set.
    const Promocion soloModelos = crear({.tipo = u"mayoreo"_s, .cantidadMinima = 1, .precio = 1, .grupos = {modelo}});
    EXPECT_EQ(soloModelos.diasSemana, std::nullopt);
    EXPECT_TRUE(servicio().reglas().back().diasSemana.isEmpty());
    // A name over 100 characters undoes the whole promotion.
    EXPECT_THROW(
        crear({.nombre = QString(101, QLatin1Char('x')), .tipo = u"porcentaje"_s, .porcentajePb = 1, .productos = uno}),
        ErrorDatosInvalidos);
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM promociones")), 2);
}

// Traces the amount each kind of promotion gives, including rounding, quantities summed over
// several lines and fractional quantities.
TEST_F(PromocionesTienda, DescuentoDeCadaTipo) {
    const QString refresco = producto(QStringLiteral("Refresco"), 1999);
    const QString agua = producto(QStringLiteral("Agua"), 1000);
    const QString jabon = producto(QStringLiteral("Jabón"), 1000);
    // Sold by the kilogram and in the same bundle as the soap, so that fractions and pieces meet
    // in one count.
    const QString queso = producto(QStringLiteral("Queso"), 1000, [](ProductosCompanion& p) { p.unidad = u"kg"_s; });
    QStringList dulces;
    for (int precio = 10; precio <= 60; precio += 10) {
        dulces << producto(QStringLiteral("Dulce %1").arg(precio), precio);
    }
    crear({.tipo = u"porcentaje"_s, .porcentajePb = 1000, .productos = {refresco}});
    crear({.tipo = u"mayoreo"_s, .cantidadMinima = 12000, .precio = 900, .productos = {agua}});
    crear({.tipo = u"paquete"_s, .n = 3, .m = 1, .porcentajePb = 10000, .productos = {jabon, queso}});
    crear({.tipo = u"paquete"_s, .n = 3, .m = 1, .porcentajePb = 10000, .productos = dulces});

    EXPECT_EQ(montos({{3000, refresco}}), (std::map<int, qint64>{{0, 600}})); // 5997 × 10 % = 599.7
    // Wholesale: each unit 100 off once the lines together reach 12; with 11 nothing.
    EXPECT_EQ(montos({{5000, agua}, {7000, agua}}), (std::map<int, qint64>{{0, 500}, {1, 700}}));
    EXPECT_TRUE(montos({{5000, agua}, {6000, agua}}).empty());
    // Three for two: 7 units give 2 free.
    EXPECT_EQ(montos({{7000, jabon}}), (std::map<int, qint64>{{0, 2000}}));
    // Only whole units count: 2.5 kg is 2 units, so 2.5 kg and 0.9 of a piece make no package.
    EXPECT_TRUE(montos({{2500, queso}, {900, jabon}}).empty());
    // Two whole units of cheese and one of soap make three, so one is free. Both cost 1000, and in
    // this tie the free unit falls on the first line.
    EXPECT_EQ(montos({{2500, queso}, {1000, jabon}}), (std::map<int, qint64>{{0, 1000}}));
    // The cheapest units over all the lines are the free ones: 10 and 20.
    Items items;
    // Added from dearest to cheapest: position 0 costs 60, position 4 costs 20 and position 5
    // costs 10. Six units make two groups of three, hence two free units.
    for (int i = 5; i >= 0; --i) {
        items.emplace_back(1000, dulces[i]);
    }
    EXPECT_EQ(montos(items), (std::map<int, qint64>{{4, 20}, {5, 10}}));

    // Two lines of one product are two entries; a product that is gone has no price and gets nothing.
    EXPECT_EQ(montos({{1000, refresco}, {2000, nuevoId()}, {2000, refresco}}),
              (std::map<int, qint64>{{0, 200}, {2, 400}}));
    EXPECT_TRUE(montos({}).empty());
    const auto d = servicio().calcular({{3000, refresco}});
    EXPECT_EQ(d.at(0).nombre, QStringLiteral("Promo"));
}

// Both end dates are inclusive, and the moment passed to the calculation replaces the clock.
TEST_F(PromocionesTienda, VigenciaPorFechasYDiasDeLaSemana) {
    // The clock stands on Monday 2026-12-14, 10:00 local time.
    struct Caso {
        NuevaPromocion p;
        bool aplica;
    };
    const Caso casos[] = {
        {{.desde = u"2026-12-15"_s}, false}, {{.hasta = u"2026-12-13"_s}, false},
        {{.diasSemana = {2, 3}}, false},     {{.desde = u"2026-12-14"_s, .hasta = u"2026-12-14"_s}, true},
        {{.diasSemana = {1}}, true},
    };
    Items items;
    std::map<int, qint64> esperados;
    for (const auto& c : casos) {
        const QString id = producto(QStringLiteral("P%1").arg(items.size()), 1000);
        NuevaPromocion p = c.p;
        p.tipo = QStringLiteral("porcentaje");
        p.porcentajePb = 1000;
        p.productos = {id};
        crear(p);
        if (c.aplica) {
            // The key is the size before the line is added, which is the position the line is
            // about to take. Ten percent of 1000 is 100.
            esperados[static_cast<int>(items.size())] = 100;
        }
        items.emplace_back(1000, id);
    }
    EXPECT_EQ(montos(items), esperados);
    // On Tuesday the one limited to Tuesday and Wednesday applies, and the ones of Monday only do not.
    EXPECT_EQ(montos(items, m_reloj.ahora() + days(1)), (std::map<int, qint64>{{0, 100}, {2, 100}}));
}

// Switching a promotion off removes it from the rules and the discounts but keeps it in the full
// list, and switching it on again restores it.
TEST_F(PromocionesTienda, ActivarYDesactivar) {
    const QString pan = producto(QStringLiteral("Pan"), 1000);
    const Promocion p = crear({.nombre = u"Zeta"_s, .tipo = u"porcentaje"_s, .porcentajePb = 5000, .productos = {pan}});
    crear({.nombre = u"Alfa"_s, .tipo = u"porcentaje"_s, .porcentajePb = 1000, .grupos = {nuevoId()}});
    // Without this minute the new update time would equal the creation time, and the check below
    // could not tell whether it was written.
    m_reloj.avanzar(minutes(1));
    auto s = servicio();
    s.activar(m_dueno, p.id, false);
    const auto todas = s.todas();
    ASSERT_EQ(todas.size(), 2u);
    // Alfa comes first although it was created second.
    EXPECT_EQ(todas[0].nombre, QStringLiteral("Alfa"));
    EXPECT_FALSE(todas[1].activo);
    EXPECT_EQ(todas[1].actualizadoEn, ahoraIso());
    EXPECT_EQ(s.reglas().size(), 1u);
    EXPECT_TRUE(montos({{1000, pan}}).empty());
    s.activar(m_dueno, p.id, true);
    EXPECT_EQ(montos({{1000, pan}}), (std::map<int, qint64>{{0, 500}}));
    // An id that matches no promotion is accepted silently, while a cashier is refused even for
    // one that exists.
    EXPECT_NO_THROW(s.activar(m_dueno, nuevoId(), false));
    EXPECT_THROW(s.activar(sesion(Rol::cajero, QStringLiteral("Luis")), p.id, false), SinPermiso);
    EXPECT_TRUE(s.reglas().front().productos.contains(pan));
}

// Promotions also arrive from the store server, unchecked: one whose week days cannot be read is left out instead
// of making every sale fail. Dates in another form stay, compared as text like any other.
TEST_F(PromocionesTienda, PromocionIlegibleDelServidorSeIgnora) {
    const QString pan = producto(QStringLiteral("Pan"), 1000);
    const QString leche = producto(QStringLiteral("Leche"), 2000);
    const QString queso = producto(QStringLiteral("Queso"), 3000);
    const QString jamon = producto(QStringLiteral("Jamón"), 4000);
    // Writes the rows directly to the tables, past the checks of the service. The 90 % discount
    // stands out from the 10 % of the one promotion created normally.
    const auto sincronizada = [&](const QString& producto, PromocionesCompanion p) {
        p.id = nuevoId();
        p.nombre = QStringLiteral("Del servidor");
        if (!p.tipo.presente()) {
            p.tipo = QStringLiteral("porcentaje");
        }
        p.porcentajePb = qint64{9000};
        p.actualizadoEn = ahoraIso();
        db().promociones().insertar(p);
        db().promocionProductos().insertar(
            PromocionProductosCompanion{.id = nuevoId(), .promocionId = p.id.valor(), .productoId = producto});
    };
    // One unreadable piece drops the whole promotion, even though the 1 before it is today's
    // weekday.
    sincronizada(pan, {.diasSemana = QStringLiteral("1,lunes")});
    sincronizada(leche, {.diasSemana = QStringLiteral(",1,,9,")}); // empty pieces skipped, 9 passed on
    sincronizada(leche, {.tipo = QStringLiteral("regalo")});
    // Today, 2026-12-14, sorts after "14/12/2026" (in force) and after "2026-12-1" (over).
    sincronizada(queso, {.desde = QStringLiteral("14/12/2026")});
    sincronizada(jamon, {.hasta = QStringLiteral("2026-12-1")});
    crear({.tipo = u"porcentaje"_s, .porcentajePb = 1000, .productos = {pan}});

    auto s = servicio();
    const auto reglas = s.reglas();
    // Six promotions are stored and five become rules. An unknown kind stays among the rules but
    // yields no discount.
    ASSERT_EQ(reglas.size(), 5u);
    EXPECT_EQ(reglas[0].diasSemana, (QSet<int>{1, 9}));
    EXPECT_EQ(reglas[1].tipo, QStringLiteral("regalo"));
    EXPECT_EQ(reglas[2].desde, QStringLiteral("14/12/2026"));
    EXPECT_EQ(reglas[3].hasta, QStringLiteral("2026-12-1"));
    // Bread gets 10 % of 1000 from the normal promotion, not the 900 of the unreadable one. Milk
    // gets 90 % of 2000 and cheese 90 % of 3000; ham gets nothing because its promotion is over.
    EXPECT_EQ(montos({{1000, pan}, {1000, leche}, {1000, queso}, {1000, jamon}}),
              (std::map<int, qint64>{{0, 100}, {1, 1800}, {2, 2700}}));
}
