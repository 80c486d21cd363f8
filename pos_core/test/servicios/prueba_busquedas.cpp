#include "servicios/fixture_servicios.h"

#include "catalogo/catalogo_base.h"
#include "db/caches.h"
#include "dominio/texto.h"
#include "servicios/catalogo.h"
#include "servicios/clientes.h"
#include "servicios/inventario.h"

#include <random>
#include <tuple>

using namespace pos;
using namespace pos::db;
using namespace Qt::StringLiterals;

namespace {

class Busquedas : public ServiciosPrueba {};

QStringList idsDe(const std::vector<Producto>& productos) {
    QStringList ids;
    for (const auto& p : productos) {
        ids << p.id;
    }
    return ids;
}

} // namespace

TEST(PlegarTexto, SinAcentosNiMayusculas) {
    const std::pair<QString, QString> casos[] = {
        {u"María LÓPEZ García"_s, u"maria lopez garcia"_s},
        {u"JAMÓN Ñoño pingüino Ça"_s, u"jamon nono pinguino ca"_s},
        {u"Jamo\u0301n"_s, u"jamon"_s},                // typed decomposed, as some keyboards send it
        {u"\uFB01ltro ½ ª"_s, u"filtro 1\u20442 a"_s}, // compatibility forms taken apart
        {u"STRASSE Straße"_s, u"strasse straße"_s},    // simple case folding: ß stays
        {u"Coca-Cola 600 ml 100%"_s, u"coca-cola 600 ml 100%"_s},
        {u"a\u0000b\tc"_s, u"a\u0000b\tc"_s}, // control characters stay
        {u"Σοφία 🍞"_s, u"σοφια 🍞"_s},
    };
    for (const auto& [texto, plegado] : casos) {
        EXPECT_EQ(plegarTexto(texto), plegado) << texto.toStdString();
    }
    // The database's comparison: in place for ASCII, folded for the rest, the same answer either way.
    std::string memoria;
    const std::tuple<std::string, std::string, bool> comparaciones[] = {
        {"LECHE Lala", "che l", true},
        {"Jam\xC3\xB3n", "jamon", true},
        {"JAM\xC3\x93N", "am\xC3\xB3", false},
        {"Pan", "pa\xC3\xB1", false},
        {std::string("a\0b", 3), std::string("\0b", 2), true},
        {"Pan", "", true},
        {"", "a", false},
    };
    for (const auto& [texto, buscado, esperado] : comparaciones) {
        EXPECT_EQ(contienePlegado(texto, buscado, memoria), esperado) << texto << " / " << buscado;
    }
    // Bytes that are not UTF-8 are copied as they are; the rest still folds.
    std::string r;
    plegarUtf8("\xC3\x81\xFF\xC3Z", r);
    EXPECT_EQ(r, std::string("a\xFF\xC3z"));
}

// "maria" and "lopez" find "María López García", "jamon" finds "Jamón", whatever the case of either side; by name,
// by category, by phone or mail for customers; the catalogue's list and the stock screen's search too.
TEST_F(Busquedas, SinAcentosNiMayusculasEnProductosYClientes) {
    const Sesion dueno = sesion(Rol::dueno);
    const QString jamon = producto(u"Jamón de pavo FUD"_s, 1000,
                                   [](ProductosCompanion& p) { p.categoria = std::optional(u"Salchichonería"_s); });
    producto(u"Queso Oaxaca"_s, 1000);
    ServicioClientes clientes(db(), reloj());
    clientes.crear(dueno, {.nombre = u"María López García"_s}, 0);
    clientes.crear(dueno, {.nombre = u"ÁLVARO PÉREZ"_s, .correo = u"Alvaro@Correo.mx"_s}, 0);
    clientes.crear(dueno, {.nombre = u"Mario Ruiz"_s}, 0);
    ServicioCatalogo catalogo(db(), reloj());
    ServicioInventario inventario(db(), reloj());

    const auto nombresClientes = [&](const QString& texto) {
        QStringList n;
        for (const auto& c : clientes.buscar(texto)) {
            n << c.nombre;
        }
        return n;
    };
    const std::pair<QString, QStringList> casosClientes[] = {
        {u"maria"_s, {u"María López García"_s}},
        {u"lopez"_s, {u"María López García"_s}},
        {u"MARÍA LÓPEZ"_s, {u"María López García"_s}},
        {u"Mar"_s, {u"Mario Ruiz"_s, u"María López García"_s}}, // by the stored name
        {u"alvaro"_s, {u"ÁLVARO PÉREZ"_s}},
        {u"alvaro@correo"_s, {u"ÁLVARO PÉREZ"_s}},
        {u"perez"_s, {u"ÁLVARO PÉREZ"_s}},
    };
    for (const auto& [texto, esperados] : casosClientes) {
        EXPECT_EQ(nombresClientes(texto), esperados) << texto.toStdString();
    }
    for (const QString& texto : {u"jamon"_s, u"JAMÓN"_s, u"jamón de"_s, u"pavo fud"_s, u"salchichoneria"_s, u"jAm"_s}) {
        SCOPED_TRACE(texto.toStdString());
        EXPECT_EQ(idsDe(catalogo.buscar(texto)), QStringList{jamon});
        EXPECT_EQ(idsDe(catalogo.listar(texto, false).productos), QStringList{jamon});
    }
    EXPECT_EQ(idsDe(inventario.productosConExistencia(u"jamon"_s)), QStringList{jamon});
}

