// The catalogue rows a till keeps of a store it was linked to before are that store's: every look-up that offers,
// searches, lists or counts this store's products leaves them out, and a code they hold is free here.
#include "servicios/fixture_servicios.h"

#include "catalogo/catalogo_base.h"
#include "catalogo/importacion.h"
#include "db/codigo.h"
#include "db/tablas_bandeja.h"
#include "reportes/reportes.h"
#include "servicios/catalogo.h"
#include "servicios/clientes.h"
#include "servicios/compras.h"
#include "servicios/inventario.h"
#include "servicios/promociones.h"
#include "servicios/variantes.h"
#include "servicios/ventas.h"

using namespace pos;
using namespace pos::db;
using namespace Qt::StringLiterals;

namespace {

class OtraTienda : public ServiciosPrueba {
protected:
    void SetUp() override {
        ServiciosPrueba::SetUp();
        m_dueno = sesion(Rol::dueno);
    }

    // The till is linked to another store: every catalogue row it holds now is the store's it leaves, as the link
    // records them.
    void cambiarDeTienda() {
        for (const TablaSalida t : kTablasCatalogo) {
            db().ejecutar(u"INSERT OR IGNORE INTO registros_ajenos (registro_id, tienda) SELECT id, ? FROM "_s +
                              codigo(t),
                          {kOtra});
        }
    }
    void deOtraTienda(const QString& id) {
        db().ejecutar(u"INSERT INTO registros_ajenos (registro_id, tienda) VALUES (?, ?)"_s, {id, kOtra});
    }
    const QString kOtra = u"0123456789abcdef0123456789abcdef"_s;
    // A product with stock, a minimum above it and a batch that expires in three days.
    QString leche(const QString& nombre, qint64 precio) {
        const QString id = producto(nombre, precio, [](ProductosCompanion& p) {
            p.codigoBarras = u"7501"_s;
            p.plu = u"123"_s;
            p.stockMinimo = 9000;
            p.manejaLotes = true;
        });
        const QString l = lote(id, u"L-"_s + nombre, u"2026-12-17"_s);
        db().transaccion(
            [&] { ServicioInventario(db(), reloj()).registrar(4000, id, TipoMovimiento::compra, {.loteId = l}); });
        return id;
    }
    Producto leer(const QString& id) { return db().productos().unica(igual(ProductosTable::c::id, id)); }

    // The names, in order: "Bolsa; Leche".
    template <class T, class F> static std::string nombres(const std::vector<T>& filas, F nombre) {
        QStringList r;
        for (const T& f : filas) {
            r << nombre(f);
        }
        return r.join(u"; "_s).toStdString();
    }
    static std::string nombres(const std::vector<Producto>& productos) {
        return nombres(productos, [](const Producto& p) { return p.nombre; });
    }

    Sesion m_dueno;
};

} // namespace

