// What every screen owes the eye: text and icons readable against what lies under them in both themes, at a wide
// and a narrow window, walked over every section, every page and dialog of "Más" and of the settings menu (the
// dialogs inside the window); and the colour pairs the widgets paint with, computed from the palettes themselves.
#include "pantallas/ayuda_venta.h"

#include "dialogos/buscar_producto.h"
#include "pantallas/caja/pantalla_caja.h"
#include "pantallas/clientes/renglon_cliente.h"
#include "pantallas/entrar/pantalla_entrar.h"
#include "pantallas/principal/pantalla_principal.h"
#include "pantallas/productos/renglon_producto.h"
#include "pantallas/reportes/cargador_reporte.h"
#include "pantallas/reportes/lista_reporte.h"
#include "pantallas/reportes/pantalla_kardex.h"
#include "pantallas/reportes/pantalla_reportes.h"
#include "pantallas/ventas_turno/pantalla_ventas_turno.h"
#include "pantallas/ventas_turno/renglon_venta_turno.h"
#include "tema.h"
#include "widgets/campos.h"
#include "widgets/casilla.h"
#include "widgets/estilo.h"
#include "widgets/mensajes.h"
#include "widgets/paginas.h"
#include "widgets/segmento.h"
#include "widgets/teclado.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHash>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <cmath>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

// WCAG 2 relative luminance and contrast ratio.
double luminancia(const QColor& c) {
    const auto canal = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * canal(c.redF()) + 0.7152 * canal(c.greenF()) + 0.0722 * canal(c.blueF());
}

double contraste(const QColor& a, const QColor& b) {
    const double la = luminancia(a);
    const double lb = luminancia(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

constexpr double kMinimo = 4.5;

// What a region of a picture holds: the surface under a text or an icon (the most common lightness: a button's face
// is a gradient, one colour a row, so pixels are counted by lightness, in 1/50 steps of luminance) and, of the
// pixels, the one that stands out most from it (an icon's own colour).
struct Muestra {
    QColor fondo;
    QColor figura;
};

Muestra muestrear(const QImage& imagen, const QRegion& region) {
    constexpr int kPasos = 50;
    std::array<int, kPasos + 1> cuenta{};
    std::array<QRgb, kPasos + 1> ejemplo{};
    QHash<QRgb, int> colores;
    for (const QRect& r : region) {
        const QRect dentro = r.intersected(imagen.rect());
        for (int y = dentro.top(); y <= dentro.bottom(); ++y) {
            const auto* linea = reinterpret_cast<const QRgb*>(imagen.constScanLine(y));
            // Counted by runs of one colour: a row of a surface is mostly one.
            for (int x = dentro.left(); x <= dentro.right();) {
                const QRgb color = linea[x] | 0xFF000000u;
                int fin = x + 1;
                while (fin <= dentro.right() && (linea[fin] | 0xFF000000u) == color) {
                    ++fin;
                }
                colores[color] += fin - x;
                x = fin;
            }
        }
    }
    for (auto it = colores.cbegin(); it != colores.cend(); ++it) {
        const int paso = static_cast<int>(std::lround(luminancia(QColor::fromRgb(it.key())) * kPasos));
        if (cuenta[paso] < it.value()) {
            ejemplo[paso] = it.key();
        }
        cuenta[paso] += it.value();
    }
    Muestra m;
    m.fondo = QColor::fromRgb(ejemplo[std::max_element(cuenta.begin(), cuenta.end()) - cuenta.begin()]);
    m.figura = m.fondo;
    for (auto it = colores.cbegin(); it != colores.cend(); ++it) {
        if (contraste(QColor::fromRgb(it.key()), m.fondo) > contraste(m.figura, m.fondo)) {
            m.figura = QColor::fromRgb(it.key());
        }
    }
    return m;
}

int area(const QRegion& region) {
    int total = 0;
    for (const QRect& r : region) {
        total += r.width() * r.height();
    }
    return total;
}

// The widgets placed over others by hand rather than by a layout (the message bar, floating buttons): what lies under
// them is not what shows.
QList<QWidget*> flotantes(QWidget* ventana) {
    QList<QWidget*> lista;
    for (QWidget* w : ventana->findChildren<QWidget*>()) {
        QWidget* padre = w->parentWidget();
        if (w->isVisible() && !w->isWindow() && padre && padre->layout() && padre->layout()->indexOf(w) < 0 &&
            !qobject_cast<QScrollArea*>(padre->parentWidget()) && !qobject_cast<QAbstractScrollArea*>(padre)) {
            lista << w;
        }
    }
    return lista;
}

QString describirControl(const QWidget* w) {
    QString texto;
    if (const auto* l = qobject_cast<const QLabel*>(w)) {
        texto = l->text();
    } else if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
        texto = b->text();
    }
    return QString::fromLatin1(w->metaObject()->className()) + u" "_s + w->objectName() + u" «"_s + texto.left(40) +
           u"»"_s;
}

// Every visible, enabled text and icon of the window that falls short of 4.5:1 against the surface under it. A text
// is read in the colour its widget draws it with; an icon (a picture in a label, a button with an icon and no text)
// by its own pixels. Disabled widgets are left out: nothing is asked of them.
QStringList faltasDeContraste(QWidget* ventana) {
    const QImage imagen = ventana->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QStringList faltas;
    const QList<QWidget*> encimas = flotantes(ventana);
    for (QWidget* w : ventana->findChildren<QWidget*>()) {
        if (!w->isVisible() || !w->isEnabled() || w->window() != ventana) {
            continue;
        }
        QRegion region = w->visibleRegion();
        if (region.isEmpty()) {
            continue;
        }
        region.translate(w->mapTo(ventana, QPoint(0, 0)));
        for (QWidget* encima : encimas) {
            if (encima != w && !encima->isAncestorOf(w) && !w->isAncestorOf(encima)) {
                region -= QRect(encima->mapTo(ventana, QPoint(0, 0)), encima->size());
            }
        }
        if (region.isEmpty()) {
            continue;
        }
        const QPalette::ColorGroup grupo = w->isActiveWindow() ? QPalette::Active : QPalette::Inactive;
        std::optional<QColor> texto;
        bool esIcono = false;
        if (const auto* l = qobject_cast<const QLabel*>(w)) {
            if (!l->text().trimmed().isEmpty()) {
                texto = l->palette().color(grupo, l->foregroundRole());
            } else {
                esIcono = !l->pixmap().isNull();
            }
        } else if (const auto* e = qobject_cast<const QLineEdit*>(w); e && !e->text().isEmpty()) {
            texto = e->palette().color(grupo, QPalette::Text);
        } else if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
            if (!b->text().trimmed().isEmpty() && !b->layout()) {
                texto = b->palette().color(grupo, QPalette::ButtonText);
            } else {
                esIcono = b->text().trimmed().isEmpty() && !b->icon().isNull();
            }
        }
        if (!texto && !esIcono) {
            continue;
        }
        // Mostly under something that floats over it: what shows is that, checked on its own.
        if (area(region) * 2 < w->width() * w->height()) {
            continue;
        }
        // A button's face without its outline (the focus or default ring).
        if (qobject_cast<const QAbstractButton*>(w) && w->width() > 12 && w->height() > 12) {
            region &= QRect(w->mapTo(ventana, QPoint(3, 3)), w->size() - QSize(6, 6));
        }
        const Muestra m = muestrear(imagen, region);
        const double razon = contraste(texto.value_or(m.figura), m.fondo);
        if (razon < kMinimo) {
            if (!qEnvironmentVariable("DEPURAR_CONTRASTE").isEmpty()) {
                imagen.copy(region.boundingRect())
                    .save(u"/tmp/falta_%1_%2.png"_s.arg(w->objectName()).arg(faltas.size()));
            }
            faltas << describirControl(w) + u": "_s + QString::number(razon, 'f', 2) + u" ("_s +
                          texto.value_or(m.figura).name() + u" sobre "_s + m.fondo.name() + u")"_s;
        }
    }
    return faltas;
}

