#include "servicios/fixture_servicios.h"

#include "catalogo/importacion.h"
#include "dominio/dinero.h"

using namespace pos;
using namespace pos::db;
using namespace Qt::StringLiterals;

namespace {

class Importacion : public ServiciosPrueba {
protected:
    void SetUp() override {
        ServiciosPrueba::SetUp();
        m_dueno = sesion(Rol::dueno);
    }
    ResultadoImportacion importar(const QString& texto, bool actualizar = false) {
        return importarProductos(db(), m_dueno, texto, actualizar);
    }
    std::optional<Producto> conCodigo(const QString& codigo) {
        return db().productos().unicaONinguna(igual(ProductosTable::c::codigoBarras, codigo));
    }
    Producto conNombre(const QString& nombre) {
        return db().productos().unica(igual(ProductosTable::c::nombre, nombre));
    }
    qint64 productos() { return contar(u"SELECT COUNT(*) FROM productos"_s); }

    Sesion m_dueno;
};

using Errores = std::vector<std::pair<int, QString>>;

} // namespace

TEST(ValoresDeImportacion, DineroCantidadImpuestosYUnidad) {
    const std::vector<std::pair<QString, std::optional<qint64>>> dinero{
        {u"$1,234.50"_s, 123450},
        {u"1234.5"_s, 123450},
        {u"1234,50"_s, 123450},
        {u"$ 12"_s, 1200},
        {u"1,234,567"_s, 123456700},
        {u"1,5"_s, 150},
        {u"12.505"_s, std::nullopt},
        {u"-3"_s, std::nullopt},
        {u"0"_s, 0},
        {u"1,234x"_s, std::nullopt},
        {u"abc"_s, std::nullopt},
        {u""_s, std::nullopt},
        {u"92233720368547757"_s, 9223372036854775700},
        {u"92233720368547758"_s, std::nullopt},
        {u"99999999999999999999"_s, std::nullopt},
    };
    for (const auto& [texto, valor] : dinero) {
        EXPECT_EQ(leerDinero(texto), valor) << texto.toStdString();
    }
    const std::vector<std::pair<QString, std::optional<qint64>>> cantidades{
        {u"1,500"_s, 1500},
        {u"-0.5"_s, -500},
        {u"10"_s, 10000},
        {u"2.25"_s, 2250},
        {u"1.2345"_s, std::nullopt},
        {u"1,000.5"_s, std::nullopt},
        {u"x"_s, std::nullopt},
        {u"9223372036854774"_s, 9223372036854774000},
        {u"9223372036854775"_s, std::nullopt},
    };
    for (const auto& [texto, valor] : cantidades) {
        EXPECT_EQ(leerCantidad(texto), valor) << texto.toStdString();
    }
    const std::vector<std::pair<QString, std::optional<QString>>> ivas{
        {u"16%"_s, u"16"_s},       {u"0.16"_s, u"16"_s},     {u""_s, u"16"_s},      {u" 8 % "_s, u"8"_s},
        {u"0.08"_s, u"8"_s},       {u"0"_s, u"0"_s},         {u"E"_s, u"exento"_s}, {u"Exento"_s, u"exento"_s},
        {u"16.0"_s, std::nullopt}, {u"iva"_s, std::nullopt},
    };
    for (const auto& [texto, valor] : ivas) {
        EXPECT_EQ(leerIva(texto), valor) << texto.toStdString();
    }
    const std::vector<std::pair<QString, std::optional<int>>> ieps{
        {u"8"_s, 800},
        {u"8%"_s, 800},
        {u"8,0"_s, 800},
        {u""_s, 0},
        {u"26.5"_s, 2650},
        {u"1.005"_s, 101},
        {u"1.004"_s, 100},
        {u".5"_s, 50},
        {u"abc"_s, std::nullopt},
        {u"-8"_s, std::nullopt},
        {u"1e3"_s, std::nullopt},
        {u"."_s, std::nullopt},
        {u"1000000"_s, 100000000},
        {u"1000000.01"_s, std::nullopt},
        {u"99999999999999999999999"_s, std::nullopt},
    };
    for (const auto& [texto, valor] : ieps) {
        EXPECT_EQ(leerIeps(texto), valor) << texto.toStdString();
    }
    const std::vector<std::pair<QString, std::optional<QString>>> unidades{
        {u""_s, u"pieza"_s}, {u"PZA"_s, u"pieza"_s}, {u"Kilo"_s, u"kg"_s},
        {u"lt"_s, u"l"_s},   {u"Metro"_s, u"m"_s},   {u"caja"_s, std::nullopt},
    };
    for (const auto& [texto, valor] : unidades) {
        EXPECT_EQ(leerUnidad(texto), valor) << texto.toStdString();
    }
}

