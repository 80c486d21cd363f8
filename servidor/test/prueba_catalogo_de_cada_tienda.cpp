// A till answered by two stores in turn sells, searches and counts the products of the store it is linked to: the
// other store's products it keeps never block a scan nor show as this store's.
#include "servidor_en_prueba.h"

#include "servicios/caja.h"
#include "servicios/catalogo.h"
#include "servicios/clientes.h"
#include "servicios/compras.h"
#include "servicios/inventario.h"
#include "servicios/ventas.h"

#include <set>

using namespace pos;
using namespace Qt::StringLiterals;

// Its helpers share names with other files of the program, which compile with it in one batch.
namespace pruebas_catalogo_de_cada_tienda {

namespace {

// The code both stores give their own milk.
const QString kLeche = u"7501055300075"_s;

// The products a till offers as the screens read them, their names "; " between them: a scan of the code, the search
// "leche", and «Inventario», all and searched by the code. Each must be that one product alone.
void soloOfrece(CajaPrueba& caja, const std::string& producto) {
    struct LoQueOfrece {
        std::string escaneado, buscados, inventario, inventarioPorCodigo;
    };
    const LoQueOfrece ofrece = caja.bd([](db::BaseDatos& d) {
        const auto nombres = [](const std::vector<db::Producto>& productos) {
            QStringList r;
            for (const auto& p : productos) {
                r << p.nombre;
            }
            return r.join(u"; "_s).toStdString();
        };
        ServicioCatalogo catalogo(d);
        ServicioInventario inventario(d);
        LoQueOfrece r;
        const auto escaneado = catalogo.buscarPorCodigo(kLeche);
        r.escaneado = escaneado ? escaneado->nombre.toStdString() : "(nada)";
        r.buscados = nombres(catalogo.buscar(u"leche"_s));
        r.inventario = nombres(inventario.productosConExistencia(QString()));
        r.inventarioPorCodigo = nombres(inventario.productosConExistencia(kLeche));
        return r;
    });
    EXPECT_EQ(ofrece.escaneado, producto);
    EXPECT_EQ(ofrece.buscados, producto);
    EXPECT_EQ(ofrece.inventario, producto);
    EXPECT_EQ(ofrece.inventarioPorCodigo, producto);
}

// A cash sale of what a scan of the code finds, through the sale service, in a shift of its own; gives the sale.
QString escanearYVender(CajaPrueba& caja, const Sesion& s) {
    return caja.bd([&](db::BaseDatos& d) {
        ServicioCaja(d).abrir(s, 0);
        const auto leche = ServicioCatalogo(d).buscarPorCodigo(kLeche);
        if (!leche) {
            throw std::runtime_error("el escaneo no encontró nada");
        }
        const QString venta = ServicioVentas(d)
                                  .registrar({{.productoId = leche->id, .cantidad = 1000}}, std::nullopt,
                                             {{u"efectivo"_s, leche->precio}}, std::nullopt, s)
                                  .venta.id;
        ServicioCaja(d).cerrar(s, leche->precio);
        return venta;
    });
}

// The product of each sale line a store holds, by sale.
std::map<std::string, std::string> productosVendidos(ServidorEnPrueba& tienda) {
    std::map<std::string, std::string> r;
    for (const auto& [id, fila] : tienda.filas("venta_lineas")) {
        r[fila.datos["venta_id"].get<std::string>()] = fila.datos["producto_id"].get<std::string>();
    }
    return r;
}

// The customers and the suppliers a till offers as the customer chooser and the supplier list read them (every
// active one), and the customers with a balance, their names "; " between them.
struct ClientesYProveedores {
    std::string clientes, conSaldo, proveedores;
    bool operator==(const ClientesYProveedores&) const = default;
};
void PrintTo(const ClientesYProveedores& c, std::ostream* os) {
    *os << "{" << c.clientes << " | " << c.conSaldo << " | " << c.proveedores << "}";
}

ClientesYProveedores clientesYProveedores(CajaPrueba& caja) {
    return caja.bd([](db::BaseDatos& d) {
        const auto juntar = [](const auto& filas, auto nombre) {
            QStringList r;
            for (const auto& f : filas) {
                r << nombre(f);
            }
            return r.join(u"; "_s).toStdString();
        };
        ServicioClientes clientes(d);
        return ClientesYProveedores{
            juntar(clientes.buscar(QString()), [](const db::Cliente& c) { return c.nombre; }),
            juntar(clientes.conSaldo(), [](const SaldoCliente& c) { return c.cliente.nombre; }),
            juntar(ServicioCompras(d).proveedores(), [](const db::Proveedor& p) { return p.nombre; })};
    });
}

} // namespace

class CatalogoDeCadaTienda : public ConMotor {
protected:
    QTemporaryDir dir;
    QString carpeta(const char* nombre) const { return dir.filePath(QString::fromLatin1(nombre)); }
};
INSTANCIAR_MOTORES(CatalogoDeCadaTienda);

// Store A's milk is made on till X while it is linked to A; store B's own milk, with the same code, on B's till. X
// sells A's milk at A, is linked to B and sells B's there, and back at A sells A's again: each scan finds the linked
// store's milk, each store gets sales of its own milk only, and «Inventario» and the search list the linked store's.
TEST_P(CatalogoDeCadaTienda, UnEscaneoVendeElProductoDeLaTiendaVinculada) {
    ServidorEnPrueba a({}, motor());
    ServidorEnPrueba b({}, motor());
    CajaEnTienda deB(carpeta("de-b"), b);
    const Sesion beto = deB.dueno(u"Beto"_s);
    const QString lala = deB.bd([&](db::BaseDatos& d) {
        return ServicioCatalogo(d).crearProducto(beto, u"Leche Lala"_s, 2500, {.codigoBarras = kLeche}).id;
    });
    deB.sincronizarHastaTerminar();

    CajaEnTienda x(carpeta("x"), a);
    const Sesion ana = x.dueno();
    const QString alpura = x.bd([&](db::BaseDatos& d) {
        return ServicioCatalogo(d).crearProducto(ana, u"Leche Alpura"_s, 2200, {.codigoBarras = kLeche}).id;
    });
    const QString primera = escanearYVender(x, ana);
    x.sincronizarHastaTerminar();

    x.sync().vincular(QString::fromStdString(b.nuevoCodigo()), u"Caja"_s, b.base());
    x.sincronizarHastaTerminar();
    soloOfrece(x, "Leche Lala");
    const QString enLaOtra = escanearYVender(x, x.sesionDe(beto.usuario.id));
    x.sincronizarHastaTerminar();

    // Home again: the milk it made there is A's again, B's is B's.
    x.sync().vincular(QString::fromStdString(a.nuevoCodigo()), u"Caja"_s, a.base());
    x.sincronizarHastaTerminar();
    soloOfrece(x, "Leche Alpura");
    const QString deVuelta = escanearYVender(x, ana);
    x.sincronizarHastaTerminar();

    // B's own till, linked to B alone, sells B's milk as ever.
    soloOfrece(deB, "Leche Lala");
    const auto deA = productosVendidos(a);
    EXPECT_EQ(deA, (std::map<std::string, std::string>{{primera.toStdString(), alpura.toStdString()},
                                                       {deVuelta.toStdString(), alpura.toStdString()}}));
    EXPECT_EQ(productosVendidos(b), (std::map<std::string, std::string>{{enLaOtra.toStdString(), lala.toStdString()}}));
}

// Store A's customer and supplier are made on till X while it is linked to A, store B's on B's own till; both
// customers owe. Linked to B, X offers B's customer and supplier alone, and back at A, A's alone.
TEST_P(CatalogoDeCadaTienda, CadaTiendaOfreceSusClientesYProveedores) {
    ServidorEnPrueba a({}, motor());
    ServidorEnPrueba b({}, motor());
    const auto hacer = [](CajaEnTienda& caja, const Sesion& s, const QString& tienda) {
        caja.abrirCaja(s);
        const QString pan = caja.crearProducto(s, u"Pan "_s + tienda, 500, 100'000);
        caja.venderACredito(s, pan, 1000, 500, caja.cliente(s, u"Cliente "_s + tienda, 100'000));
        caja.bd([&](db::BaseDatos& d) { ServicioCompras(d).crearProveedor(s, u"Lácteos "_s + tienda, {}, {}, {}, 0); });
        caja.sincronizarHastaTerminar();
    };
    CajaEnTienda deB(carpeta("de-b"), b);
    hacer(deB, deB.dueno(u"Beto"_s), u"B"_s);
    CajaEnTienda x(carpeta("x"), a);
    hacer(x, x.dueno(), u"A"_s);
    const ClientesYProveedores deA{"Cliente A", "Cliente A", "Lácteos A"};
    ASSERT_EQ(clientesYProveedores(x), deA);

    x.sync().vincular(QString::fromStdString(b.nuevoCodigo()), u"Caja"_s, b.base());
    x.sincronizarHastaTerminar();
    EXPECT_EQ(clientesYProveedores(x), (ClientesYProveedores{"Cliente B", "Cliente B", "Lácteos B"}));

    x.sync().vincular(QString::fromStdString(a.nuevoCodigo()), u"Caja"_s, a.base());
    x.sincronizarHastaTerminar();
    EXPECT_EQ(clientesYProveedores(x), deA);
}

} // namespace pruebas_catalogo_de_cada_tienda
