/*
 * Exercises the base catalogue from its CSV text to the products created from it. Most tests load
 * a small text with cargar, which replaces the table and stores a version tag, and then query the
 * table or the service. The tag decides whether a load happens at all, so tests that load twice
 * change it in between. The last two tests cover the compressed file: how it is read, and whether
 * the shipped one holds valid entries.
 */
#include "servicios/fixture_servicios.h"

#include "catalogo/catalogo_base.h"
#include "catalogo/csv_lector.h"
#include "catalogo/gzip_prueba.h"
#include "dominio/impuestos.h"
#include "servicios/catalogo.h"

#include <QFile>

using namespace pos;
using namespace pos::db;
using namespace Qt::StringLiterals;

namespace {

class CatalogoBase : public ServiciosPrueba {
protected:
    void SetUp() override {
        // The base fixture goes first, since the owner's session is made with what it prepares.
        ServiciosPrueba::SetUp();
        m_dueno = sesion(Rol::dueno);
    }
    ServicioCatalogoBase base() { return ServicioCatalogoBase(db()); }
    std::vector<EntradaCatalogoBase> todas() {
        // Sorted by code, so that the tests can index the rows and compare whole lists whatever
        // the order of insertion.
        return db().catalogoBase().lista({}, {asc(CatalogoBaseTable::c::codigo)});
    }
    std::optional<QString> version() { return db().leerConfig(kClaveVersionCatalogoBase); }
    // Only the code, the name and the VAT are set; a test adds the optional cell it is about.
    static EntradaCatalogoBase entrada(const QString& codigo, const QString& nombre) {
        return EntradaCatalogoBase{.codigo = codigo, .nombre = nombre, .ivaSugerido = u"16"_s};
    }

    Sesion m_dueno;
};

// Semicolons separate the cells, the columns are out of order and "extra" is unknown. Of the five
// data rows, the third has a blank code and the fourth ends before its name, so both are skipped;
// the fifth repeats the code of the second. Two entries remain. The comma in "Pan, blanco" must
// not split the cell.
const QString kCsv = u"marca;codigo;extra;nombre;contenido;categoria;iva_sugerido;imagen\n"
                     u"Lala; 7501000000001 ;x; Leche entera 1 L ;1 l;Lácteos; 0 ;750/100/1.jpg\n"
                     u"  ;7501000000002;;Pan, blanco;;; ;\n"
                     u";   ;;Sin código\n"
                     u"Corta;7501000000003\n"
                     u"Bimbo;7501000000002;;Pan blanco grande;680 g;Panadería;;\n"_s;

} // namespace

TEST_F(CatalogoBase, CargarLeeLasColumnasPorNombreYGuardaLaVersion) {
    auto s = base();
    EXPECT_EQ(s.cargar(kCsv), 2);
    const auto filas = todas();
    ASSERT_EQ(filas.size(), 2u);
    EXPECT_EQ(filas[0], (EntradaCatalogoBase{.codigo = u"7501000000001"_s,
                                             .nombre = u"Leche entera 1 L"_s,
                                             .marca = u"Lala"_s,
                                             .contenido = u"1 l"_s,
                                             .categoria = u"Lácteos"_s,
                                             .ivaSugerido = u"0"_s,
                                             .imagen = u"750/100/1.jpg"_s}));
    // A later row with the same code wins; blank cells are none and a blank VAT is "16".
    EXPECT_EQ(filas[1], (EntradaCatalogoBase{.codigo = u"7501000000002"_s,
                                             .nombre = u"Pan blanco grande"_s,
                                             .marca = u"Bimbo"_s,
                                             .contenido = u"680 g"_s,
                                             .categoria = u"Panadería"_s,
                                             .ivaSugerido = u"16"_s}));
    EXPECT_EQ(version(), kVersionCatalogoBase);
}