// A NUL from a pasted or scanned text is one more character: no error, and no name holds it.
TEST_F(Busquedas, UnTextoConUnNulContestaComoCualquierOtro) {
    const Sesion dueno = sesion(Rol::dueno);
    producto(u"Leche entera"_s, 1000);
    ServicioClientes clientes(db(), reloj());
    clientes.crear(dueno, {.nombre = u"Leche Pérez"_s}, 0);
    ServicioCatalogo catalogo(db(), reloj());
    ServicioInventario inventario(db(), reloj());
    for (const QString& texto : {u"lec\u0000he"_s, u"\u0000"_s, u"leche\u0000"_s, u"le\u0000"_s}) {
        SCOPED_TRACE(texto.size());
        EXPECT_NO_THROW(EXPECT_TRUE(catalogo.buscar(texto).empty()));
        EXPECT_NO_THROW(EXPECT_EQ(catalogo.listar(texto, false).total, 0));
        EXPECT_NO_THROW(EXPECT_TRUE(clientes.buscar(texto).empty()));
        EXPECT_NO_THROW(EXPECT_TRUE(inventario.productosConExistencia(texto).empty()));
    }
    // The same text without the NUL still finds.
    EXPECT_EQ(catalogo.buscar(u"leche"_s).size(), 1u);
}

TEST(TextoBusqueda, SeBuscaComoSeEscribeCortadoSinPartirUnParSustituto) {
    EXPECT_EQ(textoBusqueda(QStringLiteral("  pan_10%  ")), QStringLiteral("pan_10%"));
    const QString largo = QString(kLargoMaximoBusqueda, QLatin1Char('a'));
    EXPECT_EQ(textoBusqueda(largo + QStringLiteral("bbb")), largo);
    // An emoji (two UTF-16 units) that would be cut in half is left out whole.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8D\x9E");
    const QString antes = QString(kLargoMaximoBusqueda - 1, QLatin1Char('a'));
    EXPECT_EQ(textoBusqueda(antes + emoji), antes);
    EXPECT_EQ(textoBusqueda(antes.left(kLargoMaximoBusqueda - 2) + emoji + QStringLiteral("x")),
              antes.left(kLargoMaximoBusqueda - 2) + emoji);
}

