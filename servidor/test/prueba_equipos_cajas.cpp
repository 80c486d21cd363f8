// The devices the tills were answered from, as a shop's server keeps them in its table `equipos_cajas`: known at once
// after a restart, written without ever making a till's request wait (for a store's writer, for another session's
// lock on PostgreSQL), within their cap, and a table that cannot be read or written stops nothing and floods no log.
#include "enchufe_prueba.h"
#include "servidor_en_prueba.h"
#include "sync/rutas_prueba.h"

#include "servidor/administracion.h"
#include "servidor/almacen_postgres.h"
#include "servidor/postgres.h"
#include "servidor/sqlite.h"

#include <gmock/gmock.h>

#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

using namespace pos;
using namespace pos::servidor;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

namespace {

// The status line of a download asked from `desde` with `token`; empty when no answer came within `espera`.
std::string pedirBajada(int puerto, const std::string& desde, const std::string& token,
                        std::chrono::milliseconds espera = 5s) {
    Enchufe e(puerto, desde);
    e.enviar("GET " + kBajada + "?desde=0 HTTP/1.1\r\nHost: tienda\r\nAuthorization: Bearer " + token + "\r\n\r\n");
    return e.recibir(espera, "}").substr(0, 12);
}

// The devices the store keeps, the least recent first, with the time each was written.
using Guardados = std::vector<std::pair<std::string, std::string>>;
Guardados equiposGuardados(Almacen& almacen) {
    Guardados r;
    for (const auto& [equipo, cuando] : almacen.equiposDeCajas(100)) {
        r.emplace_back(equipo, fechaHoraIso(cuando).toStdString());
    }
    return r;
}

// The log lines of the server that begin with `inicio`.
long lineasQueEmpiezan(const std::vector<std::string>& lineas, const std::string& inicio) {
    return std::count_if(lineas.begin(), lineas.end(), [&](const std::string& l) { return l.starts_with(inicio); });
}

// A second session on the test's PostgreSQL schema, as a technician's psql would be: it holds what its statement
// takes, in a transaction, until it lets go or goes away.
class OtraSesion {
public:
    OtraSesion(const std::string& conninfo, const char* sql) : m_c(conninfo) {
        m_c.ejecutar("BEGIN");
        m_c.ejecutar(sql);
    }
    ~OtraSesion() { soltar(); }
    OtraSesion(const OtraSesion&) = delete;
    OtraSesion& operator=(const OtraSesion&) = delete;
    void soltar() {
        if (!m_suelta) {
            m_suelta = true;
            m_c.ejecutar("ROLLBACK");
        }
    }

private:
    pg::Conexion m_c;
    bool m_suelta = false;
};

} // namespace

class EquiposDeCajas : public ConMotor {};
INSTANCIAR_MOTORES(EquiposDeCajas);