// What the keyboard on a control adds to a picture of its window: the pixels that stand out at least 3:1 from the same
// pixels of the picture without it (the control plain, or under the mouse), and the box round them.
struct Marca {
    int pixeles = 0;
    QRect caja;
};

Marca marcaEntre(const QImage& con, const QImage& sin, const QRect& zona) {
    Marca m;
    const QRect dentro = zona.intersected(con.rect());
    for (int y = dentro.top(); y <= dentro.bottom(); ++y) {
        for (int x = dentro.left(); x <= dentro.right(); ++x) {
            if (contraste(con.pixelColor(x, y), sin.pixelColor(x, y)) >= 3.0) {
                ++m.pixeles;
                m.caja |= QRect(x, y, 1, 1);
            }
        }
    }
    return m;
}

QRect enVentana(const QWidget* w, const QWidget* ventana) {
    return {w->mapTo(ventana, QPoint(0, 0)), w->size()};
}

// The window's picture with the keyboard on `foco`, then with the keyboard on another control away from it and the
// mouse away, then with the mouse over `foco` (in that order: the keyboard may scroll the control into sight first).
// `lejos` is a point of the window where the mouse rests on nothing that reacts.
struct Aspectos {
    QImage foco;
    QImage llano;
    QImage encima;
};

Aspectos aspectos(QWidget* ventana, QWidget* foco, QPoint lejos, bool yaConFoco) {
    const auto foto = [ventana] {
        vaciarEventos();
        return ventana->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    // The keyboard must go somewhere (a page gives it back to its first row when it goes nowhere).
    QWidget* otro = foco->nextInFocusChain();
    while (otro != foco && (!otro->isVisible() || !otro->isEnabled() || !(otro->focusPolicy() & Qt::TabFocus) ||
                            otro->window() != ventana || foco->isAncestorOf(otro) ||
                            enVentana(otro, ventana).intersects(enVentana(foco, ventana)))) {
        otro = otro->nextInFocusChain();
    }
    Aspectos a;
    QTest::mouseMove(ventana, lejos);
    if (!yaConFoco) {
        foco->setFocus(Qt::TabFocusReason);
    }
    a.foco = foto();
    if (otro != foco) {
        otro->setFocus(Qt::TabFocusReason);
    } else {
        foco->clearFocus();
    }
    a.llano = foto();
    QTest::mouseMove(foco, foco->rect().center());
    a.encima = foto();
    QTest::mouseMove(ventana, lejos);
    return a;
}

// How thick the ring is at the middle of each side of the mark's box (its pixels of 3:1 and more), the thinnest of the
// four: the pixels in a ring's colour (the accent, or the text on it over a chosen item or a main button) that the
// keyboard put there, counted inward from the first one just outside the box. A ring's outer pixel may lie over an
// outline of nearly its own lightness; a toolkit's own outline tinted underneath is not a ring.
int grosorDeMarca(const QImage& con, const QImage& sin, const QRect& caja, const QPalette& paleta) {
    if (caja.isEmpty()) {
        return 0;
    }
    const QRect dentro = caja.adjusted(-2, -2, 2, 2).intersected(con.rect());
    const auto cambia = [&](QPoint p) { return con.pixel(p) != sin.pixel(p); };
    const auto deAnillo = [&](QPoint p) {
        const QColor c = con.pixelColor(p);
        return std::ranges::any_of(std::array{QPalette::Highlight, QPalette::HighlightedText}, [&](auto rol) {
            const QColor a = paleta.color(QPalette::Active, rol);
            return std::abs(c.red() - a.red()) + std::abs(c.green() - a.green()) + std::abs(c.blue() - a.blue()) < 48;
        });
    };
    const auto hondo = [&](QPoint punto, QPoint paso) {
        punto -= 2 * paso;
        for (int salto = 0; salto < 4 && dentro.contains(punto) && !cambia(punto); ++salto) {
            punto += paso;
        }
        int n = 0;
        for (; dentro.contains(punto) && cambia(punto) && deAnillo(punto); punto += paso) {
            ++n;
        }
        return n;
    };
    const QPoint centro = caja.center();
    return std::min({hondo({caja.left(), centro.y()}, {1, 0}), hondo({caja.right(), centro.y()}, {-1, 0}),
                     hondo({centro.x(), caja.top()}, {0, 1}), hondo({centro.x(), caja.bottom()}, {0, -1})});
}

// The keyboard on a control is marked at least 3:1 against what lies there without it, over a good share of a ring (a
// quarter of a 2-px ring's pixels at least) as thick as a ring all round, and the mark is not what the mouse over it
// shows. `rodea`: the ring goes round the whole zone (a row); otherwise round what it marks inside it (a tick box's
// text), at least a line high. `yaConFoco`: the control is looked at with the keyboard where it already is, as it got
// there; otherwise it is given the keyboard by Tab first.
QStringList faltasDeFoco(QWidget* ventana, QWidget* foco, const QRect& zona, QPoint lejos, bool rodea,
                         const QString& nombre, bool yaConFoco = false) {
    QStringList faltas;
    if (!foco->isVisible() || zona.isEmpty()) {
        return {nombre + u": no se ve"_s};
    }
    const Aspectos a = aspectos(ventana, foco, lejos, yaConFoco);
    const Marca contraLlano = marcaEntre(a.foco, a.llano, zona);
    const Marca contraEncima = marcaEntre(a.foco, a.encima, zona);
    const QRect anillo = rodea ? zona : contraLlano.caja;
    const int minimo = std::max(anillo.width() + anillo.height(), 2 * foco->fontMetrics().height());
    if (contraLlano.pixeles < minimo) {
        faltas << nombre + u": la marca del teclado tiene %1 píxeles de 3:1, se esperaban %2"_s.arg(contraLlano.pixeles)
                               .arg(minimo);
    }
    if (contraEncima.pixeles < minimo) {
        faltas << nombre + u": el teclado se ve como el ratón encima (%1 píxeles distintos de 3:1)"_s.arg(
                               contraEncima.pixeles);
    }
    if (rodea &&
        (contraLlano.caja.width() * 10 < zona.width() * 9 || contraLlano.caja.height() * 10 < zona.height() * 9)) {
        faltas << nombre + u": la marca no rodea la fila (%1×%2 de %3×%4)"_s.arg(contraLlano.caja.width())
                               .arg(contraLlano.caja.height())
                               .arg(zona.width())
                               .arg(zona.height());
    }
    if (!rodea && contraLlano.caja.height() < foco->fontMetrics().height()) {
        faltas << nombre + u": la marca no rodea lo que marca (%1 píxeles de alto)"_s.arg(contraLlano.caja.height());
    }
    if (const int grosor = grosorDeMarca(a.foco, a.llano, contraLlano.caja, foco->palette()); grosor < kGrosorFoco) {
        faltas << nombre + u": la marca tiene %1 píxel(es) de grueso donde menos, se esperaban %2"_s.arg(grosor).arg(
                               kGrosorFoco);
    }
    if (!faltas.isEmpty() && !qEnvironmentVariable("DEPURAR_CONTRASTE").isEmpty()) {
        a.foco.copy(zona).save(u"/tmp/foco_%1.png"_s.arg(foco->objectName()));
        a.llano.copy(zona).save(u"/tmp/llano_%1.png"_s.arg(foco->objectName()));
    }
    return faltas;
}

// A till with a product, a customer and an open shift, logged in as the owner, over which every screen is walked.
struct Recorrido : TiendaEnVenta {
    explicit Recorrido(int ancho) : TiendaEnVenta(u"Abarrotes Lupita"_s, EntornoPrueba::kPinDueno, ancho, 720) {
        producto(u"Jamón de pavo"_s, 4550);
        e.bd([this](Servicios& s) { s.clientes.crear(dueno, {.nombre = u"María López"_s}, 50000); });
        principal = qobject_cast<PantallaPrincipal*>(r->pantalla());
        asentar();
    }

    PilaPaginas* pila() { return PilaPaginas::de(r->pantalla()); }
    QWidget* ventana() { return &r->raiz; }
    QWidget* modal() {
        QWidget* m = QApplication::activeModalWidget();
        return m && m->isVisible() ? m : nullptr;
    }

    // Checks the window with a message on its bar, and with a message that has an action.
    void revisar(QWidget* donde, const QString& nombre) {
        e.asentar();
        vaciarEventos();
        if (donde == ventana()) {
            mostrarMensaje(donde, u"Configuración guardada"_s);
            ::capturar(donde, nombre);
            revisarUna(donde, nombre);
            mostrarMensaje(donde, u"Guardado en /tmp/reporte.csv"_s, kDuracionExportar,
                           AccionMensaje{u"Copiar"_s, [] {}});
            revisarUna(donde, nombre + u" (aviso con acción)"_s);
            r->raiz.mensajes().ocultar();
        } else {
            ::capturar(donde, nombre);
            revisarUna(donde, nombre);
        }
        ++revisadas;
    }
    void revisarUna(QWidget* donde, const QString& nombre) {
        for (const QString& falta : faltasDeContraste(donde)) {
            faltas << nombre + u": "_s + falta;
        }
    }

    // Presses the row of a menu page (by keys) and checks what it opens: a page, then the rows of the settings menu
    // if that is what opened; or a dialog. Closes it again.
    void abrirYRevisar(QWidget* fila, const QString& nombre, bool dentro) {
        QWidget* antes = pila()->arriba();
        fila->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(fila, Qt::Key_Return);
        // What the row does runs to its end: a page or a dialog opens, or only a message shows (the search for
        // updates, with nothing new to install), and then there is nothing more to see.
        e.asentar();
        vaciarEventos();
        if (QWidget* dialogo = modal()) {
            // Inside the window, frame included (under a window manager it is framed a moment after it shows).
            const QRect zona(ventana()->mapToGlobal(QPoint(0, 0)), ventana()->size());
            if (!esperarQue([&] { return zona.contains(dialogo->frameGeometry()); }, 3000)) {
                faltas << nombre + u": el diálogo se sale de la ventana"_s;
            }
            revisar(dialogo, nombre);
            dialogo->close();
            esperarQue([&] { return !modal(); });
        } else if (QWidget* pagina = pila()->arriba(); pagina && pagina != antes) {
            revisar(ventana(), nombre);
            if (!dentro && pagina->objectName() == u"ajustes"_s) {
                for (QWidget* sub : filasDeMenu(pagina)) {
                    abrirYRevisar(sub, nombre + u" › "_s + sub->objectName(), true);
                }
            }
            cerrarPagina(pagina);
            esperarQue([&] { return pila()->arriba() == antes; });
        }
        e.asentar();
    }
    static QList<QWidget*> filasDeMenu(QWidget* pagina) {
        QList<QWidget*> filas;
        for (QWidget* w : pagina->findChildren<QWidget*>()) {
            if (w->objectName().startsWith(u"entrada_"_s) && w->isVisible() && w->isEnabled()) {
                filas << w;
            }
        }
        return filas;
    }

    void recorrer(const QString& tema) {
        const QStringList secciones = principal->nombresSecciones();
        for (int i = 0; i < secciones.size(); ++i) {
            principal->ir(i);
            revisar(ventana(), tema + u" › "_s + secciones[i]);
        }
        // "Más" is the last section: every entry, and every entry of the settings menu.
        for (QWidget* fila : filasDeMenu(principal->pantallaActual())) {
            // Closing the shift would end the walk.
            if (fila->objectName() != u"entrada_caja"_s) {
                abrirYRevisar(fila, tema + u" › "_s + fila->objectName(), false);
            }
        }
        principal->ir(0);
    }

    PantallaPrincipal* principal = nullptr;
    QStringList faltas;
    int revisadas = 0;
};

} // namespace