// "%" and "_" are letters like any other: «100% natural» finds what holds it, and only that; «agua_mineral» too. Every
// search of names: the catalogue's (with and without the name index), its list, the stock screen's, the customers'
// and the base catalogue's.
TEST_F(Busquedas, PorcientoYGuionBajoSeBuscanComoSeEscriben) {
    const Sesion dueno = sesion(Rol::dueno);
    const QString leche = producto(u"Leche 100% natural"_s, 2500);
    producto(u"Leche 100 natural"_s, 2400);
    producto(u"Leche natural 1000"_s, 2300);
    const QString agua = producto(u"Agua_Mineral 600 ml"_s, 1500);
    producto(u"Agua mineral 1 L"_s, 1600);
    producto(u"Aguamineral"_s, 1600);
    ServicioClientes clientes(db(), reloj());
    clientes.crear(dueno, {.nombre = u"Tienda 100% natural"_s}, 0);
    clientes.crear(dueno, {.nombre = u"Tienda 100 natural"_s}, 0);
    clientes.crear(dueno, {.nombre = u"Ana"_s, .correo = u"ana_lopez@correo.mx"_s}, 0);
    clientes.crear(dueno, {.nombre = u"Analopez"_s}, 0);
    ServicioCatalogoBase base(db());
    db().guardarConfig(kClaveVersionCatalogoBase, std::nullopt);
    base.cargar(
        u"codigo,nombre,marca\n7501000000003,Yogur 100% natural,Lala\n7501000000010,Yogur 100 natural,Lala\n"_s);
    ServicioCatalogo catalogo(db(), reloj());
    ServicioInventario inventario(db(), reloj());

    for (const bool conIndice : {true, false}) {
        SCOPED_TRACE(conIndice);
        if (!conIndice) {
            quitarCaches(db().conexion());
        }
        ASSERT_EQ(cacheLista(db().conexion(), kCacheBusquedaProductos), conIndice);
        const std::pair<QString, QStringList> casos[] = {
            {u"100% natural"_s, {leche}}, {u"100%"_s, {leche}}, {u"0% n"_s, {leche}}, {u"agua_mineral"_s, {agua}},
            {u"A_M"_s, {agua}},           {u"%"_s, {leche}},    {u"_"_s, {agua}},     {u"10_% natural"_s, {}},
            {u"agua%mineral"_s, {}},
        };
        for (const auto& [texto, esperados] : casos) {
            SCOPED_TRACE(texto.toStdString());
            EXPECT_EQ(idsDe(catalogo.buscar(texto)), esperados);
            EXPECT_EQ(idsDe(catalogo.listar(texto, false).productos), esperados);
            EXPECT_EQ(idsDe(inventario.productosConExistencia(texto)), esperados);
        }
    }
    const auto nombresClientes = [&](const QString& texto) {
        QStringList n;
        for (const auto& c : clientes.buscar(texto)) {
            n << c.nombre;
        }
        return n;
    };
    EXPECT_EQ(nombresClientes(u"100% natural"_s), QStringList{u"Tienda 100% natural"_s});
    EXPECT_EQ(nombresClientes(u"ana_lopez"_s), QStringList{u"Ana"_s});
    const auto entradas = base.buscarTexto(u"100% natural"_s);
    ASSERT_EQ(entradas.size(), 1u);
    EXPECT_EQ(entradas[0].nombre, u"Yogur 100% natural"_s);
}

// A scanner left on or a paste can send a text far past any name; SQLite refuses a LIKE pattern over 50,000 bytes
// ("LIKE or GLOB pattern too complex"). The search looks for the text's first 200 characters instead.
TEST_F(Busquedas, UnTextoEnormeBuscaSusPrimerosDoscientosCaracteres) {
    const Sesion dueno = sesion(Rol::dueno);
    const QString nombre = QString(kLargoMaximoBusqueda, QChar(u'ñ'));
    producto(nombre, 1000);
    producto(QStringLiteral("Pan"), 1000);
    ServicioClientes clientes(db(), reloj());
    clientes.crear(dueno, {.nombre = nombre}, 0);
    clientes.crear(dueno, {.nombre = QStringLiteral("Ana")}, 0);
    ServicioCatalogo catalogo(db(), reloj());

    const QString pegado = nombre + QString(60000, QLatin1Char('x'));
    const auto productos = catalogo.buscar(pegado);
    ASSERT_EQ(productos.size(), 1u);
    EXPECT_EQ(productos[0].nombre, nombre);
    const auto encontrados = clientes.buscar(pegado);
    ASSERT_EQ(encontrados.size(), 1u);
    EXPECT_EQ(encontrados[0].nombre, nombre);

    const QString basura(60000, QLatin1Char('x'));
    EXPECT_TRUE(catalogo.buscar(basura).empty());
    EXPECT_TRUE(clientes.buscar(basura).empty());
}

