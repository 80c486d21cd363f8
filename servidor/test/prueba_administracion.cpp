// The technician's commands beside the server: `crear` makes a store, and only where none is; `servir`, `codigo`,
// `cajas` and `quitar-caja` work on one and never make one, nor touch one of a newer program; `cajas` lists the linked
// tills and `quitar-caja` shuts one out for good.
#include "proceso_servidor.h"
#include "servidor_en_prueba.h"

#include "dominio/ids.h"
#include "servidor/almacen_sqlite.h"
#include "servidor/certificado.h"
#include "servidor/postgres.h"
#include "servidor/sqlite.h"

#include <QCryptographicHash>
#include <QDirIterator>

#include <sqlite3.h>

#include "version.h"

using namespace pos;
using namespace pos::servidor;

// Its helpers share names with other files of the program, which compile with it in one batch.
namespace pruebas_administracion {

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

// Every command that works on a store, as a technician or the server's unit runs it (`servir` on this computer only).
const QStringList kOrdenes[] = {{QStringLiteral("servir"), QStringLiteral("--escuchar"), QStringLiteral("127.0.0.1:0")},
                                {QStringLiteral("codigo")},
                                {QStringLiteral("cajas")},
                                {QStringLiteral("quitar-caja"), QStringLiteral("A")}};

// What a PostgreSQL schema holds: its tables with their columns, and every row.
QByteArray contenidoDeEsquema(const BaseDePrueba& base) {
    pg::Conexion c(base.conninfo());
    const auto r = c.consulta("SELECT coalesce(string_agg(table_name || '.' || column_name, ' ' ORDER BY table_name, "
                              "column_name), '') FROM information_schema.columns WHERE table_schema = "
                              "current_schema()");
    return QByteArray::fromStdString(r.texto(0, 0)) + '\n' + base.volcado();
}

// "la base de datos «…» de PostgreSQL (esquema «…»)": where a test's schema is, as the program names it.
QString lugarDe(const BaseDePrueba& base) {
    const auto r = pg::Conexion(base.conninfo()).consulta("SELECT current_database(), current_schema()");
    return QStringLiteral("la base de datos «%1» de PostgreSQL (esquema «%2»)")
        .arg(QString::fromStdString(r.texto(0, 0)), QString::fromStdString(r.texto(0, 1)));
}

// A till linked through a code of `codigo` to the server at `direccion`.
void vincular(CajaPrueba& caja, const BaseDePrueba& base, const QString& direccion, const QString& nombre) {
    caja.sync().vincular(codigoNuevo(base.argumentos()), nombre, direccion);
}

// The sentence of a place without a store, by what is there ("nada": nothing; "otro": other things; "aMedias": what a
// `crear` cut short left), `crear` shown as the technician runs it.
QString sinTienda(const std::string& hay, const QString& donde, const QString& crear, bool carpeta) {
    const QString copia =
        carpeta ? QStringLiteral("pon en su lugar") : QStringLiteral("carga en una base nueva y pon en su lugar");
    if (hay == "otro") {
        return QStringLiteral("En %1 no hay ninguna tienda, sino otras cosas, y no se cambió nada: revisa que sea el "
                              "lugar de la tienda; si estás restaurando, %2 la copia de respaldo.")
            .arg(donde, copia);
    }
    QString sinCopia = crear;
    sinCopia.replace(QStringLiteral(" crear "), QStringLiteral(" crear --sin-copia "));
    if (hay == "aMedias") {
        return QStringLiteral("En %1 hay una tienda a medio hacer, sin cajas ni ventas (lo dejó un «crear» que no "
                              "terminó), y no se cambió nada: si estás restaurando, %2 la copia de respaldo; si es una "
                              "instalación nueva, termínala con «%3»; si rehaces una tienda que se perdió sin copia, "
                              "con «%4».")
            .arg(donde, copia, crear, sinCopia);
    }
    return QStringLiteral("En %1 no hay ninguna tienda y no se creó nada: si estás restaurando, primero %2 la copia de "
                          "respaldo; si es una instalación nueva, haz su tienda con «%3»; si la tienda se perdió y no "
                          "tiene copia, hazla de nuevo con «%4» y conecta primero las cajas que vendían con ella.")
        .arg(donde, carpeta ? QStringLiteral("pon en esa carpeta") : QStringLiteral("carga en esa base"), crear,
             sinCopia);
}

// `crear` on a folder as the sentences give it: in a root terminal, as the user the folder belongs to.
QString crearEnCarpeta(const QString& carpeta, const QString& usuario) {
    return QStringLiteral("runuser -u %1 -- quorvel_servidor crear --datos %2").arg(usuario, carpeta);
}

} // namespace