// A shop's server keeps the devices its tills were answered from with a valid token: restarted, it gives them their
// larger share of sockets at once, before any of them asks again. It writes one when it is new and then once a day,
// not on every request, and keeps only the most recent, as many as it remembers.
TEST_P(EquiposDeCajas, UnServidorReiniciadoConoceAlMomentoLosEquiposDeSusCajas) {
    const Instante t0 = *leerFechaHoraIso(QStringLiteral("2026-03-01T12:00:00.000Z"));
    RelojManual reloj(t0);
    OpcionesServidor opciones;
    opciones.reloj = reloj.reloj();
    opciones.conexiones.equiposConocidos = 2;
    ServidorEnPrueba s(opciones);
    const std::string token = s.tokenNuevo();
    const auto pedirConToken = [&](const std::string& desde, const std::string& conToken) {
        return pedirBajada(s.puerto(), desde, conToken);
    };
    const auto guardados = [&] { return equiposGuardados(s.almacen()); };

    // Three tills answered a second apart, and a token that is not valid: the two most recent are kept.
    for (const char* desde : {"127.0.0.32", "127.0.0.33", "127.0.0.34"}) {
        EXPECT_EQ(pedirConToken(desde, token), "HTTP/1.1 200");
        reloj.avanzar(1s);
    }
    EXPECT_EQ(pedirConToken("127.0.0.35", "falso"), "HTTP/1.1 401");
    const Guardados antes{{"127.0.0.33", "2026-03-01T12:00:01.000Z"}, {"127.0.0.34", "2026-03-01T12:00:02.000Z"}};
    EXPECT_EQ(guardados(), antes);

    s.reiniciar();
    // Of 12 sockets opened at once, the larger share serves them all; the smaller, 8.
    EXPECT_EQ(servidosDesde(s.puerto(), "127.0.0.33", 12), 12);
    EXPECT_EQ(servidosDesde(s.puerto(), "127.0.0.34", 12), 12);
    EXPECT_EQ(servidosDesde(s.puerto(), "127.0.0.32", 12), 8);
    EXPECT_EQ(servidosDesde(s.puerto(), "127.0.0.35", 12), 8);

    // Within the day a till's requests write nothing; a day on, its time is written again and the other is the
    // oldest.
    reloj.avanzar(1h);
    EXPECT_EQ(pedirConToken("127.0.0.33", token), "HTTP/1.1 200");
    EXPECT_EQ(guardados(), antes);
    reloj.avanzar(24h);
    EXPECT_EQ(pedirConToken("127.0.0.33", token), "HTTP/1.1 200");
    EXPECT_EQ(guardados(),
              (Guardados{{"127.0.0.34", "2026-03-01T12:00:02.000Z"}, {"127.0.0.33", "2026-03-02T13:00:03.000Z"}}));

    // While a writer holds the store (a move to the cloud holds it to its end), a till at a new address is answered
    // without waiting for it; its device is written by a request once the writer is done.
    {
        const auto escritor = s.almacen().escribir(s.tienda());
        EXPECT_EQ(pedirConToken("127.0.0.36", token), "HTTP/1.1 200");
    }
    EXPECT_EQ(pedirConToken("127.0.0.36", token), "HTTP/1.1 200");
    EXPECT_EQ(guardados(),
              (Guardados{{"127.0.0.33", "2026-03-02T13:00:03.000Z"}, {"127.0.0.36", "2026-03-02T13:00:03.000Z"}}));
}

// A table of the tills' devices that cannot be read (its pages damaged on disk) keeps no server from starting: it
// starts knowing none, says why in its log, and serves the tills, which earn their share again.
TEST(Conexiones, UnServidorCuyaTablaDeEquiposEstaDanadaArrancaSinConocerNinguno) {
    ServidorEnPrueba s({}, Motor::sqlite);
    const std::string token = s.tokenNuevo();
    const auto pedirConToken = [&](const std::string& desde) { return pedirBajada(s.puerto(), desde, token); };
    ASSERT_EQ(pedirConToken("127.0.0.33"), "HTTP/1.1 200");
    ASSERT_EQ(s.almacen().equiposDeCajas(10).size(), 1u);

    // The pages of the table and of its indexes, overwritten while the server is stopped.
    const auto danarTabla = [&] {
        const std::string archivo = s.baseDeDatos().archivo().toStdString();
        std::vector<qint64> paginas;
        qint64 tamano = 0;
        {
            sql::Conexion c(archivo);
            c.ejecutar("PRAGMA wal_checkpoint(TRUNCATE)");
            auto q = c.consulta("SELECT rootpage FROM sqlite_master WHERE tbl_name = 'equipos_cajas'");
            while (q.siguiente()) {
                paginas.push_back(q.entero(0));
            }
            auto t = c.consulta("PRAGMA page_size");
            t.siguiente();
            tamano = t.entero(0);
        }
        ASSERT_FALSE(paginas.empty());
        std::fstream f(archivo, std::ios::in | std::ios::out | std::ios::binary);
        const std::string basura(static_cast<std::size_t>(tamano), '\xff');
        for (const qint64 p : paginas) {
            f.seekp((p - 1) * tamano);
            f.write(basura.data(), tamano);
        }
        ASSERT_TRUE(f.good());
    };
    ASSERT_NO_THROW(s.reiniciar(danarTabla));
    const auto lineas = s.bitacora();
    EXPECT_EQ(std::count_if(lineas.begin(), lineas.end(),
                            [](const std::string& l) {
                                return l.starts_with("no se pudieron leer las direcciones guardadas de las cajas (") &&
                                       l.ends_with("); el servidor arranca sin conocer ninguna");
                            }),
              1)
        << ::testing::PrintToString(lineas);
    // The till's address is not known: of 12 sockets opened at once, the smaller share serves 8. Its requests are
    // served.
    EXPECT_EQ(servidosDesde(s.puerto(), "127.0.0.33", 12), 8);
    EXPECT_EQ(pedirConToken("127.0.0.33"), "HTTP/1.1 200");
}