// A till that sold at store A is linked to store B and gets B's milk, whose code and PLU A's milk has too: a scan, a
// label, a search, the lists of products, stock, purchases and reports, the models and the promotions are B's alone.
TEST_F(OtraTienda, SoloLaTiendaVinculadaOfreceBuscaYCuentaSusProductos) {
    const QString alpura = leche(u"Leche Alpura"_s, 2200);
    producto(u"Yogur Alpura"_s, 1500, [](ProductosCompanion& p) { p.codigoBarras = u"7502"_s; });
    producto(u"Bolsa Alpura"_s, 0);
    ServicioVariantes variantes(db(), reloj());
    variantes.crear(m_dueno, u"Playera Alpura"_s, {{u"Talla"_s, {u"S"_s, u"M"_s}}}, 9900, 0, u"16"_s, 0, false,
                    u"pct"_s);
    ServicioPromociones promociones(db(), reloj());
    promociones.crear(m_dueno, {.nombre = u"Leche al 2x1 de Alpura"_s,
                                .tipo = u"paquete"_s,
                                .n = 2,
                                .m = 1,
                                .porcentajePb = 10000,
                                .productos = {alpura}});
    ServicioCatalogo catalogo(db(), reloj());
    const QString rapidaDeAlpura = catalogo.productoVentaRapida().id;

    cambiarDeTienda();
    const QString lala = leche(u"Leche Lala"_s, 2500);
    producto(u"Bolsa Lala"_s, 0);
    const auto [playeraLala, tallasLala] =
        variantes.crear(m_dueno, u"Playera Lala"_s, {{u"Talla"_s, {u"S"_s}}}, 9900, 0, u"16"_s, 0, false, u"pct"_s);
    promociones.crear(
        m_dueno, {.nombre = u"Leche Lala 10%"_s, .tipo = u"porcentaje"_s, .porcentajePb = 1000, .productos = {lala}});
    // A promotion of the other store that names this store's product too gives nothing here.
    const QString tambienLala = nuevoId();
    db().ejecutar(u"INSERT INTO promocion_productos (id, promocion_id, producto_id) SELECT ?, id, ? FROM promociones "
                  "WHERE nombre = ?"_s,
                  {tambienLala, lala, u"Leche al 2x1 de Alpura"_s});
    deOtraTienda(tambienLala);

    // The scan, the scale label's PLU (also without its leading zeros), the search and the list of products.
    EXPECT_EQ(catalogo.buscarPorCodigo(u"7501"_s)->nombre.toStdString(), "Leche Lala");
    EXPECT_EQ(catalogo.buscarPorPlu(u"00123"_s)->nombre.toStdString(), "Leche Lala");
    EXPECT_EQ(nombres(catalogo.buscar(u"leche"_s)), "Leche Lala");
    EXPECT_EQ(nombres(catalogo.buscar(u"alpura"_s)), "");
    const std::string playera = tallasLala.front().nombre.toStdString();
    const PaginaProductos lista = catalogo.listar(QString(), false);
    EXPECT_EQ(nombres(lista.productos), "Bolsa Lala; Leche Lala; " + playera);
    EXPECT_EQ(lista.total, 3);
    EXPECT_EQ(catalogo.buscarPorCodigo(u"7502"_s), std::nullopt);
    EXPECT_FALSE(catalogo.esCodigoDeProducto(u"7502"_s)); // the base catalogue offers its entry
    EXPECT_EQ(productosSinUsar(db()).size(), 1u);
    EXPECT_EQ(leer(productosSinUsar(db()).value(0)).nombre.toStdString(), "Bolsa Lala");

    // «Inventario», purchases to make, the stock and expiry reports.
    ServicioInventario inventario(db(), reloj());
    EXPECT_EQ(nombres(inventario.productosConExistencia(QString())), "Leche Lala; " + playera);
    EXPECT_EQ(nombres(inventario.productosConExistencia(u"7501"_s)), "Leche Lala");
    EXPECT_EQ(nombres(ServicioCompras(db(), reloj()).porSurtir(), [](const PorSurtir& p) { return p.producto.nombre; }),
              "Leche Lala");
    ServicioReportes reportes(db(), reloj());
    EXPECT_EQ(nombres(reportes.inventarioValorizado(m_dueno),
                      [](const ExistenciaValorizada& e) { return e.producto.nombre; }),
              "Bolsa Lala; Leche Lala; " + playera);
    EXPECT_EQ(nombres(reportes.caducidades(m_dueno, 7), [](const Caducidad& c) { return c.producto.nombre; }),
              "Leche Lala");

    // Models and the variant chooser, promotions and what they take off a sale.
    EXPECT_EQ(nombres(variantes.grupos(), [](const GrupoVariantes& g) { return g.nombre; }), "Playera Lala");
    // A variant of this store's model that came from the other store (it once held the model) is not offered.
    const auto tallaM = variantes.agregarValor(m_dueno, playeraLala.id, u"Talla"_s, u"M"_s);
    ASSERT_EQ(tallaM.size(), 1u);
    deOtraTienda(tallaM.front().id);
    EXPECT_EQ(nombres(variantes.variantes(playeraLala.id)), playera);
    EXPECT_EQ(nombres(promociones.todas(), [](const Promocion& p) { return p.nombre; }), "Leche Lala 10%");
    const auto descuentos = promociones.calcular({{2000, lala}});
    ASSERT_EQ(descuentos.size(), 1u);
    EXPECT_EQ(descuentos.at(0).monto, 500); // 10 % of 2 × $25.00, not one milk free

    // The quick sale of this store is a product of its own.
    const Producto rapida = catalogo.productoVentaRapida();
    EXPECT_NE(rapida.id.toStdString(), rapidaDeAlpura.toStdString());
    EXPECT_EQ(catalogo.listar(u"Venta rápida"_s, false).productos.size(), 1u);
    EXPECT_EQ(catalogo.productoVentaRapida().id, rapida.id);
    EXPECT_EQ(db().leerConfig(kClaveVentaRapida), rapida.id);
}

