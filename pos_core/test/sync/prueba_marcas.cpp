// The marks of the till's uploads, against a store that answers as the till's peer scripts it: never repeated, sent
// only to a server that tells marks, and the rows a store lost (put back from a backup) queued again with their own
// marks, only those that belong to that store.
#include "sync/caja_prueba.h"
#include "sync/rutas_prueba.h"

#include "servicios/bandeja.h"
#include "sync/json.h"
#include "sync/marcas.h"

using namespace pos;
using namespace std::chrono_literals;

namespace {

using Json = nlohmann::ordered_json;

// Store identities as stores make them.
const std::string kTienda1 = "0123456789abcdef0123456789abcde1";
const std::string kTienda2 = "0123456789abcdef0123456789abcde2";
// A link to another store than the one the till is linked to.
const std::optional<regla::HechoDeVinculo> kAOtra = regla::HechoDeVinculo::otraTienda;

// A download page that ends the download, with what a server that tells marks adds.
RespuestaPrueba paginaConMarca(const Json& marca, const std::string& tienda) {
    return RespuestaPrueba::json(
        Json{{"registros", Json::object()}, {"cursor", 0}, {"hay_mas", false}, {"marca", marca}, {"tienda", tienda}});
}

} // namespace

class Marcas : public SyncPrueba {
protected:
    OpcionesSincronizador opciones() override { return {.reloj = m_reloj.reloj()}; }
    void SetUp() override {
        SyncPrueba::SetUp();
        vincular(m_tienda);
        m_tienda.servidor().olvidarPeticiones();
    }

    // The mark of the outbox row of a product while its store holds it (none: never sent, or going up again).
    std::optional<QString> enviado(const QString& productoId) { return columna(productoId, "enviado_en"); }
    // The mark of the outbox row of a product while it goes up again.
    std::optional<QString> deVuelta(const QString& productoId) { return columna(productoId, "marca"); }
    std::optional<QString> columna(const QString& productoId, const char* nombre) {
        return caja().bd([&](db::BaseDatos& d) {
            return d
                .seleccionarUna(QStringLiteral("SELECT %1 AS v FROM bandeja_salida WHERE registro_id = ?")
                                    .arg(QLatin1String(nombre)),
                                {productoId})
                .textoONulo(QStringLiteral("v"));
        });
    }
    qint64 reenvios() {
        return caja().bd([](db::BaseDatos& d) { return contarBandeja(d).reenviosPorRespaldo; });
    }
    Json ultimaSubida() { return m_tienda.servidor().peticionesA(kSubida).back().json(); }

    RelojManual m_reloj{*leerFechaHoraIso(QStringLiteral("2026-05-01T10:00:00Z"))};
};

// A clock set back, or one that does not move, never gives a mark again: each upload's is later than the last.
TEST_F(Marcas, NuncaSeRepitenAunqueElRelojVuelvaAtras) {
    std::optional<Instante> anterior;
    for (const auto desplazamiento : {0min, -60min, 0min, 5min}) {
        m_reloj.avanzar(desplazamiento);
        const QString id = producto(QStringLiteral("P"));
        ASSERT_EQ(sync().subir(), 1);
        const auto marca = leerFechaHoraIso(enviado(id).value_or(QString()));
        ASSERT_TRUE(marca);
        if (anterior) {
            EXPECT_GT(*marca, *anterior);
        }
        anterior = marca;
    }
    // To a server that tells no marks the body is what it always was.
    EXPECT_FALSE(ultimaSubida().contains("marca"));
}

