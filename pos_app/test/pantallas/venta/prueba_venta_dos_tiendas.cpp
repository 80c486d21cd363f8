// A till answered by two real stores in turn, by keys: at each, a scan sells the linked store's milk, and «Inventario»
// lists and counts that store's products alone.
#include "pantallas/venta/venta_por_teclas.h"

#include "pantallas/compras/renglon_lista.h"
#include "pantallas/inventario/pantalla_inventario.h"
#include "servidor_real.h"
#include "sync/caja_prueba.h"

namespace {

// The code both stores give their own milk.
const QString kLeche = u"7501055300075"_s;

struct CajaEnDosTiendas : VentaPorTeclas {
    // Linked to the store with a new code of it, the change of store accepted; the link's pass has run.
    void conectarA(ServidorReal& tienda) {
        ASSERT_TRUE(aguardar(e.estado().conectarServidor(tienda.codigo(), tienda.direccion(), {})));
        if (e.estado().vinculoPorConfirmar()) {
            ASSERT_TRUE(aguardar(e.estado().confirmarVinculo()));
        }
        ASSERT_FALSE(e.estado().errorSincronizacion()) << e.estado().errorSincronizacion()->toStdString();
    }
    void sincronizar() {
        ASSERT_TRUE(aguardar(e.estado().sincronizarAhora()));
        ASSERT_FALSE(e.estado().errorSincronizacion()) << e.estado().errorSincronizacion()->toStdString();
    }
    void ir(const QString& seccion) {
        auto* p = qobject_cast<PantallaPrincipal*>(r->pantalla());
        ASSERT_TRUE(p);
        p->ir(static_cast<int>(p->nombresSecciones().indexOf(seccion)));
        asentar();
    }

    // The milk scanned into the sale and charged by keys: the line as shown (the status line when none), and the
    // product the stored sale sold.
    std::pair<std::string, std::string> venderLeche() {
        ir(u"Ventas"_s);
        captura()->setFocus();
        captura(kLeche);
        const std::string renglon = renglones().value(0, aviso()).toStdString();
        pulsa(Qt::Key_F12);
        if (!dialogo(u"dialogoCobro"_s)) {
            return {renglon, {}};
        }
        escribe(u"100"_s);
        pulsa(Qt::Key_Return);
        const auto& vendida = venta->ultimaVenta();
        const QString producto = vendida ? e.bd([id = vendida->venta.id](Servicios&, db::BaseDatos& d) {
            return d.seleccionarUna(u"SELECT producto_id FROM venta_lineas WHERE venta_id = ?"_s, {id})
                .texto(u"producto_id"_s);
        })
                                         : QString();
        return {renglon, producto.toStdString()};
    }

    // «Inventario»: what it lists ("; " between the names), and which product the count opened by the code scanned
    // into its search is for.
    std::pair<std::string, std::string> inventario() {
        ir(u"Inventario"_s);
        auto* p = qobject_cast<PantallaInventario*>(qobject_cast<PantallaPrincipal*>(r->pantalla())->pantallaActual());
        EXPECT_TRUE(p);
        if (!p) {
            return {};
        }
        QSignalSpy cargada(p, &PantallaInventario::cargada);
        p->recargar();
        EXPECT_TRUE(esperarQue([&] { return cargada.count() > 0 && !p->cargando(); }));
        QStringList lista;
        for (RenglonLista* renglon : p->renglones()) {
            lista << renglon->titulo();
        }
        // A scan into the search: the code, Enter.
        auto* buscar = hijo<QLineEdit>(p, u"buscar"_s);
        buscar->setFocus();
        QTest::keyClick(buscar, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(buscar, kLeche);
        QTest::keyClick(buscar, Qt::Key_Return);
        QString contado;
        QDialog* conteo = nullptr;
        esperarQue([&] {
            conteo = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            return conteo || (!p->cargando() && p->renglones().size() > 1);
        });
        if (conteo) {
            contado = textoDe(conteo, u"nombre"_s);
            QApplication::setActiveWindow(conteo);
            QTest::keyClick(conteo->focusWidget(), Qt::Key_Escape);
            esperarQue([] { return !QApplication::activeModalWidget(); });
            QApplication::setActiveWindow(&r->raiz);
        }
        asentar();
        return {lista.join(u"; "_s).toStdString(), contado.toStdString()};
    }
};

} // namespace

TEST(VentaEnDosTiendas, CadaEscaneoVendeLaLecheDeLaTiendaVinculada) {
    ServidorReal a;
    ServidorReal b;
    // Store B's own till makes B's milk.
    QTemporaryDir dir;
    CajaPrueba deB(dir.filePath(u"de-b"_s));
    deB.sync().vincular(b.codigo(), u"Caja B"_s, b.base());
    const Sesion beto = deB.dueno(u"Beto"_s);
    const QString lala = deB.bd([&](db::BaseDatos& d) {
        return ServicioCatalogo(d).crearProducto(beto, u"Leche Lala"_s, 2500, {.codigoBarras = kLeche}).id;
    });
    deB.sync().sincronizar();

    // This till makes A's milk while linked to A, and sells it.
    CajaEnDosTiendas t;
    t.conectarA(a);
    const QString alpura = t.producto(u"Leche Alpura"_s, 2200, {.codigoBarras = kLeche}).id;
    const std::pair<std::string, std::string> alpuraVendida{"Leche Alpura | 1 \u00D7 $22.00 | $22.00",
                                                            alpura.toStdString()};
    EXPECT_EQ(t.venderLeche(), alpuraVendida);
    t.sincronizar();

    // Answered by B: the scan sells B's milk; «Inventario» lists B's products, and the scanned code counts B's milk.
    t.conectarA(b);
    const std::pair<std::string, std::string> lalaVendida{"Leche Lala | 1 \u00D7 $25.00 | $25.00", lala.toStdString()};
    EXPECT_EQ(t.venderLeche(), lalaVendida);
    const std::pair<std::string, std::string> soloLala{"Leche Lala", "Leche Lala"};
    EXPECT_EQ(t.inventario(), soloLala);
    t.sincronizar();

    // Home at A again: its own milk, the one this till made there.
    t.conectarA(a);
    EXPECT_EQ(t.venderLeche(), alpuraVendida);
    const auto [enA, contadaEnA] = t.inventario();
    EXPECT_NE(enA.find("Leche Alpura"), std::string::npos) << enA;
    EXPECT_EQ(enA.find("Leche Lala"), std::string::npos) << enA;
    EXPECT_EQ(contadaEnA, "Leche Alpura");
}
