// A store server put back from a backup: what the tills sent after the backup goes up again, once (a till linked
// after the backup links again first), and a till never sends a store the rows that belong to another. The marks
// that tell it, on the wire and across an upgrade of the server's storage.
#include "proceso_servidor.h"
#include "servidor_en_prueba.h"

#include "dominio/ids.h"
#include "servicios/bandeja.h"
#include "servidor/administracion.h"
#include "servidor/postgres.h"
#include "servidor/sqlite.h"
#include "sync/marcas.h"

#include <QDirIterator>

#include <map>
#include <set>

using namespace pos;
using namespace pos::servidor;

// Its helpers share names with other files of the program, which compile with it in one batch.
namespace pruebas_restauracion {

namespace {

// The outbox of a till: each row's mark while its store holds it (none: never sent, or waiting to go up again).
using Envios = std::map<QString, std::optional<QString>>;

Envios envios(CajaPrueba& caja) {
    return caja.bd([](db::BaseDatos& d) {
        Envios r;
        for (const auto& f : d.seleccionar(QStringLiteral("SELECT id, enviado_en FROM bandeja_salida"))) {
            r[f.texto(QStringLiteral("id"))] = f.textoONulo(QStringLiteral("enviado_en"));
        }
        return r;
    });
}

// The rows marked sent in `despues` that were not yet sent in `antes`.
std::set<QString> enviadasEntre(const Envios& antes, const Envios& despues) {
    std::set<QString> r;
    for (const auto& [id, enviado] : despues) {
        const auto previo = antes.find(id);
        if (enviado && (previo == antes.end() || !previo->second)) {
            r.insert(id);
        }
    }
    return r;
}

// The rows waiting to go up again.
std::set<QString> porReenviar(CajaPrueba& caja) {
    return caja.bd([](db::BaseDatos& d) {
        std::set<QString> r;
        for (const auto& f : d.seleccionar(QStringLiteral("SELECT id FROM bandeja_salida WHERE ") + sinEnviar() +
                                           QStringLiteral(" AND marca IS NOT NULL"))) {
            r.insert(f.texto(QStringLiteral("id")));
        }
        return r;
    });
}

qint64 reenviosPorRespaldo(CajaPrueba& caja) {
    return caja.bd([](db::BaseDatos& d) { return contarBandeja(d).reenviosPorRespaldo; });
}

// A sync pass of the till, and the rows it sent.
int pasada(CajaPrueba& caja) {
    return caja.sync().sincronizar().enviados;
}

std::string texto(const Json& v) {
    return v.is_string() ? v.get<std::string>() : std::string("(no es texto)");
}

// The sales a store holds and the stock of a product there, read apart from the running server.
std::set<std::string> ventasEnTienda(const BaseDePrueba& base) {
    const auto almacen = base.abrir();
    std::set<std::string> r;
    for (const auto& [id, fila] : almacen->leer(almacen->tiendaLocal())->filas("ventas")) {
        r.insert(id);
    }
    return r;
}
qint64 existenciaEnTienda(const BaseDePrueba& base, const QString& producto) {
    const auto almacen = base.abrir();
    const auto f =
        almacen->leer(almacen->tiendaLocal())->fila("existencias", idExistencia(producto, std::nullopt).toStdString());
    return f ? f->datos["cantidad"].get<qint64>() : -1;
}

std::set<std::string> ventasDe(CajaPrueba& caja) {
    std::set<std::string> r;
    for (const auto& [id, fila] : filasDeCaja(caja, "ventas")) {
        r.insert(id);
    }
    return r;
}

// A store of either backend as the server's version before the tills' marks kept it (the server stopped).
void aVersionAnterior(const BaseDePrueba& base) {
    if (base.motor() == Motor::sqlite) {
        sql::Conexion c(base.archivo().toStdString());
        c.ejecutar(kSinVersion4);
        c.ejecutar("PRAGMA user_version = 3");
    } else {
        pg::Conexion c(base.conninfo());
        c.ejecutar(kSinVersion4);
        c.ejecutar("UPDATE esquema SET version = 3");
    }
}

// The store as a version that gave an upgraded store a random identity left it: not the one its copies take.
void conIdentidadAlAzar(const BaseDePrueba& base) {
    const char* const cambio = "UPDATE tiendas SET identidad = '0123456789abcdef0123456789abcdef'";
    if (base.motor() == Motor::sqlite) {
        sql::Conexion(base.archivo().toStdString()).ejecutar(cambio);
    } else {
        pg::Conexion(base.conninfo()).ejecutar(cambio);
    }
}

// A till as a server of that version left it (it never told marks, nor which store it was), opened by this one.
void sinMarcasDelServidor(CajaPrueba& caja) {
    caja.bd([](db::BaseDatos& d) {
        for (const char* clave : {"tiendas", "marca_servidor", "servidor_tienda", "marca_desde", "tiendas_enviadas"}) {
            d.guardarConfig(QString::fromLatin1(clave), std::nullopt);
        }
        migrarTiendasDeLaVersionAnterior(d);
    });
}

// A till's folder copied whole (its database and its secrets), as its own backup or the putting back of one.
void copiarCarpeta(const QString& desde, const QString& hacia) {
    QDir(hacia).removeRecursively();
    QDirIterator it(desde, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString archivo = it.next();
        const QString destino = QDir(hacia).filePath(QDir(desde).relativeFilePath(archivo));
        QDir().mkpath(QFileInfo(destino).path());
        ASSERT_TRUE(QFile::copy(archivo, destino)) << archivo.toStdString();
    }
}

} // namespace

class Restauracion : public ConMotor {};
INSTANCIAR_MOTORES(Restauracion);

// The shop's case: three tills on the real program; the store is backed up, the tills go on (the third is linked
// only then), and the store is put back from the backup. The two tills it knows send again, within a pass or two,
// each row it lost, once; the third, refused, links again and sends everything it had sent; nothing sent before the
// backup goes again, and the store ends with every sale and the stock they leave.
TEST_P(Restauracion, LoQueLasCajasMandaronTrasElRespaldoVuelveASubirUnaVez) {
    const BaseDePrueba base(motor());
    instalarTienda(base.argumentos());
    ProcesoServidor servidor(base.argumentos());
    const int puerto = servidor.iniciar();
    const QString direccion = QStringLiteral("https://127.0.0.1:%1/").arg(puerto);
    QTemporaryDir dir;
    const auto vincular = [&](CajaPrueba& caja, const QString& nombre) {
        caja.sync().vincular(codigoNuevo(base.argumentos()), nombre, direccion);
    };
    // What the store holds, read apart from the running server (a new look at its data each time).
    const auto ventas = [&] {
        const auto almacen = base.abrir();
        return almacen->leer(almacen->tiendaLocal())->filas("ventas").size();
    };
    const auto existencia = [&](const QString& producto) -> qint64 {
        const auto almacen = base.abrir();
        const auto f = almacen->leer(almacen->tiendaLocal())
                           ->fila("existencias", idExistencia(producto, std::nullopt).toStdString());
        return f ? f->datos["cantidad"].get<qint64>() : -1;
    };

    CajaPrueba a(dir.filePath(QStringLiteral("a")));
    CajaPrueba b(dir.filePath(QStringLiteral("b")));
    CajaPrueba c(dir.filePath(QStringLiteral("c")));
    vincular(a, QStringLiteral("Caja A"));
    vincular(b, QStringLiteral("Caja B"));
    const auto ana = a.dueno();
    const QString pan = a.crearProducto(ana, QStringLiteral("Pan"), 500, 100'000);
    a.abrirCaja(ana);
    a.vender(ana, pan, 1000, 500);
    pasada(a);
    pasada(b); // the owner and the bread come down
    const auto anaEnB = b.sesionDe(ana.usuario.id);
    b.abrirCaja(anaEnB);
    pasada(b);

    // The backup, taken with the server stopped, as the README says.
    servidor.detener();
    const QString respaldo = dir.filePath(QStringLiteral("respaldo"));
    base.respaldar(respaldo);
    ASSERT_EQ(servidor.iniciar(puerto), puerto);
    const Envios aAlRespaldar = envios(a);
    const Envios bAlRespaldar = envios(b);

    // After it: sales on every till, a third till linked.
    a.vender(ana, pan, 2000, 1000);
    a.vender(ana, pan, 1000, 500);
    b.vender(anaEnB, pan, 1000, 500);
    vincular(c, QStringLiteral("Caja C"));
    pasada(c);
    const auto anaEnC = c.sesionDe(ana.usuario.id);
    c.abrirCaja(anaEnC);
    c.vender(anaEnC, pan, 3000, 1500);
    for (CajaPrueba* caja : {&a, &b, &c}) {
        pasada(*caja);
        EXPECT_EQ(caja->pendientes(), 0);
        EXPECT_EQ(pasada(*caja), 0); // a row the server took is never sent again
    }
    ASSERT_EQ(ventas(), 5u);
    ASSERT_EQ(existencia(pan), 100'000 - 8'000);
    const std::set<QString> aTrasRespaldo = enviadasEntre(aAlRespaldar, envios(a));
    const std::set<QString> bTrasRespaldo = enviadasEntre(bAlRespaldar, envios(b));
    const std::set<QString> deC = enviadasEntre({}, envios(c));
    ASSERT_FALSE(aTrasRespaldo.empty());
    ASSERT_FALSE(bTrasRespaldo.empty());

    // The store put back from the backup: it lacks all of that.
    servidor.detener();
    base.restaurar(respaldo);
    ASSERT_EQ(servidor.iniciar(puerto), puerto);
    EXPECT_EQ(ventas(), 1u);
    EXPECT_EQ(existencia(pan), 100'000 - 1'000);

    // A, with nothing new: its first pass learns what the store holds and puts back in the queue exactly what the
    // store lacks (the status counts it); the second sends it.
    EXPECT_EQ(pasada(a), 0);
    EXPECT_EQ(porReenviar(a), aTrasRespaldo);
    EXPECT_EQ(reenviosPorRespaldo(a), static_cast<qint64>(aTrasRespaldo.size()));
    EXPECT_EQ(pasada(a), static_cast<int>(aTrasRespaldo.size()));
    EXPECT_EQ(reenviosPorRespaldo(a), 0);

    // B sold again before its first pass: the store takes nothing of that upload, tells its mark, and B sends in
    // the same pass, in its own order, what the store lacks and the new sale, each counted once: what the store did
    // not take was not marked sent.
    b.vender(anaEnB, pan, 1000, 500);
    const Envios bAntes = envios(b);
    const int nuevasDeB = static_cast<int>(
        std::count_if(bAntes.begin(), bAntes.end(), [](const auto& e) { return !e.second.has_value(); }));
    EXPECT_EQ(pasada(b), static_cast<int>(bTrasRespaldo.size()) + nuevasDeB);
    EXPECT_EQ(b.pendientes(), 0);

    // C, linked after the backup, is unknown to the store: it links again with a new code, and everything it had
    // sent goes up again.
    try {
        pasada(c);
        ADD_FAILURE() << "la tienda restaurada reconoció a una caja vinculada después del respaldo";
    } catch (const ErrorSincronizacion& e) {
        EXPECT_EQ(e.estado(), 401);
    }
    EXPECT_TRUE(porReenviar(c).empty());
    vincular(c, QStringLiteral("Caja C"));
    EXPECT_EQ(porReenviar(c), deC);
    EXPECT_EQ(pasada(c), static_cast<int>(deC.size()));

    // Every sale and the stock they leave; then nothing goes up again, and nothing sent before the backup went twice.
    EXPECT_EQ(ventas(), 6u);
    EXPECT_EQ(existencia(pan), 100'000 - 9'000);
    for (CajaPrueba* caja : {&a, &b, &c}) {
        EXPECT_EQ(pasada(*caja), 0);
        EXPECT_EQ(caja->pendientes(), 0);
    }
    for (const auto& [caja, alRespaldar] : {std::pair(&a, aAlRespaldar), std::pair(&b, bAlRespaldar)}) {
        const Envios ahora = envios(*caja);
        for (const auto& [id, enviado] : alRespaldar) {
            if (enviado) {
                EXPECT_EQ(ahora.at(id), enviado) << id.toStdString();
            }
        }
    }
}

// A till linked to another store never sends it what it sent before, even when that store holds nothing of it; back
// on the first store, it sends that one nothing of what went to the other.
TEST_P(Restauracion, UnaCajaNuncaMandaAOtraTiendaLoQueMandoAntes) {
    ServidorEnPrueba primera;
    ServidorEnPrueba otra;
    QTemporaryDir dir;
    CajaEnTienda caja(dir.filePath(QStringLiteral("caja")), primera);
    caja.producto(QStringLiteral("Pan"), 500, QStringLiteral("2025-01-01T00:00:00.000Z"));
    caja.dueno();
    caja.sincronizarHastaTerminar();
    ASSERT_EQ(primera.filas("productos").size(), 1u);

    caja.sync().vincular(QString::fromStdString(otra.nuevoCodigo()), QStringLiteral("Caja"), otra.base());
    EXPECT_EQ(pasada(caja), 0);
    EXPECT_TRUE(porReenviar(caja).empty());
    const QString leche = caja.producto(QStringLiteral("Leche"), 2200, QStringLiteral("2025-01-01T00:00:00.000Z"));
    EXPECT_EQ(pasada(caja), 1);
    ASSERT_EQ(otra.filas("productos").size(), 1u);
    EXPECT_TRUE(otra.fila("productos", leche));
    EXPECT_TRUE(otra.filas("usuarios").empty());

    caja.sync().vincular(QString::fromStdString(primera.nuevoCodigo()), QStringLiteral("Caja"), primera.base());
    EXPECT_EQ(pasada(caja), 0);
    EXPECT_FALSE(primera.fila("productos", leche));
    EXPECT_EQ(primera.filas("productos").size(), 1u);
}

// The store's side of the marks, on the wire: the link and every answer tell the till's mark and the store's
// identity; an upload is taken only when the store holds what the till believes it holds, and its mark is kept
// when it is the newest.
TEST_P(Restauracion, LaTiendaTomaUnaSubidaSoloSiTieneLoQueLaCajaCree) {
    ServidorEnPrueba s;
    const std::string tienda = s.almacen().leer(s.tienda())->identidad();
    ASSERT_FALSE(tienda.empty());
    auto r = s.post("/api/v1/dispositivos/vincular",
                    Json{{"codigo", s.nuevoCodigo()}, {"dispositivo_id", "caja-1"}, {"nombre", "Caja"}}.dump());
    ASSERT_EQ(r->status, 200);
    Json v = Json::parse(r->body);
    EXPECT_EQ(v["marca"], nullptr);
    EXPECT_EQ(v["tienda"], tienda);
    const std::string token = v["token"].get<std::string>();

    const auto subir = [&](const Json& marcas) {
        Json cuerpo{
            {"registros",
             {{"productos",
               {{{"id", nuevoId().toStdString()}, {"nombre", "P"}, {"actualizado_en", "2025-01-01T00:00:00.000Z"}}}}}}};
        cuerpo.update(marcas);
        const auto respuesta = s.post("/api/v1/sync/subida", cuerpo.dump(), token);
        return std::pair(respuesta->status, Json::parse(respuesta->body));
    };
    const struct {
        Json marcas;
        int recibidos;
        const char* marca; // the mark answered
    } casos[] = {
        {Json::object(), 1, nullptr}, // a till that sends no marks: taken as before
        {{{"marca", "2026-05-01T10:00:00.000001Z"}}, 1, "2026-05-01T10:00:00.000001Z"},
        {{{"marca", "2026-05-01T09:00:00Z"}}, 1, "2026-05-01T10:00:00.000001Z"}, // an older mark: taken, not kept
        {{{"marca", "2026-05-01T10:05:00Z"}, {"marca_previa", "2026-05-01T10:00:00.000001Z"}},
         1,
         "2026-05-01T10:05:00.000Z"},
        // The till believes the store holds more than it does (a store put back from a backup): nothing is taken.
        {{{"marca", "2026-05-01T10:10:00Z"}, {"marca_previa", "2026-05-01T10:07:00Z"}}, 0, "2026-05-01T10:05:00.000Z"},
    };
    std::size_t filas = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.marcas.dump());
        const auto [estado, cuerpo] = subir(c.marcas);
        ASSERT_EQ(estado, 200) << cuerpo.dump();
        EXPECT_EQ(cuerpo["recibidos"], c.recibidos);
        EXPECT_EQ(cuerpo["marca"], c.marca ? Json(c.marca) : Json());
        EXPECT_EQ(cuerpo["tienda"], tienda);
        filas += static_cast<std::size_t>(c.recibidos);
        EXPECT_EQ(s.filas("productos").size(), filas);
    }
    r = s.get("/api/v1/sync/bajada?desde=0&limite=1", token);
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(Json::parse(r->body)["marca"], "2026-05-01T10:05:00.000Z");
    EXPECT_EQ(Json::parse(r->body)["tienda"], tienda);

