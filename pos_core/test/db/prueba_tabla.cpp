/*
 * Exercises the typed table layer, from the pure write check up to joins and batch upserts. Tests
 * built on plain TEST call the check and the text forms directly, while those on BaseTemporal go
 * through db() to stored rows. A write travels from a partial row, whose fields may be absent,
 * through the check, which lists failures in column order, and reaches the table only if that list
 * is empty. Reads come back as full row values, numbers or joined rows. Most of the tests start
 * from the same minimal product and change only the field under test.
 */
#include "prueba_base.h"

#include <functional>

using namespace pos;
using namespace pos::db;

namespace {

// Exactly 36 characters, the one length the id column accepts: 35 and 37 are both refused below.
const QString kIdFijo = QStringLiteral("0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b");
const QString kAhora = QStringLiteral("2026-12-14T10:00:00.000Z");

// Sets id, nombre, precio and actualizadoEn and leaves the other columns absent, so an insert
// takes their defaults or NULL. Dropping one of these four from the partial would make tests that
// expect a valid product fail.
ProductosCompanion productoMinimo(const QString& id = kIdFijo) {
    return {.id = id, .nombre = QStringLiteral("Arroz 1 kg"), .precio = qint64{3250}, .actualizadoEn = kAhora};
}

// The write check's failure lines of an insert, or an empty list when it passes.
QString fallos(const ProductosCompanion& p, bool esInsert = true) {
    // The check is static and needs no open database. Failures are joined by line breaks, so a
    // passing row gives an empty string.
    return TablaBd<ProductosTable>::validar(p, esInsert).join(QLatin1Char('\n'));
}

// A table with a secret column, to show that its value never reaches a text form.
#define POS_COLUMNAS_SECRETOS(C)                                                                                       \
    C(id, "id", Texto, NoNulo)                                                                                         \
    C(pinHash, "pin_hash", TextoSecreto, NoNulo, LargoMaximo(5))
// The limit of 5 makes the 25-character hash used below fail the check, which produces a refusal
// whose text could have carried the value.
POS_TABLA(Secreto, SecretosCompanion, SecretosTable, "secretos", POS_COLUMNAS_SECRETOS, "id")

} // namespace

TEST(EscrituraTabla, VerificaLargosObligatoriosYNulos) {
    // One short of the 200 limit on nombre. Lengths count UTF-16 units, as QString does: adding ñ
    // gives 200 and passes, adding the emoji gives 201 because it takes a surrogate pair.
    const QString a199(199, QLatin1Char('a'));
    struct Caso {
        const char* nombre;
        ProductosCompanion parcial;
        QString esperado;
    };
    // Applies one change to a fresh minimal product and returns it by value, so no case can affect
    // another.
    auto con = [](auto cambiar) {
        ProductosCompanion p = productoMinimo();
        cambiar(p);
        return p;
    };
    const std::vector<Caso> casos{
        {"mínimo válido", productoMinimo(), {}},
        {"código de 64", con([](auto& p) { p.codigoBarras = QString(64, QLatin1Char('7')); }), {}},
        {"código de 65", con([](auto& p) { p.codigoBarras = QString(65, QLatin1Char('7')); }),
         QStringLiteral("• codigoBarras: Must at most be 64 characters long.")},
        {"nombre de 200", con([](auto& p) { p.nombre = QString(200, QLatin1Char('n')); }), {}},
        {"nombre de 201", con([](auto& p) { p.nombre = QString(201, QLatin1Char('n')); }),
         QStringLiteral("• nombre: Must at most be 200 characters long.")},
        {"ñ cuenta uno", con([&](auto& p) { p.nombre = a199 + QStringLiteral("ñ"); }), {}},
        {"emoji cuenta dos", con([&](auto& p) { p.nombre = a199 + QStringLiteral("😀"); }),
         QStringLiteral("• nombre: Must at most be 200 characters long.")},
        {"id de 35", productoMinimo(QString(35, QLatin1Char('x'))),
         QStringLiteral("• id: Must at least be 36 characters long.")},
        {"id de 37", productoMinimo(QString(37, QLatin1Char('x'))),
         QStringLiteral("• id: Must at most be 36 characters long.")},
        {"sin precio", con([](auto& p) { p.precio = Valor<qint64>(); }),
         QStringLiteral("• precio: This value was required, but isn't present")},
        {"sin costo toma su valor por omisión", con([](auto& p) { p.costo = Valor<qint64>(); }), {}},
        {"código nulo en columna que admite nulo", con([](auto& p) { p.codigoBarras = std::nullopt; }), {}},
        {"dos fallos en orden de columnas", con([](auto& p) {
             // nombre is assigned first, yet codigoBarras is expected first: the order of failures
             // follows the columns, not the assignments.
             p.nombre = QString(201, QLatin1Char('n'));
             p.codigoBarras = QString(65, QLatin1Char('7'));
         }),
         QStringLiteral("• codigoBarras: Must at most be 64 characters long.\n"
                        "• nombre: Must at most be 200 characters long.")},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(fallos(c.parcial), c.esperado) << c.nombre;
    }
}

