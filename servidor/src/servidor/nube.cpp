/*
 * Runs the cloud's accounts: sign-up, sessions, password resets, mailed links, and the codes that
 * tie a till or move a store in. The methods borrow PostgreSQL connections from one shared store,
 * alone or within a transaction, and refuse with an ErrorSolicitud that carries the HTTP status.
 * Tokens, links, codes and copy secrets are stored only as hashes; the plain value leaves once, to
 * the caller or in a mail. Mails go through a queue table that enviarCorreos empties later. A move
 * runs through iniciarCopia, tiendaDeCopia and terminarCopia, and work on codes locks the code
 * first, then the account, then the store.
 */
#include "servidor/nube.h"

#include "dominio/pin.h"
#include "servidor/credenciales.h"
#include "servidor/errores.h"
#include "servidor/postgres.h"

#include <QProcess>
#include <QRegularExpression>

#include <openssl/rand.h>

#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawnp so that the mail command inherits the server's environment.
extern char** environ;
#endif

namespace pos::servidor {

namespace {

using namespace std::chrono;

// Times in these tables are whole microseconds, so every period is scaled by this: 48 hours are
// 172,800 seconds, or 172,800,000,000.
constexpr qint64 kMicro = 1'000'000;
constexpr qint64 kVigenciaVerificar = 48 * 3600 * kMicro;
constexpr qint64 kVigenciaRestablecer = 3600 * kMicro;
// A mail that fails this many times is marked as failed and not tried again.
constexpr int kIntentosCorreo = 10;
constexpr int kBytesSal = 16;
// In bytes, not characters. It bounds the text given to the slow hash, so it is checked before
// hashing at sign-up, sign-in, reset and account deletion.
constexpr size_t kClaveMaxima = 1024;

// The same sentence for an unknown token and for an account that is gone, both answered with 401.
const QString kSesionTerminada = QStringLiteral("Tu sesión terminó: vuelve a iniciar sesión");
const QString kCodigoNoValido = QStringLiteral("Código no válido: revisa que esté bien escrito");

QString qtexto(const std::string& t) {
    return QString::fromStdString(t);
}

// The bare count of an Instante. It must be in microseconds, because the callers add and subtract
// periods in that unit.
qint64 micro(Instante t) {
    return t.time_since_epoch().count();
}

// The e-mail as accounts are told apart: blanks around it dropped, any case.
std::string claveCorreo(const std::string& email) {
    return qtexto(email).trimmed().toCaseFolded().toStdString();
}

// One address, nothing that could open another header or name a second recipient.
bool correoValido(const QString& email) {
    // Something, one "@", something; no dot is asked for after the "@". The pattern's `$` also
    // matches before a final line break, so the text must come trimmed, as registrar does.
    static const QRegularExpression forma(QStringLiteral(R"(^[^\s@<>,;:"()\[\]\\]+@[^\s@<>,;:"()\[\]\\]+$)"));
    return email.size() <= 254 && forma.match(email).hasMatch();
}

// A name for the profile and the mails: one line, at most 100 characters.
QString limpiarNombre(const std::string& nombre) {
    // Each control character or line separator turns into a blank, so "Ana", a line break and
    // "Luz" give "Ana Luz". A name made only of those ends up empty, which registrar refuses.
    QString n = qtexto(nombre);
    for (auto& c : n) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            c = QLatin1Char(' ');
        }
    }
    return n.trimmed().left(100);
}

// The minimum counts characters and the maximum counts bytes: eight "ñ" are enough although they
// take 16 bytes, and 1025 plain letters are too many.
void exigirClaveNueva(const std::string& password) {
    if (qtexto(password).size() < 8) {
        throw ErrorSolicitud(400, QStringLiteral("La contraseña debe tener al menos 8 caracteres"));
    }
    if (password.size() > kClaveMaxima) {
        throw ErrorSolicitud(400, QStringLiteral("La contraseña es demasiado larga: usa hasta 1024 caracteres"));
    }
}

// A fresh random salt for each call, so equal passwords get different hashes. verificarPin later
// receives only the password and this text, so the text must carry all that the check needs.
// Without random bytes it throws instead of hashing with the zeros the salt starts with.
std::string hashClave(const std::string& password, int iteraciones) {
    QByteArray sal(kBytesSal, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(sal.data()), kBytesSal) != 1) {
        throw ErrorEstado(QStringLiteral("No hay una fuente de azar segura"));
    }
    return hashPin(qtexto(password), sal, iteraciones).toStdString();
}

std::string base64(const std::string& texto) {
    return QByteArray::fromStdString(texto).toBase64().toStdString();
}