// The pairs of colours the widgets paint text and icons with, from the two palettes the seed gives and the colours
// the widgets derive from them: each reaches 4.5:1 in both themes.
TEST(Contraste, CadaParDeColoresDeLosWidgetsEnAmbosTemas) {
    for (const bool oscura : {false, true}) {
        SCOPED_TRACE(oscura ? "oscuro" : "claro");
        const QPalette p = paletaDesdeSemilla(QColor::fromRgb(kColorSemilla), oscura);
        const auto c = [&p](QPalette::ColorRole rol) { return p.color(QPalette::Active, rol); };
        const QColor superficie[] = {c(QPalette::Window), c(QPalette::Base), c(QPalette::AlternateBase),
                                     c(QPalette::Button)};
        struct Par {
            const char* nombre;
            QColor figura;
            QColor fondo;
        };
        std::vector<Par> pares{
            {"texto de la ventana", c(QPalette::WindowText), c(QPalette::Window)},
            {"texto de un campo", c(QPalette::Text), c(QPalette::Base)},
            {"texto de una fila alterna", c(QPalette::Text), c(QPalette::AlternateBase)},
            {"texto de un botón", c(QPalette::ButtonText), c(QPalette::Button)},
            {"texto elegido", c(QPalette::HighlightedText), c(QPalette::Highlight)},
            {"texto de ejemplo de un campo", c(QPalette::PlaceholderText), c(QPalette::Base)},
            {"ayuda emergente", c(QPalette::ToolTipText), c(QPalette::ToolTipBase)},
            {"botón principal", c(QPalette::HighlightedText), colorPrimario(p)},
            {"insignia y destino elegido", colorSobreSuperficieTenue(p), colorSuperficieTenue(p)},
            {"barra de mensajes", colorTextoInverso(p), colorFondoInverso(p)},
            {"acción de la barra de mensajes", colorAccionInversa(p), colorFondoInverso(p)},
            {"botón de borrar la cuenta", colorSobreError(p), colorError(p)},
            {"ticket en papel", Qt::black, Qt::white},
        };
        for (const QColor& fondo : superficie) {
            pares.push_back({"error", colorError(p), fondo});
            pares.push_back({"texto secundario", colorTextoSecundario(p), fondo});
            pares.push_back({"icono y enlace", colorPrimario(p), fondo});
            pares.push_back({"enlace", c(QPalette::Link), fondo});
        }
        for (const Par& par : pares) {
            EXPECT_GE(contraste(par.figura, par.fondo), kMinimo)
                << par.nombre << ": " << par.figura.name().toStdString() << " sobre " << par.fondo.name().toStdString();
        }
        // The focus ring is a mark, not a text: 3:1 on every surface it is drawn on, and on a chosen item.
        for (const QColor& fondo : superficie) {
            EXPECT_GE(contraste(c(QPalette::Highlight), fondo), 3.0)
                << "anillo del foco sobre " << fondo.name().toStdString();
        }
        EXPECT_GE(contraste(c(QPalette::HighlightedText), c(QPalette::Highlight)), 3.0) << "anillo sobre lo elegido";
    }
}