// Each pair is a column's position in the descriptor and its value: 0 id, 5 nombre, 7 precio, 8
// costo, 23 actualizadoEn. Inserting a column before any of these shifts the numbers.
TEST(EscrituraTabla, NuloEnColumnaNoNulaFallaEnInsertYEnUpdate) {
    // A NOT NULL column takes no NULL, default or not; there is no way to write one through a typed field, so the
    // check is shown on the raw column list.
    ColumnasEscritas cols{
        {0, ValorSql(kIdFijo)}, {5, ValorSql()}, {7, ValorSql(qint64{1})}, {8, ValorSql()}, {23, ValorSql(kAhora)}};
    const QString nulo =
        QStringLiteral("This column is not nullable and doesn't have a default value. Null fields thus can't be "
                       "inserted.");
    for (bool esInsert : {true, false}) {
        // costo has a default and nombre has none, yet an explicit NULL gets the same message for
        // both. A default only stands in for an absent value.
        EXPECT_EQ(fallosDeEscritura(ProductosTable::descriptor(), cols, esInsert),
                  QStringList({QStringLiteral("• nombre: ") + nulo, QStringLiteral("• costo: ") + nulo}));
    }
    // An update needs none of the required columns.
    EXPECT_EQ(fallos(ProductosCompanion{.precio = qint64{10}}, false), QString());
    // The same partial fails as an insert because it lacks nombre, among others.
    EXPECT_NE(fallos(ProductosCompanion{.precio = qint64{10}}, true), QString());
}

// Covers the full technical message of a refusal and that the table stays empty after it.
TEST_F(BaseTemporal, EscrituraRechazadaNoEjecutaNadaYDaElTextoCompleto) {
    ProductosCompanion p = productoMinimo();
    p.nombre = QString(201, QLatin1Char('n'));
    p.precio = Valor<qint64>();
    try {
        db().productos().insertar(p);
        // FAIL returns from the test, so the row count at the end is reached only after a
        // rejection.
        FAIL() << "debió rechazarse";
    } catch (const ErrorDatosInvalidos& e) {
        // The message embeds the partial's text form, where a present field shows as Value(...)
        // and a missing one as Value.absent().
        EXPECT_TRUE(e.mensaje().startsWith(QStringLiteral("Sorry, ProductosCompanion(id: Value(") + kIdFijo +
                                           QStringLiteral("), codigoBarras: Value.absent(), ")));
        // The exact layout matters here: a space stays after "because:", and each failure, the
        // last included, ends with a line break.
        EXPECT_TRUE(e.mensaje().endsWith(
            QStringLiteral("actualizadoEn: Value(2026-12-14T10:00:00.000Z), rowid: Value.absent()) cannot be used "
                           "for that because: \n• nombre: Must at most be 200 characters long.\n• precio: This value "
                           "was required, but isn't present\n")))
            << e.mensaje().toStdString();
        EXPECT_EQ(e.aTexto(), QStringLiteral("InvalidDataException: ") + e.mensaje());
    }
    EXPECT_EQ(db().productos().contar(ProductosTable::c::id), 0);
}