TEST_F(Marcas, LaCajaVuelveASubirSoloLoQueSuTiendaPerdio) {
    const auto bajarCon = [&](const Json& marca, const std::string& tienda) {
        m_tienda.servidor().encolar(kBajada, paginaConMarca(marca, tienda));
        sync().bajar();
    };
    // Sent before the server told marks: not sent again at its upgrade.
    const QString p1 = producto(QStringLiteral("P1"));
    ASSERT_EQ(sync().subir(), 1);
    bajarCon(nullptr, kTienda1);
    EXPECT_EQ(reenvios(), 0);

    // From now on each upload carries its mark, and the one the server told when its store held one.
    m_reloj.avanzar(1min);
    const QString p2 = producto(QStringLiteral("P2"));
    ASSERT_EQ(sync().subir(), 1);
    const std::string m2 = enviado(p2)->toStdString();
    EXPECT_EQ(ultimaSubida()["marca"], m2);
    EXPECT_FALSE(ultimaSubida().contains("marca_previa"));
    bajarCon(m2, kTienda1);
    EXPECT_EQ(reenvios(), 0);

    m_reloj.avanzar(1min);
    const QString p3 = producto(QStringLiteral("P3"));
    ASSERT_EQ(sync().subir(), 1);
    EXPECT_EQ(ultimaSubida()["marca_previa"], m2);
    // The store put back from a backup that holds P2's upload and not P3's: P3 alone goes up again, counted.
    const QString m3 = enviado(p3).value_or(QString());
    bajarCon(m2, kTienda1);
    EXPECT_EQ(enviado(p3), std::nullopt);
    EXPECT_EQ(deVuelta(p3), m3);
    EXPECT_EQ(reenvios(), 1);
    // It goes up with its own mark, which it keeps.
    ASSERT_EQ(sync().subir(), 1);
    EXPECT_EQ(ultimaSubida()["registros"]["productos"][0]["id"], p3.toStdString());
    EXPECT_EQ(ultimaSubida()["marca"], m3.toStdString());
    EXPECT_EQ(enviado(p3), m3);
    EXPECT_EQ(reenvios(), 0);
    bajarCon(enviado(p3)->toStdString(), kTienda1);
    EXPECT_EQ(reenvios(), 0);

    // Put back from a backup that holds nothing of this till, perhaps older than the server's upgrade: everything
    // that went there, P1 included.
    bajarCon(nullptr, kTienda1);
    EXPECT_EQ(reenvios(), 3);
    EXPECT_EQ(enviado(p1), std::nullopt);
    ASSERT_EQ(sync().subir(), 3);

    // Another store at the address (its own identity): it never gets what went to the first one.
    bajarCon(nullptr, kTienda2);
    EXPECT_EQ(reenvios(), 0);
    bajarCon(nullptr, kTienda2);
    EXPECT_EQ(reenvios(), 0);
    EXPECT_EQ(sync().subir(), 0);
}

// A till of the version that remembered only the store it was linked to: linked to another store, then back to it
// (put back from a copy that lacks its last upload), it sends it that upload alone; what went to the other store
// stays there, and what went before it first sent to it stays with the store it went to.
TEST_F(Marcas, UnaCajaDeLaVersionAnteriorRecuerdaSuTienda) {
    std::vector<QString> p;
    for (int i = 0; i < 3; ++i) {
        m_reloj.avanzar(1min);
        p.push_back(producto(QStringLiteral("P")));
        ASSERT_EQ(sync().subir(), 1);
    }
    const auto marca = [&](int i) { return enviado(p[static_cast<std::size_t>(i)]).value_or(QString()); };
    const auto vincularA = [&](const std::string& tienda, const QString& tenida) {
        caja().bd([&](db::BaseDatos& d) {
            d.transaccion([&] {
                alinearConServidor(d, Json{{"marca", tenida.toStdString()}, {"tienda", tienda}}, kAOtra,
                                   m_reloj.ahora());
            });
        });
    };
    // P0 went to another store before; P1 and P2 to tienda 1, which told P1's mark.
    caja().bd([&](db::BaseDatos& d) {
        d.guardarConfig(QStringLiteral("tiendas"), std::nullopt);
        d.guardarConfig(QStringLiteral("servidor_tienda"), QString::fromStdString(kTienda1));
        d.guardarConfig(QStringLiteral("marca_desde"), marca(0));
        d.guardarConfig(QStringLiteral("marca_servidor"), marca(1));
        migrarTiendasDeLaVersionAnterior(d);
    });
    vincularA(kTienda2, marca(0));
    EXPECT_EQ(reenvios(), 0);
    m_reloj.avanzar(1min);
    const QString aLaOtra = producto(QStringLiteral("P4"));
    ASSERT_EQ(sync().subir(), 1);

    vincularA(kTienda1, marca(1));
    EXPECT_EQ(reenvios(), 1);
    EXPECT_EQ(enviado(p[2]), std::nullopt);
    EXPECT_TRUE(enviado(aLaOtra));
    EXPECT_TRUE(enviado(p[0]));
    ASSERT_EQ(sync().subir(), 1);
    EXPECT_EQ(ultimaSubida()["registros"]["productos"][0]["id"], p[2].toStdString());
    EXPECT_EQ(sync().subir(), 0);
}