// Writers of the tills' devices that overlap (the requests of many tills at once, or several servers over one
// PostgreSQL) keep the table within its cap, at every moment a reader looks and at the end: each trims what it sees,
// and two that each saw only their own new row would leave one row more between them. A writer that finds the table
// busy writes nothing (a till's request never waits for it); here each tries again until its row is in, so every row
// is written however many attempts find the table busy, and the most recent ones are what stays.
TEST_P(EquiposDeCajas, LaTablaDeEquiposNoPasaDeSuTopeConEscritoresALaVez) {
    constexpr std::size_t kTope = 40;
    constexpr int kHilos = 8;
    constexpr int kPorHilo = 30;
    BaseDePrueba base(motor());
    const auto almacen = base.abrir();
    const Instante t0 = *leerFechaHoraIso(QStringLiteral("2026-03-01T12:00:00.000Z"));
    std::atomic<int> siguiente{0};
    std::atomic<int> activos{kHilos};
    std::size_t mayor = 0; // the most rows a reader saw
    {
        std::vector<std::jthread> hilos;
        for (int h = 0; h < kHilos; ++h) {
            hilos.emplace_back([&] {
                for (int i = 0; i < kPorHilo; ++i) {
                    const int n = siguiente++;
                    const std::string equipo = "10." + std::to_string(n / 250) + "." + std::to_string(n % 250) + ".1";
                    while (!almacen->anotarEquipoDeCaja(equipo, t0 + std::chrono::milliseconds(n), kTope)) {
                        std::this_thread::yield();
                    }
                }
                --activos;
            });
        }
        hilos.emplace_back([&] {
            while (activos > 0) {
                mayor = std::max(mayor, almacen->equiposDeCajas(10 * kTope).size());
            }
        });
    }
    EXPECT_LE(mayor, kTope);
    const auto quedan = almacen->equiposDeCajas(10 * kTope);
    ASSERT_EQ(quedan.size(), kTope);
    EXPECT_EQ(quedan.front().second, t0 + std::chrono::milliseconds(kHilos * kPorHilo - static_cast<int>(kTope)));
    EXPECT_EQ(quedan.back().second, t0 + std::chrono::milliseconds(kHilos * kPorHilo - 1));
}

// What a till's request leaves in the store besides its answer, its device or its visit (where and when it was last
// seen, for `cajas`), in a table that cannot be written (damaged): no till's request fails, and the failure is logged
// once, not once per request; no request tries again for ten minutes, then one does. Once one is written again, a
// later failure is logged again.
TEST_P(EquiposDeCajas, UnaEscrituraDeCadaSolicitudQueFallaSeAnotaUnaVezYSeReintentaAlRato) {
    struct Caso {
        const char* nombre;
        const char* tabla;   // the damaged table
        const char* cambio;  // the change it refuses (SQLite's form: "INSERT", "UPDATE OF visto_en")
        const char* anotada; // the log line's beginning
    };
    const Caso casos[] = {
        {"equipos", "equipos_cajas", "INSERT", "no se pudo guardar la dirección de una caja ("},
        {"visitas", "dispositivos", "UPDATE OF visto_en", "no se pudo guardar cuándo se vio una caja ("},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        RelojManual reloj(*leerFechaHoraIso(QStringLiteral("2026-03-01T12:00:00.000Z")));
        OpcionesServidor opciones;
        opciones.reloj = reloj.reloj();
        ServidorEnPrueba s(opciones);
        const std::string token = s.tokenNuevo();
        // The table refuses the change, as a damaged one does, until it is mended.
        const auto danar = [&](bool danada) {
            const std::string tabla = caso.tabla;
            if (motor() == Motor::sqlite) {
                sql::Conexion c(s.baseDeDatos().archivo().toStdString());
                c.ejecutar((danada ? "CREATE TRIGGER rota BEFORE " + std::string(caso.cambio) + " ON " + tabla +
                                         " BEGIN SELECT RAISE(ABORT, 'tabla dañada'); END"
                                   : std::string("DROP TRIGGER rota"))
                               .c_str());
                return;
            }
            pg::Conexion c(s.baseDeDatos().conninfo());
            c.ejecutar((danada ? "CREATE OR REPLACE FUNCTION rota() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                 "RAISE EXCEPTION 'tabla dañada'; END $$; CREATE TRIGGER rota BEFORE " +
                                     std::string(caso.cambio) + " ON " + tabla + " FOR EACH ROW EXECUTE FUNCTION rota()"
                               : "DROP TRIGGER rota ON " + tabla)
                           .c_str());
        };
        const auto fallas = [&] { return lineasQueEmpiezan(s.bitacora(), caso.anotada); };
        const auto pedir = [&](const std::string& desde) { return pedirBajada(s.puerto(), desde, token); };
        // What the store holds of it: the devices, or where and when the till was last seen.
        const auto guardado = [&]() -> Guardados {
            if (std::string_view(caso.tabla) == "equipos_cajas") {
                return equiposGuardados(s.almacen());
            }
            Guardados r;
            for (const auto& caja : cajasVinculadas(s.almacen(), s.tienda())) {
                if (caja.vistaEn) {
                    r.emplace_back(caja.vistaDesde.value_or(""), fechaHoraIso(*caja.vistaEn).toStdString());
                }
            }
            return r;
        };

        danar(true);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(pedir("127.0.0." + std::to_string(40 + i)), "HTTP/1.1 200");
        }
        EXPECT_EQ(fallas(), 1) << ::testing::PrintToString(s.bitacora());
        EXPECT_THAT(s.bitacora(), ::testing::Contains(HasSubstr("tabla dañada")));
        // Mended within the ten minutes: no request writes until they are over.
        danar(false);
        reloj.avanzar(9min);
        EXPECT_EQ(pedir("127.0.0.50"), "HTTP/1.1 200");
        EXPECT_EQ(guardado(), Guardados{});
        reloj.avanzar(2min);
        EXPECT_EQ(pedir("127.0.0.50"), "HTTP/1.1 200");
        EXPECT_EQ(guardado(), (Guardados{{"127.0.0.50", "2026-03-01T12:11:00.000Z"}}));
        // Damaged again: logged again, once.
        danar(true);
        for (const char* desde : {"127.0.0.51", "127.0.0.52"}) {
            EXPECT_EQ(pedir(desde), "HTTP/1.1 200");
        }
        EXPECT_EQ(fallas(), 2) << ::testing::PrintToString(s.bitacora());
    }
}

