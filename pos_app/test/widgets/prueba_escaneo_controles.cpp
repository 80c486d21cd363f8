// A scan that lands on a control that takes no text (a closed list, a number, a date, a time, a tick box, a group of
// options, a slider, a row of tabs, a button) changes and presses nothing there, whatever window opens under it and
// whatever keys end it; the window says so, naming the control as a person sees it, without covering the dialog's
// buttons or what is marked. A search field searches for the code alone. A person's keys act as always. Key events
// carry their times: a scanner's 3 ms apart, a person's hundreds.
#include "pantallas/ajustes/dialogo_tema.h"
#include "pantallas/ayuda_pantallas.h"
#include "pantallas/ayuda_teclas.h"

#include "widgets/campos.h"
#include "widgets/dialogo_catalogo.h"
#include "widgets/escaner.h"
#include "widgets/filtro_campos.h"
#include "widgets/mensajes.h"
#include "widgets/teclado.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QSpontaneKeyEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <functional>
#include <thread>

using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

constexpr quint64 kLector = 3;
constexpr quint64 kPersona = 300;

// Keys sent with their times to whatever has the keyboard at each key, as the window system sends them.
struct Teclas : TeclasConTiempo {
    void digitos(const QString& codigo, quint64 pausa = kLector) {
        for (const QChar ch : codigo) {
            tecla(QTest::asciiToKey(ch.toLatin1()), QString(ch), pausa);
        }
    }
    // The code's digits and the Enter a scanner sends after them.
    void escanear(const QString& codigo) {
        digitos(codigo);
        tecla(Qt::Key_Return, u"\r"_s, kLector);
    }
};

// The program's own key filters, as the window installs them: Enter presses a focused button, Tab goes in screen
// order, and the scan rule comes first.
void instalarFiltros() {
    instalarEnterEnBotones();
    instalarTabVisual();
    instalarFiltroCampos();
}

QString barraDe(const QWidget* w) {
    const auto* barra = w->findChild<BarraMensajes*>(QString(), Qt::FindDirectChildrenOnly);
    return barra && barra->mostrando() ? barra->texto() : QString();
}

QString ignorado(const QString& nombre, const QString& codigo) {
    return u"«"_s + nombre + u"» no acepta códigos de barras: se ignoró el código "_s + codigo;
}

// The times of the keys that reached the widgets it watches, after the program's filters.
struct TeclasRecibidas : QObject {
    QList<quint64> tiempos;
    bool eventFilter(QObject*, QEvent* evento) override {
        if (evento->type() == QEvent::KeyPress) {
            tiempos << static_cast<QKeyEvent*>(evento)->timestamp();
        }
        return false;
    }
};

void activar(QWidget* ventana, QWidget* control) {
    ventana->show();
    QApplication::setActiveWindow(ventana);
    control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(esperarQue([&] { return control->hasFocus(); }));
}

} // namespace