// A code only the other store's products hold is free for a new product of this store, whichever way it comes; one
// of this store's is not.
TEST_F(OtraTienda, UnCodigoDeLaOtraTiendaEstaLibreAqui) {
    producto(u"Leche Alpura"_s, 2200, [](ProductosCompanion& p) { p.codigoBarras = u"7501"_s; });
    producto(u"Yogur Alpura"_s, 1500, [](ProductosCompanion& p) { p.codigoBarras = u"7502"_s; });
    producto(u"Crema Alpura"_s, 3000, [](ProductosCompanion& p) { p.codigoBarras = u"7503"_s; });
    cambiarDeTienda();
    const QString lala = producto(u"Leche Lala"_s, 2500, [](ProductosCompanion& p) { p.codigoBarras = u"7501"_s; });
    ServicioCatalogo catalogo(db(), reloj());

    EXPECT_EQ(catalogo.crearProducto(m_dueno, u"Yogur Lala"_s, 1600, {.codigoBarras = u"7502"_s}).nombre.toStdString(),
              "Yogur Lala");
    esperarError<ErrorArgumento>(
        [&] { catalogo.crearProducto(m_dueno, u"Otra leche"_s, 1, {.codigoBarras = u"7501"_s}); },
        u"El código 7501 ya es de Leche Lala"_s);
    const QString bolsa = catalogo.crearProducto(m_dueno, u"Bolsa"_s, 100).id;
    EXPECT_EQ(catalogo.actualizar(m_dueno, bolsa, 100, {.codigoBarras = u"7503"_s})
                  .codigoBarras.value_or(QString())
                  .toStdString(),
              "7503");
    const EntradaCatalogoBase crema{.codigo = u"7503"_s, .nombre = u"Crema"_s, .ivaSugerido = u"16"_s};
    esperarError<ErrorArgumento>(
        [&] { ServicioCatalogoBase(db()).darDeAlta(m_dueno, crema, 0, u"Crema"_s, 3100, 0, u"16"_s); },
        u"7503 ya está dado de alta como Bolsa"_s);
    const EntradaCatalogoBase yogur{.codigo = u"7502"_s, .nombre = u"Yogur"_s, .ivaSugerido = u"16"_s};
    esperarError<ErrorArgumento>(
        [&] { ServicioCatalogoBase(db()).darDeAlta(m_dueno, yogur, 0, u"Yogur"_s, 1700, 0, u"16"_s); },
        u"7502 ya está dado de alta como Yogur Lala"_s);

    // The import updates this store's product by its code, and makes its own where only the other store's has it.
    const auto r =
        importarProductos(db(), m_dueno, u"codigo,nombre,precio\n7501,Leche Lala entera,27\n7504,Queso,80\n"_s, true);
    EXPECT_EQ(r, (ResultadoImportacion{.creados = 1, .actualizados = 1, .sinCambios = 0, .errores = {}}));
    EXPECT_EQ(leer(lala).precio, 2700);
    EXPECT_EQ(catalogo.buscarPorCodigo(u"7504"_s)->nombre.toStdString(), "Queso");
}

// Two products of this store that share a code or a PLU (two tills made them before either synced): a scan names them
// in a sentence instead of taking one.
TEST_F(OtraTienda, DosProductosDeEstaTiendaConUnCodigoSeNombran) {
    for (const QString& nombre : {u"Gansito"_s, u"Pingüino"_s}) {
        producto(nombre, 1500, [](ProductosCompanion& p) {
            p.codigoBarras = u"750999"_s;
            p.plu = u"77"_s;
        });
    }
    ServicioCatalogo catalogo(db(), reloj());
    esperarError<ErrorEstado>([&] { catalogo.buscarPorCodigo(u"750999"_s); },
                              u"El código 750999 es de varios productos (Gansito y Pingüino): deja el código en uno "
                              "solo"_s);
    esperarError<ErrorEstado>([&] { catalogo.buscarPorPlu(u"0077"_s); },
                              u"El PLU 77 es de varios productos (Gansito y Pingüino): deja el PLU en uno solo"_s);
    producto(u"Chocorrol"_s, 1500, [](ProductosCompanion& p) { p.codigoBarras = u"750999"_s; });
    esperarError<ErrorEstado>([&] { catalogo.buscarPorCodigo(u"750999"_s); },
                              u"El código 750999 es de varios productos (Gansito, Pingüino y otros): deja el código en "
                              "uno solo"_s);
}

