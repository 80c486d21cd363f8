/*
 * Tests how a till links to a store: a test calls vincular on the till's synchroniser, then checks
 * the request that the server logged and what the till kept in configuracion and in its secrets.
 * Answers queued with encolar go out before the fake store's own logic gets a say, so a test that
 * queues nothing is answered by that logic. The failure tests start from a known state, linked or
 * not, and check that a refused, malformed or aborted link leaves it as it was.
 */
#include "sync/caja_prueba.h"
#include "sync/rutas_prueba.h"

#include "servicios/clientes.h"
#include "sync/direcciones.h"

using namespace pos;

namespace {

RespuestaPrueba enlace(const nlohmann::ordered_json& cuerpo) {
    return RespuestaPrueba::json(cuerpo);
}

} // namespace

using Vincular = SyncPrueba;

// Links three times in a row: the first answer sets each setting, and the next two show which ones
// a new link replaces.
TEST_F(Vincular, EnviaElCodigoYGuardaDireccionSerieCursorSucursalYToken) {
    auto& servidor = m_tienda.servidor();
    servidor.encolar(kVincular, enlace({{"token", "t1"}, {"serie", "B"}, {"sucursal", " Centro "}}));
    // A cursor other than 0, so that the "0" expected after the link shows a reset and not a value
    // that was there from the start.
    caja().bd([](db::BaseDatos& d) { d.guardarConfig(QStringLiteral("cursor_bajada"), QStringLiteral("41")); });

    sync().vincular(QStringLiteral("ABCD"), QStringLiteral("Caja 1"), m_tienda.base());

    const auto peticiones = servidor.peticiones();
    // ASSERT and not EXPECT, because the next line indexes the first request and an empty log
    // would read past the end.
    ASSERT_EQ(peticiones.size(), 1u);
    const auto& p = peticiones[0];
    EXPECT_EQ(p.metodo, "POST");
    EXPECT_EQ(p.ruta, kVincular);
    EXPECT_EQ(p.cabecera("Content-Type"), "application/json");
    EXPECT_EQ(p.cabecera("Accept"), "application/json");
    // The token comes with the answer to this very request, so there is none to send yet.
    EXPECT_FALSE(p.tiene("Authorization"));
    // Compared as text, so key order and spacing count. The series list is empty because the till
    // has sold nothing, and "A" is the series it holds until the answer replaces it with "B".
    EXPECT_EQ(p.cuerpo, R"({"codigo":"ABCD","dispositivo_id":")" + caja().dispositivo.toStdString() +
                            R"(","nombre":"Caja 1","series":[],"serie":"A"})");

    EXPECT_EQ(caja().config(QStringLiteral("servidor_url")), m_tienda.base());
    EXPECT_EQ(caja().config(QStringLiteral("serie")), QStringLiteral("B"));
    EXPECT_EQ(caja().config(QStringLiteral("cursor_bajada")), QStringLiteral("0"));
    // The answer says " Centro " with blanks around it; the stored name has lost them.
    EXPECT_EQ(caja().config(QStringLiteral("sucursal")), QStringLiteral("Centro"));
    EXPECT_EQ(caja().secretos().leer(kClaveToken), QStringLiteral("t1"));
    // The token belongs in the secrets only; a count of 0 shows that no copy went into the
    // settings table.
    EXPECT_EQ(caja().contar(QStringLiteral("SELECT COUNT(*) FROM configuracion WHERE clave = 'token'")), 0);

    // A link again: a branch of blanks, or none, leaves the stored one; the rest is replaced.
    servidor.encolar(kVincular, enlace({{"token", "t2"}, {"serie", "C"}, {"sucursal", "   "}}));
    sync().vincular(QStringLiteral("EFGH"), QStringLiteral("Caja 1"), m_tienda.base());
    servidor.encolar(kVincular, enlace({{"token", "t3"}, {"serie", "D"}}));
    sync().vincular(QStringLiteral("IJKL"), QStringLiteral("Caja 1"), m_tienda.base());
    EXPECT_EQ(caja().config(QStringLiteral("sucursal")), QStringLiteral("Centro"));
    EXPECT_EQ(caja().config(QStringLiteral("serie")), QStringLiteral("D"));
    EXPECT_EQ(caja().secretos().leer(kClaveToken), QStringLiteral("t3"));
}