TEST_F(Importacion, GuardaLasFilasBuenasYReportaLasMalasConSuNumero) {
    const auto r = importar(u"Nombre;Precio Venta;Código;Costo;IVA;IEPS;Unidad;Mínimo;Existencia;Notas\n"
                            u"Refresco 600 ml;$18,50;7501000000001;12.40;16%;8;pza;6;10;frío\n"
                            u"Jamón;12.505;;;;;;;\n"
                            u"\n"
                            u"Queso;90;;;16.0;;;;\n"
                            u"Chiles;25;;;;;caja;;\n"
                            u" ;10;;;;;;;\n"
                            u"Azúcar;30;;abc;;;;;\n"
                            u"Sal;8;;;;abc;;;\n"
                            u"Café;80;;;;-8;;;\n"
                            u"Arroz;99999999999999999999;;;;;;;\n"
                            u"Frijol;28;;;;;;x;\n"
                            u"Aceite;45;;;;;;;1.2345\n"
                            u"Harina;0;;;;;;;\n"
                            u"Tortilla;22;;;0;;kg;;-0.5\n"
                            u"Pan;3\n"_s);
    EXPECT_EQ(r.creados, 3);
    EXPECT_EQ(r.actualizados, 0);
    EXPECT_EQ(r.sinCambios, 0);
    const Errores esperados{
        {3, u"precio inválido \"12.505\""_s},
        {4, u"IVA desconocido \"16.0\""_s},
        {5, u"unidad desconocida \"caja\""_s},
        {6, u"falta el nombre"_s},
        {7, u"costo inválido"_s},
        {8, u"IEPS inválido"_s},
        {9, u"IEPS inválido"_s},
        {10, u"precio inválido \"99999999999999999999\""_s},
        {11, u"mínimo inválido"_s},
        {12, u"existencia inválida"_s},
        {13, u"precio inválido \"0\""_s},
    };
    EXPECT_EQ(r.errores, esperados);
    EXPECT_EQ(r.aTexto(), u"3 creados, 0 actualizados, 0 sin cambios, 11 con error"_s);
    EXPECT_EQ(productos(), 3);

    const Producto refresco = conNombre(u"Refresco 600 ml"_s);
    EXPECT_EQ(refresco.codigoBarras, u"7501000000001"_s);
    EXPECT_EQ(refresco.precio, 1850);
    EXPECT_EQ(refresco.costo, 1240);
    EXPECT_EQ(refresco.tasaIva, u"16"_s);
    EXPECT_EQ(refresco.tasaIepsPb, 800);
    EXPECT_EQ(refresco.unidad, u"pieza"_s);
    EXPECT_EQ(refresco.stockMinimo, 6000);
    const Producto tortilla = conNombre(u"Tortilla"_s);
    EXPECT_EQ(tortilla.codigoBarras, std::nullopt);
    EXPECT_EQ(tortilla.unidad, u"kg"_s);
    EXPECT_EQ(tortilla.tasaIva, u"0"_s);
    const Producto pan = conNombre(u"Pan"_s); // a short row reads its missing cells as empty
    EXPECT_EQ(pan.precio, 300);
    EXPECT_EQ(pan.costo, 0);

    // Opening stock: one "inicial" movement per product with stock other than 0, negative included.
    const auto movimientos = db().movimientos().lista({}, {asc(MovimientosTable::c::rowid)});
    ASSERT_EQ(movimientos.size(), 2u);
    EXPECT_EQ(movimientos[0].productoId, refresco.id);
    EXPECT_EQ(movimientos[0].tipo, u"inicial"_s);
    EXPECT_EQ(movimientos[0].cantidad, 10000);
    EXPECT_EQ(movimientos[0].documentoTipo, std::nullopt);
    EXPECT_EQ(movimientos[0].loteId, std::nullopt);
    EXPECT_EQ(movimientos[1].productoId, tortilla.id);
    EXPECT_EQ(movimientos[1].cantidad, -500);
}

