/*
 * Checks the product catalogue against the fixture's database: how products are written, found,
 * listed and removed, and which values are refused. Tests put rows in place through the services
 * or with the fixture's producto(), whose lambda sets further columns, and then compare what a
 * service returns with what the tables hold. Kits and variants take part because their products
 * live in the same table and share one space of barcodes with the plain ones. Refusals are checked
 * by exact message and, in the larger tables of cases, by rows that stayed as they were. Timestamp
 * checks need the fixture's clock to stand still until a test moves it.
 */
#include "servicios/fixture_servicios.h"

#include "dominio/dinero.h"
#include "servicios/catalogo.h"
#include "servicios/inventario.h"
#include "servicios/kits.h"
#include "servicios/negocio.h"
#include "servicios/variantes.h"

#include <functional>

using namespace Qt::StringLiterals;
using namespace pos;
using namespace pos::db;

namespace {

// GoogleTest builds a new object of this class for each test and runs SetUp() before the body, so
// the owner's session is ready in all of them. The tests write as the owner because a cashier is
// refused with SinPermiso.
class Catalogo : public ServiciosPrueba {
protected:
    // The base set-up goes first: the session is made with a helper inherited from it.
    void SetUp() override {
        ServiciosPrueba::SetUp();
        m_dueno = sesion(Rol::dueno);
    }
    // Gives a new service on each call, over the same database and clock. What has to last between
    // two calls, such as which product is the quick-sale one, must therefore be in the database.
    ServicioCatalogo catalogo() { return ServicioCatalogo(db(), reloj()); }
    // Reads the row from the table rather than relying on the object a service returned; comparing
    // the two shows that what was returned is what was stored.
    Producto leer(const QString& id) { return db().productos().unica(igual(ProductosTable::c::id, id)); }

    Sesion m_dueno;
};

} // namespace

TEST_F(Catalogo, CrearProductoGuardaLoDadoConSusReglas) {
    auto cat = catalogo();
    // The values are chosen to be changed on the way in: blanks around the barcode and the
    // registration, a category of blanks alone, an antibiotic with no word on the prescription,
    // and a profit mode in the wrong case.
    const Producto p = cat.crearProducto(m_dueno, QStringLiteral("Amoxicilina 500"), 8900,
                                         {.codigoBarras = QStringLiteral(" 7501 "),
                                          .plu = QStringLiteral("0042"),
                                          .unidad = QStringLiteral("kg"),
                                          .tasaIva = QStringLiteral("0"),
                                          .categoria = QStringLiteral("  "),
                                          .antibiotico = true,
                                          .registroSanitario = QStringLiteral(" 123M2020 "),
                                          .gananciaEn = QStringLiteral("PESOS")});
    // Compares the whole row, so a field the service sets in the returned object but does not
    // store, or the reverse, fails here even if no line below names it.
    EXPECT_EQ(p, leer(p.id));
    EXPECT_EQ(p.codigoBarras, QStringLiteral("7501"));
    EXPECT_EQ(p.plu, QStringLiteral("0042"));
    EXPECT_EQ(p.unidad, QStringLiteral("kg"));
    EXPECT_EQ(p.tasaIva, QStringLiteral("0"));
    // A text of blanks is stored as no value, not as an empty string.
    EXPECT_EQ(p.categoria, std::nullopt);
    EXPECT_TRUE(p.requiereReceta); // an antibiotic always asks for a prescription
    EXPECT_EQ(p.registroSanitario, QStringLiteral("123M2020"));
    // The profit mode is matched by exact case: "PESOS" is not "pesos" and ends as "pct", without
    // an error.
    EXPECT_EQ(p.gananciaEn, QStringLiteral("pct"));
    EXPECT_TRUE(p.activo);
    EXPECT_EQ(p.actualizadoEn, ahoraIso());

    EXPECT_THROW(cat.crearProducto(sesion(Rol::cajero, QStringLiteral("Luis")), QStringLiteral("Pan"), 500),
                 SinPermiso);
    // Still the one product from above: the cashier's refused call left no row behind.
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM productos")), 1);
}