class Administracion : public ConMotor {};
INSTANCIAR_MOTORES(Administracion);

// Only `crear` makes a store. Where none is (no folder, an empty one, one of other files or of a file that holds no
// store; an empty database, one of other tables) the server and every command are refused with a sentence that names
// the place and leads out, restoring first, and nothing is written: no folder, file, key or certificate, no table or
// row. `crear` makes the store, its key and its certificate only in a folder that is missing or empty, or in a
// database without tables (or where a cut `crear` left the server's tables and nothing in them); anywhere else it
// refuses and changes nothing. A sentence never shows a connection's password.
TEST_P(Administracion, SoloCrearHaceUnaTienda) {
    if (motor() == Motor::postgres) {
        const BaseDePrueba vacia(motor());
        const BaseDePrueba ajena(motor());
        pg::Conexion(ajena.conninfo()).ejecutar("CREATE TABLE notas (texto TEXT); INSERT INTO notas VALUES ('hola')");
        const BaseDePrueba sinTiendaEn(motor()); // the server's tables, no store in them
        sinTiendaEn.abrir();
        for (const auto& [base, hay] :
             {std::pair(&vacia, "nada"), std::pair(&ajena, "otro"), std::pair(&sinTiendaEn, "aMedias")}) {
            const QByteArray antes = contenidoDeEsquema(*base);
            const std::string conClave = base->conninfo() + " password=secreto";
            for (const QStringList& orden : kOrdenes) {
                SCOPED_TRACE(
                    (orden.join(QLatin1Char(' ')) + QStringLiteral(" en ") + QString::fromLatin1(hay)).toStdString());
                const Salida s = correr(orden + base->argumentos());
                EXPECT_EQ(s.codigo, 1);
                const QString crear = QStringLiteral("runuser -u postgres -- quorvel_servidor crear --postgres \"%1\"")
                                          .arg(QString::fromStdString(pg::conexionSinClave(base->conninfo())));
                EXPECT_TRUE(s.errores.contains(sinTienda(hay, lugarDe(*base), crear, false)))
                    << s.errores.toStdString();
                EXPECT_TRUE(s.texto.isEmpty()) << s.texto.toStdString();
                const Salida conSecreto =
                    correr(orden + QStringList{QStringLiteral("--postgres"), QString::fromStdString(conClave)});
                EXPECT_EQ(conSecreto.codigo, 1);
                EXPECT_FALSE(conSecreto.errores.contains(QStringLiteral("secreto")))
                    << conSecreto.errores.toStdString();
                EXPECT_EQ(contenidoDeEsquema(*base), antes);
            }
        }
        const QByteArray antes = contenidoDeEsquema(ajena);
        const Salida s = correr(QStringList{QStringLiteral("crear")} + ajena.argumentos());
        EXPECT_EQ(s.codigo, 1);
        EXPECT_TRUE(s.errores.contains(
            QStringLiteral("En %1 hay tablas y ninguna tienda, y no se cambió nada").arg(lugarDe(ajena))))
            << s.errores.toStdString();
        EXPECT_EQ(contenidoDeEsquema(ajena), antes);
        EXPECT_EQ(contenidoDeEsquema(vacia), QByteArray("\n"));

        for (const BaseDePrueba* base : {&vacia, &sinTiendaEn}) {
            const Salida hecha = correr(QStringList{QStringLiteral("crear")} + base->argumentos());
            ASSERT_EQ(hecha.codigo, 0) << hecha.errores.toStdString();
            EXPECT_TRUE(hecha.texto.startsWith(QStringLiteral("Tienda nueva creada en %1").arg(lugarDe(*base))))
                << hecha.texto.toStdString();
            EXPECT_TRUE(hecha.texto.contains(
                QStringLiteral("Arráncala con su unidad de systemd (o con «runuser -u postgres -- quorvel_servidor "
                               "servir --postgres \"%1\"»).")
                    .arg(QString::fromStdString(pg::conexionSinClave(base->conninfo())))))
                << hecha.texto.toStdString();
            const auto almacen = base->abrir();
            EXPECT_TRUE(almacen->ajuste("tls_clave") && almacen->ajuste("tls_certificado"));
            EXPECT_EQ(almacen->ajuste("version_servidor"), std::string(POS_VERSION));
            const QByteArray conTienda = contenidoDeEsquema(*base);
            const Salida otra = correr(QStringList{QStringLiteral("crear")} + base->argumentos());
            EXPECT_EQ(otra.codigo, 1);
            EXPECT_TRUE(otra.errores.contains(
                QStringLiteral("En %1 ya hay una tienda y no se cambió nada").arg(lugarDe(*base))))
                << otra.errores.toStdString();
            EXPECT_EQ(contenidoDeEsquema(*base), conTienda);
            const Salida codigo = correr(QStringList{QStringLiteral("codigo")} + base->argumentos());
            EXPECT_EQ(codigo.codigo, 0) << codigo.errores.toStdString();
            EXPECT_TRUE(codigo.texto.contains(hecha.texto.split(QLatin1Char('\n'))[1])) << codigo.texto.toStdString();
        }
        return;
    }
    const BaseDePrueba base(motor());
    const QDir raiz(base.carpeta());
    const QString usuario = QFileInfo(raiz.path()).owner();
    const QString falta = raiz.filePath(QStringLiteral("no/existe"));
    const QString vacia = raiz.filePath(QStringLiteral("vacia"));
    const QString deCaja = raiz.filePath(QStringLiteral("caja"));     // a till's data folder
    const QString conAjena = raiz.filePath(QStringLiteral("ajena"));  // a "servidor.sqlite" that is not the server's
    const QString sinTiendaEn = raiz.filePath(QStringLiteral("sin")); // the server's file, no store in it
    for (const QString& c : {vacia, deCaja, conAjena, sinTiendaEn}) {
        raiz.mkpath(c);
    }
    baseAjena(QDir(deCaja).filePath(QStringLiteral("pos.sqlite")));
    QFile notas(QDir(deCaja).filePath(QStringLiteral("notas.txt")));
    notas.open(QIODevice::WriteOnly);
    notas.write("lista del súper\n");
    notas.close();
    baseAjena(QDir(conAjena).filePath(QStringLiteral("servidor.sqlite")));
    AlmacenSqlite(QDir(sinTiendaEn).filePath(QStringLiteral("servidor.sqlite")).toStdString());

    for (const auto& [carpeta, hay] : {std::pair(falta, "nada"), std::pair(vacia, "nada"), std::pair(deCaja, "otro"),
                                       std::pair(conAjena, "otro"), std::pair(sinTiendaEn, "aMedias")}) {
        for (const QStringList& orden : kOrdenes) {
            SCOPED_TRACE((orden.join(QLatin1Char(' ')) + QStringLiteral(" en ") + carpeta).toStdString());
            const auto antes = huellaDeCarpeta(raiz.path());
            const Salida s = correr(orden + QStringList{QStringLiteral("--datos"), carpeta});
            EXPECT_EQ(s.codigo, 1);
            EXPECT_TRUE(s.errores.contains(
                sinTienda(hay, QStringLiteral("la carpeta ") + carpeta, crearEnCarpeta(carpeta, usuario), true)))
                << s.errores.toStdString();
            EXPECT_TRUE(s.texto.isEmpty()) << s.texto.toStdString();
            EXPECT_EQ(huellaDeCarpeta(raiz.path()), antes);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(raiz.filePath(QStringLiteral("no"))));
    for (const QString& carpeta : {deCaja, conAjena}) {
        const auto antes = huellaDeCarpeta(raiz.path());
        const Salida s = correr({QStringLiteral("crear"), QStringLiteral("--datos"), carpeta});
        EXPECT_EQ(s.codigo, 1);
        EXPECT_TRUE(s.errores.contains(
            QStringLiteral("%1 no es una carpeta vacía ni guarda una tienda, y no se cambió nada").arg(carpeta)))
            << s.errores.toStdString();
        EXPECT_EQ(huellaDeCarpeta(raiz.path()), antes);
    }

    // A new installation: the folder made (two levels), its owner's only, with the store, its key and certificate;
    // or the store a cut `crear` left, finished.
    for (const QString& carpeta : {falta, vacia, sinTiendaEn}) {
        const Salida s = correr({QStringLiteral("crear"), QStringLiteral("--datos"), carpeta});
        ASSERT_EQ(s.codigo, 0) << s.errores.toStdString();
        EXPECT_TRUE(s.texto.startsWith(QStringLiteral("Tienda nueva creada en la carpeta %1").arg(carpeta)))
            << s.texto.toStdString();
        EXPECT_TRUE(s.texto.contains(QStringLiteral("Arráncala con su unidad de systemd (o con «runuser -u %1 -- "
                                                    "quorvel_servidor servir --datos %2»).")
                                         .arg(usuario, carpeta)))
            << s.texto.toStdString();
        EXPECT_EQ(QDir(carpeta).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{QStringLiteral("certificado.pem"), QStringLiteral("clave.pem"),
                               QStringLiteral("servidor.sqlite")}));
        EXPECT_EQ(QFileInfo(carpeta).permissions() &
                      (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeGroup | QFileDevice::ExeOther),
                  0);
        const Salida codigo = correr({QStringLiteral("codigo"), QStringLiteral("--datos"), carpeta});
        EXPECT_EQ(codigo.codigo, 0) << codigo.errores.toStdString();
        EXPECT_TRUE(codigo.texto.contains(s.texto.split(QLatin1Char('\n'))[1])) << codigo.texto.toStdString();
    }
    EXPECT_EQ(
        AlmacenSqlite(QDir(falta).filePath(QStringLiteral("servidor.sqlite")).toStdString()).ajuste("version_servidor"),
        std::string(POS_VERSION));
    const auto antes = huellaDeCarpeta(raiz.path());
    const Salida otra = correr({QStringLiteral("crear"), QStringLiteral("--datos"), falta});
    EXPECT_EQ(otra.codigo, 1);
    EXPECT_TRUE(
        otra.errores.contains(QStringLiteral("En la carpeta %1 ya hay una tienda y no se cambió nada").arg(falta)))
        << otra.errores.toStdString();
    EXPECT_EQ(huellaDeCarpeta(raiz.path()), antes);
}