namespace {

// The products a search finds, read without the name index: every active product whose folded name or category
// holds the folded text, by name (equal names in the order they were stored).
QStringList comoAntes(BaseDatos& datos, const QString& texto, int limite) {
    const QString buscado = plegarTexto(textoBusqueda(texto));
    QStringList ids;
    for (const auto& f : datos.seleccionar(QStringLiteral("SELECT id FROM productos WHERE activo = 1 AND "
                                                          "(pos_contiene(nombre, ?) OR pos_contiene(categoria, ?)) "
                                                          "ORDER BY nombre, rowid LIMIT ?"),
                                           {buscado, buscado, qint64{limite}})) {
        ids << f.valor(0).aTexto();
    }
    return ids;
}

// The catalogue list read the plain way: every product, active or not, by folded name or category, or by the whole
// code or PLU.
std::pair<QStringList, qint64> listaComoAntes(BaseDatos& datos, const QString& texto, bool soloSinPrecio) {
    const QString limpio = textoBusqueda(texto);
    const QString buscado = plegarTexto(limpio);
    const QString donde =
        QStringLiteral(" FROM productos WHERE (? = '' OR pos_contiene(nombre, ?) OR pos_contiene(categoria, ?) OR "
                       "codigo_barras = ? OR plu = ?) AND (? = 0 OR precio = 0)");
    const Parametros parametros{limpio, buscado, buscado, limpio, limpio, qint64{soloSinPrecio}};
    QStringList ids;
    for (const auto& f : datos.seleccionar(QStringLiteral("SELECT id") + donde +
                                               QStringLiteral(" ORDER BY nombre, "
                                                              "rowid LIMIT 200"),
                                           parametros)) {
        ids << f.valor(0).aTexto();
    }
    return {ids, datos.seleccionarUna(QStringLiteral("SELECT COUNT(*)") + donde, parametros).valor(0).aEntero()};
}

} // namespace