// Every section, every page and dialog of "Más" and of the settings menu, with a message on the bar: in the light
// and the dark theme, at 1280 and at 500 px, no text or icon falls short of 4.5:1 against what is drawn under it.
TEST(Contraste, CadaPantallaSeLeeEnAmbosTemas) {
    for (const int ancho : {1280, 500}) {
        Recorrido t(ancho);
        for (const ModoTema modo : {ModoTema::claro, ModoTema::oscuro}) {
            ASSERT_TRUE(aguardar(t.e.estado().cambiarTema(modo)));
            vaciarEventos();
            t.recorrer((modo == ModoTema::oscuro ? u"oscuro "_s : u"claro "_s) + QString::number(ancho));
        }
        EXPECT_GT(t.revisadas, 20);
        EXPECT_TRUE(t.faltas.isEmpty()) << t.faltas.join(u'\n').toStdString();
    }
}

// A search's hit chosen by keys reads as well as the others: its name and detail are labels in the window's colours,
// so the row it marks is drawn in a surface they read on, in both themes.
TEST(Contraste, ElResultadoElegidoDeUnaBusquedaSeLee) {
    Recorrido t(1280);
    for (const ModoTema modo : {ModoTema::claro, ModoTema::oscuro}) {
        SCOPED_TRACE(modo == ModoTema::oscuro ? "oscuro" : "claro");
        ASSERT_TRUE(aguardar(t.e.estado().cambiarTema(modo)));
        vaciarEventos();
        auto elegido = buscarProducto(t.ventana(), t.e.estado());
        QWidget* dialogo = nullptr;
        ASSERT_TRUE(esperarQue([&] { return (dialogo = t.modal()) != nullptr; }));
        auto* lista = dialogo->findChild<QListWidget*>(u"resultados"_s);
        ASSERT_TRUE(lista);
        auto* busqueda = dialogo->findChild<Campo*>(u"busqueda"_s);
        ASSERT_TRUE(busqueda);
        QTest::keyClicks(busqueda->edicion(), u"jam"_s);
        ASSERT_TRUE(esperarQue([&] {
            t.e.asentar();
            return lista->count() == 1;
        }));
        QTest::keyClick(busqueda->edicion(), Qt::Key_Return); // into the list, on the first hit
        ASSERT_EQ(lista->currentRow(), 0);
        ASSERT_TRUE(lista->currentItem()->isSelected());
        vaciarEventos();
        const QStringList faltas = faltasDeContraste(dialogo);
        EXPECT_TRUE(faltas.isEmpty()) << faltas.join(u'\n').toStdString();
        dialogo->close();
        ASSERT_TRUE(esperarQue([&] { return !t.modal(); }));
        t.e.asentar();
    }
}

