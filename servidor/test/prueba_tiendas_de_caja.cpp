// A till's rows and its stores, on the real program with real tills: a till lent to another store and brought back
// sends each store only its own rows; after its store is put back from any copy, every till's stock and customers'
// balances are the store's again once it has sent what the store lacked; a till of the version before the rows kept
// their store upgrades into it with every sale once.
#include "proceso_servidor.h"
#include "proxy_prueba.h"
#include "servidor_en_prueba.h"

#include "dominio/ids.h"
#include "servicios/bandeja.h"
#include "servicios/clientes.h"
#include "servicios/compras.h"
#include "servicios/existencias_distintas.h"
#include "servicios/usuarios.h"
#include "sync/errores_sync.h"
#include "sync/marcas.h"
#include "sync/reconstruccion.h"

#include <map>
#include <set>

using namespace pos;

// Its helpers share names with other files of the program, which compile with it in one batch.
namespace pruebas_tiendas_de_caja {

namespace {

// A store on the real program: its data (on the test's backend) and its server on 127.0.0.1.
class TiendaReal {
public:
    explicit TiendaReal(Motor motor) : base(motor), m_servidor(base.argumentos()) {
        instalarTienda(base.argumentos());
        m_puerto = m_servidor.iniciar();
        direccion = QStringLiteral("https://127.0.0.1:%1/").arg(m_puerto);
    }

    void vincular(CajaPrueba& caja) {
        caja.sync().vincular(codigoNuevo(base.argumentos()), QStringLiteral("Caja"), direccion);
    }
    // The first step of a link with a new code: the answer judged, nothing stored.
    VinculoPedido pedir(CajaPrueba& caja) {
        return caja.sync().pedirVinculo(codigoNuevo(base.argumentos()), QStringLiteral("Caja"),
                                        *parsearDireccion(direccion));
    }
    void detener() { m_servidor.detener(); }
    void iniciar() { ASSERT_EQ(m_servidor.iniciar(m_puerto), m_puerto); }
    // Started where `otra` answered (stopped first): another store at that address.
    void enLugarDe(TiendaReal& otra) {
        m_servidor.detener();
        m_puerto = m_servidor.iniciar(otra.m_puerto);
        ASSERT_EQ(m_puerto, otra.m_puerto);
        direccion = otra.direccion;
    }
    // The server stopped while `entretanto` works on its data (a copy taken or put back), then started again.
    template <class F> void detenida(F&& entretanto) {
        m_servidor.detener();
        entretanto();
        ASSERT_EQ(m_servidor.iniciar(m_puerto), m_puerto);
    }

    // Its data lost while it was stopped, and a new store made in its place with `crear` (another identity, key and
    // certificate), at the same address: the README's reinstall without a copy. `entretanto` runs while it is down.
    template <class F> void hechaDeNuevo(F&& entretanto) {
        detenida([&] {
            entretanto();
            base.vaciar();
            instalarTienda(base.argumentos());
        });
    }

    // What it holds, read apart from the running server.
    std::set<std::string> ventas() const {
        std::set<std::string> r;
        for (const auto& [id, fila] : leer()->filas("ventas")) {
            r.insert(id);
        }
        return r;
    }
    std::vector<std::pair<std::string, servidor::Fila>> filas(const char* tabla) const { return leer()->filas(tabla); }
    std::optional<servidor::Fila> fila(const char* tabla, const QString& id) const {
        return leer()->fila(tabla, id.toStdString());
    }
    // The stock of a product and batch; -1 without a row.
    qint64 existencia(const QString& producto, const std::optional<QString>& lote = std::nullopt) const {
        const auto f = fila("existencias", idExistencia(producto, lote));
        return f ? f->datos["cantidad"].get<qint64>() : -1;
    }

    // Rows that came again with other content, set aside.
    qint64 apartadas() const { return leer()->apartadas(); }

    BaseDePrueba base;
    QString direccion;

private:
    std::unique_ptr<servidor::TransaccionTienda> leer() const {
        m_almacen = base.abrir();
        return m_almacen->leer(m_almacen->tiendaLocal());
    }

