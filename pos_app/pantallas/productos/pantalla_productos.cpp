/*
 * Puts the products section together and leads its controls to the dialogs and functions that do
 * the work. One tool can be reached from several places (top bar, menu, floating button, sheet),
 * and they all end in the same public method. On each resize and show, acomodar picks the set of
 * controls for the width and colocarBotones then places the floating buttons by hand, because they
 * belong to no layout. The order kit, model, product of m_creacion is relied on by the
 * constructor, by colocarBotones and by HojaNuevo, so it has to change in all three together.
 */
#include "pantallas/productos/pantalla_productos.h"

#include "dialogos/alta_catalogo_base.h"
#include "estado/estado.h"
#include "pantallas/productos/dialogo_kit.h"
#include "pantallas/productos/dialogo_modelo.h"
#include "pantallas/productos/dialogo_producto.h"
#include "pantallas/productos/importar_productos.h"
#include "pantallas/productos/lista_productos.h"
#include "pantallas/productos/quitar_sin_usar.h"
#include "pantallas/productos/tarjeta_modelo.h"
#include "pantallas/promociones/pantalla_promociones.h"
#include "widgets/adaptable.h"
#include "widgets/cabecera.h"
#include "widgets/estilo.h"
#include "widgets/iconos.h"
#include "widgets/mensajes.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace pos::app {

namespace {

constexpr int kMargenBotonProductos = 16;
constexpr int kEntreBotones = 12;
constexpr int kAltoBotonProductos = 48;

// Starts at 1 because a QDialog closed without a choice finishes with 0, which must not match a
// kind.
enum EleccionNuevo { kProducto = 1, kModelo = 2, kKit = 3 };

// The sheet of the narrow window's "Nuevo": a strip along the bottom of the window with the three kinds. Up and Down
// move between them, Enter chooses, Esc or a click outside closes it with no choice.
class HojaNuevo : public QDialog {
public:
    // Copies text, icon and enabled state from the floating buttons as they are when the sheet is
    // made; later changes to those do not reach it.
    HojaNuevo(QWidget* ventana, const QList<QPushButton*>& botones)
        : QDialog(ventana, Qt::Popup | Qt::FramelessWindowHint) {
        setObjectName(QStringLiteral("hojaNuevo"));
        // A sheet serves for one choice and destroys itself when closed, so nobody may keep a
        // pointer to it.
        setAttribute(Qt::WA_DeleteOnClose);
        setStyleSheet(QStringLiteral("#hojaNuevo { border: 1px solid palette(mid); }"));
        auto* capa = new QVBoxLayout(this);
        capa->setContentsMargins(8, 12, 8, 12);
        capa->setSpacing(2);
        const std::pair<const char*, EleccionNuevo> nombres[] = {
            {"hojaProducto", kProducto}, {"hojaModelo", kModelo}, {"hojaKit", kKit}};
        // The floating buttons in their sheet order: product, model, kit.
        for (int i = 0; i < 3; ++i) {
            // The list comes as kit, model, product, and 2 - i turns it round: i = 0 takes index
            // 2, the product, and pairs it with "hojaProducto". It must hold three buttons.
            QPushButton* origen = botones[2 - i];
            auto* boton = new QPushButton(origen->icon(), origen->text(), this);
            if (i == 0) {
                // The floating button draws its plus on the accent colour; on the sheet it goes in the text's.
                boton->setIcon(icono(Icono::agregar, boton->palette().color(QPalette::ButtonText)));
            }
            boton->setObjectName(QString::fromLatin1(nombres[i].first));
            boton->setEnabled(origen->isEnabled());
            boton->setFlat(true);
            boton->setIconSize(QSize(24, 24));
            boton->setMinimumHeight(48);
            boton->setStyleSheet(QStringLiteral("text-align: left; padding-left: 16px;"));
            // The kind travels as the dialog's result: done closes the sheet, and finished carries
            // the number to elegirNuevo.
            connect(boton, &QPushButton::clicked, this, [this, eleccion = nombres[i].second] { done(eleccion); });
            // Keys go to the button that has the focus, so the sheet has to listen on each of them
            // to see the arrows.
            boton->installEventFilter(this);
            capa->addWidget(boton);
            m_botones.append(boton);
        }
        const QRect zona = ventana ? ventana->geometry() : QRect(0, 0, 480, 360);
        const int ancho = std::min(zona.width(), 640);
        // The height used below is the one the contents need, so the size is adjusted before it is
        // read.
        adjustSize();
        // Centred and flush with the bottom edge. In a window 800 wide and 700 high at (0, 100),
        // the sheet is 640 wide and starts at x = 80. QRect::bottom() is 799 there, the last row
        // inside, so the 1 added makes a sheet 170 high start at 630 and end on that row.
        setGeometry(zona.x() + (zona.width() - ancho) / 2, zona.bottom() + 1 - height(), ancho, height());
    }

protected:
    void showEvent(QShowEvent* evento) override {
        QDialog::showEvent(evento);
        // The arrows move from the focused button, so one needs the focus from the start.
        m_botones.first()->setFocus(Qt::OtherFocusReason);
    }
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() == QEvent::KeyPress) {
            const int tecla = static_cast<QKeyEvent*>(evento)->key();
            if (tecla == Qt::Key_Up || tecla == Qt::Key_Down) {
                // Disabled kinds are stepped over by walking a list of the enabled ones.
                QList<QPushButton*> activos;
                for (QPushButton* b : std::as_const(m_botones)) {
                    if (b->isEnabled()) {
                        activos.append(b);
                    }
                }
                const qsizetype aqui = activos.indexOf(static_cast<QPushButton*>(objeto));
                const qsizetype destino = aqui + (tecla == Qt::Key_Down ? 1 : -1);
                // The walk stops at the ends and does not wrap: with three enabled, Down on the
                // last gives 3 and the focus stays.
                if (destino >= 0 && destino < activos.size()) {
                    activos[destino]->setFocus(Qt::TabFocusReason);
                }
                // The arrow is consumed even at an end, so that the button's own arrow handling
                // does not move the focus as well.
                return true;
            }
        }
        return QDialog::eventFilter(objeto, evento);
    }

