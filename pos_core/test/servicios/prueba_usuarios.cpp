#include "servicios/fixture_servicios.h"

#include "dominio/pin.h"
#include "servicios/usuarios.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <sqlite3.h>

using namespace pos;
using namespace pos::db;
using namespace std::chrono;

namespace {

using U = UsuariosTable::c;

// The message of the failure of type E that f raises; a test failure when it raises none.
template <class E, class F> QString fallaCon(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.mensaje();
    }
    ADD_FAILURE() << "se esperaba un error";
    return {};
}

const QString kPinInvalido = QStringLiteral("El PIN debe tener de 4 a 8 dígitos");
const QString kPinOcupado = QStringLiteral("Ese PIN ya lo usa otro usuario");

class Usuarios : public ServiciosPrueba {
protected:
    // Two iterations keep the tests fast: stored hashes are checked under their own count anyway.
    ServicioUsuarios servicio() { return ServicioUsuarios(db(), reloj(), 2); }

    // The store's first owner, created the way the first-use wizard does, with its session.
    Sesion primerDueno(const QString& pin = QStringLiteral("1111")) {
        return Sesion{servicio().crear(QStringLiteral("Marta"), pin, Rol::dueno), Rol::dueno};
    }

    // How many active users the PIN opens.
    int duenosDelPin(const QString& pin) {
        int n = 0;
        for (const auto& u : servicio().activos()) {
            n += verificarPin(pin, u.pinHash) ? 1 : 0;
        }
        return n;
    }

    // A user row written straight into the table, the way the store server's download could leave it.
    QString filaDirecta(const QString& nombre, const QString& pinHash, const QString& rol) {
        const QString id = nuevoId();
        db().usuarios().insertar(
            UsuariosCompanion{.id = id, .nombre = nombre, .pinHash = pinHash, .rol = rol, .actualizadoEn = ahoraIso()});
        return id;
    }
};

} // namespace

TEST_F(Usuarios, PrimerUsoConLasIteracionesDeProduccion) {
    ServicioUsuarios usuarios(db(), reloj());
    EXPECT_FALSE(usuarios.hayUsuarios());
    EXPECT_EQ(
        fallaCon<ErrorArgumento>([&] { usuarios.crear(QStringLiteral("Luis"), QStringLiteral("1234"), Rol::cajero); }),
        QStringLiteral("El primer usuario debe ser el dueño"));
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM usuarios")), 0);

    const Usuario marta = usuarios.crear(QStringLiteral("  Marta López "), QStringLiteral("0420"), Rol::dueno);
    EXPECT_EQ(marta.id.size(), 36);
    EXPECT_EQ(marta.nombre, QStringLiteral("Marta López"));
    EXPECT_EQ(marta.rol, QStringLiteral("dueno"));
    EXPECT_TRUE(marta.activo);
    EXPECT_EQ(marta.actualizadoEn, ahoraIso());
    EXPECT_TRUE(marta.pinHash.startsWith(QStringLiteral("pbkdf2-sha256$20000$")));
    EXPECT_TRUE(usuarios.hayUsuarios());
    EXPECT_EQ(usuarios.activos(), std::vector<Usuario>{marta});

    // Right after the wizard the owner logs in with the same PIN.
    const auto entrada = usuarios.entrar(QStringLiteral("0420"));
    ASSERT_TRUE(entrada.has_value());
    EXPECT_EQ(entrada->usuario, marta);
    EXPECT_EQ(entrada->rol, Rol::dueno);
    const auto evento = db().bitacora().unica({});
    EXPECT_EQ(evento.accion, QStringLiteral("inicio_sesion"));
    EXPECT_EQ(evento.usuarioId, marta.id);
    EXPECT_EQ(evento.fecha, ahoraIso());

    // Once a user exists, creating needs a session with the permission, whatever the role asked for.
    EXPECT_EQ(
        fallaCon<ErrorEstado>([&] { usuarios.crear(QStringLiteral("Luis"), QStringLiteral("5678"), Rol::dueno); }),
        QStringLiteral("Se necesita sesión para crear usuarios"));
    const Sesion cajero = sesion(Rol::cajero, QStringLiteral("Luis"));
    EXPECT_EQ(fallaCon<SinPermiso>(
                  [&] { usuarios.crear(QStringLiteral("Eva"), QStringLiteral("5678"), Rol::cajero, cajero); }),
              QStringLiteral("Luis no tiene permiso para administrarUsuarios"));
    const Usuario eva = usuarios.crear(QStringLiteral("Eva"), QStringLiteral("5678"), Rol::cajero, *entrada);
    EXPECT_EQ(eva.rol, QStringLiteral("cajero"));
    EXPECT_EQ(usuarios.entrar(QStringLiteral("5678"))->rol, Rol::cajero);

    // Inactive users still count: the store is past its first use.
    db().ejecutar(QStringLiteral("UPDATE usuarios SET activo = 0"));
    EXPECT_TRUE(usuarios.hayUsuarios());
    EXPECT_TRUE(usuarios.activos().empty());
    EXPECT_THROW(usuarios.crear(QStringLiteral("Otra"), QStringLiteral("9999"), Rol::dueno), ErrorEstado);
}