// `crear --sin-copia` makes the store of a shop whose store was lost without a copy: it says so, and so does the store
// it makes (plain `crear` makes none such); no other command takes the option.
TEST_P(Administracion, CrearSinCopiaHaceUnaTiendaQueLoDice) {
    for (const bool sinCopia : {false, true}) {
        SCOPED_TRACE(sinCopia ? "crear --sin-copia" : "crear");
        const BaseDePrueba base(motor());
        QStringList orden{QStringLiteral("crear")};
        if (sinCopia) {
            orden << QStringLiteral("--sin-copia");
        }
        const Salida hecha = correr(orden + base.argumentos());
        ASSERT_EQ(hecha.codigo, 0) << hecha.errores.toStdString();
        EXPECT_EQ(hecha.texto.contains(QStringLiteral("Es la tienda de una que se perdió sin copia: conecta primero")),
                  sinCopia)
            << hecha.texto.toStdString();
        EXPECT_EQ(base.abrir()->ajuste("hecha_de_nuevo"), sinCopia ? std::optional<std::string>("si") : std::nullopt);
    }
    const BaseDePrueba base(motor());
    instalarTienda(base.argumentos());
    EXPECT_EQ(correr(QStringList{QStringLiteral("codigo"), QStringLiteral("--sin-copia")} + base.argumentos()).codigo,
              2);
}

