// The marks of the till's uploads, against a store that answers as the till's peer scripts it: never repeated, sent
// only to a server that tells marks, and the rows a store lost (put back from a backup) queued again, only those
// that went to that store.
#include "sync/caja_prueba.h"
#include "sync/rutas_prueba.h"

#include "servicios/bandeja.h"
#include "sync/marcas.h"

using namespace pos;
using namespace std::chrono_literals;

namespace {

using Json = nlohmann::ordered_json;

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

    // The sending time of the outbox row of a product (empty: going up again; none: never sent).
    std::optional<QString> enviado(const QString& productoId) {
        return caja().bd([&](db::BaseDatos& d) {
            return d
                .seleccionarUna(QStringLiteral("SELECT enviado_en FROM bandeja_salida WHERE registro_id = ?"),
                                {productoId})
                .textoONulo(QStringLiteral("enviado_en"));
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
    bajarCon(nullptr, "tienda-1");
    EXPECT_EQ(reenvios(), 0);

    // From now on each upload carries its mark, and the one the server told when its store held one.
    m_reloj.avanzar(1min);
    const QString p2 = producto(QStringLiteral("P2"));
    ASSERT_EQ(sync().subir(), 1);
    const std::string m2 = enviado(p2)->toStdString();
    EXPECT_EQ(ultimaSubida()["marca"], m2);
    EXPECT_FALSE(ultimaSubida().contains("marca_previa"));
    bajarCon(m2, "tienda-1");
    EXPECT_EQ(reenvios(), 0);

    m_reloj.avanzar(1min);
    const QString p3 = producto(QStringLiteral("P3"));
    ASSERT_EQ(sync().subir(), 1);
    EXPECT_EQ(ultimaSubida()["marca_previa"], m2);
    // The store put back from a backup that holds P2's upload and not P3's: P3 alone goes up again, counted.
    bajarCon(m2, "tienda-1");
    EXPECT_EQ(enviado(p3), QString());
    EXPECT_EQ(reenvios(), 1);
    ASSERT_EQ(sync().subir(), 1);
    EXPECT_EQ(ultimaSubida()["registros"]["productos"][0]["id"], p3.toStdString());
    EXPECT_EQ(reenvios(), 0);
    bajarCon(enviado(p3)->toStdString(), "tienda-1");
    EXPECT_EQ(reenvios(), 0);

    // Put back from a backup that holds nothing of this till, perhaps older than the server's upgrade: everything
    // that went there, P1 included.
    bajarCon(nullptr, "tienda-1");
    EXPECT_EQ(reenvios(), 3);
    EXPECT_EQ(enviado(p1), QString());
    ASSERT_EQ(sync().subir(), 3);

    // Another store at the address (its own identity): it never gets what went to the first one.
    bajarCon(nullptr, "tienda-2");
    EXPECT_EQ(reenvios(), 0);
    bajarCon(nullptr, "tienda-2");
    EXPECT_EQ(reenvios(), 0);
    EXPECT_EQ(sync().subir(), 0);
}

// A till of the version that remembered only the store it was linked to still knows that store: linked to another
// one and then back to it (put back from a copy that lacks its last upload), it sends it that upload and what went to
// the other store, and nothing from before it first sent to it.
TEST_F(Marcas, UnaCajaDeLaVersionAnteriorRecuerdaSuTienda) {
    std::vector<QString> p;
    for (int i = 0; i < 3; ++i) {
        m_reloj.avanzar(1min);
        p.push_back(producto(QStringLiteral("P")));
        ASSERT_EQ(sync().subir(), 1);
    }
    const auto marca = [&](int i) { return enviado(p[static_cast<std::size_t>(i)]).value_or(QString()); };
    const auto vincularA = [&](const QString& tienda, const QString& tenida) {
        caja().bd([&](db::BaseDatos& d) {
            d.transaccion([&] {
                alinearConServidor(d, Json{{"marca", tenida.toStdString()}, {"tienda", tienda.toStdString()}}, true);
            });
        });
    };
    // P0 went to another store before; P1 and P2 to tienda-1, which told P1's mark.
    caja().bd([&](db::BaseDatos& d) {
        d.guardarConfig(QStringLiteral("servidor_tienda"), QStringLiteral("tienda-1"));
        d.guardarConfig(QStringLiteral("marca_desde"), marca(0));
        d.guardarConfig(QStringLiteral("marca_servidor"), marca(1));
        d.guardarConfig(QStringLiteral("tiendas_enviadas"), std::nullopt);
    });
    vincularA(QStringLiteral("tienda-2"), marca(0));
    EXPECT_EQ(reenvios(), 0);
    m_reloj.avanzar(1min);
    const QString aLaOtra = producto(QStringLiteral("P4"));
    ASSERT_EQ(sync().subir(), 1);

    vincularA(QStringLiteral("tienda-1"), marca(1));
    EXPECT_EQ(reenvios(), 2);
    EXPECT_EQ(enviado(p[2]), QString());
    EXPECT_EQ(enviado(aLaOtra), QString());
    ASSERT_EQ(sync().subir(), 2);
}