TEST_F(Catalogo, ActualizarCambiaSoloLoDadoYValidaAntesDeEscribir) {
    auto cat = catalogo();
    // The lambda fills in the columns that the update below leaves out, so the test can tell a
    // kept value from a default.
    const QString leche = producto(QStringLiteral("Leche"), 2500, [](ProductosCompanion& p) {
        p.codigoBarras = QStringLiteral("111");
        p.requiereReceta = true;
        p.categoria = QStringLiteral("Lácteos");
    });
    const QString libre = producto(QStringLiteral("Recarga"), 0, [](ProductosCompanion& p) { p.precioLibre = true; });
    // Without this step the stamp of the update would equal that of the creation, and the check on
    // actualizadoEn would prove nothing.
    m_reloj.avanzar(std::chrono::minutes(1));

    // Neither prescription value given: the stored flag stays; the own barcode is no conflict.
    Producto p = cat.actualizar(m_dueno, leche, 2700,
                                {.nombre = QStringLiteral("  Leche entera "), .codigoBarras = QStringLiteral(" 111 ")});
    EXPECT_EQ(p.nombre, QStringLiteral("Leche entera"));
    EXPECT_EQ(p.precio, 2700);
    EXPECT_TRUE(p.requiereReceta);
    // The category was not given, so it stays; given as an empty string, as in the next update, it
    // is cleared.
    EXPECT_EQ(p.categoria, QStringLiteral("Lácteos"));
    EXPECT_EQ(p.actualizadoEn, ahoraIso());

    // Blank text clears barcode and category. The antibiotic flag wins over the contradictory
    // requiereReceta = false, so the prescription stays required.
    p = cat.actualizar(m_dueno, leche, 2700,
                       {.codigoBarras = QStringLiteral("   "),
                        .categoria = QString(),
                        .antibiotico = true,
                        .requiereReceta = false,
                        .gananciaEn = QStringLiteral("pesos")});
    EXPECT_EQ(p.codigoBarras, std::nullopt);
    EXPECT_EQ(p.categoria, std::nullopt);
    EXPECT_TRUE(p.requiereReceta);
    EXPECT_EQ(p.gananciaEn, QStringLiteral("pesos"));
    // With both flags given as false nothing demands a prescription any longer, and the stored one
    // is dropped.
    p = cat.actualizar(m_dueno, leche, 2700, {.antibiotico = false, .requiereReceta = false});
    EXPECT_FALSE(p.requiereReceta);
    // Taxes are corrected as given; absent, they stay.
    p = cat.actualizar(m_dueno, leche, 2700, {.tasaIva = u"0"_s, .tasaIepsPb = 800});
    EXPECT_EQ(p.tasaIva, u"0"_s);
    EXPECT_EQ(p.tasaIepsPb, 800);
    p = cat.actualizar(m_dueno, leche, 2700, {.nombre = u"Leche"_s});
    EXPECT_EQ(p.tasaIva, u"0"_s);
    EXPECT_EQ(p.tasaIepsPb, 800);

    // A price of 0 only for a free-price product, given or stored.
    EXPECT_EQ(cat.actualizar(m_dueno, libre, 0).precio, 0);
    // The flag given in the same call already counts for the price check. From here on leche is a
    // free-price product, which is why the case with price 0 below has to give precioLibre = false
    // to be refused.
    EXPECT_EQ(cat.actualizar(m_dueno, leche, 0, {.precioLibre = true}).precio, 0);
    // Taken after the last accepted change, so it is the state that the refused updates below must
    // leave untouched.
    const Producto antes = leer(leche);
    struct Caso {
        qint64 precio;
        CambiosProducto cambios;
        QString mensaje;
    };
    // Each case breaks one rule and is otherwise acceptable, so the message shows which check
    // refused it. The limits are tested one step outside: -1 below zero, kMaximoIepsPb + 1 above
    // the highest rate.
    const Caso casos[] = {
        {100, {.nombre = QStringLiteral(" ")}, QStringLiteral("El producto necesita nombre")},
        {0, {.precioLibre = false}, QStringLiteral("Precio, costo o mínimo inválidos")},
        {-1, {}, QStringLiteral("Precio, costo o mínimo inválidos")},
        {100, {.costo = -1}, QStringLiteral("Precio, costo o mínimo inválidos")},
        {100, {.stockMinimo = -1}, QStringLiteral("Precio, costo o mínimo inválidos")},
        {100, {.tasaIva = u"20"_s}, u"Tasa de IVA desconocida: 20"_s},
        {100, {.tasaIepsPb = -1}, u"IEPS inválido"_s},
        {100, {.tasaIepsPb = kMaximoIepsPb + 1}, u"IEPS inválido"_s},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(errorDe<ErrorArgumento>([&] { cat.actualizar(m_dueno, leche, c.precio, c.cambios); }), c.mensaje);
    }
    // One comparison after the loop is enough: a write by any of the refused calls would show
    // here, the timestamp included, unless it put back the same values.
    EXPECT_EQ(leer(leche), antes);

    // An id that is not in the table is an ErrorEstado, unlike the bad values above, which are
    // ErrorArgumento. It makes no difference whether the free-price flag is given.
    EXPECT_THROW(cat.actualizar(m_dueno, nuevoId(), 100), ErrorEstado);
    EXPECT_THROW(cat.actualizar(m_dueno, nuevoId(), 100, {.precioLibre = false}), ErrorEstado);
    EXPECT_THROW(cat.actualizar(sesion(Rol::cajero, QStringLiteral("Luis")), leche, 100), SinPermiso);
}

