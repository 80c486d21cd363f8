// What every screen owes the eye: text and icons readable against what lies under them in both themes, at a wide
// and a narrow window, walked over every section, every page and dialog of "Más" and of the settings menu (the
// dialogs inside the window); and the colour pairs the widgets paint with, computed from the palettes themselves.
#include "pantallas/ayuda_venta.h"

#include "dialogos/buscar_producto.h"
#include "pantallas/principal/pantalla_principal.h"
#include "tema.h"
#include "widgets/campos.h"
#include "widgets/estilo.h"
#include "widgets/mensajes.h"
#include "widgets/paginas.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QHash>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyleOptionButton>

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

QString describir(const QWidget* w) {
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
            faltas << describir(w) + u": "_s + QString::number(razon, 'f', 2) + u" ("_s +
                          texto.value_or(m.figura).name() + u" sobre "_s + m.fondo.name() + u")"_s;
        }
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