// An empty tick box and an empty choice show where they are in both themes: their edge stands out from the window
// at least 3:1 (what a control's outline needs to be seen), not a shade of the dark theme's black on black.
TEST(Contraste, UnaCasillaVaciaSeVeEnAmbosTemas) {
    for (const bool oscura : {false, true}) {
        SCOPED_TRACE(oscura ? "oscuro" : "claro");
        aplicarPaleta(oscura);
        QWidget ventana;
        ventana.setAutoFillBackground(true);
        auto* casilla = new QCheckBox(u"Lleva IEPS 8 %"_s, &ventana);
        auto* opcion = new QRadioButton(u"Pieza"_s, &ventana);
        opcion->move(0, 40);
        ventana.resize(240, 80);
        ventana.show();
        vaciarEventos();
        const QImage imagen = ventana.grab().toImage();
        const QColor fondo = ventana.palette().color(QPalette::Window);
        for (const auto& [boton, indicador] :
             {std::pair<QAbstractButton*, QStyle::SubElement>{casilla, QStyle::SE_CheckBoxIndicator},
              std::pair<QAbstractButton*, QStyle::SubElement>{opcion, QStyle::SE_RadioButtonIndicator}}) {
            QStyleOptionButton estilo;
            estilo.initFrom(boton);
            const QRect donde = boton->style()->subElementRect(indicador, &estilo, boton).translated(boton->pos());
            ASSERT_FALSE(donde.isEmpty());
            double mayor = 0;
            for (int y = donde.top(); y <= donde.bottom(); ++y) {
                for (int x = donde.left(); x <= donde.right(); ++x) {
                    mayor = std::max(mayor, contraste(imagen.pixelColor(x, y), fondo));
                }
            }
            EXPECT_GE(mayor, 3.0) << boton->text().toStdString() << " sobre " << fondo.name().toStdString();
        }
    }
}

// The row the keys are on, in "Más", the settings menu, the shift's sales and the product list (their first rows), is
// ringed at least 3:1 against the row without it, all round, in both themes, and does not look like the row under the
// mouse.
TEST(Contraste, LaFilaConElTecladoSeDistingueEnAmbosTemas) {
    Recorrido t(1280);
    const db::Producto queso = t.producto(u"Queso Oaxaca"_s, 16000);
    t.e.bd([&](Servicios& s) {
        s.ventas.registrar({{.productoId = queso.id, .cantidad = 1000}}, std::nullopt, {{u"efectivo"_s, 16000}},
                           std::nullopt, t.dueno);
    });
    QWidget* ventana = t.ventana();
    const QPoint lejos(ventana->width() / 2, 4); // on the header's title
    QStringList faltas;
    const auto revisarFila = [&](QWidget* fila, const QString& nombre) {
        // Whole in sight, as the keys bring it.
        for (QWidget* w = fila->parentWidget(); w; w = w->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                area->ensureWidgetVisible(fila, 0, 0);
                break;
            }
        }
        vaciarEventos();
        faltas << faltasDeFoco(ventana, fila, enVentana(fila, ventana), lejos, true, nombre);
    };
    const auto abrir = [&](const QString& entrada) {
        QWidget* antes = t.pila()->arriba();
        QWidget* fila = t.principal->pantallaActual()->findChild<QWidget*>(entrada);
        EXPECT_TRUE(fila) << entrada.toStdString();
        if (fila) {
            fila->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(fila, Qt::Key_Return);
        }
        EXPECT_TRUE(esperarQue([&] { return t.pila()->arriba() && t.pila()->arriba() != antes; }));
        t.e.asentar();
        vaciarEventos();
        return t.pila()->arriba();
    };
    for (const ModoTema modo : {ModoTema::claro, ModoTema::oscuro}) {
        const QString tema = modo == ModoTema::oscuro ? u"oscuro"_s : u"claro"_s;
        ASSERT_TRUE(aguardar(t.e.estado().cambiarTema(modo)));
        vaciarEventos();
        const QStringList secciones = t.principal->nombresSecciones();
        t.principal->ir(static_cast<int>(secciones.indexOf(u"Productos"_s)));
        t.e.asentar();
        ASSERT_TRUE(
            esperarQue([&] { return !t.principal->pantallaActual()->findChildren<RenglonProducto*>().isEmpty(); }));
        for (RenglonProducto* fila : t.principal->pantallaActual()->findChildren<RenglonProducto*>().mid(0, 3)) {
            revisarFila(fila, tema + u" › Productos › "_s + fila->findChild<QLabel*>(u"titulo"_s)->text());
        }

        t.principal->ir(static_cast<int>(secciones.size()) - 1);
        vaciarEventos();
        const QList<QWidget*> filasMas = Recorrido::filasDeMenu(t.principal->pantallaActual());
        ASSERT_GE(filasMas.size(), 4);
        for (QWidget* fila : filasMas.mid(0, 3)) {
            revisarFila(fila, tema + u" › Más › "_s + fila->objectName());
        }

        QWidget* turno = abrir(u"entrada_ventasTurno"_s);
        ASSERT_TRUE(turno);
        ASSERT_TRUE(esperarQue([&] { return !turno->findChildren<RenglonVentaTurno*>().isEmpty(); }));
        for (RenglonVentaTurno* fila : turno->findChildren<RenglonVentaTurno*>()) {
            revisarFila(fila, tema + u" › Ventas del turno › "_s + fila->findChild<QLabel*>(u"titulo"_s)->text());
        }
        cerrarPagina(turno);
        ASSERT_TRUE(esperarQue([&] { return !t.pila()->arriba(); }));

        QWidget* ajustes = abrir(u"entrada_configuracion"_s);
        ASSERT_TRUE(ajustes);
        const QList<QWidget*> filasAjustes = Recorrido::filasDeMenu(ajustes);
        ASSERT_GE(filasAjustes.size(), 4);
        for (QWidget* fila : filasAjustes.mid(0, 3)) {
            revisarFila(fila, tema + u" › Configuración › "_s + fila->objectName());
        }
        cerrarPagina(ajustes);
        ASSERT_TRUE(esperarQue([&] { return !t.pila()->arriba(); }));
    }
    EXPECT_TRUE(faltas.isEmpty()) << faltas.join(u'\n').toStdString();
}