// The customers and suppliers the till keeps of the store it left are that store's: the chooser, the lists and the
// accounts with a balance give this store's alone, and a sale, a payment on account or a purchase with one of the
// other store's (still on screen from before the link) is refused rather than uploaded to a store that lacks it.
TEST_F(OtraTienda, SoloLaTiendaVinculadaOfreceSusClientesYProveedores) {
    ServicioClientes clientes(db(), reloj());
    ServicioCompras compras(db(), reloj());
    const auto cliente = [&](const QString& nombre) {
        const QString id = clientes.crear(m_dueno, {.nombre = nombre, .telefono = u"5512345678"_s}, 100000).id;
        db().ejecutar(u"UPDATE clientes SET saldo = 3000 WHERE id = ?"_s, {id});
        return id;
    };
    const QString deAlpura = cliente(u"María Alpura"_s);
    const QString lacteosAlpura = compras.crearProveedor(m_dueno, u"Lácteos Alpura"_s, {}, {}, {}, 0).id;

    cambiarDeTienda();
    const QString deLala = cliente(u"María Lala"_s);
    const QString lacteosLala = compras.crearProveedor(m_dueno, u"Lácteos Lala"_s, {}, {}, {}, 0).id;

    EXPECT_EQ(nombres(clientes.buscar(u"maria"_s), [](const Cliente& c) { return c.nombre; }), "María Lala");
    EXPECT_EQ(nombres(clientes.buscar(u"5512"_s), [](const Cliente& c) { return c.nombre; }), "María Lala");
    EXPECT_EQ(nombres(clientes.conSaldo(), [](const SaldoCliente& c) { return c.cliente.nombre; }), "María Lala");
    EXPECT_EQ(nombres(compras.proveedores(), [](const Proveedor& p) { return p.nombre; }), "Lácteos Lala");
    // A purchase made at the other store still names its supplier.
    EXPECT_EQ(compras.nombresDeProveedores().at(lacteosAlpura).toStdString(), "Lácteos Alpura");

    const QString pan = producto(u"Pan"_s, 500);
    abrirTurno(m_dueno);
    ServicioVentas ventas(db(), reloj());
    const auto aCredito = [&](const QString& clienteId) {
        return ventas.registrar({{.productoId = pan, .cantidad = 1000}}, clienteId, {{u"credito"_s, 500}}, std::nullopt,
                                m_dueno);
    };
    const struct {
        const char* caso;
        std::function<void()> hacer;
        QString mensaje;
    } rechazos[] = {
        {"venta a crédito", [&] { aCredito(deAlpura); },
         u"María Alpura es cliente de otra tienda: elige un cliente de esta"_s},
        {"abono", [&] { clientes.abonar(m_dueno, deAlpura, FormaPago::efectivo, 1000); },
         u"María Alpura es cliente de otra tienda: elige un cliente de esta"_s},
        {"compra",
         [&] {
             compras.registrar(m_dueno, lacteosAlpura, {{pan, 1000, 300}}, u"credito"_s, {}, false);
         },
         u"Lácteos Alpura es proveedor de otra tienda: elige un proveedor de esta"_s},
    };
    for (const auto& r : rechazos) {
        SCOPED_TRACE(r.caso);
        const qint64 enBandeja = contar(u"SELECT COUNT(*) FROM bandeja_salida"_s);
        esperarError<ErrorArgumento>(r.hacer, r.mensaje);
        EXPECT_EQ(contar(u"SELECT COUNT(*) FROM bandeja_salida"_s), enBandeja);
    }
    // This store's own are served.
    EXPECT_EQ(aCredito(deLala).venta.clienteId.value_or(QString()), deLala);
    EXPECT_EQ(clientes.abonar(m_dueno, deLala, FormaPago::efectivo, 1000).monto, 1000);
    EXPECT_EQ(compras.registrar(m_dueno, lacteosLala, {{pan, 1000, 300}}, u"credito"_s, {}, false).proveedorId,
              lacteosLala);
}