TEST_F(CatalogoBase, SoloSeCargaUnaVezPorVersion) {
    auto s = base();
    ASSERT_EQ(s.cargar(kCsv), 2);
    const auto antes = todas();
    // A second start with the same tag reads nothing, not even a text it could not load.
    EXPECT_EQ(s.cargar(u"otra;cosa\n1;2\n"_s), 2);
    // The text just passed lacks both required columns and would have thrown if read. The 2
    // returned is the number of entries already stored.
    EXPECT_EQ(todas(), antes);

    // A new asset comes with a new tag: another stored tag makes the next start reload.
    db().guardarConfig(kClaveVersionCatalogoBase, u"off-mx-anterior"_s);
    // Commas separate the cells here and semicolons in kCsv, so both forms are accepted.
    EXPECT_EQ(s.cargar(u"codigo,nombre\n111,Uno\n"_s), 1);
    EXPECT_EQ(version(), kVersionCatalogoBase);
    // A header without data rows empties the table.
    db().guardarConfig(kClaveVersionCatalogoBase, std::nullopt);
    EXPECT_EQ(s.cargar(u"codigo,nombre\n"_s), 0);
    // The tag is stored for an empty catalogue too: a header alone is a complete load.
    EXPECT_EQ(version(), kVersionCatalogoBase);
}

TEST_F(CatalogoBase, UnaCargaFallidaDejaElCatalogoAnterior) {
    auto s = base();
    ASSERT_EQ(s.cargar(u"codigo,nombre\n111,Uno\n222,Dos\n"_s), 2);
    const auto antes = todas();
    // Without a stale tag the calls below would return early and prove nothing about failed loads.
    db().guardarConfig(kClaveVersionCatalogoBase, u"vieja"_s);

    esperarError<ErrorFormato>([&] { s.cargar(u"codigo,descripcion\n333,Tres\n"_s); },
                               u"El catálogo base no tiene columnas codigo y nombre"_s);
    // A code of 15 characters deep inside the file undoes everything, the deletion included.
    QString largo = u"codigo,nombre\n"_s;
    // 2500 distinct good codes, 1000000 to 1002499, put the bad row far from the start, so a load
    // that writes as it goes has rows to undo.
    for (int i = 0; i < 2500; ++i) {
        largo += QString::number(1000000 + i) + u",Producto\n"_s;
    }
    largo += u"123456789012345,Demasiado largo\n"_s;
    EXPECT_THROW(s.cargar(largo), ErrorDatosInvalidos);
    EXPECT_EQ(todas(), antes);
    EXPECT_EQ(version(), u"vieja"_s);

    // No row at all changes nothing either.
    EXPECT_EQ(s.cargar(u"\n\n"_s), 0);
    // Unlike a header without data, a text without rows neither empties the table nor stores the
    // tag.
    EXPECT_EQ(todas(), antes);
    EXPECT_EQ(version(), u"vieja"_s);
}

