#include "pantallas/ayuda_teclas.h"

#include "pantallas/enlace/mi_cuenta.h"
#include "pantallas/principal/pantalla_mas.h"
#include "pantallas/productos/pantalla_productos.h"
#include "pantallas/reportes/pantalla_reportes.h"
#include "pantallas/reportes/periodo_reportes.h"
#include "widgets/confirmacion.h"

#include "db/base_datos.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <thread>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

// A page that reads itself again after its dialog saved deletes the button that had the keyboard: the keyboard is not
// lost, the back action still leaves, and a scan then lands in the search of the list.
TEST(Teclas, TrasGuardarUnLimiteYVolverElEscaneoLlegaALaBusqueda) {
    TiendaTeclas t;
    t.seccion(u"Clientes"_s);
    auto* clientes = t.visible();
    pulsarTecla(clientes, u"renglonCliente"_s);
    t.e.asentar();
    pulsarTecla(t.visible(), u"cambiarLimite"_s);
    ASSERT_TRUE(alFrente());
    teclear(u"2000"_s);
    tecla(Qt::Key_Return);
    volverAVentana(t);
    ASSERT_TRUE(esperarQue([&] { return t.visible()->findChild<QWidget*>(u"cambiarLimite"_s); }));
    volverAVentana(t);
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_TRUE(t.visible()->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == t.visible());
    tecla(Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(esperarQue([&] { return !t.paginas().arriba(); }));
    teclear(TiendaTeclas::kCodigo);
    EXPECT_EQ(hijo<QLineEdit>(clientes, u"buscar"_s)->text(), TiendaTeclas::kCodigo);
}

// "Cancelar venta" rebuilds the shift's list under the keyboard: it stays on the page, and the back action leaves it.
TEST(Teclas, TrasCancelarUnaVentaElTecladoSigueEnLaPagina) {
    TiendaTeclas t;
    enMas(t, u"ventasTurno"_s);
    QWidget* pagina = t.visible();
    pulsarTecla(pagina, u"cancelar"_s);
    ASSERT_TRUE(alFrente());
    teclear(u"Error de captura"_s);
    tecla(Qt::Key_Return);
    volverAVentana(t);
    ASSERT_TRUE(esperarQue([&] {
        return pagina->findChild<QWidget*>(u"detalle"_s) && textoDe(pagina, u"detalle"_s).startsWith(u"Cancelada"_s);
    }));
    volverAVentana(t);
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_TRUE(pagina->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == pagina);
    tecla(Qt::Key_Left, Qt::AltModifier);
    EXPECT_TRUE(esperarQue([&] { return !t.paginas().arriba(); }));
}

// A supplier's payment by keys: Enter confirms it, and a text that is no amount is refused in place.
TEST(Teclas, ElAbonoAUnProveedorSeConfirmaConEnterYRechazaLoQueNoEsMonto) {
    TiendaTeclas t;
    const auto debe = [&t] { return t.e.bd([](Servicios& s) { return s.compras.cuentasPorPagar().at(0).total; }); };
    const qint64 antes = debe();
    enMas(t, u"compras"_s);
    pulsarTecla(t.visible(), u"abonar"_s);
    auto* d = alFrente();
    ASSERT_TRUE(d);
    teclear(u"abc"_s);
    tecla(Qt::Key_Return);
    vaciarEventos();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(errorDe(campo(d, u"texto"_s)), u"Escribe el monto del abono en pesos, por ejemplo 150.50"_s);
    tecla(Qt::Key_A, Qt::ControlModifier);
    teclear(u"10.50"_s);
    tecla(Qt::Key_Return);
    ASSERT_TRUE(esperarQue([&] { return !QApplication::activeModalWidget(); }));
    t.e.asentar();
    EXPECT_EQ(debe(), antes - 1050);
}

// The stock screen by keys: a scanned code and Enter open the count of the one product found; a count written with
// a comma is refused in place.
TEST(Teclas, ElEscaneoEnInventarioAbreElConteoYUnaComaSeExplica) {
    TiendaTeclas t;
    t.seccion(u"Inventario"_s);
    ASSERT_EQ(conFoco(), u"buscar"_s);
    teclear(TiendaTeclas::kCodigo);
    tecla(Qt::Key_Return);
    auto* d = alFrente();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->objectName(), u"dialogoConteo"_s);
    tecla(Qt::Key_A, Qt::ControlModifier);
    teclear(u"3,5"_s);
    tecla(Qt::Key_Return);
    vaciarEventos();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(errorDe(campo(d, u"contada"_s)),
              u"Escribe la cantidad contada con punto decimal y hasta tres decimales, por ejemplo 3.5"_s);
    tecla(Qt::Key_A, Qt::ControlModifier);
    teclear(u"3.5"_s);
    tecla(Qt::Key_Return);
    ASSERT_TRUE(esperarQue([&] { return !QApplication::activeModalWidget(); }));
    t.e.asentar();
    const qint64 existencia = t.e.bd(
        [](Servicios& s) { return s.inventario.existencia(s.catalogo.buscarPorCodigo(TiendaTeclas::kCodigo)->id); });
    EXPECT_EQ(existencia, 3500);
}

