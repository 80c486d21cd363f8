// The technician's commands beside the server: `codigo`, `cajas` and `quitar-caja` work on a store that `servir` made
// and never make one; `cajas` lists the linked tills and `quitar-caja` shuts one out for good.
#include "proceso_servidor.h"
#include "servidor_en_prueba.h"

#include "servidor/postgres.h"
#include "servidor/sqlite.h"

#include <QCryptographicHash>
#include <QDirIterator>

#include <sqlite3.h>

using namespace pos;
using namespace pos::servidor;

namespace {

// Every file and folder under `carpeta` with its bytes' hash, size and time of change: what a command may not touch.
std::map<std::string, std::string> huellaDeCarpeta(const QString& carpeta) {
    std::map<std::string, std::string> r;
    if (!QFileInfo::exists(carpeta)) {
        return r;
    }
    QDirIterator it(carpeta, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString ruta = it.next();
        const QFileInfo info(ruta);
        QString valor = QString::number(info.size()) + QLatin1Char(' ') +
                        info.lastModified().toString(Qt::ISODateWithMs) + QLatin1Char(' ') +
                        QString::number(static_cast<int>(info.permissions()));
        if (info.isFile()) {
            QFile f(ruta);
            f.open(QIODevice::ReadOnly);
            valor += QLatin1Char(' ') +
                     QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
        }
        r[ruta.toStdString()] = valor.toStdString();
    }
    return r;
}

// A SQLite file of another program, with a table of its own.
void baseAjena(const QString& ruta) {
    sqlite3* db = nullptr;
    sqlite3_open(ruta.toUtf8().constData(), &db);
    sqlite3_exec(db, "CREATE TABLE notas (texto TEXT); INSERT INTO notas VALUES ('hola')", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

const QStringList kOrdenes[] = {
    {QStringLiteral("codigo")}, {QStringLiteral("cajas")}, {QStringLiteral("quitar-caja"), QStringLiteral("A")}};

// A till linked through a code of `codigo` to the server at `direccion`.
void vincular(CajaPrueba& caja, const BaseDePrueba& base, const QString& direccion, const QString& nombre) {
    caja.sync().vincular(codigoNuevo(base.argumentos()), nombre, direccion);
}

} // namespace

class Administracion : public ConMotor {};
INSTANCIAR_MOTORES(Administracion);

// Where `servir` never ran, each command is refused with a sentence that names the place and says to start the
// server there first, and nothing is written: no folder, file, key or certificate, no table in PostgreSQL.
TEST_P(Administracion, NingunaOrdenCreaUnaTiendaDondeNoArrancoElServidor) {
    const BaseDePrueba base(motor());
    if (motor() == Motor::postgres) {
        for (const QStringList& orden : kOrdenes) {
            const Salida s = correr(orden + base.argumentos());
            EXPECT_EQ(s.codigo, 1) << orden.join(QLatin1Char(' ')).toStdString();
            EXPECT_TRUE(s.errores.contains(QStringLiteral("En esa base de datos de PostgreSQL no hay un servidor de la "
                                                          "tienda: arráncalo ahí primero con «quorvel_servidor servir "
                                                          "--postgres CONEXION»")))
                << s.errores.toStdString();
            EXPECT_TRUE(s.texto.isEmpty()) << s.texto.toStdString();
            EXPECT_FALSE(s.errores.contains(QString::fromStdString(base.conninfo())));
        }
        EXPECT_EQ(pg::Conexion(base.conninfo())
                      .consulta("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema()")
                      .entero(0, 0),
                  0);
        return;
    }
    const QDir raiz(base.carpeta());
    const QString falta = raiz.filePath(QStringLiteral("no/existe"));
    const QString vacia = raiz.filePath(QStringLiteral("vacia"));
    const QString deCaja = raiz.filePath(QStringLiteral("caja"));    // a till's data folder
    const QString conAjena = raiz.filePath(QStringLiteral("ajena")); // a "servidor.sqlite" that is not the server's
    for (const QString& c : {vacia, deCaja, conAjena}) {
        raiz.mkpath(c);
    }
    baseAjena(QDir(deCaja).filePath(QStringLiteral("pos.sqlite")));
    QFile notas(QDir(deCaja).filePath(QStringLiteral("notas.txt")));
    notas.open(QIODevice::WriteOnly);
    notas.write("lista del súper\n");
    notas.close();
    baseAjena(QDir(conAjena).filePath(QStringLiteral("servidor.sqlite")));

    for (const QString& carpeta : {falta, vacia, deCaja, conAjena}) {
        for (const QStringList& orden : kOrdenes) {
            SCOPED_TRACE((orden.join(QLatin1Char(' ')) + QStringLiteral(" en ") + carpeta).toStdString());
            const auto antes = huellaDeCarpeta(raiz.path());
            const Salida s = correr(orden + QStringList{QStringLiteral("--datos"), carpeta});
            EXPECT_EQ(s.codigo, 1);
            EXPECT_TRUE(s.errores.contains(QStringLiteral("En la carpeta %1 no hay un servidor de la tienda: arráncalo "
                                                          "ahí primero con «quorvel_servidor servir --datos %1»")
                                               .arg(carpeta)))
                << s.errores.toStdString();
            EXPECT_TRUE(s.texto.isEmpty()) << s.texto.toStdString();
            EXPECT_EQ(huellaDeCarpeta(raiz.path()), antes);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(falta));
    EXPECT_FALSE(QFileInfo::exists(raiz.filePath(QStringLiteral("no"))));
}

// `cajas` lists the linked tills (series, name, address, last request); `quitar-caja` shuts one out at once, also for
// the server that is running: its next request gets 401, the others go on, a new till never gets its series, and the
// list leaves it out.
TEST_P(Administracion, QuitarCajaCierraSuTokenYSuSerieNoSeDaAOtra) {
    const BaseDePrueba base(motor());
    ProcesoServidor servidor(base.argumentos());
    const QString direccion = QStringLiteral("https://127.0.0.1:%1/").arg(servidor.iniciar());
    const auto listar = [&] {
        const Salida s = correr(QStringList{QStringLiteral("cajas")} + base.argumentos());
        EXPECT_EQ(s.codigo, 0) << s.errores.toStdString();
        return s.texto;
    };
    EXPECT_EQ(listar(), QStringLiteral("Ninguna caja está conectada a esta tienda.\n"));

    QTemporaryDir dir;
    CajaPrueba a(dir.filePath(QStringLiteral("a")));
    CajaPrueba b(dir.filePath(QStringLiteral("b")));
    CajaPrueba c(dir.filePath(QStringLiteral("c")));
    vincular(a, base, direccion, QStringLiteral("Mostrador"));
    vincular(b, base, direccion, QStringLiteral("Bodega"));
    vincular(c, base, direccion, QStringLiteral("Cafetería"));
    a.dueno();
    for (CajaPrueba* caja : {&a, &b}) {
        caja->sync().sincronizar();
    }
    // C linked but never heard from since.
    const QStringList lineas = listar().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lineas.size(), 4) << lineas.join(QLatin1Char('\n')).toStdString();
    const QString hora = QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d");
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Serie +Nombre +Dirección +Última solicitud$")).match(lineas[0]).hasMatch())
        << lineas[0].toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^A +Mostrador +127\\.0\\.0\\.1 +") + hora + QLatin1Char('$'))
                    .match(lineas[1])
                    .hasMatch())
        << lineas[1].toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^B +Bodega +127\\.0\\.0\\.1 +") + hora + QLatin1Char('$'))
                    .match(lineas[2])
                    .hasMatch())
        << lineas[2].toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^C +Cafetería +- +ninguna desde que se conectó el ") + hora +
                                   QLatin1Char('$'))
                    .match(lineas[3])
                    .hasMatch())
        << lineas[3].toStdString();

    // Shut out while the server runs (the series as typed, in small letters).
    Salida s = correr(QStringList{QStringLiteral("quitar-caja"), QStringLiteral("b")} + base.argumentos());
    ASSERT_EQ(s.codigo, 0) << s.errores.toStdString();
    EXPECT_TRUE(s.texto.contains(QStringLiteral("«Bodega» (serie B) quedó desconectada"))) << s.texto.toStdString();
    try {
        b.sync().sincronizar();
        ADD_FAILURE() << "la caja quitada siguió sincronizando";
    } catch (const ErrorSincronizacion& e) {
        EXPECT_EQ(e.estado(), 401);
    }
    for (CajaPrueba* caja : {&a, &c}) {
        caja->crearProducto(a.sesionDe(a.dueno().usuario.id), QStringLiteral("Pan"), 500, 1000);
        EXPECT_GE(caja->sync().sincronizar().enviados, 1);
        EXPECT_EQ(caja->pendientes(), 0);
    }
    CajaPrueba d(dir.filePath(QStringLiteral("d")));
    vincular(d, base, direccion, QStringLiteral("Nueva"));
    EXPECT_EQ(d.config(QStringLiteral("serie")), QStringLiteral("D"));
    const QString lista = listar();
    EXPECT_FALSE(lista.contains(QStringLiteral("Bodega"))) << lista.toStdString();
    for (const char* nombre : {"Mostrador", "Cafetería", "Nueva"}) {
        EXPECT_TRUE(lista.contains(QString::fromUtf8(nombre))) << lista.toStdString();
    }

    // Again, and a series the store never gave.
    s = correr(QStringList{QStringLiteral("quitar-caja"), QStringLiteral("B")} + base.argumentos());
    EXPECT_EQ(s.codigo, 0);
    EXPECT_TRUE(s.texto.contains(QStringLiteral("ya estaba desconectada"))) << s.texto.toStdString();
    s = correr(QStringList{QStringLiteral("quitar-caja"), QStringLiteral("Z")} + base.argumentos());
    EXPECT_EQ(s.codigo, 1);
    EXPECT_TRUE(s.errores.contains(QStringLiteral("no tiene una caja con la serie «Z»"))) << s.errores.toStdString();
    EXPECT_EQ(correr(QStringList{QStringLiteral("quitar-caja")} + base.argumentos()).codigo, 2);

    // Found again, the till links with a new code and is itself again, series and all.
    vincular(b, base, direccion, QStringLiteral("Bodega"));
    EXPECT_EQ(b.config(QStringLiteral("serie")), QStringLiteral("B"));
    b.sync().sincronizar();
    EXPECT_TRUE(listar().contains(QStringLiteral("Bodega")));
}

