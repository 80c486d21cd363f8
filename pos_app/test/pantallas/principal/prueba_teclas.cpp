#include "pantallas/ayuda_teclas.h"

#include "pantallas/clientes/renglon_cliente.h"
#include "pantallas/reportes/pantalla_reportes.h"
#include "widgets/filtro_campos.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOption>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

// A page or a dialog a shopkeeper reaches from the main screen, and the way there from "Ventas".
struct Paso {
    const char* nombre;
    std::function<void(TiendaTeclas&)> abrir;
};

using Ir = std::function<void(TiendaTeclas&)>;

// Where a step starts: a section of the bar, an entry of "Más", a page of the settings.
Ir seccion(const QString& nombre) {
    return [nombre](TiendaTeclas& t) { t.seccion(nombre); };
}
Ir mas(const QString& entrada) {
    return [entrada](TiendaTeclas& t) { enMas(t, entrada); };
}
Ir ajustes(const QString& entrada) {
    return [entrada](TiendaTeclas& t) { enAjustes(t, entrada); };
}
// Then a tab of the page, by its title.
Ir yPestana(Ir ir, const QString& titulo) {
    return [ir = std::move(ir), titulo](TiendaTeclas& t) {
        ir(t);
        pestana(t, titulo);
    };
}

// The step that goes there and presses, by keys, the buttons named in turn.
Paso pulsando(const char* nombre, Ir ir, std::initializer_list<QString> botones = {}) {
    return {nombre, [ir = std::move(ir), botones = QStringList(botones)](TiendaTeclas& t) {
                ir(t);
                for (const QString& boton : botones) {
                    pulsarTecla(t.visible(), boton);
                }
            }};
}

// The sale screen and the customers.
std::vector<Paso> pasosVentaYClientes() {
    const Ir clientes = seccion(u"Clientes"_s);
    return {
        // The sale screen.
        {"Elegir cliente (F3)", [](TiendaTeclas&) { tecla(Qt::Key_F3); }},
        {"Cobrar (F12)",
         [](TiendaTeclas& t) {
             teclear(TiendaTeclas::kCodigo);
             tecla(Qt::Key_Return);
             t.e.asentar();
             tecla(Qt::Key_F12);
         }},
        // Customers.
        pulsando("Nuevo cliente", clientes, {u"nuevoCliente"_s}),
        pulsando("Buscar cliente", clientes, {u"buscarCliente"_s}),
        {"Cuenta del cliente",
         [clientes](TiendaTeclas& t) {
             clientes(t);
             abrirFila<RenglonCliente>(t);
         }},
        {"Cambiar límite",
         [clientes](TiendaTeclas& t) {
             clientes(t);
             pulsarTecla(t.visible(), u"renglonCliente"_s);
             t.e.asentar();
             pulsarTecla(t.visible(), u"cambiarLimite"_s);
         }},
        pulsando("Recibir abono", clientes, {u"renglonCliente"_s, u"recibirAbono"_s}),
        pulsando("Editar cliente", clientes, {u"renglonCliente"_s, u"editarCliente"_s}),
    };
}

// The products and the stock.
std::vector<Paso> pasosProductos() {
    const Ir productos = seccion(u"Productos"_s);
    return {
        pulsando("Nuevo producto", productos, {u"nuevoProducto"_s}),
        pulsando("Nuevo con variantes", productos, {u"nuevoModelo"_s}),
        pulsando("Nuevo kit", productos, {u"nuevoKit"_s}),
        pulsando("Catálogo base", productos, {u"catalogoBase"_s}),
        pulsando("Editar producto", productos, {u"renglonProducto"_s}),
        pulsando("Promociones desde Productos", productos, {u"promociones"_s}),
        pulsando("Conteo físico", seccion(u"Inventario"_s), {u"renglon"_s}),
    };
}

// The pages of "Más" and their dialogs.
std::vector<Paso> pasosMas() {
    const Ir ventas = mas(u"ventasTurno"_s);
    const Ir caja = mas(u"caja"_s);
    return {
        pulsando("Ventas del turno", ventas),
        pulsando("Ticket de una venta", ventas, {u"renglonVenta"_s}),
        pulsando("Cancelar venta", ventas, {u"cancelar"_s}),
        pulsando("Caja y corte", caja),
        pulsando("Entrada de efectivo", caja, {u"entrada"_s}),
        pulsando("Retiro de efectivo", caja, {u"retiro"_s}),
        pulsando("Cerrar caja", caja, {u"cerrarCaja"_s}),
    };
}