// Look-ups by barcode and PLU expect one product, so no writer may give a product a code another one holds,
// whatever kind the holder is.
TEST_F(Catalogo, NingunCodigoDeBarrasSeRepiteEntreProductosKitsYVariantes) {
    auto cat = catalogo();
    ServicioKits kits(db(), reloj());
    ServicioVariantes variantes(db(), reloj());
    // Four kinds of holder are set up: leche has 111, the kit 222, the variant 333, and pan none.
    // The refusals below then cross them, so that new and existing products of one kind run into
    // codes held by another.
    const QString leche =
        producto(QStringLiteral("Leche"), 2500, [](ProductosCompanion& p) { p.codigoBarras = QStringLiteral("111"); });
    const QString pan = producto(QStringLiteral("Pan"), 500);
    const Producto kit = kits.crear(m_dueno, QStringLiteral("Desayuno"), 2800, QStringLiteral("222"), {{leche, 1000}});
    // One attribute with one value yields one variant, whose name joins the model's and the
    // value's: "Playera S", as the message for code 333 expects.
    const auto [modelo, playeras] =
        variantes.crear(m_dueno, QStringLiteral("Playera"), {{QStringLiteral("Talla"), {QStringLiteral("S")}}}, 15000,
                        9000, QStringLiteral("16"), 0, false, QStringLiteral("pct"));
    const QString playera = playeras.at(0).id;
    // The variant gets its code by the ordinary product update, since it is a row of the product
    // table like the rest.
    cat.actualizar(m_dueno, playera, 15000, {.codigoBarras = QStringLiteral("333")});

    // Builds the expected message, for example "El código 111 ya es de Leche". It names the
    // holder, so the test also proves that the right row was found.
    const auto ocupado = [](const QString& codigo, const QString& nombre) {
        return QStringLiteral("El código ") + codigo + QStringLiteral(" ya es de ") + nombre;
    };
    EXPECT_EQ(errorDe<ErrorArgumento>([&] {
                  cat.crearProducto(m_dueno, QStringLiteral("Otra leche"), 2500,
                                    {.codigoBarras = QStringLiteral("111")});
              }),
              ocupado(QStringLiteral("111"), QStringLiteral("Leche")));
    // The blanks are cut before the comparison: " 222 " runs into the kit's 222, and the message
    // shows the cut code.
    EXPECT_EQ(
        errorDe<ErrorArgumento>([&] { cat.actualizar(m_dueno, pan, 500, {.codigoBarras = QStringLiteral(" 222 ")}); }),
        ocupado(QStringLiteral("222"), QStringLiteral("Desayuno")));
    EXPECT_EQ(errorDe<ErrorArgumento>([&] {
                  kits.crear(m_dueno, QStringLiteral("Combo"), 3000, QStringLiteral("333"), {{pan, 2000}});
              }),
              ocupado(QStringLiteral("333"), QStringLiteral("Playera S")));
    EXPECT_EQ(errorDe<ErrorArgumento>(
                  [&] { cat.actualizar(m_dueno, playera, 15000, {.codigoBarras = QStringLiteral("111")}); }),
              ocupado(QStringLiteral("111"), QStringLiteral("Leche")));
    // Desayuno is the one kit: the refused Combo left no product row. The lines after it check
    // that the refused codes still lead to their first holders.
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM productos WHERE es_kit = 1")), 1);
    EXPECT_EQ(leer(pan).codigoBarras, std::nullopt);
    EXPECT_EQ(cat.buscarPorCodigo(QStringLiteral("333"))->id, playera);
    EXPECT_EQ(cat.buscarPorCodigo(QStringLiteral("222"))->id, kit.id);

    // Products without a barcode are never in each other's way.
    EXPECT_EQ(kits.crear(m_dueno, QStringLiteral("Combo 1"), 3000, QStringLiteral("  "), {{pan, 2000}}).codigoBarras,
              std::nullopt);
    EXPECT_EQ(kits.crear(m_dueno, QStringLiteral("Combo 2"), 3000, QString(), {{pan, 1000}}).codigoBarras,
              std::nullopt);
    EXPECT_EQ(cat.crearProducto(m_dueno, QStringLiteral("Bolillo"), 300, {.codigoBarras = QString()}).codigoBarras,
              std::nullopt);
}

