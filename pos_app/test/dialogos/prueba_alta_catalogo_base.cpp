/*
 * Drives the base catalogue dialogs of a till as a user would: it types in fields, clicks rows and
 * buttons found by object name, and reads labels. The dialog functions return a future at once; a
 * test then fetches the visible dialog, works it, and waits for the future, which holds the new
 * product, or nothing when the dialog was closed. Searches, saving and picture downloads are
 * answered later, so the tests settle the till or wait for a condition before they check anything.
 * Prices in results are in cents and tax rates in hundredths of a percent, while the fields show
 * decimal text.
 */
#include "dialogos/imagenes_prueba.h"
#include "estado/servicios.h"
#include "pantallas/ayuda_dialogos.h"

#include "dialogos/alta_catalogo_base.h"
#include "dialogos/buscar_catalogo_base.h"
#include "sync/servidor_prueba.h"
#include "widgets/formato.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>

using namespace pos;
using namespace pos::app;

namespace {

// Each row stands for a case. The first code has 13 digits with a leading 0 and the second has 12
// digits without it. The first name gets its content appended on screen, "Leche entera" plus "1
// L", while the second already ends in it. The third carries the 16 % rate, and the last has a
// suggested rate that is no known code. The second and the last name no picture.
const QString kCatalogo = QStringLiteral("codigo,nombre,marca,contenido,categoria,iva_sugerido,imagen\n"
                                         "0750100000001,Leche entera,Lala,1 L,Lácteos,0,leche/1.jpg\n"
                                         "750100000002,Leche entera 1 L,Alpura,1 l,Lácteos,0,\n"
                                         "7501000000003,Frijoles bayos,La Sierra,560 g,Abarrotes,16,frijol/3.jpg\n"
                                         "7501000000004,Gansito,Marinela,,Pan dulce,raro,\n");

// A till with the base catalogue above, the owner logged in, the image service on loopback, and a window with a
// screen for the dialogs to open over.
class CatalogoBase : public ::testing::Test {
protected:
    // The server's address goes into the options before the till is built from them, and the users
    // exist before the owner logs in. The stored catalogue version is cleared before loading, so
    // this load starts with no version on record.
    void SetUp() override {
        OpcionesEntorno o;
        o.servidorImagenes = m_servidor.base(QString());
        m_entorno = std::make_unique<EntornoPrueba>(o);
        m_entorno->crearUsuarios();
        m_entorno->cargar();
        ASSERT_TRUE(m_entorno->entrar(EntornoPrueba::kPinDueno));
        m_entorno->bd([](Servicios& s, db::BaseDatos& datos) {
            datos.guardarConfig(kClaveVersionCatalogoBase, std::nullopt);
            s.catalogoBase.cargar(kCatalogo);
        });
        // The screen is a plain child with no layout around it, so its geometry is set by hand to
        // fill the window; a test that resizes the window must set it again.
        m_ventana.resize(1280, 720);
        m_pantalla = new QWidget(&m_ventana);
        m_pantalla->setGeometry(m_ventana.rect());
        m_ventana.show();
    }
    // The order matters: the screen goes first, with the dialogs it still owns, then the deletions
    // that closed dialogs left pending are run, and the till they refer to is destroyed last.
    // GoogleTest calls this even when an assertion in SetUp failed, and then the screen may still
    // be null, which delete accepts.
    void TearDown() override {
        m_ventana.hide();
        delete m_pantalla;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_entorno.reset();
    }

    EstadoApp& estado() { return m_entorno->estado(); }

    // The code must be one that kCatalogo holds, because the result of the lookup is dereferenced
    // at once.
    db::EntradaCatalogoBase entrada(const QString& codigo) {
        return *m_entorno->bd([codigo](Servicios& s) { return s.catalogoBase.buscar(codigo); });
    }

    // Finds a visible dialog of that type over the screen, so a test that opens the same type
    // twice closes the first before asking for the second.
    template <class D> D* dialogo() { return dialogoVisible<D>(m_pantalla); }

    // The names the search dialog lists, as "nombre | detalle".
    static QStringList filas(DialogoBuscarCatalogo* d) {
        QStringList r;
        // findChildren searches the whole tree below the dialog, so the rows are found however
        // deep the list nests them.
        for (auto* fila : d->findChildren<QWidget*>(QStringLiteral("resultado"))) {
            r << textoDe(fila, QStringLiteral("nombre")) + QStringLiteral(" | ") +
                     textoDe(fila, QStringLiteral("detalle"));
        }
        return r;
    }