#ifndef _WIN32
// Runs the command without a shell, the message on its standard input; true when it ends with 0 in time.
bool ejecutarComando(const QStringList& comando, const std::string& entrada, seconds limite) {
    std::vector<std::string> textos;
    for (const auto& parte : comando) {
        textos.push_back(parte.toStdString());
    }
    // These pointers look into `textos`, which must not change until the command has started. The
    // list ends with a null pointer, and `comando` must hold at least the program's name, because
    // argv[0] is used below.
    std::vector<char*> argv;
    for (auto& t : textos) {
        argv.push_back(t.data());
    }
    argv.push_back(nullptr);

    int tubo[2];
    // With O_CLOEXEC the command does not inherit the pipe's own two ends; the copy made as its
    // descriptor 0 lacks that flag and stays open. Were the writing end inherited, the command
    // would never see the end of its input.
    if (pipe2(tubo, O_CLOEXEC) != 0) {
        return false;
    }
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_adddup2(&acciones, tubo[0], 0);
    // What the command prints is dropped: only its exit status is looked at.
    posix_spawn_file_actions_addopen(&acciones, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&acciones, 2, "/dev/null", O_WRONLY, 0);
    // Nothing of the server (its sockets, its database connections) reaches the command.
    posix_spawn_file_actions_addclosefrom_np(&acciones, 3);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &acciones, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acciones);
    // The reading end now belongs to the command alone, so if it ends early the writes below fail
    // instead of blocking on a full pipe.
    close(tubo[0]);
    if (rc != 0) {
        close(tubo[1]);
        return false;
    }
    bool escrito = true;
    // write may take only part of the message, so it goes on from what was taken; an interrupted
    // call is repeated.
    for (size_t hecho = 0; hecho < entrada.size();) {
        const ssize_t n = write(tubo[1], entrada.data() + hecho, entrada.size() - hecho);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            escrito = false; // the command closed its input (SIGPIPE is ignored by the server)
            break;
        }
        hecho += static_cast<size_t>(n);
    }
    // Closing the pipe is the command's end of input; a command that reads up to the end would
    // otherwise wait until it is killed.
    close(tubo[1]);
    const auto fin = steady_clock::now() + limite;
    int estado = 0;
    // Asks every 20 ms without blocking. The steady clock keeps the limit right when the system's
    // time is changed.
    for (;;) {
        const pid_t r = waitpid(pid, &estado, WNOHANG);
        if (r == pid) {
            break;
        }
        if (r < 0 && errno != EINTR) {
            return false;
        }
        if (steady_clock::now() >= fin) {
            // SIGKILL cannot be ignored, so the blocking wait after it ends, and it collects the
            // process so that no zombie is left.
            kill(pid, SIGKILL);
            waitpid(pid, &estado, 0);
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    // Success needs the whole message written, a normal exit and status 0; a command ended by a
    // signal has failed.
    return escrito && WIFEXITED(estado) && WEXITSTATUS(estado) == 0;
}
#else
bool ejecutarComando(const QStringList&, const std::string&, seconds) {
    return false; // the cloud service runs on Linux
}
#endif

struct TextoCorreo {
    std::string asunto;
    std::string cuerpo;
};

// The mail of a link: `liga` is the whole address to open.
TextoCorreo textoCorreo(const std::string& tipo, const std::string& nombre, const std::string& liga) {
    // Any kind other than "verificar" is taken as a reset, here, in encolarEnlace and in
    // enviarCorreos: a new kind must be added in all three. The hours named in these texts must
    // match kVigenciaVerificar and kVigenciaRestablecer.
    if (tipo == "verificar") {
        return {"Confirma tu correo de Quorvel POS",
                "Hola, " + nombre + ":\n\nPara confirmar tu correo en Quorvel POS, abre esta liga:\n" + liga +
                    "\n\nLa liga vale 48 horas desde que se pidió. Si no creaste una cuenta, ignora este correo.\n"};
    }
    return {"Elige una contraseña nueva para Quorvel POS",
            "Hola, " + nombre +
                ":\n\nPediste cambiar la contraseña de tu cuenta de Quorvel POS. Para elegir una nueva, abre esta "
                "liga:\n" +
                liga +
                "\n\nLa liga vale 1 hora desde que se pidió. Si no lo pediste, ignora este correo: tu contraseña "
                "sigue igual.\n"};
}

} // namespace

// "nube" is always there, null while the account has no active store.
Json PerfilCuenta::aJson() const {
    Json j{{"nombre", nombre}, {"email", email}, {"verificada", verificada}};
    j["nube"] = nube ? Json{{"negocio", nube->negocio}, {"cajas", nube->cajas}} : Json();
    return j;
}

// The subject is base64 because headers carry plain ASCII. In the body, CRLF is first reduced to
// LF and then each LF becomes CRLF, so a line end already complete does not get a second CR. Both
// addresses go in as they are and must hold no line breaks.
std::string mensajeCorreo(const std::string& remitente, const std::string& para, const std::string& asunto,
                          const std::string& cuerpo) {
    return "From: " + remitente + "\r\nTo: " + para + "\r\nSubject: =?UTF-8?B?" + base64(asunto) +
           "?=\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: "
           "8bit\r\n\r\n" +
           qtexto(cuerpo)
               .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
               .replace(QLatin1Char('\n'), QStringLiteral("\r\n"))
               .toStdString();
}

