#include "sync/caja_prueba.h"
#include "sync/rutas_prueba.h"

#include "sync/direcciones.h"
#include "sync/identidad_prueba.h"

using namespace pos;

namespace {

using Json = nlohmann::ordered_json;

} // namespace

// The stores the till moves to stand for the cloud: their host is the one the till knows the cloud by. Over plain
// http the till goes to the cloud only when its owner asks for it.
const QString kNubeDePrueba = QStringLiteral("https://127.0.0.1/");

// A till linked over plain http; m_tls stands for a store whose certificate the system trusts.
class Mudanzas : public SyncPrueba {
protected:
    void SetUp() override {
        SyncPrueba::SetUp();
        vincular(m_tienda);
    }
    OpcionesSincronizador opciones() override { return {.urlNube = kNubeDePrueba, .autoridades = m_idTls.pem()}; }
    std::optional<QString> servidorUrl() { return caja().config(QStringLiteral("servidor_url")); }

    TiendaFalsa m_b;
    TiendaFalsa m_c;
    IdentidadPrueba m_idTls;
    TiendaFalsa m_tls{&m_idTls};
};

// Stores over https, as the store server serves by default: the till pins the certificate of the first one (m_a)
// at the link; those of the others stand for certificates the system trusts, as the cloud's.
class MudanzasTls : public SyncPrueba {
protected:
    void SetUp() override {
        SyncPrueba::SetUp();
        vincular(m_a);
    }
    OpcionesSincronizador opciones() override {
        return {.urlNube = kNubeDePrueba, .autoridades = m_idB.pem() + m_idC.pem()};
    }
    std::optional<QString> servidorUrl() { return caja().config(QStringLiteral("servidor_url")); }

    IdentidadPrueba m_idA;
    IdentidadPrueba m_idB;
    IdentidadPrueba m_idC;
    TiendaFalsa m_a{&m_idA};
    TiendaFalsa m_b{&m_idB};
    TiendaFalsa m_c{&m_idC};
};

TEST_F(MudanzasTls, UnaTiendaMudadaRecibeTodaLaBandejaYSigueDesdeElMismoCursor) {
    producto(QStringLiteral("Pan"));
    sync().sincronizar();
    const QString cursor = *caja().config(QStringLiteral("cursor_bajada"));
    const auto token = caja().secretos().leer(kClaveToken);
    for (const auto& n : {QStringLiteral("Leche"), QStringLiteral("Huevo"), QStringLiteral("Café")}) {
        producto(n);
    }
    EXPECT_EQ(caja().config(QStringLiteral("servidor_huella")), m_idA.huella());
    m_a.mudarA(m_b);

    const auto resumen = sync().sincronizar();
    EXPECT_EQ(resumen.enviados, 3);
    // Followed over the pinned connection; the new address is another server, whose certificate the system checks.
    EXPECT_EQ(servidorUrl(), m_b.base(QStringLiteral("/")));
    EXPECT_EQ(caja().config(QStringLiteral("servidor_huella")), std::nullopt);
    const auto subidas = m_b.servidor().peticionesA(kSubida);
    ASSERT_EQ(subidas.size(), 1u);
    EXPECT_EQ(subidas[0].json()["registros"]["productos"].size(), 3u);
    const auto bajadas = m_b.servidor().peticionesA(kBajada);
    ASSERT_EQ(bajadas.size(), 1u);
    EXPECT_EQ(bajadas[0].parametros.at("desde"), cursor.toStdString());
    EXPECT_EQ(caja().secretos().leer(kClaveToken), token);
    EXPECT_EQ(caja().config(QStringLiteral("serie")), QStringLiteral("B"));
    EXPECT_EQ(m_b.filas("productos"), 4u);
    // The old address answered the first upload only.
    EXPECT_EQ(m_a.servidor().peticionesA(kSubida).size(), 2u);
}

TEST_F(Mudanzas, UnaMudanzaInaceptableEsUnErrorComunYNoCambiaLaDireccion) {
    const std::string malas[] = {
        R"({"mudanza":"tienda-nueva:8080/"})", // no scheme
        "no es JSON",
        R"({"mudanza":"ftp://h/"})",
        R"({"mudanza":"http://203.0.113.5/"})",  // plain http outside the local network
        R"({"mudanza":"https://203.0.113.5/"})", // over plain http, even to https
        R"({"mudanza":"https://127.0.0.1:1/"})", // over plain http, even to the cloud's own host
        R"({"mudanza":5})",
        R"({"otra":"http://127.0.0.1:1/"})",
    };
    for (const auto& cuerpo : malas) {
        m_tienda.servidor().encolar(kBajada, RespuestaPrueba{409, "application/json", cuerpo});
        try {
            sync().sincronizar();
            ADD_FAILURE() << cuerpo;
        } catch (const ErrorSincronizacion& e) {
            EXPECT_EQ(e.estado(), 409) << cuerpo;
        }
        EXPECT_EQ(servidorUrl(), m_tienda.base()) << cuerpo;
    }
}

