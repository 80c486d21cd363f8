/*
 * Exercises the service that turns a model with named dimensions into one product per combination
 * of values, and checks what reaches the database. Every test starts from an owner session
 * prepared by the fixture and builds models through the service itself. Some then change rows with
 * direct SQL to reach states such as retired variants or unreadable attributes. Names, JSON texts
 * and error messages are compared exactly, so a change in order, trimming or wording in the
 * service shows up here.
 */
#include "servicios/fixture_servicios.h"

#include "servicios/catalogo.h"
#include "servicios/inventario.h"
#include "servicios/variantes.h"

using namespace Qt::StringLiterals;

using namespace pos;
using namespace pos::db;

namespace {

class Variantes : public ServiciosPrueba {
protected:
    void SetUp() override {
        // The base setup runs first because the session requested next comes from that same base.
        ServiciosPrueba::SetUp();
        m_dueno = sesion(Rol::dueno);
    }
    // Returns a fresh service on each call, over the same database and clock. What one call stores
    // is therefore visible to the next, and nothing depends on state kept inside a service object.
    ServicioVariantes servicio() { return ServicioVariantes(db(), reloj()); }

    // Playera: size S, M, L then colour Rojo, Azul.
    std::pair<GrupoVariantes, std::vector<Producto>> playera() {
        // The blanks in " Playera ", " Tamaño " and "M " are deliberate: the tests expect them
        // trimmed in names, dimensions and attributes.
        return servicio().crear(
            m_dueno, QStringLiteral(" Playera "),
            {{QStringLiteral(" Tamaño "), {QStringLiteral("S"), QStringLiteral("M "), QStringLiteral("L")}},
             {QStringLiteral("Color"), {QStringLiteral("Rojo"), QStringLiteral("Azul")}}},
            15000, 9000, QStringLiteral("8"), 800, true, QStringLiteral("pesos"));
    }
    // Keeps the order of the input, so comparing the result checks the sequence of variants as
    // well as their names.
    static QStringList nombres(const std::vector<Producto>& productos) {
        QStringList r;
        for (const auto& p : productos) {
            r << p.nombre;
        }
        return r;
    }

    Sesion m_dueno;
};

} // namespace

TEST_F(Variantes, UnModeloDe3Por2DaSeisVariantesEnElOrdenDeSusDimensiones) {
    const auto [grupo, variantes] = playera();
    EXPECT_EQ(grupo.nombre, QStringLiteral("Playera"));
    // Key order is the owner's, not alphabetical; letters outside ASCII stay as they are.
    EXPECT_EQ(grupo.dimensiones, QStringLiteral(R"({"Tamaño":["S","M","L"],"Color":["Rojo","Azul"]})"));
    // The last dimension varies fastest. With two colours the index is size * 2 + colour, so M /
    // Azul is 1 * 2 + 1 = 3, the element examined below.
    EXPECT_EQ(nombres(variantes), (QStringList{u"Playera S / Rojo"_s, u"Playera S / Azul"_s, u"Playera M / Rojo"_s,
                                               u"Playera M / Azul"_s, u"Playera L / Rojo"_s, u"Playera L / Azul"_s}));
    // The attributes are compact JSON with keys in dimension order. Reading them back must give
    // the same ordered pairs, with "M " already trimmed.
    EXPECT_EQ(variantes[3].atributos, QStringLiteral(R"({"Tamaño":"M","Color":"Azul"})"));
    EXPECT_EQ(leerAtributos(variantes[3]), (Combinacion{{QStringLiteral("Tamaño"), QStringLiteral("M")},
                                                        {QStringLiteral("Color"), QStringLiteral("Azul")}}));
    EXPECT_EQ(leerDimensiones(grupo)[0].second, (QStringList{u"S"_s, u"M"_s, u"L"_s}));
    const Producto& v = variantes[0];
    EXPECT_EQ(v.grupoId, grupo.id);
    EXPECT_EQ(v.precio, 15000);
    EXPECT_EQ(v.costo, 9000);
    EXPECT_EQ(v.tasaIva, QStringLiteral("8"));
    EXPECT_EQ(v.tasaIepsPb, 800);
    EXPECT_TRUE(v.llevaAdicional);
    EXPECT_EQ(v.gananciaEn, QStringLiteral("pesos"));
    EXPECT_EQ(v.unidad, QStringLiteral("pieza"));
    EXPECT_EQ(v.codigoBarras, std::nullopt);
    // The model and its variants carry the same timestamp.
    EXPECT_EQ(v.actualizadoEn, grupo.actualizadoEn);
    // Reading back from the database must give whole products equal to the returned ones, in the
    // same order.
    EXPECT_EQ(servicio().variantes(grupo.id), variantes);
    // The model and the six variants reach the outbox through the catalogue triggers.
    EXPECT_EQ(
        contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida WHERE tabla IN ('grupos_variantes', 'productos')")),
        7);
}