ServicioNube::ServicioNube(AlmacenPostgres& almacen, OpcionesNube opciones)
    : m_almacen(almacen), m_op(std::move(opciones)) {
    // Links are made by plain joining, so the base must end in "/" or its last part would run into
    // "cuenta/...".
    if (!m_op.urlPublica.empty() && m_op.urlPublica.back() != '/') {
        m_op.urlPublica += '/';
    }
    // Refused at start-up instead of at the first password.
    if (m_op.iteraciones < 1) {
        throw ErrorArgumento(QStringLiteral("Las iteraciones de las contraseñas deben ser 1 o más"));
    }
}

// The one source of time for these queries: none of them asks the database for its own clock, so a
// replaced `reloj` moves every expiry together.
qint64 ServicioNube::ahora() const {
    return micro(m_op.reloj());
}

// Throws 401 when the account no longer exists, even if the caller's token was accepted a moment
// ago. The store shown is the active one with the lowest id, the same choice tiendaParaVincular
// makes.
PerfilCuenta ServicioNube::perfilEn(pg::Conexion& c, qint64 cuenta) {
    const auto r = c.consulta("SELECT nombre, email, verificada FROM cuentas WHERE id = $1", {cuenta});
    if (r.vacio()) {
        throw ErrorSolicitud(401, kSesionTerminada);
    }
    PerfilCuenta p{r.texto(0, 0), r.texto(0, 1), r.entero(0, 2) != 0, std::nullopt};
    const auto t = c.consulta("SELECT t.negocio, (SELECT COUNT(*) FROM dispositivos d WHERE d.tienda_id = t.id) FROM "
                              "tiendas t WHERE t.cuenta_id = $1 AND t.activa ORDER BY t.id LIMIT 1",
                              {cuenta});
    if (!t.vacio()) {
        // A store without a business name shows the account's.
        p.nube = NubeDeLaCuenta{t.nulo(0, 0) ? p.nombre : t.texto(0, 0), t.entero(0, 1)};
    }
    return p;
}

// Works on the caller's connection, so in registrar the account, its mail and its session are
// stored together or not at all. The token is returned here once; the table gets its hash.
SesionCuenta ServicioNube::abrirSesion(pg::Conexion& c, qint64 cuenta, const EquipoCuenta& equipo) {
    const std::string token = nuevoToken();
    // A till's name is trimmed and cut to 64 characters; one made only of blanks counts as no
    // name.
    std::string id = equipo.id ? qtexto(*equipo.id).trimmed().left(64).toStdString() : std::string();
    if (id.empty()) {
        id = "sin-equipo-" + nuevoToken(); // a till that does not name itself gets a session of its own
    }
    const pg::Valor nombre =
        equipo.nombre ? pg::Valor(limpiarNombre(*equipo.nombre).toStdString()) : pg::Valor(std::monostate{});
    // One session per account and till: signing in again on the same till replaces its token.
    c.consulta("INSERT INTO sesiones (cuenta_id, equipo, equipo_nombre, token_huella, creada_en) VALUES ($1, $2, $3, "
               "$4, $5) ON CONFLICT (cuenta_id, equipo) DO UPDATE SET equipo_nombre = excluded.equipo_nombre, "
               "token_huella = excluded.token_huella, creada_en = excluded.creada_en",
               {cuenta, id, nombre, huella(token), ahora()});
    return SesionCuenta{perfilEn(c, cuenta), token};
}

// The queue keeps the account, the kind of link and how long it may be used; the link itself is made when the
// mail is sent (see enviarCorreos), so no usable link sits in the database waiting for the mail command.
void ServicioNube::encolarEnlace(pg::Conexion& c, qint64 cuenta, const std::string& tipo) {
    const qint64 vence = ahora() + (tipo == "verificar" ? kVigenciaVerificar : kVigenciaRestablecer);
    // The first attempt is due at the moment of creation: both columns take the same value. The
    // expiry counts from here, not from when the mail leaves.
    c.consulta("INSERT INTO correos (cuenta_id, tipo, vence_en, creado_en, siguiente_en) VALUES ($1, $2, $3, $4, $4)",
               {cuenta, tipo, vence, ahora()});
}

// The checks come first and cost little, then the hash, and only then the transaction, so no
// connection is held while the hash is computed.
SesionCuenta ServicioNube::registrar(const std::string& nombre, const std::string& email, const std::string& password,
                                     const EquipoCuenta& equipo) {
    const QString limpio = limpiarNombre(nombre);
    if (limpio.isEmpty()) {
        throw ErrorSolicitud(400, QStringLiteral("Escribe tu nombre o el de tu negocio"));
    }
    const QString correo = qtexto(email).trimmed();
    if (!correoValido(correo)) {
        throw ErrorSolicitud(400, QStringLiteral("Escribe un correo válido"));
    }
    exigirClaveNueva(password);
    const std::string hash = hashClave(password, m_op.iteraciones); // slow: before the transaction
    try {
        return enTransaccion(m_almacen, [&](pg::Conexion& c) {
            const qint64 cuenta =
                c.consulta("INSERT INTO cuentas (nombre, email, email_clave, clave_hash, creada_en) VALUES ($1, $2, "
                           "$3, $4, $5) RETURNING id",
                           {limpio.toStdString(), correo.toStdString(), claveCorreo(email), hash, ahora()})
                    .entero(0, 0);
            encolarEnlace(c, cuenta, "verificar");
            return abrirSesion(c, cuenta, equipo);
        });
    } catch (const pg::ErrorPostgres& e) {
        // Nothing asks beforehand whether the e-mail is taken: the table's unique key decides, so
        // two sign-ups at the same time cannot both succeed.
        if (e.claveRepetida()) {
            throw ErrorSolicitud(409, QStringLiteral("Ya hay una cuenta con ese correo: entra con tu contraseña"));
        }
        throw;
    }
}