TEST_F(CatalogoBase, BuscarPorCodigoYPorTexto) {
    auto s = base();
    ASSERT_EQ(s.cargar(u"codigo,nombre,marca\n"
                       u"0750100000001,Atún en agua,Dolores\n"
                       u"750100000002,Arroz 100% súper,Verde Valle\n"
                       u"7501000000003,Café de olla,Atún Real\n"
                       u"7501000000004,Galletas_marías,Gamesa\n"_s),
              4);
    struct Caso {
        QString codigo;
        std::optional<QString> encontrado;
    };
    // A 12-digit UPC-A and the same digits with a leading zero are one barcode, so either form
    // finds the other. "501000000003" is the tail of a stored code that starts with 7: only a zero
    // may be missing, not just any first digit.
    const std::vector<Caso> casos{
        {u" 0750100000001 "_s, u"0750100000001"_s},
        {u"750100000001"_s, u"0750100000001"_s}, // UPC-A read, stored in
                                                 // its EAN-13 form
        {u"0750100000002"_s, u"750100000002"_s}, // EAN-13 with a leading zero, stored as UPC-A
        {u"7501000000003"_s, u"7501000000003"_s},
        {u"501000000003"_s, std::nullopt},
        {u"   "_s, std::nullopt},
    };
    for (const auto& c : casos) {
        const auto e = s.buscar(c.codigo);
        EXPECT_EQ(e ? std::optional(e->codigo) : std::nullopt, c.encontrado) << c.codigo.toStdString();
    }

    const auto nombres = [&](const QString& texto, int limite = 40) {
        QStringList r;
        for (const auto& e : s.buscarTexto(texto, limite)) {
            r << e.nombre;
        }
        return r;
    };
    // The search drops the outer blanks and ignores case. The first hit matches by name and the
    // other by brand, and the comparison fixes their order as well.
    EXPECT_EQ(nombres(u" atún "_s), (QStringList{u"Atún en agua"_s, u"Café de olla"_s})); // name or brand
    // "%" and "_" are searched as typed.
    EXPECT_EQ(nombres(u"100%"_s), (QStringList{u"Arroz 100% súper"_s}));
    EXPECT_EQ(nombres(u"_"_s), (QStringList{u"Galletas_marías"_s}));
    // If "_" worked as a wildcard, this would find the rice through "100%".
    EXPECT_TRUE(nombres(u"100_"_s).isEmpty());
    EXPECT_TRUE(nombres(u"refresco"_s).isEmpty());
}

TEST_F(CatalogoBase, UrlImagenSoloDeRutasRelativasLimpias) {
    struct Caso {
        std::optional<QString> imagen;
        bool valida;
    };
    // The last two end in ".jpg" only inside a query or a fragment, while the path itself names a
    // PNG, so looking at the ending alone is not enough. The extension must be in lower case.
    const std::vector<Caso> casos{
        {u"750/100/1.jpg"_s, true},
        {u"750/100/105/5300/front_es.8.400.jpg"_s, true},
        {u"750/100/1.JPG"_s, false},
        {u"750/../1.jpg"_s, false},
        {u""_s, false},
        {std::nullopt, false},
        {u"/750/1.jpg"_s, false},
        {u"750\\1.jpg"_s, false},
        {u"750/%2e%2e/1.jpg"_s, false},
        {u"1.png?x=.jpg"_s, false},
        {u"1.png#.jpg"_s, false},
    };
    for (const auto& c : casos) {
        auto e = entrada(u"1"_s, u"x"_s);
        e.imagen = c.imagen;
        const auto url = ServicioCatalogoBase::urlImagen(e);
        if (c.valida) {
            EXPECT_EQ(url, kServidorImagenes + u"/images/products/"_s + *c.imagen);
        } else {
            EXPECT_EQ(url, std::nullopt) << c.imagen.value_or(u"(nulo)"_s).toStdString();
        }
    }
    EXPECT_TRUE(kServidorImagenes.startsWith(u"https://"_s));

    auto s = base();
    ASSERT_EQ(s.cargar(u"codigo,nombre,imagen\n0750100000001,Atún,750/100/1.jpg\n"_s), 1);
    const auto con = [&](std::optional<QString> codigo) {
        Producto p;
        p.codigoBarras = std::move(codigo);
        return s.urlImagenDeProducto(p);
    };
    // The product carries the 12-digit form and the entry the 13-digit one, so the image is found
    // through the same equivalence as in buscar.
    EXPECT_EQ(con(u"750100000001"_s), kServidorImagenes + u"/images/products/750/100/1.jpg"_s);
    EXPECT_EQ(con(u"7509999999999"_s), std::nullopt);
    EXPECT_EQ(con(u""_s), std::nullopt);
    EXPECT_EQ(con(std::nullopt), std::nullopt);
}