// A till's request never waits for another session's lock on the table of the tills' devices (a technician's LOCK
// TABLE, rows held to be changed, a row written and not yet confirmed), neither a new address nor the daily renewal
// of a known one: it is answered while the lock is held. What was not written, a request after the lock goes writes.
TEST(EquiposDeCajasPostgres, UnaCajaNoEsperaAOtraSesionQueTieneLaTablaDeEquipos) {
    RelojManual reloj(*leerFechaHoraIso(QStringLiteral("2026-03-01T12:00:00.000Z")));
    OpcionesServidor opciones;
    opciones.reloj = reloj.reloj();
    ServidorEnPrueba s(opciones, Motor::postgres);
    const std::string token = s.tokenNuevo();
    const auto pedir = [&](const std::string& desde) { return pedirBajada(s.puerto(), desde, token, 10s); };
    ASSERT_EQ(pedir("127.0.0.33"), "HTTP/1.1 200");
    int n = 40;
    for (const char* bloqueo : {"LOCK TABLE equipos_cajas", "SELECT * FROM equipos_cajas FOR UPDATE",
                                "INSERT INTO equipos_cajas VALUES ('10.9.9.9', '2026-01-01T00:00:00.000Z')"}) {
        SCOPED_TRACE(bloqueo);
        reloj.avanzar(25h); // 127.0.0.33 is due for its daily renewal
        const std::string nueva = "127.0.0." + std::to_string(n++);
        {
            OtraSesion otra(s.baseDeDatos().conninfo(), bloqueo);
            EXPECT_EQ(pedir(nueva), "HTTP/1.1 200");
            EXPECT_EQ(pedir("127.0.0.33"), "HTTP/1.1 200");
        }
        EXPECT_EQ(pedir(nueva), "HTTP/1.1 200");
        EXPECT_EQ(pedir("127.0.0.33"), "HTTP/1.1 200");
        const std::string ahora = fechaHoraIso(reloj.ahora()).toStdString();
        const Guardados guardados = equiposGuardados(s.almacen());
        EXPECT_THAT(guardados, ::testing::Contains(std::pair(nueva, ahora)));
        EXPECT_THAT(guardados, ::testing::Contains(std::pair(std::string("127.0.0.33"), ahora)));
    }
}