    // Types into the search field and waits until the search for that text came back.
    void buscar(DialogoBuscarCatalogo* d, const QString& texto) {
        escribir(campo(d, QStringLiteral("busqueda")), texto);
        m_entorno->asentar();
        vaciarEventos();
    }

    // Members are destroyed in reverse order, so the server outlives the till that sends it
    // requests.
    ServidorPrueba m_servidor;
    std::unique_ptr<EntornoPrueba> m_entorno;
    QWidget m_ventana;
    QWidget* m_pantalla = nullptr;
};

} // namespace

// Follows one open dialog through several searches. Each new text replaces the rows of the
// previous one, and closing without choosing ends the future with no product.
TEST_F(CatalogoBase, LaBusquedaPorCodigoYPorTexto) {
    auto resultado = buscarEnCatalogoBase(m_pantalla, estado());
    auto* d = dialogo<DialogoBuscarCatalogo>();
    ASSERT_TRUE(d);
    EXPECT_EQ(textoDe(d, QStringLiteral("titulo")), QStringLiteral("Catálogo base"));
    EXPECT_EQ(textoDe(d, QStringLiteral("atribucion")), atribucionCatalogoBase());
    EXPECT_TRUE(textoDe(d, QStringLiteral("atribucion"))
                    .startsWith(QStringLiteral("Catálogo base con datos de Open Food Facts (")));
    EXPECT_EQ(campo(d, QStringLiteral("busqueda"))->findChild<QLabel*>(QStringLiteral("etiqueta"))->text(),
              QStringLiteral("Nombre, marca o código"));

    // Two letters that are no code list nothing, though they appear in names; the third searches names and brands.
    buscar(d, QStringLiteral("la"));
    EXPECT_TRUE(filas(d).isEmpty());
    buscar(d, QStringLiteral("lal"));
    // "lal" appears in no name; it matches the brand Lala, so the brand is searched too and one
    // row comes back.
    EXPECT_EQ(filas(d), QStringList{QStringLiteral("Leche entera 1 L | 0750100000001 · Lala")});
    buscar(d, QStringLiteral("leche"));
    // Both rows read "Leche entera 1 L" for different reasons: the first is name plus content, and
    // the second is the stored name alone, because its content "1 l" is already there apart from
    // the case of the letter.
    EXPECT_EQ(filas(d), (QStringList{QStringLiteral("Leche entera 1 L | 0750100000001 · Lala"),
                                     QStringLiteral("Leche entera 1 L | 750100000002 · Alpura")}));
    // A 12-digit code finds the entry stored with a leading 0, and a 13-digit code with a leading 0 the one
    // stored without it.
    buscar(d, QStringLiteral("750100000001"));
    EXPECT_EQ(filas(d), QStringList{QStringLiteral("Leche entera 1 L | 0750100000001 · Lala")});
    buscar(d, QStringLiteral("0750100000002"));
    EXPECT_EQ(filas(d), QStringList{QStringLiteral("Leche entera 1 L | 750100000002 · Alpura")});
    buscar(d, QStringLiteral("xy"));
    // The list held a row just before, so this also checks that a search without matches clears
    // it.
    EXPECT_TRUE(filas(d).isEmpty());

    pulsar(d, QStringLiteral("cerrar"));
    ASSERT_TRUE(aguardar(resultado));
    EXPECT_EQ(resultado.result(), std::nullopt);
}