// The password checked against the account of the e-mail, with the failures counted: 429 once the e-mail has
// had too many in the window, before any check; a failure is recorded. Unknown e-mails take as long as known ones.
bool ServicioNube::claveCorrecta(pg::Conexion& c, const std::string& emailClave, const std::string& password,
                                 std::optional<qint64>* cuenta) {
    // Failures at or before this moment no longer count. The sentence below names 15 minutes, so
    // it must follow kVentanaIntentos.
    const qint64 desde = ahora() - duration_cast<microseconds>(kVentanaIntentos).count();
    const qint64 fallas =
        c.consulta("SELECT COUNT(*) FROM intentos_fallidos WHERE email_clave = $1 AND en > $2", {emailClave, desde})
            .entero(0, 0);
    if (fallas >= kIntentosMaximos) {
        throw ErrorSolicitud(429, QStringLiteral("Demasiados intentos fallidos con este correo. Espera 15 minutos y "
                                                 "vuelve a intentarlo."));
    }
    const auto r = c.consulta("SELECT id, clave_hash FROM cuentas WHERE email_clave = $1", {emailClave});
    bool ok = false;
    if (r.vacio()) {
        // The result is dropped; the work is done only for the time it takes. `ok` stays false and
        // `cuenta` stays empty.
        static const QByteArray salFija(kBytesSal, 'q');
        hashPin(qtexto(password), salFija, m_op.iteraciones);
    } else {
        // `cuenta` is filled in even when the password is wrong, so callers must go by the
        // returned value.
        ok = verificarPin(qtexto(password), qtexto(r.texto(0, 1)));
        *cuenta = r.entero(0, 0);
    }
    // A success clears nothing: earlier failures count until they leave the window, or until a
    // password reset or the account's deletion removes them.
    if (!ok) {
        // Failures out of the window are removed as a new one comes in, so an e-mail's rows do not
        // pile up.
        c.consulta("DELETE FROM intentos_fallidos WHERE email_clave = $1 AND en <= $2", {emailClave, desde});
        c.consulta("INSERT INTO intentos_fallidos (email_clave, en) VALUES ($1, $2)", {emailClave, ahora()});
    }
    return ok;
}

SesionCuenta ServicioNube::entrar(const std::string& email, const std::string& password, const EquipoCuenta& equipo) {
    // No account can have such a password, since exigirClaveNueva refuses it, so the answer is
    // that of a wrong one, without hashing or counting a failure.
    if (password.size() > kClaveMaxima) {
        throw ErrorSolicitud(400, QStringLiteral("Correo o contraseña incorrectos"));
    }
    const std::string clave = claveCorreo(email);
    // A plain loan and not a transaction: the failure claveCorrecta records must stay, and the
    // throw below would roll it back.
    AlmacenPostgres::Prestamo c(m_almacen);
    std::optional<qint64> cuenta;
    if (!claveCorrecta(*c, clave, password, &cuenta)) {
        // 400, not 401: a 401 would sign the till out of the account it may still hold.
        throw ErrorSolicitud(400, QStringLiteral("Correo o contraseña incorrectos"));
    }
    return enTransaccion(m_almacen, [&](pg::Conexion& t) { return abrirSesion(t, *cuenta, equipo); });
}

// Returns nothing and does not say whether the account exists, so the caller can give the same
// answer for any e-mail. It only queues the mail; enviarCorreos sends it.
void ServicioNube::olvide(const std::string& email) {
    const std::string clave = claveCorreo(email);
    if (clave.empty() || clave.size() > 254) {
        return;
    }
    enTransaccion(m_almacen, [&](pg::Conexion& c) {
        const auto r = c.consulta("SELECT id FROM cuentas WHERE email_clave = $1", {clave});
        if (!r.vacio()) {
            encolarEnlace(c, r.entero(0, 0), "restablecer");
        }
    });
}

// Turns a session's token into its account. No age is checked: a session lasts until its row is
// deleted or a new sign-in on the same till replaces its hash.
qint64 ServicioNube::cuentaDeToken(const std::string& token) {
    if (token.empty() || token.size() > 512) {
        throw ErrorSolicitud(401, kSesionTerminada);
    }
    AlmacenPostgres::Prestamo c(m_almacen);
    const auto r = c->consulta("SELECT cuenta_id FROM sesiones WHERE token_huella = $1", {huella(token)});
    if (r.vacio()) {
        throw ErrorSolicitud(401, kSesionTerminada);
    }
    return r.entero(0, 0);
}