    for (const Json& mala : {Json{{"marca", "ayer"}}, Json{{"marca", 5}}, Json{{"marca_previa", "2026-13-01"}}}) {
        const auto [estado, cuerpo] = subir(mala);
        EXPECT_EQ(estado, 400) << mala.dump();
        EXPECT_NE(texto(cuerpo["mensaje"]).find("marca"), std::string::npos) << cuerpo.dump();
    }
    EXPECT_EQ(s.filas("productos").size(), filas);
}

// A store kept by the version before the marks still starts and works: it gets its identity, the till (which heard
// no marks from it) sends nothing again, learns the marks from the next answer and sends them from then on.
TEST_P(Restauracion, UnaTiendaDeLaVersionAnteriorTomaSuIdentidadYSigue) {
    ServidorEnPrueba s;
    QTemporaryDir dir;
    CajaEnTienda caja(dir.filePath(QStringLiteral("caja")), s);
    caja.dueno();
    caja.producto(QStringLiteral("Pan"), 500, QStringLiteral("2025-01-01T00:00:00.000Z"));
    caja.sincronizarHastaTerminar();
    sinMarcasDelServidor(caja);
    s.reiniciar([&] { aVersionAnterior(s.baseDeDatos()); });
    const std::string tienda = s.almacen().leer(s.tienda())->identidad();
    EXPECT_FALSE(tienda.empty());

    EXPECT_EQ(pasada(caja), 0);
    EXPECT_TRUE(porReenviar(caja).empty());
    EXPECT_EQ(caja.bd([](db::BaseDatos& d) { return tiendaVinculada(d); }), QString::fromStdString(tienda));
    caja.producto(QStringLiteral("Leche"), 2200, QStringLiteral("2025-01-01T00:00:00.000Z"));
    EXPECT_EQ(pasada(caja), 1);
    EXPECT_TRUE(porReenviar(caja).empty());
    const auto d = s.almacen().leer(s.tienda())->dispositivo(caja.dispositivo.toStdString());
    ASSERT_TRUE(d && d->marca);
    EXPECT_EQ(QString::fromStdString(*d->marca), caja.config(QStringLiteral("marca_ultima")));
    const auto cajas = cajasVinculadas(s.almacen(), s.tienda());
    ASSERT_EQ(cajas.size(), 1u);
    EXPECT_EQ(cajas[0].serie, "A");
}