// Goes the whole way from a search to a stored product. The future of the search stays open while
// the second dialog is worked, and it ends with the product that dialog registers.
TEST_F(CatalogoBase, ElegirUnaEntradaAbreProductoNuevoYLaDaDeAlta) {
    auto resultado = buscarEnCatalogoBase(m_pantalla, estado());
    auto* busqueda = dialogo<DialogoBuscarCatalogo>();
    ASSERT_TRUE(busqueda);
    buscar(busqueda, QStringLiteral("750100000001"));
    auto* lista = hijo<QListWidget>(busqueda, QStringLiteral("resultados"));
    ASSERT_EQ(lista->count(), 1);
    // A list view receives the mouse through its viewport, and visualItemRect gives the row in
    // viewport coordinates, so the click needs no mapping.
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, lista->visualItemRect(lista->item(0)).center());

    auto* d = dialogo<DialogoAltaCatalogo>();
    ASSERT_TRUE(d);
    EXPECT_FALSE(resultado.isFinished());
    EXPECT_EQ(textoDe(d, QStringLiteral("titulo")), QStringLiteral("Producto nuevo"));
    EXPECT_EQ(textoDe(d, QStringLiteral("codigo")), QStringLiteral("Código 0750100000001 · Lala · Lácteos"));
    EXPECT_EQ(campo(d, QStringLiteral("nombre"))->texto(), QStringLiteral("Leche entera 1 L"));
    EXPECT_EQ(textoDe(d, QStringLiteral("etiquetaIva")), QStringLiteral("IVA (sugerido; revísalo)"));
    auto* iva = hijo<QComboBox>(d, QStringLiteral("iva"));
    EXPECT_EQ(iva->currentText(), QStringLiteral("Tasa 0 %"));
    QStringList opciones;
    // Joins what the user reads with the value kept behind it, because the value is what reaches
    // the product: "Tasa 0 %" is stored as "0" and "Exento" as "exento".
    for (int i = 0; i < iva->count(); ++i) {
        opciones << iva->itemText(i) + QLatin1Char('=') + iva->itemData(i).toString();
    }
    EXPECT_EQ(opciones, (QStringList{QStringLiteral("16 %=16"), QStringLiteral("8 % (frontera)=8"),
                                     QStringLiteral("Tasa 0 %=0"), QStringLiteral("Exento=exento")}));
    EXPECT_FALSE(hijo<QCheckBox>(d, QStringLiteral("ieps"))->isChecked());
    EXPECT_EQ(hijo<QCheckBox>(d, QStringLiteral("ieps"))->text(),
              QStringLiteral("Lleva IEPS 8 % (alimentos de alta densidad calórica)"));
    // Percent mode with the store's margin.
    EXPECT_EQ(campo(d, QStringLiteral("ganancia"))->texto(),
              CalculadoraPrecio::porcentaje(estado().preferencias().gananciaPb));
    EXPECT_TRUE(hijo<QLabel>(d, QStringLiteral("mensaje"))->isHidden());

    // "Dar de alta" is always enabled; without a price the service answers, and everything typed stays.
    escribir(campo(d, QStringLiteral("nombre")), QStringLiteral("Leche Lala 1 L"));
    pulsar(d, QStringLiteral("darDeAlta"));
    // The refusal comes back from the service after the click, so the test waits for the label to
    // show instead of reading it straight away.
    ASSERT_TRUE(esperarQue([&] { return !hijo<QLabel>(d, QStringLiteral("mensaje"))->isHidden(); }));
    EXPECT_EQ(textoDe(d, QStringLiteral("mensaje")), QStringLiteral("Indica el precio"));
    EXPECT_EQ(campo(d, QStringLiteral("nombre"))->texto(), QStringLiteral("Leche Lala 1 L"));
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(campo(d, QStringLiteral("precio"))->error(), std::nullopt); // the field's own check does not run

    escribir(campo(d, QStringLiteral("ganancia")), QStringLiteral("30"));
    escribir(campo(d, QStringLiteral("costo")), QStringLiteral("10"));
    // In percent mode the cost gives the price: 10 plus 30 % is 13.00, and neither the 0 % rate
    // nor the unchecked IEPS adds to it.
    EXPECT_EQ(campo(d, QStringLiteral("precio"))->texto(), QStringLiteral("13.00"));
    pulsar(d, QStringLiteral("darDeAlta"));
    ASSERT_TRUE(aguardar(resultado));
    const auto producto = resultado.result();
    ASSERT_TRUE(producto);
    EXPECT_EQ(producto->nombre, QStringLiteral("Leche Lala 1 L"));
    // The product takes the code as the catalogue stores it, leading 0 included, although the
    // search was typed with 12 digits.
    EXPECT_EQ(producto->codigoBarras, QStringLiteral("0750100000001"));
    EXPECT_EQ(producto->precio, 1300);
    EXPECT_EQ(producto->costo, 1000);
    EXPECT_EQ(producto->tasaIva, QStringLiteral("0"));
    EXPECT_EQ(producto->tasaIepsPb, 0);
    EXPECT_EQ(producto->categoria, QStringLiteral("Lácteos"));
    const auto guardado =
        m_entorno->bd([](Servicios& s) { return s.catalogo.buscarPorCodigo(QStringLiteral("0750100000001")); });
    ASSERT_TRUE(guardado);
    EXPECT_EQ(guardado->id, producto->id);
    // The dialog stores no photo itself.
    EXPECT_EQ(m_entorno->bd([id = producto->id](Servicios& s) { return s.fotos.leer(id); }), std::nullopt);
}