// Where the PostgreSQL database itself is gone, every command says so and gives the next step: createdb for it, on
// that cluster and for that user; then, in the empty database, the sentence of a place without a store.
TEST(AdministracionPostgres, SinLaBaseLaFraseDiceComoHacerla) {
    const std::string sinBase = conexionPostgres();
    const std::string nombre = "quorvel_perdida_" + nuevoId().right(8).toStdString();
    const std::string conninfo = sinBase + " dbname=" + nombre;
    const QStringList donde{QStringLiteral("--postgres"), QString::fromStdString(conninfo)};
    QString host;
    QString puerto;
    for (const QString& parte : QString::fromStdString(sinBase).split(QLatin1Char(' '))) {
        if (parte.startsWith(QStringLiteral("host="))) {
            host = parte.mid(5);
        } else if (parte.startsWith(QStringLiteral("port="))) {
            puerto = parte.mid(5);
        }
    }
    const QString esperado =
        QStringLiteral("En PostgreSQL no existe la base de datos «%1» (se perdió, se borró o no se hizo) y no se hizo "
                       "nada: hazla vacía con «runuser -u postgres -- createdb -h %2 -p %3 -O postgres %1»; luego, si "
                       "estás restaurando, carga en ella la copia de respaldo; si es una instalación "
                       "nueva, haz su tienda con «runuser -u postgres -- quorvel_servidor crear --postgres")
            .arg(QString::fromStdString(nombre), host, puerto);
    for (const QStringList& orden : {QStringList{QStringLiteral("crear")}, kOrdenes[0], kOrdenes[1]}) {
        SCOPED_TRACE(orden.join(QLatin1Char(' ')).toStdString());
        const Salida s = correr(orden + donde);
        EXPECT_EQ(s.codigo, 1);
        EXPECT_TRUE(s.errores.contains(esperado)) << s.errores.toStdString();
        EXPECT_TRUE(s.errores.contains(QStringLiteral("crear --sin-copia --postgres"))) << s.errores.toStdString();
    }
    pg::Conexion(sinBase).ejecutar(("CREATE DATABASE " + nombre).c_str());
    const Salida vacia = correr(kOrdenes[1] + donde);
    EXPECT_TRUE(vacia.errores.contains(QStringLiteral("En la base de datos «%1» de PostgreSQL no hay ninguna tienda y "
                                                      "no se creó nada")
                                           .arg(QString::fromStdString(nombre))))
        << vacia.errores.toStdString();
    pg::Conexion(sinBase).ejecutar(("DROP DATABASE " + nombre).c_str());
}