TEST_F(Usuarios, FormaDelPin) {
    const Sesion marta = primerDueno();
    auto usuarios = servicio();
    const QString malos[] = {
        QStringLiteral("123"),     QStringLiteral("123456789"), QStringLiteral("12a4"), QString(),
        QStringLiteral(" 1234"),   QStringLiteral("1234\n"),    QStringLiteral("-123"), QStringLiteral("12.4"),
        QStringLiteral("١٢٣٤"),      // Arabic-Indic digits are not decimal digits here
        QStringLiteral("１２３４")}; // nor are full-width ones
    for (const auto& pin : malos) {
        SCOPED_TRACE(pin.toStdString());
        EXPECT_EQ(fallaCon<ErrorArgumento>([&] { usuarios.crear(QStringLiteral("Luis"), pin, Rol::cajero, marta); }),
                  kPinInvalido);
        EXPECT_EQ(fallaCon<ErrorArgumento>(
                      [&] { usuarios.actualizar(marta.usuario.id, marta, QStringLiteral("Marta"), pin); }),
                  kPinInvalido);
    }
    EXPECT_EQ(usuarios.activos().size(), 1u);

    for (const QString& pin :
         {QStringLiteral("0000"), QStringLiteral("00000000"), QStringLiteral("0123"), QStringLiteral("98765432")}) {
        SCOPED_TRACE(pin.toStdString());
        const Usuario u = usuarios.crear(QStringLiteral("Luis"), pin, Rol::cajero, marta);
        ASSERT_TRUE(usuarios.entrar(pin).has_value());
        EXPECT_EQ(usuarios.entrar(pin)->usuario.id, u.id);
    }
    // Leading zeros are part of the PIN.
    EXPECT_FALSE(usuarios.entrar(QStringLiteral("123")).has_value());
}

// A blank name is refused before anything is written, for the first owner as for any later user; the PIN is not
// looked at (a taken PIN still gets the name's sentence).
TEST_F(Usuarios, UnUsuarioSinNombreNoSeCrea) {
    auto usuarios = servicio();
    const QString sinNombre = QStringLiteral("El usuario necesita nombre");
    for (const QString& nombre : {QString(), QStringLiteral("   "), QStringLiteral(" \t\n ")}) {
        SCOPED_TRACE(nombre.toStdString());
        EXPECT_EQ(fallaCon<ErrorArgumento>([&] { usuarios.crear(nombre, QStringLiteral("1111"), Rol::dueno); }),
                  sinNombre);
    }
    EXPECT_FALSE(usuarios.hayUsuarios());

    const Sesion marta = primerDueno(QStringLiteral("1111"));
    for (const QString& pin : {QStringLiteral("2222"), QStringLiteral("1111")}) {
        EXPECT_EQ(fallaCon<ErrorArgumento>([&] { usuarios.crear(QStringLiteral(" "), pin, Rol::cajero, marta); }),
                  sinNombre);
    }
    EXPECT_EQ(usuarios.activos(), std::vector<Usuario>{marta.usuario});
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM bitacora")), 0);
}