// Each kind of control with the keyboard on it: a scan (ended with Enter, or with no key after it, as a scanner set so
// sends it) leaves it as it was before the first digit, and the window names it by its label, its form's label, its
// text or its tab. The type-ahead of a closed list does not take the code's first digit («IVA» stays at 16 %). A
// person's key on the same control acts at once after.
TEST(EscaneoEnControles, UnEscaneoNoCambiaElControlYUnaPersonaSi) {
    instalarFiltros();
    const QString codigo = u"8000000000019"_s;
    struct Caso {
        const char* tipo;
        QString nombre; // as the message names it
        std::function<QWidget*(QWidget* ventana)> armar;
        std::function<QString(QWidget*)> estado;
        // A person's key, and the state it leaves.
        std::function<void(Teclas&)> persona;
        QString tras;
    };
    const auto conEtiqueta = [](QWidget* ventana, const QString& texto, QWidget* control) {
        auto* etiqueta = new QLabel(texto, ventana);
        etiqueta->setBuddy(control);
        ventana->layout()->addWidget(etiqueta);
        ventana->layout()->addWidget(control);
        return control;
    };
    const Caso casos[] = {
        {"lista cerrada", u"IVA"_s,
         [&](QWidget* v) {
             auto* lista = new QComboBox;
             lista->addItems({u"16 %"_s, u"8 % (frontera)"_s, u"0 %"_s, u"Exento"_s});
             return conEtiqueta(v, u"IVA"_s, lista);
         },
         [](QWidget* w) { return qobject_cast<QComboBox*>(w)->currentText(); },
         [](Teclas& t) { t.tecla(Qt::Key_8, u"8"_s, kPersona); }, u"8 % (frontera)"_s},
        {"número", u"Copias"_s,
         [](QWidget* v) {
             auto* numero = new QSpinBox;
             numero->setRange(0, 99);
             numero->setValue(2);
             auto* forma = new QFormLayout;
             forma->addRow(u"Copias"_s, numero);
             static_cast<QVBoxLayout*>(v->layout())->addLayout(forma);
             return numero;
         },
         [](QWidget* w) { return QString::number(qobject_cast<QSpinBox*>(w)->value()); },
         [](Teclas& t) {
             t.tecla(Qt::Key_A, u"a"_s, kPersona, Qt::ControlModifier);
             t.tecla(Qt::Key_7, u"7"_s, kPersona);
         },
         u"7"_s},
        {"fecha", u"Desde"_s,
         [&](QWidget* v) {
             auto* fecha = new QDateEdit(QDate(2025, 3, 7));
             fecha->setDisplayFormat(u"dd/MM/yyyy"_s);
             return conEtiqueta(v, u"Desde"_s, fecha);
         },
         [](QWidget* w) { return qobject_cast<QDateEdit*>(w)->date().toString(Qt::ISODate); },
         [](Teclas& t) { t.tecla(Qt::Key_Up, QString(), kPersona); }, u"2025-03-08"_s},
        {"hora", u"Hora del corte"_s,
         [&](QWidget* v) {
             auto* hora = new QTimeEdit(QTime(9, 30));
             hora->setDisplayFormat(u"HH:mm"_s);
             return conEtiqueta(v, u"Hora del corte"_s, hora);
         },
         [](QWidget* w) { return qobject_cast<QTimeEdit*>(w)->time().toString(u"HH:mm"_s); },
         [](Teclas& t) { t.tecla(Qt::Key_Up, QString(), kPersona); }, u"10:30"_s},
        {"casilla", u"Imprimir al cobrar"_s,
         [](QWidget* v) {
             auto* casilla = new QCheckBox(u"Imprimir al cobrar"_s);
             v->layout()->addWidget(casilla);
             return casilla;
         },
         [](QWidget* w) { return QString::number(qobject_cast<QCheckBox*>(w)->isChecked()); },
         [](Teclas& t) { t.tecla(Qt::Key_Space, u" "_s, kPersona); }, u"1"_s},
        {"opciones", u"Efectivo"_s,
         [](QWidget* v) {
             auto* efectivo = new QRadioButton(u"Efectivo"_s);
             auto* tarjeta = new QRadioButton(u"Tarjeta"_s);
             tarjeta->setObjectName(u"tarjeta"_s);
             efectivo->setChecked(true);
             v->layout()->addWidget(efectivo);
             v->layout()->addWidget(tarjeta);
             return efectivo;
         },
         [](QWidget* w) {
             return w->parentWidget()->findChild<QRadioButton*>(u"tarjeta"_s)->isChecked() ? u"Tarjeta"_s
                                                                                           : u"Efectivo"_s;
         },
         [](Teclas& t) { t.tecla(Qt::Key_Down, QString(), kPersona); }, u"Tarjeta"_s},
        {"deslizador", u"Brillo"_s,
         [&](QWidget* v) {
             auto* brillo = new QSlider(Qt::Horizontal);
             brillo->setRange(0, 10);
             brillo->setValue(5);
             return conEtiqueta(v, u"Brillo"_s, brillo);
         },
         [](QWidget* w) { return QString::number(qobject_cast<QSlider*>(w)->value()); },
         [](Teclas& t) { t.tecla(Qt::Key_Right, QString(), kPersona); }, u"6"_s},
        {"pestañas", u"Ventas"_s,
         [](QWidget* v) {
             auto* pestanas = new QTabWidget;
             pestanas->addTab(new QLabel(u"Hoy"_s), u"Ventas"_s);
             pestanas->addTab(new QLabel(u"IVA"_s), u"Impuestos"_s);
             v->layout()->addWidget(pestanas);
             pestanas->tabBar()->setFocusPolicy(Qt::StrongFocus);
             return pestanas->tabBar();
         },
         [](QWidget* w) { return QString::number(qobject_cast<QTabBar*>(w)->currentIndex()); },
         [](Teclas& t) { t.tecla(Qt::Key_Right, QString(), kPersona); }, u"1"_s},
    };
    for (const Caso& caso : casos) {
        for (const bool conEnter : {true, false}) {
            SCOPED_TRACE(std::string(caso.tipo) + (conEnter ? ", con Enter" : ", sin tecla final"));
            QDialog ventana;
            ventana.setWindowTitle(u"Ventana de prueba"_s);
            new QVBoxLayout(&ventana);
            QWidget* control = caso.armar(&ventana);
            ventana.resize(360, 320);
            activar(&ventana, control);
            const QString antes = caso.estado(control);
            Teclas teclas;
            if (conEnter) {
                teclas.escanear(codigo);
                vaciarEventos();
            } else {
                teclas.digitos(codigo);
                // The scan is known once no key follows for longer than a scanner pauses.
                EXPECT_TRUE(esperarQue([&] { return !barraDe(&ventana).isEmpty(); }, 3000));
            }
            EXPECT_EQ(caso.estado(control).toStdString(), antes.toStdString());
            EXPECT_TRUE(control->hasFocus());
            EXPECT_EQ(barraDe(&ventana).toStdString(), ignorado(caso.nombre, codigo).toStdString());
            // A person's key a moment later.
            caso.persona(teclas);
            EXPECT_TRUE(esperarQue([&] { return caso.estado(control) == caso.tras; }))
                << caso.estado(control).toStdString();
        }
    }
}