PerfilCuenta ServicioNube::perfil(qint64 cuenta) {
    AlmacenPostgres::Prestamo c(m_almacen);
    return perfilEn(*c, cuenta);
}

// An account already confirmed, or gone, gets no mail and no error.
void ServicioNube::reenviarVerificacion(qint64 cuenta) {
    enTransaccion(m_almacen, [&](pg::Conexion& c) {
        const auto r = c.consulta("SELECT verificada FROM cuentas WHERE id = $1", {cuenta});
        if (!r.vacio() && r.entero(0, 0) == 0) {
            encolarEnlace(c, cuenta, "verificar");
        }
    });
}

// A token that is not there deletes nothing and is no error, so signing out twice is harmless.
void ServicioNube::salir(const std::string& token) {
    AlmacenPostgres::Prestamo c(m_almacen);
    c->consulta("DELETE FROM sesiones WHERE token_huella = $1", {huella(token)});
}

// The session is not enough: the password is asked for again, and a wrong one counts as a failure
// just as in entrar, with the same 429 after too many.
void ServicioNube::borrar(qint64 cuenta, const std::string& password) {
    std::string email;
    {
        // The block gives this connection back before the transaction below takes its own, and
        // keeps the failure count outside that transaction.
        AlmacenPostgres::Prestamo c(m_almacen);
        const auto r = c->consulta("SELECT email_clave FROM cuentas WHERE id = $1", {cuenta});
        if (r.vacio()) {
            throw ErrorSolicitud(401, kSesionTerminada);
        }
        email = r.texto(0, 0);
        std::optional<qint64> propia;
        if (password.size() > kClaveMaxima || !claveCorrecta(*c, email, password, &propia)) {
            throw ErrorSolicitud(400, QStringLiteral("La contraseña no es correcta"));
        }
    }
    enTransaccion(m_almacen, [&](pg::Conexion& c) {
        // Its links and the mails not sent yet go with the account; the store stays, without an account.
        c.consulta("DELETE FROM cuentas WHERE id = $1", {cuenta});
        c.consulta("DELETE FROM intentos_fallidos WHERE email_clave = $1", {email});
    });
}

// Each call adds a code, and earlier ones stay good until they expire or are used. The hash is of
// the code as made, while the readers hash normalizarCodigo of what was typed, so
// nuevoCodigoAleatorio must already give the normalized form.
std::string ServicioNube::codigoNube(qint64 cuenta) {
    const std::string codigo = nuevoCodigoAleatorio();
    AlmacenPostgres::Prestamo c(m_almacen);
    c->consulta("INSERT INTO codigos_cuenta (huella, cuenta_id, creado_en, vence_en) VALUES ($1, $2, $3, $4)",
                {huella(codigo), cuenta, ahora(), ahora() + duration_cast<microseconds>(kVigenciaCodigo).count()});
    return codigo;
}

bool ServicioNube::verificarCorreo(const std::string& enlace) {
    if (enlace.empty() || enlace.size() > 128) {
        return false;
    }
    // FOR UPDATE makes two openings of the same link wait for each other, so the second one sees
    // it as used and takes the branch for that.
    return enTransaccion(m_almacen, [&](pg::Conexion& c) {
        const auto r = c.consulta("SELECT cuenta_id, usado_en IS NOT NULL, vence_en FROM enlaces WHERE huella = $1 AND "
                                  "tipo = 'verificar' FOR UPDATE",
                                  {huella(enlace)});
        if (r.vacio()) {
            return false;
        }
        const qint64 cuenta = r.entero(0, 0);
        if (r.entero(0, 1) != 0) {
            // Opened twice: good when it did its work the first time.
            return c.consulta("SELECT verificada FROM cuentas WHERE id = $1", {cuenta}).entero(0, 0) != 0;
        }
        // A link is already expired at the exact moment it names.
        if (r.entero(0, 2) <= ahora()) {
            return false;
        }
        c.consulta("UPDATE enlaces SET usado_en = $1 WHERE huella = $2", {ahora(), huella(enlace)});
        c.consulta("UPDATE cuentas SET verificada = true WHERE id = $1", {cuenta});
        return true;
    });
}

// Only looks: the link is still unused afterwards, and restablecer does the real check again.
bool ServicioNube::restablecimientoVigente(const std::string& enlace) {
    if (enlace.empty() || enlace.size() > 128) {
        return false;
    }
    AlmacenPostgres::Prestamo c(m_almacen);
    return !c->consulta("SELECT 1 FROM enlaces WHERE huella = $1 AND tipo = 'restablecer' AND usado_en IS NULL AND "
                        "vence_en > $2",
                        {huella(enlace), ahora()})
                .vacio();
}