private:
    QList<QPushButton*> m_botones;
};

} // namespace

PantallaProductos::PantallaProductos(EstadoApp& estado, QWidget* padre)
    : QWidget(padre), m_estado(estado), m_cabecera(new BarraCabecera(this)), m_menu(new QMenu(this)),
      m_avance(new AvanceImportacion), m_lista(new ListaProductos(estado)) {
    setObjectName(QStringLiteral("productos"));
    m_cabecera->ponerTitulo(QStringLiteral("Productos"));
    m_catalogoBase = m_cabecera->agregarAccion(QStringLiteral("catalogoBase"), QStringLiteral("Catálogo base"), {});
    m_promociones = m_cabecera->agregarAccion(QStringLiteral("promociones"), QStringLiteral("Promociones"), {});
    m_masOpciones = m_cabecera->agregarAccion(QStringLiteral("masOpciones"), QString(), {});
    m_masOpciones->setToolTip(QStringLiteral("Más opciones"));
    // The menu is attached only if the header made a QToolButton. InstantPopup opens it on the
    // press, and the style sheet removes the arrow Qt draws on a button with a menu.
    if (auto* boton = qobject_cast<QToolButton*>(m_masOpciones)) {
        boton->setMenu(m_menu);
        boton->setPopupMode(QToolButton::InstantPopup);
        boton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    }
    m_menu->setObjectName(QStringLiteral("menuOpciones"));
    // Answers the action so that those whose visibility or state matters later can be kept in a
    // member.
    const auto accion = [this](const QString& nombre, const QString& texto, auto&& hacer) {
        QAction* a = m_menu->addAction(texto);
        a->setObjectName(nombre);
        connect(a, &QAction::triggered, this, hacer);
        return a;
    };
    m_menuCatalogoBase =
        accion(QStringLiteral("menuCatalogoBase"), QStringLiteral("Catálogo base"), [this] { catalogoBase(); });
    m_menuPromociones =
        accion(QStringLiteral("menuPromociones"), QStringLiteral("Promociones"), [this] { promociones(); });
    m_importar = accion(QStringLiteral("importarCsv"), QStringLiteral("Importar CSV"), [this] { importar(); });
    accion(QStringLiteral("quitarSinUsar"), QStringLiteral("Quitar productos sin usar"), [this] { quitarSinUsar(); });
    connect(m_catalogoBase, &QAbstractButton::clicked, this, [this] { catalogoBase(); });
    connect(m_promociones, &QAbstractButton::clicked, this, [this] { promociones(); });

    // The position in this list is also the position on screen: the last one goes to the right
    // edge.
    m_creacion = {botonFlotante(QStringLiteral("nuevoKit"), QStringLiteral("Nuevo kit")),
                  botonFlotante(QStringLiteral("nuevoModelo"), QStringLiteral("Nuevo con variantes")),
                  botonFlotante(QStringLiteral("nuevoProducto"), QStringLiteral("Nuevo producto"))};
    connect(m_creacion[0], &QPushButton::clicked, this, [this] { nuevoKit(); });
    connect(m_creacion[1], &QPushButton::clicked, this, [this] { nuevoModelo(); });
    connect(m_creacion[2], &QPushButton::clicked, this, [this] { nuevo(); });
    m_nuevo = botonFlotante(QStringLiteral("nuevo"), QStringLiteral("Nuevo"));
    connect(m_nuevo, &QPushButton::clicked, this, [this] { elegirNuevo(); });
    // An icon keeps the colour it was drawn with, so all of them are set in here, from the
    // palette. The two buttons in the main style take the colour for text over the accent; the
    // others take ordinary text colours.
    seguirTema(this, [this] {
        const QColor sobrePrincipal = QApplication::palette().color(QPalette::HighlightedText);
        const QColor texto = palette().color(QPalette::ButtonText);
        m_creacion[0]->setIcon(icono(Icono::kit, texto));
        m_creacion[1]->setIcon(icono(Icono::etiqueta, texto));
        m_creacion[2]->setIcon(icono(Icono::agregar, sobrePrincipal));
        m_nuevo->setIcon(icono(Icono::agregar, sobrePrincipal));
        m_masOpciones->setIcon(icono(Icono::mas, palette().color(QPalette::WindowText)));
    });

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    // m_avance and m_lista were created without a parent; adding them to the layout makes this
    // widget their owner.
    capa->addWidget(m_cabecera);
    capa->addWidget(m_avance);
    capa->addWidget(m_lista, 1);
    // Focus given to the section goes on to the list.
    setFocusProxy(m_lista);
    m_lista->ponerTarjetaModelo(fabricaTarjetasModelo());
    acomodar();
}