TEST_F(Usuarios, ElPinDeUnUsuarioDesactivadoSeReutiliza) {
    const Sesion marta = primerDueno();
    auto usuarios = servicio();
    const Usuario pedro = usuarios.crear(QStringLiteral("Pedro"), QStringLiteral("2222"), Rol::cajero, marta);
    EXPECT_EQ(fallaCon<ErrorArgumento>(
                  [&] { usuarios.crear(QStringLiteral("Rosa"), QStringLiteral("2222"), Rol::cajero, marta); }),
              kPinOcupado);

    const Sesion cajero{pedro, Rol::cajero};
    EXPECT_THROW(usuarios.desactivar(marta.usuario.id, cajero), SinPermiso);
    EXPECT_EQ(fallaCon<ErrorArgumento>([&] { usuarios.desactivar(marta.usuario.id, marta); }),
              QStringLiteral("No puedes desactivarte a ti mismo"));
    m_reloj.avanzar(minutes(3));
    usuarios.desactivar(pedro.id, marta);
    const Usuario inactivo = db().usuarios().unica(igual(U::id, pedro.id));
    EXPECT_FALSE(inactivo.activo);
    EXPECT_EQ(inactivo.actualizadoEn, ahoraIso());
    EXPECT_EQ(inactivo.pinHash, pedro.pinHash);
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM bitacora")), 0); // deactivating logs nothing

    const Usuario rosa = usuarios.crear(QStringLiteral("Rosa"), QStringLiteral("2222"), Rol::cajero, marta);
    EXPECT_EQ(usuarios.activos(), (std::vector<Usuario>{marta.usuario, rosa}));
    EXPECT_EQ(usuarios.entrar(QStringLiteral("2222"))->usuario.id, rosa.id);

    // Changing a PIN: taken by another active user is refused; keeping one's own is not.
    EXPECT_EQ(fallaCon<ErrorArgumento>(
                  [&] { usuarios.actualizar(rosa.id, marta, QStringLiteral("Rosa"), QStringLiteral("1111")); }),
              kPinOcupado);
    EXPECT_NO_THROW(usuarios.actualizar(rosa.id, marta, QStringLiteral("Rosa"), QStringLiteral("2222")));
}

TEST_F(Usuarios, EncargadoCambiaSuNombreYSuPinPeroNoSuRol) {
    const Sesion marta = primerDueno();
    auto usuarios = servicio();
    const Usuario eva = usuarios.crear(QStringLiteral("Eva"), QStringLiteral("3333"), Rol::encargado, marta);
    const Sesion encargada{eva, Rol::encargado};

    m_reloj.avanzar(minutes(1));
    const Usuario cambiada =
        usuarios.actualizar(eva.id, encargada, QStringLiteral("  Eva Ruiz "), QStringLiteral("4444"));
    EXPECT_EQ(cambiada.nombre, QStringLiteral("Eva Ruiz"));
    EXPECT_EQ(cambiada.rol, QStringLiteral("encargado"));
    EXPECT_TRUE(cambiada.activo);
    EXPECT_EQ(cambiada.actualizadoEn, ahoraIso());
    EXPECT_EQ(cambiada, db().usuarios().unica(igual(U::id, eva.id)));
    EXPECT_EQ(usuarios.entrar(QStringLiteral("4444"))->usuario.id, eva.id);
    EXPECT_FALSE(usuarios.entrar(QStringLiteral("3333")).has_value());

    // A name alone keeps the PIN.
    const Usuario soloNombre = usuarios.actualizar(eva.id, encargada, QStringLiteral("Eva"));
    EXPECT_EQ(soloNombre.pinHash, cambiada.pinHash);

    // Her own role, even unchanged, and anyone else's data need administrarUsuarios.
    try {
        usuarios.actualizar(eva.id, encargada, QStringLiteral("Eva"), std::nullopt, Rol::encargado);
        FAIL();
    } catch (const SinPermiso& e) {
        EXPECT_EQ(e.permiso(), Permiso::administrarUsuarios);
        EXPECT_EQ(e.mensaje(), QStringLiteral("Eva no tiene permiso para administrarUsuarios"));
    }
    EXPECT_THROW(usuarios.actualizar(marta.usuario.id, encargada, QStringLiteral("Marta")), SinPermiso);
    EXPECT_EQ(db().usuarios().unica(igual(U::id, eva.id)), soloNombre);

    EXPECT_EQ(fallaCon<ErrorArgumento>([&] { usuarios.actualizar(eva.id, encargada, QStringLiteral(" \t ")); }),
              QStringLiteral("El usuario necesita nombre"));
    EXPECT_THROW(usuarios.actualizar(nuevoId(), marta, QStringLiteral("Nadie")), ErrorEstado);

    EXPECT_EQ(usuarios.actualizar(eva.id, marta, QStringLiteral("Eva"), std::nullopt, Rol::cajero).rol,
              QStringLiteral("cajero"));
}