// A row of a list is a button: the texts inside it draw in the colour set for them, not in the button's text colour,
// and read 4.5:1 against the row in both themes. Looked at in the window's picture: a cancelled sale's reason in the
// error colour and a paid one's time in the secondary one, a product's detail in the secondary colour and its missing
// price in the error colour.
TEST(Contraste, LosTextosDeUnaFilaSeDibujanEnSuColor) {
    Recorrido t(1280);
    t.producto(u"Bolsa de papel"_s, 0);
    const db::Producto queso = t.producto(u"Queso Oaxaca"_s, 16000);
    t.e.bd([&](Servicios& s) {
        for (int i = 0; i < 2; ++i) {
            s.ventas.registrar({{.productoId = queso.id, .cantidad = 1000}}, std::nullopt, {{u"efectivo"_s, 16000}},
                               std::nullopt, t.dueno);
        }
        s.ventas.cancelar(s.ventas.ventasDelTurno(t.e.estado().turno()->id).front().id, u"Devolución"_s, t.dueno);
    });
    QWidget* ventana = t.ventana();
    QStringList faltas;
    const auto revisar = [&](QLabel* etiqueta, const QColor& esperado, const QString& nombre) {
        ASSERT_TRUE(etiqueta) << nombre.toStdString();
        QTest::mouseMove(ventana, QPoint(ventana->width() / 2, 4)); // on the header's title
        vaciarEventos();
        const QImage imagen = ventana->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const Muestra m = muestrear(imagen, QRect(etiqueta->mapTo(ventana, QPoint(0, 0)), etiqueta->size()));
        const int distancia = std::abs(m.figura.red() - esperado.red()) +
                              std::abs(m.figura.green() - esperado.green()) +
                              std::abs(m.figura.blue() - esperado.blue());
        if (distancia > 30) {
            faltas << nombre + u": se dibuja en "_s + m.figura.name() + u", se pidió "_s + esperado.name();
        }
        if (const double razon = contraste(m.figura, m.fondo); razon < kMinimo) {
            faltas << nombre + u": "_s + QString::number(razon, 'f', 2) + u" sobre "_s + m.fondo.name();
        }
    };
    for (const ModoTema modo : {ModoTema::claro, ModoTema::oscuro}) {
        const QString tema = modo == ModoTema::oscuro ? u"oscuro"_s : u"claro"_s;
        ASSERT_TRUE(aguardar(t.e.estado().cambiarTema(modo)));
        vaciarEventos();
        const QPalette app = QApplication::palette();

        const QStringList secciones = t.principal->nombresSecciones();
        t.principal->ir(static_cast<int>(secciones.indexOf(u"Productos"_s)));
        t.e.asentar();
        RenglonProducto* bolsa = nullptr;
        ASSERT_TRUE(esperarQue([&] {
            for (RenglonProducto* fila : t.principal->pantallaActual()->findChildren<RenglonProducto*>()) {
                if (fila->isVisible() && fila->titulo() == u"Bolsa de papel"_s) {
                    bolsa = fila;
                }
            }
            return bolsa != nullptr;
        }));
        ASSERT_EQ(bolsa->findChild<QLabel*>(u"precio"_s)->text(), u"Sin precio"_s);
        revisar(bolsa->findChild<QLabel*>(u"precio"_s), colorError(app), tema + u" › producto sin precio"_s);
        revisar(bolsa->findChild<QLabel*>(u"subtitulo"_s), colorTextoSecundario(app),
                tema + u" › detalle de un producto"_s);

        t.principal->ir(static_cast<int>(secciones.size()) - 1);
        vaciarEventos();
        QWidget* entrada = t.principal->pantallaActual()->findChild<QWidget*>(u"entrada_ventasTurno"_s);
        ASSERT_TRUE(entrada);
        entrada->setFocus(Qt::TabFocusReason);
        QTest::keyClick(entrada, Qt::Key_Return);
        PantallaVentasTurno* turno = nullptr;
        ASSERT_TRUE(esperarQue([&] {
            turno = qobject_cast<PantallaVentasTurno*>(t.pila()->arriba());
            return turno && turno->renglones().size() == 2;
        }));
        vaciarEventos();
        for (RenglonVentaTurno* fila : turno->renglones()) {
            const bool cancelada = fila->venta().estado == u"cancelada"_s;
            revisar(fila->findChild<QLabel*>(u"detalle"_s), cancelada ? colorError(app) : colorTextoSecundario(app),
                    tema + (cancelada ? u" › motivo de una venta cancelada"_s : u" › hora de una venta"_s));
        }
        cerrarPagina(turno);
        ASSERT_TRUE(esperarQue([&] { return !t.pila()->arriba(); }));
    }
    EXPECT_TRUE(faltas.isEmpty()) << faltas.join(u'\n').toStdString();
}