// The purchases, the reports and the promotions.
std::vector<Paso> pasosComprasYReportes() {
    const Ir compras = mas(u"compras"_s);
    const Ir reportes = mas(u"reportes"_s);
    const Ir promociones = mas(u"promociones"_s);
    return {
        pulsando("Compras", compras),
        pulsando("Nueva compra", compras, {u"nuevaCompra"_s}),
        pulsando("Abonar a una compra", compras, {u"abonar"_s}),
        pulsando("Cancelar una compra", compras, {u"cancelar"_s}),
        pulsando("Nuevo proveedor", yPestana(compras, u"Proveedores"_s), {u"nuevoProveedor"_s}),
        pulsando("Nuevo proveedor desde la compra", compras, {u"nuevaCompra"_s, u"nuevoProveedor"_s}),
        pulsando("Comprar lo que falta", yPestana(compras, u"Por surtir"_s), {u"comprarTodos"_s}),
        pulsando("Reportes", reportes),
        {"Elegir fechas",
         [reportes](TiendaTeclas& t) {
             reportes(t);
             auto* pantalla = qobject_cast<PantallaReportes*>(t.visible());
             ASSERT_TRUE(pantalla);
             pantalla->elegirPeriodo(u"rango"_s);
         }},
        {"Kárdex",
         [inventario = yPestana(reportes, u"Inventario"_s)](TiendaTeclas& t) {
             inventario(t);
             QAbstractItemView* lista = nullptr;
             ASSERT_TRUE(esperarQue([&] {
                 lista = t.visible()->findChild<QWidget*>(u"pestanaInventario"_s)->findChild<QAbstractItemView*>();
                 return lista && lista->model() && lista->model()->rowCount() > 0;
             }));
             lista->setFocus(Qt::TabFocusReason);
             lista->setCurrentIndex(lista->model()->index(0, 0));
             QTest::keyClick(lista, Qt::Key_Return);
         }},
        pulsando("Promociones", promociones),
        pulsando("Nueva promoción", promociones, {u"nuevaPromocion"_s}),
        pulsando("Abrir cajón", mas(u"abrirCajon"_s)),
    };
}

// The settings and their pages.
std::vector<Paso> pasosConfiguracion() {
    const Ir nube = ajustes(u"nube"_s);
    const Ir usuarios = ajustes(u"usuarios"_s);
    return {
        pulsando("Configuración", mas(u"configuracion"_s)),
        pulsando("Mi negocio", ajustes(u"miNegocio"_s)),
        pulsando("Ticket y hardware", ajustes(u"ticketHardware"_s)),
        pulsando("Nube", nube),
        pulsando("Cuenta en la nube", nube, {u"abrirCuenta"_s}),
        pulsando("Servidor", ajustes(u"servidor"_s)),
        pulsando("Usuarios", usuarios),
        pulsando("Nuevo usuario", usuarios, {u"nuevoUsuario"_s}),
        pulsando("Editar usuario", usuarios, {u"renglonUsuario"_s}),
        pulsando("Impuesto adicional", ajustes(u"impuesto"_s)),
        pulsando("Apariencia", ajustes(u"apariencia"_s)),
        pulsando("Acerca de", ajustes(u"acercaDe"_s)),
    };
}

// Every page and dialog reachable from the main screen that keys and a scanner must get through.
const std::vector<Paso>& recorrido() {
    static const std::vector<Paso> pasos = [] {
        std::vector<Paso> todos;
        for (auto grupo : {pasosVentaYClientes, pasosProductos, pasosMas, pasosComprasYReportes, pasosConfiguracion}) {
            for (Paso& p : grupo()) {
                todos.push_back(std::move(p));
            }
        }
        return todos;
    }();
    return pasos;
}

// What the step opened: the dialog or popup over the window, else the page on top.
QWidget* abierto(TiendaTeclas& t) {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    if (QWidget* popup = QApplication::activePopupWidget()) {
        return popup;
    }
    return t.paginas().arriba();
}

// Opens the step's page or dialog over a fresh till; null (and a failure) when nothing opened.
QWidget* abrir(TiendaTeclas& t, const Paso& paso) {
    paso.abrir(t);
    t.e.asentar();
    QWidget* w = nullptr;
    EXPECT_TRUE(esperarQue([&] {
        w = abierto(t);
        return w && w->isVisible() && QApplication::focusWidget();
    })) << paso.nombre;
    vaciarEventos();
    return w;
}