// The burst goes on across a window change: half the code typed into the till's field, the other half (and its
// Enter) into the dialog that the first half opened, with the keyboard on its default button or in its field that
// takes no codes. Nothing is pressed; the dialog, or its field, says why, and the till's field keeps nothing of the
// code. A person's Enter then presses the button.
TEST(EscaneoEnControles, UnaVentanaQueSeAbreEnMedioNoPartePorLaMitadElEscaneo) {
    instalarFiltros();
    const QString codigo = u"7501055363018"_s;
    struct Caso {
        bool enElCampo;
        // That many digits come after the dialog shows and before it gets the keyboard: the window under it never gets
        // them. They go as far as the question whether they are a shortcut, or (as some window systems do) nowhere.
        int perdidas;
        bool preguntadas;
    };
    for (const auto& [enElCampo, perdidas, preguntadas] :
         {Caso{false, 0, false}, Caso{true, 0, false}, Caso{false, 3, true}, Caso{false, 6, false},
          Caso{true, 6, false}}) {
        SCOPED_TRACE(enElCampo ? "en su campo" : "en su botón");
        SCOPED_TRACE(perdidas);
        // What the program can know of the code: all but what never reached it.
        const QString visto = preguntadas ? codigo : codigo.left(6) + codigo.mid(6 + perdidas);
        QWidget principal;
        principal.setWindowTitle(u"Caja"_s);
        auto* captura = new QLineEdit(&principal);
        new QVBoxLayout(&principal);
        principal.layout()->addWidget(captura);
        principal.resize(400, 300);
        activar(&principal, captura);
        auto* dialogo = new QDialog(&principal);
        dialogo->setWindowTitle(u"Peso"_s);
        auto* peso = new Campo(u"cantidad"_s, u"Peso"_s);
        auto* botones = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        auto* capa = new QVBoxLayout(dialogo);
        capa->addWidget(peso);
        capa->addWidget(botones);
        QPushButton* agregar = botones->button(QDialogButtonBox::Ok);
        agregar->setText(u"Agregar"_s);
        agregar->setDefault(true);
        QSignalSpy pulsado(agregar, &QAbstractButton::clicked);
        QObject::connect(captura, &QLineEdit::textChanged, dialogo, [&](const QString& texto) {
            if (texto.size() == 6) {
                dialogo->open();
                if (perdidas > 0) {
                    return;
                }
                QApplication::setActiveWindow(dialogo);
                if (enElCampo) {
                    peso->edicion()->setFocus(Qt::OtherFocusReason);
                } else {
                    agregar->setFocus(Qt::OtherFocusReason);
                }
            }
        });
        Teclas teclas;
        if (perdidas > 0) {
            teclas.digitos(codigo.left(6));
            for (const QChar ch : codigo.mid(6, perdidas)) {
                teclas.ahora += kLector;
                if (preguntadas) {
                    qt_sendShortcutOverrideEvent(captura, teclas.ahora, QTest::asciiToKey(ch.toLatin1()),
                                                 Qt::NoModifier, QString(ch));
                }
            }
            QApplication::setActiveWindow(dialogo);
            if (enElCampo) {
                peso->edicion()->setFocus(Qt::OtherFocusReason);
            } else {
                agregar->setFocus(Qt::OtherFocusReason);
            }
            teclas.digitos(codigo.mid(6 + perdidas));
            teclas.tecla(Qt::Key_Return, u"\r"_s, kLector);
        } else {
            teclas.escanear(codigo);
        }
        vaciarEventos();
        // The digits that reached the window under the dialog were the scan's: its field is as before it.
        EXPECT_EQ(captura->text().toStdString(), "");
        EXPECT_TRUE(dialogo->isVisible());
        EXPECT_EQ(pulsado.count(), 0);
        if (enElCampo) {
            EXPECT_TRUE(peso->edicion()->hasFocus());
            EXPECT_EQ(peso->texto(), QString());
            EXPECT_EQ(peso->error().value_or(QString()).toStdString(),
                      (u"«Peso» no acepta códigos de barras: se quitó el código "_s + visto + u" y quedó vacío"_s)
                          .toStdString());
            peso->ponerTexto(u"1.5"_s);
        } else {
            EXPECT_TRUE(agregar->hasFocus());
            EXPECT_EQ(barraDe(dialogo).toStdString(), ignorado(u"Agregar"_s, visto).toStdString());
        }
        teclas.tecla(Qt::Key_Return, u"\r"_s, kPersona);
        EXPECT_EQ(pulsado.count(), 1);
    }
}