TEST_F(Usuarios, DebeQuedarAlMenosUnDueno) {
    const Sesion marta = primerDueno();
    auto usuarios = servicio();
    auto degradarMarta = [&] {
        return usuarios.actualizar(marta.usuario.id, marta, QStringLiteral("Marta"), std::nullopt, Rol::encargado);
    };
    EXPECT_EQ(fallaCon<ErrorArgumento>(degradarMarta), QStringLiteral("Debe quedar al menos un dueño"));

    // An inactive owner does not count.
    const Usuario jose = usuarios.crear(QStringLiteral("José"), QStringLiteral("5555"), Rol::dueno, marta);
    usuarios.desactivar(jose.id, marta);
    EXPECT_EQ(fallaCon<ErrorArgumento>(degradarMarta), QStringLiteral("Debe quedar al menos un dueño"));
    EXPECT_EQ(db().usuarios().unica(igual(U::id, marta.usuario.id)).rol, QStringLiteral("dueno"));

    usuarios.crear(QStringLiteral("Leo"), QStringLiteral("6666"), Rol::dueno, marta);
    EXPECT_EQ(degradarMarta().rol, QStringLiteral("encargado"));
}

TEST_F(Usuarios, UnPinEquivocadoDejaUnEventoSinUsuario) {
    primerDueno();
    auto usuarios = servicio();
    EXPECT_EQ(usuarios.entrar(QStringLiteral("9999")), std::nullopt);
    const auto evento = db().bitacora().unica({});
    EXPECT_EQ(evento.accion, QStringLiteral("pin_fallido"));
    EXPECT_EQ(evento.dispositivoId, m_dispositivo);
    EXPECT_EQ(evento.usuarioId, std::nullopt);
    EXPECT_EQ(evento.detalle, std::nullopt);
    EXPECT_EQ(evento.referenciaId, std::nullopt);
    EXPECT_EQ(evento.fecha, ahoraIso());
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida WHERE tabla = 'bitacora' AND registro_id = ?"),
                     {evento.id}),
              1);

    // Any text is simply no match.
    EXPECT_EQ(usuarios.entrar(QStringLiteral("no es un pin")), std::nullopt);
    EXPECT_EQ(
        contar(QStringLiteral("SELECT COUNT(*) FROM bitacora WHERE accion = 'pin_fallido' AND usuario_id IS NULL")), 2);
}

TEST_F(Usuarios, ComprobarElPinYEscribirSonUnaSolaUnidad) {
    const Sesion marta = primerDueno();
    const Usuario pedro = servicio().crear(QStringLiteral("Pedro"), QStringLiteral("2222"), Rol::cajero, marta);

    // Another connection to the same file tries to take the same PIN between the check and the write (the service
    // reads the clock for the row's timestamp after its checks). It must find the write lock taken.
    BaseDatos otra(ruta());
    otra.ejecutar(QStringLiteral("PRAGMA busy_timeout = 0"));
    ServicioUsuarios ajeno(otra, relojDelSistema, 2);
    int intentos = 0;
    auto competidor = [&](const QString& pin) -> Reloj {
        return [&, pin] {
            ++intentos;
            try {
                ajeno.crear(QStringLiteral("Intruso"), pin, Rol::cajero, marta);
                ADD_FAILURE() << "la otra conexión escribió entre la comprobación y la escritura";
            } catch (const ErrorBaseDatos& e) {
                EXPECT_EQ(e.codigo(), SQLITE_BUSY);
            }
            return m_reloj.ahora();
        };
    };
    ServicioUsuarios(db(), competidor(QStringLiteral("3333")), 2)
        .crear(QStringLiteral("Rosa"), QStringLiteral("3333"), Rol::cajero, marta);
    ServicioUsuarios(db(), competidor(QStringLiteral("4444")), 2)
        .actualizar(pedro.id, marta, QStringLiteral("Pedro"), QStringLiteral("4444"));
    EXPECT_EQ(intentos, 2);
    EXPECT_EQ(duenosDelPin(QStringLiteral("3333")), 1);
    EXPECT_EQ(duenosDelPin(QStringLiteral("4444")), 1);
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM usuarios WHERE nombre = 'Intruso'")), 0);
}