// Changes one tax at a time and checks that the price follows at once, with no need to type the
// cost or the margin again.
TEST_F(CatalogoBase, ElIvaYElIepsRecalculanElPrecio) {
    auto resultado = altaDesdeCatalogoBase(m_pantalla, estado(), entrada(QStringLiteral("7501000000003")));
    auto* d = dialogo<DialogoAltaCatalogo>();
    ASSERT_TRUE(d);
    EXPECT_EQ(hijo<QComboBox>(d, QStringLiteral("iva"))->currentText(), QStringLiteral("16 %"));
    escribir(campo(d, QStringLiteral("ganancia")), QStringLiteral("30"));
    hijo<QCheckBox>(d, QStringLiteral("incluyeImpuestos"))->click(); // the cost before taxes
    escribir(campo(d, QStringLiteral("costo")), QStringLiteral("100"));
    // 100 plus 30 % is 130.00, and the 16 % IVA on it gives 150.80.
    EXPECT_EQ(campo(d, QStringLiteral("precio"))->texto(), QStringLiteral("150.80"));
    hijo<QCheckBox>(d, QStringLiteral("ieps"))->click();
    // IEPS is added first and IVA is charged on the sum: 130.00 × 1.08 = 140.40, and 140.40 × 1.16
    // = 162.864, shown as 162.86.
    EXPECT_EQ(campo(d, QStringLiteral("precio"))->texto(), QStringLiteral("162.86"));
    hijo<QCheckBox>(d, QStringLiteral("ieps"))->click();
    EXPECT_EQ(campo(d, QStringLiteral("precio"))->texto(), QStringLiteral("150.80"));
    auto* iva = hijo<QComboBox>(d, QStringLiteral("iva"));
    // The entry is chosen by its stored value and not by its text or position, so rewording or
    // reordering the options does not break this step.
    iva->setCurrentIndex(iva->findData(QStringLiteral("exento")));
    EXPECT_EQ(campo(d, QStringLiteral("precio"))->texto(), QStringLiteral("130.00"));
    EXPECT_EQ(textoDe(d, QStringLiteral("resumen")),
              QStringLiteral("Ganas $30.00 por pieza (30 % sobre lo que te cuesta)"));

    hijo<QCheckBox>(d, QStringLiteral("ieps"))->click();
    pulsar(d, QStringLiteral("darDeAlta"));
    ASSERT_TRUE(aguardar(resultado));
    ASSERT_TRUE(resultado.result());
    EXPECT_EQ(resultado.result()->tasaIva, QStringLiteral("exento"));
    EXPECT_EQ(resultado.result()->tasaIepsPb, 800);
    // Exempt from IVA but with IEPS, the price is 130.00 × 1.08 = 140.40, which is 14040 cents;
    // the rate of 8 % is held as 800.
    EXPECT_EQ(resultado.result()->precio, 14040);
}