// A page opens with the keyboard on one of its controls, ringed as any control with the keyboard is, in both themes:
// not on the page itself, where nothing shows it and a key would land on nothing. The section "Más"; "Caja"; the
// shift's sales while there are none (a list with no row to take it); a customer's account, by keys from the customers
// list; a product's kárdex, by Enter on it in Reportes › Inventario (its movements are read after it opens).
TEST(Contraste, LasPaginasAbrenConElTecladoEnUnControlMarcado) {
    Recorrido t(1280);
    const db::Producto aceite = t.producto(u"Aceite de oliva"_s, 12000);
    t.e.bd([&](Servicios& s) { s.inventario.ajustarAConteo(t.dueno, aceite.id, 5000); });
    QWidget* ventana = t.ventana();
    const QPoint lejos(ventana->width() / 2, 4); // on the header's title
    // Presses a row by keys and waits for its page, read.
    const auto pulsarFila = [&](QWidget* fila) {
        fila->setFocus(Qt::TabFocusReason);
        QTest::keyClick(fila, Qt::Key_Return);
        QWidget* pagina = nullptr;
        EXPECT_TRUE(esperarQue([&] { return (pagina = t.pila()->arriba()) != nullptr; }));
        return pagina;
    };
    const auto enMas = [&](const QString& entrada) {
        t.principal->ir(static_cast<int>(t.principal->nombresSecciones().size()) - 1);
        vaciarEventos();
        QWidget* fila = t.principal->pantallaActual()->findChild<QWidget*>(entrada);
        EXPECT_TRUE(fila) << entrada.toStdString();
        return fila ? pulsarFila(fila) : nullptr;
    };
    struct Caso {
        const char* nombre;
        std::function<QWidget*()> abrir;
        std::function<bool(QWidget*)> leida;
    };
    const Caso casos[] = {
        // A section, reached from the rail as from any other section.
        {"Más",
         [&] {
             t.principal->ir(static_cast<int>(t.principal->nombresSecciones().indexOf(u"Inventario"_s)));
             vaciarEventos();
             t.principal->ir(static_cast<int>(t.principal->nombresSecciones().size()) - 1);
             return t.principal->pantallaActual();
         },
         [](QWidget*) { return true; }},
        {"Caja", [&] { return enMas(u"entrada_caja"_s); },
         [](QWidget* p) { return !qobject_cast<PantallaCaja*>(p)->cargando(); }},
        {"Ventas del turno sin ventas", [&] { return enMas(u"entrada_ventasTurno"_s); },
         [](QWidget* p) { return qobject_cast<PantallaVentasTurno*>(p)->leida(); }},
        {"Cuenta del cliente",
         [&] {
             t.principal->ir(static_cast<int>(t.principal->nombresSecciones().indexOf(u"Clientes"_s)));
             RenglonCliente* fila = nullptr;
             EXPECT_TRUE(esperarQue([&] {
                 const auto filas = t.principal->pantallaActual()->findChildren<RenglonCliente*>();
                 fila = filas.isEmpty() ? nullptr : filas.first();
                 return fila && fila->isVisible();
             }));
             return fila ? pulsarFila(fila) : nullptr;
         },
         [](QWidget* p) { return !qobject_cast<PantallaCuentaCliente*>(p)->cargando(); }},
        {"Kárdex",
         [&]() -> QWidget* {
             auto* reportes = qobject_cast<PantallaReportes*>(enMas(u"entrada_reportes"_s));
             EXPECT_TRUE(reportes);
             if (!reportes) {
                 return nullptr;
             }
             QTabWidget* pestanas = reportes->pestanas();
             for (int i = 0; i < pestanas->count(); ++i) {
                 if (pestanas->tabText(i) == u"Inventario"_s) {
                     pestanas->setCurrentIndex(i);
                 }
             }
             auto* lista = pestanas->currentWidget()->findChild<ListaReporte*>(u"lista"_s);
             EXPECT_TRUE(lista && esperarQue([&] { return !lista->renglones().empty(); }));
             if (!lista || lista->renglones().front().titulo != u"Aceite de oliva"_s) {
                 return nullptr;
             }
             lista->setFocus(Qt::TabFocusReason);
             QTest::keyClick(lista, Qt::Key_Return);
             EXPECT_TRUE(esperarQue([&] { return qobject_cast<PantallaKardex*>(t.pila()->arriba()) != nullptr; }));
             return t.pila()->arriba();
         },
         [](QWidget* p) { return qobject_cast<PantallaKardex*>(p)->cargador()->listo(); }},
    };
    QStringList faltas;
    for (const ModoTema modo : {ModoTema::claro, ModoTema::oscuro}) {
        const QString tema = modo == ModoTema::oscuro ? u"oscuro"_s : u"claro"_s;
        ASSERT_TRUE(aguardar(t.e.estado().cambiarTema(modo)));
        for (const Caso& caso : casos) {
            SCOPED_TRACE(caso.nombre);
            QWidget* pagina = caso.abrir();
            ASSERT_TRUE(pagina);
            ASSERT_TRUE(esperarQue([&] { return caso.leida(pagina); }));
            t.e.asentar();
            vaciarEventos();
            QWidget* foco = ventana->focusWidget();
            ASSERT_TRUE(foco);
            const QString nombre = tema + u" › "_s + QString::fromUtf8(caso.nombre) + u" › "_s + describirControl(foco);
            if (foco == pagina || !pagina->isAncestorOf(foco) || !(foco->focusPolicy() & Qt::TabFocus)) {
                faltas << nombre + u": el teclado no está en un control de la página"_s;
            } else {
                faltas << faltasDeFoco(ventana, foco, enVentana(foco, ventana), lejos, false, nombre, true);
            }
            // Every page goes, the one it was opened from included (the kárdex's reports).
            for (QWidget* arriba = t.pila()->arriba(); arriba; arriba = t.pila()->arriba()) {
                cerrarPagina(arriba);
            }
            ASSERT_TRUE(esperarQue([&] { return !t.pila()->arriba(); }));
        }
    }
    EXPECT_TRUE(faltas.isEmpty()) << faltas.join(u'\n').toStdString();
}

// On the sale screen the keyboard shows as everywhere else: the top bar's buttons, "Ticket", a line's buttons and the
// customer chip with the keyboard, and the line chosen and the suggestion marked from the capture field (its keys act
// on them), ringed at least 3:1 in both themes.
TEST(Contraste, LaVentaMuestraDondeActuaElTecladoEnAmbosTemas) {
    Recorrido t(1280);
    t.producto(u"Queso Oaxaca"_s, 16000, {.codigoBarras = u"111"_s});
    // A sale charged, a line, and a message: "Ticket A-1" shows beside it.
    t.capturar(u"111"_s);
    t.venta->cobrar();
    t.asentar();
    QDialog* cobro = t.dialogo(u"dialogoCobro"_s);
    ASSERT_TRUE(cobro && cobro->focusWidget());
    QTest::keyClicks(cobro->focusWidget(), u"200"_s);
    QTest::keyClick(cobro->focusWidget(), Qt::Key_Return);
    t.asentar();
    ASSERT_TRUE(t.venta->ultimaVenta());
    t.capturar(u"111"_s);
    t.capturar(u"zzz"_s);
    ASSERT_EQ(t.venta->filas().size(), 1);
    ASSERT_TRUE(hijo(t.venta, u"ticket"_s)->isVisible());
    QWidget* ventana = t.ventana();
    const QPoint lejos(ventana->width() / 2, 4); // on the header's title
    QStringList faltas;
    for (const ModoTema modo : {ModoTema::claro, ModoTema::oscuro}) {
        const QString tema = modo == ModoTema::oscuro ? u"oscuro"_s : u"claro"_s;
        ASSERT_TRUE(aguardar(t.e.estado().cambiarTema(modo)));
        vaciarEventos();
        QWidget* fila = t.venta->filas().value(0);
        ASSERT_TRUE(fila);
        for (const QString& nombre : {u"unaMas"_s, u"quitar"_s}) {
            QWidget* boton = hijo(fila, nombre);
            ASSERT_TRUE(boton);
            faltas << faltasDeFoco(ventana, boton, enVentana(boton, ventana), lejos, false, tema + u" › "_s + nombre);
        }
        for (const QString& nombre : {u"botonVentasTurno"_s, u"botonAccesos"_s, u"ticket"_s}) {
            QWidget* boton = hijo(t.venta, nombre);
            ASSERT_TRUE(boton);
            faltas << faltasDeFoco(ventana, boton, enVentana(boton, ventana), lejos, false, tema + u" › "_s + nombre);
        }
        QWidget* chip = hijo(t.venta, u"cliente"_s);
        ASSERT_TRUE(chip);
        faltas << faltasDeFoco(ventana, chip, enVentana(chip, ventana), lejos, true, tema + u" › cliente"_s);

        // Up in the empty capture field chooses the line: its ring shows while the field has the keyboard.
        QTest::mouseMove(ventana, lejos);
        t.captura()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(t.captura(), Qt::Key_Up);
        vaciarEventos();
        const QImage elegida = ventana->grab().toImage().convertToFormat(QImage::Format_RGB32);
        chip->setFocus(Qt::TabFocusReason);
        vaciarEventos();
        const QImage sinTeclado = ventana->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect zona = enVentana(fila, ventana);
        const Marca marca = marcaEntre(elegida, sinTeclado, zona);
        if (marca.pixeles < zona.width() + zona.height() || marca.caja.width() * 10 < zona.width() * 9 ||
            marca.caja.height() * 10 < zona.height() * 9) {
            faltas << tema + u" › renglón elegido: %1 píxeles de 3:1 en %2×%3 de %4×%5"_s.arg(marca.pixeles)
                                 .arg(marca.caja.width())
                                 .arg(marca.caja.height())
                                 .arg(zona.width())
                                 .arg(zona.height());
        }

        // Down in the capture field while suggestions show marks the first one; the field keeps the keyboard.
        t.captura()->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(t.captura(), u"queso"_s);
        ASSERT_TRUE(esperarQue([&] { return !t.venta->sugerencias().isEmpty(); }));
        vaciarEventos();
        QTest::keyClick(t.captura(), Qt::Key_Down);
        Sugerencia* sugerencia = t.venta->sugerencias().value(0);
        ASSERT_TRUE(sugerencia && t.captura()->hasFocus());
        faltas << faltasDeFoco(ventana, sugerencia, enVentana(sugerencia, ventana), lejos, true,
                               tema + u" › sugerencia marcada"_s, true);
        t.captura()->clear();
    }
    EXPECT_TRUE(faltas.isEmpty()) << faltas.join(u'\n').toStdString();
}

