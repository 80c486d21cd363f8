// The program quorvel_servidor itself: its two commands, its data folder and file, its options and errors.
#include "proceso_servidor.h"
#include "servidor_en_prueba.h"

#include "servidor/almacen_sqlite.h"
#include "servidor/credenciales.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <sqlite3.h>

using namespace std::chrono_literals;

namespace {

// The fingerprint a command printed, "" without one.
QString huellaDe(const QString& salida) {
    return QRegularExpression(
               QStringLiteral("Huella del certificado \\(SHA-256\\): ((?:[0-9A-F]{2}:){31}[0-9A-F]{2})\n"))
        .match(salida)
        .captured(1);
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

class Programa : public ConMotor {};
INSTANCIAR_MOTORES(Programa);

TEST_P(Programa, CodigoMuestraDireccionYUnCodigoNuevoQueVincula) {
    const BaseDePrueba base(motor());
    // `crear` makes the data folder when missing (two levels of it), kept to its owner, with its certificate.
    const QString datos = QDir(base.carpeta()).filePath(QStringLiteral("tienda/datos"));
    const QStringList donde =
        motor() == Motor::sqlite ? QStringList{QStringLiteral("--datos"), datos} : base.argumentos();
    instalarTienda(donde);
    {
        ProcesoServidor servidor(donde);
        servidor.iniciar();
        servidor.detener();
        // As if it had listened on every interface on its usual port (a test listens on 127.0.0.1 only).
        const auto almacen =
            motor() == Motor::sqlite
                ? std::unique_ptr<pos::servidor::Almacen>(std::make_unique<pos::servidor::AlmacenSqlite>(
                      QDir(datos).filePath(QStringLiteral("servidor.sqlite")).toStdString()))
                : base.abrir();
        almacen->guardarAjuste("escuchar", "0.0.0.0");
        almacen->guardarAjuste("puerto", "8000");
    }
    const Salida s = correr(QStringList{QStringLiteral("codigo")} + donde);
    ASSERT_EQ(s.codigo, 0) << s.errores.toStdString();
    const auto codigo =
        QRegularExpression(QStringLiteral("Código de vinculación: ([A-HJ-NP-Z2-9]{10})\n")).match(s.texto);
    ASSERT_TRUE(codigo.hasMatch()) << s.texto.toStdString();
    // This computer's addresses over https with the port the server last listened on, or the advice to join the
    // shop's network; and the fingerprint of the certificate the server serves with.
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("Dirección del servidor: (https://\\d+\\.\\d+\\.\\d+\\.\\d+:8000|no se encontró)"))
                    .match(s.texto)
                    .hasMatch())
        << s.texto.toStdString();
    const QString huella = huellaDe(s.texto);
    EXPECT_FALSE(huella.isEmpty()) << s.texto.toStdString();
    EXPECT_TRUE(s.texto.contains(QStringLiteral("24 horas")));
    // Where the till takes them, as its screens name it: the first-use wizard's button, or its settings.
    EXPECT_TRUE(s.texto.contains(QStringLiteral("«¿Tu negocio ya tiene servidor? Conectar esta caja»")) &&
                s.texto.contains(QStringLiteral("«Más» › «Configuración» › «Servidor (varias cajas)»")))
        << s.texto.toStdString();

