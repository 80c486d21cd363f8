// The program quorvel_servidor itself: its two commands, its data folder and file, its options and errors.
#include "servidor_en_prueba.h"

#include "servidor/credenciales.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <sqlite3.h>

using namespace std::chrono_literals;

namespace {

struct Salida {
    int codigo = -1;
    QString texto; // standard output
    QString errores;
};

Salida correr(const QStringList& argumentos) {
    QProcess p;
    p.start(QStringLiteral(QUORVEL_SERVIDOR), argumentos);
    p.waitForFinished(20000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

std::string modoDiario(const QString& ruta) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(ruta.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr);
    std::string modo;
    if (sqlite3_step(st) == SQLITE_ROW) {
        modo = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return modo;
}

} // namespace

TEST(Programa, CodigoCreaLaCarpetaYMuestraDireccionYUnCodigoNuevo) {
    QTemporaryDir dir;
    const QString datos = dir.filePath(QStringLiteral("tienda/datos"));
    const Salida s = correr({QStringLiteral("codigo"), QStringLiteral("--datos"), datos});
    ASSERT_EQ(s.codigo, 0) << s.errores.toStdString();
    const auto codigo =
        QRegularExpression(QStringLiteral("Código de vinculación: ([A-HJ-NP-Z2-9]{10})\n")).match(s.texto);
    ASSERT_TRUE(codigo.hasMatch()) << s.texto.toStdString();
    // This computer's addresses with the port the tills use, or the advice to join the shop's network.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("Dirección del servidor: (\\d+\\.\\d+\\.\\d+\\.\\d+:8000|no se encontró)"))
            .match(s.texto)
            .hasMatch())
        << s.texto.toStdString();
    EXPECT_TRUE(s.texto.contains(QStringLiteral("24 horas")));

    const QString archivo = QDir(datos).filePath(QStringLiteral("servidor.sqlite"));
    const auto ajenos = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const auto carpeta = QFileInfo(datos).permissions();
    EXPECT_EQ(carpeta & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(carpeta & ajenos, 0);
    EXPECT_EQ(QFileInfo(archivo).permissions() & ajenos, 0);
    EXPECT_EQ(modoDiario(archivo), "wal");

    // Each run gives another code, and the stored code is good for a link.
    const Salida otra = correr({QStringLiteral("codigo"), QStringLiteral("--datos"), datos});
    EXPECT_FALSE(otra.texto.contains(codigo.captured(1)));
    pos::servidor::AlmacenSqlite almacen(archivo.toStdString());
    EXPECT_TRUE(almacen.tiendaDeCodigo(pos::servidor::huella(codigo.captured(1).toStdString())));
}

TEST(Programa, ServirEscuchaHonraLaPaginaMaximaYSeDetieneConSigterm) {
    QTemporaryDir dir;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(QUORVEL_SERVIDOR),
            {QStringLiteral("servir"), QStringLiteral("--datos"), dir.path(), QStringLiteral("--escuchar"),
             QStringLiteral("127.0.0.1:0"), QStringLiteral("--pagina-maxima"), QStringLiteral("1")});
    QString salida;
    int puerto = 0;
    const QRegularExpression escuchando(QStringLiteral("Escuchando en 127\\.0\\.0\\.1:(\\d+)\n"));
    for (int i = 0; i < 400 && puerto == 0; ++i) {
        p.waitForReadyRead(50);
        salida += QString::fromUtf8(p.readAll());
        if (const auto m = escuchando.match(salida); m.hasMatch()) {
            puerto = m.captured(1).toInt();
        }
    }
    ASSERT_GT(puerto, 0) << salida.toStdString();

    // The port it listens on is kept for `codigo`.
    const Salida c = correr({QStringLiteral("codigo"), QStringLiteral("--datos"), dir.path()});
    const QString codigo = QRegularExpression(QStringLiteral("vinculación: (\\w+)")).match(c.texto).captured(1);
    if (c.texto.contains(QStringLiteral("Dirección del servidor: 1"))) {
        EXPECT_TRUE(c.texto.contains(QStringLiteral(":%1\n").arg(puerto))) << c.texto.toStdString();
    }

    httplib::Client cliente("127.0.0.1", puerto);
    auto r =
        cliente.Post("/api/v1/dispositivos/vincular",
                     Json{{"codigo", codigo.toStdString()}, {"dispositivo_id", "caja-1"}, {"nombre", "Caja"}}.dump(),
                     "application/json");
    ASSERT_EQ(r->status, 200) << r->body;
    const httplib::Headers auth{{"Authorization", "Bearer " + Json::parse(r->body)["token"].get<std::string>()}};
    Json productos = Json::array();
    for (const char* id : {"00000000-0000-7000-8000-000000000001", "00000000-0000-7000-8000-000000000002"}) {
        productos.push_back(Json{{"id", id}, {"nombre", "P"}, {"actualizado_en", "2025-01-01T00:00:00.000Z"}});
    }
    r = cliente.Post("/api/v1/sync/subida", auth, Json{{"registros", {{"productos", productos}}}}.dump(),
                     "application/json");
    ASSERT_EQ(r->status, 200);
    r = cliente.Get("/api/v1/sync/bajada?desde=0&limite=500", auth);
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(Json::parse(r->body)["registros"]["productos"].size(), 1u);
    EXPECT_EQ(Json::parse(r->body)["hay_mas"], true);

    p.terminate();
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    salida += QString::fromUtf8(p.readAll());
    EXPECT_TRUE(salida.contains(QStringLiteral("Servidor detenido."))) << salida.toStdString();
    // The log says what was asked, never the code or the token.
    EXPECT_TRUE(salida.contains(QStringLiteral("POST /api/v1/sync/subida 200")));
    EXPECT_FALSE(salida.contains(codigo));
    EXPECT_FALSE(salida.contains(QString::fromStdString(auth.begin()->second.substr(7))));
}

TEST(Programa, ErroresDeUsoYPuertoOcupado) {
    QTemporaryDir dir;
    const struct {
        QStringList argumentos;
        int codigo;
    } casos[] = {
        {{}, 2},
        {{QStringLiteral("servir")}, 2},
        {{QStringLiteral("borrar"), QStringLiteral("--datos"), dir.path()}, 2},
        {{QStringLiteral("servir"), QStringLiteral("--datos"), dir.path(), QStringLiteral("--puerto"),
          QStringLiteral("1")},
         2},
        {{QStringLiteral("servir"), QStringLiteral("--datos"), dir.path(), QStringLiteral("--escuchar"),
          QStringLiteral("127.0.0.1:99999")},
         2},
        {{QStringLiteral("servir"), QStringLiteral("--datos"), dir.path(), QStringLiteral("--pagina-maxima"),
          QStringLiteral("0")},
         2},
        {{QStringLiteral("codigo"), QStringLiteral("--datos"), dir.path(), QStringLiteral("--escuchar"),
          QStringLiteral("1.2.3.4")},
         2},
    };
    for (const auto& c : casos) {
        const Salida s = correr(c.argumentos);
        EXPECT_EQ(s.codigo, c.codigo) << c.argumentos.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(s.errores.contains(QStringLiteral("Uso:"))) << s.errores.toStdString();
    }
    EXPECT_EQ(correr({QStringLiteral("--ayuda")}).codigo, 0);

    // A port another program holds: a Spanish sentence and exit code 1.
    httplib::Server ocupante;
    const int puerto = ocupante.bind_to_any_port("127.0.0.1");
    const Salida s = correr({QStringLiteral("servir"), QStringLiteral("--datos"), dir.path(),
                             QStringLiteral("--escuchar"), QStringLiteral("127.0.0.1:%1").arg(puerto)});
    EXPECT_EQ(s.codigo, 1);
    EXPECT_TRUE(s.errores.contains(QStringLiteral("No se pudo escuchar en 127.0.0.1:%1").arg(puerto)))
        << s.errores.toStdString();
}