// Makes a child of the screen that no layout manages; colocarBotones gives it its geometry. The
// object name decides the style: only "nuevoProducto" and "nuevo" get the main one.
QPushButton* PantallaProductos::botonFlotante(const QString& nombre, const QString& texto) {
    auto* boton = new QPushButton(texto, this);
    boton->setObjectName(nombre);
    boton->setMinimumHeight(kAltoBotonProductos);
    boton->setIconSize(QSize(22, 22));
    boton->setCursor(Qt::PointingHandCursor);
    boton->setAutoDefault(false);
    if (nombre == QStringLiteral("nuevoProducto") || nombre == QStringLiteral("nuevo")) {
        hacerBotonPrincipal(boton);
    }
    return boton;
}

// Each pair of controls is switched in opposite directions, so a tool shows in the top bar or in
// the menu, not in both. "Importar CSV" and "Quitar productos sin usar" are left alone, since the
// menu is their one place.
void PantallaProductos::acomodar() {
    const bool compacto = esCompacto(this);
    m_catalogoBase->setVisible(!compacto);
    m_promociones->setVisible(!compacto);
    m_menuCatalogoBase->setVisible(compacto);
    m_menuPromociones->setVisible(compacto);
    for (QPushButton* b : std::as_const(m_creacion)) {
        b->setVisible(!compacto);
    }
    m_nuevo->setVisible(compacto);
    // Comes last because colocarBotones tells which set to place by whether m_nuevo is hidden.
    // That flag is already right in the constructor, when nothing is visible on screen yet.
    colocarBotones();
}