TEST_F(Catalogo, BuscarTomaLosComodinesComoLetrasYDevuelveHasta30Activos) {
    auto cat = catalogo();
    // Inserted from 40 down to 1, so that a result in name order cannot come from the order of
    // insertion. The number is padded to two digits because names sort as text: "02" comes before
    // "10", while "2" would come after it.
    for (int i = 40; i >= 1; --i) {
        producto(QStringLiteral("Producto %1").arg(i, 2, 10, QLatin1Char('0')), 1000);
    }
    // Its name would sort before the others, so it would be at the front of the list if retired
    // products were not left out.
    producto(QStringLiteral("Aaa retirado"), 1000, [](ProductosCompanion& p) {
        p.activo = false;
        p.codigoBarras = QStringLiteral("999");
    });
    producto(QStringLiteral("Zanahoria"), 1000, [](ProductosCompanion& p) { p.categoria = QStringLiteral("Verdura"); });

    // An empty text matches the 41 active products, the 40 numbered ones and Zanahoria; the
    // default limit cuts them at 30.
    auto r = cat.buscar(QString());
    // ASSERT rather than EXPECT: it ends the test on a wrong size, before front() or an index is
    // used on a list that may be empty.
    ASSERT_EQ(r.size(), 30u);
    EXPECT_EQ(r.front().nombre, QStringLiteral("Producto 01"));
    EXPECT_EQ(r.back().nombre, QStringLiteral("Producto 30"));
    // "%" and "_" are letters like any other, never wildcards: no name here holds them.
    for (const QString& texto :
         {QStringLiteral(" %_% "), QStringLiteral("10%"), QStringLiteral("0_1"), QStringLiteral("o%10")}) {
        // As patterns, "10%" and "o%10" would both find "Producto 10". The text is added to the
        // message because the loop would not tell which one failed.
        EXPECT_TRUE(cat.buscar(texto).empty()) << texto.toStdString();
    }
    r = cat.buscar(QStringLiteral("10"));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].nombre, QStringLiteral("Producto 10"));
    // Ten names, 30 to 39, match in spite of the lower-case "p"; the limit given in the call
    // brings them down to 5.
    EXPECT_EQ(cat.buscar(QStringLiteral("producto 3"), 5).size(), 5u);
    // Nothing in the name matches "verd": the product is found through the start of its category.
    r = cat.buscar(QStringLiteral("verd"));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].nombre, QStringLiteral("Zanahoria"));
    // A retired product is hidden from the text search but still found by its whole barcode, as
    // the next check shows.
    EXPECT_TRUE(cat.buscar(QStringLiteral("retirado")).empty());
    EXPECT_EQ(cat.buscarPorCodigo(QStringLiteral("999"))->nombre, QStringLiteral("Aaa retirado"));
    // Blanks around a scanned or pasted code are ignored, as when a code is stored; a blank code finds nothing.
    EXPECT_EQ(cat.buscarPorCodigo(QStringLiteral(" 999\t"))->nombre, QStringLiteral("Aaa retirado"));
    EXPECT_EQ(cat.buscarPorCodigo(QStringLiteral("  ")), std::nullopt);

    // Two products that share a code (from a sync) make the look-up fail rather than pick one.
    producto(QStringLiteral("Copia"), 1000, [](ProductosCompanion& p) { p.codigoBarras = QStringLiteral("999"); });
    // The earlier look-ups for 999 succeeded with one holder. The second row was put in place with
    // producto(), because the catalogue itself refuses a repeated code.
    EXPECT_THROW(cat.buscarPorCodigo(QStringLiteral("999")), ErrorEstado);
}

