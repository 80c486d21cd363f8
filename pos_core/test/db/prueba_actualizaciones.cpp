#include "base_antigua.h"
#include "filas_prueba.h"

#include "db/esquema.h"
#include "db/tabla_bd.h"
#include "db/tablas.h"
#include "dominio/errores.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

using namespace pos::db;
using prueba::s;

namespace {

QByteArray leerArchivo(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int versionDe(const QString& ruta) {
    Conexion c(ruta, ModoApertura::soloLectura);
    return static_cast<int>(c.consultar(QStringLiteral("PRAGMA user_version")).at(0).valor(0).aEntero());
}

class Actualizacion : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString ruta(const QString& nombre = QStringLiteral("pos.sqlite")) const { return m_dir.filePath(nombre); }

    // The schema of a file that this version of the till creates.
    prueba::FirmaEsquema firmaNueva() {
        BaseDatos nueva(ruta(QStringLiteral("nueva.sqlite")));
        return prueba::firmaEsquema(nueva.conexion());
    }

    QTemporaryDir m_dir;
};

class DesdeVersion : public Actualizacion, public ::testing::WithParamInterface<int> {};

const QRegularExpression kId(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
const QRegularExpression kInstante(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}Z$"));

} // namespace

TEST_P(DesdeVersion, LlegaALaVersionActualConElEsquemaDeUnArchivoNuevoYSusFilas) {
    const int version = GetParam();
    prueba::escribirBaseAntigua(ruta(), version);
    std::map<std::string, std::vector<std::string>> antes;
    std::multiset<std::pair<std::string, std::string>> catalogo;
    {
        Conexion c(ruta(), ModoApertura::soloLectura);
        antes = prueba::volcado(c, version);
        for (const TablaSalida t : kTablasCatalogo) {
            for (const auto& f : c.consultar(QStringLiteral("SELECT id FROM ") + codigo(t))) {
                catalogo.insert({s(codigo(t)), s(f.texto(QStringLiteral("id")))});
            }
        }
    }

    BaseDatos db(ruta());
    EXPECT_EQ(db.seleccionarUna(QStringLiteral("PRAGMA user_version")).valor(0).aEntero(), kVersionEsquema);
    EXPECT_EQ(db.seleccionarUna(QStringLiteral("PRAGMA foreign_keys")).valor(0).aEntero(), 1);
    // The older file's rollback journal gives way to the write-ahead log once the upgrade has committed.
    EXPECT_EQ(db.seleccionarUna(QStringLiteral("PRAGMA journal_mode")).valor(0).aTexto(), QStringLiteral("wal"));
    auto& c = db.conexion();
    EXPECT_EQ(prueba::firmaEsquema(c), firmaNueva());

    // Every row stays as it was; the outbox only grows.
    const auto despues = prueba::volcado(c, version);
    for (const auto& [tabla, filas] : antes) {
        const auto& ahora = despues.at(tabla);
        ASSERT_GE(ahora.size(), filas.size()) << tabla;
        EXPECT_TRUE(std::equal(filas.begin(), filas.end(), ahora.begin())) << tabla;
        if (tabla != "bandeja_salida") {
            EXPECT_EQ(ahora.size(), filas.size()) << tabla;
        }
    }

    // Files without the triggers queue their whole catalogue once, unsent; the others queue nothing more.
    const auto& bandejaAntes = antes.at("bandeja_salida");
    const auto nuevas =
        db.bandejaSalida().lista(mayor(BandejaSalidaTable::c::rowid, static_cast<qint64>(bandejaAntes.size())));
    std::multiset<std::pair<std::string, std::string>> encoladas;
    std::set<QString> ids;
    for (const auto& f : nuevas) {
        encoladas.insert({s(f.tabla), s(f.registroId)});
        ids.insert(f.id);
        EXPECT_TRUE(kId.match(f.id).hasMatch()) << s(f.id);
        EXPECT_TRUE(kInstante.match(f.creadoEn).hasMatch()) << s(f.creadoEn);
        EXPECT_EQ(f.enviadoEn, std::nullopt);
    }
    if (version < 5) {
        EXPECT_EQ(encoladas, catalogo);
        EXPECT_EQ(ids.size(), nuevas.size());
    } else {
        EXPECT_TRUE(nuevas.empty());
    }

    // Added columns stand after the older ones, in the order of the upgrade steps.
    for (const auto* t : tablasEsquema()) {
        const QString tabla = QString::fromUtf8(t->nombre);
        std::vector<std::string> esperadas;
        // A table that the file lacked is created whole, in declaration order.
        const bool nueva = !prueba::existia(version, tabla);
        for (const auto& col : t->columnas) {
            if (nueva || prueba::existia(version, tabla, QString::fromUtf8(col.sql))) {
                esperadas.push_back(col.sql);
            }
        }
        for (const auto& a : prueba::columnasAgregadas()) {
            if (!nueva && version < a.version && tabla == QLatin1String(a.tabla)) {
                esperadas.push_back(a.columna);
            }
        }
        EXPECT_EQ(prueba::columnasFisicas(c, tabla), esperadas) << s(tabla);
    }

    // Older rows read through the table objects, with the defaults of the columns they did not have.
    prueba::paraCadaTabla([&]<class D>() { EXPECT_NO_THROW(db.tabla<D>().lista()) << D::kTabla; });
    const auto cliente = db.clientes().unica(igual(ClientesTable::c::nombre, QStringLiteral("v0")));
    const auto venta = db.ventas().unica(igual(VentasTable::c::serie, QStringLiteral("v0")));
    const auto producto = db.productos().unica(igual(ProductosTable::c::nombre, QStringLiteral("v0")));
    EXPECT_EQ(venta.adicional, version < 7 ? 0 : 1);
    EXPECT_EQ(producto.gananciaEn, version < 7 ? QStringLiteral("pct") : QStringLiteral("v0"));
    if (version < 6) {
        EXPECT_EQ(venta.recetaMedico, std::nullopt);
        EXPECT_FALSE(producto.antibiotico);
    }
    if (version < 3) {
        EXPECT_EQ(cliente.tipo, QStringLiteral("persona"));
        EXPECT_EQ(cliente.domicilio, std::nullopt);
        EXPECT_EQ(cliente.notas, std::nullopt);
        EXPECT_FALSE(producto.precioLibre);
    }

    // The catalogue triggers work on the upgraded file: the product was queued once (by the upgrade, or by the
    // trigger of its insert) and its update queues it again.
    db.productos().actualizar(ProductosCompanion{.precio = qint64{990}}, igual(ProductosTable::c::id, producto.id));
    EXPECT_EQ(db.bandejaSalida().contar(BandejaSalidaTable::c::id,
                                        igual(BandejaSalidaTable::c::registroId, producto.id) &&
                                            igual(BandejaSalidaTable::c::tabla, QStringLiteral("productos"))),
              2);
}

INSTANTIATE_TEST_SUITE_P(Versiones, DesdeVersion, ::testing::Range(1, kVersionEsquema));

// A step that fails half way leaves the file byte for byte as it was; once the cause is gone, the file opens.
TEST_F(Actualizacion, UnPasoQueFallaDejaElArchivoIntacto) {
    prueba::escribirBaseAntigua(ruta(), 1);
    {
        // The last column of the last step already exists: every earlier step and statement runs before the failure.
        Conexion c(ruta(), ModoApertura::lecturaEscritura);
        c.ejecutarVarias(QStringLiteral("ALTER TABLE \"ventas\" ADD COLUMN \"receta_paciente\" TEXT NULL;"));
    }
    const QByteArray bytes = leerArchivo(ruta());

    {
        BaseDatos db(ruta());
        QString primero;
        try {
            db.leerConfig(QStringLiteral("serie"));
            ADD_FAILURE() << "la apertura no falló";
        } catch (const pos::ErrorBaseDatos& e) {
            primero = e.mensaje();
            EXPECT_TRUE(primero.contains(QStringLiteral("duplicate column name: receta_paciente"))) << s(primero);
        }
        // Every later statement fails with the same error.
        try {
            db.seleccionar(QStringLiteral("SELECT 1"));
            ADD_FAILURE() << "la segunda sentencia no falló";
        } catch (const pos::ErrorBaseDatos& e) {
            EXPECT_EQ(e.mensaje(), primero);
        }
    }
    EXPECT_EQ(leerArchivo(ruta()), bytes);
    EXPECT_FALSE(QFile::exists(ruta() + QStringLiteral("-journal")));
    EXPECT_EQ(versionDe(ruta()), 1);

    {
        Conexion c(ruta(), ModoApertura::lecturaEscritura);
        c.ejecutarVarias(QStringLiteral("ALTER TABLE ventas DROP COLUMN receta_paciente;"));
    }
    BaseDatos db(ruta());
    EXPECT_EQ(db.seleccionarUna(QStringLiteral("PRAGMA user_version")).valor(0).aEntero(), kVersionEsquema);
    EXPECT_EQ(prueba::firmaEsquema(db.conexion()), firmaNueva());
    EXPECT_EQ(db.bandejaSalida().contar(BandejaSalidaTable::c::id, noEsNulo(BandejaSalidaTable::c::id)),
              2 + 19); // its own two rows, and one per catalogue row: two in each of the nine tables, one more product
}

TEST_F(Actualizacion, UnArchivoDeUnaVersionPosteriorSeRechazaSinTocarlo) {
    {
        BaseDatos db(ruta());
        db.guardarConfig(QStringLiteral("serie"), QStringLiteral("A"));
    }
    {
        Conexion c(ruta(), ModoApertura::lecturaEscritura);
        c.ejecutarVarias(QStringLiteral("PRAGMA user_version = 11;"));
    }
    const QByteArray bytes = leerArchivo(ruta());
    for (const auto modo : {ModoApertura::lecturaEscritura, ModoApertura::soloLectura}) {
        BaseDatos db(ruta(), modo);
        try {
            db.leerConfig(QStringLiteral("serie"));
            ADD_FAILURE() << "se abrió un archivo de la versión 11";
        } catch (const pos::ErrorEstado& e) {
            EXPECT_EQ(e.mensaje(),
                      QStringLiteral("La base de datos es de la versión 11, más nueva que la que conoce este "
                                     "programa (10): actualiza Quorvel POS para abrirla."));
        }
    }
    EXPECT_EQ(leerArchivo(ruta()), bytes);
}

TEST_F(Actualizacion, AbrirSoloParaLeerNuncaCreaNiActualizaNiEscribe) {
    prueba::escribirBaseAntigua(ruta(), 3);
    const QByteArray bytes = leerArchivo(ruta());
    {
        BaseDatos db(ruta(), ModoApertura::soloLectura);
        EXPECT_EQ(db.seleccionarUna(QStringLiteral("SELECT COUNT(id) AS n FROM ventas")).entero(QStringLiteral("n")),
                  2);
        EXPECT_EQ(db.seleccionarUna(QStringLiteral("PRAGMA user_version")).valor(0).aEntero(), 3);
        EXPECT_THROW(db.guardarConfig(QStringLiteral("serie"), QStringLiteral("B")), pos::ErrorBaseDatos);
        EXPECT_THROW(db.crearDisparadoresCatalogo(), pos::ErrorBaseDatos);
        db.cerrar();
    }
    EXPECT_EQ(leerArchivo(ruta()), bytes);

    const QString faltante = ruta(QStringLiteral("no_existe.sqlite"));
    BaseDatos db(faltante, ModoApertura::soloLectura);
    EXPECT_THROW(db.seleccionar(QStringLiteral("SELECT 1")), pos::ErrorBaseDatos);
    EXPECT_FALSE(QFile::exists(faltante));
}
