// A store made again without a copy (`crear --sin-copia`): every answer that names the store tells when it was made
// and that it was made again; on the real program with real tills, a new till linked before the tills that sold with
// the lost store is refused and nothing of it is made, and once they are back every folio is once and every product
// sells on every till, whichever old till comes back after the new one.
#include "proceso_servidor.h"
#include "servidor_en_prueba.h"

#include "servidor/administracion.h"
#include "servidor/series.h"
#include "sync/errores_sync.h"

#include <map>
#include <set>

using namespace pos;
using namespace pos::servidor;

// Its helpers share names with other files of the program, which compile with it in one batch.
namespace pruebas_tienda_de_nuevo {

namespace {

const QString kPan = QStringLiteral("7501000000011");
const QString kLeche = QStringLiteral("7501000000028");

// The folios of the sales a till holds ("B-2").
std::vector<std::string> foliosDeCaja(CajaPrueba& caja) {
    std::vector<std::string> r;
    for (const auto& [id, venta] : filasDeCaja(caja, "ventas")) {
        r.push_back(venta["serie"].get<std::string>() + "-" + venta["folio"].dump());
    }
    return r;
}

QString productoDeCodigo(CajaPrueba& caja, const QString& codigo) {
    const auto p = caja.bd([&](db::BaseDatos& d) { return ServicioCatalogo(d).buscarPorCodigo(codigo); });
    return p ? p->id : QString();
}

} // namespace

class TiendaDeNuevo : public ConMotor {
protected:
    QTemporaryDir dir;
};
INSTANCIAR_MOTORES(TiendaDeNuevo);

// The link, upload and download answers carry "tienda_creada" (the store's creation, as marks are written) and
// "tienda_de_nuevo", for a store `crear` made plainly and for one it made again without a copy.
TEST_P(TiendaDeNuevo, CadaRespuestaDiceCuandoSeHizoLaTiendaYSiSeHizoDeNuevo) {
    for (const bool deNuevo : {false, true}) {
        SCOPED_TRACE(deNuevo ? "hecha de nuevo" : "hecha como siempre");
        ServidorEnPrueba s;
        if (deNuevo) {
            s.almacen().guardarAjuste(kAjusteHechaDeNuevo, "si");
        }
        const std::string creada = iso(s.almacen().leer(s.tienda())->creadaEn());
        const auto dice = [&](const httplib::Result& r) {
            ASSERT_TRUE(r);
            ASSERT_EQ(r->status, 200) << r->body;
            const Json cuerpo = Json::parse(r->body);
            EXPECT_EQ(cuerpo.at("tienda_creada"), creada);
            EXPECT_EQ(cuerpo.at("tienda_de_nuevo"), deNuevo);
        };
        const auto vinculo = s.post(
            "/api/v1/dispositivos/vincular",
            Json{{"codigo", s.nuevoCodigo()}, {"dispositivo_id", "caja-1"}, {"nombre", "Caja"}, {"series", {"B"}}}
                .dump());
        dice(vinculo);
        const std::string token = Json::parse(vinculo->body).at("token");
        dice(s.post("/api/v1/sync/subida", Json{{"registros", Json::object()}}.dump(), token));
        dice(s.get("/api/v1/sync/bajada?desde=0", token));
    }
}

// Three tills sold with a store that was then lost without a copy while they sold on; the store made again with
// `crear --sin-copia`. A new till linked first is refused with the sentence, and nothing is made: the till stays as it
// was (unlinked, no catalogue), the store holds no till and no row, and the code still works for an old till. Two old
// tills come back, then the new one, and the third old one last: the new till's series is none that an old till
// holds, every (series, folio) is once on the tills and in the store, and a scan of each product sells it on every
// till.
TEST_P(TiendaDeNuevo, UnaCajaNuevaAntesQueLasQueVendianSeRechazaYCadaFolioQuedaUnaVez) {
    const BaseDePrueba base(motor());
    instalarTienda(base.argumentos());
    ProcesoServidor servidor(base.argumentos());
    const int puerto = servidor.iniciar();
    const QString direccion = QStringLiteral("https://127.0.0.1:%1/").arg(puerto);
    const auto vincular = [&](CajaPrueba& caja, const QString& codigo) {
        caja.sync().vincular(codigo, QStringLiteral("Caja"), direccion);
    };
    const auto conCodigoNuevo = [&](CajaPrueba& caja) { vincular(caja, codigoNuevo(base.argumentos())); };

    CajaPrueba x(dir.filePath(QStringLiteral("x")));
    CajaPrueba y(dir.filePath(QStringLiteral("y")));
    CajaPrueba w(dir.filePath(QStringLiteral("w")));
    const auto ana = x.dueno();
    const QString pan = x.bd([&](db::BaseDatos& d) {
        const QString id =
            ServicioCatalogo(d).crearProducto(ana, QStringLiteral("Pan"), 500, {.codigoBarras = kPan}).id;
        d.transaccion([&] { ServicioInventario(d).registrar(100'000, id, db::TipoMovimiento::inicial); });
        return id;
    });
    for (CajaPrueba* c : {&x, &y, &w}) {
        conCodigoNuevo(*c);
    }
    hastaQuietas({&x, &y, &w});
    std::map<CajaPrueba*, Sesion> sesion;
    for (CajaPrueba* c : {&x, &y, &w}) {
        sesion.emplace(c, c->sesionDe(ana.usuario.id));
        c->abrirCaja(sesion.at(c));
        c->vender(sesion.at(c), pan, 1000, 500);
    }
    hastaQuietas({&x, &y, &w});
    const QString serieDeW = w.config(QStringLiteral("serie")).value_or(QString());

    // Lost without a copy while the tills sold on (a product registered on one of them too).
    servidor.detener();
    for (CajaPrueba* c : {&x, &y, &w}) {
        c->vender(sesion.at(c), pan, 1000, 500);
    }
    const QString leche = y.bd([&](db::BaseDatos& d) {
        return ServicioCatalogo(d)
            .crearProducto(sesion.at(&y), QStringLiteral("Leche"), 2500, {.codigoBarras = kLeche})
            .id;
    });
    base.vaciar();
    const Salida hecha =
        correr(QStringList{QStringLiteral("crear"), QStringLiteral("--sin-copia")} + base.argumentos());
    ASSERT_EQ(hecha.codigo, 0) << hecha.errores.toStdString();
    ASSERT_EQ(servidor.iniciar(puerto), puerto);

    CajaPrueba k(dir.filePath(QStringLiteral("k")));
    const QString codigo = codigoNuevo(base.argumentos());
    try {
        vincular(k, codigo);
        ADD_FAILURE() << "se conectó una caja nueva antes que las que vendían";
    } catch (const ErrorSincronizacion& e) {
        EXPECT_EQ(e.estado(), 409);
        EXPECT_EQ(e.mensajeDelServidor(),
                  QStringLiteral("La tienda del servidor se hizo de nuevo sin copia y todavía no se vuelve a conectar "
                                 "ninguna caja que vendía con la anterior: conecta primero esas cajas (en cada una, "
                                 "«Volver a conectar» con un código nuevo) y después esta. Esta caja no cambió y el "
                                 "código sigue sirviendo."));
    }
    EXPECT_EQ(k.config(QStringLiteral("servidor_url")), std::nullopt);
    EXPECT_EQ(k.config(QStringLiteral("serie")), QStringLiteral("A"));
    EXPECT_EQ(k.contar(QStringLiteral("SELECT COUNT(*) FROM productos")), 0);
    {
        const auto almacen = base.abrir();
        EXPECT_TRUE(cajasVinculadas(*almacen, almacen->tiendaLocal()).empty());
        EXPECT_TRUE(almacen->leer(almacen->tiendaLocal())->filas("productos").empty());
    }

    vincular(x, codigo); // the code the new till could not use
    hastaQuietas({&x});
    conCodigoNuevo(y);
    hastaQuietas({&x, &y});
    conCodigoNuevo(k);
    hastaQuietas({&x, &y, &k});
    conCodigoNuevo(w);
    hastaQuietas({&x, &y, &w, &k});

    const QString serieDeK = k.config(QStringLiteral("serie")).value_or(QString());
    EXPECT_EQ(serieDeK.size(), 8) << serieDeK.toStdString();
    EXPECT_EQ(w.config(QStringLiteral("serie")), serieDeW);
    std::set<QString> series;
    for (CajaPrueba* c : {&x, &y, &w, &k}) {
        series.insert(c->config(QStringLiteral("serie")).value_or(QString()));
    }
    EXPECT_EQ(series.size(), 4u);

    sesion.emplace(&k, k.sesionDe(ana.usuario.id));
    k.abrirCaja(sesion.at(&k));
    for (CajaPrueba* c : {&x, &y, &w, &k}) {
        for (const auto& [codigoBarras, producto] : {std::pair{kPan, pan}, std::pair{kLeche, leche}}) {
            SCOPED_TRACE(codigoBarras.toStdString());
            const QString escaneado = productoDeCodigo(*c, codigoBarras);
            ASSERT_EQ(escaneado, producto);
            c->vender(sesion.at(c), escaneado, 1000, 2500);
        }
    }
    hastaQuietas({&x, &y, &w, &k});

    std::map<std::string, int> enCajas;
    for (CajaPrueba* c : {&x, &y, &w, &k}) {
        for (const auto& folio : foliosDeCaja(*c)) {
            ++enCajas[folio];
        }
    }
    EXPECT_EQ(enCajas.size(),
              3u * 4 + 2); // each old till: one before the loss, one while down, two after; the new: two
    for (const auto& [folio, veces] : enCajas) {
        EXPECT_EQ(veces, 1) << folio;
    }
    const auto enTienda = foliosEnTienda(base);
    for (const auto& [folio, veces] : enTienda) {
        EXPECT_EQ(veces, 1) << folio;
        EXPECT_TRUE(enCajas.contains(folio)) << folio;
    }
    for (const auto& folio : foliosDeCaja(k)) {
        EXPECT_TRUE(enTienda.contains(folio)) << folio;
    }
}

} // namespace pruebas_tienda_de_nuevo