TEST_F(Usuarios, UnRolDesconocidoNoDejaInicioDeSesion) {
    primerDueno();
    filaDirecta(QStringLiteral("Jefe"), hashPin(QStringLiteral("7777"), 2), QStringLiteral("jefe"));
    auto usuarios = servicio();
    EXPECT_EQ(fallaCon<ErrorArgumento>([&] { usuarios.entrar(QStringLiteral("7777")); }),
              QStringLiteral("Rol desconocido: jefe"));
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM bitacora")), 0);
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida WHERE tabla = 'bitacora'")), 0);
    // The others still log in.
    EXPECT_TRUE(usuarios.entrar(QStringLiteral("1111")).has_value());
}

TEST_F(Usuarios, UnHashIlegibleNoDejaFueraANadie) {
    const Sesion marta = primerDueno();
    // Damaged copies of the real hash of "2222", stored ahead of its rightful owner.
    const QString bueno = hashPin(QStringLiteral("2222"), QByteArray::fromHex("0001020304050607"), 2);
    const QStringList partes = bueno.split(QLatin1Char('$'));
    const QString ilegibles[] = {
        QString(),
        QStringLiteral("2222"),
        partes.mid(0, 3).join(QLatin1Char('$')),                                 // three parts
        bueno + QStringLiteral("$extra"),                                        // five parts
        QStringLiteral("pbkdf2-sha512$") + partes.mid(1).join(QLatin1Char('$')), // another scheme
        QStringLiteral("pbkdf2-sha256$dos$") + partes.mid(2).join(QLatin1Char('$')),
        QStringLiteral("pbkdf2-sha256$0$") + partes.mid(2).join(QLatin1Char('$')),
        QStringLiteral("pbkdf2-sha256$-2$") + partes.mid(2).join(QLatin1Char('$')),
        QStringLiteral("pbkdf2-sha256$99999999999$") + partes.mid(2).join(QLatin1Char('$')),
        QStringLiteral("pbkdf2-sha256$2$AAEC*wQFBgc=$") + partes[3], // bad base64
    };
    for (const auto& h : ilegibles) {
        filaDirecta(QStringLiteral("Dañado"), h, QStringLiteral("cajero"));
    }
    auto usuarios = servicio();
    const Usuario pedro = usuarios.crear(QStringLiteral("Pedro"), QStringLiteral("2222"), Rol::cajero, marta);

    EXPECT_EQ(usuarios.entrar(QStringLiteral("2222"))->usuario.id, pedro.id);
    EXPECT_EQ(usuarios.entrar(QStringLiteral("1111"))->usuario.id, marta.usuario.id);
    EXPECT_EQ(usuarios.entrar(QStringLiteral("8888")), std::nullopt);
    // The uniqueness check reads past the damaged rows too.
    EXPECT_EQ(fallaCon<ErrorArgumento>(
                  [&] { usuarios.crear(QStringLiteral("Rosa"), QStringLiteral("2222"), Rol::cajero, marta); }),
              kPinOcupado);
    EXPECT_NO_THROW(usuarios.crear(QStringLiteral("Rosa"), QStringLiteral("3333"), Rol::cajero, marta));
    EXPECT_NO_THROW(usuarios.actualizar(pedro.id, marta, QStringLiteral("Pedro"), QStringLiteral("4444")));
}

namespace {

QStringList g_mensajesQt;

void guardarMensaje(QtMsgType, const QMessageLogContext&, const QString& mensaje) {
    g_mensajesQt << mensaje;
}

} // namespace