    std::unique_ptr<pos::servidor::Almacen> almacen;
    if (motor() == Motor::sqlite) {
        const QString archivo = QDir(datos).filePath(QStringLiteral("servidor.sqlite"));
        const auto ajenos = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        const auto carpeta = QFileInfo(datos).permissions();
        EXPECT_EQ(carpeta & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(carpeta & ajenos, 0);
        for (const char* nombre : {"servidor.sqlite", "clave.pem", "certificado.pem"}) {
            EXPECT_EQ(QFileInfo(QDir(datos).filePath(QLatin1String(nombre))).permissions() & ajenos, 0) << nombre;
        }
        EXPECT_EQ(modoDiario(archivo), "wal");
        // A file left readable by others (an older version) is tightened on the next start.
        QFile::setPermissions(archivo, QFileInfo(archivo).permissions() | QFileDevice::ReadOther);
        almacen = std::make_unique<pos::servidor::AlmacenSqlite>(archivo.toStdString());
    } else {
        almacen = base.abrir();
    }

    // Each run gives another code, with the same certificate; the stored code is good for a link.
    const Salida otra = correr(QStringList{QStringLiteral("codigo")} + donde);
    EXPECT_FALSE(otra.texto.contains(codigo.captured(1)));
    EXPECT_EQ(huellaDe(otra.texto), huella);
    if (motor() == Motor::sqlite) {
        EXPECT_EQ(QFileInfo(QDir(datos).filePath(QStringLiteral("servidor.sqlite"))).permissions() &
                      QFileDevice::ReadOther,
                  0);
    }
    EXPECT_TRUE(almacen->tiendaDeCodigo(pos::servidor::huella(codigo.captured(1).toStdString())));

    // The data of the cloud makes no shop codes (they come from the accounts), and a shop's is not served as cloud.
    almacen->guardarAjuste("modo", "nube");
    const Salida enNube = correr(QStringList{QStringLiteral("codigo")} + donde);
    EXPECT_EQ(enNube.codigo, 1);
    EXPECT_TRUE(enNube.errores.contains(QStringLiteral("es del servicio en la nube"))) << enNube.errores.toStdString();
    if (motor() == Motor::postgres) {
        almacen->guardarAjuste("modo", "tienda");
        const Salida comoNube =
            correr(QStringList{QStringLiteral("servir")} + donde +
                   QStringList{QStringLiteral("--nube"), QStringLiteral("--escuchar"), QStringLiteral("127.0.0.1:0")});
        EXPECT_EQ(comoNube.codigo, 1);
        EXPECT_TRUE(comoNube.errores.contains(QStringLiteral("es de un servidor de tienda")))
            << comoNube.errores.toStdString();
    }
}

TEST_P(Programa, ServirEscuchaHonraLaPaginaMaximaYSeDetieneConSigterm) {
    const BaseDePrueba base(motor());
    instalarTienda(base.argumentos());
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(QUORVEL_SERVIDOR),
            QStringList{QStringLiteral("servir")} + base.argumentos() +
                QStringList{QStringLiteral("--escuchar"), QStringLiteral("127.0.0.1:0"),
                            QStringLiteral("--pagina-maxima"), QStringLiteral("1"), QStringLiteral("--sin-tls")});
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