TEST_F(Catalogo, LaListaDelCatalogoBuscaNombreCategoriaYCodigosEnteros) {
    auto cat = catalogo();
    // As in the search test, the rows go in backwards, here padded to three digits so that text
    // order and number order agree up to 250.
    for (int i = 250; i >= 1; --i) {
        producto(QStringLiteral("Refresco %1").arg(i, 3, 10, QLatin1Char('0')), 1500);
    }
    const QString coca = producto(QStringLiteral("Coca 600 ml"), 1800, [](ProductosCompanion& p) {
        p.codigoBarras = QStringLiteral("7501055300075");
        p.plu = QStringLiteral("00042");
    });
    const QString libre = producto(QStringLiteral("Recarga"), 0, [](ProductosCompanion& p) { p.precioLibre = true; });
    producto(QStringLiteral("Chicle"), 50);
    // Retired and priced 0 at once: it has to appear both in the search by category and in the
    // list of products without a price.
    const QString baja = producto(QStringLiteral("Tamarindo"), 0, [](ProductosCompanion& p) {
        p.activo = false;
        p.categoria = QStringLiteral("Dulces");
    });

    // 250 refrescos match: 200 come, by name, and the count says 250.
    PaginaProductos r = cat.listar(QStringLiteral(" refresco "), false);
    ASSERT_EQ(r.productos.size(), 200u);
    EXPECT_EQ(r.total, 250);
    EXPECT_EQ(r.productos.front().nombre, QStringLiteral("Refresco 001"));
    EXPECT_EQ(r.productos.back().nombre, QStringLiteral("Refresco 200"));
    // The text is looked for as typed ("co%ca_" is no pattern); the whole barcode or PLU finds a product whose name
    // does not hold it; part of a barcode or PLU does not; a retired product is listed, here through its category.
    const std::vector<std::pair<QString, QStringList>> casos{
        {QStringLiteral("co%ca_"), {}},    {QStringLiteral("7501055300075"), {coca}},
        {QStringLiteral("00042"), {coca}}, {QStringLiteral("750105530"), {}},
        {QStringLiteral("0042"), {}},      {QStringLiteral("dulc"), {baja}},
    };
    // Compares the ids in order as well as the total, so a product too many is noticed just as one
    // too few.
    for (const auto& [texto, ids] : casos) {
        SCOPED_TRACE(texto.toStdString());
        r = cat.listar(texto, false);
        QStringList encontrados;
        for (const auto& p : r.productos) {
            encontrados << p.id;
        }
        EXPECT_EQ(encontrados, ids);
        EXPECT_EQ(r.total, ids.size());
    }
    // "Sin precio": only those priced 0, a free-price one included; 50 centavos is a price.
    r = cat.listar(QString(), true);
    ASSERT_EQ(r.productos.size(), 2u);
    EXPECT_EQ(r.productos[0].id, libre);
    EXPECT_EQ(r.productos[1].id, baja);
    EXPECT_EQ(r.total, 2);
    // 250 refrescos and the four others, the retired one included. The total counts what matches,
    // not what fits in the 200 of a page.
    EXPECT_EQ(cat.listar(QString(), false).total, 254);
}

TEST_F(Catalogo, PluConCerosALaIzquierda) {
    auto cat = catalogo();
    // The active product holds the short form of the code and the retired one the long form. A
    // look-up for 00123 has to pass over the exact but retired match and try again without the
    // leading zeros.
    const QString jamon =
        producto(QStringLiteral("Jamón"), 12000, [](ProductosCompanion& p) { p.plu = QStringLiteral("123"); });
    producto(QStringLiteral("Queso retirado"), 9000, [](ProductosCompanion& p) {
        p.plu = QStringLiteral("00123");
        p.activo = false;
    });
    const QString granel =
        producto(QStringLiteral("Granel"), 100, [](ProductosCompanion& p) { p.plu = QStringLiteral("0"); });
    EXPECT_EQ(cat.buscarPorPlu(QStringLiteral("00123"))->id, jamon);
    // A code made of zeros matches the stored "0": dropping leading zeros has to leave one digit
    // instead of an empty text.
    EXPECT_EQ(cat.buscarPorPlu(QStringLiteral("000"))->id, granel);
    EXPECT_EQ(cat.buscarPorPlu(QStringLiteral("0124")), std::nullopt);

    const QString queso =
        producto(QStringLiteral("Queso"), 9000, [](ProductosCompanion& p) { p.plu = QStringLiteral("00123"); });
    EXPECT_EQ(cat.buscarPorPlu(QStringLiteral("00123"))->id, queso); // the text as given comes first
}

TEST_F(Catalogo, ProductoVentaRapidaSeCreaUnaVez) {
    auto cat = catalogo();
    // The first call creates the product and stores its id under kClaveVentaRapida; later calls
    // follow that id, which is why the second one adds no row.
    const Producto p = cat.productoVentaRapida();
    EXPECT_EQ(p.nombre, QStringLiteral("Venta rápida"));
    EXPECT_EQ(p.precio, 0);
    EXPECT_TRUE(p.precioLibre);
    EXPECT_TRUE(p.sinInventario);
    EXPECT_EQ(p.categoria, QStringLiteral("Varios"));
    EXPECT_EQ(p.unidad, QStringLiteral("pieza"));
    EXPECT_EQ(cat.productoVentaRapida().id, p.id);
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM productos")), 1);
    EXPECT_EQ(db().leerConfig(kClaveVentaRapida), p.id);

    db().guardarConfig(kClaveVentaRapida, nuevoId()); // names a product that is gone
    // The stored id has no row, so a new product is created and the setting is rewritten to point
    // to it. Otherwise each call would find the same dead id.
    const Producto nuevo = cat.productoVentaRapida();
    EXPECT_NE(nuevo.id, p.id);
    EXPECT_EQ(db().leerConfig(kClaveVentaRapida), nuevo.id);
}