// What a `crear` cut short leaves is told apart from anything else: the server and every command name it, restoring
// first, and the `crear` they give finishes it (a new key and certificate, the store whole) and changes nothing else.
// In a folder: the tables an earlier `crear` committed before its store, the key and certificate alone, or those and
// the file made aside not yet in its place. In PostgreSQL: the tables an earlier `crear` committed, and a `crear` that
// fails inside its transaction, which leaves the database as it was. The server's tables holding anything of a
// shop's (here an account, or a series) are not taken.
TEST_P(Administracion, UnCrearCortadoSeReconoceYCrearLoTermina) {
    const BaseDePrueba base(motor());
    const auto lugar = [&](const QString& carpeta) {
        return motor() == Motor::sqlite ? QStringLiteral("la carpeta ") + carpeta : lugarDe(base);
    };
    const auto argumentos = [&](const QString& carpeta) {
        return motor() == Motor::sqlite ? QStringList{QStringLiteral("--datos"), carpeta} : base.argumentos();
    };
    const auto huella = [&](const QString& carpeta) {
        return motor() == Motor::sqlite
                   ? huellaDeCarpeta(carpeta)
                   : std::map<std::string, std::string>{{"esquema", contenidoDeEsquema(base).toStdString()}};
    };
    const auto archivo = [](const QString& carpeta, const char* nombre) {
        return QDir(carpeta).filePath(QLatin1String(nombre));
    };
    struct Caso {
        const char* caso;
        std::function<void(const QString& carpeta)> dejar;
        bool aMedias; // else: not the server's to take
    };
    std::vector<Caso> casos;
    if (motor() == Motor::sqlite) {
        casos = {
            {"las tablas de un crear anterior",
             [&](const QString& c) { AlmacenSqlite(archivo(c, "servidor.sqlite").toStdString()); }, true},
            {"la clave y el certificado", [&](const QString& c) { identidadGuardada(guardaEnCarpeta(c), {}); }, true},
            {"el archivo hecho aparte",
             [&](const QString& c) {
                 identidadGuardada(guardaEnCarpeta(c), {});
                 AlmacenSqlite(archivo(c, "servidor.sqlite.nueva").toStdString(), TiendaNueva{{{"modo", "tienda"}}});
             },
             true},
            {"las tablas con una serie y sin tienda",
             [&](const QString& c) {
                 AlmacenSqlite(archivo(c, "servidor.sqlite").toStdString());
                 sql::Conexion(archivo(c, "servidor.sqlite").toStdString())
                     .ejecutar("PRAGMA foreign_keys = OFF; INSERT INTO series_usadas VALUES (1, 'A')");
             },
             false},
        };
    } else {
        casos = {
            {"las tablas de un crear anterior", [&](const QString&) { base.abrir(); }, true},
            {"las tablas con una cuenta y sin tienda",
             [&](const QString&) {
                 base.abrir();
                 pg::Conexion(base.conninfo())
                     .ejecutar("INSERT INTO cuentas (nombre, email, email_clave, clave_hash, creada_en) VALUES ('a', "
                               "'a@b.mx', 'a@b.mx', 'x', 0)");
             },
             false},
        };
    }
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const QString carpeta =
            QDir(base.carpeta()).filePath(QString::fromLatin1(c.caso).replace(QLatin1Char(' '), QLatin1Char('-')));
        if (motor() == Motor::sqlite) {
            QDir().mkpath(carpeta);
        } else {
            base.vaciar();
        }
        c.dejar(carpeta);
        const auto antes = huella(carpeta);
        const Salida servir = correr(kOrdenes[0] + argumentos(carpeta));
        EXPECT_EQ(servir.codigo, 1);
        EXPECT_EQ(huella(carpeta), antes);
        const Salida crear = correr(QStringList{QStringLiteral("crear")} + argumentos(carpeta));
        if (!c.aMedias) {
            EXPECT_TRUE(servir.errores.contains(
                QStringLiteral("En %1 no hay ninguna tienda, sino otras cosas, y no se cambió nada")
                    .arg(lugar(carpeta))))
                << servir.errores.toStdString();
            EXPECT_EQ(crear.codigo, 1);
            EXPECT_EQ(huella(carpeta), antes);
            continue;
        }
        const QString dicho = servir.errores;
        EXPECT_TRUE(
            dicho.contains(QStringLiteral("En %1 hay una tienda a medio hacer, sin cajas ni ventas (lo dejó un "
                                          "«crear» que no terminó), y no se cambió nada: si estás restaurando, ")
                               .arg(lugar(carpeta))))
            << dicho.toStdString();
        // The command the sentence gives, as the technician pastes it.
        const auto dada = QRegularExpression(QStringLiteral("termínala con «runuser -u \\S+ -- quorvel_servidor crear "
                                                            "(--datos|--postgres) ([^»]+)»;"))
                              .match(dicho);
        ASSERT_TRUE(dada.hasMatch()) << dicho.toStdString();
        ASSERT_EQ(crear.codigo, 0) << crear.errores.toStdString();
        EXPECT_TRUE(crear.texto.startsWith(QStringLiteral("Tienda nueva creada en %1").arg(lugar(carpeta))))
            << crear.texto.toStdString();
        if (motor() == Motor::sqlite) {
            EXPECT_EQ(dada.captured(2), carpeta);
            EXPECT_EQ(QDir(carpeta).entryList(QDir::Files | QDir::Hidden),
                      (QStringList{QStringLiteral("certificado.pem"), QStringLiteral("clave.pem"),
                                   QStringLiteral("servidor.sqlite")}));
        }
        ProcesoServidor servidor(argumentos(carpeta));
        EXPECT_GT(servidor.iniciar(), 0);
        servidor.detener();
        const Salida codigo = correr(QStringList{QStringLiteral("codigo")} + argumentos(carpeta));
        EXPECT_TRUE(codigo.texto.contains(crear.texto.split(QLatin1Char('\n'))[1])) << codigo.texto.toStdString();
    }

    if (motor() == Motor::postgres) {
        // A `crear` that fails half way (its certificate refused by a trigger, after its store and its key) leaves
        // the tables as they were.
        base.vaciar();
        base.abrir();
        pg::Conexion(base.conninfo())
            .ejecutar("CREATE FUNCTION sin_certificado() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW.clave = "
                      "'tls_certificado' THEN RAISE EXCEPTION 'disco lleno'; END IF; RETURN NEW; END $$; CREATE "
                      "TRIGGER sin_certificado BEFORE INSERT ON ajustes FOR EACH ROW EXECUTE FUNCTION "
                      "sin_certificado()");
        const QByteArray antes = contenidoDeEsquema(base);
        const Salida fallida = correr(QStringList{QStringLiteral("crear")} + base.argumentos());
        EXPECT_EQ(fallida.codigo, 1);
        EXPECT_TRUE(fallida.errores.contains(QStringLiteral("disco lleno"))) << fallida.errores.toStdString();
        EXPECT_EQ(contenidoDeEsquema(base), antes);
        pg::Conexion(base.conninfo()).ejecutar("DROP TRIGGER sin_certificado ON ajustes");
        EXPECT_EQ(correr(QStringList{QStringLiteral("crear")} + base.argumentos()).codigo, 0);
    }
}