TEST_F(Usuarios, ElPinTecleadoNoSeEscribeEnNingunLado) {
    const QString pines[] = {QStringLiteral("80417263"), QStringLiteral("57190346"), QStringLiteral("3141592653"),
                             QStringLiteral("60606060"), QStringLiteral("72640183")};
    g_mensajesQt.clear();
    const auto anterior = qInstallMessageHandler(guardarMensaje);
    QStringList errores;
    auto anotar = [&](auto&& f) {
        try {
            f();
            ADD_FAILURE() << "se esperaba un error";
        } catch (const Error& e) {
            errores << e.aTexto() << QString::fromUtf8(e.what());
        }
    };
    {
        auto usuarios = servicio();
        const Sesion marta{usuarios.crear(QStringLiteral("Marta"), pines[0], Rol::dueno), Rol::dueno};
        const Usuario pedro = usuarios.crear(QStringLiteral("Pedro"), pines[3].left(4), Rol::cajero, marta);
        usuarios.actualizar(pedro.id, marta, QStringLiteral("Pedro"), pines[1]);
        ASSERT_TRUE(usuarios.entrar(pines[0]).has_value());
        EXPECT_FALSE(usuarios.entrar(pines[3]).has_value());
        anotar([&] { usuarios.crear(QStringLiteral("Rosa"), pines[2], Rol::cajero, marta); });
        anotar([&] { usuarios.crear(QStringLiteral("Rosa"), pines[1], Rol::cajero, marta); });
        anotar([&] { usuarios.actualizar(pedro.id, marta, QStringLiteral("Pedro"), pines[0]); });
        // A name too long for its column: the table layer's refusal shows the row, never its hash.
        anotar([&] { usuarios.crear(QString(101, QLatin1Char('x')), pines[4], Rol::cajero, marta); });
    }
    qInstallMessageHandler(anterior);
    ASSERT_EQ(errores.size(), 8);
    EXPECT_TRUE(errores[7].contains(QStringLiteral("********")));

    db().cerrar();
    QByteArray archivos;
    for (const auto& nombre : QDir(m_dir.path()).entryList(QDir::Files)) {
        QFile f(m_dir.filePath(nombre));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        archivos += f.readAll();
    }
    ASSERT_FALSE(archivos.isEmpty());
    for (const auto& pin : pines) {
        SCOPED_TRACE(pin.toStdString());
        EXPECT_FALSE(archivos.contains(pin.toUtf8()));
        for (const auto& texto : errores + g_mensajesQt) {
            EXPECT_FALSE(texto.contains(pin)) << texto.toStdString();
        }
    }
}

TEST_F(Usuarios, DesactivarUnUsuarioInexistenteSeRechaza) {
    const Sesion marta = primerDueno();
    auto usuarios = servicio();
    const qint64 antes = contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida"));
    EXPECT_EQ(fallaCon<ErrorArgumento>([&] { usuarios.desactivar(nuevoId(), marta); }),
              QStringLiteral("Usuario inexistente"));
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida")), antes);
}

namespace {

QString esperaDe(const QString& lapso) {
    return QStringLiteral("Demasiados intentos con un PIN equivocado: espera ") + lapso +
           QStringLiteral(" para volver a intentarlo.");
}

} // namespace

// Every 4-digit PIN could be tried in minutes. After 5 wrong PINs in a row PIN entry waits 30 seconds, doubling with
// every further wrong PIN up to 5 minutes; the right PIN is refused too while the wait runs, and once it has run
// it logs in and starts the count again.
TEST_F(Usuarios, AdivinarPinesHaceEsperarCadaVezMas) {
    primerDueno(QStringLiteral("1111"));
    auto usuarios = servicio();
    const auto fallidos = [&] { return contar(QStringLiteral("SELECT COUNT(*) FROM bitacora")); };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(usuarios.entrar(QStringLiteral("9999")), std::nullopt);
    }
    m_reloj.avanzar(hours(1));
    EXPECT_EQ(usuarios.entrar(QStringLiteral("0000")), std::nullopt); // the fifth in a row, however late

    const std::pair<seconds, const char*> esperas[] = {
        {seconds(30), "30 segundos"}, {seconds(60), "1 minuto"},   {seconds(120), "2 minutos"},
        {seconds(240), "4 minutos"},  {seconds(300), "5 minutos"}, {seconds(300), "5 minutos"},
    };
    for (const auto& [espera, texto] : esperas) {
        SCOPED_TRACE(texto);
        const qint64 eventos = fallidos();
        EXPECT_EQ(fallaCon<ErrorEstado>([&] { usuarios.entrar(QStringLiteral("1111")); }),
                  esperaDe(QString::fromUtf8(texto)));
        m_reloj.avanzar(espera - seconds(1));
        EXPECT_EQ(fallaCon<ErrorEstado>([&] { usuarios.entrar(QStringLiteral("1111")); }),
                  esperaDe(QStringLiteral("1 segundo")));
        EXPECT_EQ(fallidos(), eventos); // nothing is tried, nothing is logged
        m_reloj.avanzar(seconds(1));
        EXPECT_EQ(usuarios.entrar(QStringLiteral("9999")), std::nullopt);
    }
    m_reloj.avanzar(seconds(210));
    EXPECT_EQ(fallaCon<ErrorEstado>([&] { usuarios.entrar(QStringLiteral("1111")); }),
              esperaDe(QStringLiteral("1 minuto y 30 segundos")));

    // The wait survives a restart: another connection to the same file, another service.
    {
        BaseDatos otra(ruta());
        EXPECT_EQ(fallaCon<ErrorEstado>([&] { ServicioUsuarios(otra, reloj(), 2).entrar(QStringLiteral("1111")); }),
                  esperaDe(QStringLiteral("1 minuto y 30 segundos")));
    }
    // A clock set back never holds the owner out for good.
    m_reloj.avanzar(-hours(2));
    ASSERT_TRUE(usuarios.entrar(QStringLiteral("1111")).has_value());
    m_reloj.avanzar(hours(2));

    // The right PIN started the count again: four wrong ones wait for nothing.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(usuarios.entrar(QStringLiteral("9999")), std::nullopt);
    }
    EXPECT_TRUE(usuarios.entrar(QStringLiteral("1111")).has_value());
}