// The shop's cases where a till meets its store again after a copy of the store was put back, on the real program:
// every sale the store lacks goes up again within a pass or two, once, and the store ends with every sale of the
// tills and the stock they leave; a till has nothing waiting only then.
class Reencuentro : public ConMotor {
protected:
    Reencuentro() : servidor(base.argumentos()) {
        instalarTienda(base.argumentos());
        puerto = servidor.iniciar();
        direccion = QStringLiteral("https://127.0.0.1:%1/").arg(puerto);
    }
    void vincular(CajaPrueba& caja) {
        caja.sync().vincular(codigoNuevo(base.argumentos()), QStringLiteral("Caja"), direccion);
    }
    // The till linked, with its owner's session, a product "Pan" of 100 pieces and its cash opened, all on the store.
    std::pair<Sesion, QString> abiertaConPan(CajaPrueba& caja) {
        vincular(caja);
        const auto dueno = caja.dueno();
        const QString pan = caja.crearProducto(dueno, QStringLiteral("Pan"), 500, 100'000);
        caja.abrirCaja(dueno);
        hastaQuietas({&caja});
        return {dueno, pan};
    }
    // The store's server stopped while `entretanto` works on its data, then started again on the same port.
    template <class F> void conServidorDetenido(F&& entretanto) {
        servidor.detener();
        entretanto();
        ASSERT_EQ(servidor.iniciar(puerto), puerto);
    }
    void todasEnLaTienda(std::initializer_list<CajaPrueba*> cajas, const QString& producto, qint64 inicial) {
        std::set<std::string> todas;
        for (CajaPrueba* c : cajas) {
            EXPECT_EQ(c->pendientes(), 0);
            todas.merge(ventasDe(*c));
        }
        EXPECT_EQ(ventasEnTienda(base), todas);
        EXPECT_EQ(existenciaEnTienda(base, producto), inicial - 1000 * static_cast<qint64>(todas.size()));
    }

    const BaseDePrueba base{motor()};
    ProcesoServidor servidor;
    int puerto = 0;
    QString direccion;
    QTemporaryDir dir;
};
INSTANCIAR_MOTORES(Reencuentro);

// A copy taken while the store was kept by the version before the marks, put back after the upgrade (a PostgreSQL
// store through its dump): the sales that version took after the copy, those sent since the upgrade and those sold
// while the server was stopped all reach it.
TEST_P(Reencuentro, UnaCopiaDeAntesDeLaActualizacion) {
    CajaPrueba a(dir.filePath(QStringLiteral("a")));
    CajaPrueba b(dir.filePath(QStringLiteral("b")));
    vincular(a);
    vincular(b);
    const auto ana = a.dueno();
    const QString pan = a.crearProducto(ana, QStringLiteral("Pan"), 500, 100'000);
    a.abrirCaja(ana);
    hastaQuietas({&a, &b});
    const auto anaEnB = b.sesionDe(ana.usuario.id);
    b.abrirCaja(anaEnB);
    const auto vender = [&](int n) {
        for (int i = 0; i < n; ++i) {
            a.vender(ana, pan, 1000, 500);
            b.vender(anaEnB, pan, 1000, 500);
        }
    };
    // The store and its tills as the version before left them.
    const auto comoAntes = [&] {
        aVersionAnterior(base);
        sinMarcasDelServidor(a);
        sinMarcasDelServidor(b);
    };
    vender(2);
    hastaQuietas({&a, &b});
    const QString copia = dir.filePath(QStringLiteral("copia"));
    conServidorDetenido([&] {
        comoAntes();
        base.respaldar(copia);
    });
    vender(1);
    hastaQuietas({&a, &b});
    conServidorDetenido(comoAntes); // the upgrade
    vender(3);
    hastaQuietas({&a, &b});
    ASSERT_EQ(ventasEnTienda(base).size(), 12u);

    conServidorDetenido([&] {
        vender(2);
        base.restaurar(copia);
    });
    ASSERT_EQ(ventasEnTienda(base).size(), 4u);
    hastaQuietas({&a, &b});
    EXPECT_EQ(ventasDe(a).size(), 8u);
    todasEnLaTienda({&a, &b}, pan, 100'000);
}

// The same copy, of a store that a version giving random identities had upgraded: the tills, told by the store
// which identity such a copy takes, know the copy put back as the store they sent to.
TEST_P(Reencuentro, UnaCopiaDeAntesDeUnaActualizacionQueDioOtraIdentidad) {
    CajaPrueba a(dir.filePath(QStringLiteral("a")));
    const auto [ana, pan] = abiertaConPan(a);
    const QString copia = dir.filePath(QStringLiteral("copia"));
    conServidorDetenido([&] {
        aVersionAnterior(base);
        sinMarcasDelServidor(a);
        base.respaldar(copia);
    });
    // Started once on the old layout (the upgrade), then given the random identity that version gave.
    conServidorDetenido([&] { conIdentidadAlAzar(base); });
    for (int i = 0; i < 3; ++i) {
        a.vender(ana, pan, 1000, 500);
    }
    hastaQuietas({&a});
    ASSERT_EQ(ventasEnTienda(base).size(), 3u);

    conServidorDetenido([&] { base.restaurar(copia); });
    ASSERT_TRUE(ventasEnTienda(base).empty());
    hastaQuietas({&a});
    todasEnLaTienda({&a}, pan, 100'000);
}

// The store's data lost: its server does not start on nothing (it says so, and makes no store nor key the till
// could be asked to link to) while the till goes on selling; once the store's copy is back, the sales the copy
// lacks and those sold meanwhile reach it, without linking the till again.
TEST_P(Reencuentro, UnaCajaVinculadaOtraVezASuTienda) {
    CajaPrueba a(dir.filePath(QStringLiteral("a")));
    const auto [ana, pan] = abiertaConPan(a);
    const QString copia = dir.filePath(QStringLiteral("copia"));
    conServidorDetenido([&] { base.respaldar(copia); });
    a.vender(ana, pan, 1000, 500);
    a.vender(ana, pan, 1000, 500);
    hastaQuietas({&a});
    ASSERT_EQ(ventasEnTienda(base), ventasDe(a));

    servidor.detener();
    base.vaciar();
    EXPECT_THROW(servidor.iniciar(puerto), std::runtime_error);
    const QString dicho = servidor.todo().join(QLatin1Char('\n'));
    EXPECT_TRUE(dicho.contains(QStringLiteral("no hay ninguna tienda y no se creó nada"))) << dicho.toStdString();
    EXPECT_ANY_THROW(pasada(a)); // nobody answers
    a.vender(ana, pan, 1000, 500);

    conServidorDetenido([&] { base.restaurar(copia); });
    hastaQuietas({&a});
    EXPECT_EQ(ventasDe(a).size(), 3u);
    todasEnLaTienda({&a}, pan, 100'000);
}

// A till put back from its own backup with its clock behind the store's mark, then the store put back from a copy
// taken before that till's new sale: the sale reaches the store again (it counted as sent only under a mark after
// the store's, never under an older one).
TEST_P(Reencuentro, UnaCajaRestauradaConElRelojAtrasado) {
    const QString carpeta = dir.filePath(QStringLiteral("a"));
    const QString respaldoCaja = dir.filePath(QStringLiteral("respaldo-caja"));
    std::optional<Sesion> ana;
    QString pan;
    {
        CajaPrueba a(carpeta);
        vincular(a);
        ana = a.dueno();
        pan = a.crearProducto(*ana, QStringLiteral("Pan"), 500, 100'000);
        a.abrirCaja(*ana);
        a.vender(*ana, pan, 1000, 500);
        hastaQuietas({&a});
    }
    copiarCarpeta(carpeta, respaldoCaja);
    {
        CajaPrueba a(carpeta);
        a.entrar(*ana);
        a.entrar(*ana);
        hastaQuietas({&a}); // the store's mark of this till moves on
    }
    const QString copia = dir.filePath(QStringLiteral("copia"));
    conServidorDetenido([&] { base.respaldar(copia); });

    copiarCarpeta(respaldoCaja, carpeta);
    CajaPrueba a(carpeta, {.reloj = [] { return relojDelSistema() - std::chrono::hours(1); }});
    a.vender(*ana, pan, 1000, 500);
    hastaQuietas({&a});
    ASSERT_EQ(ventasEnTienda(base).size(), 2u);

    conServidorDetenido([&] { base.restaurar(copia); });
    ASSERT_EQ(ventasEnTienda(base).size(), 1u);
    hastaQuietas({&a});
    todasEnLaTienda({&a}, pan, 100'000);
}

// A copy of the store made before till B linked; B links and sells; the copy is put back; a new till C links and sells
// before B comes back (B switched off meanwhile); B links again and sends its sales again, and sells one more: the
// store holds every sale of the three tills, each folio once.
TEST_P(Reencuentro, CadaFolioUnaVezTrasUnaCopiaDeAntesDeQueLaCajaSeVinculara) {
    CajaPrueba a(dir.filePath(QStringLiteral("a")));
    const auto [ana, pan] = abiertaConPan(a);
    const QString copia = dir.filePath(QStringLiteral("copia"));
    conServidorDetenido([&] { base.respaldar(copia); });

    CajaPrueba b(dir.filePath(QStringLiteral("b")));
    vincular(b);
    hastaQuietas({&b});
    const auto anaEnB = b.sesionDe(ana.usuario.id);
    b.abrirCaja(anaEnB);
    b.vender(anaEnB, pan, 1000, 500);
    b.vender(anaEnB, pan, 1000, 500);
    hastaQuietas({&b});
    ASSERT_EQ(ventasEnTienda(base).size(), 2u);

    conServidorDetenido([&] { base.restaurar(copia); });
    CajaPrueba c(dir.filePath(QStringLiteral("c")));
    vincular(c);
    hastaQuietas({&c});
    const auto anaEnC = c.sesionDe(ana.usuario.id);
    c.abrirCaja(anaEnC);
    c.vender(anaEnC, pan, 1000, 500);
    c.vender(anaEnC, pan, 1000, 500);
    hastaQuietas({&a, &c});

    EXPECT_ANY_THROW(pasada(b)); // the store does not know it: it asks to be linked again
    vincular(b);
    b.vender(anaEnB, pan, 1000, 500);
    hastaQuietas({&a, &b, &c});
    const auto folios = foliosEnTienda(base);
    for (const auto& [folio, ventas] : folios) {
        EXPECT_EQ(ventas, 1) << folio;
    }
    EXPECT_EQ(folios.size(), 5u);
    todasEnLaTienda({&a, &b, &c}, pan, 100'000);
}

} // namespace pruebas_restauracion