// The link names the series of every sale and payment on account the till holds, which the store gives no till: a
// sale in "A", a sale on credit in "Q", a payment in "R" (in no sale); and the one it sells with now, "R".
TEST_F(Vincular, DiceLasSeriesDeSusVentasYAbonos) {
    auto& servidor = m_tienda.servidor();
    const auto dueno = caja().dueno();
    const QString pan = caja().crearProducto(dueno, QStringLiteral("Pan"), 500, 100'000);
    caja().abrirCaja(dueno);
    // Two sales in one series: "A" must still appear once in the list that the link sends.
    caja().vender(dueno, pan, 1000, 500);
    caja().vender(dueno, pan, 1000, 500);
    caja().bd([&](db::BaseDatos& d) {
        // Changes the series directly in the settings, so that the next sale falls in "Q" without
        // linking again.
        d.guardarConfig(kClaveSerie, QStringLiteral("Q"));
        const QString cliente =
            ServicioClientes(d).crear(dueno, DatosCliente{.nombre = QStringLiteral("Luis")}, 10'000).id;
        ServicioVentas(d).registrar({{.productoId = pan, .cantidad = 1000}}, cliente,
                                    {{QStringLiteral("credito"), 500}}, std::nullopt, dueno);
        d.guardarConfig(kClaveSerie, QStringLiteral("R"));
        // The payment needs the credit sale before it: it pays 200 of the 500 owed.
        ServicioClientes(d).abonar(dueno, cliente, db::FormaPago::efectivo, 200);
    });

    servidor.encolar(kVincular, enlace({{"token", "t1"}, {"serie", "B"}}));
    sync().vincular(QStringLiteral("ABCD"), QStringLiteral("Caja 1"), m_tienda.base());
    const auto peticiones = servidor.peticiones();
    ASSERT_EQ(peticiones.size(), 1u);
    // Parsed before comparing, so spacing does not matter, but the order of the array does.
    EXPECT_EQ(nlohmann::json::parse(peticiones[0].cuerpo)["series"], nlohmann::json::parse(R"(["A","Q","R"])"));
    EXPECT_EQ(nlohmann::json::parse(peticiones[0].cuerpo)["serie"], "R");
}

TEST_F(Vincular, UnaRespuestaMalFormadaNoCambiaNada) {
    auto& servidor = m_tienda.servidor();
    // A good link first, so that the bad answers below have stored values they could damage.
    servidor.encolar(kVincular, enlace({{"token", "t1"}, {"serie", "B"}, {"sucursal", "Centro"}}));
    sync().vincular(QStringLiteral("ABCD"), QStringLiteral("Caja 1"), m_tienda.base());
    // The cursor is moved off 0, so that a reset by a failed link would show.
    caja().bd([](db::BaseDatos& d) { d.guardarConfig(QStringLiteral("cursor_bajada"), QStringLiteral("12")); });

    // Each answer fails in its own way: not an object, no series, a series that is a number, no
    // token, and a byte that is invalid in UTF-8. Their values ("t9", "Z", "Norte") differ from
    // the stored ones, so even a partial write would be noticed.
    const RespuestaPrueba malas[] = {
        RespuestaPrueba{200, "application/json", "[]"},
        enlace({{"token", "t9"}}),
        enlace({{"token", "t9"}, {"serie", 5}}),
        enlace({{"serie", "Z"}, {"sucursal", "Norte"}}),
        RespuestaPrueba{200, "application/json", "{\"token\":\"t9\",\"serie\":\"Z\xFF\"}"}, // not UTF-8
    };
    // Another address of the same server, so that storing it would show.
    const QString otra = m_tienda.base(QStringLiteral("/otra/"));
    for (const auto& mala : malas) {
        // The path of the address goes in front of the API path, so the script has to be queued
        // under the joined path.
        servidor.encolar("/otra" + kVincular, mala);
        EXPECT_THROW(sync().vincular(QStringLiteral("ABCD"), QStringLiteral("Caja 1"), otra), ErrorFormato)
            << mala.cuerpo;
    }
    // Five requests for five answers: each error came from reading the answer, not from a check
    // made before sending, and no request was repeated.
    EXPECT_EQ(servidor.peticionesA("/otra" + kVincular).size(), std::size(malas));
    EXPECT_EQ(caja().config(QStringLiteral("servidor_url")), m_tienda.base());
    EXPECT_EQ(caja().config(QStringLiteral("serie")), QStringLiteral("B"));
    EXPECT_EQ(caja().config(QStringLiteral("cursor_bajada")), QStringLiteral("12"));
    EXPECT_EQ(caja().config(QStringLiteral("sucursal")), QStringLiteral("Centro"));
    EXPECT_EQ(caja().secretos().leer(kClaveToken), QStringLiteral("t1"));
}

TEST_F(Vincular, UnaDireccionConRutaLaConservaDelanteDeLaPeticion) {
    ServidorPrueba servidor;
    servidor.encolar("/tienda/api/v1/dispositivos/vincular", enlace({{"token", "t1"}, {"serie", "B"}}));
    // The address ends in a slash and the API path begins with one; the request must carry a
    // single slash between them, while the stored address keeps its own.
    sync().vincular(QStringLiteral("ABCD"), QStringLiteral("Caja"), servidor.base(QStringLiteral("/tienda/")));
    ASSERT_EQ(servidor.peticiones().size(), 1u);
    EXPECT_EQ(servidor.peticiones()[0].ruta, "/tienda/api/v1/dispositivos/vincular");
    EXPECT_EQ(caja().config(QStringLiteral("servidor_url")), servidor.base(QStringLiteral("/tienda/")));
}

TEST_F(Vincular, SinDispositivoODireccionPublicaEnHttpNoSeEnviaNada) {
    caja().bd([](db::BaseDatos& d) {
        d.ejecutar(QStringLiteral("DELETE FROM configuracion WHERE clave = 'dispositivo_id'"));
    });
    EXPECT_EQ(mensajeDe<ErrorEstado>(
                  [&] { sync().vincular(QStringLiteral("ABCD"), QStringLiteral("Caja"), m_tienda.base()); }),
              QStringLiteral("El dispositivo no está inicializado"));
    // Gives the till its id back, so that the next refusal can only come from the address.
    caja().bd([](db::BaseDatos& d) { inicializarDispositivo(d); });
    EXPECT_EQ(mensajeDe<ErrorArgumento>([&] {
                  sync().vincular(QStringLiteral("ABCD"), QStringLiteral("Caja"),
                                  QStringLiteral("http://tienda.ejemplo.com/"));
              }),
              mensajeSoloHttps());
    // Both refusals come before any network use. The address reads as nullopt, which means that
    // the key is absent and not merely empty.
    EXPECT_TRUE(m_tienda.servidor().peticiones().empty());
    EXPECT_EQ(caja().config(QStringLiteral("servidor_url")), std::nullopt);
}

TEST_F(Vincular, ElCuerpoDeUnErrorSeLeePorSuTipoDeContenido) {
    const QString e = QStringLiteral("é");
    // The bytes C3 A9 are one character, "é", in UTF-8, but two, "Ã" and "©", in Latin-1. The same
    // body therefore shows which encoding was used.
    const QString latin1 = QString::fromUtf8("Ã©");
    // JSON is read as UTF-8 without a charset, text by the charset it names, and text without one,
    // or a body with no type, as Latin-1.
    const struct {
        std::string tipo;
        QString cuerpo;
    } casos[] = {
        {"application/json", e},
        {"text/plain; charset=UTF-8", e},
        {"text/plain; charset=ISO-8859-1", latin1},
        {"text/plain", latin1},
        {"", latin1},
    };
    for (const auto& c : casos) {
        m_tienda.servidor().encolar(kVincular, RespuestaPrueba{500, c.tipo, "\xC3\xA9"});
        // A try block and not EXPECT_THROW, because the fields of the error are checked;
        // ADD_FAILURE covers the case where nothing is thrown.
        try {
            sync().vincular(QStringLiteral("ABCD"), QStringLiteral("Caja"), m_tienda.base());
            ADD_FAILURE() << c.tipo;
        } catch (const ErrorSincronizacion& error) {
            EXPECT_EQ(error.estado(), 500);
            EXPECT_EQ(error.cuerpo(), c.cuerpo) << c.tipo;
            EXPECT_EQ(error.aTexto(), QStringLiteral("ErrorSincronizacion(500): ") + c.cuerpo);
        }
    }
    // A code the store does not know.
    try {
        // Nothing is queued here, so the fake store itself answers 404, and the error carries its
        // JSON body whole.
        sync().vincular(QStringLiteral("NADA"), QStringLiteral("Caja"), m_tienda.base());
        ADD_FAILURE();
    } catch (const ErrorSincronizacion& error) {
        EXPECT_EQ(error.estado(), 404);
        EXPECT_EQ(error.cuerpo(), QStringLiteral(R"({"mensaje":"Código no válido"})"));
    }
    EXPECT_EQ(caja().config(QStringLiteral("servidor_url")), std::nullopt);
}

TEST_F(Vincular, SiLaTransaccionFallaVuelveElTokenAnterior) {
    // This link must succeed before the trigger exists: it leaves the token and the series "B" to
    // go back to.
    vincular(m_tienda);
    const auto anterior = caja().secretos().leer(kClaveToken);
    ASSERT_TRUE(anterior);
    caja().bd([](db::BaseDatos& d) {
        // Fires only when an existing 'serie' row is updated, which the first link has made sure
        // of.
        d.ejecutar(QStringLiteral("CREATE TRIGGER falla_serie BEFORE UPDATE ON configuracion WHEN NEW.clave = 'serie' "
                                  "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END"));
    });
    EXPECT_THROW(vincular(m_tienda, "Z"), ErrorBaseDatos);
    // Token and series must go back together: a new token beside the old series would mix two
    // links.
    EXPECT_EQ(caja().secretos().leer(kClaveToken), anterior);
    EXPECT_EQ(caja().config(QStringLiteral("serie")), QStringLiteral("B"));
}

class VincularPorNombre : public SyncPrueba {
protected:
    OpcionesSincronizador opciones() override {
        OpcionesSincronizador o;
        o.resoluciones = {"servidor-tienda:" + QByteArray::number(m_tienda.servidor().puerto()) + ":127.0.0.1"};
        return o;
    }
};

TEST_F(VincularPorNombre, UnNombreDeUnaSolaEtiquetaVaPorHttp) {
    const QString base = QStringLiteral("http://servidor-tienda:%1/").arg(m_tienda.servidor().puerto());
    // A code made by the fake store, with no scripted answer, so the link runs through its real
    // logic and yields a token that it accepts later.
    sync().vincular(QString::fromStdString(m_tienda.nuevoCodigo()), QStringLiteral("Caja"), base);
    EXPECT_EQ(caja().config(QStringLiteral("servidor_url")), base);
    // The upload must also accept the stored http address, not just the link.
    EXPECT_EQ(sync().subir(), 0);
}