// Two refusals by the service, a code already in use and a user without the permission. In both
// the dialog stays open with its message, and nothing is registered from it.
TEST_F(CatalogoBase, UnCodigoYaDadoDeAltaYUnCajeroSeQuedanEnElMensaje) {
    // The product that already holds the code has another name, and the refusal must quote that
    // name and not the catalogue's.
    m_entorno->bd([sesion = *estado().sesion()](Servicios& s) {
        OpcionesProducto o;
        o.codigoBarras = QStringLiteral("7501000000003");
        s.catalogo.crearProducto(sesion, QStringLiteral("Frijol de la casa"), 2500, o);
    });
    auto resultado = altaDesdeCatalogoBase(m_pantalla, estado(), entrada(QStringLiteral("7501000000003")));
    auto* d = dialogo<DialogoAltaCatalogo>();
    ASSERT_TRUE(d);
    escribir(campo(d, QStringLiteral("precio")), QStringLiteral("20"));
    pulsar(d, QStringLiteral("darDeAlta"));
    ASSERT_TRUE(esperarQue([&] { return !hijo<QLabel>(d, QStringLiteral("mensaje"))->isHidden(); }));
    EXPECT_EQ(textoDe(d, QStringLiteral("mensaje")),
              QStringLiteral("7501000000003 ya está dado de alta como Frijol de la casa"));
    vaciarEventos();
    capturar(d, QStringLiteral("producto_nuevo_con_mensaje"));
    // The refused price is still the text typed, "20", not reset or rewritten as "20.00".
    EXPECT_EQ(campo(d, QStringLiteral("precio"))->texto(), QStringLiteral("20"));
    pulsar(d, QStringLiteral("cancelar"));
    ASSERT_TRUE(aguardar(resultado));
    EXPECT_EQ(resultado.result(), std::nullopt);

    // A cashier who reaches the dialog reads the permission's sentence.
    estado().salir();
    ASSERT_TRUE(m_entorno->entrar(EntornoPrueba::kPinCajero));
    // The dialog opens for a cashier too; the permission is checked when the product is sent, so
    // the refusal appears in the message label.
    auto delCajero = altaDesdeCatalogoBase(m_pantalla, estado(), entrada(QStringLiteral("7501000000004")));
    d = dialogo<DialogoAltaCatalogo>();
    ASSERT_TRUE(d);
    // An unknown suggested code starts at the store's default rate.
    EXPECT_EQ(hijo<QComboBox>(d, QStringLiteral("iva"))->currentData().toString(),
              estado().preferencias().ivaPorOmision);
    escribir(campo(d, QStringLiteral("precio")), QStringLiteral("15"));
    pulsar(d, QStringLiteral("darDeAlta"));
    ASSERT_TRUE(esperarQue([&] { return !hijo<QLabel>(d, QStringLiteral("mensaje"))->isHidden(); }));
    EXPECT_EQ(textoDe(d, QStringLiteral("mensaje")),
              mensajeError(SinPermiso(Permiso::administrarCatalogo, QStringLiteral("Carla"))));
    EXPECT_TRUE(d->isVisible());
    d->reject();
    ASSERT_TRUE(aguardar(delCajero));
    // Looks in the catalogue itself, since a message alone would not prove that nothing was
    // written.
    EXPECT_EQ(m_entorno->bd([](Servicios& s) { return s.catalogo.buscarPorCodigo(QStringLiteral("7501000000004")); }),
              std::nullopt);
}

// Opens the dialog three times: with downloads off, with them on, and for an entry without a
// picture. What the server received tells whether a picture was asked for.
TEST_F(CatalogoBase, LaFotoSoloConDescargasYPorElDescargadorLimitado) {
    m_servidor.alRecibir([](const PeticionRecibida&) {
        RespuestaPrueba r;
        r.tipo = "image/jpeg";
        r.cuerpo = imagenCodificada(800, 600, "JPEG").toStdString();
        return r;
    });
    // The setting has to be saved before the dialog opens, so the test waits for its future first.
    ASSERT_TRUE(aguardar(estado().cambiarDescargaFotos(false)));
    altaDesdeCatalogoBase(m_pantalla, estado(), entrada(QStringLiteral("0750100000001")));
    auto* d = dialogo<DialogoAltaCatalogo>();
    ASSERT_TRUE(d);
    m_entorno->asentar();
    // To show that nothing is asked for, the till must first be at rest; checked too early, the
    // empty list could just mean that the request had not left yet.
    ASSERT_TRUE(esperarQue([&] { return estado().descargasActivas() == 0; }));
    EXPECT_TRUE(hijo<QLabel>(d, QStringLiteral("foto"))->isHidden());
    EXPECT_TRUE(m_servidor.peticiones().empty());
    d->reject();

    ASSERT_TRUE(aguardar(estado().cambiarDescargaFotos(true)));
    altaDesdeCatalogoBase(m_pantalla, estado(), entrada(QStringLiteral("0750100000001")));
    d = dialogo<DialogoAltaCatalogo>();
    ASSERT_TRUE(d);
    auto* foto = hijo<QLabel>(d, QStringLiteral("foto"));
    ASSERT_TRUE(esperarQue([&] { return !foto->isHidden(); }));
    EXPECT_FALSE(foto->pixmap().isNull());
    vaciarEventos();
    capturar(d, QStringLiteral("producto_nuevo_con_foto"));
    ASSERT_EQ(m_servidor.peticiones().size(), 1u);
    // The path ends in the value of the entry's picture column, "leche/1.jpg". The size is
    // asserted above before this element is read.
    EXPECT_EQ(m_servidor.peticiones()[0].ruta, "/images/products/leche/1.jpg");
    d->reject();
    // An entry without a picture asks for nothing.
    m_servidor.olvidarPeticiones();
    altaDesdeCatalogoBase(m_pantalla, estado(), entrada(QStringLiteral("750100000002")));
    d = dialogo<DialogoAltaCatalogo>();
    ASSERT_TRUE(d);
    m_entorno->asentar();
    ASSERT_TRUE(esperarQue([&] { return estado().descargasActivas() == 0; }));
    EXPECT_TRUE(hijo<QLabel>(d, QStringLiteral("foto"))->isHidden());
    EXPECT_TRUE(m_servidor.peticiones().empty());
}