// A person reads a Spanish sentence naming the first field that failed, never the layer's technical text.
TEST_F(BaseTemporal, LaEscrituraRechazadaDiceEnEspanolQueCampoFallo) {
    // Returns the sentence of the refusal, or a marker when the insert goes through, so a missing
    // refusal shows up as a readable mismatch. Rejected rows are not stored, which lets the cases
    // share one id.
    const auto frase = [&](ProductosCompanion p) {
        try {
            db().productos().insertar(p);
        } catch (const ErrorDatosInvalidos& e) {
            return e.paraPersona();
        }
        return QStringLiteral("(sin rechazo)");
    };
    // std::function gives the lambdas, each of its own type, a common type to sit in one vector.
    // The id case expects the generic "Un dato" in place of a field name.
    const std::vector<std::pair<std::function<void(ProductosCompanion&)>, QString>> casos{
        {[](auto& p) { p.nombre = QString(201, QLatin1Char('n')); },
         QStringLiteral("El nombre no puede pasar de 200 caracteres")},
        {[](auto& p) { p.codigoBarras = QString(65, QLatin1Char('7')); },
         QStringLiteral("El código de barras no puede pasar de 64 caracteres")},
        {[](auto& p) { p.nombre = Valor<QString>(); }, QStringLiteral("Falta el nombre")},
        {[](auto& p) { p.id = QString(35, QLatin1Char('x')); },
         QStringLiteral("Un dato debe tener al menos 36 caracteres")},
        {[](auto& p) {
             // Two fields fail, but the sentence names only codigoBarras, which comes before
             // nombre in column order.
             p.nombre = QString(201, QLatin1Char('n'));
             p.codigoBarras = QString(65, QLatin1Char('7'));
         },
         QStringLiteral("El código de barras no puede pasar de 64 caracteres")},
    };
    for (const auto& [cambiar, esperado] : casos) {
        ProductosCompanion p = productoMinimo();
        cambiar(p);
        EXPECT_EQ(frase(p), esperado);
    }
}

TEST(TextoDeFila, MuestraCadaCampoYOcultaLosSecretos) {
    Producto p;
    p.id = kIdFijo;
    p.nombre = QStringLiteral("Café \"molido\"");
    p.precio = 4550;
    p.activo = true;
    p.actualizadoEn = kAhora;
    const QString texto = p.aTexto();
    // Text goes out without quotes or escapes, and an unset optional prints as null. unidad is
    // empty because a row built in memory does not get the table's default, which an insert would
    // fill with "pieza".
    EXPECT_TRUE(texto.startsWith(QStringLiteral("Producto(id: ") + kIdFijo +
                                 QStringLiteral(", codigoBarras: null, plu: "
                                                "null, grupoId: null, "
                                                "atributos: null, nombre: "
                                                "Café \"molido\", unidad: , "
                                                "precio: 4550, costo: 0, ")));
    EXPECT_TRUE(texto.endsWith(QStringLiteral("activo: true, actualizadoEn: 2026-12-14T10:00:00.000Z)")));

    Secreto s{.id = QStringLiteral("u1"), .pinHash = QStringLiteral("pbkdf2-sha256$1$AA==$BB==")};
    EXPECT_EQ(s.aTexto(), QStringLiteral("Secreto(id: u1, pinHash: ********)"));
    SecretosCompanion sc{.id = QStringLiteral("u1"), .pinHash = QStringLiteral("pbkdf2-sha256$1$AA==$BB==")};
    // The mask has eight asterisks for a 25-character value, so it does not give away the length
    // either. Unlike the row, the partial also lists rowid.
    EXPECT_EQ(sc.aTexto(), QStringLiteral("SecretosCompanion(id: Value(u1), pinHash: Value(********), rowid: "
                                          "Value.absent())"));
    // The refusal of a write names the failing column, never the secret.
    const QStringList f = TablaBd<SecretosTable>::validar(sc, true);
    ASSERT_EQ(f.size(), 1);
    try {
        // No database is open in this test, so the write check is called directly with the column
        // list and a callback that gives the partial's text form.
        exigirEscritura(SecretosTable::descriptor(), columnasDeParcial(sc), true, [&sc] { return sc.aTexto(); });
        ADD_FAILURE() << "debió rechazarse";
    } catch (const ErrorDatosInvalidos& e) {
        EXPECT_FALSE(e.aTexto().contains(QStringLiteral("pbkdf2")));
        EXPECT_TRUE(e.aTexto().contains(QStringLiteral("• pinHash: Must at most be 5 characters long.")));
        EXPECT_EQ(e.paraPersona(), QStringLiteral("Un dato no puede pasar de 5 caracteres"));
    }
}