TEST_F(Variantes, ModelosInvalidosNoGuardanNada) {
    auto s = servicio();
    // Gives the texts "0" to "n-1". They are all different, so a large list can only fail on the
    // number of combinations, not on repeated values.
    const auto valores = [](int n) {
        QStringList r;
        for (int i = 0; i < n; ++i) {
            r << QString::number(i);
        }
        return r;
    };
    const QStringList uno{QStringLiteral("U")};
    // Each row breaks one rule and keeps the other arguments valid, so the expected message points
    // to that rule alone. A cost of 0 is valid, while a price of 0 is not.
    struct Caso {
        QString nombre;
        Dimensiones dimensiones;
        qint64 precio;
        qint64 costo;
        QString tasaIva;
        int ieps;
        QString mensaje;
    };
    const QString iva = QStringLiteral("16");
    const Caso casos[] = {
        {u" "_s, {{u"Talla"_s, uno}}, 100, 0, iva, 0, u"El modelo necesita nombre"_s},
        {u"M"_s, {{u"Talla"_s, uno}}, 0, 0, iva, 0, u"Precio inválido"_s},
        // Values a plain product may not have are refused for its variants too.
        {u"M"_s, {{u"Talla"_s, uno}}, 100, -1, iva, 0, u"El costo no puede ser negativo"_s},
        {u"M"_s, {{u"Talla"_s, uno}}, 100, 0, u"15"_s, 0, u"Tasa de IVA desconocida: 15"_s},
        {u"M"_s, {{u"Talla"_s, uno}}, 100, 0, iva, -800, u"IEPS inválido"_s},
        {u"M"_s, {}, 100, 0, iva, 0, u"Indica de 1 a 3 dimensiones (por ejemplo talla y color)"_s},
        {u"M"_s,
         {{u"A"_s, uno}, {u"B"_s, uno}, {u"C"_s, uno}, {u"D"_s, uno}},
         100,
         0,
         iva,
         0,
         u"Indica de 1 a 3 dimensiones (por ejemplo talla y color)"_s},
        {u"M"_s, {{u"  "_s, uno}}, 100, 0, iva, 0, u"Cada dimensión necesita nombre"_s},
        {u"M"_s, {{u"Talla"_s, {}}}, 100, 0, iva, 0, u"Talla: indica sus valores"_s},
        {u"M"_s, {{u"Talla"_s, {u"S"_s, u" "_s}}}, 100, 0, iva, 0, u"Talla: indica sus valores"_s},
        {u"M"_s, {{u"Talla"_s, {u"S"_s, u" S"_s}}}, 100, 0, iva, 0, u"Talla: hay valores repetidos"_s},
        {u"M"_s,
         {{u"Talla"_s, valores(10)}, {u"Color"_s, valores(21)}},
         100,
         0,
         iva,
         0,
         u"Serían 210 variantes; el máximo es 200"_s},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(errorDe<ErrorArgumento>([&] {
                      s.crear(m_dueno, c.nombre, c.dimensiones, c.precio, c.costo, c.tasaIva, c.ieps, false,
                              QStringLiteral("pct"));
                  }),
                  c.mensaje);
    }
    // The arguments would be valid for the owner, so only the cashier's role can cause the
    // refusal.
    EXPECT_THROW(s.crear(sesion(Rol::cajero, QStringLiteral("Luis")), QStringLiteral("M"), {{u"Talla"_s, uno}}, 100, 0,
                         iva, 0, false, QStringLiteral("pct")),
                 SinPermiso);
    // A variant name over 200 characters undoes the whole model.
    EXPECT_THROW(s.crear(m_dueno, QString(195, QLatin1Char('x')), {{u"Talla"_s, {u"S"_s, u"MEDIANA"_s}}}, 100, 0, iva,
                         0, false, QStringLiteral("pct")),
                 ErrorDatosInvalidos);
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM grupos_variantes")), 0);
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM productos")), 0);

    // 200 combinations are allowed; a name repeated after trimming is one dimension with the later values.
    EXPECT_EQ(s.crear(m_dueno, QStringLiteral("Tornillo"), {{u"Largo"_s, valores(10)}, {u"Grosor"_s, valores(20)}}, 100,
                      0, iva, 0, false, QStringLiteral("pct"))
                  .second.size(),
              200u);
    // " Talla" trims to the name of the first dimension. The merged dimension keeps its first
    // position, before Color, but takes M and L in place of S.
    const auto [grupo, vs] =
        s.crear(m_dueno, QStringLiteral("Gorra"),
                {{u"Talla"_s, {u"S"_s}}, {u"Color"_s, {u"Rojo"_s}}, {u" Talla"_s, {u"M"_s, u"L"_s}}}, 100, 0, iva, 0,
                false, QStringLiteral("PESOS"));
    EXPECT_EQ(grupo.dimensiones, QStringLiteral(R"({"Talla":["M","L"],"Color":["Rojo"]})"));
    // The profit mode is matched with its case: "PESOS" is not taken as "pesos" and is stored as
    // "pct".
    EXPECT_EQ(vs.at(0).gananciaEn, QStringLiteral("pct"));
}