    mutable std::unique_ptr<servidor::Almacen> m_almacen;
    ProcesoServidor m_servidor;
    int m_puerto = 0;
};

std::set<std::string> ventasDe(CajaPrueba& caja) {
    std::set<std::string> r;
    for (const auto& [id, fila] : filasDeCaja(caja, "ventas")) {
        r.insert(id);
    }
    return r;
}

void cerrarCaja(CajaPrueba& caja, const Sesion& s) {
    caja.bd([&](db::BaseDatos& d) { ServicioCaja(d).cerrar(s, 0); });
}

VentasDeOtrasTiendas enOtrasTiendas(CajaPrueba& caja) {
    return caja.bd([](db::BaseDatos& d) { return ventasDeOtrasTiendas(d); });
}

std::vector<EsperaEnOtraTienda> esperanEnOtras(CajaPrueba& caja) {
    return caja.bd([](db::BaseDatos& d) { return filasDeOtrasTiendas(d).esperan; });
}

// A cancellation the till must refuse: the sentence it gives.
struct Cancelacion {
    const char* caso;
    std::function<void(db::BaseDatos&)> cancelar;
    QString mensaje;
};

// Each is refused with its sentence, and queues nothing.
template <std::size_t N> void seRechazan(CajaPrueba& x, const Cancelacion (&casos)[N]) {
    for (const Cancelacion& c : casos) {
        SCOPED_TRACE(c.caso);
        const qint64 enBandeja = x.contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida"));
        try {
            x.bd([&](db::BaseDatos& d) { c.cancelar(d); });
            ADD_FAILURE() << "se canceló";
        } catch (const ErrorEstado& e) {
            EXPECT_EQ(e.mensaje().toStdString(), c.mensaje.toStdString());
        }
        EXPECT_EQ(x.contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida")), enBandeja);
    }
}

// The products the till names on its link page as given to the store otherwise than another till gave them first.
QStringList existenciasDistintas(CajaPrueba& caja) {
    return caja.bd([](db::BaseDatos& d) { return productosConExistenciaDistinta(d); });
}

std::set<std::string> menos(std::set<std::string> a, const std::set<std::string>& b) {
    for (const auto& x : b) {
        a.erase(x);
    }
    return a;
}

} // namespace

class TiendasDeUnaCaja : public ConMotor {
protected:
    QTemporaryDir dir;
    QString carpeta(const char* nombre) const { return dir.filePath(QString::fromLatin1(nombre)); }
};
INSTANCIAR_MOTORES(TiendasDeUnaCaja);

// Two real stores, each with a till of its own and sales. Till X sells at A, is lent to B and sells there, comes back
// to A and sells again: A ends with its own sales alone, its stock untouched by B's; B with its own and the lent
// till's; the link page's count says 3 sales stay at the other store. Then A is put back from a copy made before the
// lending: it gets back only its own rows, each once.
TEST_P(TiendasDeUnaCaja, UnaCajaPrestadaVuelveSinLoDeLaOtraTienda) {
    TiendaReal a(motor());
    TiendaReal b(motor());
    CajaPrueba deA(carpeta("de-a"));
    CajaPrueba deB(carpeta("de-b"));
    CajaPrueba x(carpeta("x"));
    a.vincular(deA);
    const auto ana = deA.dueno();
    const QString pan = deA.crearProducto(ana, QStringLiteral("Pan"), 500, 100'000);
    deA.abrirCaja(ana);
    deA.vender(ana, pan, 1000, 500);
    hastaQuietas({&deA});
    b.vincular(deB);
    const auto beto = deB.dueno(QStringLiteral("Beto"));
    const QString leche = deB.crearProducto(beto, QStringLiteral("Leche"), 2200, 50'000);
    deB.abrirCaja(beto);
    deB.vender(beto, leche, 1000, 2200);
    hastaQuietas({&deB});

    // X at A: two sales, a copy of A, one more; its cash closed before it is lent.
    a.vincular(x);
    hastaQuietas({&x});
    const auto anaEnX = x.sesionDe(ana.usuario.id);
    x.abrirCaja(anaEnX);
    x.vender(anaEnX, pan, 1000, 500);
    x.vender(anaEnX, pan, 1000, 500);
    hastaQuietas({&x});
    const QString copia = carpeta("copia-a");
    a.detenida([&] { a.base.respaldar(copia); });
    const std::set<std::string> enLaCopia = a.ventas();
    x.vender(anaEnX, pan, 1000, 500);
    cerrarCaja(x, anaEnX);
    hastaQuietas({&x});

    // Lent to B: B's catalogue and owner come down, and it sells B's milk under B's owner.
    b.vincular(x);
    hastaQuietas({&x});
    EXPECT_EQ(enOtrasTiendas(x).ventas, 3);
    const auto betoEnX = x.sesionDe(beto.usuario.id);
    x.abrirCaja(betoEnX);
    for (int i = 0; i < 3; ++i) {
        x.vender(betoEnX, leche, 1000, 2200);
    }
    cerrarCaja(x, betoEnX);
    hastaQuietas({&x, &deB});
    const std::set<std::string> deXEnB = [&] {
        std::set<std::string> r;
        for (const auto& id : b.ventas()) {
            if (ventasDe(x).contains(id)) {
                r.insert(id);
            }
        }
        return r;
    }();
    ASSERT_EQ(deXEnB.size(), 3u);

    // Back at A: what it sold at B stays there, and the page says so. It sells once more and edits B's milk (a row it
    // got from B): nothing of it reaches A.
    a.vincular(x);
    hastaQuietas({&x});
    EXPECT_EQ(enOtrasTiendas(x).ventas, 3);
    EXPECT_EQ(enOtrasTiendas(x).tiendas, 1);
    x.abrirCaja(anaEnX);
    x.vender(anaEnX, pan, 1000, 500);
    x.bd([&](db::BaseDatos& d) {
        d.ejecutar(QStringLiteral("UPDATE productos SET precio = 2500, actualizado_en = ? WHERE id = ?"),
                   {fechaHoraIso(relojDelSistema()), leche});
    });
    hastaQuietas({&x, &deA});

    std::set<std::string> deA_esperadas = ventasDe(deA);
    for (const auto& id : ventasDe(x)) {
        if (!deXEnB.contains(id)) {
            deA_esperadas.insert(id);
        }
    }
    ASSERT_EQ(deA_esperadas.size(), 5u);
    const auto aTieneLoSuyo = [&] {
        EXPECT_EQ(a.ventas(), deA_esperadas);
        EXPECT_EQ(a.existencia(pan), 100'000 - 5'000);
        EXPECT_FALSE(a.fila("productos", leche));
        EXPECT_EQ(a.existencia(leche), -1);
        EXPECT_FALSE(a.fila("usuarios", beto.usuario.id));
    };
    aTieneLoSuyo();
    std::set<std::string> deB_esperadas = ventasDe(deB);
    deB_esperadas.merge(std::set<std::string>(deXEnB));
    EXPECT_EQ(b.ventas(), deB_esperadas);
    EXPECT_EQ(b.existencia(leche), 50'000 - 4'000);
    EXPECT_EQ(b.fila("productos", leche)->datos["precio"], 2200);
    for (CajaPrueba* c : {&deA, &deB, &x}) {
        EXPECT_EQ(c->pendientes(), 0);
    }

    // A put back from the copy made before the lending: X sends it what it lacks of its own, and nothing of B's.
    // Its link to A came after the copy: the store no longer knows it, and it is linked again as it asks.
    a.detenida([&] { a.base.restaurar(copia); });
    ASSERT_EQ(a.ventas(), enLaCopia);
    EXPECT_THROW(x.sync().sincronizar(), ErrorSincronizacion);
    a.vincular(x);
    hastaQuietas({&x, &deA});
    aTieneLoSuyo();
    EXPECT_EQ(b.ventas(), deB_esperadas);
    EXPECT_EQ(enOtrasTiendas(x).ventas, 3);
}

// A till lent to B with its shift still open when it is linked back to A: B's sale and purchase cannot be cancelled
// at A (their stock and cash are B's), and the shift, opened at B and closed at A, goes to B alone; the sale made at
// A in it goes to A.
TEST_P(TiendasDeUnaCaja, UnTurnoAbiertoEnOtraTiendaSeCierraAllaYSusDocumentosNoSeCancelanAqui) {
    TiendaReal a(motor());
    TiendaReal b(motor());
    CajaPrueba deA(carpeta("de-a"));
    CajaPrueba deB(carpeta("de-b"));
    CajaPrueba x(carpeta("x"));
    a.vincular(deA);
    const auto ana = deA.dueno();
    const QString pan = deA.crearProducto(ana, QStringLiteral("Pan"), 500, 100'000);
    hastaQuietas({&deA});
    b.vincular(deB);
    const auto beto = deB.dueno(QStringLiteral("Beto"));
    const QString leche = deB.crearProducto(beto, QStringLiteral("Leche"), 2200, 50'000);
    hastaQuietas({&deB});

    a.vincular(x);
    hastaQuietas({&x});
    b.vincular(x);
    hastaQuietas({&x});
    const auto betoEnX = x.sesionDe(beto.usuario.id);
    const QString turno = x.bd([&](db::BaseDatos& d) { return ServicioCaja(d).abrir(betoEnX, 0).id; });
    const auto venderUno = [&](const Sesion& s, const QString& producto, qint64 precio) {
        return x.bd([&](db::BaseDatos& d) {
            return ServicioVentas(d)
                .registrar({{.productoId = producto, .cantidad = 1000}}, std::nullopt,
                           {{QStringLiteral("efectivo"), precio}}, std::nullopt, s)
                .venta.id;
        });
    };
    const QString venta = venderUno(betoEnX, leche, 2200);
    const QString compra = x.bd([&](db::BaseDatos& d) {
        ServicioCompras compras(d);
        const QString proveedor = compras.crearProveedor(betoEnX, QStringLiteral("Lácteos"), {}, {}, {}, 0).id;
        return compras.registrar(betoEnX, proveedor, {{leche, 5000, 1500}}, QStringLiteral("contado"), {}, false).id;
    });
    hastaQuietas({&x});
    ASSERT_TRUE(b.fila("ventas", venta));
    ASSERT_TRUE(b.fila("compras", compra));

    a.vincular(x);
    hastaQuietas({&x});
    const auto anaEnX = x.sesionDe(ana.usuario.id);
    const Cancelacion casos[] = {
        {"la venta", [&](db::BaseDatos& d) { ServicioVentas(d).cancelar(venta, QStringLiteral("Error"), anaEnX); },
         QStringLiteral("Esta venta se registró con la caja conectada a otra tienda: solo se puede cancelar con la "
                        "caja conectada otra vez a esa tienda.")},
        {"la compra", [&](db::BaseDatos& d) { ServicioCompras(d).cancelar(anaEnX, compra, QStringLiteral("Error")); },
         QStringLiteral("Esta compra se registró con la caja conectada a otra tienda: solo se puede cancelar con la "
                        "caja conectada otra vez a esa tienda.")},
    };
    seRechazan(x, casos);
    const QString deAqui = venderUno(anaEnX, pan, 500);
    cerrarCaja(x, anaEnX);
    hastaQuietas({&x});
    EXPECT_TRUE(a.fila("ventas", deAqui));
    EXPECT_FALSE(a.fila("turnos", turno));
    EXPECT_FALSE(a.fila("ventas", venta));
    EXPECT_FALSE(a.fila("compras", compra));
    EXPECT_EQ(a.existencia(pan), 100'000 - 1'000);
    EXPECT_EQ(b.fila("turnos", turno)->datos["estado"], "abierto");

    // Linked to B again, the shift's close reaches it.
    b.vincular(x);
    hastaQuietas({&x});
    EXPECT_EQ(b.fila("turnos", turno)->datos["estado"], "cerrado");
    EXPECT_EQ(b.fila("ventas", venta)->datos["estado"], "pagada");
    EXPECT_EQ(b.fila("compras", compra)->datos["estado"], "recibida");
}

namespace {

// A product kept by lot, with two lots of `porLote` pieces each (in thousandths); gives its id and its lots.
std::pair<QString, std::vector<QString>> conLotes(CajaPrueba& caja, const Sesion& s, qint64 porLote) {
    return caja.bd([&](db::BaseDatos& d) {
        const QString producto = ServicioCatalogo(d).crearProducto(s, QStringLiteral("Jarabe"), 9000).id;
        std::vector<QString> lotes;
        d.transaccion([&] {
            d.ejecutar(QStringLiteral("UPDATE productos SET maneja_lotes = 1 WHERE id = ?"), {producto});
            for (const char* codigo : {"L1", "L2"}) {
                lotes.push_back(nuevoId());
                d.ejecutar(QStringLiteral("INSERT INTO lotes (id, producto_id, codigo, caducidad, actualizado_en) "
                                          "VALUES (?, ?, ?, '2030-01-01', ?)"),
                           {lotes.back(), producto, QString::fromLatin1(codigo), fechaHoraIso(relojDelSistema())});
                ServicioInventario(d).registrar(porLote, producto, db::TipoMovimiento::inicial,
                                                {.loteId = lotes.back()});
            }
        });
        return std::pair(producto, lotes);
    });
}

} // namespace

// Two tills, five sales each (cash and on a customer's credit, of a product and of a product's lots, and a payment
// on account), the store put back from copy P and then from the newer copy Q. Once the tills have sent what each
// copy lacked, each till's stock of every product and lot and the customer's balance are the store's, and a
// physical count made then books the real difference only.
TEST_P(TiendasDeUnaCaja, TrasDosCopiasCadaCajaCuentaLoQueTieneLaTienda) {
    TiendaReal t(motor());
    CajaPrueba c1(carpeta("1"));
    CajaPrueba c2(carpeta("2"));
    t.vincular(c1);
    t.vincular(c2);
    const auto ana = c1.dueno();
    const QString pan = c1.crearProducto(ana, QStringLiteral("Pan"), 500, 100'000);
    const QString leche = c1.crearProducto(ana, QStringLiteral("Leche"), 2200, 30'000);
    const auto [jarabe, lotes] = conLotes(c1, ana, 50'000);
    const QString carla = c1.bd([&](db::BaseDatos& d) {
        return ServicioClientes(d).crear(ana, DatosCliente{.nombre = QStringLiteral("Carla")}, 1'000'000).id;
    });
    c1.abrirCaja(ana);
    hastaQuietas({&c1, &c2});
    const auto anaEn2 = c2.sesionDe(ana.usuario.id);
    c2.abrirCaja(anaEn2);
    const std::vector<std::pair<CajaPrueba*, Sesion>> cajas{{&c1, ana}, {&c2, anaEn2}};

    const auto venta = [&](int n) {
        for (const auto& [c, s] : cajas) {
            c->bd([&](db::BaseDatos& d) {
                ServicioVentas v(d);
                switch (n) {
                case 1:
                    v.registrar({{.productoId = pan, .cantidad = 1000}}, std::nullopt,
                                {{QStringLiteral("efectivo"), 500}}, std::nullopt, s);
                    break;
                case 2:
                    v.registrar({{.productoId = jarabe, .cantidad = 2000, .loteId = lotes[0]}}, std::nullopt,
                                {{QStringLiteral("efectivo"), 18000}}, std::nullopt, s);
                    break;
                case 4: // the last sale of the syrup's second lot and of the milk
                    v.registrar({{.productoId = jarabe, .cantidad = 2000, .loteId = lotes[1]},
                                 {.productoId = leche, .cantidad = 1000}},
                                std::nullopt, {{QStringLiteral("efectivo"), 20200}}, std::nullopt, s);
                    break;
                default: // 3 and 5: on Carla's credit
                    v.registrar({{.productoId = pan, .cantidad = 3000}}, carla, {{QStringLiteral("credito"), 1500}},
                                std::nullopt, s);
                    break;
                }
                if (n == 5) {
                    ServicioClientes(d).abonar(s, carla, db::FormaPago::efectivo, 700);
                }
            });
        }
    };
    const auto cuadran = [&](const char* momento) {
        SCOPED_TRACE(momento);
        std::set<std::string> todas;
        for (const auto& [c, s] : cajas) {
            EXPECT_EQ(c->pendientes(), 0);
            todas.merge(ventasDe(*c));
            for (const auto& [producto, lote] : std::vector<std::pair<QString, std::optional<QString>>>{
                     {pan, std::nullopt}, {leche, std::nullopt}, {jarabe, lotes[0]}, {jarabe, lotes[1]}}) {
                EXPECT_EQ(c->bd([&](db::BaseDatos& d) { return ServicioInventario(d).existenciaDe(producto, lote); }),
                          t.existencia(producto, lote))
                    << (lote ? "lote" : "sin lote");
            }
            EXPECT_EQ(c->bd([&](db::BaseDatos& d) { return ServicioClientes(d).saldo(carla); }),
                      t.fila("clientes", carla)->datos["saldo"].get<qint64>());
        }
        EXPECT_EQ(t.ventas(), todas);
    };

    venta(1);
    venta(2);
    hastaQuietas({&c1, &c2});
    const QString p = carpeta("copia-p");
    t.detenida([&] { t.base.respaldar(p); });
    venta(3);
    venta(4);
    hastaQuietas({&c1, &c2});
    const QString q = carpeta("copia-q");
    t.detenida([&] { t.base.respaldar(q); });
    venta(5);
    hastaQuietas({&c1, &c2});
    cuadran("antes de las copias");
    const qint64 panVendido = 2 * (1 + 3 + 3) * 1000;
    ASSERT_EQ(t.existencia(pan), 100'000 - panVendido);
    ASSERT_EQ(t.existencia(jarabe, lotes[0]), 50'000 - 4'000);
    ASSERT_EQ(t.fila("clientes", carla)->datos["saldo"], 2 * (1500 + 1500 - 700));

    t.detenida([&] { t.base.restaurar(p); });
    hastaQuietas({&c1, &c2});
    cuadran("tras la copia P");
    t.detenida([&] { t.base.restaurar(q); });
    hastaQuietas({&c1, &c2});
    cuadran("tras la copia Q");
    EXPECT_EQ(t.existencia(pan), 100'000 - panVendido);
    EXPECT_EQ(t.existencia(jarabe, lotes[1]), 50'000 - 4'000);

    // The shelf holds 2 more milk than the system says (its last sale came before the newer copy): the count books
    // +2, and every figure follows it.
    const qint64 enEstante = 30'000 - 2'000 + 2'000;
    EXPECT_EQ(c1.existencia(leche), 30'000 - 2'000);
    EXPECT_EQ(c1.bd([&](db::BaseDatos& d) { return ServicioInventario(d).ajustarAConteo(ana, leche, enEstante); }),
              2000);
    hastaQuietas({&c1, &c2});
    EXPECT_EQ(t.existencia(leche), enEstante);
    cuadran("tras el conteo");
}

// A till of the version before the rows kept their store: it had sold at store B, then at A, whose copy was put back
// while it was closed (it had put what the copy lacked back in its queue, with an empty sending time). Upgraded, it
// sends A what A lacks of its own, once, and nothing of what went to B.
TEST_P(TiendasDeUnaCaja, UnaCajaDeLaVersionAnteriorSeActualizaConCadaVentaUnaVez) {
    TiendaReal a(motor());
    TiendaReal b(motor());
    const QString carpetaX = carpeta("x");
    auto x = std::make_unique<CajaPrueba>(carpetaX);
    const auto ana = x->dueno();
    const auto tienda = [&] { return x->bd([](db::BaseDatos& d) { return tiendaVinculada(d).value_or(QString()); }); };
    b.vincular(*x);
    const QString pan = x->crearProducto(ana, QStringLiteral("Pan"), 500, 100'000);
    x->abrirCaja(ana);
    x->vender(ana, pan, 1000, 500);
    hastaQuietas({x.get()});
    const QString tiendaB = tienda();
    const QString desde = x->config(QStringLiteral("marca_ultima")).value_or(QString());
    const std::set<std::string> deB = b.ventas();
    ASSERT_EQ(deB.size(), 1u);

    const QString antesDeLaCaja = carpeta("copia-a-vacia");
    a.detenida([&] { a.base.respaldar(antesDeLaCaja); });
    a.vincular(*x);
    hastaQuietas({x.get()});
    const QString tiendaA = tienda();
    const QString panEnA = x->crearProducto(ana, QStringLiteral("Pan de A"), 500, 100'000);
    x->vender(ana, panEnA, 1000, 500);
    x->vender(ana, panEnA, 1000, 500);
    hastaQuietas({x.get()});
    const QString copia = carpeta("copia-a");
    a.detenida([&] { a.base.respaldar(copia); });
    x->vender(ana, panEnA, 1000, 500);
    hastaQuietas({x.get()});
    x.reset();

    // A put back from its copy; the till of that version learnt it and queued again what it had marked after the
    // mark the copy holds.
    a.detenida([&] { a.base.restaurar(copia); });
    const std::string dispositivo = CajaPrueba(carpetaX).dispositivo.toStdString();
    const auto tenida = [&] {
        const auto almacen = a.base.abrir();
        return almacen->leer(almacen->tiendaLocal())->dispositivo(dispositivo)->marca.value();
    }();
    qint64 vacias = 0;
    {
        db::BaseDatos d(QDir(carpetaX).filePath(QStringLiteral("pos.sqlite")));
        d.transaccion([&] {
            const auto tenidaEn = *leerFechaHoraIso(QString::fromStdString(tenida));
            for (const auto& f : d.seleccionar(
                     QStringLiteral("SELECT id, enviado_en FROM bandeja_salida WHERE enviado_en IS NOT NULL"))) {
                if (*leerFechaHoraIso(f.texto(QStringLiteral("enviado_en"))) > tenidaEn) {
                    d.ejecutar(QStringLiteral("UPDATE bandeja_salida SET enviado_en = '' WHERE id = ?"),
                               {f.texto(QStringLiteral("id"))});
                    ++vacias;
                }
            }
            d.guardarConfig(QStringLiteral("tiendas"), std::nullopt);
            d.guardarConfig(QStringLiteral("servidor_tienda"), tiendaA);
            d.guardarConfig(QStringLiteral("marca_servidor"), QString::fromStdString(tenida));
            d.guardarConfig(QStringLiteral("marca_desde"), desde);
            d.guardarConfig(QStringLiteral("tiendas_enviadas"),
                            QStringLiteral("{\"%1\":\"\",\"%2\":\"%3\"}").arg(tiendaB, tiendaA, desde));
        });
        d.cerrar();
    }
    aVersionAnteriorDeLaCaja(QDir(carpetaX).filePath(QStringLiteral("pos.sqlite")));

    x = std::make_unique<CajaPrueba>(carpetaX);
    ASSERT_GT(vacias, 0);
    EXPECT_EQ(x->pendientes(), vacias);
    hastaQuietas({x.get()});
    EXPECT_EQ(x->pendientes(), 0);
    std::set<std::string> deA = ventasDe(*x);
    for (const auto& id : deB) {
        deA.erase(id);
    }
    EXPECT_EQ(a.ventas(), deA);
    EXPECT_EQ(deA.size(), 3u);
    EXPECT_EQ(a.existencia(panEnA), 100'000 - 3'000);
    EXPECT_FALSE(a.fila("ventas", QString::fromStdString(*deB.begin())));
    EXPECT_EQ(b.ventas(), deB);
    EXPECT_EQ(b.existencia(pan), 100'000 - 1'000);
    EXPECT_EQ(enOtrasTiendas(*x).ventas, 1);
    EXPECT_EQ(x->config(QStringLiteral("tiendas_enviadas")), std::nullopt);

    // A put back from a copy made before the till was linked to it: linked again, the till sends it everything that
    // was A's, once, and still nothing of what went to B before.
    a.detenida([&] { a.base.restaurar(antesDeLaCaja); });
    EXPECT_THROW(x->sync().sincronizar(), ErrorSincronizacion);
    a.vincular(*x);
    hastaQuietas({x.get()});
    EXPECT_EQ(a.ventas(), deA);
    EXPECT_EQ(a.existencia(panEnA), 100'000 - 3'000);
    EXPECT_EQ(b.ventas(), deB);
}

// A copy put back after other tills have moved the store's change numbers past a till's cursor: a till that learns
// from its store's mark that the store went back (in a download's page, or in the answer to an upload) downloads
// everything again, and gets what the copy restored and nobody sends again (a product removed after the copy).
TEST_P(TiendasDeUnaCaja, UnaCajaQueSabeQueSuTiendaVolvioAUnaCopiaBajaTodoDeNuevo) {
    TiendaReal t(motor());
    CajaPrueba c1(carpeta("1"));
    CajaPrueba c2(carpeta("2"));
    CajaPrueba c3(carpeta("3"));
    for (CajaPrueba* c : {&c1, &c2, &c3}) {
        t.vincular(*c);
    }
    const auto ana = c1.dueno();
    const QString pan = c1.crearProducto(ana, QStringLiteral("Pan"), 500, 100'000);
    const QString viejo =
        c1.bd([&](db::BaseDatos& d) { return ServicioCatalogo(d).crearProducto(ana, QStringLiteral("Viejo"), 0).id; });
    c1.abrirCaja(ana);
    hastaQuietas({&c1, &c2, &c3});
    const auto anaEn2 = c2.sesionDe(ana.usuario.id);
    const auto anaEn3 = c3.sesionDe(ana.usuario.id);
    c2.abrirCaja(anaEn2);
    c3.abrirCaja(anaEn3);
    const QString copia = carpeta("copia");
    t.detenida([&] { t.base.respaldar(copia); });

    // After the copy: a sale on each of the other tills, and the product removed from the store, which they follow.
    c2.vender(anaEn2, pan, 1000, 500);
    c3.vender(anaEn3, pan, 1000, 500);
    ASSERT_EQ(c1.sync().quitarProductosEnServidor({viejo}), QStringList{viejo});
    hastaQuietas({&c1, &c2, &c3});
    const auto tieneViejo = [&](CajaPrueba& c) {
        return c.contar(QStringLiteral("SELECT COUNT(*) FROM productos WHERE id = ?"), {viejo});
    };
    ASSERT_EQ(tieneViejo(c2) + tieneViejo(c3), 0);

    // The copy put back: the product is there again. The first till sells and syncs before the others' next pass;
    // the third sells before it too (its pass learns of the copy from its upload's answer, the second's from a page).
    t.detenida([&] { t.base.restaurar(copia); });
    ASSERT_TRUE(t.fila("productos", viejo));
    for (int i = 0; i < 4; ++i) {
        c1.vender(ana, pan, 1000, 500);
    }
    hastaQuietas({&c1});
    c3.vender(anaEn3, pan, 1000, 500);
    hastaQuietas({&c1, &c2, &c3});
    EXPECT_EQ(t.existencia(pan), 100'000 - 7'000);
    for (CajaPrueba* c : {&c2, &c3}) {
        EXPECT_EQ(tieneViejo(*c), 1);
        EXPECT_EQ(c->existencia(pan), t.existencia(pan));
    }
}

// The rows a copy lacks go up again keeping their marks, in groups (the rows of one earlier upload). With batches
// smaller than a group, an upload claims only the marks whose rows have all gone up, and one that completes none
// claims nothing new (it carries the mark the store told); a pass cut in the middle of a group leaves the store
// holding only the complete ones, and the next pass sends the rest, each row once in the end.
TEST_P(TiendasDeUnaCaja, LasFilasQueVuelvenASubirReclamanSoloGruposCompletos) {
    ServidorEnPrueba s;
    ProxyPrueba proxy(s.puerto());
    const QString carpetaCaja = carpeta("caja");
    const QString copia = carpeta("copia");
    std::vector<QString> productos;
    std::vector<std::string> marcas; // of the three groups
    {
        CajaPrueba caja(carpetaCaja);
        caja.sync().vincular(QString::fromStdString(s.nuevoCodigo()), QStringLiteral("Caja"), proxy.base());
        caja.sync().sincronizar();
        s.reiniciar([&] { s.baseDeDatos().respaldar(copia); });
        for (int grupo = 0; grupo < 3; ++grupo) {
            caja.bd([&](db::BaseDatos& d) {
                for (int i = 0; i < 3; ++i) {
                    productos.push_back(nuevoId());
                    d.ejecutar(QStringLiteral("INSERT INTO productos (id, nombre, precio, actualizado_en) VALUES "
                                              "(?, 'P', 100, '2025-01-01T00:00:00.000Z')"),
                               {productos.back()});
                }
            });
            ASSERT_EQ(caja.sync().subir(), 3);
            marcas.push_back(caja.config(QStringLiteral("marca_ultima")).value().toStdString());
        }
    }
    s.reiniciar([&] { s.baseDeDatos().restaurar(copia); });
    ASSERT_TRUE(s.filas("productos").empty());

    CajaPrueba caja(carpetaCaja, {.bytesPorLote = 1}); // one row a batch
    caja.sync().bajar(); // the store tells it holds nothing of this till: all nine go up again
    ASSERT_EQ(caja.pendientes(), 9);
    std::vector<std::string> dichas; // the mark each upload carried ("-": none)
    int corte = 5;                   // the upload the proxy refuses, ending the pass
    proxy.olvidar();
    proxy.alSubir([&](int numero, ProxyPrueba::Json& cuerpo) -> std::optional<RespuestaPrueba> {
        const auto m = cuerpo.find("marca");
        dichas.push_back(m == cuerpo.end() ? "-" : m->get<std::string>());
        if (numero == corte) {
            return respuesta(503, R"({"mensaje":"Ocupado"})");
        }
        return std::nullopt;
    });
    EXPECT_THROW(caja.sync().subir(), ErrorSincronizacion);
    EXPECT_EQ(dichas, (std::vector<std::string>{"-", "-", marcas[0], marcas[0], marcas[0]}));
    // The mark the store holds, as an instant: the store writes its own text of it (three digits of fraction when
    // the microseconds are zero), the till its six.
    const auto instante = [](const std::optional<std::string>& texto) {
        return texto ? leerFechaHoraIso(QString::fromStdString(*texto)) : std::nullopt;
    };
    const auto tenida = [&] {
        return instante(s.almacen().leer(s.tienda())->dispositivo(caja.dispositivo.toStdString())->marca);
    };
    EXPECT_EQ(tenida(), instante(marcas[0]));
    EXPECT_EQ(caja.pendientes(), 6);

    dichas.clear();
    corte = 0;
    proxy.olvidar();
    EXPECT_EQ(caja.sync().subir(), 6);
    EXPECT_EQ(dichas, (std::vector<std::string>{marcas[0], marcas[0], marcas[1], marcas[1], marcas[1], marcas[2]}));
    EXPECT_EQ(tenida(), instante(marcas[2]));
    EXPECT_EQ(caja.pendientes(), 0);
    EXPECT_EQ(s.filas("productos").size(), 9u);
    for (std::size_t i = 0; i < productos.size(); ++i) {
        EXPECT_EQ(caja.contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida WHERE registro_id = ? AND "
                                             "enviado_en = ?"),
                              {productos[i], QString::fromStdString(marcas[i / 3])}),
                  1)
            << i;
    }
}

// The README's reinstall without a copy: the till linked and synced; the server stopped, and the till sold three
// sales, moved cash and changed a price meanwhile; the store's folder lost, `crear` made a new store at the same
// address, and the till was linked again there with a new code. Everything the till holds of the lost store reaches
// the new store once, what the lost store took as well as what it never took, and nothing waits unseen; the till's
// catalogue serves the new store, which gets the shift it closes and the sales it makes next. The sale and the
// purchase the lost store took are undone as any other of the till's, their stock back once.
TEST_P(TiendasDeUnaCaja, UnaTiendaHechaDeNuevoSinCopiaRecibeUnaVezTodoLoDeLaCaja) {
    TiendaReal t(motor());
    CajaPrueba x(carpeta("x"));
    t.vincular(x);
    const auto ana = x.dueno();
    const QString pan = x.crearProducto(ana, QStringLiteral("Pan"), 500, 100'000);
    const QString leche = x.crearProducto(ana, QStringLiteral("Leche"), 2200, 50'000);
    x.abrirCaja(ana);
    x.vender(ana, pan, 1000, 500);
    const QString compra = x.bd([&](db::BaseDatos& d) {
        ServicioCompras compras(d);
        const QString proveedor = compras.crearProveedor(ana, QStringLiteral("Lácteos"), {}, {}, {}, 0).id;
        return compras.registrar(ana, proveedor, {{leche, 5000, 1500}}, QStringLiteral("contado"), {}, false).id;
    });
    hastaQuietas({&x});
    const std::set<std::string> tomada = ventasDe(x);
    ASSERT_EQ(t.ventas(), tomada);
    ASSERT_TRUE(t.fila("compras", compra));
    const QString turno = x.bd([](db::BaseDatos& d) { return ServicioCaja(d).turnoAbierto()->id; });

    QString movimiento;
    t.hechaDeNuevo([&] {
        for (int i = 0; i < 3; ++i) {
            x.vender(ana, pan, 1000, 500);
        }
        movimiento = x.bd([&](db::BaseDatos& d) {
            return ServicioCaja(d).movimiento(ana, 2000, QStringLiteral("Cambio"), false).id;
        });
        x.bd([&](db::BaseDatos& d) { ServicioCatalogo(d).actualizar(ana, leche, 2500); });
        EXPECT_ANY_THROW(x.sync().sincronizar()); // nobody answers
    });
    ASSERT_EQ(menos(ventasDe(x), tomada).size(), 3u);
    EXPECT_TRUE(t.ventas().empty());

    // Another certificate answers at the address: nothing is sent, and what waits is counted.
    const qint64 esperan = x.pendientes();
    EXPECT_GT(esperan, 3);
    EXPECT_THROW(x.sync().sincronizar(), ErrorRed);
    t.vincular(x);
    EXPECT_TRUE(esperanEnOtras(x).empty());
    EXPECT_EQ(x.contar(QStringLiteral("SELECT COUNT(*) FROM registros_ajenos")), 0);
    hastaQuietas({&x});
    EXPECT_EQ(t.ventas(), ventasDe(x));
    EXPECT_TRUE(t.fila("compras", compra));
    EXPECT_TRUE(t.fila("turnos", turno));
    EXPECT_EQ(t.fila("productos", leche)->datos["precio"], 2500);
    EXPECT_TRUE(t.fila("movimientos_caja", movimiento));
    std::set<std::string> pagadas;
    for (const auto& [id, fila] : t.filas("pagos")) {
        pagadas.insert(fila.datos["venta_id"].get<std::string>());
    }
    EXPECT_EQ(pagadas, ventasDe(x));
    const VentasDeOtrasTiendas otras = enOtrasTiendas(x);
    EXPECT_EQ(otras.deReemplazadas, 0);
    EXPECT_EQ(otras.ventas, 0);
    // The stock the lost store held, once: what it took of the till's movements is inside it.
    EXPECT_EQ(t.existencia(pan), 100'000 - 4000);
    EXPECT_EQ(t.existencia(leche), 50'000 + 5000);

    // What the lost store took is undone here as anything else of the shift, and its stock comes back once.
    x.bd([&](db::BaseDatos& d) {
        ServicioVentas(d).cancelar(QString::fromStdString(*tomada.begin()), QStringLiteral("Devolución"), ana);
    });
    x.bd([&](db::BaseDatos& d) { ServicioCompras(d).cancelar(ana, compra, QStringLiteral("Error")); });
    hastaQuietas({&x});
    EXPECT_EQ(t.fila("ventas", QString::fromStdString(*tomada.begin()))->datos["estado"], "cancelada");
    EXPECT_EQ(t.fila("compras", compra)->datos["estado"], "cancelada");
    EXPECT_EQ(t.existencia(pan), 100'000 - 3000);
    EXPECT_EQ(t.existencia(leche), 50'000);
    EXPECT_EQ(x.existencia(pan), t.existencia(pan));
    EXPECT_EQ(x.existencia(leche), t.existencia(leche));

    // The shop sells on: a sale with the till's catalogue, and the shift opened at the lost store closed here.
    x.vender(ana, leche, 1000, 2500);
    cerrarCaja(x, ana);
    hastaQuietas({&x});
    EXPECT_EQ(t.ventas(), ventasDe(x));
    const auto cerrado = t.fila("turnos", turno);
    ASSERT_TRUE(cerrado);
    EXPECT_EQ(cerrado->datos["estado"], "cerrado");
    EXPECT_EQ(x.pendientes(), 0);
    EXPECT_TRUE(esperanEnOtras(x).empty());
}

// The same reinstall with two tills that both held the lost store's catalogue, customers, users and stock, and sold
// while it was down; both linked again. A new till linked afterwards gets the catalogue, the customer, the supplier
// and the users (it does not start at the wizard), and cannot give a product a code an old till sells; a product it
// registers sells at the old tills. Every till's stock of a product, and of each batch, is the store's, and the store
// counts the stock the lost store held once.
TEST_P(TiendasDeUnaCaja, UnaTiendaHechaDeNuevoSinCopiaLeDaASusCajasNuevasLoQueTenianLasViejas) {
    for (const bool yPrimero : {false, true}) {
        SCOPED_TRACE(yPrimero ? "Y se conecta primero" : "X se conecta primero");
        TiendaReal t(motor());
        CajaPrueba x(dir.filePath(QStringLiteral("x%1").arg(yPrimero)));
        CajaPrueba y(dir.filePath(QStringLiteral("y%1").arg(yPrimero)));
        t.vincular(x);
        t.vincular(y);
        const auto ana = x.dueno();
        const QString pan = x.bd([&](db::BaseDatos& d) {
            return ServicioCatalogo(d)
                .crearProducto(ana, QStringLiteral("Pan"), 500, {.codigoBarras = QStringLiteral("7501000000011")})
                .id;
        });
        x.bd([&](db::BaseDatos& d) {
            d.transaccion([&] { ServicioInventario(d).registrar(100'000, pan, db::TipoMovimiento::inicial); });
        });
        const QString jarabe = x.bd([&](db::BaseDatos& d) {
            return ServicioCatalogo(d)
                .crearProducto(ana, QStringLiteral("Jarabe"), 9000,
                               {.codigoBarras = QStringLiteral("7501000000028"), .manejaLotes = true})
                .id;
        });
        const QString proveedor = x.bd([&](db::BaseDatos& d) {
            ServicioCompras compras(d);
            const QString p = compras.crearProveedor(ana, QStringLiteral("Farmacéutica"), {}, {}, {}, 0).id;
            compras.registrar(ana, p, {{jarabe, 10'000, 5000, QStringLiteral("L1"), QStringLiteral("2030-01-01")}},
                              QStringLiteral("contado"), {}, false);
            return p;
        });
        const QString cliente = x.bd([&](db::BaseDatos& d) {
            return ServicioClientes(d).crear(ana, DatosCliente{.nombre = QStringLiteral("Doña Rosa")}, 0).id;
        });
        const QString lote = x.bd([&](db::BaseDatos& d) {
            return d.seleccionarUna(QStringLiteral("SELECT id FROM lotes WHERE producto_id = ?"), {jarabe})
                .texto(QStringLiteral("id"));
        });
        x.abrirCaja(ana);
        x.vender(ana, pan, 1000, 500);
        hastaQuietas({&x, &y});
        y.abrirCaja(ana);

        t.hechaDeNuevo([&] {
            x.vender(ana, jarabe, 1000, 9000);
            y.vender(ana, pan, 2000, 1000);
        });
        // Either till first: the store ends with the same rows, and counts the stock once.
        t.vincular(yPrimero ? y : x);
        hastaQuietas({yPrimero ? &y : &x});
        t.vincular(yPrimero ? x : y);
        hastaQuietas({&x, &y});
        CajaPrueba z(dir.filePath(QStringLiteral("z%1").arg(yPrimero)));
        t.vincular(z);
        hastaQuietas({&x, &y, &z});

        // The new till has what the old ones had.
        EXPECT_TRUE(z.bd([](db::BaseDatos& d) { return ServicioUsuarios(d).hayUsuarios(); }));
        EXPECT_EQ(z.sesionDe(ana.usuario.id).usuario.nombre, QStringLiteral("Ana"));
        for (const auto& [tabla, id] :
             {std::pair{"productos", pan}, std::pair{"productos", jarabe}, std::pair{"lotes", lote},
              std::pair{"proveedores", proveedor}, std::pair{"clientes", cliente}}) {
            SCOPED_TRACE(tabla);
            const auto deZ = filasDeCaja(z, tabla);
            ASSERT_TRUE(deZ.contains(id.toStdString()));
            EXPECT_EQ(deZ.at(id.toStdString()), filasDeCaja(x, tabla).at(id.toStdString()));
            EXPECT_EQ(t.filas(tabla).size(), filasDeCaja(x, tabla).size());
        }

        // One product per code on every till: the new till cannot register the old code, and its new product sells at
        // the old tills.
        const auto anaEnZ = z.sesionDe(ana.usuario.id);
        EXPECT_EQ(mensajeDe<ErrorArgumento>([&] {
                      z.bd([&](db::BaseDatos& d) {
                          ServicioCatalogo(d).crearProducto(anaEnZ, QStringLiteral("Otro pan"), 600,
                                                            {.codigoBarras = QStringLiteral("7501000000011")});
                      });
                  }).toStdString(),
                  "El código 7501000000011 ya es de Pan");
        const QString tortillas = z.bd([&](db::BaseDatos& d) {
            return ServicioCatalogo(d)
                .crearProducto(anaEnZ, QStringLiteral("Tortillas"), 2000,
                               {.codigoBarras = QStringLiteral("7501000000035")})
                .id;
        });
        z.bd([&](db::BaseDatos& d) {
            d.transaccion([&] { ServicioInventario(d).registrar(5000, tortillas, db::TipoMovimiento::inicial); });
        });
        hastaQuietas({&x, &y, &z});
        for (CajaPrueba* c : {&x, &y, &z}) {
            for (const auto& [codigo, producto] : {std::pair{QStringLiteral("7501000000011"), pan},
                                                   std::pair{QStringLiteral("7501000000035"), tortillas}}) {
                const auto escaneado =
                    c->bd([&](db::BaseDatos& d) { return ServicioCatalogo(d).buscarPorCodigo(codigo); });
                ASSERT_TRUE(escaneado);
                EXPECT_EQ(escaneado->id, producto);
            }
        }
        x.vender(ana, tortillas, 1000, 2000);
        hastaQuietas({&x, &y, &z});

        // The stock: what the lost store held, counted once, less what the tills sold since.
        const auto existenciaEn = [](CajaPrueba& c, const QString& producto, const std::optional<QString>& l) {
            return c.contar(QStringLiteral("SELECT COALESCE((SELECT cantidad FROM existencias WHERE id = ?), -1)"),
                            {idExistencia(producto, l)});
        };
        EXPECT_EQ(t.existencia(pan), 100'000 - 1000 - 2000);
        EXPECT_EQ(t.existencia(jarabe, lote), 10'000 - 1000);
        EXPECT_EQ(t.existencia(tortillas), 5000 - 1000);
        for (CajaPrueba* c : {&x, &y, &z}) {
            EXPECT_EQ(existenciaEn(*c, pan, std::nullopt), t.existencia(pan));
            EXPECT_EQ(existenciaEn(*c, jarabe, lote), t.existencia(jarabe, lote));
            EXPECT_EQ(existenciaEn(*c, tortillas, std::nullopt), t.existencia(tortillas));
            EXPECT_EQ(c->pendientes(), 0);
        }
    }
}

// Two tills and a credit customer: each till sold to her on credit before the loss, one took a payment on account,
// and both sold while the server was down (one more on credit). After the loss, `crear`, both relinks and a new
// till, the store holds every sale once with its payments, her balance on every till and the store is the one before
// plus what was sold since, and a credit sale from before the loss is cancelled in its shift: the balance drops by
// it and its stock comes back once.
TEST_P(TiendasDeUnaCaja, UnaTiendaHechaDeNuevoSinCopiaRecuperaLosSaldosYLasVentasDeSusCajas) {
    TiendaReal t(motor());
    CajaPrueba x(carpeta("x"));
    CajaPrueba y(carpeta("y"));
    t.vincular(x);
    t.vincular(y);
    const auto ana = x.dueno();
    const QString leche = x.crearProducto(ana, QStringLiteral("Leche"), 2400, 100'000);
    const QString rosa = x.bd([&](db::BaseDatos& d) {
        return ServicioClientes(d).crear(ana, DatosCliente{.nombre = QStringLiteral("Doña Rosa")}, 10'000'000).id;
    });
    hastaQuietas({&x, &y});
    const auto anaEnY = y.sesionDe(ana.usuario.id);
    const auto aCredito = [&](CajaPrueba& c, const Sesion& s, qint64 piezas) {
        return c.bd([&](db::BaseDatos& d) {
            return ServicioVentas(d)
                .registrar({{.productoId = leche, .cantidad = piezas * 1000}}, rosa,
                           {{QStringLiteral("credito"), piezas * 2400}}, std::nullopt, s)
                .venta.id;
        });
    };
    const auto saldoEn = [&](CajaPrueba& c) {
        return c.contar(QStringLiteral("SELECT saldo FROM clientes WHERE id = ?"), {rosa});
    };
    x.abrirCaja(ana);
    y.abrirCaja(anaEnY);
    const QString deAntes = aCredito(x, ana, 2); // $48.00
    aCredito(y, anaEnY, 1);
    x.vender(ana, leche, 1000, 2400);
    x.bd([&](db::BaseDatos& d) { ServicioClientes(d).abonar(ana, rosa, db::FormaPago::efectivo, 1000); });
    hastaQuietas({&x, &y});
    const qint64 antes = 4800 + 2400 - 1000;
    ASSERT_EQ(saldoEn(x), antes);
    ASSERT_EQ(saldoEn(y), antes);
    const std::set<std::string> tomadas = t.ventas();
    ASSERT_EQ(tomadas.size(), 3u);

    t.hechaDeNuevo([&] {
        aCredito(x, ana, 1); // $24.00 while the server is down
        y.vender(anaEnY, leche, 2000, 4800);
        EXPECT_ANY_THROW(x.sync().sincronizar());
        EXPECT_ANY_THROW(y.sync().sincronizar());
    });
    t.vincular(x);
    hastaQuietas({&x});
    t.vincular(y);
    hastaQuietas({&x, &y});
    CajaPrueba z(carpeta("z"));
    t.vincular(z);
    hastaQuietas({&x, &y, &z});

    // Every sale of both tills once, each with its payments; the payment on account too.
    std::set<std::string> todas = ventasDe(x);
    todas.merge(ventasDe(y));
    ASSERT_EQ(todas.size(), 5u);
    EXPECT_EQ(t.ventas(), todas);
    std::set<std::string> pagos;
    for (CajaPrueba* c : {&x, &y}) {
        for (const auto& [id, fila] : filasDeCaja(*c, "pagos")) {
            pagos.insert(id);
        }
    }
    std::set<std::string> pagosEnTienda;
    for (const auto& [id, fila] : t.filas("pagos")) {
        pagosEnTienda.insert(id);
    }
    EXPECT_EQ(pagosEnTienda, pagos);
    EXPECT_EQ(t.filas("abonos_cliente").size(), 1u);
    const qint64 despues = antes + 2400;
    EXPECT_EQ(t.fila("clientes", rosa)->datos["saldo"], despues);
    for (CajaPrueba* c : {&x, &y, &z}) {
        EXPECT_EQ(saldoEn(*c), despues);
    }
    const qint64 vendidas = (2 + 1 + 1 + 1 + 2) * 1000;
    EXPECT_EQ(t.existencia(leche), 100'000 - vendidas);

    // The $48.00 sale from before the loss is cancelled in its shift: the balance and the stock follow once.
    x.bd([&](db::BaseDatos& d) { ServicioVentas(d).cancelar(deAntes, QStringLiteral("Devolución"), ana); });
    hastaQuietas({&x, &y, &z});
    EXPECT_EQ(t.fila("ventas", deAntes)->datos["estado"], "cancelada");
    EXPECT_EQ(t.fila("clientes", rosa)->datos["saldo"], despues - 4800);
    EXPECT_EQ(t.existencia(leche), 100'000 - vendidas + 2000);
    for (CajaPrueba* c : {&x, &y, &z}) {
        EXPECT_EQ(saldoEn(*c), despues - 4800);
        EXPECT_EQ(c->existencia(leche), t.existencia(leche));
        EXPECT_EQ(c->pendientes(), 0);
    }
}

// The rebuild stopped half-way (the till closed between two of its steps, as at a power cut) goes on where it
// stopped when the till opens again: every catalogue row and every document the lost store took is queued once.
TEST_P(TiendasDeUnaCaja, UnaReconstruccionCortadaSigueDondeQuedoSinRepetirNada) {
    TiendaReal t(motor());
    const QString carpetaX = carpeta("x");
    std::set<std::string> ventas;
    {
        CajaPrueba x(carpetaX);
        t.vincular(x);
        const auto ana = x.dueno();
        for (int i = 0; i < 5; ++i) {
            x.crearProducto(ana, QStringLiteral("Producto %1").arg(i), 500 + i, 10'000);
        }
        const QString pan = x.crearProducto(ana, QStringLiteral("Pan"), 500, 100'000);
        x.abrirCaja(ana);
        for (int i = 0; i < 4; ++i) {
            x.vender(ana, pan, 1000, 500);
        }
        hastaQuietas({&x});
        t.hechaDeNuevo([] {});
        t.vincular(x);
        ASSERT_TRUE(x.bd([](db::BaseDatos& d) { return reconstruccionPendiente(d); }));
        // Three steps of two rows: part of the products is queued, the rest is left.
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(x.bd([](db::BaseDatos& d) { return pasoDeReconstruccion(d, 2); }));
        }
        ventas = ventasDe(x);
    }
    CajaPrueba x(carpetaX);
    const auto vecesEnCola = [&](const char* tabla) {
        return x.contar(QStringLiteral("SELECT COALESCE(MAX(n), 0) FROM (SELECT COUNT(*) AS n FROM bandeja_salida "
                                       "WHERE tabla = ? AND enviado_en IS NULL AND tienda IS NULL GROUP BY "
                                       "registro_id)"),
                        {QString::fromLatin1(tabla)});
    };
    while (x.bd([](db::BaseDatos& d) { return pasoDeReconstruccion(d, 2); })) {
    }
    for (const char* tabla : {"productos", "usuarios", "ventas", "venta_lineas", "pagos", "movimientos"}) {
        SCOPED_TRACE(tabla);
        EXPECT_EQ(vecesEnCola(tabla), 1);
    }
    EXPECT_EQ(x.contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida WHERE tabla = 'productos' AND enviado_en "
                                      "IS NULL AND tienda IS NULL")),
              6);
    hastaQuietas({&x});
    EXPECT_EQ(t.ventas(), ventas);
    EXPECT_EQ(t.filas("productos").size(), 6u);
}

// A till that sold while its store's server was down and was then linked to another store at another address: those
// sales wait for their store, counted and named by its address, never sent to the other; linked back to its store,
// they reach it.
TEST_P(TiendasDeUnaCaja, LoQueSeVendioSinConexionEsperaASuTiendaAunqueLaCajaSeConecteAOtra) {
    TiendaReal a(motor());
    TiendaReal b(motor());
    CajaPrueba x(carpeta("x"));
    a.vincular(x);
    const auto ana = x.dueno();
    const QString pan = x.crearProducto(ana, QStringLiteral("Pan"), 500, 100'000);
    x.abrirCaja(ana);
    x.vender(ana, pan, 1000, 500);
    hastaQuietas({&x});
    const std::set<std::string> tomada = a.ventas();
    ASSERT_EQ(tomada.size(), 1u);

    std::set<std::string> sinConexion;
    a.detenida([&] {
        x.vender(ana, pan, 1000, 500);
        x.vender(ana, pan, 1000, 500);
        EXPECT_ANY_THROW(x.sync().sincronizar());
        sinConexion = menos(ventasDe(x), tomada);
        b.vincular(x);
        hastaQuietas({&x});
        const auto esperan = esperanEnOtras(x);
        ASSERT_EQ(esperan.size(), 1u);
        EXPECT_EQ(esperan[0].direccion, a.direccion);
        EXPECT_FALSE(esperan[0].olvidada);
        EXPECT_EQ(esperan[0].ventas, 2);
        EXPECT_GT(esperan[0].registros, 2);
        EXPECT_EQ(enOtrasTiendas(x).ventas, 1);
        EXPECT_TRUE(b.ventas().empty());
    });
    ASSERT_EQ(sinConexion.size(), 2u);

    a.vincular(x);
    hastaQuietas({&x});
    EXPECT_EQ(a.ventas(), ventasDe(x));
    EXPECT_EQ(a.existencia(pan), 100'000 - 3'000);
    EXPECT_TRUE(esperanEnOtras(x).empty());
    EXPECT_TRUE(b.ventas().empty());
}

// Two tills that held the lost store's stock, each selling while it was down, give the store made again the same
// opening of each product: counted once, nothing set aside, no product named on either till. The store made again
// once more while one till had missed the other's last sale (it was off): that product alone differs; the store keeps
// the figure it got first, nothing is set aside, and only the till that gave the other figure names the product, until
// a physical count there sets it.
TEST_P(TiendasDeUnaCaja, LasCajasQueCoincidenDanUnaExistenciaInicialYLaQueDifiereSeNombra) {
    TiendaReal t(motor());
    CajaPrueba x(carpeta("x"));
    CajaPrueba y(carpeta("y"));
    t.vincular(x);
    t.vincular(y);
    const auto ana = x.dueno();
    const QString pan = x.crearProducto(ana, QStringLiteral("Pan"), 500, 100'000);
    const QString leche = x.crearProducto(ana, QStringLiteral("Leche"), 2200, 50'000);
    x.abrirCaja(ana);
    hastaQuietas({&x, &y});
    y.abrirCaja(ana);

    t.hechaDeNuevo([&] {
        x.vender(ana, pan, 1000, 500);
        y.vender(ana, leche, 2000, 4400);
    });
    t.vincular(x);
    hastaQuietas({&x});
    t.vincular(y);
    hastaQuietas({&x, &y});
    EXPECT_EQ(t.apartadas(), 0);
    EXPECT_EQ(t.existencia(pan), 100'000 - 1000);
    EXPECT_EQ(t.existencia(leche), 50'000 - 2000);
    for (CajaPrueba* c : {&x, &y}) {
        EXPECT_EQ(existenciasDistintas(*c), QStringList());
        EXPECT_EQ(c->pendientes(), 0);
    }

    // Y misses X's sale of bread.
    x.vender(ana, pan, 3000, 1500);
    hastaQuietas({&x});
    t.hechaDeNuevo([] {});
    t.vincular(x);
    hastaQuietas({&x});
    t.vincular(y);
    hastaQuietas({&x, &y});
    EXPECT_EQ(t.apartadas(), 0);
    EXPECT_EQ(t.existencia(pan), 100'000 - 1000 - 3000);
    EXPECT_EQ(t.existencia(leche), 50'000 - 2000);
    EXPECT_EQ(existenciasDistintas(x), QStringList());
    EXPECT_EQ(existenciasDistintas(y), QStringList{QStringLiteral("Pan")});
    for (CajaPrueba* c : {&x, &y}) {
        EXPECT_EQ(c->existencia(pan), t.existencia(pan));
        EXPECT_EQ(c->pendientes(), 0);
    }

    // Counted at Y, the bread is set: Y names nothing any more, whether the count changed the figure or not.
    y.bd([&](db::BaseDatos& d) { ServicioInventario(d).ajustarAConteo(ana, pan, 100'000 - 1000 - 3000); });
    EXPECT_EQ(existenciasDistintas(y), QStringList());
}

// Two stores at one address: the till's store A stopped, and store B, made long before the till's last pass with A,
// started on A's port. The link there is told another store before anything is stored (the first step changes
// nothing); applied, B gets nothing of the till's: no sale, user, customer, product or stock, and the sale A never
// took waits for A. Linked back to A, A gets it, and no product of B's is A's. Then A is lost and made again with
// `crear` on its port after the till's last pass: that store is the one made again, and gets what A never took.
TEST_P(TiendasDeUnaCaja, OtraTiendaEnLaDireccionDeLaSuyaNoRecibeNadaDeLaCaja) {
    TiendaReal b(motor());
    CajaPrueba y(carpeta("y"));
    b.vincular(y);
    const auto beto = y.dueno(QStringLiteral("Beto"));
    const QString leche = y.crearProducto(beto, QStringLiteral("Leche"), 2200, 50'000);
    hastaQuietas({&y});
    ASSERT_TRUE(b.fila("productos", leche));

    TiendaReal a(motor());
    CajaPrueba x(carpeta("x"));
    a.vincular(x);
    const auto ana = x.dueno();
    const QString pan = x.crearProducto(ana, QStringLiteral("Pan"), 500, 100'000);
    const QString carla = x.bd([&](db::BaseDatos& d) {
        return ServicioClientes(d).crear(ana, DatosCliente{.nombre = QStringLiteral("Carla")}, 0).id;
    });
    x.abrirCaja(ana);
    x.vender(ana, pan, 1000, 500);
    hastaQuietas({&x});
    const std::set<std::string> tomada = a.ventas();
    ASSERT_EQ(tomada.size(), 1u);

    a.detener();
    x.vender(ana, pan, 1000, 500);
    const std::set<std::string> sinTomar = menos(ventasDe(x), tomada);
    b.enLugarDe(a);
    const auto estado = [&] {
        return x.bd([](db::BaseDatos& d) {
            QStringList r;
            for (const auto& f : d.seleccionar(QStringLiteral("SELECT clave || '=' || COALESCE(valor, '') AS c FROM "
                                                              "configuracion ORDER BY clave"))) {
                r << f.texto(QStringLiteral("c"));
            }
            for (const auto& f : d.seleccionar(QStringLiteral("SELECT id || COALESCE(tienda, '') || "
                                                              "COALESCE(enviado_en, '') AS c FROM bandeja_salida"))) {
                r << f.texto(QStringLiteral("c"));
            }
            return r;
        });
    };
    const QStringList antes = estado();
    const VinculoPedido pedido = b.pedir(x);
    EXPECT_EQ(pedido.hecho, regla::HechoDeVinculo::otraTienda);
    EXPECT_TRUE(pedido.cambiaDeTienda);
    EXPECT_EQ(pedido.sinSubir.ventas, 1);
    EXPECT_GE(pedido.sinSubir.registros, 1);
    EXPECT_EQ(estado(), antes);

    x.sync().aplicarVinculo(pedido);
    hastaQuietas({&x});
    EXPECT_TRUE(b.ventas().empty());
    for (const auto& [tabla, id] : std::vector<std::pair<const char*, QString>>{
             {"usuarios", ana.usuario.id}, {"clientes", carla}, {"productos", pan}}) {
        EXPECT_FALSE(b.fila(tabla, id)) << tabla;
    }
    EXPECT_EQ(b.existencia(pan), -1);
    for (const auto& [id, fila] : b.filas("movimientos_inventario")) {
        EXPECT_NE(fila.datos["producto_id"], pan.toStdString()) << id;
    }
    const auto esperan = esperanEnOtras(x);
    ASSERT_EQ(esperan.size(), 1u);
    EXPECT_EQ(esperan[0].ventas, 1);
    EXPECT_TRUE(x.bd([&](db::BaseDatos& d) {
        return d.seleccionarUnaONinguna(QStringLiteral("SELECT 1 AS x FROM productos WHERE id = ?"), {leche});
    }));

    // Back at A, relinked: what it never took reaches it, and B's milk is not A's.
    b.detener();
    a.iniciar();
    const VinculoPedido deVuelta = a.pedir(x);
    EXPECT_EQ(deVuelta.hecho, regla::HechoDeVinculo::otraTienda);
    x.sync().aplicarVinculo(deVuelta);
    hastaQuietas({&x});
    EXPECT_EQ(a.ventas(), ventasDe(x));
    EXPECT_FALSE(a.fila("productos", leche));
    EXPECT_TRUE(esperanEnOtras(x).empty());

    // The true reinstall: A lost, and `crear` makes a store on its port after the till's last pass.
    const std::set<std::string> hastaAhora = ventasDe(x);
    a.hechaDeNuevo([&] { x.vender(ana, pan, 1000, 500); });
    const std::set<std::string> trasLaPerdida = menos(ventasDe(x), hastaAhora);
    ASSERT_EQ(trasLaPerdida.size(), 1u);
    const VinculoPedido deNuevo = a.pedir(x);
    EXPECT_EQ(deNuevo.hecho, regla::HechoDeVinculo::tiendaDeNuevo);
    EXPECT_TRUE(deNuevo.cambiaDeTienda);
    x.sync().aplicarVinculo(deNuevo);
    hastaQuietas({&x});
    EXPECT_TRUE(a.ventas().contains(*trasLaPerdida.begin()));
    EXPECT_FALSE(a.fila("productos", leche));
    EXPECT_TRUE(a.fila("productos", pan));
}

} // namespace pruebas_tiendas_de_caja