// A scanner that ends its code with two keys (CR LF, CR then Tab): both are the scan's. Over a button neither presses
// it nor moves the keyboard; after a code field took the code, the second key does nothing more there either. A
// person's Enter a moment later presses the button.
TEST(EscaneoEnControles, LasDosTeclasDelFinSonDelEscaneo) {
    instalarFiltros();
    const QString codigo = u"7501055363018"_s;
    struct Sufijo {
        const char* nombre;
        Qt::Key tecla;
        QString texto;
        Qt::KeyboardModifiers modificadores;
    };
    const Sufijo sufijos[] = {
        {"CR CR", Qt::Key_Return, u"\r"_s, Qt::NoModifier},
        {"CR LF (Ctrl+J)", Qt::Key_J, u"\n"_s, Qt::ControlModifier},
        {"CR Tab", Qt::Key_Tab, u"\t"_s, Qt::NoModifier},
    };
    for (const Sufijo& sufijo : sufijos) {
        SCOPED_TRACE(sufijo.nombre);
        QDialog ventana;
        ventana.setWindowTitle(u"Caducidad"_s);
        auto* codigoCampo = new QLineEdit(&ventana);
        auto* botones = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &ventana);
        QPushButton* cancelar = botones->button(QDialogButtonBox::Cancel);
        cancelar->setText(u"Cancelar"_s);
        // Enter in the code field is the field's alone.
        for (QAbstractButton* b : botones->buttons()) {
            qobject_cast<QPushButton*>(b)->setAutoDefault(false);
        }
        auto* capa = new QVBoxLayout(&ventana);
        capa->addWidget(codigoCampo);
        capa->addWidget(botones);
        QSignalSpy aceptado(&ventana, &QDialog::accepted);
        QSignalSpy cancelado(cancelar, &QAbstractButton::clicked);
        QSignalSpy capturado(codigoCampo, &QLineEdit::returnPressed);
        activar(&ventana, cancelar);
        TeclasRecibidas recibidas;
        cancelar->installEventFilter(&recibidas);
        codigoCampo->installEventFilter(&recibidas);
        Teclas teclas;
        teclas.escanear(codigo);
        if (sufijo.modificadores & Qt::ControlModifier) {
            teclas.tecla(Qt::Key_Control, QString(), 1);
        }
        teclas.tecla(sufijo.tecla, sufijo.texto, kLector, sufijo.modificadores);
        vaciarEventos();
        EXPECT_FALSE(recibidas.tiempos.contains(teclas.ahora)) << "la segunda tecla llegó al botón";
        EXPECT_EQ(cancelado.count(), 0);
        EXPECT_EQ(aceptado.count(), 0);
        EXPECT_TRUE(cancelar->hasFocus()) << QApplication::focusWidget()->metaObject()->className();
        EXPECT_EQ(barraDe(&ventana).toStdString(), ignorado(u"Cancelar"_s, codigo).toStdString());

        // Into a field that takes codes: its Enter once, and the keyboard stays.
        codigoCampo->setFocus(Qt::TabFocusReason);
        teclas.ahora += kPersona;
        teclas.escanear(codigo);
        if (sufijo.modificadores & Qt::ControlModifier) {
            teclas.tecla(Qt::Key_Control, QString(), 1);
        }
        teclas.tecla(sufijo.tecla, sufijo.texto, kLector, sufijo.modificadores);
        vaciarEventos();
        EXPECT_FALSE(recibidas.tiempos.contains(teclas.ahora)) << "la segunda tecla llegó al campo";
        EXPECT_EQ(capturado.count(), 1);
        EXPECT_TRUE(codigoCampo->hasFocus()) << QApplication::focusWidget()->metaObject()->className();
        EXPECT_EQ(aceptado.count(), 0);

        cancelar->setFocus(Qt::TabFocusReason);
        teclas.tecla(Qt::Key_Return, u"\r"_s, kPersona);
        EXPECT_EQ(cancelado.count(), 1);
    }
}