TEST_F(CatalogoBase, NombreSugeridoAgregaElContenidoSiFalta) {
    auto e = entrada(u"1"_s, u"Leche entera 1 L"_s);
    EXPECT_EQ(ServicioCatalogoBase::nombreSugerido(e), u"Leche entera 1 L"_s);
    e.contenido = u"1 l"_s;
    // "1 l" is already in the name when case is ignored, so nothing is added. "500 g" below is
    // not, and is appended although the name already ends in another quantity.
    EXPECT_EQ(ServicioCatalogoBase::nombreSugerido(e), u"Leche entera 1 L"_s);
    e.contenido = u"500 g"_s;
    e.marca = u"Lala"_s; // the brand is not used
    EXPECT_EQ(ServicioCatalogoBase::nombreSugerido(e), u"Leche entera 1 L 500 g"_s);
}

TEST_F(CatalogoBase, DarDeAltaCreaElProductoConLosDatosDelDialogo) {
    auto s = base();
    auto e = entrada(u"7501000000001"_s, u"Leche"_s);
    e.categoria = u" Lácteos "_s;
    // The cost, 1800, comes before the name and the price, 2650, after it; swapping the two
    // numbers would still compile.
    const Producto p = s.darDeAlta(m_dueno, e, 1800, u"  Leche entera 1 L "_s, 2650, 800, u"0"_s);
    // Reads the row back, so that the returned product is known to match what was stored.
    EXPECT_EQ(p, db().productos().unica(igual(ProductosTable::c::id, p.id)));
    EXPECT_EQ(p.nombre, u"Leche entera 1 L"_s);
    EXPECT_EQ(p.codigoBarras, u"7501000000001"_s);
    EXPECT_EQ(p.precio, 2650);
    EXPECT_EQ(p.costo, 1800);
    EXPECT_EQ(p.tasaIva, u"0"_s);
    EXPECT_EQ(p.tasaIepsPb, 800);
    EXPECT_EQ(p.categoria, u"Lácteos"_s);
    EXPECT_EQ(p.unidad, u"pieza"_s);
    EXPECT_FALSE(p.manejaLotes);
    // Creating a product records no stock movement.
    EXPECT_EQ(contar(u"SELECT COUNT(*) FROM movimientos"_s), 0);

    // A retired product holding the code is named in the refusal.
    const auto retirado = entrada(u"7501000000009"_s, u"Atún"_s);
    // The product is inactive but still holds its barcode, so the code cannot be given to another
    // one.
    producto(u"Atún viejo"_s, 1500, [](ProductosCompanion& f) {
        f.codigoBarras = u"7501000000009"_s;
        f.activo = false;
    });
    esperarError<ErrorArgumento>([&] { s.darDeAlta(m_dueno, retirado, 0, u"Atún"_s, 1900, 0, u"16"_s); },
                                 u"7501000000009 ya está dado de alta como Atún viejo"_s);
    // This code is free, so each refusal below comes from the one argument that is wrong: a price
    // of 0, a name of blanks, or the cashier's role.
    const auto nueva = entrada(u"7501000000010"_s, u"Sal"_s);
    esperarError<ErrorArgumento>([&] { s.darDeAlta(m_dueno, nueva, 0, u"Sal"_s, 0, 0, u"16"_s); },
                                 u"Indica el precio"_s);
    esperarError<ErrorArgumento>([&] { s.darDeAlta(m_dueno, nueva, 0, u"   "_s, 900, 0, u"16"_s); },
                                 u"El producto necesita nombre"_s);
    EXPECT_THROW(s.darDeAlta(sesion(Rol::cajero, u"Luis"_s), nueva, 0, u"Sal"_s, 900, 0, u"16"_s), SinPermiso);
    // The first product and the retired one: no refused attempt left a row behind.
    EXPECT_EQ(contar(u"SELECT COUNT(*) FROM productos"_s), 2);
}