// Changing one's own PIN answered "taken" for another user's PIN, which found the owner's in 43 tries without a
// trace. Each such answer is a wrong PIN for the next PIN changes, logged with the user who tried; it never holds the
// login back, where nobody typed anything wrong.
TEST_F(Usuarios, UnPinOcupadoAlCambiarloCuentaParaLosCambiosDePin) {
    const Sesion marta = primerDueno(QStringLiteral("1111"));
    auto usuarios = servicio();
    const Usuario pedro = usuarios.crear(QStringLiteral("Pedro"), QStringLiteral("2222"), Rol::cajero, marta);
    const Sesion cajero{pedro, Rol::cajero};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(usuarios.entrar(QStringLiteral("9999")), std::nullopt);
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fallaCon<ErrorArgumento>(
                      [&] { usuarios.actualizar(pedro.id, cajero, QStringLiteral("Pedro"), QStringLiteral("1111")); }),
                  kPinOcupado);
    }
    const auto huellas = db().bitacora().lista(igual(BitacoraTable::c::usuarioId, pedro.id));
    ASSERT_EQ(huellas.size(), 3u);
    for (const auto& h : huellas) {
        EXPECT_EQ(h.accion, QStringLiteral("pin_fallido"));
        EXPECT_EQ(h.detalle, QStringLiteral("Cambio de PIN: el PIN tecleado ya es de otro usuario"));
        EXPECT_EQ(h.referenciaId, pedro.id);
        EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida WHERE registro_id = ?"), {h.id}), 1);
    }
    EXPECT_EQ(verificarPin(QStringLiteral("2222"), db().usuarios().unica(igual(U::id, pedro.id)).pinHash), true);

    // Five in a row: no PIN change is tried for 30 seconds; a change of name alone still is.
    const QString espera = esperaDe(QStringLiteral("30 segundos"));
    EXPECT_EQ(fallaCon<ErrorEstado>(
                  [&] { usuarios.actualizar(pedro.id, cajero, QStringLiteral("Pedro"), QStringLiteral("3333")); }),
              espera);
    EXPECT_EQ(usuarios.actualizar(pedro.id, cajero, QStringLiteral("Pedro Ruiz")).nombre, QStringLiteral("Pedro Ruiz"));
    m_reloj.avanzar(seconds(30));
    EXPECT_EQ(usuarios.actualizar(pedro.id, cajero, QStringLiteral("Pedro"), QStringLiteral("3333")).nombre,
              QStringLiteral("Pedro"));

    // The login counts only the wrong PINs typed there: two before, and two more now, wait for nothing; the fifth
    // wrong login does.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(usuarios.entrar(QStringLiteral("9999")), std::nullopt);
    }
    ASSERT_TRUE(usuarios.entrar(QStringLiteral("3333")).has_value());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(usuarios.entrar(QStringLiteral("9999")), std::nullopt);
    }
    EXPECT_EQ(fallaCon<ErrorEstado>([&] { usuarios.entrar(QStringLiteral("3333")); }), espera);
}
