#include "pantallas/ayuda_pantallas.h"

#include "dialogos/salir.h"
#include "widgets/adaptable.h"
#include "widgets/dialogo_busqueda.h"
#include "widgets/escaner.h"
#include "widgets/flujo.h"
#include "widgets/formato.h"
#include "widgets/paginas.h"
#include "widgets/segmentos.h"
#include "widgets/teclado.h"

#include <QDialog>
#include <QListWidget>
#include <QPointer>
#include <QSignalSpy>
#include <QVBoxLayout>

using namespace pos;
using namespace pos::app;
using namespace std::chrono_literals;

TEST(Formato, PesosACentavos) {
    const std::vector<std::pair<QString, std::optional<qint64>>> casos{
        {QStringLiteral("$ 1,234.5"), 123450},
        {QStringLiteral("1,5"), 1500}, // the comma separates thousands: 15 pesos
        {QStringLiteral("7\u00A0500"), 750000},
        {QStringLiteral("$1,000"), 100000},
        {QStringLiteral(" 7 . 5 "), 750},
        {QStringLiteral("12"), 1200},
        {QStringLiteral("0.05"), 5},
        {QStringLiteral("00.10"), 10},
        {QStringLiteral("0"), 0},
        {QStringLiteral("92233720368547758.07"), 9223372036854775807},
        {QStringLiteral("12."), std::nullopt},
        {QStringLiteral("-5"), std::nullopt},
        {QStringLiteral("."), std::nullopt},
        {QStringLiteral(".5"), std::nullopt},
        {QStringLiteral("7.505"), std::nullopt},
        {QStringLiteral("$"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("abc"), std::nullopt},
        {QStringLiteral("１２"), std::nullopt}, // digits other than ASCII
        {QStringLiteral("92233720368547758.08"), std::nullopt},
        {QStringLiteral("99999999999999999999"), std::nullopt},
    };
    for (const auto& [texto, esperado] : casos) {
        EXPECT_EQ(pesosACentavos(texto), esperado) << texto.toStdString();
    }
}

TEST(Formato, CantidadAMilesimas) {
    const std::vector<std::pair<QString, std::optional<qint64>>> casos{
        {QStringLiteral("1.5"), 1500},
        {QStringLiteral("0.250"), 250},
        {QStringLiteral("2"), 2000},
        {QStringLiteral(" 3 "), 3000},
        {QStringLiteral("0"), 0},
        {QStringLiteral("0.001"), 1},
        {QStringLiteral("10"), 10000},
        {QStringLiteral("9223372036854775.807"), 9223372036854775807},
        {QStringLiteral("1,5"), std::nullopt},
        {QStringLiteral("1."), std::nullopt},
        {QStringLiteral(".5"), std::nullopt},
        {QStringLiteral("1.2345"), std::nullopt},
        {QStringLiteral("1 000"), std::nullopt},
        {QStringLiteral("-1"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("9223372036854775.808"), std::nullopt},
        {QStringLiteral("99999999999999999999"), std::nullopt},
    };
    for (const auto& [texto, esperado] : casos) {
        EXPECT_EQ(cantidadAMilesimas(texto), esperado) << texto.toStdString();
    }
}

TEST(Formato, CantidadConUnidad) {
    EXPECT_EQ(cantidadConUnidad(0, QStringLiteral("pieza")), QStringLiteral("0 piezas"));
    EXPECT_EQ(cantidadConUnidad(1000, QStringLiteral("pieza")), QStringLiteral("1 pieza"));
    EXPECT_EQ(cantidadConUnidad(12500, QStringLiteral("pieza")), QStringLiteral("12.5 piezas"));
    EXPECT_EQ(cantidadConUnidad(1250, QStringLiteral("kg")), QStringLiteral("1.25 kg"));
    EXPECT_EQ(cantidadConUnidad(0, QStringLiteral("l")), QStringLiteral("0 l"));
}

TEST(Formato, CuentaEnSingularSoloParaUno) {
    const QString uno = QStringLiteral("venta");
    const QString varios = QStringLiteral("ventas");
    EXPECT_EQ(cuenta(0, uno, varios), QStringLiteral("0 ventas"));
    EXPECT_EQ(cuenta(1, uno, varios), QStringLiteral("1 venta"));
    EXPECT_EQ(cuenta(-1, uno, varios), QStringLiteral("-1 venta"));
    EXPECT_EQ(cuenta(2, uno, varios), QStringLiteral("2 ventas"));
    EXPECT_EQ(cuenta(11, uno, varios), QStringLiteral("11 ventas"));
}

TEST(Adaptable, CompactoPorDebajoDe600) {
    EXPECT_TRUE(esCompacto(599.9));
    EXPECT_FALSE(esCompacto(600.0));
    QWidget ventana;
    auto* hijo = new QWidget(&ventana);
    ventana.resize(599, 400);
    EXPECT_TRUE(esCompacto(hijo));
    ventana.resize(600, 400);
    EXPECT_FALSE(esCompacto(hijo));
}

TEST(Campos, PrefijoErrorYDinero) {
    QWidget ventana;
    auto* capa = new QVBoxLayout(&ventana);
    auto* fondo = new CampoDinero(QStringLiteral("fondo"), QStringLiteral("Fondo"), &ventana);
    auto* nombre = new Campo(QStringLiteral("nombre"), QStringLiteral("Nombre"), &ventana);
    nombre->ponerRegla(&requerido);
    nombre->ponerAyuda(QStringLiteral("Como sale en el ticket"));
    capa->addWidget(fondo);
    capa->addWidget(nombre);
    ventana.show();

    EXPECT_EQ(fondo->edicion()->prefijo(), QStringLiteral("$ "));
    QTest::keyClicks(fondo->edicion(), QStringLiteral("1,250.5"));
    EXPECT_EQ(fondo->texto(), QStringLiteral("1,250.5")); // the prefix is not part of the text
    EXPECT_EQ(fondo->centavos(), 125050);

    // The error takes the hint's place while it shows; typing clears it.
    EXPECT_FALSE(nombre->validar());
    EXPECT_EQ(errorDe(nombre), QStringLiteral("Obligatorio"));
    EXPECT_TRUE(hijo<QLabel>(nombre, QStringLiteral("error"))->isVisible());
    EXPECT_FALSE(hijo<QLabel>(nombre, QStringLiteral("ayuda"))->isVisible());
    QTest::keyClicks(nombre->edicion(), QStringLiteral("  "));
    EXPECT_EQ(errorDe(nombre), QString());
    EXPECT_TRUE(hijo<QLabel>(nombre, QStringLiteral("ayuda"))->isVisible());
    EXPECT_FALSE(nombre->validar()); // blank is empty
    QTest::keyClicks(nombre->edicion(), QStringLiteral("Ana"));
    EXPECT_TRUE(nombre->validar());

    // The scan button of a code field takes no room on the desktop.
    QString recibido;
    auto* escanear = new BotonEscanear([&](const QString& c) { recibido = c; }, true, &ventana);
    capa->addWidget(escanear);
    escanear->show();
    EXPECT_FALSE(escanear->isVisible());
    EXPECT_EQ(escanear->sizeHint(), QSize(0, 0));
}

// A field's hint and error lines lay its dialog out again only when one of them appears, goes or says something
// else: typing, which clears an error that is not there, lays out nothing.
TEST(Campos, TeclearSinLineasNoRehaceElDialogo) {
    QDialog dialogo;
    auto* capa = new QVBoxLayout(&dialogo);
    auto* nombre = new Campo(QStringLiteral("nombre"), QStringLiteral("Nombre"));
    capa->addWidget(nombre);
    dialogo.show();
    vaciarEventos();
    struct ContarDisposiciones : QObject {
        int veces = 0;
        bool eventFilter(QObject*, QEvent* evento) override {
            veces += evento->type() == QEvent::LayoutRequest ? 1 : 0;
            return false;
        }
    } disposiciones;
    dialogo.installEventFilter(&disposiciones);
    // Key by key, each with the layout requests it left: the toolkit merges those still queued into one.
    const auto teclear = [&](const QString& texto) {
        for (const QChar letra : texto) {
            QTest::keyClicks(nombre->edicion(), QString(letra));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        vaciarEventos();
    };
    teclear(QStringLiteral("Ana Garcia"));
    EXPECT_EQ(nombre->texto(), QStringLiteral("Ana Garcia"));
    EXPECT_EQ(disposiciones.veces, 0);

    // The same message again changes nothing; a line that appears, changes or goes lays the dialog out.
    nombre->ponerError(QStringLiteral("Obligatorio"));
    vaciarEventos();
    EXPECT_GT(disposiciones.veces, 0);
    disposiciones.veces = 0;
    nombre->ponerError(QStringLiteral("Obligatorio"));
    vaciarEventos();
    EXPECT_EQ(disposiciones.veces, 0);
    for (const auto& linea :
         {std::optional(QStringLiteral("Escribe el nombre completo, con sus apellidos")), std::optional<QString>()}) {
        nombre->ponerError(linea);
        vaciarEventos();
        EXPECT_GT(disposiciones.veces, 0);
        disposiciones.veces = 0;
    }
    nombre->ponerAyuda(QStringLiteral("Como sale en el ticket"));
    vaciarEventos();
    EXPECT_GT(disposiciones.veces, 0);
    disposiciones.veces = 0;
    teclear(QStringLiteral(" Ruiz"));
    EXPECT_EQ(disposiciones.veces, 0);
}

TEST(Campos, FlujoYEleccionSegmentada) {
    QWidget ventana;
    auto* flujo = new DisposicionFlujo(&ventana, 10, 6);
    for (int i = 0; i < 3; ++i) {
        auto* w = new QWidget;
        w->setFixedSize(100, 30);
        flujo->addWidget(w);
    }
    EXPECT_EQ(flujo->heightForWidth(320), 30); // one row: 100 + 10 + 100 + 10 + 100
    EXPECT_EQ(flujo->heightForWidth(250), 66); // two rows
    EXPECT_EQ(flujo->heightForWidth(100), 3 * 30 + 2 * 6);

    EleccionSegmentada eleccion(QStringLiteral("unidad"));
    eleccion.agregar(QStringLiteral("pieza"), QStringLiteral("Pieza"));
    eleccion.agregar(QStringLiteral("kg"), QStringLiteral("Kilo (granel)"));
    QSignalSpy elegido(&eleccion, &EleccionSegmentada::elegido);
    EXPECT_EQ(eleccion.valor(), QString());
    EXPECT_EQ(eleccion.focusProxy(), hijo<QAbstractButton>(&eleccion, QStringLiteral("opcion_pieza")));
    eleccion.elegir(QStringLiteral("kg"));
    EXPECT_EQ(eleccion.valor(), QStringLiteral("kg"));
    // The keyboard comes in on the chosen option.
    EXPECT_EQ(eleccion.focusProxy(), hijo<QAbstractButton>(&eleccion, QStringLiteral("opcion_kg")));
    EXPECT_EQ(elegido.count(), 0); // chosen by the program: not announced
    hijo<QAbstractButton>(&eleccion, QStringLiteral("opcion_pieza"))->click();
    EXPECT_EQ(eleccion.valor(), QStringLiteral("pieza"));
    ASSERT_EQ(elegido.count(), 1);
    EXPECT_EQ(elegido.at(0).at(0).toString(), QStringLiteral("pieza"));
    EXPECT_FALSE(hijo<QAbstractButton>(&eleccion, QStringLiteral("opcion_kg"))->isChecked());
    eleccion.elegir(QStringLiteral("otra"));
    EXPECT_EQ(eleccion.valor(), QString());
}

TEST(Mensajes, UnoALaVezConSuDuracion) {
    QWidget ventana;
    BarraMensajes barra(&ventana);
    ventana.resize(800, 600);
    ventana.show();
    auto* hijoVentana = new QWidget(&ventana);
    EXPECT_EQ(BarraMensajes::de(hijoVentana), &barra);
    EXPECT_FALSE(mostrarMensaje(nullptr, QStringLiteral("nadie")));

    EXPECT_TRUE(mostrarMensaje(hijoVentana, QStringLiteral("Primero")));
    EXPECT_EQ(barra.texto(), QStringLiteral("Primero"));
    EXPECT_EQ(barra.duracion(), kDuracionMensaje);
    EXPECT_LE(barra.geometry().bottom(), ventana.height());

    // A new message replaces the one shown, with its own time.
    barra.mostrar(QStringLiteral("Salida"), kDuracionSalir);
    EXPECT_EQ(barra.texto(), QStringLiteral("Salida"));
    EXPECT_EQ(barra.duracion(), kDuracionSalir);

    // With an action it stays until it is closed or replaced; the action closes it too.
    int copiado = 0;
    barra.mostrar(QStringLiteral("Guardado en /tmp/x.csv"), kDuracionExportar,
                  AccionMensaje{QStringLiteral("Copiar"), [&] { ++copiado; }});
    EXPECT_EQ(barra.duracion(), std::nullopt);
    EXPECT_TRUE(hijo<QAbstractButton>(&barra, QStringLiteral("cerrarMensaje"))->isVisible());
    hijo<QAbstractButton>(&barra, QStringLiteral("accionMensaje"))->click();
    EXPECT_EQ(copiado, 1);
    EXPECT_FALSE(barra.mostrando());

    barra.mostrar(QStringLiteral("Con cierre"), kDuracionMensaje, AccionMensaje{QStringLiteral("Copiar"), [] {}});
    hijo<QAbstractButton>(&barra, QStringLiteral("cerrarMensaje"))->click();
    EXPECT_FALSE(barra.mostrando());

    barra.mostrar(QStringLiteral("Breve"), 30ms);
    EXPECT_TRUE(esperarQue([&] { return !barra.mostrando(); }));
    EXPECT_FALSE(barra.isVisible());
    EXPECT_EQ(barra.texto(), QString());
}

TEST(Paginas, UnaPaginaSeCierraConAtrasYSobreviveAlCambioDeDebajo) {
    EntornoPrueba e;
    e.crearUsuarios();
    e.cargar();
    RaizPrueba r(e);
    ASSERT_TRUE(e.entrar(EntornoPrueba::kPinDueno));
    ASSERT_TRUE(aguardar(e.estado().abrirCaja(0)));
    ASSERT_EQ(r.inicio().regla(), Regla::principal);

    auto* pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("paginaPrueba"));
    auto* campoPagina = new QLineEdit(pagina);
    auto* capa = new QVBoxLayout(pagina);
    capa->addWidget(campoPagina);
    QPointer<QWidget> guardia(pagina);
    ASSERT_TRUE(abrirPagina(r.pantalla(), pagina));
    EXPECT_EQ(r.raiz.paginas().arriba(), pagina);
    EXPECT_TRUE(pagina->isVisible());
    EXPECT_FALSE(r.inicio().isVisible());
    campoPagina->setFocus();

    // The screen below is replaced (logging out): the page stays on top.
    e.estado().salir();
    ASSERT_EQ(r.inicio().regla(), Regla::entrar);
    EXPECT_TRUE(pagina->isVisible());

    // Back closes the page, not the screen under it: no exit hint.
    QSignalSpy cerrada(&r.raiz.paginas(), &PilaPaginas::cerrada);
    atras(campoPagina);
    EXPECT_EQ(cerrada.count(), 1);
    EXPECT_EQ(r.raiz.paginas().cuantas(), 0);
    EXPECT_EQ(r.mensaje(), QString());
    EXPECT_TRUE(r.pantalla()->isVisible());
    EXPECT_EQ(r.pantalla()->objectName(), QStringLiteral("entrar"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guardia.isNull());

    // A page in a window without a stack is not opened.
    QWidget suelta;
    QPointer<QWidget> huerfana(new QWidget);
    EXPECT_FALSE(abrirPagina(&suelta, huerfana));
    EXPECT_TRUE(huerfana.isNull());
}

TEST(Paginas, LoQueQuedaDebajoNoImponeSuAnchoMinimo) {
    // The screen below, in a wide form that needs 553 px, hidden under a page that fits in 500.
    QWidget ventana;
    auto* base = new QWidget;
    base->setMinimumWidth(553);
    auto* pila = new PilaPaginas(base);
    auto* capa = new QVBoxLayout(&ventana);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(pila);
    ventana.resize(1280, 720);
    ventana.show();
    procesarEventos();
    auto* pagina = new QWidget;
    pagina->setMinimumWidth(300);
    pila->abrir(pagina);
    procesarEventos();
    ventana.resize(500, 720);
    procesarEventos();
    EXPECT_EQ(ventana.width(), 500);
    EXPECT_EQ(pagina->width(), 500);
    // Back, the screen below asks for its room again.
    pila->cerrar(pagina);
    procesarEventos();
    EXPECT_GE(ventana.minimumSizeHint().width(), 553);
}

TEST(SalirConDobleAtras, SegundaAccionAntesDeDosSegundosTerminaElPrograma) {
    EntornoPrueba e;
    QWidget ventana;
    BarraMensajes barra(&ventana);
    auto* capa = new QVBoxLayout(&ventana);
    auto* pantalla = new QLineEdit;
    auto* marco = new SalirConDobleAtras(e.estado(), pantalla);
    capa->addWidget(marco);
    ventana.show();

    // Alt+Left, the Back key and the mouse's Back button are back actions; Esc and plain Left are not.
    QTest::keyClick(pantalla, Qt::Key_Escape);
    QTest::keyClick(pantalla, Qt::Key_Left);
    EXPECT_FALSE(barra.mostrando());

    atras(pantalla);
    EXPECT_EQ(barra.texto(), QStringLiteral("Toca atrás otra vez para salir de Quorvel POS"));
    EXPECT_EQ(barra.duracion(), kDuracionSalir);
    e.reloj().fijar(e.reloj().ahora() + 2s); // exactly two seconds: the hint again
    barra.ocultar();
    QTest::keyClick(pantalla, Qt::Key_Back);
    EXPECT_TRUE(barra.mostrando());
    EXPECT_TRUE(e.terminaciones().isEmpty());
    e.reloj().fijar(e.reloj().ahora() + 1999999us);
    QTest::mouseClick(pantalla, Qt::BackButton);
    EXPECT_EQ(e.terminaciones(), QList<int>{0});
}

TEST(SalirConDobleAtras, UnDialogoNoPasaLaAccionASuPantalla) {
    EntornoPrueba e;
    QWidget ventana;
    BarraMensajes barra(&ventana);
    auto* capa = new QVBoxLayout(&ventana);
    capa->addWidget(new SalirConDobleAtras(e.estado(), new QWidget));
    ventana.show();
    QDialog dialogo(&ventana);
    auto* campoDialogo = new QLineEdit(&dialogo);
    dialogo.show();
    atras(campoDialogo);
    EXPECT_FALSE(barra.mostrando());
    dialogo.close();
}

namespace {

// A search dialog over a fixed list of names: each search finds the names that hold the text.
class BusquedaDeNombres : public DialogoBusqueda<QString> {
public:
    BusquedaDeNombres(QWidget* padre, QStringList nombres)
        : DialogoBusqueda(
              padre, QStringLiteral("buscarNombre"), QStringLiteral("Nombre"), 360, QStringLiteral("Nombre"),
              [nombres](const QString& texto) {
                  std::vector<QString> hallados;
                  for (const QString& n : nombres) {
                      if (!texto.isEmpty() && n.contains(texto, Qt::CaseInsensitive)) {
                          hallados.push_back(n);
                      }
                  }
                  return QtFuture::makeReadyFuture(hallados);
              },
              [](const QString& n) { return std::pair(n, QString()); }) {
        agregarBoton(QStringLiteral("cerrar"), QStringLiteral("Cerrar"), false);
    }
};

} // namespace

// Tab from a search dialog's field goes to its results; while there are none (before the first key, or a search that
// found nothing) it goes straight on to the dialog's buttons: an empty list is no stop.
TEST(Teclado, UnaListaSinResultadosNoEsParadaDeTab) {
    instalarTabVisual();
    QWidget ventana;
    ventana.resize(800, 600);
    ventana.show();
    auto* d = new BusquedaDeNombres(&ventana, {QStringLiteral("Jamón de pavo"), QStringLiteral("Queso Oaxaca")});
    d->show();
    QApplication::setActiveWindow(d);
    ASSERT_TRUE(esperarQue([&] { return d->isActiveWindow(); }));
    QLineEdit* busqueda = campo(d, QStringLiteral("busqueda"))->edicion();
    auto* lista = hijo<QListWidget>(d, QStringLiteral("resultados"));
    const auto tabDesdeLaBusqueda = [&] {
        busqueda->setFocus(Qt::TabFocusReason);
        QTest::keyClick(busqueda, Qt::Key_Tab);
        return QApplication::focusWidget();
    };
    EXPECT_EQ(tabDesdeLaBusqueda()->objectName(), QStringLiteral("cerrar"));
    QTest::keyClicks(busqueda, QStringLiteral("Pan"));
    vaciarEventos();
    ASSERT_EQ(lista->count(), 0);
    EXPECT_FALSE(paradasTab(d).contains(lista));
    EXPECT_EQ(tabDesdeLaBusqueda()->objectName(), QStringLiteral("cerrar"));
    busqueda->setText(QStringLiteral("Queso"));
    ASSERT_TRUE(esperarQue([&] { return lista->count() == 1; }));
    EXPECT_EQ(tabDesdeLaBusqueda(), lista);
    d->reject();
}

// A scan made while the keyboard is on a search dialog's results or on its button goes on in the search field, which
// searches for that code alone: its digits went along the list, or nowhere, and its Enter chose the result marked.
TEST(Teclado, UnEscaneoFueraDeLaBusquedaVaAlCampo) {
    QWidget ventana;
    ventana.resize(800, 600);
    ventana.show();
    for (const QString& donde : {QStringLiteral("resultados"), QStringLiteral("cerrar")}) {
        SCOPED_TRACE(donde.toStdString());
        QPointer<BusquedaDeNombres> d =
            new BusquedaDeNombres(&ventana, {QStringLiteral("Jamón de pavo"), QStringLiteral("Queso 2")});
        d->show();
        QApplication::setActiveWindow(d);
        ASSERT_TRUE(esperarQue([&] { return d->isActiveWindow(); }));
        QLineEdit* busqueda = campo(d, QStringLiteral("busqueda"))->edicion();
        auto* lista = hijo<QListWidget>(d, QStringLiteral("resultados"));
        QTest::keyClicks(busqueda, QStringLiteral("o"));
        ASSERT_TRUE(esperarQue([&] { return lista->count() == 2; }));
        lista->setCurrentRow(1);
        hijo<QWidget>(d, donde)->setFocus(Qt::TabFocusReason);
        // Each key where the keyboard is then, as the window system sends it.
        for (const QChar ch : QStringLiteral("7501055363018")) {
            QTest::keyClick(QApplication::focusWidget(), QTest::asciiToKey(ch.toLatin1()));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        vaciarEventos();
        ASSERT_TRUE(d) << "el escaneo cerró el diálogo";
        EXPECT_FALSE(d->elegido().has_value());
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(busqueda->text(), QStringLiteral("7501055363018"));
        d->reject();
    }
    // The list's own keys stay its own: Down and Enter on it choose a result.
    QPointer<BusquedaDeNombres> d =
        new BusquedaDeNombres(&ventana, {QStringLiteral("Jamón de pavo"), QStringLiteral("Queso")});
    QSignalSpy elegido(d.data(), &QDialog::accepted);
    d->show();
    QApplication::setActiveWindow(d);
    ASSERT_TRUE(esperarQue([&] { return d->isActiveWindow(); }));
    QTest::keyClicks(campo(d, QStringLiteral("busqueda"))->edicion(), QStringLiteral("o"));
    auto* lista = hijo<QListWidget>(d, QStringLiteral("resultados"));
    ASSERT_TRUE(esperarQue([&] { return lista->count() == 2; }));
    lista->setCurrentRow(0);
    lista->setFocus(Qt::TabFocusReason);
    QTest::keyClick(lista, Qt::Key_Down);
    QTest::keyClick(lista, Qt::Key_Return);
    ASSERT_EQ(elegido.count(), 1);
    EXPECT_EQ(d ? d->elegido() : std::nullopt, std::optional(QStringLiteral("Queso")));
}