TEST_F(Importacion, ArchivosSinFilasOSinColumnasObligatorias) {
    EXPECT_EQ(importar(QString()), ResultadoImportacion{});
    EXPECT_EQ(importar(u"Nombre,Precio\n"_s), ResultadoImportacion{});
    EXPECT_EQ(importar(u"Nombre,Precio\n"_s).aTexto(), u"0 creados, 0 actualizados, 0 sin cambios"_s);
    const auto r = importar(u"nombre,costo\nPan,3\n"_s);
    EXPECT_EQ(r.errores, (Errores{{1, u"El archivo necesita las columnas \"nombre\" y \"precio\""_s}}));
    EXPECT_EQ(r.creados, 0);
    EXPECT_EQ(productos(), 0);
}

TEST_F(Importacion, CodigosExistentesSeDejanOSeActualizan) {
    producto(u"Leche"_s, 2500, [](ProductosCompanion& p) {
        p.codigoBarras = u"111"_s;
        p.costo = 1900;
        p.stockMinimo = 4000;
    });
    producto(u"Huevo"_s, 4000, [](ProductosCompanion& p) {
        p.codigoBarras = u"222"_s;
        p.activo = false;
        p.costo = 3000;
    });

    // Left alone: existing codes count as unchanged; rows without a code always create.
    auto r = importar(u"codigo,nombre,precio,unidad\n111,Leche nueva,30,\n,Pan,3,\n,Pan,3,\n222,Huevo,50,caja\n"_s);
    EXPECT_EQ(r.sinCambios, 1);
    EXPECT_EQ(r.creados, 2);
    EXPECT_EQ(r.errores, (Errores{{5, u"unidad desconocida \"caja\""_s}}));
    EXPECT_EQ(conCodigo(u"111"_s)->nombre, u"Leche"_s);
    EXPECT_EQ(productos(), 4);

    // Updated from a file without cost and minimum columns: name and price change, cost and minimum stay.
    r = importar(u"codigo;nombre;precio\n111;Leche entera;30\n222;Huevo 12;55\n"_s, true);
    EXPECT_EQ(r.actualizados, 2);
    EXPECT_TRUE(r.errores.empty());
    auto p = *conCodigo(u"111"_s);
    EXPECT_EQ(p.nombre, u"Leche entera"_s);
    EXPECT_EQ(p.precio, 3000);
    EXPECT_EQ(p.costo, 1900);
    EXPECT_EQ(p.stockMinimo, 4000);
    EXPECT_EQ(conCodigo(u"222"_s)->costo, 3000);
    EXPECT_FALSE(conCodigo(u"222"_s)->activo); // a retired product is updated, not revived

    // With the columns, their cells are written (an empty cell writes 0); the unit, VAT and stock are not used.
    r = importar(u"codigo,nombre,precio,costo,minimo,existencia,iva\n"
                 u"111,Leche,31,20.5,2,50,0\n"
                 u"222,Huevo,56,,,,\n"
                 u"222,Huevo,56,1,-1,,\n"_s,
                 true);
    EXPECT_EQ(r.actualizados, 2);
    EXPECT_EQ(r.errores, (Errores{{4, u"Precio, costo o mínimo inválidos"_s}}));
    p = *conCodigo(u"111"_s);
    EXPECT_EQ(p.costo, 2050);
    EXPECT_EQ(p.stockMinimo, 2000);
    EXPECT_EQ(p.tasaIva, u"16"_s);
    EXPECT_EQ(conCodigo(u"222"_s)->costo, 0);
    EXPECT_EQ(conCodigo(u"222"_s)->stockMinimo, 0);
    EXPECT_EQ(contar(u"SELECT COUNT(*) FROM movimientos"_s), 0);
}