// Ctrl+S saves the pages with a save icon from any field, as their button does.
TEST(Teclas, CtrlSGuardaMiNegocioYElTicket) {
    TiendaTeclas t;
    enAjustes(t, u"miNegocio"_s);
    ASSERT_EQ(conFoco(), u"negocio"_s);
    tecla(Qt::Key_A, Qt::ControlModifier);
    teclear(u"Abarrotes Rosy"_s);
    tecla(Qt::Key_Tab);
    tecla(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(esperarQue([&] { return t.e.estado().configTicket().negocio == u"Abarrotes Rosy"_s; }));
    // Saved, the page goes, back to the settings menu.
    ASSERT_TRUE(esperarQue([&] { return t.visible()->objectName() == u"ajustes"_s; }));
    t.e.asentar();

    pulsarTecla(t.visible(), u"entrada_ticketHardware"_s);
    t.e.asentar();
    ASSERT_TRUE(tabHasta(u"conexion"_s));
    auto* conexion = qobject_cast<QComboBox*>(QApplication::focusWidget());
    ASSERT_TRUE(conexion);
    const int archivo = conexion->findData(kImpresoraArchivo);
    while (conexion->currentIndex() != archivo) {
        tecla(conexion->currentIndex() < archivo ? Qt::Key_Down : Qt::Key_Up);
    }
    // After choosing a shared path (and what a person's next key waits for), Tab reaches its field.
    vaciarEventos();
    tecla(Qt::Key_Tab);
    EXPECT_EQ(conFoco(), u"destino"_s);
    const QString ruta = t.e.carpeta() + u"/ticket.bin"_s;
    teclear(ruta);
    tecla(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(esperarQue([&] { return t.e.estado().configTicket().destino == ruta; }));
    EXPECT_EQ(t.e.estado().configTicket().tipoImpresora, kImpresoraArchivo);
}

// Tab follows the form as it stands: the price of a new product comes after its category, and after a component is
// added to a kit the keyboard goes on to the next step, not back to the kit's price.
TEST(Teclas, TabSigueElFormularioDeProductoYDeKit) {
    TiendaTeclas t;
    t.seccion(u"Productos"_s);
    pulsarTecla(t.visible(), u"nuevoProducto"_s);
    ASSERT_TRUE(alFrente());
    ASSERT_TRUE(tabHasta(u"categoria"_s));
    ASSERT_TRUE(tabHasta(u"precio"_s, 20));
    tecla(Qt::Key_Escape);
    volverAVentana(t);

    pulsarTecla(t.visible(), u"nuevoKit"_s);
    auto* kit = alFrente();
    ASSERT_TRUE(kit);
    teclear(u"Despensa"_s);
    ASSERT_TRUE(tabHasta(u"agregarProducto"_s));
    tecla(Qt::Key_Space);
    auto* busqueda = alFrente();
    ASSERT_TRUE(busqueda && busqueda != kit);
    teclear(u"Arroz"_s);
    auto* resultados = hijo<QListWidget>(busqueda, u"resultados"_s);
    ASSERT_TRUE(esperarQue([&] { return resultados->count() > 0; }));
    tecla(Qt::Key_Return); // into the list
    tecla(Qt::Key_Return); // the first one
    ASSERT_TRUE(esperarQue([&] { return kit->findChild<QWidget*>(u"componente"_s); }));
    if (!kit->isActiveWindow()) {
        QApplication::setActiveWindow(kit);
        vaciarEventos();
    }
    EXPECT_EQ(conFoco(), u"cantidad"_s);
    tecla(Qt::Key_Tab);
    EXPECT_EQ(conFoco(), u"quitar"_s);
    tecla(Qt::Key_Tab);
    EXPECT_EQ(conFoco(), u"agregarProducto"_s);
}

// The products' "…" menu is reached by Tab and opens with Enter, its entries then chosen with the arrows.
TEST(Teclas, ElMenuDeProductosSeAbreConTeclas) {
    TiendaTeclas t;
    t.seccion(u"Productos"_s);
    ASSERT_TRUE(tabHasta(u"masOpciones"_s));
    QStringList entradasMenu;
    QTimer::singleShot(0, [&] {
        QMenu* menu = nullptr;
        esperarQue([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; });
        if (menu) {
            for (QAction* a : menu->actions()) {
                if (a->isVisible()) {
                    entradasMenu << a->text();
                }
            }
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    });
    tecla(Qt::Key_Return);
    EXPECT_EQ(entradasMenu, QStringList({u"Importar CSV"_s, u"Quitar productos sin usar"_s}));
}

// Esc leaves the new purchase and the purchases, as it leaves the other pages.
TEST(Teclas, EscSaleDeComprasYDeLaNuevaCompra) {
    TiendaTeclas t;
    enMas(t, u"compras"_s);
    pulsarTecla(t.visible(), u"nuevaCompra"_s);
    ASSERT_EQ(t.visible()->objectName(), u"nuevaCompra"_s);
    ASSERT_EQ(conFoco(), u"captura"_s);
    tecla(Qt::Key_Escape);
    ASSERT_EQ(t.visible()->objectName(), u"pantallaCompras"_s);
    tecla(Qt::Key_Escape);
    EXPECT_EQ(t.paginas().arriba(), nullptr);
}

// The range picker takes a start date typed on the keyboard, at a person's pace (the same eight digits at a scanner's
// would be a code, which a date never takes).
TEST(Teclas, ElRangoDeFechasSeEscribe) {
    TiendaTeclas t;
    enMas(t, u"reportes"_s);
    auto* reportes = qobject_cast<PantallaReportes*>(t.visible());
    ASSERT_TRUE(reportes);
    reportes->elegirPeriodo(u"rango"_s);
    auto* fechas = alFrente<DialogoFechas>();
    ASSERT_TRUE(fechas);
    ASSERT_EQ(QApplication::focusWidget(), fechas->desde());
    quint64 ahora = 1'000'000;
    for (const QChar ch : u"20261201"_s) {
        ahora += 150;
        QKeyEvent presion(QEvent::KeyPress, QTest::asciiToKey(ch.toLatin1()), Qt::NoModifier, QString(ch));
        presion.setTimestamp(ahora);
        QApplication::sendEvent(QApplication::focusWidget(), &presion);
    }
    EXPECT_TRUE(esperarQue([&] { return fechas->desde()->date() == QDate(2026, 12, 1); }))
        << fechas->desde()->date().toString(Qt::ISODate).toStdString();
}

// Enter never picks a choice that cannot be undone: such a question starts on "Cancelar", and Enter in the password
// that deletes an account only takes the keyboard to "Cancelar".
TEST(Teclas, EnterNoEligeLoQueNoSeDeshace) {
    TiendaTeclas t;
    Confirmacion::olvidarRegistradas();
    bool respuesta = true;
    bool respondida = false;
    QPointer<Confirmacion> caja = Confirmacion::preguntarDestructiva(
        t.visible(), u"Restaurar respaldo"_s, u"Se pierde lo último."_s, u"Restaurar"_s, [&](bool si) {
            respuesta = si;
            respondida = true;
        });
    ASSERT_TRUE(caja);
    QApplication::setActiveWindow(caja);
    vaciarEventos();
    EXPECT_EQ(conFoco(), u"cancelar"_s);
    tecla(Qt::Key_Return);
    ASSERT_TRUE(esperarQue([&] { return respondida; }));
    EXPECT_FALSE(respuesta);
    volverAVentana(t);

    // Each question of the kind is one: dropping a user from its page, asked by keys.
    enAjustes(t, u"usuarios"_s);
    pulsarTecla(t.visible(), u"darDeBaja"_s);
    auto* baja = alFrente<Confirmacion>();
    ASSERT_TRUE(baja);
    EXPECT_EQ(conFoco(), u"cancelar"_s);
    tecla(Qt::Key_Return);
    volverAVentana(t);
    EXPECT_EQ(t.e.bd([](Servicios&, db::BaseDatos& datos) {
        return datos.seleccionarUna(u"SELECT COUNT(*) FROM usuarios WHERE activo = 1"_s).valor(0).aEntero();
    }),
              3);
    ASSERT_FALSE(Confirmacion::registradas().isEmpty());
    EXPECT_TRUE(Confirmacion::registradas().back().destructiva);

    QString borrada;
    QPointer<DialogoBorrarCuenta> cuenta =
        new DialogoBorrarCuenta(t.visible(), [&](const QString& clave) { borrada = clave; });
    cuenta->open();
    QApplication::setActiveWindow(cuenta);
    vaciarEventos();
    teclear(u"secreta88"_s);
    tecla(Qt::Key_Return);
    vaciarEventos();
    ASSERT_TRUE(cuenta && cuenta->isVisible());
    EXPECT_EQ(borrada, QString());
    EXPECT_EQ(conFoco(), u"cancelar"_s);
    tecla(Qt::Key_Escape);
}

// A second "Importar CSV" while one runs says so instead of doing nothing.
TEST(Teclas, UnaSegundaImportacionDiceQueYaHayUna) {
    TiendaTeclas t;
    t.seccion(u"Productos"_s);
    auto* productos = qobject_cast<PantallaProductos*>(t.visible());
    ASSERT_TRUE(productos);
    const QString ruta = t.e.carpeta() + u"/productos.csv"_s;
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("codigo,nombre,precio\n7700001,Jabón,12.50\n");
    f.close();
    t.e.plataforma().siguienteArchivo(ruta);
    Confirmacion::olvidarRegistradas();
    Confirmacion::siguienteRespuesta(true);
    // The database is held busy, so that the first import is still running when the second is asked for.
    std::atomic<bool> soltar = false;
    auto ocupada = t.e.estado().bd([&soltar](Servicios&) {
        while (!soltar) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    QAction* importar = productos->menuOpciones()->findChild<QAction*>(u"importarCsv"_s);
    ASSERT_TRUE(importar);
    importar->trigger();
    auto* avance = hijo<QWidget>(productos, u"avanceImportacion"_s);
    ASSERT_TRUE(esperarQue([&] { return avance->isVisible(); }));
    importar->trigger();
    EXPECT_EQ(t.r->mensaje(), u"Ya se está importando un archivo: espera a que termine"_s);
    soltar = true;
    aguardar(ocupada);
    EXPECT_TRUE(esperarQue([&] { return !avance->isVisible(); }));
    t.e.asentar();
}

// Flat and icon buttons show where the keyboard is: the one with the focus is drawn differently from itself without.
TEST(Teclas, LosBotonesPlanosYDeIconoMuestranElFoco) {
    TiendaTeclas t;
    const auto cambiaConElFoco = [&t](QAbstractButton* boton) {
        t.visible()->setFocus(Qt::OtherFocusReason);
        vaciarEventos();
        const QImage sinFoco = boton->grab().toImage();
        boton->setFocus(Qt::OtherFocusReason);
        vaciarEventos();
        EXPECT_TRUE(boton->hasFocus());
        return boton->grab().toImage() != sinFoco;
    };
    enMas(t, u"ventasTurno"_s);
    auto* atras = hijo<QAbstractButton>(t.visible(), u"atras"_s); // an icon on the header
    ASSERT_TRUE(atras);
    EXPECT_TRUE(cambiaConElFoco(atras));
    t.paginas().cerrar(t.visible());
    vaciarEventos();
    auto* cerrarSesion = hijo<QPushButton>(t.visible(), u"cerrarSesion"_s); // a flat text button
    ASSERT_TRUE(cerrarSesion && cerrarSesion->isFlat());
    EXPECT_TRUE(cambiaConElFoco(cerrarSesion));
    // The section chosen on the rail too, already marked as chosen.
    auto* mas = hijo<QAbstractButton>(hijo<QWidget>(t.principal(), u"riel"_s), u"destino_mas"_s);
    ASSERT_TRUE(mas && mas->isChecked());
    EXPECT_TRUE(cambiaConElFoco(mas));
}

// The main action's filled button with the keyboard shows its ring inside its face, with the face on both sides of
// it: a ring at the face's edge is drawn against the window's own light colour and cannot be told from no ring.
TEST(Teclas, ElBotonPrincipalConFocoMuestraSuAnilloDentroDeSuCara) {
    TiendaTeclas t;
    enMas(t, u"compras"_s);
    auto* boton = hijo<QPushButton>(t.visible(), u"nuevaCompra"_s);
    ASSERT_TRUE(boton && boton->isVisible());
    boton->setFocus(Qt::TabFocusReason);
    vaciarEventos();
    ASSERT_TRUE(boton->hasFocus());
    const QImage imagen = boton->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor cara = boton->palette().color(QPalette::Button);
    const QColor anillo = boton->palette().color(QPalette::ButtonText);
    const auto parecido = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40;
    };
    // Along the middle line from the left edge, well before the label: the face, the ring, the face again.
    int tramo = 0;
    for (int x = 0; x < 12 && tramo < 3; ++x) {
        const QColor c = imagen.pixelColor(x, imagen.height() / 2);
        if ((tramo == 0 || tramo == 2) && parecido(c, cara)) {
            ++tramo;
        } else if (tramo == 1 && parecido(c, anillo)) {
            ++tramo;
        }
    }
    EXPECT_EQ(tramo, 3);
}