// Runs `probar` over each step on a fresh till, with what the step opened; a step that opened nothing has failed in
// `abrir` and is not probed.
void enCadaPaso(const std::function<void(TiendaTeclas&, QWidget*)>& probar) {
    for (const Paso& paso : recorrido()) {
        SCOPED_TRACE(paso.nombre);
        TiendaTeclas t;
        if (QWidget* w = abrir(t, paso)) {
            probar(t, w);
        }
    }
}

// Closes it the usual way: Esc for a dialog, the back action for a page.
void cerrar(TiendaTeclas& t, QWidget* w) {
    QPointer<QWidget> cual(w);
    QWidget* foco = QApplication::focusWidget();
    if (w->isWindow()) {
        QTest::keyClick(foco ? foco : w, Qt::Key_Escape);
    } else {
        atras(foco ? foco : w);
    }
    EXPECT_TRUE(esperarQue([&] { return !cual || !cual->isVisible(); }));
    t.e.asentar();
    vaciarEventos();
    // As a window manager does: once a dialog has closed, the window under it is active again.
    if (!QApplication::activeWindow() || !QApplication::activeWindow()->isVisible()) {
        QApplication::setActiveWindow(t.r->raiz.window());
    }
    t.e.asentar();
    vaciarEventos();
}

// The Tab stops of the open page or dialog, from the one with the keyboard, once round.
QList<QWidget*> vueltaTab(int maximo = 120) {
    QList<QWidget*> vuelta;
    for (int i = 0; i < maximo; ++i) {
        QWidget* foco = QApplication::focusWidget();
        if (!foco) {
            break;
        }
        QTest::keyClick(foco, Qt::Key_Tab);
        QWidget* siguiente = QApplication::focusWidget();
        if (siguiente == foco) {
            continue; // a date goes through its day, month and year first
        }
        if (vuelta.contains(siguiente)) {
            break;
        }
        vuelta << siguiente;
    }
    return vuelta;
}

// The inputs of a page or dialog a person can type into or choose in, as they show.
QList<QWidget*> entradas(QWidget* w) {
    QList<QWidget*> lista;
    for (QWidget* h : w->findChildren<QWidget*>()) {
        if (esEntrada(h) && h->isVisible() && h->isEnabled() && h->window() == w->window() &&
            (h->focusPolicy() & Qt::TabFocus) && !h->focusProxy()) {
            lista << h;
        }
    }
    return lista;
}

// The field a scanner types into on that screen, where it has one: the sale's capture, the search of a list.
QLineEdit* campoDeEscaner(const QWidget* pantalla) {
    static const QHash<QString, QString> campos{{u"venta"_s, u"captura"_s},
                                                {u"productos"_s, u"buscar"_s},
                                                {u"inventario"_s, u"buscar"_s},
                                                {u"clientes"_s, u"buscar"_s},
                                                {u"nuevaCompra"_s, u"captura"_s}};
    const QString nombre = campos.value(pantalla->objectName());
    if (nombre.isEmpty()) {
        return nullptr;
    }
    QWidget* w = hijo<QWidget>(pantalla, nombre);
    if (auto* c = qobject_cast<Campo*>(w)) {
        return c->edicion();
    }
    return qobject_cast<QLineEdit*>(w);
}

// Whether `b` may follow `a` as the screen reads: on the same line further right, on a lower line, or in a column
// wholly to the right (the next card of a row of cards). Never back up or to the left.
bool despues(const QWidget* a, const QWidget* b) {
    const QRect ra(a->mapTo(a->window(), QPoint(0, 0)), a->size());
    const QRect rb(b->mapTo(b->window(), QPoint(0, 0)), b->size());
    const bool mismaLinea = rb.top() < ra.bottom() && ra.top() < rb.bottom();
    return mismaLinea ? rb.left() >= ra.left() : (rb.top() >= ra.top() || rb.left() > ra.right());
}

} // namespace

// Whenever a page or a dialog closes, the keyboard is back in the screen under it, in its capture or search field
// where it has one: a scanned code typed next lands there.
TEST(Teclas, AlCerrarCadaPaginaYDialogoElFocoVuelveAlCampoDeCaptura) {
    enCadaPaso([](TiendaTeclas& t, QWidget* w) {
        cerrar(t, w);
        QWidget* debajo = t.visible();
        QWidget* foco = t.r->raiz.window()->focusWidget();
        ASSERT_TRUE(foco) << "nada tiene el teclado";
        EXPECT_TRUE((foco->isVisible() && debajo->isAncestorOf(foco)) || foco == debajo)
            << describir(foco).toStdString();
        if (QLineEdit* captura = campoDeEscaner(debajo)) {
            EXPECT_EQ(foco, captura) << describir(foco).toStdString();
            captura->clear();
            teclear(u"7501"_s);
            EXPECT_EQ(captura->text(), u"7501"_s);
        }
    });
}