TEST_F(CatalogoBase, ElArchivoComprimidoSeLeeONoSeCarga) {
    // The file is closed when the lambda ends, so its bytes are written out before the reader
    // opens it.
    const auto escribir = [&](const QString& nombre, const QByteArray& bytes) {
        QFile f(m_dir.filePath(nombre));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    EXPECT_EQ(leerCatalogoComprimido(escribir(u"bueno.csv.gz"_s, comprimirGzip("codigo,nombre\n1,Caf\xC3\xA9\n"))),
              u"codigo,nombre\n1,Café\n"_s);
    // The gzip data is sound, but a lone E9 byte is not valid UTF-8, so the text is refused
    // instead of loaded with a damaged letter.
    EXPECT_EQ(leerCatalogoComprimido(escribir(u"latin1.csv.gz"_s, comprimirGzip("codigo,nombre\n1,Caf\xE9\n"))),
              std::nullopt);
    EXPECT_EQ(leerCatalogoComprimido(escribir(u"plano.csv.gz"_s, "codigo,nombre\n")), std::nullopt);
    EXPECT_EQ(leerCatalogoComprimido(m_dir.filePath(u"no_existe.csv.gz"_s)), std::nullopt);
}

// Every entry shipped must be a real product: a barcode with a valid GS1 check digit and a name, within the
// column limits; and the asset must load.
TEST_F(CatalogoBase, ElCatalogoQueSeEntregaEsValidoYCarga) {
    const auto texto = leerCatalogoComprimido(QString::fromUtf8(POS_ASSET_CATALOGO));
    ASSERT_TRUE(texto.has_value()) << POS_ASSET_CATALOGO;
    const auto filas = leerCsv(*texto);
    ASSERT_FALSE(filas.empty());
    const QStringList encabezado{u"codigo"_s,    u"nombre"_s,       u"marca"_s, u"contenido"_s,
                                 u"categoria"_s, u"iva_sugerido"_s, u"imagen"_s};
    // The checks below take the cells by position (0 code, 1 name, 5 VAT), so they depend on this
    // exact order.
    EXPECT_EQ(filas.front(), encabezado);
    for (size_t i = 1; i < filas.size(); ++i) {
        const QStringList& f = filas[i];
        // An assertion, because a short row would be indexed out of range below.
        ASSERT_EQ(f.size(), encabezado.size()) << "fila " << i;
        const QString& codigo = f[0];
        bool digitos = !codigo.isEmpty();
        for (QChar c : codigo) {
            digitos = digitos && c >= u'0' && c <= u'9';
        }
        // The lengths are those of EAN-8, UPC-A and EAN-13. Stopping here also keeps non-digits
        // out of the sum.
        ASSERT_TRUE(digitos && (codigo.size() == 8 || codigo.size() == 12 || codigo.size() == 13))
            << codigo.toStdString();
        int suma = 0;
        // Weights 3 and 1 alternate leftwards from the digit beside the check digit, so one loop
        // serves the three lengths. For 2001234012508 the sum is 32, and 10 - 2 gives the final 8.
        for (qsizetype k = 0; k + 1 < codigo.size(); ++k) {
            const int d = codigo[codigo.size() - 2 - k].digitValue();
            suma += k % 2 == 0 ? 3 * d : d;
        }
        // The outer % 10 turns 10 into 0 when the sum is a multiple of ten.
        EXPECT_EQ((10 - suma % 10) % 10, codigo.back().digitValue()) << codigo.toStdString();
        EXPECT_FALSE(f[1].trimmed().isEmpty()) << codigo.toStdString();
        // A blank VAT is allowed, since the load takes it as "16".
        if (!f[5].isEmpty()) {
            EXPECT_NO_THROW(tasaIvaDesdeCodigo(f[5])) << codigo.toStdString();
        }
    }
    // Equality also shows that no row was skipped and no code repeated, as either would leave
    // fewer entries than data rows.
    EXPECT_EQ(base().cargar(*texto), static_cast<qint64>(filas.size() - 1));
    EXPECT_EQ(version(), kVersionCatalogoBase);
}