TEST_F(Catalogo, VentaRapidaNaceConElIvaDeLosProductosNuevosDelNegocio) {
    // A grocery's goods go at 0 %; a stored VAT for new products wins over the business type's; a code that is no
    // VAT code falls back to 16 %.
    const std::vector<std::pair<std::vector<std::pair<QString, QString>>, QString>> casos = {
        {{{kClaveGiro, QStringLiteral("abarrotes")}}, QStringLiteral("0")},
        {{{kClaveGiro, QStringLiteral("abarrotes")}, {kClaveIvaPorOmision, QStringLiteral("8")}}, QStringLiteral("8")},
        {{{kClaveGiro, QStringLiteral("papeleria")}}, QStringLiteral("16")},
        {{{kClaveIvaPorOmision, QStringLiteral("basura")}}, QStringLiteral("16")},
    };
    // Clearing the quick-sale id makes each round create a product; with the id still there, the
    // one from the round before would come back with its old VAT. The other two keys are cleared
    // so that no setting leaks into the next case.
    for (const auto& [claves, iva] : casos) {
        db().guardarConfig(kClaveVentaRapida, std::nullopt);
        db().guardarConfig(kClaveGiro, std::nullopt);
        db().guardarConfig(kClaveIvaPorOmision, std::nullopt);
        for (const auto& [clave, valor] : claves) {
            db().guardarConfig(clave, valor);
        }
        EXPECT_EQ(catalogo().productoVentaRapida().tasaIva, iva) << iva.toStdString();
    }
    // The one that exists keeps its VAT whatever the business says now.
    const Producto existente = catalogo().productoVentaRapida();
    db().guardarConfig(kClaveIvaPorOmision, QStringLiteral("0"));
    EXPECT_EQ(catalogo().productoVentaRapida().id, existente.id);
    EXPECT_EQ(catalogo().productoVentaRapida().tasaIva, existente.tasaIva);
}