// A scan into a search field searches for that code alone: over a name typed before it, and over the code scanned
// before, with Enter or with no key after it. A person's digits go on after what the search held.
TEST(EscaneoEnControles, UnEscaneoEnUnaBusquedaBuscaSoloEseCodigo) {
    instalarFiltros();
    QWidget ventana;
    auto* busqueda = new QLineEdit(&ventana);
    campoDeBusqueda(busqueda);
    (new QVBoxLayout(&ventana))->addWidget(busqueda);
    activar(&ventana, busqueda);
    QStringList buscados;
    QObject::connect(busqueda, &QLineEdit::textEdited, &ventana, [&](const QString& t) { buscados << t; });
    Teclas teclas;
    for (const QChar ch : u"parac"_s) {
        teclas.tecla(QTest::asciiToKey(ch.toLatin1()), QString(ch), kPersona);
    }
    teclas.escanear(u"7893000000025"_s);
    vaciarEventos();
    EXPECT_EQ(busqueda->text(), u"7893000000025"_s);
    EXPECT_EQ(buscados.last(), u"7893000000025"_s);
    teclas.ahora += kPersona;
    teclas.escanear(u"7899999999999"_s);
    vaciarEventos();
    EXPECT_EQ(busqueda->text(), u"7899999999999"_s);
    // With no key after the code.
    teclas.ahora += kPersona;
    teclas.digitos(u"7501055363018"_s);
    EXPECT_TRUE(esperarQue([&] { return busqueda->text() == u"7501055363018"_s; })) << busqueda->text().toStdString();
    EXPECT_EQ(buscados.last(), u"7501055363018"_s);
    // A person's digits.
    busqueda->setText(u"Tel "_s);
    busqueda->end(false);
    teclas.ahora += kPersona;
    teclas.digitos(u"5512345678"_s, kPersona);
    teclas.tecla(Qt::Key_Return, u"\r"_s, kPersona);
    vaciarEventos();
    EXPECT_EQ(busqueda->text(), u"Tel 5512345678"_s);
}

// The message of a refused scan in a small dialog shows in a band of its own under the buttons: it covers neither
// them nor the row marked in the list, and the dialog grows by it alone, without widening; when it goes, the dialog
// is as it was. The message names the list by its own name.
TEST(EscaneoEnControles, ElAvisoNoTapaLosBotonesNiLoMarcado) {
    instalarFiltros();
    for (const int ancho : {300, 460}) {
        SCOPED_TRACE(ancho);
        QWidget principal;
        principal.resize(1280, 720);
        principal.show();
        auto* dialogo = new QDialog(&principal);
        dialogo->setWindowTitle(u"Lote"_s);
        auto* lista = new QListWidget;
        lista->setAccessibleName(u"Lotes"_s);
        lista->addItems({u"L-1 · caduca 03/2026"_s, u"L-2 · caduca 05/2026"_s, u"L-3 · caduca 09/2026"_s});
        lista->setCurrentRow(2);
        auto* botones = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        auto* capa = new QVBoxLayout(dialogo);
        capa->addWidget(lista, 1);
        capa->addWidget(botones);
        dialogo->resize(ancho, 220);
        dialogo->open();
        activar(dialogo, lista);
        const QSize antes = dialogo->size();
        const QRect listaAntes = lista->geometry();
        Teclas teclas;
        teclas.escanear(u"7501055363018"_s);
        vaciarEventos();
        auto* barra = dialogo->findChild<BarraMensajes*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_TRUE(barra && barra->mostrando());
        EXPECT_EQ(barra->texto().toStdString(), ignorado(u"Lotes"_s, u"7501055363018"_s).toStdString());
        EXPECT_EQ(lista->currentRow(), 2);
        vaciarEventos();
        const QRect aviso = barra->geometry();
        for (QAbstractButton* b : botones->buttons()) {
            const QRect donde(b->mapTo(dialogo, QPoint(0, 0)), b->size());
            EXPECT_FALSE(aviso.intersects(donde)) << b->text().toStdString();
            EXPECT_TRUE(dialogo->rect().contains(donde)) << b->text().toStdString();
        }
        const QRect marcada = lista->visualItemRect(lista->currentItem());
        EXPECT_FALSE(aviso.intersects(QRect(lista->viewport()->mapTo(dialogo, marcada.topLeft()), marcada.size())));
        EXPECT_TRUE(dialogo->rect().contains(aviso));
        EXPECT_EQ(dialogo->width(), antes.width());
        // It grew by the band alone: what it holds keeps its place and size, with no empty space added to it.
        EXPECT_EQ(lista->geometry(), listaAntes);
        EXPECT_EQ(dialogo->height(), antes.height() + dialogo->contentsMargins().bottom());
        barra->ocultar();
        vaciarEventos();
        EXPECT_EQ(dialogo->size(), antes);
    }
}