void PantallaProductos::colocarBotones() {
    // From the right edge leftwards: "Nuevo producto", "Nuevo con variantes", "Nuevo kit"; or "Nuevo" alone. Where
    // the three do not fit with their padding, they go without it, and then without the icons of the two lesser
    // ones, so that all three stay whole on the screen.
    const QList<QPushButton*> botones = m_nuevo->isHidden() ? m_creacion : QList<QPushButton*>{m_nuevo};
    // Answers each button's width with the given padding and the total with margins and gaps.
    // Hints of 150, 200 and 160 with padding 16 give 166 + 216 + 176 + 32 + 24 = 614; without
    // padding, 566. In 600 pixels the first does not fit and the second does.
    const auto anchos = [&](int relleno) {
        QList<int> lista;
        int total = 2 * kMargenBotonProductos + kEntreBotones * static_cast<int>(botones.size() - 1);
        for (QPushButton* b : botones) {
            lista.append(b->sizeHint().width() + relleno);
            total += lista.back();
        }
        return std::make_pair(lista, total);
    };
    // An earlier, narrower pass may have taken these icons away. They are put back before
    // measuring, or they would stay lost after the window grows.
    for (QPushButton* b : botones) {
        if (b != m_creacion[2] && b != m_nuevo) {
            b->setIconSize(QSize(22, 22));
        }
    }
    auto [lista, total] = anchos(16);
    if (total > width()) {
        std::tie(lista, total) = anchos(0);
    }
    if (total > width() && botones.size() > 1) {
        // Indexes 0 and 1 are the kit and the model. Their hints shrink with the icon, so the
        // widths are measured again.
        botones[0]->setIconSize(QSize(0, 0));
        botones[1]->setIconSize(QSize(0, 0));
        std::tie(lista, total) = anchos(0);
    }
    // derecha is the right edge still free. In 600 pixels with widths 150, 200 and 160, the
    // product starts at 584 - 160 = 424, the model at 412 - 200 = 212 and the kit at 200 - 150 =
    // 50.
    int derecha = width() - kMargenBotonProductos;
    for (qsizetype i = botones.size() - 1; i >= 0; --i) {
        QPushButton* b = botones[i];
        const int alto = std::max(b->sizeHint().height(), kAltoBotonProductos);
        b->setGeometry(derecha - lista[i], height() - alto - kMargenBotonProductos, lista[i], alto);
        // The list became a child after the buttons and would otherwise lie over them.
        b->raise();
        derecha -= lista[i] + kEntreBotones;
    }
}

void PantallaProductos::resizeEvent(QResizeEvent* evento) {
    QWidget::resizeEvent(evento);
    acomodar();
}

void PantallaProductos::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    // The constructor's pass ran before the widget had its place in a window, so the choice is
    // made again here.
    acomodar();
}

void PantallaProductos::nuevo() {
    nuevoProducto(this, m_estado);
}

void PantallaProductos::nuevoModelo() {
    // The member of the same name hides the free function, so the call needs its namespace; the
    // same goes for nuevoKit and quitarSinUsar.
    pos::app::nuevoModelo(this, m_estado);
}

void PantallaProductos::nuevoKit() {
    pos::app::nuevoKit(this, m_estado);
}

void PantallaProductos::catalogoBase() {
    buscarEnCatalogoBase(this, m_estado);
}

void PantallaProductos::promociones() {
    abrirPromociones(this, m_estado);
}

void PantallaProductos::importar() {
    // The test works because importarCsv is given this same m_avance.
    if (m_avance->enCurso()) {
        // One import at a time.
        mostrarMensaje(this, QStringLiteral("Ya se está importando un archivo: espera a que termine"));
        return;
    }
    importarCsv(this, m_estado, m_avance);
}

void PantallaProductos::quitarSinUsar() {
    pos::app::quitarSinUsar(this, m_estado);
}

void PantallaProductos::elegirNuevo() {
    auto* hoja = new HojaNuevo(window(), m_creacion);
    // open() returns at once and the choice arrives here later. The sheet belongs to the window,
    // not to this screen, so the connection has this as its context and ends with it. A result of
    // 0, closed without choosing, falls to the default and does nothing.
    connect(hoja, &QDialog::finished, this, [this](int eleccion) {
        switch (eleccion) {
        case kProducto:
            nuevo();
            break;
        case kModelo:
            nuevoModelo();
            break;
        case kKit:
            nuevoKit();
            break;
        default:
            break;
        }
    });
    hoja->open();
}

} // namespace pos::app