// The users' row type belongs to the domain and writes its own text form: the same as the table layer's.
TEST(TextoDeFila, ElUsuarioDelDominioSeEscribeComoSuTabla) {
    // The comma and the percent sign must come out untouched. "% d" is a valid printf conversion,
    // so passing the text through a format string would alter it.
    const Usuario u{.id = QStringLiteral("u1"),
                    .nombre = QStringLiteral("Marta, 50% dueña"),
                    .pinHash = QStringLiteral("pbkdf2-sha256$20000$AA==$BB=="),
                    .rol = QStringLiteral("dueno"),
                    .activo = true,
                    .actualizadoEn = kAhora};
    // Compares the two writers with each other; the literal that follows catches a change made to
    // both at once.
    EXPECT_EQ(u.aTexto(), textoDeFila(UsuariosTable::descriptor(), u));
    EXPECT_EQ(u.aTexto(), QStringLiteral("Usuario(id: u1, nombre: Marta, 50% dueña, pinHash: ********, rol: dueno, "
                                         "activo: true, actualizadoEn: 2026-12-14T10:00:00.000Z)"));
    EXPECT_EQ(Usuario{}.aTexto(), textoDeFila(UsuariosTable::descriptor(), Usuario{}));
}

TEST_F(BaseTemporal, InsertDevuelveLaFilaConSusValoresPorOmision) {
    const Producto p = db().productos().insertarDevolviendo(productoMinimo());
    EXPECT_EQ(p.id, kIdFijo);
    EXPECT_EQ(p.unidad, QStringLiteral("pieza"));
    EXPECT_EQ(p.tasaIva, QStringLiteral("16"));
    EXPECT_EQ(p.gananciaEn, QStringLiteral("pct"));
    EXPECT_EQ(p.costo, 0);
    EXPECT_TRUE(p.activo);
    EXPECT_FALSE(p.esKit);
    EXPECT_EQ(p.codigoBarras, std::nullopt);
    // The row handed back by the insert must equal the one read afterwards, defaults included.
    EXPECT_EQ(db().productos().unica(igual(ProductosTable::c::id, kIdFijo)), p);
}

// A full row and a partial treat an empty optional differently when updating: the row leaves the
// column as it was, the partial writes NULL. Clearing a column therefore needs a partial.
TEST_F(BaseTemporal, FilaCompletaNuncaBorraUnaColumnaYUnNuloPresenteSi) {
    auto productos = db().productos();
    ProductosCompanion conCodigo = productoMinimo();
    conCodigo.codigoBarras = QStringLiteral("7501000000001");
    productos.insertar(conCodigo);

    Producto leido = productos.unica(igual(ProductosTable::c::id, kIdFijo));
    // Emptied here, yet the stored code survives the update, while the new price is written.
    leido.codigoBarras.reset();
    leido.precio = 3300;
    EXPECT_EQ(productos.actualizar(leido, igual(ProductosTable::c::id, kIdFijo)), 1);
    Producto despues = productos.unica(igual(ProductosTable::c::id, kIdFijo));
    EXPECT_EQ(despues.codigoBarras, QStringLiteral("7501000000001"));
    EXPECT_EQ(despues.precio, 3300);

    EXPECT_EQ(
        productos.actualizar(ProductosCompanion{.codigoBarras = std::nullopt}, igual(ProductosTable::c::id, kIdFijo)),
        1);
    EXPECT_EQ(productos.unica(igual(ProductosTable::c::id, kIdFijo)).codigoBarras, std::nullopt);
}

TEST_F(BaseTemporal, LectorConvierteSegunElTipoDeColumna) {
    db().productos().insertar(productoMinimo());
    // Values the schema's checks would refuse, as a file written by other means could hold them.
    db().ejecutar(QStringLiteral("PRAGMA ignore_check_constraints = 1"));
    // The reader converts instead of refusing: 2 reads as true, 2.9 is cut to 2 rather than
    // rounded to 3, and '12' reads as 12.
    db().ejecutar(QStringLiteral("UPDATE productos SET es_kit = 2, costo = 2.9, stock_minimo = '12'"));
    const Producto p = db().productos().unica(igual(ProductosTable::c::id, kIdFijo));
    EXPECT_TRUE(p.esKit);
    EXPECT_EQ(p.costo, 2);
    EXPECT_EQ(p.stockMinimo, 12);

    // An integer stored where text is expected reads as its digits.
    db().ejecutar(QStringLiteral("UPDATE productos SET plu = 42"));
    EXPECT_EQ(db().productos().unica(igual(ProductosTable::c::id, kIdFijo)).plu, QStringLiteral("42"));

    // Text that is no number is an error, not a silent zero, and that one value makes the whole
    // list throw.
    db().ejecutar(QStringLiteral("UPDATE productos SET stock_minimo = 'abc'"));
    EXPECT_THROW(db().productos().lista(), ErrorBaseDatos);
}