// Every page and dialog opens with the keyboard on something that shows it, ringed: one of its controls, or a scrolled
// content that is a stop of its own (a ticket, whose arrows scroll it). Never on the page itself, nor on a scrolled
// form whose fields are its stops: nothing shows the keyboard there and no key does anything.
TEST(Teclas, CadaPaginaYDialogoAbreConElTecladoEnUnControl) {
    enCadaPaso([](TiendaTeclas&, QWidget* w) {
        QWidget* foco = QApplication::focusWidget();
        ASSERT_TRUE(foco);
        EXPECT_TRUE(foco != w && w->isAncestorOf(foco) && (foco->focusPolicy() & Qt::TabFocus))
            << describir(foco).toStdString();
        QStringList dentro;
        if (qobject_cast<QAbstractScrollArea*>(foco)) {
            for (QWidget* h : foco->findChildren<QWidget*>()) {
                if (h->isVisible() && h->isEnabled() && (h->focusPolicy() & Qt::TabFocus) &&
                    !qobject_cast<QScrollBar*>(h)) {
                    dentro << describir(h);
                }
            }
        }
        EXPECT_TRUE(dentro.isEmpty()) << describir(foco).toStdString() << " tiene dentro "
                                      << dentro.join(u", "_s).toStdString();
    });
}

// Tab goes round every page and dialog reaching each of its inputs once, in the order they show, and every other
// thing that takes the keyboard: nothing needs the mouse.
TEST(Teclas, TabRecorreCadaPaginaYDialogoEnElOrdenDeLaPantalla) {
    enCadaPaso([](TiendaTeclas& t, QWidget* w) {
        const QList<QWidget*> vuelta = vueltaTab();
        QStringList textoVuelta;
        for (QWidget* v : vuelta) {
            textoVuelta << describir(v);
        }
        const QString detalle = textoVuelta.join(u"\n  "_s);
        for (QWidget* entrada : entradas(w)) {
            EXPECT_EQ(vuelta.count(entrada), 1) << describir(entrada).toStdString() << "\n  " << detalle.toStdString();
        }
        // In the order of the screen: the inputs of one round, from the first one on screen.
        QList<QWidget*> enVuelta;
        for (QWidget* v : vuelta) {
            if (esEntrada(v) && w->isAncestorOf(v)) {
                enVuelta << v;
            }
        }
        if (enVuelta.size() > 1) {
            qsizetype primero = 0;
            for (qsizetype i = 1; i < enVuelta.size(); ++i) {
                if (despues(enVuelta[i], enVuelta[primero])) {
                    primero = i;
                }
            }
            for (qsizetype i = 1; i < enVuelta.size(); ++i) {
                QWidget* a = enVuelta[(primero + i - 1) % enVuelta.size()];
                QWidget* b = enVuelta[(primero + i) % enVuelta.size()];
                EXPECT_TRUE(despues(a, b)) << describir(a).toStdString() << " -> " << describir(b).toStdString()
                                           << "\n  " << detalle.toStdString();
            }
        }
        // Whatever takes the keyboard is reached.
        for (QWidget* h : w->findChildren<QWidget*>()) {
            if (h->isVisible() && h->isEnabled() && (h->focusPolicy() & Qt::TabFocus) && !h->focusProxy() &&
                h->window() == w->window() && !qobject_cast<QAbstractScrollArea*>(h)) {
                EXPECT_TRUE(vuelta.contains(h))
                    << "Tab no llega a " << describir(h).toStdString() << "\n  " << detalle.toStdString();
            }
        }
        cerrar(t, w);
    });
}