// A store that a newer server program made or brought up to a later format is refused by this one, by the server
// and by every command (`crear` says a store is there), with a sentence that names both versions (or, when the store
// does not say which, that it is a newer one), and left as it was, byte for byte.
TEST_P(Administracion, UnProgramaMasViejoNoTocaUnaTiendaMasNueva) {
    const BaseDePrueba base(motor());
    instalarTienda(base.argumentos());
    {
        ProcesoServidor servidor(base.argumentos());
        servidor.iniciar();
        servidor.detener();
    }
    const auto masNueva = [&](const char* version) {
        const std::string cambio =
            std::string(motor() == Motor::sqlite ? "PRAGMA user_version = 6; " : "UPDATE esquema SET version = 6; ") +
            (version ? "UPDATE ajustes SET valor = '" + std::string(version) + "' WHERE clave = 'version_servidor'"
                     : std::string("DELETE FROM ajustes WHERE clave = 'version_servidor'"));
        if (motor() == Motor::sqlite) {
            sql::Conexion(base.archivo().toStdString()).ejecutar(cambio.c_str());
        } else {
            pg::Conexion(base.conninfo()).ejecutar(cambio.c_str());
        }
    };
    // The folder's files and the folder itself (a file made and removed meanwhile changes its time), or the schema.
    const auto huella = [&] {
        if (motor() == Motor::postgres) {
            return std::map<std::string, std::string>{{"esquema", contenidoDeEsquema(base).toStdString()}};
        }
        auto r = huellaDeCarpeta(base.carpeta());
        r["."] = QFileInfo(base.carpeta()).lastModified().toString(Qt::ISODateWithMs).toStdString();
        return r;
    };
    const QString lugar = motor() == Motor::sqlite ? QStringLiteral("la carpeta ") + base.carpeta() : lugarDe(base);
    const struct {
        const char* version;
        QString dejo;
        QString instala;
    } casos[] = {
        {"9.1.0", QStringLiteral("la versión 9.1.0 del servidor"), QStringLiteral("la versión 9.1.0 o una más nueva")},
        {nullptr, QStringLiteral("una versión del servidor más nueva que este programa"),
         QStringLiteral("la versión más nueva")},
    };
    for (const auto& c : casos) {
        masNueva(c.version);
        const auto antes = huella();
        for (const QStringList& orden : kOrdenes) {
            SCOPED_TRACE(orden.join(QLatin1Char(' ')).toStdString());
            const Salida s = correr(orden + base.argumentos());
            EXPECT_EQ(s.codigo, 1);
            EXPECT_TRUE(s.errores.contains(
                QStringLiteral("La tienda de %1 la dejó %2, con el formato 6 de sus datos, y este programa es la "
                               "versión %3, que solo conoce hasta el formato 5: no la abrió ni le cambió nada; instala "
                               "%4, o, para volver a esta versión, pon en su lugar la copia que hiciste antes de "
                               "actualizar.")
                    .arg(lugar, c.dejo, QStringLiteral(POS_VERSION), c.instala)))
                << s.errores.toStdString();
            EXPECT_TRUE(s.texto.isEmpty()) << s.texto.toStdString();
            EXPECT_EQ(huella(), antes);
        }
        const Salida s = correr(QStringList{QStringLiteral("crear")} + base.argumentos());
        EXPECT_EQ(s.codigo, 1);
        EXPECT_TRUE(s.errores.contains(QStringLiteral("ya hay una tienda y no se cambió nada")))
            << s.errores.toStdString();
        EXPECT_EQ(huella(), antes);
        EXPECT_THROW(base.abrir(), ErrorEstado);
        EXPECT_EQ(huella(), antes);
    }
}