// The server starts while another session holds the table of the tills' devices: it does not wait for it, starts
// knowing none, says why in its log, and serves the tills.
TEST(EquiposDeCajasPostgres, ElServidorArrancaSinEsperarAOtraSesionQueTieneLaTablaDeEquiposYDicePorQue) {
    ServidorEnPrueba s({}, Motor::postgres);
    const std::string token = s.tokenNuevo();
    ASSERT_EQ(pedirBajada(s.puerto(), "127.0.0.33", token), "HTTP/1.1 200");
    ASSERT_EQ(equiposGuardados(s.almacen()).size(), 1u);

    OtraSesion otra(s.baseDeDatos().conninfo(), "LOCK TABLE equipos_cajas");
    auto reinicio = std::async(std::launch::async, [&] { s.reiniciar(); });
    const bool arranco = reinicio.wait_for(30s) == std::future_status::ready;
    otra.soltar();
    reinicio.get();
    ASSERT_TRUE(arranco) << "el servidor esperó al bloqueo de la otra sesión para arrancar";
    EXPECT_EQ(lineasQueEmpiezan(s.bitacora(), "no se pudieron leer las direcciones guardadas de las cajas (otra sesión "
                                              "de PostgreSQL tiene bloqueada la tabla equipos_cajas); el servidor "
                                              "arranca sin conocer ninguna"),
              1)
        << ::testing::PrintToString(s.bitacora());
    // The till's address is not known: of 12 sockets opened at once, the smaller share serves 8. Its requests are
    // served.
    EXPECT_EQ(servidosDesde(s.puerto(), "127.0.0.33", 12), 8);
    EXPECT_EQ(pedirBajada(s.puerto(), "127.0.0.33", token), "HTTP/1.1 200");
}

// As the server starts (its schema, its settings, its store), a statement that waits for another session's lock says
// so in the log, with what it waits for, and the server goes on once the lock goes. An index that is there is not
// made again: a session that holds (or writes) the table of one keeps no server from starting.
TEST(EsquemaPostgres, UnBloqueoDeOtraSesionAlArrancarSeDiceEnLaBitacoraYUnIndiceQueEstaNoSeEspera) {
    BaseDePrueba base(Motor::postgres);
    base.crearTienda();
    struct Caso {
        const char* bloqueo;
        std::string espera; // what the log says is waited for; empty: nothing is
    };
    const Caso casos[] = {
        {"LOCK TABLE registros", ""},
        {"LOCK TABLE equipos_cajas", ""},
        {"INSERT INTO equipos_cajas VALUES ('10.9.9.9', '2026-01-01T00:00:00.000Z')", ""},
        {"LOCK TABLE esquema", "la tabla esquema"},
        {"SELECT pg_advisory_xact_lock(7154290361)",
         "el bloqueo con que otro servidor prepara las tablas de esta base"},
        {"LOCK TABLE ajustes", "la tabla ajustes"},
        {"LOCK TABLE tiendas", "la tabla tiendas"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.bloqueo);
        std::mutex mutex;
        std::vector<std::string> lineas;
        const auto bitacora = [&] {
            std::lock_guard bloqueo(mutex);
            return lineas;
        };
        OtraSesion otra(base.conninfo(), c.bloqueo);
        auto apertura = std::async(std::launch::async, [&] {
            AlmacenPostgres a(base.conninfo(), [&](const std::string& l) {
                std::lock_guard bloqueo(mutex);
                lineas.push_back(l);
            });
            a.ajuste("modo");
            a.guardarAjuste("modo", "tienda");
            a.tiendaLocal();
        });
        if (!c.espera.empty()) {
            EXPECT_TRUE(hastaQue([&] { return !bitacora().empty(); }, 30s)) << "esperó sin decirlo";
            EXPECT_TRUE(apertura.wait_for(0s) == std::future_status::timeout) << "no esperó al bloqueo";
            otra.soltar();
        }
        EXPECT_TRUE(apertura.wait_for(30s) == std::future_status::ready) << "sigue esperando";
        otra.soltar();
        apertura.get();
        const auto dichas = bitacora();
        if (c.espera.empty()) {
            EXPECT_EQ(dichas, std::vector<std::string>{});
        } else {
            EXPECT_EQ(dichas.size(), 1u);
            EXPECT_THAT(dichas,
                        ::testing::Each(::testing::StartsWith(
                            "PostgreSQL: el servidor espera a que otra sesión suelte " + c.espera + " (lleva ")));
        }
    }
}