    // The port it listens on is kept for `codigo`, and that it serves without TLS: a plain address, no fingerprint.
    const Salida c = correr(QStringList{QStringLiteral("codigo")} + base.argumentos());
    const QString codigo = QRegularExpression(QStringLiteral("vinculación: (\\w+)")).match(c.texto).captured(1);
    EXPECT_TRUE(c.texto.contains(QStringLiteral("Dirección del servidor: http://127.0.0.1:%1\n").arg(puerto)))
        << c.texto.toStdString();
    EXPECT_FALSE(c.texto.contains(QStringLiteral("https://")));
    EXPECT_TRUE(huellaDe(c.texto).isEmpty());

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

TEST(ProgramaOpciones, ErroresDeUsoYPuertoOcupado) {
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
        {{QStringLiteral("crear"), QStringLiteral("--datos"), dir.path(), QStringLiteral("--sin-tls")}, 2},
        {{QStringLiteral("crear"), QStringLiteral("--datos"), dir.path(), QStringLiteral("--postgres"),
          QStringLiteral("host=/nada")},
         2},
        // One place for the data; the cloud only on PostgreSQL, its options only with --nube.
        {{QStringLiteral("servir"), QStringLiteral("--datos"), dir.path(), QStringLiteral("--postgres"),
          QStringLiteral("host=/nada")},
         2},
        {{QStringLiteral("servir"), QStringLiteral("--datos"), dir.path(), QStringLiteral("--nube")}, 2},
        {{QStringLiteral("servir"), QStringLiteral("--datos"), dir.path(), QStringLiteral("--iteraciones"),
          QStringLiteral("1000")},
         2},
        {{QStringLiteral("servir"), QStringLiteral("--postgres"), QStringLiteral("host=/nada"),
          QStringLiteral("--nube"), QStringLiteral("--nube-url"), QStringLiteral("https://otra.example/")},
         2},
        {{QStringLiteral("servir"), QStringLiteral("--datos"), dir.path(), QStringLiteral("--nube-url"),
          QStringLiteral("nube.example")},
         2},
        {{QStringLiteral("servir"), QStringLiteral("--postgres"), QStringLiteral("host=/nada"),
          QStringLiteral("--nube"), QStringLiteral("--iteraciones"), QStringLiteral("0")},
         2},
        {{QStringLiteral("servir"), QStringLiteral("--postgres"), QStringLiteral("host=/nada"),
          QStringLiteral("--nube"), QStringLiteral("--sin-tls")},
         2},
    };
    for (const auto& c : casos) {
        const Salida s = correr(c.argumentos);
        EXPECT_EQ(s.codigo, c.codigo) << c.argumentos.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(s.errores.contains(QStringLiteral("Uso:"))) << s.errores.toStdString();
    }
    EXPECT_EQ(correr({QStringLiteral("--ayuda")}).codigo, 0);
    // Help asked of a command: the usage alone, no error first.
    for (const char* ayuda : {"--help", "-h", "--ayuda"}) {
        const Salida s = correr({QStringLiteral("servir"), QString::fromLatin1(ayuda)});
        EXPECT_EQ(s.codigo, 0) << ayuda;
        EXPECT_TRUE(s.texto.startsWith(QStringLiteral("Uso:"))) << s.texto.toStdString();
        EXPECT_TRUE(s.errores.isEmpty()) << s.errores.toStdString();
    }

    // A port another program holds: a Spanish sentence and exit code 1.
    instalarTienda({QStringLiteral("--datos"), dir.path()});
    httplib::Server ocupante;
    const int puerto = ocupante.bind_to_any_port("127.0.0.1");
    const Salida s = correr({QStringLiteral("servir"), QStringLiteral("--datos"), dir.path(),
                             QStringLiteral("--escuchar"), QStringLiteral("127.0.0.1:%1").arg(puerto)});
    EXPECT_EQ(s.codigo, 1);
    EXPECT_TRUE(s.errores.contains(QStringLiteral("No se pudo escuchar en 127.0.0.1:%1").arg(puerto)))
        << s.errores.toStdString();
}

// `codigo` names where the running server listens, as the tills type it; a till links with it as printed.
TEST_P(Programa, CodigoDaLaDireccionDondeEscuchaElServidorYConEllaSeVincula) {
    const BaseDePrueba base(motor());
    instalarTienda(base.argumentos());
    ProcesoServidor servidor(base.argumentos()); // https on 127.0.0.1
    const int puerto = servidor.iniciar();
    const Salida c = correr(QStringList{QStringLiteral("codigo")} + base.argumentos());
    ASSERT_EQ(c.codigo, 0) << c.errores.toStdString();
    QStringList impresas;
    auto lineas = QRegularExpression(QStringLiteral("Dirección del servidor: (\\S+)\n")).globalMatch(c.texto);
    while (lineas.hasNext()) {
        impresas << lineas.next().captured(1);
    }
    ASSERT_EQ(impresas, QStringList{QStringLiteral("https://127.0.0.1:%1").arg(puerto)}) << c.texto.toStdString();
    // Listening on this computer only: the owner is told that other computers cannot reach it.
    EXPECT_TRUE(c.texto.contains(QStringLiteral("escucha solo en esta computadora"))) << c.texto.toStdString();

    QTemporaryDir dir;
    CajaPrueba caja(dir.filePath(QStringLiteral("caja")));
    const QString codigo = QRegularExpression(QStringLiteral("vinculación: (\\w+)")).match(c.texto).captured(1);
    caja.sync().vincular(codigo, QStringLiteral("Caja"), impresas.first());
    EXPECT_EQ(caja.config(QStringLiteral("servidor_huella")), huellaDe(c.texto));
    caja.dueno();
    EXPECT_EQ(caja.sync().sincronizar().enviados, 1);
}