// In a narrow window both dialogs stay inside it, nothing is wider than their content, and the register dialog's
// content scrolls. With QUORVEL_CAPTURAS set to a folder, each dialog is saved there as a picture to look at.
TEST_F(CatalogoBase, CabenEnUnaVentanaAngosta) {
    // Runs the checks shared by both dialogs at one window size, saves a picture under the given
    // name, and hands back the scroll area so that the caller can go on to scroll it.
    const auto revisar = [&](QDialog* d, const QString& nombre) {
        vaciarEventos();
        const QRect ventana = m_ventana.geometry();
        EXPECT_TRUE(ventana.contains(d->geometry())) << nombre.toStdString();
        auto* area = hijo<QScrollArea>(d, QStringLiteral("desplazamiento"));
        QWidget* contenido = area->widget();
        // The least width the content asks for is checked as well as the width it has, because a
        // squeezed content could fit the view and still have its texts cut.
        EXPECT_LE(contenido->minimumSizeHint().width(), area->viewport()->width()) << nombre.toStdString();
        EXPECT_LE(contenido->width(), area->viewport()->width()) << nombre.toStdString();
        // Direct children have their geometry in the content's own coordinates, so it compares
        // with the content's width without mapping. Hidden ones are skipped, as their geometry
        // need not be up to date.
        for (auto* hijoVisible : contenido->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (hijoVisible->isVisible()) {
                EXPECT_LE(hijoVisible->geometry().right(), contenido->width())
                    << hijoVisible->objectName().toStdString();
            }
        }
        capturar(d, nombre);
        return area;
    };
    struct Tamano {
        int ancho;
        int alto;
    };
    // One wide size and three narrow ones; 599 × 420 is the one low enough for the register dialog
    // to be required to scroll.
    for (const Tamano t : {Tamano{1280, 720}, Tamano{599, 720}, Tamano{599, 420}, Tamano{500, 600}}) {
        m_ventana.resize(t.ancho, t.alto);
        m_pantalla->setGeometry(m_ventana.rect());
        vaciarEventos();
        const QString sufijo = QStringLiteral("_%1x%2").arg(t.ancho).arg(t.alto);

        buscarEnCatalogoBase(m_pantalla, estado());
        auto* busqueda = dialogo<DialogoBuscarCatalogo>();
        ASSERT_TRUE(busqueda);
        buscar(busqueda, QStringLiteral("leche"));
        revisar(busqueda, QStringLiteral("catalogo_base") + sufijo);
        // Each dialog is closed before the next opens, so the lookup and the pictures concern one
        // dialog at a time.
        busqueda->reject();

        altaDesdeCatalogoBase(m_pantalla, estado(), entrada(QStringLiteral("0750100000001")));
        auto* alta = dialogo<DialogoAltaCatalogo>();
        ASSERT_TRUE(alta);
        escribir(campo(alta, QStringLiteral("costo")), QStringLiteral("18.50"));
        auto* area = revisar(alta, QStringLiteral("producto_nuevo") + sufijo);
        if (t.alto <= 420) {
            EXPECT_GT(area->verticalScrollBar()->maximum(), 0) << t.ancho << "x" << t.alto;
        }
        // Scrolled to its end, the last line of the content shows.
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        auto* atribucion = hijo<QLabel>(alta, QStringLiteral("atribucion"));
        // Maps the label's last row of pixels into the view; a y below the view's height means
        // that the end of the text is not cut off.
        const QPoint fin = atribucion->mapTo(area->viewport(), QPoint(0, atribucion->height() - 1));
        EXPECT_LT(fin.y(), area->viewport()->height());
        capturar(alta, QStringLiteral("producto_nuevo_fin") + sufijo);
        alta->reject();
        // Runs the pending deletions here, so dialogs closed at this size do not pile up under the
        // screen for the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