TEST_F(Mudanzas, PorHttpNingunaMudanzaSeSigueYNadaLlegaAlDestino) {
    // Anyone on the shop's network may answer a till that talks plain http: a move it announces is not believed,
    // even to a host of the cloud with a certificate the system trusts.
    producto(QStringLiteral("Pan"));
    const qint64 pendientes = caja().pendientes();
    m_tienda.mudarA(m_tls);
    try {
        sync().sincronizar();
        ADD_FAILURE();
    } catch (const ErrorSincronizacion& e) {
        EXPECT_EQ(e.estado(), 409);
    }
    EXPECT_EQ(servidorUrl(), m_tienda.base());
    EXPECT_TRUE(m_tls.servidor().peticiones().empty());
    EXPECT_EQ(caja().pendientes(), pendientes);
}

TEST(MudanzaDe, SoloSobreHttpsYACualquierHttps) {
    const auto mudanza = [&](int estado, const char* cuerpo, const char* desde) {
        return Sincronizador::mudanzaDe(ErrorSincronizacion(estado, QString::fromUtf8(cuerpo)),
                                        QString::fromUtf8(desde));
    };
    // Over https the answer came from the server the till knows: any https address.
    EXPECT_EQ(mudanza(409, R"({"mudanza":"https://otra.ejemplo.com/x/"})", "https://192.168.1.5:8000/"),
              QStringLiteral("https://otra.ejemplo.com/x/"));
    EXPECT_EQ(mudanza(409, R"({"mudanza":"https://nube.ejemplo.com:8443/t/"})", "https://192.168.1.5:8000/"),
              QStringLiteral("https://nube.ejemplo.com:8443/t/"));
    // Over plain http anyone on the network may have answered: none, wherever it points.
    EXPECT_EQ(mudanza(409, R"({"mudanza":"https://nube.ejemplo.com/tienda/"})", "http://127.0.0.1:9/"), std::nullopt);
    EXPECT_EQ(mudanza(409, R"({"mudanza":"https://atacante.ejemplo.com/"})", "http://127.0.0.1:9/"), std::nullopt);
    EXPECT_EQ(mudanza(409, R"({"mudanza":"http://192.168.1.9:8080"})", "http://127.0.0.1:9/"), std::nullopt);
    EXPECT_EQ(mudanza(409, R"({"mudanza":"https://192.168.1.9/"})", "http://10.0.0.2/"), std::nullopt);
    // Never down to plain http; only 409 with an address that has a scheme.
    EXPECT_EQ(mudanza(409, R"({"mudanza":"http://192.168.1.9/"})", "https://tienda.ejemplo.com/"), std::nullopt);
    EXPECT_EQ(mudanza(409, R"({"mudanza":"http://nube.ejemplo.com/"})", "http://10.0.0.2/"), std::nullopt);
    EXPECT_EQ(mudanza(409, R"({"mudanza":"mailto:dueno@ejemplo.com"})", "https://10.0.0.2/"), std::nullopt);
    EXPECT_EQ(mudanza(500, R"({"mudanza":"https://nube.ejemplo.com/"})", "https://10.0.0.2/"), std::nullopt);
    EXPECT_EQ(mudanza(409, "[]", "https://10.0.0.2/"), std::nullopt);
}

TEST_F(MudanzasTls, DosMudanzasSeguidasFallanUnaPasadaYLaSiguienteLlega) {
    m_a.mudarA(m_b);
    m_b.mudarA(m_c);
    try {
        sync().sincronizar();
        ADD_FAILURE();
    } catch (const ErrorSincronizacion& e) {
        EXPECT_EQ(e.estado(), 409);
        EXPECT_EQ(Sincronizador::mudanzaDe(e, m_b.base()), m_c.base(QString()));
    }
    EXPECT_EQ(servidorUrl(), m_b.base());
    sync().sincronizar();
    EXPECT_EQ(servidorUrl(), m_c.base());
    EXPECT_EQ(m_c.servidor().peticionesA(kBajada).size(), 1u);
}

TEST_F(Mudanzas, QuitarProductosEnTrozosDeMil) {
    QStringList ids;
    for (int i = 0; i < 2500; ++i) {
        ids << nuevoId();
    }
    const QString existente = ids[1500];
    m_tienda.cambiar("productos", {{"id", existente.toStdString()}, {"nombre", "Viejo"}});
    EXPECT_EQ(sync().quitarProductosEnServidor(ids), QStringList{existente});
    const auto peticiones = m_tienda.servidor().peticionesA(kQuitar);
    ASSERT_EQ(peticiones.size(), 3u);
    EXPECT_EQ(peticiones[0].json()["ids"].size(), 1000u);
    EXPECT_EQ(peticiones[1].json()["ids"].size(), 1000u);
    EXPECT_EQ(peticiones[2].json()["ids"].size(), 500u);
    EXPECT_EQ(peticiones[2].json()["ids"][499], ids.last().toStdString());

    // A failure in a later request fails the whole call.
    m_tienda.servidor().encolar(kQuitar, RespuestaPrueba::json({{"quitados", {ids[0].toStdString()}}}));
    m_tienda.servidor().encolar(kQuitar, RespuestaPrueba{503, "application/json", R"({"mensaje":"ocupado"})"});
    EXPECT_THROW(sync().quitarProductosEnServidor(ids), ErrorSincronizacion);
    // An empty list asks nothing.
    m_tienda.servidor().olvidarPeticiones();
    EXPECT_TRUE(sync().quitarProductosEnServidor({}).isEmpty());
    EXPECT_TRUE(m_tienda.servidor().peticiones().empty());
}

TEST_F(Mudanzas, PasarALaNube) {
    const Sesion dueno = caja().dueno();
    // A session that may not configure the till asks nothing.
    const Sesion cajero{dueno.usuario, Rol::cajero};
    m_tienda.servidor().olvidarPeticiones();
    EXPECT_THROW(sync().pasarTiendaALaNube(QStringLiteral("NUBE1"), cajero), SinPermiso);
    EXPECT_TRUE(m_tienda.servidor().peticiones().empty());
    // An answer without "mudanza", or with an address the till may not follow, stores nothing.
    m_tienda.servidor().encolar(kNube, RespuestaPrueba::json(Json::object()));
    EXPECT_THROW(sync().pasarTiendaALaNube(QStringLiteral("NUBE1"), dueno), ErrorFormato);
    m_tienda.servidor().encolar(kNube, RespuestaPrueba::json({{"mudanza", "http://203.0.113.5/"}}));
    EXPECT_THROW(sync().pasarTiendaALaNube(QStringLiteral("NUBE1"), dueno), ErrorFormato);
    EXPECT_EQ(servidorUrl(), m_tienda.base());

    m_tienda.aceptarMudanzaANube("NUBE1", m_c);
    EXPECT_EQ(sync().pasarTiendaALaNube(QStringLiteral("NUBE1"), dueno), m_c.base(QString()));
    EXPECT_EQ(m_tienda.servidor().peticionesA(kNube).back().cuerpo, R"({"codigo":"NUBE1"})");
    EXPECT_EQ(servidorUrl(), m_c.base());
    sync().sincronizar();
    EXPECT_EQ(m_c.servidor().peticionesA(kBajada).size(), 1u);
}

TEST(SinVinculo, NingunaLlamadaDelProtocoloSaleSinVinculo) {
    QTemporaryDir dir;
    CajaPrueba caja(dir.path());
    const QString solo = QStringLiteral("El dispositivo trabaja solo: no está vinculado a un servidor");
    EXPECT_EQ(mensajeDe<ErrorEstado>([&] { caja.sync().sincronizar(); }), solo);
    EXPECT_EQ(mensajeDe<ErrorEstado>([&] { caja.sync().pasarTiendaALaNube(QStringLiteral("NUBE1"), caja.dueno()); }),
              solo);
    EXPECT_EQ(mensajeDe<ErrorEstado>([&] { caja.sync().quitarProductosEnServidor({nuevoId()}); }), solo);
}

TEST_F(Mudanzas, UnaDireccionGuardadaPublicaEnHttpSeRechaza) {
    caja().bd([](db::BaseDatos& d) {
        d.guardarConfig(QStringLiteral("servidor_url"), QStringLiteral("http://tienda.ejemplo.com"));
    });
    EXPECT_EQ(mensajeDe<ErrorArgumento>([&] { sync().subir(); }), mensajeSoloHttps());
}