TEST_F(BaseTemporal, LectorConPrefijoYFilaSinEtiquetas) {
    // Built by hand, with labels and values paired by position. The "p." in the labels matches the
    // prefix passed to leer. costo, activo and es_kit are among the columns left out.
    const FilaResultado r(
        std::make_shared<std::vector<QString>>(
            std::vector<QString>{QStringLiteral("p.id"), QStringLiteral("p.nombre"), QStringLiteral("p.precio"),
                                 QStringLiteral("p.actualizado_en"), QStringLiteral("p.unidad"),
                                 QStringLiteral("p.tasa_iva"), QStringLiteral("p.ganancia_en")}),
        {ValorSql(kIdFijo), ValorSql(QStringLiteral("Sal")), ValorSql(qint64{900}), ValorSql(kAhora),
         ValorSql(QStringLiteral("kg")), ValorSql(QStringLiteral("0")), ValorSql(QStringLiteral("pct"))});
    // Integer and boolean columns missing from the result read as NULL, which NOT NULL columns refuse.
    EXPECT_THROW(TablaBd<ProductosTable>::leer(r, QStringLiteral("p")), ErrorBaseDatos);
}

TEST_F(BaseTemporal, ActualizarSinMiembrosNoEjecutaNada) {
    db().productos().insertar(productoMinimo());
    int avisos = 0;
    // Registered after the insert, so that write is not counted.
    db().escucharCambios([&](const QSet<QString>&) { ++avisos; });
    // An empty partial has nothing to set and returns 0, even though the empty condition would
    // match the row.
    EXPECT_EQ(db().productos().actualizar(ProductosCompanion{}, {}), 0);
    EXPECT_EQ(db().productos().actualizar(ProductosCompanion{.precio = qint64{1}},
                                          igual(ProductosTable::c::id, QStringLiteral("no-existe"))),
              0);
    EXPECT_EQ(db().productos().borrar(igual(ProductosTable::c::id, QStringLiteral("no-existe"))), 0);
    EXPECT_EQ(avisos, 0);
    // With an empty condition the update reaches the whole table, here one row. The notice has
    // already arrived when actualizar returns.
    EXPECT_EQ(db().productos().actualizar(ProductosCompanion{.precio = qint64{1}}, {}), 1);
    EXPECT_EQ(avisos, 1);
}

