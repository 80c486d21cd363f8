// Eight tills of one store selling and syncing at once against the real server, then "nothing lost".
#include "invariantes.h"

#include "servicios/clientes.h"

#include <random>
#include <sstream>

using namespace pos;

namespace {

constexpr int kCajas = 8;
constexpr int kVentas = 150;
constexpr int kProductos = 12;
constexpr int kClientes = 5;
constexpr int kSincronizarCada = 25;

struct Tienda {
    std::vector<QString> productos;
    std::vector<QString> clientes;
    QString duenoId;
};

// One till's day: sales (one in five on credit), a cancelled credit sale now and then, payments on account, and
// price edits on the first three tills; a sync pass every few sales.
void jornada(CajaEnTienda& caja, int numero, const Tienda& tienda) {
    std::mt19937 azar(static_cast<unsigned>(1000 + numero));
    const auto s = caja.sesionDe(tienda.duenoId);
    // The tills' own commits need not reach the disk here: what is under test is the server.
    caja.bd([](db::BaseDatos& d) { d.ejecutar(QStringLiteral("PRAGMA synchronous = OFF")); });
    caja.abrirCaja(s);
    std::optional<QString> ultimaACredito;
    for (int i = 1; i <= kVentas; ++i) {
        const QString producto = tienda.productos[azar() % tienda.productos.size()];
        const QString cliente = tienda.clientes[azar() % tienda.clientes.size()];
        const qint64 cantidad = 1000 * (1 + static_cast<qint64>(azar() % 3));
        const bool aCredito = i % 5 == 0;
        caja.bd([&](db::BaseDatos& d) {
            // The price as this till knows it now; a download cannot slip in between (one database job).
            const qint64 precio =
                d.seleccionarUna(QStringLiteral("SELECT precio FROM productos WHERE id = ?"), {producto})
                    .entero(QStringLiteral("precio"));
            const qint64 total = precio * cantidad / 1000;
            const auto v = ServicioVentas(d).registrar(
                {{.productoId = producto, .cantidad = cantidad}}, aCredito ? std::optional(cliente) : std::nullopt,
                {{aCredito ? QStringLiteral("credito") : QStringLiteral("efectivo"), aCredito ? total : total + 5000}},
                std::nullopt, s);
            if (aCredito) {
                ultimaACredito = v.venta.id;
            }
        });
        if (numero >= 5 && i % 40 == 0 && ultimaACredito) {
            caja.bd([&](db::BaseDatos& d) {
                ServicioVentas(d).cancelar(*ultimaACredito, QStringLiteral("Prueba de carga"), s);
            });
            ultimaACredito.reset();
        }
        if ((numero == 3 || numero == 4) && i % 30 == 0) {
            caja.bd([&](db::BaseDatos& d) {
                ServicioClientes clientes(d);
                if (clientes.saldo(cliente) >= 100) {
                    clientes.abonar(s, cliente, db::FormaPago::efectivo, 100);
                }
            });
        }
        if (numero < 3 && i % 20 == 0) {
            caja.bd([&](db::BaseDatos& d) {
                ServicioCatalogo(d).actualizar(s, producto, 1000 + static_cast<qint64>(azar() % 9000));
            });
        }
        if (i % kSincronizarCada == 0) {
            caja.sync().sincronizar();
        }
    }
}

} // namespace

TEST(Carga, OchoCajasVendiendoYSincronizandoALaVezNoPierdenNada) {
    QTemporaryDir dir;
    ServidorEnPrueba s;
    std::vector<std::unique_ptr<CajaEnTienda>> cajas;
    for (int i = 0; i < kCajas; ++i) {
        cajas.push_back(std::make_unique<CajaEnTienda>(dir.filePath(QStringLiteral("caja%1").arg(i)), s,
                                                       QStringLiteral("Caja %1").arg(i + 1)));
    }

    // The first till sets the store up: owner, products with plenty of stock, customers with credit.
    Tienda tienda;
    CajaEnTienda& primera = *cajas[0];
    const auto dueno = primera.dueno();
    tienda.duenoId = dueno.usuario.id;
    for (int i = 0; i < kProductos; ++i) {
        tienda.productos.push_back(
            primera.crearProducto(dueno, QStringLiteral("Producto %1").arg(i), 1000 + 250 * i, 100'000'000));
    }
    for (int i = 0; i < kClientes; ++i) {
        tienda.clientes.push_back(primera.cliente(dueno, QStringLiteral("Cliente %1").arg(i), 1'000'000'000));
    }
    for (auto& caja : cajas) {
        caja->sincronizarHastaTerminar();
    }

    std::mutex mutex;
    std::vector<std::string> fallas;
    std::vector<std::thread> hilos;
    for (int i = 0; i < kCajas; ++i) {
        hilos.emplace_back([&, i] {
            try {
                jornada(*cajas[static_cast<size_t>(i)], i, tienda);
            } catch (const std::exception& e) {
                std::lock_guard bloqueo(mutex);
                fallas.push_back("caja " + std::to_string(i) + ": " + e.what());
            }
        });
    }
    for (auto& h : hilos) {
        h.join();
    }
    ASSERT_TRUE(fallas.empty()) << fallas.front();

    // Each till passes until its outbox is empty and a page says no more, then once more.
    for (auto& caja : cajas) {
        caja->sincronizarHastaTerminar();
    }
    std::vector<CajaPrueba*> todas;
    for (auto& caja : cajas) {
        caja->sync().sincronizar();
        todas.push_back(caja.get());
    }

    const Invariantes r = revisarInvariantes(s.almacen(), s.tienda(), todas);
    std::cout << "[ carga ] ventas en el servidor: " << s.filas("ventas").size()
              << ", movimientos: " << s.filas("movimientos").size() << ", abonos: " << s.filas("abonos_cliente").size()
              << "\n[ carga ] " << r.resumen() << std::endl;
    EXPECT_TRUE(r.sano()) << r.resumen();
    {
        std::map<std::string, std::pair<int, double>> t;
        for (const auto& l : s.bitacora()) {
            std::istringstream in(l);
            std::string f, m, ruta, e;
            double ms;
            in >> f >> m >> ruta >> e >> ms;
            t[m + ruta].first++;
            t[m + ruta].second += ms;
        }
        for (auto& [k, v] : t)
            std::cout << k << " " << v.first << " " << v.second << " ms\n";
    }
    EXPECT_EQ(s.filas("ventas").size(), static_cast<size_t>(kCajas * kVentas));
    EXPECT_EQ(s.apartadas(), 0);
}