// The link is checked twice: first so that a bad one is refused before the slow hash, then under a
// lock, because another request may have used it while the hash was computed.
void ServicioNube::restablecer(const std::string& enlace, const std::string& password) {
    if (!restablecimientoVigente(enlace)) {
        throw ErrorSolicitud(404, QStringLiteral("La liga no es válida o ya venció: pide otra desde la app"));
    }
    exigirClaveNueva(password);
    const std::string hash = hashClave(password, m_op.iteraciones);
    enTransaccion(m_almacen, [&](pg::Conexion& c) {
        const auto r = c.consulta("SELECT cuenta_id FROM enlaces WHERE huella = $1 AND tipo = 'restablecer' AND "
                                  "usado_en IS NULL AND vence_en > $2 FOR UPDATE",
                                  {huella(enlace), ahora()});
        if (r.vacio()) {
            throw ErrorSolicitud(404, QStringLiteral("La liga no es válida o ya venció: pide otra desde la app"));
        }
        const qint64 cuenta = r.entero(0, 0);
        // The link proves the mailbox: the e-mail counts as confirmed. Every till signs in again.
        c.consulta("UPDATE cuentas SET clave_hash = $1, verificada = true WHERE id = $2", {hash, cuenta});
        // Every unused reset link of the account is spent, not only this one, so an older mail
        // cannot change the password again.
        c.consulta(
            "UPDATE enlaces SET usado_en = $1 WHERE cuenta_id = $2 AND tipo = 'restablecer' AND usado_en IS NULL",
            {ahora(), cuenta});
        c.consulta("DELETE FROM sesiones WHERE cuenta_id = $1", {cuenta});
        // Earlier failures are forgotten, so the new password works at once even if the e-mail had
        // reached its limit.
        c.consulta("DELETE FROM intentos_fallidos WHERE email_clave = (SELECT email_clave FROM cuentas WHERE id = $1)",
                   {cuenta});
    });
}

// Gives the store a till joins with an account's code. An unknown code gives nullopt, not an
// error, so the caller decides what that means; a known code that is used or expired throws.
std::optional<qint64> ServicioNube::tiendaParaVincular(const std::string& codigo) {
    const std::string h = huella(normalizarCodigo(codigo));
    return enTransaccion(m_almacen, [&](pg::Conexion& c) -> std::optional<qint64> {
        const auto r = c.consulta("SELECT cuenta_id, vence_en, usado_en IS NOT NULL FROM codigos_cuenta WHERE huella = "
                                  "$1 FOR UPDATE",
                                  {h});
        if (r.vacio()) {
            return std::nullopt;
        }
        const qint64 cuenta = r.entero(0, 0);
        // The account's lock matters beyond its name: two codes of one account used together would
        // otherwise both find no store and make one each.
        const auto dueno = c.consulta("SELECT nombre FROM cuentas WHERE id = $1 FOR UPDATE", {cuenta});
        if (r.entero(0, 2) != 0) {
            throw ErrorSolicitud(422, QStringLiteral("Código ya usado: pide otro desde tu cuenta"));
        }
        if (r.entero(0, 1) <= ahora()) {
            throw ErrorSolicitud(422, QStringLiteral("Código vencido: pide otro desde tu cuenta"));
        }
        const auto t =
            c.consulta("SELECT id FROM tiendas WHERE cuenta_id = $1 AND activa ORDER BY id LIMIT 1", {cuenta});
        qint64 tienda = 0;
        if (t.vacio()) {
            // The account's store is made on its first use, named after the account.
            tienda = c.consulta("INSERT INTO tiendas (creada_en, negocio, cuenta_id, activa, usada) VALUES ($1, $2, "
                                "$3, true, true) RETURNING id",
                                {fechaHoraIso(m_op.reloj()).toStdString(), dueno.texto(0, 0), cuenta})
                         .entero(0, 0);
        } else {
            tienda = t.entero(0, 0);
            // From here on a till depends on this store, so iniciarCopia and terminarCopia refuse
            // to put another in its place.
            c.consulta("UPDATE tiendas SET usada = true WHERE id = $1", {tienda});
        }
        // The store is noted beside the code because iniciarCopia looks there when a used code
        // comes back.
        c.consulta("UPDATE codigos_cuenta SET usado_en = $1, tienda_id = $2 WHERE huella = $3", {ahora(), tienda, h});
        return tienda;
    });
}