TEST_F(Variantes, AgregarValorCopiaLaPrimeraVarianteActiva) {
    auto s = servicio();
    const auto [grupo, vs] = playera();
    ServicioCatalogo catalogo(db(), reloj());
    // S / Rojo is retired, so S / Azul is the template.
    catalogo.actualizar(m_dueno, vs[0].id, 15000, {.activo = false});
    // These values differ from those given at creation, so the copies below can only have taken
    // them from S / Azul, not from the other variants.
    catalogo.actualizar(m_dueno, vs[1].id, 16000, {.costo = 9500, .stockMinimo = 3000});
    // Moving the clock makes the creation timestamps old, so the later checks against the current
    // time prove that a new one was written.
    m_reloj.avanzar(std::chrono::hours(1));

    // The new value is combined with every value of the other dimension: 1 size * 2 colours gives
    // two variants.
    const auto nuevas = s.agregarValor(m_dueno, grupo.id, QStringLiteral("Tamaño"), QStringLiteral(" XL "));
    EXPECT_EQ(nombres(nuevas), (QStringList{u"Playera XL / Rojo"_s, u"Playera XL / Azul"_s}));
    for (const auto& n : nuevas) {
        EXPECT_EQ(n.precio, 16000);
        EXPECT_EQ(n.costo, 9500);
        EXPECT_EQ(n.stockMinimo, 3000);
        EXPECT_EQ(n.tasaIva, QStringLiteral("8"));
        EXPECT_EQ(n.tasaIepsPb, 800);
        EXPECT_EQ(n.gananciaEn, QStringLiteral("pesos"));
        EXPECT_EQ(n.actualizadoEn, ahoraIso());
    }
    // Read again from the table, because grupo still holds the model as it was at creation.
    const auto grupoAhora = db().gruposVariantes().unica(igual(GruposVariantesTable::c::id, grupo.id));
    EXPECT_EQ(grupoAhora.dimensiones, QStringLiteral(R"({"Tamaño":["S","M","L","XL"],"Color":["Rojo","Azul"]})"));
    EXPECT_EQ(grupoAhora.actualizadoEn, ahoraIso());
    // Of the 8 stored variants the retired S / Rojo is left out. The XL ones come last because
    // their value was appended to the dimension.
    EXPECT_EQ(nombres(s.variantes(grupo.id)),
              (QStringList{u"Playera S / Azul"_s, u"Playera M / Rojo"_s, u"Playera M / Azul"_s, u"Playera L / Rojo"_s,
                           u"Playera L / Azul"_s, u"Playera XL / Rojo"_s, u"Playera XL / Azul"_s}));

    const auto error = [&](const QString& dimension, const QString& valor) {
        return errorDe([&] { s.agregarValor(m_dueno, grupo.id, dimension, valor); });
    };
    // Dimension names are compared with their case, so "tamaño" does not find "Tamaño".
    EXPECT_EQ(error(QStringLiteral("tamaño"), QStringLiteral("XXL")),
              QStringLiteral("El modelo no tiene la dimensión tamaño"));
    // The value is trimmed before the duplicate check, so " Rojo" collides with the existing Rojo.
    EXPECT_EQ(error(QStringLiteral("Color"), QStringLiteral(" Rojo")), QStringLiteral("Color: hay valores repetidos"));
    EXPECT_EQ(error(QStringLiteral("Color"), QStringLiteral(" ")), QStringLiteral("Color: indica sus valores"));
    EXPECT_EQ(errorDe([&] { s.agregarValor(m_dueno, nuevoId(), QStringLiteral("Color"), QStringLiteral("Verde")); }),
              QStringLiteral("Modelo inexistente"));

    // With every variant retired there is nothing to copy from: nothing is stored.
    db().ejecutar(QStringLiteral("UPDATE productos SET activo = 0"));
    EXPECT_THROW(s.agregarValor(m_dueno, grupo.id, QStringLiteral("Color"), QStringLiteral("Verde")), ErrorEstado);
    // Both halves must be unchanged: the dimension list without Verde, and the 6 original plus 2
    // XL products.
    EXPECT_EQ(db().gruposVariantes().unica(igual(GruposVariantesTable::c::id, grupo.id)).dimensiones,
              grupoAhora.dimensiones);
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM productos")), 8);
}