TEST_F(Catalogo, QuitarProductosSinUsarDejaLosUsadosYSusEnviosHechos) {
    ServicioInventario inventario(db(), reloj());
    // A price of 0 is what makes a product a candidate for removal; the ones made with it below
    // differ in what refers to them.
    const auto sinPrecio = [&](const QString& nombre) { return producto(nombre, 0); };
    const QString libre1 = sinPrecio(QStringLiteral("Sin uso 1"));
    const QString libre2 = sinPrecio(QStringLiteral("Sin uso 2"));
    const QString enCero = sinPrecio(QStringLiteral("Existencia en cero"));
    // A stock row that holds zero is no sign of use, so this product is expected among the unused.
    sumarExistencia(db(), enCero, std::nullopt, 0, ahoraIso());
    const QString movido = sinPrecio(QStringLiteral("Movido"));
    // A recorded movement is use, and from here on the product must be kept.
    inventario.registrar(1000, movido, TipoMovimiento::inicial);
    const QString conLote = sinPrecio(QStringLiteral("Con lote"));
    lote(conLote, QStringLiteral("L1"), QStringLiteral("2027-01-31"));
    const QString componente = sinPrecio(QStringLiteral("Componente"));
    // Both ends of the link have to stay: the component because a kit contains it, and the kit
    // itself.
    const QString kit = producto(QStringLiteral("Kit"), 0, [](ProductosCompanion& p) { p.esKit = true; });
    db().kitComponentes().insertar(
        KitComponentesCompanion{.id = nuevoId(), .kitId = kit, .componenteId = componente, .cantidad = 1000});
    const QString enPromocion = sinPrecio(QStringLiteral("En promoción"));
    const QString promocion = nuevoId();
    db().promociones().insertar(PromocionesCompanion{.id = promocion,
                                                     .nombre = QStringLiteral("P"),
                                                     .tipo = QStringLiteral("porcentaje"),
                                                     .actualizadoEn = ahoraIso()});
    db().promocionProductos().insertar(
        PromocionProductosCompanion{.id = nuevoId(), .promocionId = promocion, .productoId = enPromocion});
    // These two have nothing that refers to them. One is kept for its price, the other because 0
    // is a normal price for a free-price product.
    producto(QStringLiteral("Con precio"), 1000);
    producto(QStringLiteral("Precio libre"), 0, [](ProductosCompanion& p) { p.precioLibre = true; });
    const QString rapida = ServicioCatalogo(db(), reloj()).productoVentaRapida().id;
    ServicioVariantes(db(), reloj())
        .crear(m_dueno, QStringLiteral("Modelo"), {{QStringLiteral("Talla"), {QStringLiteral("U")}}}, 100, 0,
               QStringLiteral("16"), 0, false, QStringLiteral("pct"));
    // The variant was created at 100; set to 0 directly, it has no price left to protect it and
    // still must not be listed.
    db().ejecutar(QStringLiteral("UPDATE productos SET precio = 0 WHERE grupo_id IS NOT NULL"));

    QStringList esperados{libre1, libre2, enCero};
    QStringList todos = productosSinUsar(db());
    // The order of the full list is not part of what is checked, so both sides are sorted before
    // they are compared.
    std::sort(todos.begin(), todos.end());
    std::sort(esperados.begin(), esperados.end());
    EXPECT_EQ(todos, esperados);
    // An empty list of ids means none of them; leaving the argument out, as above, means the whole
    // catalogue. Mixing up the two would offer unrelated products for removal.
    EXPECT_TRUE(productosSinUsar(db(), QStringList{}).isEmpty());

    // 1,200 ids go in three chunks; those found at both ends come back in chunk order.
    QStringList entre;
    for (int i = 0; i < 1200; ++i) {
        entre << nuevoId();
    }
    // The three real ids stand at the start, in the middle and at the end of ids that do not
    // exist. The one in the middle has a movement, so it is dropped from the answer.
    entre[0] = libre2;
    entre[600] = movido;
    entre[1199] = enCero;
    EXPECT_EQ(productosSinUsar(db(), entre), (QStringList{libre2, enCero}));

    // Gives libre1 a photo, a row that depends on the product and has to go along with it.
    db().fotosProducto().insertar(FotosProductoCompanion{
        .productoId = libre1, .imagen = QByteArray("\xFF\xD8\xFF", 3), .actualizadoEn = ahoraIso()});
    // The creation of libre2 was already uploaded: that entry stays, the unsent ones of the removed go.
    db().ejecutar(
        QStringLiteral("UPDATE bandeja_salida SET enviado_en = ? WHERE tabla = 'productos' AND registro_id = ?"),
        {ahoraIso(), libre2});
    const qint64 salidasAntes = contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida"));

    // Being named in the list does not suffice: the removal checks use again, and none of these
    // six goes.
    EXPECT_EQ(borrarProductosSinUsar(db(), {movido, conLote, componente, enPromocion, kit, rapida}), 0);
    // In a mixed list the used product is passed over and the rest still go, so the count is 3 out
    // of 4.
    EXPECT_EQ(borrarProductosSinUsar(db(), {libre1, libre2, enCero, movido}), 3);
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM productos WHERE id IN (?, ?, ?)"), {libre1, libre2, enCero}),
              0);
    // Twelve products were stored, the variant among them, and three are gone.
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM productos")), 9);
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM fotos_producto")), 0);
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM existencias WHERE producto_id = ?"), {enCero}), 0);
    EXPECT_EQ(
        contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida WHERE registro_id IN (?, ?)"), {libre1, enCero}), 0);
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida WHERE registro_id = ?"), {libre2}), 1);
    // Two fewer in total, one each for libre1 and enCero: the removal queues no entry of its own
    // for products that the outbox had not sent yet.
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida")), salidasAntes - 2);
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida WHERE registro_id = ?"), {movido}), 1);
}