// Opens a move: checks the code, makes an empty store out of service and returns the secret that
// the parts must bring. The code is not marked as used here but in terminarCopia, so a move cut
// short can start again with the same code until it expires.
std::string ServicioNube::iniciarCopia(const std::string& codigo) {
    const std::string h = huella(normalizarCodigo(codigo));
    const std::string secreto = nuevoToken();
    enTransaccion(m_almacen, [&](pg::Conexion& c) {
        const auto r = c.consulta("SELECT cuenta_id, vence_en, usado_en IS NOT NULL, tienda_id FROM codigos_cuenta "
                                  "WHERE huella = $1 FOR UPDATE",
                                  {h});
        if (r.vacio()) {
            throw ErrorSolicitud(404, kCodigoNoValido);
        }
        const qint64 cuenta = r.entero(0, 0);
        const auto dueno = c.consulta("SELECT nombre FROM cuentas WHERE id = $1 FOR UPDATE", {cuenta});
        if (r.entero(0, 1) <= ahora()) {
            throw ErrorSolicitud(422, QStringLiteral("Código vencido: pide otro desde tu cuenta"));
        }
        // A code that already moved a store may move it again only while no till has used that copy (the shop's
        // server never learnt that the move went through).
        if (r.entero(0, 2) != 0 && !r.nulo(0, 3) &&
            !c.consulta("SELECT 1 FROM tiendas WHERE id = $1 AND usada", {r.entero(0, 3)}).vacio()) {
            throw ErrorSolicitud(422, QStringLiteral("Código ya usado: pide otro desde tu cuenta"));
        }
        // Whatever code was given, an active store with tills blocks the move.
        if (!c.consulta("SELECT 1 FROM tiendas WHERE cuenta_id = $1 AND activa AND usada", {cuenta}).vacio()) {
            throw ErrorSolicitud(409, QStringLiteral("Tu cuenta ya tiene un negocio en la nube con cajas conectadas: "
                                                     "no se puede pasar otra tienda a la misma cuenta"));
        }
        // Copies cut short, and a copy no till has used, make room for this one.
        c.consulta("DELETE FROM tiendas WHERE cuenta_id = $1 AND NOT usada", {cuenta});
        // Inactive and unused is the state of a copy under way. The secret's hash lets
        // tiendaDeCopia find it, and the code's hash tells terminarCopia which code to spend.
        c.consulta("INSERT INTO tiendas (creada_en, negocio, cuenta_id, activa, usada, copia_huella, copia_codigo) "
                   "VALUES ($1, $2, $3, false, false, $4, $5)",
                   {fechaHoraIso(m_op.reloj()).toStdString(), dueno.texto(0, 0), cuenta, huella(secreto), h});
    });
    return secreto;
}

// The secret works only while the copy is inactive: finishing it clears the hash, and starting
// again deletes the row, so an old secret then gets 404.
qint64 ServicioNube::tiendaDeCopia(const std::string& secreto) {
    if (secreto.empty() || secreto.size() > 512) {
        throw ErrorSolicitud(404, QStringLiteral("La copia ya no existe: vuelve a intentar el cambio"));
    }
    AlmacenPostgres::Prestamo c(m_almacen);
    const auto r = c->consulta("SELECT id FROM tiendas WHERE copia_huella = $1 AND NOT activa", {huella(secreto)});
    if (r.vacio()) {
        throw ErrorSolicitud(404, QStringLiteral("La copia ya no existe: vuelve a intentar el cambio"));
    }
    return r.entero(0, 0);
}

// Puts a finished copy into service. Checks and changes share one transaction, so a refusal leaves
// the copy as it was, still inactive.
void ServicioNube::terminarCopia(qint64 tienda, qint64 ultimo, const ConteoCopia& esperado,
                                 const std::optional<std::string>& identidad) {
    const QString yaNoExiste = QStringLiteral("La copia ya no existe: vuelve a intentar el cambio");
    enTransaccion(m_almacen, [&](pg::Conexion& c) {
        // Locks in the order every other transaction of the accounts takes them: the code, the account, the store.
        const auto previa =
            c.consulta("SELECT cuenta_id, copia_codigo FROM tiendas WHERE id = $1 AND NOT activa", {tienda});
        // The account is missing when it was deleted during the copy, since borrar leaves the
        // store behind without one.
        if (previa.vacio() || previa.nulo(0, 0)) {
            throw ErrorSolicitud(404, yaNoExiste);
        }
        const qint64 cuenta = previa.entero(0, 0);
        const std::optional<std::string> codigo = previa.nulo(0, 1) ? std::nullopt : std::optional(previa.texto(0, 1));
        if (codigo) {
            c.consulta("SELECT 1 FROM codigos_cuenta WHERE huella = $1 FOR UPDATE", {*codigo});
        }
        c.consulta("SELECT 1 FROM cuentas WHERE id = $1 FOR UPDATE", {cuenta});
        // The first read took no lock, it only told which code and account to lock; the store may
        // have gone or become active since, so it is asked for again.
        if (c.consulta("SELECT 1 FROM tiendas WHERE id = $1 AND NOT activa AND cuenta_id = $2 FOR UPDATE",
                       {tienda, cuenta})
                .vacio()) {
            throw ErrorSolicitud(404, yaNoExiste);
        }
        // Asked again although iniciarCopia did: a till may have joined a store of the account
        // while the parts were coming.
        if (!c.consulta("SELECT 1 FROM tiendas WHERE cuenta_id = $1 AND activa AND usada", {cuenta}).vacio()) {
            throw ErrorSolicitud(409, QStringLiteral("Tu cuenta ya tiene un negocio en la nube con cajas conectadas: "
                                                     "no se puede pasar otra tienda a la misma cuenta"));
        }
        const auto n = c.consulta("SELECT (SELECT COUNT(*) FROM registros WHERE tienda_id = $1), (SELECT COUNT(*) FROM "
                                  "apartados WHERE tienda_id = $1), (SELECT COUNT(*) FROM dispositivos WHERE tienda_id "
                                  "= $1), (SELECT COALESCE(MAX(numero), 0) FROM registros WHERE tienda_id = $1)",
                                  {tienda});
        // Counts must match exactly: 2500 rows announced and 2400 stored is a 409. No row may
        // carry a number above the store's last one; an empty store gives 0 and passes.
        if (n.entero(0, 0) != esperado.filas || n.entero(0, 1) != esperado.apartados ||
            n.entero(0, 2) != esperado.dispositivos || n.entero(0, 3) > ultimo) {
            throw ErrorSolicitud(409, QStringLiteral("La copia llegó incompleta: vuelve a intentar el cambio"));
        }
        // Other copies of the account go, even a finished one no till has used, so looking for the
        // active store with the lowest id cannot find one of them instead.
        c.consulta("DELETE FROM tiendas WHERE cuenta_id = $1 AND id <> $2 AND NOT usada", {cuenta, tienda});
        // `usada` stays false until a till joins, which is what still lets the same code repeat
        // the move.
        c.consulta("UPDATE tiendas SET activa = true, copia_huella = NULL, copia_codigo = NULL, ultimo = $1 WHERE id "
                   "= $2",
                   {ultimo, tienda});
        if (identidad) {
            // The same store in a new place: its tills know it by the identity it had.
            c.consulta("UPDATE tiendas SET identidad = $1 WHERE id = $2", {*identidad, tienda});
        }
        if (codigo) {
            c.consulta("UPDATE codigos_cuenta SET usado_en = $1, tienda_id = $2 WHERE huella = $3",
                       {ahora(), tienda, *codigo});
        }
    });
}

