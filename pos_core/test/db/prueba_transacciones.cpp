#include "prueba_base.h"

#include "db/hilo_base_datos.h"

#include <QFile>

#include <numeric>

#include <sys/wait.h>
#include <unistd.h>

using namespace pos;
using namespace pos::db;

namespace {

void guardar(BaseDatos& db, const char* clave) {
    db.guardarConfig(QString::fromUtf8(clave), QStringLiteral("1"));
}

bool existe(BaseDatos& db, const char* clave) {
    return db.leerConfig(QString::fromUtf8(clave)).has_value();
}

QByteArray contenido(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(BaseTemporal, PuntoDeGuardadoSeDeshaceDentroDeUnaTransaccionConfirmada) {
    db().transaccion([&] {
        guardar(db(), "antes");
        EXPECT_THROW(db().transaccion([&] {
            EXPECT_EQ(db().profundidadTransaccion(), 2);
            guardar(db(), "dentro");
            throw ErrorEstado(QStringLiteral("falla interna"));
        }),
                     ErrorEstado);
        db().transaccion([&] { guardar(db(), "segundo"); });
        guardar(db(), "despues");
    });
    EXPECT_TRUE(existe(db(), "antes"));
    EXPECT_FALSE(existe(db(), "dentro"));
    EXPECT_TRUE(existe(db(), "segundo"));
    EXPECT_TRUE(existe(db(), "despues"));
    EXPECT_EQ(db().profundidadTransaccion(), 0);
}

TEST_F(BaseTemporal, FallaDeLaTransaccionExternaDeshaceLaInternaYLlegaIntacta) {
    try {
        db().transaccion([&] {
            db().transaccion([&] { guardar(db(), "interna"); });
            throw ErrorArgumento(QStringLiteral("Indica el precio"));
        });
        FAIL();
    } catch (const ErrorArgumento& e) {
        EXPECT_EQ(e.mensaje(), QStringLiteral("Indica el precio"));
    }
    EXPECT_FALSE(existe(db(), "interna"));
    // The connection is usable again and a new transaction starts cleanly.
    EXPECT_EQ(db().transaccion([&] {
        guardar(db(), "luego");
        return 7;
    }),
              7);
    EXPECT_TRUE(existe(db(), "luego"));
}

TEST_F(BaseTemporal, AvisosSoloDespuesDelCommitYNuncaTrasRollback) {
    std::vector<QSet<QString>> avisos;
    db().escucharCambios([&](const QSet<QString>& t) { avisos.push_back(t); });

    db().transaccion([&] {
        guardar(db(), "a");
        db().transaccion([&] { guardar(db(), "b"); });
        EXPECT_TRUE(avisos.empty()) << "nada se anuncia antes del COMMIT";
    });
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(avisos[0], QSet<QString>{QStringLiteral("configuracion")});

    EXPECT_THROW(db().transaccion([&] {
        guardar(db(), "c");
        throw ErrorEstado(QStringLiteral("x"));
    }),
                 ErrorEstado);
    EXPECT_EQ(avisos.size(), 1u);

    // A savepoint that rolled back announces nothing even when its outer transaction commits.
    db().transaccion([&] {
        try {
            db().transaccion([&] {
                guardar(db(), "d");
                throw ErrorEstado(QStringLiteral("x"));
            });
        } catch (const ErrorEstado&) {
        }
    });
    EXPECT_EQ(avisos.size(), 1u);

    // Outside a transaction each write is announced at once; a raw write names its tables.
    guardar(db(), "e");
    EXPECT_EQ(avisos.size(), 2u);
    db().actualizarRaw(QStringLiteral("UPDATE configuracion SET valor = '2' WHERE clave = 'e'"), {},
                       {QStringLiteral("configuracion"), QStringLiteral("productos")});
    ASSERT_EQ(avisos.size(), 3u);
    EXPECT_TRUE(avisos[2].contains(QStringLiteral("productos")));
    db().ejecutar(QStringLiteral("UPDATE configuracion SET valor = '3'"));
    EXPECT_EQ(avisos.size(), 3u);
}

TEST_F(BaseTemporal, UnaBaseNuevaQuedaEnLaVersionActualConLlavesForaneas) {
    EXPECT_EQ(db().seleccionarUna(QStringLiteral("PRAGMA user_version")).valor(0).aEntero(), 7);
    EXPECT_EQ(db().seleccionarUna(QStringLiteral("PRAGMA foreign_keys")).valor(0).aEntero(), 1);
    // Durable settings: a rollback journal synced in full at every commit.
    EXPECT_EQ(db().seleccionarUna(QStringLiteral("PRAGMA journal_mode")).valor(0).aTexto(), QStringLiteral("delete"));
    EXPECT_EQ(db().seleccionarUna(QStringLiteral("PRAGMA synchronous")).valor(0).aEntero(), 2);
    EXPECT_EQ(db().seleccionarUna(QStringLiteral("SELECT COUNT(*) FROM configuracion")).valor(0).aEntero(), 0);
}

TEST_F(BaseTemporal, AperturaFallidaSeInformaATodasLasSentenciasYNoTocaElArchivo) {
    // A file whose first creation step collides with an object that is already there: a stray index named like ours.
    {
        Conexion c(ruta(), ModoApertura::lecturaEscritura);
        c.ejecutarVarias(QStringLiteral("CREATE TABLE otra (x); CREATE INDEX idx_productos_plu ON otra (x);"));
    }
    const QByteArray antes = contenido(ruta());

    BaseDatos db2(ruta());
    QString primero;
    try {
        db2.leerConfig(QStringLiteral("dispositivo_id"));
        FAIL() << "la apertura debió fallar";
    } catch (const ErrorBaseDatos& e) {
        primero = e.aTexto();
        EXPECT_TRUE(primero.contains(QStringLiteral("idx_productos_plu")));
    }
    try {
        db2.guardarConfig(QStringLiteral("x"), QStringLiteral("y"));
        FAIL();
    } catch (const ErrorBaseDatos& e) {
        EXPECT_EQ(e.aTexto(), primero);
    }
    db2.cerrar();
    EXPECT_EQ(contenido(ruta()), antes);

    // Once the cause is gone, the file opens and is created normally.
    {
        Conexion c(ruta(), ModoApertura::lecturaEscritura);
        c.ejecutarVarias(QStringLiteral("DROP INDEX idx_productos_plu;"));
    }
    BaseDatos db3(ruta());
    EXPECT_EQ(db3.seleccionarUna(QStringLiteral("PRAGMA user_version")).valor(0).aEntero(), 7);
}

TEST_F(BaseTemporal, UnArchivoQueNoEsBaseDeDatosFallaConElErrorDeSqlite) {
    {
        QFile f(ruta());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    EXPECT_THROW(db().leerConfig(QStringLiteral("a")), ErrorBaseDatos);
    EXPECT_EQ(contenido(ruta()), QByteArray(4096, 'x'));
}

TEST_F(BaseTemporal, UnCommitSobreviveAlFinAbruptoDelProceso) {
    const pid_t hijo = fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
        BaseDatos otra(ruta());
        otra.transaccion([&] { otra.guardarConfig(QStringLiteral("venta"), QStringLiteral("A-1")); });
        _exit(0); // no destructor, no close
    }
    int estado = 0;
    waitpid(hijo, &estado, 0);
    ASSERT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(db().leerConfig(QStringLiteral("venta")), QStringLiteral("A-1"));
}

TEST_F(BaseTemporal, DosTrabajosAntesDeAbrirAbrenElArchivoUnaSolaVez) {
    // Creating twice would fail: index statements carry no IF NOT EXISTS.
    HiloBaseDatos hilo(std::make_unique<BaseDatos>(ruta()));
    auto a = hilo.ejecutar([](BaseDatos& d) { return d.leerConfig(QStringLiteral("dispositivo_id")); });
    auto b = hilo.ejecutar([](BaseDatos& d) {
        d.guardarConfig(QStringLiteral("serie"), QStringLiteral("A"));
        return d.seleccionarUna(QStringLiteral("PRAGMA user_version")).valor(0).aEntero();
    });
    EXPECT_EQ(a.result(), std::nullopt);
    EXPECT_EQ(b.result(), 7);
}

TEST_F(BaseTemporal, ElHiloCorreEnOrdenDevuelveErroresYNoSeEsperaASiMismo) {
    HiloBaseDatos hilo(std::make_unique<BaseDatos>(ruta()));
    std::vector<int> orden;
    std::vector<QFuture<void>> futuros;
    for (int i = 0; i < 20; ++i) {
        futuros.push_back(hilo.ejecutar([&orden, i](BaseDatos&) { orden.push_back(i); }));
    }
    for (auto& f : futuros) {
        f.waitForFinished();
    }
    std::vector<int> esperado(20);
    std::iota(esperado.begin(), esperado.end(), 0);
    EXPECT_EQ(orden, esperado);

    auto fallo = hilo.ejecutar([](BaseDatos&) -> int { throw ErrorEstado(QStringLiteral("No hay turno")); });
    try {
        fallo.waitForFinished();
        FAIL();
    } catch (const ErrorEstado& e) {
        EXPECT_EQ(e.mensaje(), QStringLiteral("No hay turno"));
    }

    // A job that submits another and waits for it runs it in place instead of waiting on itself.
    auto anidado = hilo.ejecutar([&hilo](BaseDatos&) {
        auto interno = hilo.ejecutar([](BaseDatos& d) { return d.profundidadTransaccion(); });
        return interno.result() + 1;
    });
    EXPECT_EQ(anidado.result(), 1);
}

TEST_F(BaseTemporal, ConsultaVigiladaCorreDeNuevoTrasCadaCommitDeSusTablas) {
    HiloBaseDatos hilo(std::make_unique<BaseDatos>(ruta()));
    std::mutex m;
    std::vector<qint64> vistas;
    const int id = hilo.vigilar({QStringLiteral("configuracion")}, [&](BaseDatos& d) {
        const auto n = d.configuracion().contar(ConfiguracionTable::c::clave);
        std::lock_guard l(m);
        vistas.push_back(n);
    });
    hilo.ejecutar([](BaseDatos& d) {
            d.transaccion([&] {
                guardar(d, "a");
                guardar(d, "b");
            });
        })
        .waitForFinished();
    // A write to another table does not wake it.
    hilo.ejecutar([](BaseDatos& d) {
            d.productos().insertar(ProductosCompanion{.id = QString(36, QLatin1Char('p')),
                                                      .nombre = QStringLiteral("Sal"),
                                                      .precio = qint64{900},
                                                      .actualizadoEn = QStringLiteral("2026-12-14T10:00:00.000Z")});
        })
        .waitForFinished();
    hilo.ejecutar([](BaseDatos& d) { guardar(d, "c"); }).waitForFinished();
    hilo.dejarDeVigilar(id);
    hilo.ejecutar([](BaseDatos& d) { guardar(d, "d"); }).waitForFinished();
    hilo.ejecutar([](BaseDatos&) {}).waitForFinished();
    std::lock_guard l(m);
    EXPECT_EQ(vistas, (std::vector<qint64>{0, 2, 3}));
}