TEST_F(Importacion, SinPermisoOArchivoQueNoEsUtf8NoSeLeeNada) {
    EXPECT_THROW(importarProductos(db(), sesion(Rol::cajero, u"Luis"_s), u"nombre,precio\nPan,3\n"_s, false),
                 SinPermiso);
    esperarError<ErrorFormato>(
        [&] { importarProductos(db(), m_dueno, QByteArray("nombre,precio\nPan,3\nJam\xF3n,90\n"), false); },
        u"El archivo no está en UTF-8: guárdalo como CSV UTF-8 e inténtalo de nuevo"_s);
    EXPECT_EQ(productos(), 0);
    const auto r = importarProductos(db(), m_dueno, QByteArray("\xEF\xBB\xBFnombre,precio\nJam\xC3\xB3n,90\n"), false);
    EXPECT_EQ(r.creados, 1);
    EXPECT_EQ(conNombre(u"Jamón"_s).precio, 9000);
}

TEST_F(Importacion, UnaFilaConErrorNoDejaNadaGuardado) {
    // A stock past what the till holds refuses the row before its product is written.
    const QString texto = u"nombre,precio,codigo,existencia\nPan,5,,100000000\nLeche,25,111,100000000\nSal,8,,2\n"_s;
    const QString mensaje = errorDe<ErrorArgumento>([] { exigirCantidad(100000000000); });
    const auto r = importar(texto);
    EXPECT_EQ(r.errores, (Errores{{2, mensaje}, {3, mensaje}}));
    EXPECT_EQ(r.creados, 1);
    EXPECT_EQ(productos(), 1);
    EXPECT_EQ(contar(u"SELECT COUNT(*) FROM movimientos"_s), 1);
    // Imported again, the rows are refused again rather than found "sin cambios".
    const auto otra = importar(u"nombre,precio,codigo,existencia\nLeche,25,111,100000000\n"_s);
    EXPECT_EQ(otra.errores, (Errores{{2, mensaje}}));
    EXPECT_EQ(otra.sinCambios, 0);
    EXPECT_EQ(conCodigo(u"111"_s), std::nullopt);
}

TEST_F(Importacion, UnTextoDemasiadoLargoDetieneLaImportacionNombrandoFilaYColumna) {
    const QString nombre200(200, QLatin1Char('n'));
    const QString codigo64(64, QLatin1Char('7'));
    struct Caso {
        QString fila;
        QString mensaje;
    };
    const std::vector<Caso> casos{
        {QString(201, QLatin1Char('n')) + u";10;1;5"_s,
         u"Se detuvo la importación en la fila 4: el texto de la columna \"Descripción\" tiene 201 caracteres y "
         u"caben 200. Las filas anteriores quedaron guardadas."_s},
        {u"Jamón;10;"_s + QString(65, QLatin1Char('7')) + u";5"_s,
         u"Se detuvo la importación en la fila 4: el texto de la columna \"Código de barras\" tiene 65 caracteres "
         u"y caben 64. Las filas anteriores quedaron guardadas."_s},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.mensaje.toStdString());
        db().ejecutar(u"DELETE FROM existencias"_s);
        db().ejecutar(u"DELETE FROM movimientos"_s);
        db().ejecutar(u"DELETE FROM productos"_s);
        const QString texto = u"Descripción;Precio;Código de barras;Existencia\n"_s + nombre200 + u";10;"_s + codigo64 +
                              u";1\nSal;8;;2\n"_s + caso.fila + u"\nAzúcar;30;;3\n"_s;
        ImportacionProductos importacion(m_dueno, texto, false);
        esperarError<ErrorArgumento>(
            [&] {
                while (importacion.avanzar(db())) {
                }
            },
            caso.mensaje);
        EXPECT_TRUE(importacion.terminada());
        EXPECT_EQ(contar(u"PRAGMA wal_autocheckpoint"_s), 1000);
        // The rows before it stay, each with its stock; nothing of it or after it is stored.
        EXPECT_EQ(importacion.resultado().creados, 2);
        EXPECT_EQ(productos(), 2);
        EXPECT_EQ(conNombre(nombre200).codigoBarras, codigo64);
        EXPECT_EQ(contar(u"SELECT COUNT(*) FROM movimientos"_s), 2);
    }
}