// The stores a till remembers hold only identities in the shape stores make, and stay few: linked to store after
// store, it keeps the one it is linked to and the latest others; the rows of a store it forgot never go up again.
TEST_F(Marcas, LasTiendasQueRecuerdaSonPocasYConIdentidadesDeTienda) {
    const auto tiendas = [&] {
        return json::leer(caja().config(QStringLiteral("tiendas")).value_or(QString()).toStdString());
    };
    const auto vincularA = [&](const std::string& tienda) {
        caja().bd([&](db::BaseDatos& d) {
            d.transaccion([&] {
                alinearConServidor(d, Json{{"marca", nullptr}, {"tienda", tienda}}, kAOtra, m_reloj.ahora());
            });
        });
    };
    const auto identidad = [](int i) { return QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')).toStdString(); };
    // What is not an identity as stores make them is never kept, as the store's or as one of its other names.
    for (const std::string mala :
         {"tienda-1", "", "0123456789ABCDEF0123456789ABCDEF", "0123456789abcdef0123456789abcdef0",
          "0123456789abcdef0123456789abcde", "0123456789abcdef\n123456789abcdef"}) {
        caja().bd([&](db::BaseDatos& d) {
            d.transaccion([&] {
                alinearConServidor(d, Json{{"marca", nullptr}, {"tienda", kTienda1}, {"tienda_derivada", mala}},
                                   std::nullopt, m_reloj.ahora());
                alinearConServidor(d, Json{{"marca", nullptr}, {"tienda", mala}}, std::nullopt, m_reloj.ahora());
            });
        });
        EXPECT_EQ(tiendas()["vinculada"]["id"], kTienda1) << mala;
        EXPECT_EQ(tiendas()["vinculada"]["alias"], Json::array()) << mala;
    }
    // A row sent to the first of twenty stores, which the till then forgets.
    vincularA(identidad(1));
    const QString primera = producto(QStringLiteral("P"));
    ASSERT_EQ(sync().subir(), 1);
    for (int i = 2; i <= 20; ++i) {
        vincularA(identidad(i));
    }
    const Json t = tiendas();
    EXPECT_EQ(t["vinculada"]["id"], identidad(20));
    ASSERT_EQ(t["otras"].size(), static_cast<std::size_t>(kTiendasRecordadas));
    for (std::size_t i = 0; i < t["otras"].size(); ++i) {
        EXPECT_EQ(t["otras"][i]["id"], identidad(19 - static_cast<int>(i)));
    }
    EXPECT_EQ(caja().contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida WHERE registro_id = ? AND tienda = ?"),
                            {primera, QString::fromLatin1(kTiendaAnterior)}),
              1);
    vincularA(identidad(1));
    EXPECT_EQ(reenvios(), 0);
    EXPECT_EQ(sync().subir(), 0);
}