TEST_F(Variantes, CambiarPrecioYOrdenDeVariantesAjenas) {
    auto s = servicio();
    const auto [grupo, vs] = playera();
    db().ejecutar(QStringLiteral("UPDATE productos SET activo = 0 WHERE id = ?"), {vs[2].id});
    EXPECT_EQ(errorDe<ErrorArgumento>([&] { s.cambiarPrecio(m_dueno, grupo.id, 0); }),
              QStringLiteral("Precio inválido"));
    s.cambiarPrecio(m_dueno, grupo.id, 17000);
    // All six are counted, so the retired variant gets the new price too, and costs stay as they
    // were.
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM productos WHERE precio = 17000 AND costo = 9000")), 6);
    // A model id that does not exist is not an error here, unlike in agregarValor.
    EXPECT_NO_THROW(s.cambiarPrecio(m_dueno, nuevoId(), 17000));

    // A text that differs from the encoding (a blank after the colon, members swapped) matches no combination.
    db().ejecutar(QStringLiteral("UPDATE productos SET atributos = ? WHERE id = ?"),
                  {QStringLiteral(R"({"Tamaño": "S","Color":"Rojo"})"), vs[0].id});
    db().ejecutar(QStringLiteral("UPDATE productos SET atributos = ? WHERE id = ?"),
                  {QStringLiteral(R"({"Color":"Azul","Tamaño":"S"})"), vs[1].id});
    // Five active variants remain. The three that match a combination come first, in model order
    // (indexes 3, 4 and 5), and the two with altered texts follow at the end.
    const auto orden = s.variantes(grupo.id);
    ASSERT_EQ(orden.size(), 5u);
    EXPECT_EQ(orden[0].id, vs[3].id);
    EXPECT_EQ(orden[3].id, vs[0].id);
    EXPECT_EQ(orden[4].id, vs[1].id);

    const auto otro = s.crear(m_dueno, QStringLiteral("Calcetín"), {{u"Talla"_s, {u"U"_s}}}, 100, 0,
                              QStringLiteral("16"), 0, false, QStringLiteral("pct"));
    const auto grupos = s.grupos();
    ASSERT_EQ(grupos.size(), 2u);
    // Calcetín was created after Playera yet comes first, so the list is not ordered oldest first.
    EXPECT_EQ(grupos[0].id, otro.first.id);
}