// A dialog as tall as what it holds (the theme's, its rows of fixed height) grows by the band alone: its heading and
// rows keep their places, with no empty space between them.
TEST(EscaneoEnControles, UnDialogoASuMedidaCreceSoloPorLaBanda) {
    instalarFiltros();
    QWidget principal;
    principal.resize(500, 720);
    principal.show();
    auto* dialogo = new DialogoTema(&principal, ModoTema::claro);
    dialogo->open();
    auto* claro = dialogo->findChild<QPushButton*>(u"tema_claro"_s);
    ASSERT_TRUE(claro);
    activar(dialogo, claro);
    auto* titulo = dialogo->findChild<QLabel*>(u"titulo"_s);
    const QRect tituloAntes = titulo->geometry();
    const QRect claroAntes = claro->geometry();
    const int alto = dialogo->height();
    Teclas teclas;
    teclas.escanear(u"7509999000013"_s);
    vaciarEventos();
    auto* barra = dialogo->findChild<BarraMensajes*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(barra && barra->mostrando());
    EXPECT_EQ(barra->texto().toStdString(), ignorado(u"Apariencia"_s, u"7509999000013"_s).toStdString());
    EXPECT_EQ(titulo->geometry(), tituloAntes);
    EXPECT_EQ(claro->geometry(), claroAntes);
    EXPECT_EQ(dialogo->height(), alto + dialogo->contentsMargins().bottom());
    barra->ocultar();
    vaciarEventos();
    EXPECT_EQ(dialogo->height(), alto);
    dialogo->close();
}

// A dialog sized to what it holds whose heading takes two lines at its width (an import's result): the message's
// band leaves the heading and the button whole, as they were.
TEST(EscaneoEnControles, UnTituloDeDosLineasQuedaEnteroConLaBanda) {
    instalarFiltros();
    QWidget principal;
    principal.resize(1280, 720);
    principal.show();
    struct Resultado : DialogoCatalogo {
        explicit Resultado(QWidget* padre)
            : DialogoCatalogo(padre, u"resultado"_s,
                              u"Importación: 2 creados, 0 actualizados, 0 sin cambios, 1 con error"_s, 420) {
            contenido()->addWidget(new QLabel(u"Línea 4: precio inválido"_s));
            contenido()->addStretch(1);
            listo = agregarBoton(u"listo"_s, u"Listo"_s, true);
        }
        QPushButton* listo = nullptr;
    };
    auto* dialogo = new Resultado(&principal);
    QPushButton* listo = dialogo->listo;
    dialogo->open();
    activar(dialogo, listo);
    vaciarEventos();
    auto* titulo = dialogo->findChild<QLabel*>(u"titulo"_s);
    ASSERT_TRUE(titulo);
    ASSERT_GT(titulo->heightForWidth(titulo->width()), titulo->fontMetrics().lineSpacing() * 3 / 2)
        << "el título cabe en una línea";
    const QSize tituloAntes = titulo->size();
    const QSize listoAntes = listo->size();
    Teclas teclas;
    teclas.escanear(u"7501234567893"_s);
    vaciarEventos();
    auto* barra = dialogo->findChild<BarraMensajes*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(barra && barra->mostrando());
    EXPECT_EQ(barra->texto().toStdString(), ignorado(u"Listo"_s, u"7501234567893"_s).toStdString());
    EXPECT_EQ(titulo->size(), tituloAntes);
    EXPECT_EQ(listo->size(), listoAntes);
    const QRect donde(listo->mapTo(dialogo, QPoint(0, 0)), listo->size());
    EXPECT_FALSE(barra->geometry().intersects(donde));
    EXPECT_TRUE(dialogo->rect().contains(donde));
    barra->ocultar();
    vaciarEventos();
    dialogo->close();
}