TEST_P(Programa, LaCajaHablaTlsConSuServidorYNoLeCreeAOtroCertificado) {
    const BaseDePrueba base(motor());
    instalarTienda(base.argumentos());
    ProcesoServidor servidor(base.argumentos()); // https, the program's default
    const int puerto = servidor.iniciar();
    const Salida c = correr(QStringList{QStringLiteral("codigo")} + base.argumentos());
    const QString huella = huellaDe(c.texto);
    const QString codigo = QRegularExpression(QStringLiteral("vinculación: (\\w+)")).match(c.texto).captured(1);
    ASSERT_FALSE(huella.isEmpty()) << c.texto.toStdString();

    // The till links over https to a certificate the system does not trust: it pins the one `codigo` printed.
    QTemporaryDir dir;
    CajaPrueba caja(dir.filePath(QStringLiteral("caja")));
    const QString direccion = QStringLiteral("https://127.0.0.1:%1/").arg(puerto);
    caja.sync().vincular(codigo, QStringLiteral("Caja"), direccion);
    EXPECT_EQ(caja.config(QStringLiteral("servidor_huella")), huella);
    const auto ana = caja.dueno();
    const QString pan = caja.crearProducto(ana, QStringLiteral("Pan"), 500, 10'000);
    const auto primera = caja.sync().sincronizar();
    EXPECT_EQ(primera.enviados, 3); // the owner, the product and its stock
    EXPECT_GE(primera.recibidos, 3);
    EXPECT_EQ(caja.pendientes(), 0);
    servidor.detener();

    // Another server with another certificate on the same address: the till refuses it before sending anything.
    const BaseDePrueba otraBase(motor());
    instalarTienda(otraBase.argumentos());
    ProcesoServidor impostor(otraBase.argumentos());
    ASSERT_EQ(impostor.iniciar(puerto), puerto);
    const QString otraHuella = huellaDe(correr(QStringList{QStringLiteral("codigo")} + otraBase.argumentos()).texto);
    ASSERT_FALSE(otraHuella.isEmpty());
    ASSERT_NE(otraHuella, huella);
    caja.crearProducto(ana, QStringLiteral("Leche"), 2200, 5'000);
    try {
        caja.sync().sincronizar();
        ADD_FAILURE() << "la caja habló con otro certificado";
    } catch (const pos::ErrorRed& e) {
        EXPECT_EQ(e.motivo(), pos::ErrorRed::Motivo::certificadoDistinto);
        EXPECT_TRUE(e.mensaje().contains(huella)) << e.mensaje().toStdString();
        EXPECT_TRUE(e.mensaje().contains(otraHuella)) << e.mensaje().toStdString();
    }
    EXPECT_EQ(caja.pendientes(), 2);
    const QString token = *caja.secretos().leer(pos::kClaveToken);
    impostor.leer(200);
    impostor.detener();
    for (const QString& linea : impostor.todo()) {
        EXPECT_FALSE(linea.contains(QStringLiteral("/api/"))) << linea.toStdString();
        EXPECT_FALSE(linea.contains(token));
    }

    // The real server again: the till goes on where it was.
    ProcesoServidor deNuevo(base.argumentos());
    ASSERT_EQ(deNuevo.iniciar(puerto), puerto);
    EXPECT_EQ(caja.sync().sincronizar().enviados, 2);
    EXPECT_EQ(caja.config(QStringLiteral("servidor_huella")), huella);
    Q_UNUSED(pan);
}
