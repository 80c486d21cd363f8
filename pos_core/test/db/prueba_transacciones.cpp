#include "prueba_base.h"

#include "hijo_sin_root.h"

#include "db/copias_registro.h"
#include "db/esquema.h"
#include "db/hilo_base_datos.h"
#include "db/puntos_de_control.h"
#include "dominio/ids.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <numeric>

#include <csignal>
#include <sqlite3.h>
#include <sys/stat.h>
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

qint64 numero(BaseDatos& db, const char* sql) {
    return db.seleccionarUna(QString::fromUtf8(sql)).valor(0).aEntero();
}

QStringList archivosEn(const QString& carpeta) {
    return QDir(carpeta).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A sale row of folio n, written by raw statements under a shift made by `turnoDePrueba`.
void venta(BaseDatos& db, const QString& turno, qint64 n) {
    db.ejecutar(QStringLiteral("INSERT INTO ventas (id, dispositivo_id, turno_id, usuario_id, serie, folio, fecha, "
                               "subtotal, ieps, iva, total) VALUES (?, ?, ?, ?, 'A', ?, "
                               "'2026-12-14T16:00:00.000Z', 862, 0, 138, 1000)"),
                {nuevoId(), QString(36, QLatin1Char('d')), turno, QString(36, QLatin1Char('u')), n});
}

QString turnoDePrueba(BaseDatos& db) {
    const QString id = nuevoId();
    db.turnos().insertar(TurnosCompanion{.id = id,
                                         .dispositivoId = QString(36, QLatin1Char('d')),
                                         .usuarioId = QString(36, QLatin1Char('u')),
                                         .abiertoEn = QStringLiteral("2026-12-14T16:00:00.000Z"),
                                         .fondoInicial = qint64{0}});
    return id;
}

// The code, the message and the text form of a database error, as one text that crosses a pipe.
QByteArray comoTexto(const ErrorBaseDatos& e) {
    return QString::number(e.codigo()).toUtf8() + '\n' + e.mensaje().toUtf8() + '\n' + e.aTexto().toUtf8();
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
    EXPECT_EQ(db().seleccionarUna(QStringLiteral("PRAGMA user_version")).valor(0).aEntero(), kVersionEsquema);
    EXPECT_EQ(db().seleccionarUna(QStringLiteral("PRAGMA foreign_keys")).valor(0).aEntero(), 1);
    // Durable settings: a write-ahead log synced in full at every commit.
    EXPECT_EQ(db().seleccionarUna(QStringLiteral("PRAGMA journal_mode")).valor(0).aTexto(), QStringLiteral("wal"));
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
    EXPECT_EQ(db3.seleccionarUna(QStringLiteral("PRAGMA user_version")).valor(0).aEntero(), kVersionEsquema);
}

TEST_F(BaseTemporal, UnArchivoQueNoEsBaseDeDatosFallaConElErrorDeSqlite) {
    {
        QFile f(ruta());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    try {
        db().leerConfig(QStringLiteral("a"));
        FAIL();
    } catch (const ErrorBaseDatos& e) {
        EXPECT_EQ(e.codigo(), SQLITE_NOTADB);
        EXPECT_EQ(e.mensaje(), QStringLiteral("El archivo no es una base de datos de Quorvel POS, o está dañado."));
        EXPECT_EQ(e.aTexto(), e.mensaje() + QStringLiteral(" (SqliteException(26): file is not a database)"));
    }
    EXPECT_EQ(contenido(ruta()), QByteArray(4096, 'x'));
    EXPECT_EQ(archivosEn(m_dir.path()), QStringList{QStringLiteral("pos.sqlite")});
}

// SQLite rolls the whole transaction back by itself when a write finds the file full. Whatever the unit writes after
// that, having caught the error or not, at its own level or an outer one, must not be stored on its own.
TEST_F(BaseTemporal, UnaUnidadQueSqliteDeshizoNoGuardaNadaDeLoQueSigue) {
    struct Caso {
        const char* nombre;
        bool anidada;      // the failing write is inside an inner unit
        bool tragaElError; // the unit also swallows the failure of its next write and ends normally
    };
    const Caso casos[] = {
        {"interna, la externa sigue escribiendo", true, false},
        {"interna, la externa se traga todo", true, true},
        {"en la misma unidad", false, false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const qint64 paginas = numero(db(), "PRAGMA page_count");
        int codigoInterno = 0;
        auto escribirDeMas = [&] {
            // One value larger than the room left: SQLite answers "database or disk is full".
            db().ejecutar(QStringLiteral("PRAGMA max_page_count = %1").arg(paginas));
            db().guardarConfig(QStringLiteral("grande"), QString(100000, QLatin1Char('x')));
        };
        try {
            db().transaccion([&] {
                guardar(db(), "antes");
                try {
                    if (caso.anidada) {
                        db().transaccion([&] {
                            guardar(db(), "dentro");
                            escribirDeMas();
                        });
                    } else {
                        escribirDeMas();
                    }
                } catch (const ErrorBaseDatos& e) {
                    codigoInterno = e.codigo();
                }
                if (caso.tragaElError) {
                    try {
                        guardar(db(), "despues");
                    } catch (const ErrorBaseDatos&) {
                    }
                } else {
                    guardar(db(), "despues");
                }
                db().transaccion([&] { guardar(db(), "otra"); });
            });
            ADD_FAILURE() << "la unidad terminó bien";
        } catch (const ErrorBaseDatos& e) {
            EXPECT_EQ(e.codigo(), SQLITE_FULL);
            EXPECT_EQ(e.mensaje(), QStringLiteral("El disco está lleno: libera espacio y vuelve a intentarlo."));
            EXPECT_EQ(e.textoSqlite(), QStringLiteral("database or disk is full"));
            EXPECT_EQ(e.aTexto(), e.mensaje() + QStringLiteral(" (SqliteException(13): database or disk is full)"));
        }
        EXPECT_EQ(codigoInterno, SQLITE_FULL);
        EXPECT_EQ(db().profundidadTransaccion(), 0);
        db().ejecutar(QStringLiteral("PRAGMA max_page_count = 1073741823"));
        EXPECT_EQ(numero(db(), "SELECT COUNT(*) FROM configuracion"), 0);

        // The next unit runs normally.
        db().transaccion([&] { guardar(db(), "luego"); });
        EXPECT_TRUE(existe(db(), "luego"));
        db().ejecutar(QStringLiteral("DELETE FROM configuracion"));
    }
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

// A writer killed in the middle of a sale that has already spilled pages into the log: the next open finds the file
// whole, with every committed sale and nothing of the one in progress.
TEST_F(BaseTemporal, UnEscritorMuertoAMitadDeUnaVentaDejaElArchivoEnSuUltimaVentaConfirmada) {
    int tubo[2];
    ASSERT_EQ(pipe(tubo), 0);
    const pid_t hijo = fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
        close(tubo[0]);
        try {
            BaseDatos otra(ruta());
            const QString turno = turnoDePrueba(otra);
            for (qint64 n = 1; n <= 25; ++n) {
                otra.transaccion([&] { venta(otra, turno, n); });
                if (write(tubo[1], &n, sizeof n) != sizeof n) {
                    _exit(2);
                }
            }
            // A small page cache makes the open transaction write its pages into the log before any COMMIT.
            otra.ejecutar(QStringLiteral("PRAGMA cache_size = 20"));
            otra.transaccion([&] {
                for (qint64 n = 1000;; ++n) {
                    venta(otra, turno, n);
                    if (n == 6000) {
                        const qint64 enCurso = 0;
                        if (write(tubo[1], &enCurso, sizeof enCurso) != sizeof enCurso) {
                            _exit(2);
                        }
                    }
                }
            });
        } catch (...) {
        }
        _exit(1);
    }
    close(tubo[1]);
    qint64 ultima = -1;
    qint64 leido = 0;
    while (read(tubo[0], &leido, sizeof leido) == sizeof leido && leido != 0) {
        ultima = leido;
    }
    ASSERT_EQ(leido, 0) << "el escritor terminó antes de tiempo";
    kill(hijo, SIGKILL);
    int estado = 0;
    waitpid(hijo, &estado, 0);
    close(tubo[0]);
    ASSERT_TRUE(WIFSIGNALED(estado));
    ASSERT_EQ(ultima, 25);
    EXPECT_GT(QFileInfo(ruta() + QStringLiteral("-wal")).size(), 0);

    EXPECT_EQ(db().seleccionarUna(QStringLiteral("PRAGMA integrity_check")).valor(0).aTexto(), QStringLiteral("ok"));
    EXPECT_TRUE(db().seleccionar(QStringLiteral("PRAGMA foreign_key_check")).empty());
    EXPECT_EQ(numero(db(), "SELECT COUNT(*) FROM ventas"), 25);
    EXPECT_EQ(numero(db(), "SELECT MAX(folio) FROM ventas"), 25);
    db().cerrar();
    EXPECT_EQ(archivosEn(m_dir.path()), QStringList{QStringLiteral("pos.sqlite")});
}

// The till's file is one file at rest: the log lives only while a connection is open, and closing the last one puts
// it back into the file. A second, short-lived connection over the same file meanwhile sees every commit.
TEST_F(BaseTemporal, AlCerrarElRegistroVuelveAlArchivoYQuedaUnSoloArchivo) {
    {
        HiloBaseDatos hilo(std::make_unique<BaseDatos>(ruta()));
        hilo.ejecutar([](BaseDatos& d) { guardar(d, "serie"); }).waitForFinished();
        EXPECT_TRUE(QFile::exists(ruta() + QStringLiteral("-wal")));
        {
            BaseDatos breve(ruta());
            EXPECT_TRUE(existe(breve, "serie"));
            guardar(breve, "revisado");
        }
        {
            BaseDatos lectora(ruta(), ModoApertura::soloLectura);
            EXPECT_TRUE(existe(lectora, "revisado"));
        }
        EXPECT_TRUE(hilo.ejecutar([](BaseDatos& d) { return existe(d, "revisado"); }).result());
        hilo.ejecutar([](BaseDatos& d) { guardar(d, "ultimo"); }).waitForFinished();
    }
    EXPECT_EQ(archivosEn(m_dir.path()), QStringList{QStringLiteral("pos.sqlite")});

    // Only the file itself, copied at rest, holds everything.
    const QString copia = m_dir.filePath(QStringLiteral("copia/pos.sqlite"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(copia).path()));
    ASSERT_TRUE(QFile::copy(ruta(), copia));
    BaseDatos otra(copia, ModoApertura::soloLectura);
    for (const char* clave : {"serie", "revisado", "ultimo"}) {
        EXPECT_TRUE(existe(otra, clave)) << clave;
    }
}

// The log's copies on a connection and a thread of their own: asked for while the till's connection holds a write
// transaction, one copies what was committed into the file without waiting for that transaction to end.
TEST_F(BaseTemporal, LaCopiaDelRegistroCorreAparteSinEsperarAlEscritor) {
    db().ejecutar(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
    db().transaccion([&] {
        for (int i = 0; i < 400; ++i) {
            db().guardarConfig(QStringLiteral("clave %1").arg(i), QString(200, QLatin1Char('x')));
        }
    });
    const qint64 antes = QFileInfo(ruta()).size();
    ASSERT_GT(QFileInfo(ruta() + QStringLiteral("-wal")).size(), 0);
    PuntosDeControl copias(ruta());
    db().transaccion([&] {
        guardar(db(), "abierta");
        copias.pedir();
        QElapsedTimer limite;
        limite.start();
        while (QFileInfo(ruta()).size() <= antes && limite.elapsed() < 10000) {
            QThread::msleep(5);
        }
        EXPECT_GT(QFileInfo(ruta()).size(), antes);
    });
    EXPECT_TRUE(existe(db(), "abierta"));
    EXPECT_TRUE(existe(db(), "clave 399"));
}

// The log's copies on a connection of their own are counted: one user's end leaves them running for another. Closing
// the database ends the copying connection before the till's, which is then the file's last: the log goes whole into
// the file and nothing is left beside it. A hold still taken never touches the closed connection; on the file opened
// again, the next write of a holder turns the new connection's automatic copy off, and the last end puts back what
// that connection had.
TEST_F(BaseTemporal, LasCopiasDelRegistroSeCuentanYTerminanAlCerrarLaBase) {
    const auto automatica = [&] { return numero(db(), "PRAGMA wal_autocheckpoint"); };
    CopiasDelRegistro& copias = db().copiasDelRegistro();
    db().ejecutar(QStringLiteral("PRAGMA wal_autocheckpoint = 16"));
    UsoCopiasDelRegistro importacion;
    UsoCopiasDelRegistro bajada;
    importacion.empezar(db());
    bajada.empezar(db());
    bajada.empezar(db()); // its next page: the same hold
    EXPECT_EQ(copias.usuarios(), 2);
    EXPECT_TRUE(copias.copiando());
    EXPECT_EQ(automatica(), 0);
    importacion.terminar();
    importacion.terminar(); // without a hold: nothing
    EXPECT_EQ(copias.usuarios(), 1);
    EXPECT_EQ(automatica(), 0);

    // Another import; a copy asked after its writes runs on the copying connection.
    importacion.empezar(db());
    bajada.empezar(db());
    db().transaccion([&] {
        for (int i = 0; i < 400; ++i) {
            db().guardarConfig(QStringLiteral("clave %1").arg(i), QString(200, QLatin1Char('x')));
        }
    });
    const qint64 antes = QFileInfo(ruta()).size();
    importacion.pedir();
    QElapsedTimer limite;
    limite.start();
    while (QFileInfo(ruta()).size() <= antes && limite.elapsed() < 10000) {
        QThread::msleep(5);
    }
    ASSERT_GT(QFileInfo(ruta()).size(), antes);

    db().cerrar();
    EXPECT_FALSE(copias.copiando());
    EXPECT_EQ(archivosEn(m_dir.path()), QStringList{QStringLiteral("pos.sqlite")});
    EXPECT_NO_THROW(importacion.terminar());
    EXPECT_EQ(copias.usuarios(), 1);

    db().reabrir();
    EXPECT_EQ(automatica(), 1000);
    EXPECT_TRUE(existe(db(), "clave 399"));
    db().ejecutar(QStringLiteral("PRAGMA wal_autocheckpoint = 24"));
    bajada.empezar(db());
    EXPECT_TRUE(copias.copiando());
    EXPECT_EQ(automatica(), 0);
    bajada.terminar();
    EXPECT_EQ(copias.usuarios(), 0);
    EXPECT_FALSE(copias.copiando());
    EXPECT_EQ(automatica(), 24);
}

// A read transaction sees one state of the file and takes no write lock: another connection commits meanwhile, and a
// read-only connection can use it. A write transaction does take the lock from its start.
TEST_F(BaseTemporal, UnaLecturaVeUnSoloEstadoSinTomarElCandadoDeEscritura) {
    guardar(db(), "a");
    BaseDatos otra(ruta());
    otra.ejecutar(QStringLiteral("PRAGMA busy_timeout = 0"));

    const qint64 vistas = db().lectura([&] {
        const qint64 antes = numero(db(), "SELECT COUNT(*) FROM configuracion");
        otra.transaccion([&] { guardar(otra, "b"); });
        EXPECT_EQ(numero(db(), "SELECT COUNT(*) FROM configuracion"), antes);
        EXPECT_EQ(db().profundidadTransaccion(), 1);
        return antes;
    });
    EXPECT_EQ(vistas, 1);
    EXPECT_EQ(db().profundidadTransaccion(), 0);
    EXPECT_EQ(numero(db(), "SELECT COUNT(*) FROM configuracion"), 2);

    // Inside a write unit, a read runs in it; the other connection cannot write until the unit ends.
    db().transaccion([&] {
        db().lectura([&] { EXPECT_EQ(db().profundidadTransaccion(), 1); });
        try {
            otra.transaccion([&] { guardar(otra, "c"); });
            ADD_FAILURE() << "la otra conexión escribió";
        } catch (const ErrorBaseDatos& e) {
            EXPECT_EQ(e.codigo(), SQLITE_BUSY);
            EXPECT_EQ(e.mensaje(), QStringLiteral("La base de datos está ocupada por otro programa: espera un momento "
                                                  "y vuelve a intentarlo."));
            EXPECT_TRUE(e.aTexto().endsWith(QStringLiteral("(SqliteException(5): database is locked)")));
        }
    });

    BaseDatos lectora(ruta(), ModoApertura::soloLectura);
    EXPECT_EQ(lectora.lectura([&] { return numero(lectora, "SELECT COUNT(*) FROM configuracion"); }), 2);
    try {
        lectora.transaccion([] {});
        ADD_FAILURE() << "una conexión de solo lectura abrió una transacción de escritura";
    } catch (const ErrorBaseDatos& e) {
        EXPECT_EQ(e.codigo(), SQLITE_READONLY);
        EXPECT_EQ(e.mensaje(), QStringLiteral("No se puede escribir en la base de datos: revisa los permisos del "
                                              "archivo y de su carpeta, y vuelve a abrir Quorvel POS."));
    }
}

// A file the till may not write is refused at the first statement with a sentence that names it; nothing is created
// beside it. Permissions do not bind root, so the opening runs in a child that gives its privileges up.
TEST_F(BaseTemporal, UnArchivoDeSoloLecturaSeRechazaAlAbrirSinCrearNadaJuntoAEl) {
    guardar(db(), "serie");
    db().cerrar();
    ASSERT_EQ(chmod(QFile::encodeName(ruta()).constData(), 0444), 0);
    ASSERT_EQ(chmod(QFile::encodeName(m_dir.path()).constData(), 0777), 0);

    const auto texto = enHijoSinRoot([&] {
        BaseDatos otra(ruta());
        QByteArray primero;
        try {
            otra.leerConfig(QStringLiteral("serie"));
            return QByteArray("(se abrió)");
        } catch (const ErrorBaseDatos& e) {
            primero = comoTexto(e);
        }
        try {
            otra.guardarConfig(QStringLiteral("serie"), QStringLiteral("B"));
            return QByteArray("(se escribió)");
        } catch (const ErrorBaseDatos& e) {
            if (comoTexto(e) != primero) {
                return QByteArray("(otro error al escribir)");
            }
        }
        return primero;
    });
    if (!texto) {
        GTEST_SKIP() << "no se pudo dejar de ser root";
    }
    const QString mensaje = QStringLiteral("No se puede escribir en el archivo de la base de datos %1: revisa sus "
                                           "permisos y vuelve a abrir Quorvel POS.")
                                .arg(QDir::toNativeSeparators(ruta()));
    EXPECT_EQ(QString::fromUtf8(*texto), QStringLiteral("8\n") + mensaje + QLatin1Char('\n') + mensaje +
                                             QStringLiteral(" (SqliteException(8): attempt to write a readonly "
                                                            "database)"));
    EXPECT_EQ(archivosEn(m_dir.path()), QStringList{QStringLiteral("pos.sqlite")});

    ASSERT_EQ(chmod(QFile::encodeName(ruta()).constData(), 0644), 0);
    BaseDatos arreglada(ruta());
    EXPECT_TRUE(existe(arreglada, "serie"));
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
    EXPECT_EQ(b.result(), kVersionEsquema);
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

// A file let go for a restore that then failed is taken back: the same object opens it again and goes on, its
// watched tables included; until then every call says it was closed.
TEST_F(BaseTemporal, UnaBaseCerradaSeReabreYSigue) {
    guardar(db(), "antes");
    int avisos = 0;
    db().escucharCambios([&](const QSet<QString>&) { ++avisos; });
    db().cerrar();
    try {
        existe(db(), "antes");
        ADD_FAILURE() << "leyó una base cerrada";
    } catch (const ErrorEstado& e) {
        EXPECT_EQ(e.mensaje(), QStringLiteral("La base de datos ya se cerró."));
    }
    db().reabrir();
    EXPECT_TRUE(existe(db(), "antes"));
    guardar(db(), "despues");
    EXPECT_TRUE(existe(db(), "despues"));
    EXPECT_GT(avisos, 0);
}

// A file opened to be read (a backup to check) trusts nothing its schema names: functions and virtual tables that
// its triggers, views or checks use run only when SQLite knows them as harmless.
TEST_F(BaseTemporal, LoQueSoloSeLeeNoConfiaEnSuEsquema) {
    guardar(db(), "creada");
    Conexion c(ruta(), ModoApertura::soloLectura);
    EXPECT_EQ(c.consultar(QStringLiteral("PRAGMA trusted_schema")).front().valor(0).aEntero(), 0);
    BaseDatos lectora(ruta(), ModoApertura::soloLectura);
    EXPECT_EQ(lectora.seleccionarUna(QStringLiteral("PRAGMA trusted_schema")).valor(0).aEntero(), 0);
}