// A person's digit on a list or a number, then at once (long before the hold would end by itself) something that
// acts on what the controls hold: a shortcut (Ctrl+S), a mnemonic (Alt+N, to the field «Nota»), Esc, a click on
// «Guardar», the keyboard moved to another field by the program, another window in front. Whatever acts sees the
// digit in its control: it was never overtaken.
TEST(EscaneoEnControles, UnDigitoRetenidoLlegaAntesDeLoQueActua) {
    instalarFiltros();
    struct Control {
        const char* nombre;
        Qt::Key tecla;
        QString digito;
        QString antes;
        QString despues;
    };
    const Control controles[] = {
        {"lista", Qt::Key_4, u"4"_s, u"9600"_s, u"4800"_s},
        {"número", Qt::Key_7, u"7"_s, u"2"_s, u"7"_s},
    };
    struct Acto {
        const char* nombre;
        std::function<void(Teclas&, QWidget* guardar, QWidget* nota, QWidget* otra)> actuar;
    };
    const Acto actos[] = {
        {"Ctrl+S",
         [](Teclas& t, QWidget*, QWidget*, QWidget*) { t.tecla(Qt::Key_S, QString(), kPersona, Qt::ControlModifier); }},
        {"Alt+N",
         [](Teclas& t, QWidget*, QWidget*, QWidget*) { t.tecla(Qt::Key_N, QString(), kPersona, Qt::AltModifier); }},
        {"Esc", [](Teclas& t, QWidget*, QWidget*, QWidget*) { t.tecla(Qt::Key_Escape, QString(), kPersona); }},
        {"clic en Guardar",
         [](Teclas&, QWidget* guardar, QWidget*, QWidget*) { QTest::mouseClick(guardar, Qt::LeftButton); }},
        {"el teclado a otro campo",
         [](Teclas&, QWidget*, QWidget* nota, QWidget*) { nota->setFocus(Qt::OtherFocusReason); }},
        {"otra ventana",
         [](Teclas&, QWidget*, QWidget*, QWidget* otra) {
             otra->show();
             QApplication::setActiveWindow(otra);
         }},
    };
    for (const Control& c : controles) {
        for (const Acto& acto : actos) {
            SCOPED_TRACE(std::string(c.nombre) + ", " + acto.nombre);
            QStringList visto; // what acted saw in the control
            QWidget ventana;
            ventana.setWindowTitle(u"Ajustes"_s);
            auto* capa = new QVBoxLayout(&ventana);
            auto* velocidad = new QComboBox;
            velocidad->addItems({u"2400"_s, u"4800"_s, u"9600"_s, u"19200"_s, u"38400"_s});
            velocidad->setCurrentText(u"9600"_s);
            auto* copias = new QSpinBox;
            copias->setRange(0, 9);
            copias->setValue(2);
            auto* nota = new QLineEdit;
            auto* etiquetaNota = new QLabel(u"&Nota"_s);
            etiquetaNota->setBuddy(nota);
            auto* guardar = new QPushButton(u"Guardar"_s);
            for (QWidget* w : std::initializer_list<QWidget*>{velocidad, copias, etiquetaNota, nota, guardar}) {
                capa->addWidget(w);
            }
            QWidget* control = c.tecla == Qt::Key_4 ? static_cast<QWidget*>(velocidad) : copias;
            const auto valor = [&] {
                return c.tecla == Qt::Key_4 ? velocidad->currentText() : QString::number(copias->value());
            };
            QObject::connect(guardar, &QPushButton::clicked, &ventana, [&] { visto << valor(); });
            for (const QKeySequence& atajo : {QKeySequence(QKeySequence::Save), QKeySequence(Qt::Key_Escape)}) {
                auto* s = new QShortcut(atajo, &ventana);
                QObject::connect(s, &QShortcut::activated, &ventana, [&] { visto << valor(); });
            }
            QObject::connect(qApp, &QApplication::focusChanged, &ventana, [&](QWidget* antes, QWidget*) {
                if (antes == control) {
                    visto << valor();
                }
            });
            QWidget otra;
            otra.setWindowTitle(u"Otra"_s);
            otra.resize(200, 100);
            activar(&ventana, control);
            Teclas teclas;
            if (control == copias) {
                teclas.tecla(Qt::Key_A, QString(), kPersona, Qt::ControlModifier);
            }
            teclas.tecla(c.tecla, c.digito, kPersona);
            ASSERT_EQ(valor().toStdString(), c.antes.toStdString()) << "aún puede ser de un escaneo";
            acto.actuar(teclas, guardar, nota, &otra);
            EXPECT_FALSE(visto.isEmpty());
            for (const QString& v : visto) {
                EXPECT_EQ(v.toStdString(), c.despues.toStdString());
            }
            EXPECT_EQ(valor().toStdString(), c.despues.toStdString());
            otra.hide();
        }
    }
}