TEST_F(BaseTemporal, ConsultasConCondicionesOrdenLimiteYAgregados) {
    auto productos = db().productos();
    const QStringList nombres{QStringLiteral("Azúcar"), QStringLiteral("Café"), QStringLiteral("Sal"),
                              QStringLiteral("Té")};
    for (int i = 0; i < nombres.size(); ++i) {
        // The index replaces the last character, giving ids that end in 0 to 3 and keep the
        // required 36 characters.
        ProductosCompanion p = productoMinimo(QStringLiteral("0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2%1").arg(i));
        p.nombre = nombres[i];
        p.precio = qint64{100 * (i + 1)};
        // Odd positions get a category: Café (200) and Té (400) are Bebidas, Azúcar (100) and Sal
        // (300) have NULL.
        p.categoria = i % 2 ? std::optional<QString>(QStringLiteral("Bebidas")) : std::nullopt;
        productos.insertar(p);
    }
    using c = ProductosTable::c;
    auto nombresDe = [](const std::vector<Producto>& filas) {
        QStringList n;
        for (const auto& f : filas) {
            n << f.nombre;
        }
        return n;
    };
    EXPECT_EQ(nombresDe(productos.lista(mayor(c::precio, 150), {desc(c::precio)})),
              QStringList({QStringLiteral("Té"), QStringLiteral("Sal"), QStringLiteral("Café")}));
    EXPECT_EQ(nombresDe(productos.lista(esNulo(c::categoria) || igual(c::precio, 400), {asc(c::rowid)})),
              QStringList({QStringLiteral("Azúcar"), QStringLiteral("Sal"), QStringLiteral("Té")}));
    // Azúcar, Café and Sal contain an "a", LIKE ignoring case for ASCII letters; of these only
    // Café has a category.
    EXPECT_EQ(nombresDe(productos.lista(como(c::nombre, QStringLiteral("%a%")) && noEsNulo(c::categoria))),
              QStringList({QStringLiteral("Café")}));
    EXPECT_EQ(nombresDe(productos.lista(en(c::precio, {100, 300}), {asc(c::nombre)}, 1)),
              QStringList({QStringLiteral("Azúcar")}));
    // An empty list of values matches no row and is not an error.
    EXPECT_TRUE(productos.lista(en(c::precio, {})).empty());

    EXPECT_EQ(productos.sumar(c::precio), 1000);
    // A sum over no rows is empty, not 0, so callers must handle the missing value.
    EXPECT_EQ(productos.sumar(c::precio, igual(c::precio, 7)), std::nullopt);
    // Counts the rows where the column is not NULL, 2 of the 4.
    EXPECT_EQ(productos.contar(c::categoria), 2);
    // Rows without a category form their own group, which comes first: 100 + 300 = 400, then 200 +
    // 400 = 600 for Bebidas.
    const auto porCategoria = productos.sumarPor(c::precio, c::categoria);
    ASSERT_EQ(porCategoria.size(), 2u);
    EXPECT_TRUE(porCategoria[0].first.esNulo());
    EXPECT_EQ(porCategoria[0].second, 400);
    EXPECT_EQ(porCategoria[1].second, 600);
    // The final true asks for distinct rows, so the two Bebidas collapse into one.
    const auto categorias = productos.columnas({c::categoria}, noEsNulo(c::categoria), true);
    ASSERT_EQ(categorias.size(), 1u);
    EXPECT_EQ(categorias[0].texto(QStringLiteral("categoria")), QStringLiteral("Bebidas"));

    // unica throws both for several rows and for none; unicaONinguna throws for several but
    // returns an empty value for none.
    EXPECT_THROW(productos.unica(mayor(c::precio, 150)), ErrorEstado);
    EXPECT_THROW(productos.unica(igual(c::precio, 7)), ErrorEstado);
    EXPECT_THROW(productos.unicaONinguna(mayor(c::precio, 150)), ErrorEstado);
    EXPECT_EQ(productos.unicaONinguna(igual(c::precio, 7)), std::nullopt);
}

TEST_F(BaseTemporal, UnionIzquierdaSinCoincidenciaNoDaFilaDeLaOtraTabla) {
    db().productos().insertar(productoMinimo());
    db().guardarConfig(QStringLiteral("otra"), QStringLiteral("x"));
    const auto filas =
        db().productos()
            .consulta()
            .unirIzquierda<ConfiguracionTable>(columnasIguales(ConfiguracionTable::c::clave, ProductosTable::c::id))
            .listaUnida();
    ASSERT_EQ(filas.size(), 1u);
    EXPECT_EQ(filas[0].leer<ProductosTable>()->id, kIdFijo);
    // The product row survives the left join, and the unmatched side reads as no row at all rather
    // than one with blank fields.
    EXPECT_EQ(filas[0].leer<ConfiguracionTable>(), std::nullopt);

    // Uses the product's id as the key, so the inner join now has exactly one match and drops the
    // other entries.
    db().guardarConfig(kIdFijo, QStringLiteral("ligada"));
    const auto unidas =
        db().productos()
            .consulta()
            .unir<ConfiguracionTable>(columnasIguales(ConfiguracionTable::c::clave, ProductosTable::c::id))
            .listaUnida();
    ASSERT_EQ(unidas.size(), 1u);
    EXPECT_EQ(unidas[0].leer<ConfiguracionTable>()->valor, QStringLiteral("ligada"));
}

TEST_F(BaseTemporal, UpsertEnLoteRevisaTodoAntesDeEscribir) {
    // The valid row comes first, so a batch that wrote each row as it checked it could leave "a"
    // stored when the 65-character key is refused.
    std::vector<ConfiguracionCompanion> filas{{.clave = QStringLiteral("a"), .valor = QStringLiteral("1")},
                                              {.clave = QString(65, QLatin1Char('b')), .valor = QStringLiteral("2")}};
    EXPECT_THROW(db().configuracion().insertarOActualizarLote(filas), ErrorDatosInvalidos);
    EXPECT_EQ(db().leerConfig(QStringLiteral("a")), std::nullopt);
    filas[1].clave = QStringLiteral("b");
    db().configuracion().insertarOActualizarLote(filas);
    EXPECT_EQ(db().leerConfig(QStringLiteral("b")), QStringLiteral("2"));
}