// A focused button of any page or dialog takes Enter as it takes Space: it is pressed, once, and the key goes no
// further (to the dialog's default button, say). A key swallowed on the way without pressing it fails.
TEST(Teclas, EnterPulsaElBotonConFocoEnCadaPaginaYDialogo) {
    enCadaPaso([](TiendaTeclas&, QWidget* w) {
        const QList<QAbstractButton*> botones = w->window()->findChildren<QAbstractButton*>();
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
            if (!b->isVisible() || !b->isEnabled() || !(b->focusPolicy() & Qt::TabFocus) ||
                b->window() != w->window() || qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)) {
                continue;
            }
            // The button does nothing here: only whether Enter presses it counts.
            QObject::disconnect(b, &QAbstractButton::clicked, nullptr, nullptr);
            QObject::disconnect(b, &QAbstractButton::pressed, nullptr, nullptr);
            QObject::disconnect(b, &QAbstractButton::released, nullptr, nullptr);
            QObject::disconnect(b, &QAbstractButton::toggled, nullptr, nullptr);
            QSignalSpy pulsado(b, &QAbstractButton::clicked);
            QStringList otros;
            std::vector<QMetaObject::Connection> vigilancia;
            for (QAbstractButton* otro : botones) {
                if (otro != b) {
                    vigilancia.push_back(QObject::connect(otro, &QAbstractButton::clicked,
                                                          [&otros, otro] { otros << describir(otro); }));
                }
            }
            b->setFocus(Qt::TabFocusReason);
            // As a keyboard's key comes: accepted unless a widget on its way lets it pass.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(b, &enter);
            for (const auto& conexion : vigilancia) {
                QObject::disconnect(conexion);
            }
            EXPECT_EQ(pulsado.count(), 1) << describir(b).toStdString();
            EXPECT_TRUE(otros.isEmpty()) << describir(b).toStdString() << " pulsó también "
                                         << otros.join(u", "_s).toStdString();
        }
    });
}

// Enter in a form goes on to the next field as Tab does: the field reached comes into view where the form scrolls,
// and shows that it has the keyboard (a choice or a tick box with its ring), so what is typed next is seen going in.
TEST(Teclas, EnterLlevaAlSiguienteCampoALaVistaYMarcado) {
    int formularios = 0;
    enCadaPaso([&formularios](TiendaTeclas& t, QWidget* w) {
        if (!w->window()->property(kPropiedadEnterAvanza).toBool()) {
            return;
        }
        ++formularios;
        for (int i = 0; i < 60; ++i) {
            QWidget* foco = QApplication::focusWidget();
            const bool enCampo = qobject_cast<QLineEdit*>(foco) || qobject_cast<QComboBox*>(foco) ||
                                 qobject_cast<QAbstractSpinBox*>(foco) || qobject_cast<QCheckBox*>(foco);
            QWidget* siguiente = enCampo ? siguienteCampo(foco) : nullptr;
            if (!siguiente) {
                break;
            }
            QTest::keyClick(foco, Qt::Key_Return);
            ASSERT_EQ(QApplication::focusWidget(), siguiente) << describir(foco).toStdString();
            for (QWidget* p = siguiente->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
                if (auto* area = qobject_cast<QScrollArea*>(p)) {
                    const QRect donde(siguiente->mapTo(area->viewport(), QPoint(0, 0)), siguiente->size());
                    EXPECT_TRUE(area->viewport()->rect().contains(donde))
                        << describir(siguiente).toStdString() << " " << donde.y() << "+" << donde.height() << " en "
                        << area->viewport()->height();
                }
            }
            QStyleOption opcion;
            opcion.initFrom(siguiente);
            EXPECT_TRUE(opcion.state & QStyle::State_HasFocus) << describir(siguiente).toStdString();
            EXPECT_TRUE(opcion.state & QStyle::State_KeyboardFocusChange) << describir(siguiente).toStdString();
        }
        cerrar(t, w);
    });
    EXPECT_GE(formularios, 5);
}

// Esc leaves every page, wherever the keyboard is in it: where the page put it on opening, and on the last thing a
// Tab round reaches (a row of a list, a button of a card), as the back arrow does.
TEST(Teclas, EscSaleDeCadaPaginaDondeQuieraQueEsteElTeclado) {
    for (const Paso& paso : recorrido()) {
        for (const bool trasTab : {false, true}) {
            SCOPED_TRACE(std::string(paso.nombre) + (trasTab ? " (tras una vuelta de Tab)" : ""));
            TiendaTeclas t;
            QWidget* w = abrir(t, paso);
            if (!w || w->isWindow()) {
                break; // a dialog: its own Esc is its "Cancelar"
            }
            if (trasTab) {
                const QList<QWidget*> vuelta = vueltaTab();
                ASSERT_FALSE(vuelta.isEmpty());
                vuelta.last()->setFocus(Qt::TabFocusReason);
            }
            const QString donde = describir(QApplication::focusWidget());
            QPointer<QWidget> pagina(w);
            tecla(Qt::Key_Escape);
            t.e.asentar();
            EXPECT_TRUE(esperarQue([&] { return !pagina || !pagina->isVisible(); })) << donde.toStdString();
        }
    }
}