// A scan whose last keys wait in the queue while the window's thread is busy past the hold's length (a report being
// laid out, a backup being prepared): they are read once the thread is free, behind the hold's own clock, and their
// own times say they came a few milliseconds after the first ones. The scan is one: the list or the number is left as
// it was and the window says so.
TEST(EscaneoEnControles, UnEscaneoQueEsperaAlHiloOcupadoNoCambiaElControl) {
    instalarFiltros();
    const QString codigo = u"8000000000019"_s;
    const std::pair<const char*, std::function<QWidget*()>> controles[] = {
        {"lista",
         [] {
             auto* lista = new QComboBox;
             lista->addItems({u"16 %"_s, u"8 % (frontera)"_s, u"0 %"_s});
             return lista;
         }},
        {"número",
         [] {
             auto* numero = new QSpinBox;
             numero->setRange(0, 99);
             numero->setValue(2);
             return numero;
         }},
    };
    for (const auto& [tipo, armar] : controles) {
        SCOPED_TRACE(tipo);
        QDialog ventana;
        auto* forma = new QFormLayout(&ventana);
        QWidget* control = armar();
        forma->addRow(u"IVA"_s, control);
        ventana.resize(360, 200);
        activar(&ventana, control);
        const auto estado = [control] {
            if (const auto* lista = qobject_cast<QComboBox*>(control)) {
                return lista->currentText();
            }
            return qobject_cast<QSpinBox*>(control)->text();
        };
        const QString antes = estado();
        Teclas teclas;
        teclas.digitos(codigo.left(6));
        // The rest reached the program 3 ms a key behind them, while its thread was busy: those keys wait in the window
        // system's queue, which the toolkit reads only after the timers that fell due meanwhile.
        Teclas resto;
        resto.ahora = teclas.ahora;
        QTimer::singleShot(150, &ventana, [&] { resto.escanear(codigo.mid(6)); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_TRUE(esperarQue([&] { return !barraDe(&ventana).isEmpty(); }, 3000));
        EXPECT_EQ(resto.ahora, teclas.ahora + 3 * 8) << "el resto del código no llegó";
        EXPECT_EQ(estado().toStdString(), antes.toStdString());
        EXPECT_TRUE(control->hasFocus());
        EXPECT_EQ(barraDe(&ventana).toStdString(), ignorado(u"IVA"_s, codigo).toStdString());
    }
}

// A menu just opened, before any key moved in it, takes the keys itself while the keyboard is still on the window
// under it: a scan there chooses and marks nothing, and the window under it says so.
TEST(EscaneoEnControles, UnMenuRecienAbiertoNoEligeNadaYLoDice) {
    instalarFiltros();
    const QString codigo = u"7501055363018"_s;
    QDialog ventana;
    auto* forma = new QVBoxLayout(&ventana);
    auto* boton = new QToolButton;
    boton->setText(u"Periodo"_s);
    boton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(&ventana);
    menu->addAction(u"Hoy"_s);
    menu->addAction(u"Ayer"_s);
    boton->setMenu(menu);
    forma->addWidget(boton);
    ventana.resize(360, 200);
    activar(&ventana, boton);
    menu->popup(boton->mapToGlobal(QPoint(0, boton->height())));
    ASSERT_TRUE(esperarQue([menu] { return menu->isVisible(); }));
    ASSERT_EQ(menu->activeAction(), nullptr);
    QSignalSpy elegida(menu, &QMenu::triggered);
    Teclas teclas;
    teclas.escanear(codigo);
    vaciarEventos();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(elegida.count(), 0);
    EXPECT_EQ(menu->activeAction(), nullptr);
    EXPECT_EQ(barraDe(&ventana).toStdString(), ignorado(u"Periodo"_s, codigo).toStdString());
    // A person's key acts at once.
    teclas.tecla(Qt::Key_Down, QString(), kPersona);
    EXPECT_EQ(menu->activeAction(), menu->actions().value(0));
    menu->close();
}

// A menu without a title, open from its button, is named as that button (not as what has the keyboard under it), and
// the window under it says so; a sheet that pops up over the window is a dialog with a bar of its own, and says it
// there.
TEST(EscaneoEnControles, UnMenuSinTituloSeNombraPorSuBotonYUnaHojaLoDiceEnSuBarra) {
    instalarFiltros();
    const QString codigo = u"7501055363018"_s;
    QDialog ventana;
    auto* forma = new QVBoxLayout(&ventana);
    auto* boton = new QToolButton;
    boton->setText(u"Exportar"_s);
    boton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(&ventana);
    menu->addAction(u"CSV"_s);
    QAction* pdf = menu->addAction(u"PDF"_s);
    boton->setMenu(menu);
    forma->addWidget(boton);
    // A tool button takes no keyboard: it stays where it was.
    boton->setFocusPolicy(Qt::NoFocus);
    auto* cerrar = new QPushButton(u"Cerrar"_s);
    forma->addWidget(cerrar);
    ventana.resize(360, 200);
    activar(&ventana, cerrar);
    // As the button drops it, without the nested loop of its own press.
    menu->popup(boton->mapToGlobal(QPoint(0, boton->height())));
    ASSERT_TRUE(esperarQue([menu] { return menu->isVisible(); }));
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    ASSERT_EQ(menu->activeAction(), pdf);
    QSignalSpy elegida(menu, &QMenu::triggered);
    Teclas teclas;
    teclas.escanear(codigo);
    vaciarEventos();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(elegida.count(), 0);
    EXPECT_EQ(barraDe(&ventana).toStdString(), ignorado(u"Exportar"_s, codigo).toStdString());
    menu->close();

    QDialog hoja(&ventana, Qt::Popup);
    auto* filas = new QFormLayout(&hoja);
    auto* lista = new QComboBox;
    lista->addItems({u"Efectivo"_s, u"Tarjeta"_s});
    filas->addRow(u"Forma de pago"_s, lista);
    hoja.resize(300, 160);
    activar(&hoja, lista);
    Teclas otras;
    otras.ahora = teclas.ahora + 1000;
    otras.escanear(codigo);
    EXPECT_TRUE(esperarQue([&] { return !barraDe(&hoja).isEmpty(); }));
    EXPECT_EQ(barraDe(&hoja).toStdString(), ignorado(u"Forma de pago"_s, codigo).toStdString());
    EXPECT_EQ(lista->currentText(), u"Efectivo"_s);
}