// Sends the mails that are due, one after another, and returns how many the command accepted.
int ServicioNube::enviarCorreos() {
    {
        // A mail whose link would no longer work is dropped, whether a command sends mails or not.
        AlmacenPostgres::Prestamo c(m_almacen);
        c->consulta("DELETE FROM correos WHERE vence_en <= $1", {ahora()});
    }
    if (m_op.comandoCorreo.empty()) {
        return 0;
    }
    const QStringList comando = QProcess::splitCommand(qtexto(m_op.comandoCorreo));
    // A command of blanks only splits into nothing, and ejecutarComando needs a program name.
    if (comando.isEmpty()) {
        return 0;
    }
    int enviados = 0;
    // Ends by itself: a mail sent is deleted and one that failed gets a later time, so neither is
    // picked again at once.
    for (;;) {
        // The transaction stays open while the command runs, which keeps the mail locked for up to
        // the command's limit. SKIP LOCKED makes another process take the next mail instead of
        // waiting.
        const bool hubo = enTransaccion(m_almacen, [&](pg::Conexion& c) {
            // One mail at a time, locked so that a second server process does not send it too.
            const auto r = c.consulta("SELECT co.id, co.cuenta_id, co.tipo, co.vence_en, co.intentos, cu.nombre, "
                                      "cu.email FROM correos co JOIN cuentas cu ON cu.id = co.cuenta_id WHERE NOT "
                                      "co.fallido AND co.siguiente_en <= $1 AND co.vence_en > $1 ORDER BY co.id LIMIT "
                                      "1 FOR UPDATE OF co SKIP LOCKED",
                                      {ahora()});
            if (r.vacio()) {
                return false;
            }
            const qint64 id = r.entero(0, 0);
            const std::string tipo = r.texto(0, 2);
            // The link is born here: the mail carries it, the database only its hash.
            const std::string enlace = nuevoToken();
            const std::string liga =
                m_op.urlPublica + (tipo == "verificar" ? "cuenta/verificar?t=" : "cuenta/restablecer?t=") + enlace;
            const TextoCorreo texto = textoCorreo(tipo, r.texto(0, 5), liga);
            if (ejecutarComando(comando, mensajeCorreo(m_op.remitente, r.texto(0, 6), texto.asunto, texto.cuerpo),
                                seconds(30))) {
                // The link is stored only once the command took the mail, so a failed attempt
                // leaves no link behind and the next one makes a new one. Its expiry is the one
                // set when it was queued.
                c.consulta("INSERT INTO enlaces (huella, cuenta_id, tipo, vence_en) VALUES ($1, $2, $3, $4)",
                           {huella(enlace), r.entero(0, 1), tipo, r.entero(0, 3)});
                c.consulta("DELETE FROM correos WHERE id = $1", {id});
                ++enviados;
            } else {
                // The wait doubles: 120 s after the first failure, then 240, 480, 960 and 1920;
                // the sixth would be 3840 and is cut to 3600, as are the later ones. The shift
                // stops at 6, so it cannot overflow. A reset mail, good for 3600 s, thus gets five
                // attempts at most, the last about 1800 s after it was queued.
                const qint64 intentos = r.entero(0, 4) + 1;
                const qint64 espera = std::min<qint64>(qint64{60} << std::min<qint64>(intentos, 6), 3600) * kMicro;
                c.consulta("UPDATE correos SET intentos = $1, siguiente_en = $2, fallido = $3 WHERE id = $4",
                           {intentos, ahora() + espera, qint64{intentos >= kIntentosCorreo}, id});
            }
            // True after a failure too: it means a mail was handled, so the loop goes on to the
            // next one.
            return true;
        });
        if (!hubo) {
            return enviados;
        }
    }
}

} // namespace pos::servidor