// A till named with escape sequences (a clear screen, a window title, a C1 control): `cajas` and `quitar-caja` print
// its name as the log writes such bytes, %XX, and nothing of it reaches the technician's terminal as a control; the
// accents stay as they are. A store where a till's visit cannot be written (its table damaged) fails no request, and
// the server's log says so once, not once per request.
TEST_P(Administracion, LoQueMandaUnaCajaNoLlegaALaTerminalYUnaVisitaQueNoSeGuardaSeAnotaUnaVez) {
    const BaseDePrueba base(motor());
    ProcesoServidor servidor(base.argumentos());
    const QString direccion = QStringLiteral("https://127.0.0.1:%1/").arg(servidor.iniciar());
    // The visit's columns refuse every change, as a damaged table does; linking and syncing write other things.
    if (motor() == Motor::sqlite) {
        sql::Conexion c(base.archivo().toStdString());
        c.ejecutar("CREATE TRIGGER visitas_rotas BEFORE UPDATE OF visto_en ON dispositivos BEGIN SELECT "
                   "RAISE(ABORT, 'tabla dañada'); END");
    } else {
        pg::Conexion c(base.conninfo());
        c.ejecutar("CREATE FUNCTION visitas_rotas() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION "
                   "'tabla dañada'; END $$; CREATE TRIGGER visitas_rotas BEFORE UPDATE OF visto_en ON dispositivos "
                   "FOR EACH ROW EXECUTE FUNCTION visitas_rotas()");
    }

    QTemporaryDir dir;
    CajaPrueba caja(dir.filePath(QStringLiteral("caja")));
    const QString nombre = QStringLiteral("Cafetería\x1b[2J\x1b]0;hola\x07\u009b31m\x7f\nFin");
    vincular(caja, base, direccion, nombre);
    caja.dueno();
    for (int i = 0; i < 6; ++i) {
        EXPECT_NO_THROW(caja.sync().sincronizar());
    }
    const auto fallas = [&] {
        servidor.leer(200);
        return std::count_if(servidor.todo().begin(), servidor.todo().end(), [](const QString& l) {
            return l.startsWith(QStringLiteral("no se pudo guardar cuándo se vio una caja ("));
        });
    };
    EXPECT_EQ(fallas(), 1) << servidor.todo().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(servidor.todo().join(QLatin1Char('\n')).contains(QStringLiteral("tabla dañada")));

    const QString escapado = QStringLiteral("Cafetería%1B[2J%1B]0;hola%07%C2%9B31m%7F%0AFin");
    const auto sinControles = [](const Salida& s) {
        const QByteArray bytes = s.texto.toUtf8();
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const auto u = static_cast<unsigned char>(bytes[i]);
            if ((u < 0x20 && u != '\n') || u == 0x7f ||
                (u == 0xC2 && i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) < 0xA0)) {
                return false;
            }
        }
        return true;
    };
    const Salida lista = correr(QStringList{QStringLiteral("cajas")} + base.argumentos());
    ASSERT_EQ(lista.codigo, 0) << lista.errores.toStdString();
    EXPECT_TRUE(sinControles(lista)) << lista.texto.toStdString();
    const QStringList lineas = lista.texto.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lineas.size(), 2) << lista.texto.toStdString();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^A +") + QRegularExpression::escape(escapado) + QStringLiteral(" +-"))
            .match(lineas[1])
            .hasMatch())
        << lineas[1].toStdString();

    const Salida quitada = correr(QStringList{QStringLiteral("quitar-caja"), QStringLiteral("A")} + base.argumentos());
    ASSERT_EQ(quitada.codigo, 0) << quitada.errores.toStdString();
    EXPECT_TRUE(sinControles(quitada)) << quitada.texto.toStdString();
    EXPECT_TRUE(quitada.texto.contains(QStringLiteral("«") + escapado + QStringLiteral("» (serie A)")))
        << quitada.texto.toStdString();
}