TEST_F(Busquedas, ElIndiceDeNombresEncuentraLoMismoYEnElMismoOrden) {
    ASSERT_TRUE(cacheLista(db().conexion(), kCacheBusquedaProductos));
    std::mt19937 g(35);
    const QStringList palabras{u"Leche"_s, u"leche"_s,   u"LECHE"_s,     u"Jamón"_s, u"jamón"_s, u"JAMÓN"_s,
                               u"Fud"_s,   u"fud"_s,     u"Pan"_s,       u"dulce"_s, u"Ñame"_s,  u"ñame"_s,
                               u"Café"_s,  u"CAFÉ"_s,    u"Azúcar"_s,    u"atún"_s,  u"Atún"_s,  u"Coca-Cola"_s,
                               u"100%"_s,  u"d'Ávila"_s, u"\"Extra\""_s, u"1 L"_s,   u"500 g"_s, u"🍞"_s};
    const QStringList categorias{u"Lácteos"_s, u"lácteos"_s, u"Salchichonería"_s, u"Panadería"_s, u"Bebidas"_s};
    const auto al = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(g); };
    const auto nombre = [&] {
        QStringList partes;
        for (int i = 0, n = 1 + al(4); i < n; ++i) {
            partes << palabras[al(palabras.size())];
        }
        return partes.join(al(5) == 0 ? QStringLiteral("  ") : QStringLiteral(" "));
    };
    QStringList ids;
    for (int i = 0; i < 400; ++i) {
        ids << producto(nombre(), 1000, [&](ProductosCompanion& p) {
            p.categoria = al(3) == 0 ? std::nullopt : std::optional(categorias[al(categorias.size())]);
            p.activo = al(6) != 0;
            p.precio = al(4) == 0 ? 0 : 1000;
        });
    }
    ServicioCatalogo catalogo(db(), reloj());
    const auto comparar = [&](int vueltas) {
        for (int i = 0; i < vueltas; ++i) {
            QString texto;
            switch (al(4)) {
            case 0: {
                // A piece of a stored name, as typed.
                const QString n = db().productos().unica(igual(ProductosTable::c::id, ids[al(ids.size())])).nombre;
                const int desde = al(n.size());
                texto = n.mid(desde, 1 + al(12));
                break;
            }
            case 1:
                texto = palabras[al(palabras.size())] + QLatin1Char(' ') + palabras[al(palabras.size())];
                break;
            case 2:
                texto = palabras[al(palabras.size())].left(3 + al(3));
                break;
            default:
                texto = categorias[al(categorias.size())].mid(al(4), 3 + al(5));
                break;
            }
            if (al(3) == 0) {
                texto = al(2) == 0 ? texto.toUpper() : texto.toLower();
            }
            for (const int limite : {8, 30}) {
                SCOPED_TRACE(texto.toStdString());
                EXPECT_EQ(idsDe(catalogo.buscar(texto, limite)), comoAntes(db(), texto, limite));
            }
            // The catalogue's list narrows its names through the same index.
            const bool soloSinPrecio = al(3) == 0;
            const PaginaProductos pagina = catalogo.listar(texto, soloSinPrecio);
            EXPECT_EQ(std::make_pair(idsDe(pagina.productos), pagina.total),
                      listaComoAntes(db(), texto, soloSinPrecio));
        }
    };
    comparar(150);

    // Names and categories changed, products retired and removed: the index follows.
    for (int i = 0; i < 60; ++i) {
        const QString id = ids[al(ids.size())];
        switch (al(3)) {
        case 0:
            db().productos().actualizar(ProductosCompanion{.nombre = nombre()}, igual(ProductosTable::c::id, id));
            break;
        case 1:
            db().productos().actualizar(ProductosCompanion{.categoria = std::optional(categorias[al(5)])},
                                        igual(ProductosTable::c::id, id));
            break;
        default:
            db().productos().actualizar(ProductosCompanion{.activo = al(2) == 0}, igual(ProductosTable::c::id, id));
            break;
        }
    }
    // Products without a price that nothing uses are removed.
    db().ejecutar(u"UPDATE productos SET precio = 0 WHERE rowid % 8 = 0"_s);
    EXPECT_GT(borrarProductosSinUsar(db(), ids), 20);
    ids = idsDe(db().productos().lista());
    comparar(150);

    // Downloaded pages write them as the download does, many rows of a transaction with `aplicando_bajada` up: new
    // products, renamed and recategorised ones (some twice), removed ones (some renamed first, some new in the same
    // page). The index follows when each page ends.
    for (int pagina = 0; pagina < 3; ++pagina) {
        db().transaccion([&] {
            db().guardarConfig(u"aplicando_bajada"_s, u"1"_s);
            const auto bajar = [&](const QString& id, const QString& n, const std::optional<QString>& categoria) {
                db().ejecutar(u"INSERT INTO productos (id, nombre, categoria, precio, actualizado_en) VALUES (?, ?, ?, "
                              "1000, '2026-01-01T00:00:00.000Z') ON CONFLICT(id) DO UPDATE SET nombre = "
                              "excluded.nombre, categoria = excluded.categoria, precio = excluded.precio"_s,
                              {id, n, categoria});
            };
            QStringList nuevos;
            for (int i = 0; i < 30; ++i) {
                nuevos << nuevoId();
                bajar(nuevos.back(), nombre(), categorias[al(categorias.size())]);
            }
            for (int i = 0; i < 40; ++i) {
                const QString id = al(4) == 0 ? nuevos[al(nuevos.size())] : ids[al(ids.size())];
                bajar(id, nombre(), al(3) == 0 ? std::nullopt : std::optional(categorias[al(categorias.size())]));
            }
            QStringList quitar;
            for (int i = 0; i < 12; ++i) {
                quitar << (i % 3 == 0 ? nuevos[al(nuevos.size())] : ids[al(ids.size())]);
            }
            db().ejecutar(u"UPDATE productos SET precio = 0"_s);
            EXPECT_GT(borrarProductosSinUsar(db(), quitar), 5);
            db().ejecutar(u"UPDATE productos SET precio = 1000"_s);
            // Until the page's end the index waits, unused.
            EXPECT_FALSE(cacheLista(db().conexion(), kCacheBusquedaProductos));
            terminarPaginaBajada(db().conexion());
            db().guardarConfig(u"aplicando_bajada"_s, u"0"_s);
        });
        ASSERT_TRUE(cacheLista(db().conexion(), kCacheBusquedaProductos));
        ids = idsDe(db().productos().lista());
        comparar(100);
    }
}