TEST_F(Importacion, VaPorPasosQueDejanLaBaseLibreEntreUnoYOtro) {
    const int filas = 120;
    QString texto = u"nombre,precio,existencia\n"_s;
    for (int i = 0; i < filas; ++i) {
        texto += u"Producto %1,%2,1\n"_s.arg(i).arg(10 + i % 7);
    }
    // On a clock that stands still the steps are of 50 rows, whatever the machine's load.
    ImportacionProductos importacion(m_dueno, texto, false, 50, [] { return std::chrono::nanoseconds(0); });
    int pasos = 0;
    double avance = 0;
    while (importacion.avanzar(db())) {
        ++pasos;
        EXPECT_GT(importacion.avance(), avance);
        avance = importacion.avance();
        EXPECT_LT(avance, 1.0);
        // Between two steps the till's sales wait for the disk again (synchronous FULL), and another connection
        // writes at once: no step keeps the file locked.
        EXPECT_EQ(contar(u"PRAGMA synchronous"_s), 2);
        BaseDatos otra(ruta());
        otra.ejecutar(u"PRAGMA busy_timeout = 0"_s);
        otra.guardarConfig(u"prueba"_s, QString::number(pasos));
    }
    EXPECT_EQ(pasos, 2);
    // The log's copies, on a thread of their own while the import ran, are the till's own again.
    EXPECT_EQ(contar(u"PRAGMA wal_autocheckpoint"_s), 1000);
    EXPECT_EQ(importacion.avance(), 1.0);
    EXPECT_EQ(importacion.filasHechas(), filas);
    EXPECT_EQ(importacion.resultado().creados, filas);
    EXPECT_EQ(productos(), filas);
    EXPECT_EQ(contar(u"SELECT COUNT(*) FROM movimientos"_s), filas);
}

// A step ends when its time is spent: the rows it read, and the writing and the commit still ahead of it as long as
// they took in the steps before, fit in 25 ms, however many rows a step may hold. On a clock the test moves itself:
// so many milliseconds for each row read, for each product written and for each commit.
TEST_F(Importacion, CadaPasoCabeEnSuTiempo) {
    struct Caso {
        const char* nombre;
        int leer, escribir, confirmar;
        int primerPaso, otrosPasos; // the rows of the first step (nothing measured yet) and of the next ones
    };
    const Caso casos[] = {
        // Rows read at 0, 4, … 24 ms: the eighth would start at 28.
        {"leer", 4, 0, 0, 7, 7},
        // The next steps count 3 ms more to write each row read: 7 rows, 6 × (1 + 3) ms before the last.
        {"escribir", 1, 3, 0, 25, 7},
        // The next steps keep 15 ms for their commit: 10 rows, 9 × 1 ms + 15 ms before the last.
        {"confirmar", 1, 0, 15, 25, 10},
    };
    const int filas = 80;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        QString texto = u"nombre,precio,existencia\n"_s;
        for (int i = 0; i < filas; ++i) {
            texto += u"%1 %2,%3,1\n"_s.arg(QString::fromUtf8(caso.nombre)).arg(i).arg(10 + i % 7);
        }
        const qint64 antes = productos();
        // Another connection sees the products once they are committed: each time it sees more, a commit has ended.
        BaseDatos otra(ruta());
        qint64 confirmados = antes;
        int confirmaciones = 0;
        const ImportacionProductos* leida = nullptr;
        const Cronometro cronometro = [&]() -> std::chrono::nanoseconds {
            const qint64 vistos = otra.seleccionarUna(u"SELECT COUNT(*) FROM productos"_s).valor(0).aEntero();
            if (vistos != confirmados) {
                confirmados = vistos;
                ++confirmaciones;
            }
            const qint64 ms = qint64{caso.leer} * (leida ? leida->filasHechas() : 0) +
                              caso.escribir * (productos() - antes) + qint64{caso.confirmar} * confirmaciones;
            return std::chrono::milliseconds(ms);
        };
        ImportacionProductos importacion(m_dueno, texto, false, ImportacionProductos::kFilasPorPaso, cronometro);
        leida = &importacion;
        std::vector<int> porPaso;
        bool sigue = true;
        while (sigue) {
            const int hechas = importacion.filasHechas();
            sigue = importacion.avanzar(db());
            porPaso.push_back(importacion.filasHechas() - hechas);
        }
        ASSERT_EQ(importacion.resultado().creados, filas);
        ASSERT_GE(porPaso.size(), 3u);
        EXPECT_EQ(porPaso.front(), caso.primerPaso);
        for (size_t i = 1; i + 1 < porPaso.size(); ++i) {
            EXPECT_EQ(porPaso[i], caso.otrosPasos) << "paso " << i + 1;
        }
        EXPECT_LE(porPaso.back(), caso.otrosPasos);
    }
}