// The first command on a store of an earlier format brings it up to this one and says so on its standard error (the
// server's journal): where, from which format to which, and the version; the next one says nothing of it.
TEST_P(Administracion, UnaTiendaDeUnFormatoAnteriorDiceQueSeActualizo) {
    const BaseDePrueba base(motor());
    instalarTienda(base.argumentos());
    const char* cambio = motor() == Motor::sqlite ? "PRAGMA user_version = 4" : "UPDATE esquema SET version = 4";
    if (motor() == Motor::sqlite) {
        sql::Conexion(base.archivo().toStdString()).ejecutar(cambio);
    } else {
        pg::Conexion(base.conninfo()).ejecutar(cambio);
    }
    const QString lugar = motor() == Motor::sqlite ? QStringLiteral("la carpeta ") + base.carpeta() : lugarDe(base);
    const QString linea = QStringLiteral("La tienda de %1 pasó del formato 4 al formato 5 de sus datos (lo hizo la "
                                         "versión %2 del servidor).")
                              .arg(lugar, QStringLiteral(POS_VERSION));
    const Salida primera = correr(QStringList{QStringLiteral("cajas")} + base.argumentos());
    EXPECT_EQ(primera.codigo, 0) << primera.errores.toStdString();
    EXPECT_EQ(primera.errores, linea + QLatin1Char('\n'));
    const Salida segunda = correr(QStringList{QStringLiteral("cajas")} + base.argumentos());
    EXPECT_EQ(segunda.codigo, 0);
    EXPECT_TRUE(segunda.errores.isEmpty()) << segunda.errores.toStdString();
}

// `cajas` lists the linked tills (series, name, address, last request); `quitar-caja` shuts one out at once, also for
// the server that is running: its next request gets 401, the others go on, a new till never gets its series, and the
// list leaves it out.
TEST_P(Administracion, QuitarCajaCierraSuTokenYSuSerieNoSeDaAOtra) {
    const BaseDePrueba base(motor());
    instalarTienda(base.argumentos());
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
    instalarTienda(base.argumentos());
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

} // namespace pruebas_administracion