// An IEPS of -100 % once made every later sale of the product fail with "División entre cero". Every path that
// writes a product refuses what would break its sales, or figures beyond the till's range, before writing.
TEST_F(Catalogo, CadaCaminoQueEscribeUnProductoRevisaSusValores) {
    const QString importe = QStringLiteral("El importe supera el máximo de la caja ($9,999,999,999.99)");
    const QString cantidad = QStringLiteral("La cantidad supera el máximo de la caja (10,000,000 unidades)");
    auto cat = catalogo();
    ServicioKits kits(db(), reloj());
    ServicioVariantes variantes(db(), reloj());
    const QString leche = producto(QStringLiteral("Leche"), 2500);
    const auto [modelo, playeras] =
        variantes.crear(m_dueno, QStringLiteral("Playera"), {{QStringLiteral("Talla"), {QStringLiteral("S")}}}, 15000,
                        8000, QStringLiteral("16"), 0, false, QStringLiteral("pct"));
    // A variant that came from elsewhere with a rate that cancels the tax factors.
    db().productos().actualizar(ProductosCompanion{.tasaIepsPb = qint64{-10000}},
                                igual(ProductosTable::c::id, playeras.front().id));
    // Counted after the set-up, the altered variant included, so that a row added by a refused
    // call would be the only difference.
    const qint64 antes = contar(QStringLiteral("SELECT COUNT(*) FROM productos"));
    const Producto lecheAntes = leer(leche);
    const QString nombre = QStringLiteral("Cigarros");
    struct Caso {
        std::function<void()> accion;
        QString mensaje;
    };
    // The rates are in hundredths of a percent: -10000 is -100 % and 30001 just over 300 %. In the
    // last case the call gives no rate at all; the refusal comes from the altered variant's stored
    // one, which the new size would take over. The lambdas capture local variables by reference,
    // so they must run within this test.
    const std::vector<Caso> casos{
        {[&] { cat.crearProducto(m_dueno, nombre, 9000, {.tasaIepsPb = -10000}); }, u"IEPS inválido"_s},
        {[&] { cat.crearProducto(m_dueno, nombre, 9000, {.tasaIepsPb = 30001}); }, u"IEPS inválido"_s},
        {[&] { cat.crearProducto(m_dueno, nombre, 9000, {.costo = -1}); }, u"El costo no puede ser negativo"_s},
        {[&] { cat.crearProducto(m_dueno, nombre, 9000, {.tasaIva = u"15"_s}); }, u"Tasa de IVA desconocida: 15"_s},
        {[&] { cat.crearProducto(m_dueno, nombre, kMaximoImporte + 1); }, importe},
        {[&] { cat.crearProducto(m_dueno, nombre, 9000, {.costo = kMaximoImporte + 1}); }, importe},
        {[&] { cat.crearProducto(m_dueno, nombre, 9000, {.stockMinimo = kMaximaCantidad + 1}); }, cantidad},
        {[&] { cat.actualizar(m_dueno, leche, kMaximoImporte + 1); }, importe},
        {[&] { cat.actualizar(m_dueno, leche, 2500, {.costo = kMaximoImporte + 1}); }, importe},
        {[&] { cat.actualizar(m_dueno, leche, 2500, {.stockMinimo = kMaximaCantidad + 1}); }, cantidad},
        {[&] {
             kits.crear(m_dueno, u"Kit"_s, kMaximoImporte + 1, {}, {{leche, 1000}});
         },
         importe},
        {[&] {
             // Here the kit's price is fine and the amount of its component is over the limit,
             // hence the message about quantity.
             kits.crear(m_dueno, u"Kit"_s, 9000, {}, {{leche, kMaximaCantidad + 1}});
         },
         cantidad},
        {[&] {
             variantes.crear(m_dueno, u"Gorra"_s, {{u"Talla"_s, {u"U"_s}}}, 9000, 0, u"16"_s, 30001, false, u"pct"_s);
         },
         u"IEPS inválido"_s},
        {[&] {
             variantes.crear(m_dueno, u"Gorra"_s, {{u"Talla"_s, {u"U"_s}}}, kMaximoImporte + 1, 0, u"16"_s, 0, false,
                             u"pct"_s);
         },
         importe},
        {[&] { variantes.cambiarPrecio(m_dueno, modelo.id, kMaximoImporte + 1); }, importe},
        {[&] { variantes.agregarValor(m_dueno, modelo.id, u"Talla"_s, u"M"_s); }, u"IEPS inválido"_s},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(errorDe<ErrorArgumento>(c.accion), c.mensaje);
    }
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM productos")), antes);
    EXPECT_EQ(leer(leche), lecheAntes);
    // The price change on the model was refused before it reached the variant, which keeps the
    // price it was created with.
    EXPECT_EQ(leer(playeras.front().id).precio, 15000);

    // The edges pass: 300 % of IEPS (tobacco's 160 % is the highest of the law) and the till's largest price.
    EXPECT_EQ(cat.crearProducto(m_dueno, nombre, kMaximoImporte, {.tasaIepsPb = 30000}).tasaIepsPb, 30000);
}

TEST_F(Catalogo, EsCodigoDeProductoBuscaElCodigoExactoEntreActivosYRetirados) {
    // One active and one retired product. Unlike the text search, this question is about whether
    // the code is taken by a product at all.
    producto(u"Lata"_s, 1500, [](ProductosCompanion& p) { p.codigoBarras = u"750100"_s; });
    producto(u"Retirado"_s, 1500, [](ProductosCompanion& p) {
        p.codigoBarras = u"750200"_s;
        p.activo = false;
    });
    auto c = catalogo();
    EXPECT_TRUE(c.esCodigoDeProducto(u"750100"_s));
    EXPECT_TRUE(c.esCodigoDeProducto(u"750200"_s));
    // The first five digits of a stored code are not that code: no match by prefix.
    EXPECT_FALSE(c.esCodigoDeProducto(u"75010"_s));
    EXPECT_FALSE(c.esCodigoDeProducto(u"999"_s));
}