TEST_F(Importacion, ElDiscoLlenoALaMitadDejaCadaFilaEnteraONada) {
    QString texto = u"nombre,precio,existencia\n"_s;
    for (int i = 0; i < 3000; ++i) {
        texto += u"Producto con un nombre largo para llenar páginas %1,%2,%3\n"_s.arg(i).arg(10 + i % 7).arg(1 + i % 5);
    }
    const qint64 paginas = contar(u"PRAGMA page_count"_s);
    db().ejecutar(u"PRAGMA max_page_count = %1"_s.arg(paginas + 150));
    ImportacionProductos importacion(m_dueno, texto, false, 100);
    const QString mensaje = errorDe<ErrorBaseDatos>([&] {
        while (importacion.avanzar(db())) {
        }
    });
    EXPECT_EQ(mensaje, u"El disco está lleno: libera espacio y vuelve a intentarlo."_s);
    EXPECT_EQ(contar(u"PRAGMA wal_autocheckpoint"_s), 1000);
    db().ejecutar(u"PRAGMA max_page_count = 1073741823"_s);
    // What was stored is what the result counts, and every stored product has its opening stock.
    EXPECT_GT(productos(), 0);
    EXPECT_LT(productos(), 3000);
    EXPECT_EQ(importacion.resultado().creados, productos());
    EXPECT_EQ(contar(u"SELECT COUNT(*) FROM productos p WHERE NOT EXISTS (SELECT 1 FROM movimientos m WHERE "
                     u"m.producto_id = p.id AND m.tipo = 'inicial')"_s),
              0);
    EXPECT_EQ(contar(u"SELECT COUNT(*) FROM movimientos"_s), productos());
}

TEST_F(Importacion, UnCodigoRepetidoEnElArchivoODosProductosConElMismoCodigo) {
    // A code that an earlier row of the same file created is found like any stored one.
    auto r = importar(u"codigo,nombre,precio\n111,Pan,3\n111,Pan integral,4\n"_s);
    EXPECT_EQ(r.creados, 1);
    EXPECT_EQ(r.sinCambios, 1);
    r = importar(u"codigo,nombre,precio\n222,Sal,8\n222,Sal de mar,9\n"_s, true);
    EXPECT_EQ(r.creados, 1);
    EXPECT_EQ(r.actualizados, 1);
    EXPECT_EQ(conCodigo(u"222"_s)->nombre, u"Sal de mar"_s);
    EXPECT_EQ(conCodigo(u"222"_s)->precio, 900);

    // Two products sharing a code (two tills before they synchronised) stop the import at that row.
    producto(u"Leche"_s, 2500, [](ProductosCompanion& p) { p.codigoBarras = u"333"_s; });
    producto(u"Leche light"_s, 2600, [](ProductosCompanion& p) { p.codigoBarras = u"333"_s; });
    const qint64 antes = productos();
    ImportacionProductos importacion(m_dueno, u"codigo,nombre,precio\n,Arroz,20\n333,Leche,30\n,Frijol,25\n"_s, true);
    esperarError<ErrorArgumento>(
        [&] {
            while (importacion.avanzar(db())) {
            }
        },
        u"Se detuvo la importación en la fila 3: dos productos tienen el código 333; deja el código en uno solo. Las "
        u"filas anteriores quedaron guardadas."_s);
    EXPECT_EQ(importacion.resultado().creados, 1);
    EXPECT_EQ(productos(), antes + 1);
}