// A store with rows waiting for it is never forgotten, however many stores come after it: its rows stay its own,
// counted and named, and go up when the till is linked to it again.
TEST_F(Marcas, UnaTiendaConFilasQueEsperanNuncaSeOlvida) {
    const auto vincularA = [&](const std::string& tienda) {
        caja().bd([&](db::BaseDatos& d) {
            d.transaccion([&] {
                alinearConServidor(d, Json{{"marca", nullptr}, {"tienda", tienda}}, kAOtra, m_reloj.ahora());
            });
        });
    };
    const auto identidad = [](int i) { return QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')).toStdString(); };
    vincularA(identidad(1));
    const QString espera = producto(QStringLiteral("P"));
    for (int i = 2; i <= kTiendasRecordadas + 5; ++i) {
        vincularA(identidad(i));
    }
    EXPECT_EQ(caja().contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida WHERE registro_id = ? AND tienda = ?"),
                            {espera, QString::fromStdString(identidad(1))}),
              1);
    const auto otras = caja().bd([](db::BaseDatos& d) { return filasDeOtrasTiendas(d); });
    ASSERT_EQ(otras.esperan.size(), 1u);
    EXPECT_EQ(otras.esperan[0].direccion, m_tienda.base());
    EXPECT_FALSE(otras.esperan[0].olvidada);
    EXPECT_EQ(otras.esperan[0].registros, 1);
    EXPECT_EQ(caja().pendientes(), 0);
    vincularA(identidad(1));
    EXPECT_EQ(caja().pendientes(), 1);
}

// The stores of a till of the version that kept them in other settings are made from those in one transaction: a
// failure half way (the new setting cannot be written) leaves the old ones as they were, for the next opening.
TEST_F(Marcas, LasTiendasDeLaVersionAnteriorPasanEnUnaTransaccion) {
    caja().bd([&](db::BaseDatos& d) {
        d.guardarConfig(QStringLiteral("tiendas"), std::nullopt);
        d.guardarConfig(QStringLiteral("servidor_tienda"), QString::fromStdString(kTienda1));
        d.guardarConfig(QStringLiteral("marca_desde"), QStringLiteral("2026-05-01T09:00:00.000000Z"));
        d.ejecutar(QStringLiteral("CREATE TEMP TRIGGER sin_tiendas BEFORE INSERT ON configuracion WHEN "
                                  "NEW.clave = 'tiendas' BEGIN SELECT RAISE(ABORT, 'sin espacio'); END"));
        EXPECT_ANY_THROW(migrarTiendasDeLaVersionAnterior(d));
        EXPECT_EQ(d.leerConfig(QStringLiteral("servidor_tienda")), QString::fromStdString(kTienda1));
        EXPECT_TRUE(d.leerConfig(QStringLiteral("marca_desde")));
        EXPECT_FALSE(d.leerConfig(QStringLiteral("tiendas")));
        d.ejecutar(QStringLiteral("DROP TRIGGER sin_tiendas"));
        migrarTiendasDeLaVersionAnterior(d);
        EXPECT_EQ(tiendaVinculada(d), QString::fromStdString(kTienda1));
        EXPECT_FALSE(d.leerConfig(QStringLiteral("servidor_tienda")));
        EXPECT_FALSE(d.leerConfig(QStringLiteral("marca_desde")));
    });
}

// A till of the version that kept the stores in other settings, which had sent to two stores for the first time
// within one second: they are two stores, not one store under two names (a copy's other identity is told by the
// store itself).
TEST_F(Marcas, DosTiendasQueEmpezaronEnLaMismaMarcaSonDos) {
    const QString desde = QStringLiteral("2026-05-01T09:00:00.000000Z");
    caja().bd([&](db::BaseDatos& d) {
        d.guardarConfig(QStringLiteral("tiendas"), std::nullopt);
        d.guardarConfig(QStringLiteral("servidor_tienda"), QString::fromStdString(kTienda1));
        d.guardarConfig(QStringLiteral("marca_desde"), desde);
        d.guardarConfig(QStringLiteral("tiendas_enviadas"),
                        QStringLiteral("{\"%1\":\"%3\",\"%2\":\"%3\"}")
                            .arg(QString::fromStdString(kTienda1), QString::fromStdString(kTienda2), desde));
        migrarTiendasDeLaVersionAnterior(d);
    });
    EXPECT_EQ(caja().bd([](db::BaseDatos& d) { return d.transaccion([&] { return tiendaVinculada(d); }); }),
              QString::fromStdString(kTienda1));
    const Json t = json::leer(caja().config(QStringLiteral("tiendas")).value_or(QString()).toStdString());
    EXPECT_EQ(t["vinculada"]["alias"], Json::array());
    ASSERT_EQ(t["otras"].size(), 1u);
    EXPECT_EQ(t["otras"][0]["id"], kTienda2);
}