// Every kind of control the till uses shows the keyboard the same way, a ring as thick all round: a field, the login's
// PIN field, a list of choices, a text of many lines (plain or not), a tick box, a choice, a button (plain, main, flat
// with an icon), a segment, a tab, the current item of a list, and a scrolled content with no stop inside (a ticket
// on its own, reached by Tab as a person reaches it), in both themes.
TEST(Contraste, CadaControlConElTecladoSeDistingueEnAmbosTemas) {
    instalarTabVisual();
    for (const bool oscura : {false, true}) {
        SCOPED_TRACE(oscura ? "oscuro" : "claro");
        aplicarPaleta(oscura);
        QWidget ventana;
        ventana.setAutoFillBackground(true);
        auto* capa = new QVBoxLayout(&ventana);
        capa->setContentsMargins(24, 40, 24, 24);
        capa->setSpacing(16);
        auto* campo = new Campo(u"nombre"_s, u"Nombre"_s);
        auto* eleccion = new QComboBox;
        eleccion->addItems({u"Pieza"_s, u"Kilo"_s});
        auto* notas = new QPlainTextEdit(u"Entregar por la tarde"_s);
        notas->setFixedHeight(80);
        auto* domicilio = new QTextEdit;
        domicilio->setPlainText(u"Calle Hidalgo 12, Centro"_s);
        domicilio->setFixedHeight(80);
        auto* pin = nuevoCampoPin();
        pin->setText(u"1234"_s);
        auto* gracias = new QLabel(u"Gracias por su compra"_s);
        gracias->setMargin(8);
        auto* ticket = nuevoDesplazable(gracias);
        ticket->setFixedHeight(60);
        auto* casilla = new CasillaAjustable(u"Lleva IEPS 8 %"_s);
        auto* marcable = new QCheckBox(u"Vender sin existencia"_s);
        auto* opcion = new QRadioButton(u"Pieza"_s);
        auto* boton = new QPushButton(u"Cancelar"_s);
        auto* principal = new QPushButton(u"Guardar"_s);
        hacerBotonPrincipal(principal);
        auto* icono = new QToolButton;
        icono->setText(u"Periodo"_s);
        icono->setAutoRaise(true);
        icono->setFocusPolicy(Qt::StrongFocus);
        auto* segmento = new Segmento(u"kg"_s, u"Kilo (granel)"_s);
        auto* pestanas = new QTabBar;
        pestanas->addTab(u"Ventas"_s);
        pestanas->addTab(u"Productos"_s);
        auto* lista = new QListWidget;
        lista->addItems({u"Jamón de pavo"_s, u"Queso Oaxaca"_s});
        lista->setFixedHeight(90);
        for (QWidget* w :
             std::initializer_list<QWidget*>{campo, pin, eleccion, notas, domicilio, casilla, marcable, opcion, boton,
                                             principal, icono, segmento, pestanas, lista, ticket}) {
            capa->addWidget(w, 0, Qt::AlignLeft);
            w->setMinimumWidth(220);
        }
        ventana.resize(420, 1240);
        ventana.show();
        QApplication::setActiveWindow(&ventana);
        ASSERT_TRUE(esperarQue([&] { return ventana.isActiveWindow(); }));
        const QPoint lejos(ventana.width() - 2, 2);
        QStringList faltas;
        for (QWidget* w : std::initializer_list<QWidget*>{campo->edicion(), pin, eleccion, notas, domicilio, casilla,
                                                          marcable, opcion, boton, principal, icono, segmento}) {
            faltas << faltasDeFoco(&ventana, w, enVentana(w, &ventana), lejos, false,
                                   QString::fromLatin1(w->metaObject()->className()) + u" "_s + w->objectName());
        }
        faltas << faltasDeFoco(&ventana, pestanas, pestanas->tabRect(0).translated(pestanas->mapTo(&ventana, QPoint())),
                               lejos, false, u"QTabBar"_s);
        lista->setCurrentRow(1);
        const QRect item =
            lista->visualItemRect(lista->item(1)).translated(lista->viewport()->mapTo(&ventana, QPoint()));
        faltas << faltasDeFoco(&ventana, lista, item, lejos, true, u"QListWidget"_s);
        // The ticket comes after the list: Tab stops at it.
        lista->setFocus(Qt::TabFocusReason);
        QTest::keyClick(lista, Qt::Key_Tab);
        if (QWidget* foco = QApplication::focusWidget(); foco != ticket) {
            faltas << u"Tab desde la lista no llega al ticket, llega a "_s +
                          (foco ? describirControl(foco) : u"nada"_s);
        } else {
            faltas << faltasDeFoco(&ventana, ticket, enVentana(ticket, &ventana), lejos, false, u"QScrollArea"_s, true);
        }
        EXPECT_TRUE(faltas.isEmpty()) << faltas.join(u'\n').toStdString();
    }
    aplicarPaleta(false);
}