TEST_F(Variantes, TablaDeExistencias) {
    auto s = servicio();
    ServicioInventario inventario(db(), reloj());
    // One dimension: a single column "Existencia".
    const auto [gorra, gorras] = s.crear(m_dueno, QStringLiteral("Gorra"), {{u"Color"_s, {u"Rojo"_s, u"Azul"_s}}}, 100,
                                         0, QStringLiteral("16"), 0, false, QStringLiteral("pct"));
    // Only Azul receives stock; Rojo has no movement at all and must read as 0.
    inventario.registrar(4000, gorras[1].id, TipoMovimiento::inicial);
    auto t = s.tablaExistencias(gorra.id);
    EXPECT_EQ(t.columnas, QStringList{u"Existencia"_s});
    // Rows are the values of the first dimension in the model's order, which here is not
    // alphabetical.
    EXPECT_EQ(t.filas, (QStringList{u"Rojo"_s, u"Azul"_s}));
    EXPECT_EQ(t.valores[u"Azul"_s][u"Existencia"_s], 4000);
    EXPECT_EQ(t.valores[u"Rojo"_s][u"Existencia"_s], 0);

    // Three dimensions: the third adds up into the cell; a retired variant leaves its cell at 0.
    const auto [tenis, vs] =
        s.crear(m_dueno, QStringLiteral("Tenis"),
                {{u"Talla"_s, {u"25"_s, u"26"_s}}, {u"Color"_s, {u"Negro"_s}}, {u"Ancho"_s, {u"A"_s, u"B"_s}}}, 100, 0,
                QStringLiteral("16"), 0, false, QStringLiteral("pct"));
    inventario.registrar(2000, vs[0].id, TipoMovimiento::inicial); // 25 / Negro / A
    inventario.registrar(3000, vs[1].id, TipoMovimiento::inicial); // 25 / Negro / B
    inventario.registrar(5000, vs[2].id, TipoMovimiento::inicial); // 26 / Negro / A
    // Retiring 26 / Negro / A takes its 5000 out of the table. Its active sibling, 26 / Negro / B,
    // never received stock, so the cell is 0.
    db().ejecutar(QStringLiteral("UPDATE productos SET activo = 0 WHERE id = ?"), {vs[2].id});
    t = s.tablaExistencias(tenis.id);
    EXPECT_EQ(t.columnas, QStringList{u"Negro"_s});
    EXPECT_EQ(t.filas, (QStringList{u"25"_s, u"26"_s}));
    // Widths A and B share this cell: 2000 + 3000 = 5000.
    EXPECT_EQ(t.valores[u"25"_s][u"Negro"_s], 5000);
    EXPECT_EQ(t.valores[u"26"_s][u"Negro"_s], 0);

    // A variant synced with a value the model does not list, or unreadable values, has no cell.
    db().ejecutar(QStringLiteral("UPDATE productos SET atributos = ? WHERE id = ?"),
                  {QStringLiteral(R"({"Talla":"27","Color":"Negro","Ancho":"A"})"), vs[0].id});
    db().ejecutar(QStringLiteral("UPDATE productos SET atributos = 'no' WHERE id = ?"), {vs[1].id});
    t = s.tablaExistencias(tenis.id);
    // The 2000 now belongs to size 27, which has no row, and the 3000 to a variant whose
    // attributes cannot be read. Neither is added, and the table is still built without an
    // exception.
    EXPECT_EQ(t.valores[u"25"_s][u"Negro"_s], 0);
    // Reading the same row directly does throw, so a caller of leerAtributos has to expect
    // malformed text.
    EXPECT_THROW(leerAtributos(db().productos().unica(igual(ProductosTable::c::id, vs[1].id))), ErrorFormato);
}
