/*
 * Lists customers with their balances, and provides the dialog that creates or edits one and the
 * dialog that picks one. The list page loads its rows with filasClientes() inside a database step,
 * and numbers its loads so that only the newest is shown. The picker has its own search and reuses
 * the same row widget. Both dialogs store their result in a member before accept(), and the free
 * functions that open them read it when the dialog finishes, so a cancelled dialog yields no
 * customer. The picker can open the edit dialog and takes a newly saved customer as its choice.
 */
#include "pantallas/clientes.h"

#include "dominio/dinero.h"
#include "dominio/errores.h"
#include "estado.h"
#include "pantallas/cuenta_cliente.h"
#include "raiz.h"
#include "tema.h"
#include "widgets/cabecera.h"
#include "widgets/campos.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/iconos.h"
#include "widgets/paginas.h"
#include "widgets/segmentos.h"
#include "widgets/teclado.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>

#include <map>

namespace pos::app {

namespace {

// Room left under the last row for the floating button: its height and its margins.
constexpr int kMargenBoton = 16;
// This is also the least height colocarBoton() gives the button. With the margins, the list keeps
// 48 + 2 * 16 = 80 pixels free under its last row.
constexpr int kAltoBoton = 48;

// These strings are both the ids of the type selector's options and the values compared with a
// customer's tipo. Code here tests for kEmpresa and treats other values as a person.
const QString kPersona = QStringLiteral("persona");
const QString kEmpresa = QStringLiteral("empresa");

// Without a session the answer is no, so callers need no check of their own.
bool puede(const EstadoApp& estado, Permiso permiso) {
    return estado.sesion() && estado.sesion()->puede(permiso);
}

// The logged-in session for a step on the database thread; nobody logged in fails as the state's own methods do.
std::optional<Sesion> sesionDe(const EstadoApp& estado) {
    // Returned by value, so the copy can be captured by a step that runs on another thread.
    return estado.sesion();
}

// An icon at the start of a line edit, in the secondary colour of the theme; `cual` is read at every theme change.
QAction* ponerIcono(QLineEdit* edicion, std::function<Icono()> cual) {
    // The line edit owns the action. It is returned so that a caller can change the icon between
    // theme changes, as DialogoCliente does when the customer type changes.
    auto* accion = edicion->addAction(QIcon(), QLineEdit::LeadingPosition);
    seguirTema(edicion, [edicion, accion, cual = std::move(cual)] {
        accion->setIcon(icono(cual(), colorTextoSecundario(edicion->palette())));
    });
    return accion;
}

// For an icon that stays the same: the function handed on returns the value captured here.
QAction* ponerIcono(QLineEdit* edicion, Icono cual) {
    return ponerIcono(edicion, [cual] { return cual; });
}

// A three-line text field with its label above it. The widget carries the name; the editor is "edicion".
QWidget* campoLargo(const QString& nombre, const QString& etiqueta, QPlainTextEdit** edicion) {
    auto* caja = new QWidget;
    caja->setObjectName(nombre);
    auto* texto = new QLabel(etiqueta, caja);
    texto->setObjectName(QStringLiteral("etiqueta"));
    auto* editor = new QPlainTextEdit(caja);
    editor->setObjectName(QStringLiteral("edicion"));
    // Tab moves on to the next field instead of writing a tab character into the text.
    editor->setTabChangesFocus(true);
    const int linea = editor->fontMetrics().lineSpacing();
    // Three text lines, the document margin above and below, and 8 pixels more. With lines of 16
    // and a margin of 4, that is 48 + 8 + 8 = 64.
    editor->setFixedHeight(3 * linea + 2 * static_cast<int>(editor->document()->documentMargin()) + 8);
    texto->setBuddy(editor);
    auto* capa = new QVBoxLayout(caja);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(4);
    capa->addWidget(texto);
    capa->addWidget(editor);
    // Focus given to the outer widget goes to the editor, so callers can treat the pair as one
    // field.
    caja->setFocusProxy(editor);
    *edicion = editor;
    return caja;
}

// The text of a field, always present: the service trims it and keeps a blank one as none.
std::optional<QString> texto(const QString& t) {
    return t;
}

} // namespace

// Builds the rows in one of two ways. With soloConSaldo they come from the customers with a
// balance and the search text is not used; otherwise they come from the search, and the balance is
// added where there is one. It works on the service directly, so it belongs inside a database
// step.
std::vector<FilaCliente> filasClientes(ServicioClientes& clientes, bool soloConSaldo, const QString& texto) {
    std::vector<FilaCliente> filas;
    // Read in both modes, because the full list shows balances too.
    const std::vector<SaldoCliente> saldos = clientes.conSaldo();
    if (soloConSaldo) {
        for (const SaldoCliente& s : saldos) {
            // The available credit does not go below zero. With a limit of 50000 cents and a
            // balance of 62000, the difference is -12000 and the row shows zero.
            QString detalle =
                QStringLiteral("Disponible ") + formatearPesos(std::max<qint64>(0, s.cliente.limiteCredito - s.saldo));
            // Amounts are in cents, so the overdue part appears from one cent upwards.
            if (s.vencido >= 1) {
                detalle += QStringLiteral(" · Vencido ") + formatearPesos(s.vencido);
            }
            filas.push_back({s.cliente, detalle, s.saldo});
        }
        return filas;
    }
    // Indexed by customer id, so that each customer found below gets its balance without going
    // through the whole list again.
    std::map<QString, qint64> porCliente;
    for (const SaldoCliente& s : saldos) {
        porCliente[s.cliente.id] = s.saldo;
    }
    for (db::Cliente& c : clientes.buscar(texto, 200)) {
        QStringList partes;
        // Missing values are skipped before joining, so the separator appears only when there are
        // both a phone and an email.
        for (const auto& parte : {c.telefono, c.correo}) {
            if (parte) {
                partes << *parte;
            }
        }
        // The lookup has to come before the next statement, which moves the customer, and its id
        // with it, into the row.
        const auto saldo = porCliente.find(c.id);
        filas.push_back({std::move(c), partes.join(QStringLiteral(" · ")),
                         saldo == porCliente.end() ? std::nullopt : std::optional<qint64>(saldo->second)});
    }
    return filas;
}

// ---- RenglonCliente ----

RenglonCliente::RenglonCliente(const FilaCliente& fila, QWidget* padre)
    : QAbstractButton(padre), m_cliente(fila.cliente), m_avatar(new QLabel(this)) {
    setObjectName(QStringLiteral("renglonCliente"));
    // paintEvent() does not draw this text; the name the user sees is the label created below.
    setText(fila.cliente.nombre);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_avatar->setFixedSize(40, 40);
    m_avatar->setAlignment(Qt::AlignCenter);
    const Icono dibujo = fila.cliente.tipo == kEmpresa ? Icono::empresa : Icono::persona;
    // The circle and its icon are painted again when the theme changes, as both colours come from
    // the palette.
    seguirTema(m_avatar, [this, dibujo] {
        // The pixmap has as many real pixels as the screen needs, while the drawing below uses
        // logical ones. At a ratio of 2 it is 80 by 80 pixels, but the circle is still drawn as 40
        // by 40.
        QPixmap imagen(QSize(40, 40) * devicePixelRatioF());
        imagen.setDevicePixelRatio(devicePixelRatioF());
        imagen.fill(Qt::transparent);
        QPainter p(&imagen);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colorSuperficieTenue(palette()));
        p.drawEllipse(QRectF(0, 0, 40, 40));
        icono(dibujo, colorSobreSuperficieTenue(palette())).paint(&p, QRect(10, 10, 20, 20));
        // Painting is finished before the pixmap goes to the label, so that no painter is still
        // open on it.
        p.end();
        m_avatar->setPixmap(imagen);
    });

    auto* nombre = new QLabel(fila.cliente.nombre, this);
    nombre->setObjectName(QStringLiteral("nombre"));
    nombre->setFont(fuenteEscalada(nombre, 1.05, true));
    nombre->setWordWrap(true);
    auto* detalle = new QLabel(fila.detalle, this);
    detalle->setObjectName(QStringLiteral("detalle"));
    detalle->setWordWrap(true);
    hacerTextoSecundario(detalle);
    // An empty detail takes no line. A single space does not count as empty, which the picker uses
    // to keep its rows equally tall.
    detalle->setVisible(!fila.detalle.isEmpty());
    auto* saldo = new QLabel(fila.saldo ? formatearPesos(*fila.saldo) : QString(), this);
    saldo->setObjectName(QStringLiteral("saldo"));
    saldo->setFont(fuenteEscalada(saldo, 1.05, true));
    saldo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Depends on whether there is a balance, not on its amount: a balance of zero would be shown,
    // a missing one is not.
    saldo->setVisible(fila.saldo.has_value());
    for (QWidget* w : {static_cast<QWidget*>(nombre), static_cast<QWidget*>(detalle), static_cast<QWidget*>(saldo),
                       static_cast<QWidget*>(m_avatar)}) {
        // The labels cover most of the row. Letting mouse events pass through them makes a press
        // anywhere on the row reach the button itself.
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    textos->addWidget(nombre);
    textos->addWidget(detalle);
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(16, 8, 16, 8);
    capa->setSpacing(16);
    capa->addWidget(m_avatar);
    capa->addLayout(textos, 1);
    capa->addWidget(saldo);
}

QSize RenglonCliente::sizeHint() const {
    // The height policy is Fixed, so this hint decides the row's height: a content height of 45
    // gives 60, and one of 75 stays 75.
    return {320, std::max(60, layout()->sizeHint().height())};
}

void RenglonCliente::enterEvent(QEnterEvent* evento) {
    m_encima = true;
    update();
    QAbstractButton::enterEvent(evento);
}

void RenglonCliente::leaveEvent(QEvent* evento) {
    m_encima = false;
    update();
    QAbstractButton::leaveEvent(evento);
}

// The mark makes a row look focused while the keyboard is elsewhere. The picker puts it on the row
// that Enter would take from the search box.
void RenglonCliente::ponerMarcado(bool marcado) {
    m_marcado = marcado;
    update();
}

void RenglonCliente::keyPressEvent(QKeyEvent* evento) {
    // Keys that teclaDeFila() does not take keep their normal button behaviour.
    if (!teclaDeFila(this, evento)) {
        QAbstractButton::keyPressEvent(evento);
    }
}

// Draws only the shade behind the row, as the child labels paint the content. A row at rest draws
// nothing.
void RenglonCliente::paintEvent(QPaintEvent*) {
    if (!m_encima && !hasFocus() && !isDown() && !m_marcado) {
        return;
    }
    QPainter p(this);
    QColor sombra = palette().color(QPalette::WindowText);
    // The strongest state wins: pressed gives 0.12, focused or marked 0.09, and a row with only
    // the mouse over it 0.05.
    sombra.setAlphaF(isDown() ? 0.12 : hasFocus() || m_marcado ? 0.09 : 0.05);
    p.fillRect(rect(), sombra);
}

// ---- PantallaClientes ----

PantallaClientes::PantallaClientes(EstadoApp& estado, QWidget* padre)
    : QWidget(padre), m_estado(estado), m_cabecera(new BarraCabecera(this)), m_buscar(new QLineEdit),
      m_filtro(new EleccionSegmentada(QStringLiteral("filtro"))), m_zona(new QStackedWidget), m_vacio(new QLabel),
      m_nuevo(new QPushButton(QStringLiteral("Nuevo cliente"), this)) {
    setObjectName(QStringLiteral("clientes"));
    m_cabecera->ponerTitulo(QStringLiteral("Clientes"));
    auto* elegir = m_cabecera->agregarAccion(QStringLiteral("buscarCliente"), QString(), QIcon());
    elegir->setToolTip(QStringLiteral("Buscar cliente"));
    seguirTema(elegir,
               [elegir] { elegir->setIcon(icono(Icono::buscar, elegir->palette().color(QPalette::WindowText))); });
    // A way straight to one customer's account through the picker. Cancelling it gives no customer
    // and leaves the list as it is.
    connect(elegir, &QAbstractButton::clicked, this, [this] {
        elegirCliente(this, m_estado, [this](std::optional<db::Cliente> cliente) {
            if (cliente) {
                abrirCuenta(cliente->id);
            }
        });
    });

    m_buscar->setObjectName(QStringLiteral("buscar"));
    m_buscar->setPlaceholderText(QStringLiteral("Nombre, teléfono o correo"));
    m_buscar->setClearButtonEnabled(true);
    m_buscar->setMinimumHeight(40);
    ponerIcono(m_buscar, Icono::buscar);
    connect(m_buscar, &QLineEdit::textChanged, this, [this] {
        // The list of customers with a balance ignores the search text, so typing goes back to the
        // full list, where the text counts.
        m_filtro->elegir(QStringLiteral("todos"));
        recargar();
    });

    m_filtro->agregar(QStringLiteral("todos"), QStringLiteral("Todos"));
    m_filtro->agregar(QStringLiteral("conSaldo"), QStringLiteral("Con saldo"));
    m_filtro->elegir(QStringLiteral("todos"));
    connect(m_filtro, &EleccionSegmentada::elegido, this, [this] { recargar(); });

    auto* progreso = new QWidget;
    auto* capaProgreso = new QVBoxLayout(progreso);
    capaProgreso->addStretch();
    capaProgreso->addWidget(new IndicadorProgreso, 0, Qt::AlignCenter);
    capaProgreso->addStretch();

    m_vacio->setObjectName(QStringLiteral("vacio"));
    m_vacio->setAlignment(Qt::AlignCenter);
    m_vacio->setWordWrap(true);
    m_vacio->setMargin(24);
    hacerTextoSecundario(m_vacio);

    auto* filas = new QWidget;
    filas->setObjectName(QStringLiteral("filas"));
    m_capaFilas = new QVBoxLayout(filas);
    // The end of the list leaves room for the floating button, so that it never hides the last row.
    m_capaFilas->setContentsMargins(0, 0, 0, kAltoBoton + 2 * kMargenBoton);
    m_capaFilas->setSpacing(0);
    // This stretch stays the last item and holds the rows at the top; mostrar() inserts new rows
    // before it.
    m_capaFilas->addStretch();
    m_desplazable = nuevoDesplazable(filas);
    m_desplazable->setObjectName(QStringLiteral("lista"));
    // The scroll bar can appear or disappear when its range changes, and the floating button has
    // to move beside it.
    connect(m_desplazable->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { colocarBoton(); });

    // The progress widget must stay first, since cargar() selects it by index 0. The other two are
    // selected by pointer.
    m_zona->addWidget(progreso);
    m_zona->addWidget(m_vacio);
    m_zona->addWidget(m_desplazable);

    auto* controles = new QWidget;
    auto* capaControles = new QVBoxLayout(controles);
    capaControles->setContentsMargins(16, 4, 16, 8);
    capaControles->setSpacing(8);
    capaControles->addWidget(m_buscar);
    capaControles->addWidget(m_filtro);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    capa->addWidget(m_cabecera);
    capa->addWidget(controles);
    capa->addWidget(m_zona, 1);

    m_nuevo->setObjectName(QStringLiteral("nuevoCliente"));
    m_nuevo->setMinimumHeight(kAltoBoton);
    m_nuevo->setIconSize(QSize(22, 22));
    m_nuevo->setCursor(Qt::PointingHandCursor);
    m_nuevo->setAutoDefault(false);
    hacerBotonPrincipal(m_nuevo);
    seguirTema(m_nuevo, [this] {
        m_nuevo->setIcon(icono(Icono::personaMas, QApplication::palette().color(QPalette::HighlightedText)));
    });
    connect(m_nuevo, &QPushButton::clicked, this, [this] {
        // The list is read again only when a customer was saved; a cancelled dialog changes
        // nothing.
        mostrarDialogoCliente(this, m_estado, std::nullopt, [this](std::optional<db::Cliente> cliente) {
            if (cliente) {
                recargar();
            }
        });
    });
    // The button is in no layout and was created before the widgets it floats over, so without
    // this they would cover it.
    m_nuevo->raise();

    // A state change refreshes the list quietly: the rows on screen stay until the new ones
    // arrive. The permissions are checked again because the session may have changed too.
    connect(&m_estado, &EstadoApp::cambio, this, [this] {
        actualizarPermisos();
        cargar(false);
    });
    actualizarPermisos();
    cargar(true);
}

void PantallaClientes::actualizarPermisos() {
    m_nuevo->setVisible(puede(m_estado, Permiso::clientes));
    // A change of visibility is followed by a new placement, so a button that reappears sits where
    // the current size needs it.
    colocarBoton();
}

void PantallaClientes::recargar() {
    cargar(true);
}

// Starts a load with the filter and text of this moment. With desdeCero the old rows go at once
// and the progress page shows; without it they remain until the answer.
void PantallaClientes::cargar(bool desdeCero) {
    // Numbers this load. If the user types twice, loads 5 and 6 may both be running; when 5
    // answers, m_carga is 6 and its rows are dropped. The flag m_cargando is then left for load 6
    // to clear.
    const int carga = ++m_carga;
    m_cargando = true;
    if (desdeCero) {
        qDeleteAll(m_renglones);
        m_renglones.clear();
        m_zona->setCurrentIndex(0);
    }
    // Both values are copied out of the widgets here, because the step runs on the database thread
    // and must not touch them.
    const bool soloConSaldo = m_filtro->valor() == QStringLiteral("conSaldo");
    const QString texto = m_buscar->text();
    entregar(
        m_estado.bd([soloConSaldo, texto](Servicios& s) { return filasClientes(s.clientes, soloConSaldo, texto); }),
        this,
        [this, carga, soloConSaldo](std::vector<FilaCliente> filas) {
            if (carga != m_carga) {
                return; // a newer load started meanwhile
            }
            m_cargando = false;
            if (filas.empty()) {
                // The message follows the filter captured when the load began, so it describes the
                // rows that were actually asked for.
                mostrarVacio(soloConSaldo ? QStringLiteral("Ningún cliente debe")
                                          : QStringLiteral("Sin clientes. Da de alta uno con «Nuevo cliente»."));
            } else {
                mostrar(filas);
            }
            emit cargada();
        },
        [this, carga](std::exception_ptr error) {
            if (carga != m_carga) {
                return;
            }
            m_cargando = false;
            // A failed load also replaces rows that were still on screen from before, even after a
            // quiet refresh.
            mostrarVacio(QStringLiteral("No se pudo leer la lista de clientes: ") + mensajeError(error));
            emit cargada();
        });
}

// Serves both an empty list and a failed load. The rows are deleted so that none remain in the
// hidden list page.
void PantallaClientes::mostrarVacio(const QString& texto) {
    qDeleteAll(m_renglones);
    m_renglones.clear();
    m_vacio->setText(texto);
    m_zona->setCurrentWidget(m_vacio);
    colocarBoton();
}

void PantallaClientes::mostrar(const std::vector<FilaCliente>& filas) {
    // Remembered before the rows are deleted, since an emptied list loses its scroll range and its
    // position.
    const int posicion = m_desplazable->verticalScrollBar()->value();
    qDeleteAll(m_renglones);
    m_renglones.clear();
    for (const FilaCliente& fila : filas) {
        auto* renglon = new RenglonCliente(fila);
        const QString id = fila.cliente.id;
        // The handler captures the id and not the row, so it does not depend on the fila object,
        // which ends with this call.
        connect(renglon, &QAbstractButton::clicked, this, [this, id] { abrirCuenta(id); });
        // The last item is the stretch, so the new row goes just before it. With only the stretch
        // the count is 1 and the index 0; after three rows the count is 4 and the index 3.
        m_capaFilas->insertWidget(m_capaFilas->count() - 1, renglon);
        m_renglones.append(renglon);
    }
    m_zona->setCurrentWidget(m_desplazable);
    // The content takes its new height first. Otherwise the scroll bar would limit the restored
    // position to the range of the old content.
    m_desplazable->widget()->adjustSize();
    m_desplazable->verticalScrollBar()->setValue(posicion);
    colocarBoton();
}

void PantallaClientes::abrirCuenta(const QString& clienteId) {
    auto* cuenta = new PantallaCuentaCliente(m_estado, clienteId);
    // Back from the account, the list reads again: a payment or an edit may have changed it.
    connect(cuenta, &QObject::destroyed, this, [this] { recargar(); });
    abrirPagina(this, cuenta);
}

// Places the button by hand in the lower right corner, since no layout manages it. It has to be
// called again after a change in the page's size, the scroll bar, the zone shown or the button's
// visibility.
void PantallaClientes::colocarBoton() {
    // Adds 24 pixels of width and ensures the least height. A hint of 150 by 40 becomes 174 by 48,
    // so in a page of 800 by 600 without a scroll bar the button starts at x = 800 - 174 - 16 =
    // 610 and y = 600 - 48 - 16 = 536.
    const QSize tamano = (m_nuevo->sizeHint() + QSize(24, 0)).expandedTo(QSize(0, kAltoBoton));
    // Clear of the list's scroll bar, when it shows.
    const QScrollBar* barra = m_desplazable->verticalScrollBar();
    const bool conBarra = m_zona->currentWidget() == m_desplazable && barra->isVisible();
    const int derecha = kMargenBoton + (conBarra ? barra->width() : 0);
    m_nuevo->setGeometry(width() - tamano.width() - derecha, height() - tamano.height() - kMargenBoton, tamano.width(),
                         tamano.height());
    m_nuevo->raise();
}

void PantallaClientes::resizeEvent(QResizeEvent* evento) {
    QWidget::resizeEvent(evento);
    colocarBoton();
}

// ---- DialogoCliente ----

DialogoCliente::DialogoCliente(QWidget* desde, EstadoApp& estado, std::optional<db::Cliente> cliente)
    : QDialog(desde), m_estado(estado), m_cliente(std::move(cliente)),
      m_tipo(new EleccionSegmentada(QStringLiteral("tipo"))),
      m_nombre(new Campo(QStringLiteral("nombre"), QStringLiteral("Nombre y apellidos"))),
      m_telefono(new Campo(QStringLiteral("telefono"), QStringLiteral("Teléfono"))),
      m_correo(new Campo(QStringLiteral("correo"), QStringLiteral("Correo"))),
      m_agregarDomicilio(new QPushButton(QStringLiteral("Agregar domicilio"))),
      m_dias(new Campo(QStringLiteral("dias"), QStringLiteral("Días para pagar"))), m_facturar(new QToolButton),
      m_datosFactura(new QWidget), m_rfc(new Campo(QStringLiteral("rfc"), QStringLiteral("RFC"))),
      m_razonSocial(new Campo(QStringLiteral("razonSocial"), QStringLiteral("Razón social"))),
      m_regimen(new Campo(QStringLiteral("regimenFiscal"), QStringLiteral("Régimen fiscal (clave, por ejemplo 612)"))),
      m_codigoPostal(new Campo(QStringLiteral("codigoPostal"), QStringLiteral("Código postal fiscal"))),
      m_usoCfdi(new Campo(QStringLiteral("usoCfdi"), QStringLiteral("Uso de CFDI (por ejemplo G03)"))),
      m_error(new QLabel) {
    // The absence of a customer decides the mode. It changes the titles, the default values, the
    // presence of the credit limit and the service call made by guardar().
    const bool nuevo = !m_cliente;
    setObjectName(QStringLiteral("dialogoCliente"));
    const QString titulo = nuevo ? QStringLiteral("Nuevo cliente") : QStringLiteral("Editar cliente");
    setWindowTitle(titulo);
    setAttribute(Qt::WA_DeleteOnClose);
    // A new customer starts from a blank record, so the code that fills the fields is the same in
    // both modes.
    const db::Cliente base = m_cliente.value_or(db::Cliente{});

    auto* encabezado = new QLabel(titulo);
    encabezado->setObjectName(QStringLiteral("titulo"));
    hacerTitulo(encabezado, 1.4);

    m_tipo->agregar(kPersona, QStringLiteral("Persona"));
    m_tipo->agregar(kEmpresa, QStringLiteral("Empresa"));
    connect(m_tipo, &EleccionSegmentada::elegido, this, [this](const QString& t) { ponerTipo(t); });

    // Nothing longer than the customer's columns take can be typed or pasted.
    limitarAColumna<db::ClientesTable>(m_nombre, "nombre");
    limitarAColumna<db::ClientesTable>(m_telefono, "telefono");
    limitarAColumna<db::ClientesTable>(m_correo, "correo");
    limitarAColumna<db::ClientesTable>(m_rfc, "rfc");
    limitarAColumna<db::ClientesTable>(m_razonSocial, "razonSocial");
    limitarAColumna<db::ClientesTable>(m_regimen, "regimenFiscal");
    limitarAColumna<db::ClientesTable>(m_codigoPostal, "codigoPostal");
    limitarAColumna<db::ClientesTable>(m_usoCfdi, "usoCfdi");

    // The function is read again when the theme changes, so the icon matches the type chosen at
    // that time. Between theme changes ponerTipo() sets it.
    m_iconoNombre = ponerIcono(m_nombre->edicion(),
                               [this] { return m_tipo->valor() == kEmpresa ? Icono::empresa : Icono::persona; });
    m_nombre->ponerTexto(base.nombre);
    m_telefono->ponerTexto(base.telefono.value_or(QString()));
    m_telefono->ponerAyuda(QStringLiteral("De 7 a 15 dígitos"));
    m_telefono->edicion()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    ponerIcono(m_telefono->edicion(), Icono::telefono);
    m_correo->ponerTexto(base.correo.value_or(QString()));
    m_correo->edicion()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    ponerIcono(m_correo->edicion(), Icono::correo);

    m_domicilio = campoLargo(QStringLiteral("domicilio"), QStringLiteral("Domicilio"), &m_textoDomicilio);
    m_textoDomicilio->setPlainText(base.domicilio.value_or(QString()));
    m_agregarDomicilio->setObjectName(QStringLiteral("agregarDomicilio"));
    m_agregarDomicilio->setFlat(true);
    m_agregarDomicilio->setAutoDefault(false);
    m_agregarDomicilio->setCursor(Qt::PointingHandCursor);
    seguirTema(m_agregarDomicilio, [this] {
        m_agregarDomicilio->setIcon(icono(Icono::agregar, colorPrimario(m_agregarDomicilio->palette())));
    });
    connect(m_agregarDomicilio, &QPushButton::clicked, this, [this] { mostrarDomicilio(); });
    // Either the address field or the button that reveals it is visible, not both. guardar()
    // relies on this to decide whether the address text counts.
    const bool conDomicilio = !base.domicilio.value_or(QString()).isEmpty();
    m_domicilio->setVisible(conDomicilio);
    m_agregarDomicilio->setVisible(!conDomicilio);

    auto* notas = campoLargo(QStringLiteral("notas"), QStringLiteral("Notas"), &m_notas);
    m_notas->setPlainText(base.notas.value_or(QString()));

    // The limit can be set only while creating. When editing there is no such field, so code that
    // uses m_limite must first know which mode it is in.
    if (nuevo) {
        m_limite = new CampoDinero(QStringLiteral("limite"), QStringLiteral("Límite de crédito ($, 0 = sin crédito)"));
        m_limite->ponerTexto(QStringLiteral("0"));
    }
    m_dias->ponerTexto(nuevo ? QStringLiteral("30") : QString::number(base.diasCredito));
    m_dias->edicion()->setInputMethodHints(Qt::ImhDigitsOnly);
    ponerIcono(m_dias->edicion(), Icono::calendario);

    m_facturar->setObjectName(QStringLiteral("facturar"));
    m_facturar->setText(QStringLiteral("Datos para facturar (opcional)"));
    m_facturar->setCheckable(true);
    m_facturar->setAutoRaise(true);
    m_facturar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_facturar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_facturar->setMinimumHeight(40);
    connect(m_facturar, &QToolButton::toggled, this, [this](bool abierta) { abrirFacturacion(abierta); });
    m_datosFactura->setObjectName(QStringLiteral("datosFactura"));
    auto* capaFactura = new QVBoxLayout(m_datosFactura);
    capaFactura->setContentsMargins(0, 0, 0, 0);
    capaFactura->setSpacing(12);
    // Filling and placing the billing fields from one table keeps their order on screen equal to
    // the order written here.
    const std::pair<Campo*, std::optional<QString>> datosFactura[] = {{m_rfc, base.rfc},
                                                                      {m_razonSocial, base.razonSocial},
                                                                      {m_regimen, base.regimenFiscal},
                                                                      {m_codigoPostal, base.codigoPostal},
                                                                      {m_usoCfdi, base.usoCfdi}};
    for (const auto& [campo, valor] : datosFactura) {
        campo->ponerTexto(valor.value_or(QString()));
        capaFactura->addWidget(campo);
    }

    m_error->setObjectName(QStringLiteral("error"));
    m_error->setWordWrap(true);
    hacerTextoError(m_error);
    m_error->hide();

    auto* formulario = new QWidget;
    auto* capaFormulario = new QVBoxLayout(formulario);
    capaFormulario->setContentsMargins(20, 8, 20, 8);
    capaFormulario->setSpacing(12);
    capaFormulario->addWidget(m_tipo);
    capaFormulario->addWidget(m_nombre);
    capaFormulario->addWidget(m_telefono);
    capaFormulario->addWidget(m_correo);
    capaFormulario->addWidget(m_domicilio);
    capaFormulario->addWidget(m_agregarDomicilio, 0, Qt::AlignLeft);
    capaFormulario->addWidget(notas);
    if (m_limite) {
        capaFormulario->addWidget(m_limite);
    }
    capaFormulario->addWidget(m_dias);
    capaFormulario->addWidget(m_facturar);
    capaFormulario->addWidget(m_datosFactura);
    capaFormulario->addWidget(m_error);
    capaFormulario->addStretch();

    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"));
    cancelar->setObjectName(QStringLiteral("cancelar"));
    cancelar->setAutoDefault(false);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    auto* guardarBoton = new QPushButton(nuevo ? QStringLiteral("Guardar cliente") : QStringLiteral("Guardar cambios"));
    guardarBoton->setObjectName(QStringLiteral("guardar"));
    // As the default button, it is what Enter presses from the single-line fields. The cancel
    // button has autoDefault turned off so that it does not take over that role.
    guardarBoton->setDefault(true);
    hacerBotonPrincipal(guardarBoton);
    connect(guardarBoton, &QPushButton::clicked, this, [this] { guardar(); });
    for (QPushButton* b : {cancelar, guardarBoton}) {
        b->setMinimumHeight(40);
        b->setMinimumWidth(b->sizeHint().width() + 16);
    }
    auto* botones = new QHBoxLayout;
    botones->setContentsMargins(20, 8, 20, 16);
    botones->addStretch();
    botones->addWidget(cancelar);
    botones->addWidget(guardarBoton);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 16, 0, 0);
    capa->setSpacing(8);
    auto* filaTitulo = new QHBoxLayout;
    filaTitulo->setContentsMargins(20, 0, 20, 0);
    filaTitulo->addWidget(encabezado);
    capa->addLayout(filaTitulo);
    m_desplazable = nuevoDesplazable(formulario);
    capa->addWidget(m_desplazable, 1);
    capa->addLayout(botones);

    // Anything other than a company is shown as a person. ponerTipo() is then called directly, so
    // the label and icon match the choice without depending on a signal.
    m_tipo->elegir(base.tipo == kEmpresa ? kEmpresa : kPersona);
    ponerTipo(m_tipo->valor());
    // Open for a company or a customer who already has an RFC.
    const bool abierta = base.tipo == kEmpresa || !base.rfc.value_or(QString()).isEmpty();
    m_facturar->setChecked(abierta);
    // Called directly because setChecked(false) on a button that is already unchecked emits no
    // toggled signal, and the section would stay visible with no arrow set.
    abrirFacturacion(abierta);

    // As tall as the form wants, within the window that opened it; the content scrolls beyond that.
    const QWidget* ventana = desde ? desde->window() : nullptr;
    // For a window of 1024 by 768 the height limit is 728 and the width 520. A form that wants 500
    // then gives a dialog 640 tall. In a window 400 wide the dialog is 376 wide, and it does not
    // go below 300.
    const int alto = ventana ? std::max(320, ventana->height() - 40) : 640;
    const int ancho = ventana ? std::min(520, std::max(300, ventana->width() - 24)) : 520;
    resize(ancho, std::min(alto, formulario->sizeHint().height() + 140));
}

void DialogoCliente::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    // Only a new customer starts with the keyboard in the name. When editing, the dialog does not
    // move the focus itself.
    if (!m_cliente) {
        m_nombre->setFocus(Qt::OtherFocusReason);
    }
}

QString DialogoCliente::tipo() const {
    return m_tipo->valor();
}

bool DialogoCliente::domicilioVisible() const {
    // isHidden() tells whether the field itself was hidden. isVisible() would also be false while
    // the dialog has not been shown yet.
    return !m_domicilio->isHidden();
}

bool DialogoCliente::facturacionAbierta() const {
    return !m_datosFactura->isHidden();
}

QString DialogoCliente::error() const {
    return m_error->text();
}

void DialogoCliente::ponerTipo(const QString& tipo) {
    const bool empresa = tipo == kEmpresa;
    // This relies on Campo holding a QLabel named "etiqueta"; the result is used without a check,
    // so that name has to stay as it is.
    m_nombre->findChild<QLabel*>(QStringLiteral("etiqueta"))
        ->setText(empresa ? QStringLiteral("Nombre de la empresa") : QStringLiteral("Nombre y apellidos"));
    m_iconoNombre->setIcon(
        icono(empresa ? Icono::empresa : Icono::persona, colorTextoSecundario(m_nombre->edicion()->palette())));
}

// One way only: once the address field is shown, the button that revealed it does not come back in
// this dialog.
void DialogoCliente::mostrarDomicilio() {
    m_domicilio->show();
    m_agregarDomicilio->hide();
    m_textoDomicilio->setFocus(Qt::OtherFocusReason);
}

// Hiding the section does not clear its fields, so guardar() still sends what was typed there.
void DialogoCliente::abrirFacturacion(bool abierta) {
    m_datosFactura->setVisible(abierta);
    m_facturar->setArrowType(abierta ? Qt::DownArrow : Qt::RightArrow);
}

// Collects the form, starts the create or the update and keeps the dialog open until the answer.
// Success stores the customer and closes; failure goes to mostrarError(). The signal guardado
// marks the end of an attempt, not its success.
void DialogoCliente::guardar() {
    const auto sesion = sesionDe(m_estado);
    if (!sesion) {
        m_error->setText(QStringLiteral("Inicia sesión primero"));
        m_error->show();
        emit guardado();
        return;
    }
    // The texts go as typed, since trimming them is left to the service. An address field that is
    // still hidden counts as empty.
    DatosCliente datos{.nombre = m_nombre->texto(),
                       .tipo = m_tipo->valor(),
                       .telefono = texto(m_telefono->texto()),
                       .correo = texto(m_correo->texto()),
                       .domicilio = texto(domicilioVisible() ? m_textoDomicilio->toPlainText() : QString()),
                       .notas = texto(m_notas->toPlainText()),
                       .rfc = texto(m_rfc->texto()),
                       .razonSocial = texto(m_razonSocial->texto()),
                       .regimenFiscal = texto(m_regimen->texto()),
                       .codigoPostal = texto(m_codigoPostal->texto()),
                       .usoCfdi = texto(m_usoCfdi->texto())};
    bool esNumero = false;
    // esNumero tells a typed 0 from a text that cannot be read, as both give 0 here. " 45 " reads
    // as 45, while an empty text or "12.5" leaves esNumero false and the fallback below applies.
    const qint64 dias = m_dias->texto().trimmed().toLongLong(&esNumero);
    QFuture<db::Cliente> futuro;
    if (m_cliente) {
        // A days text that is not a whole number keeps the stored days; an edit never touches the limit.
        datos.diasCredito = esNumero ? dias : m_cliente->diasCredito;
        // The id, the session and the form data are copied into the step, so it does not reach
        // into the dialog from the database thread.
        const QString id = m_cliente->id;
        futuro = m_estado.bd(
            [s = *sesion, id, datos](Servicios& servicios) { return servicios.clientes.actualizar(s, id, datos); });
    } else {
        // A new customer has no stored days to fall back on, so unreadable text gives 30, the same
        // value the field starts with.
        datos.diasCredito = esNumero ? dias : 30;
        // A limit that does not read as money counts as no credit.
        const qint64 limite = m_limite->centavos().value_or(0);
        futuro = m_estado.bd(
            [s = *sesion, datos, limite](Servicios& servicios) { return servicios.clientes.crear(s, datos, limite); });
    }
    entregar(
        futuro, this,
        [this](db::Cliente cliente) {
            // Stored before accept(), because accepting makes the dialog finish, and
            // mostrarDialogoCliente() reads m_guardado at that moment.
            m_guardado = std::move(cliente);
            emit guardado();
            accept();
        },
        [this](std::exception_ptr error) {
            mostrarError(mensajeError(error));
            emit guardado();
        });
}

// Finds the field a refusal speaks about by the opening words of its message, or returns null when
// none match. The match is exact, including capitals and accents, so a new wording in the service
// needs its own entry here. A message starting with "Límite y plazo" goes to the days field, which
// exists in both modes.
Campo* DialogoCliente::campoDelError(const QString& error) const {
    // The service's refusals name their field at the start of the sentence.
    const std::pair<QString, Campo*> campos[] = {
        {QStringLiteral("El cliente necesita nombre"), m_nombre},
        {QStringLiteral("El nombre"), m_nombre},
        {QStringLiteral("Falta el nombre"), m_nombre},
        {QStringLiteral("El teléfono"), m_telefono},
        {QStringLiteral("Correo"), m_correo},
        {QStringLiteral("El correo"), m_correo},
        {QStringLiteral("Límite y plazo"), m_dias},
        {QStringLiteral("El plazo"), m_dias},
        {QStringLiteral("RFC"), m_rfc},
        {QStringLiteral("El RFC"), m_rfc},
        {QStringLiteral("La razón social"), m_razonSocial},
        {QStringLiteral("El régimen fiscal"), m_regimen},
        {QStringLiteral("El código postal"), m_codigoPostal},
        {QStringLiteral("El uso de CFDI"), m_usoCfdi},
    };
    for (const auto& [inicio, campo] : campos) {
        if (error.startsWith(inicio)) {
            return campo;
        }
    }
    return nullptr;
}

// Writes the message on the general line and, when the field is known, on that field as well. The
// steps must keep their order: open the section, set the texts, renew the layout, scroll, and move
// the focus last.
void DialogoCliente::mostrarError(const QString& error) {
    m_error->setText(error);
    m_error->show();
    // The form may be scrolled away from what failed: the field in error comes into view with the keyboard in it
    // (the billing section opens for its fields); the message line does when no field is named.
    Campo* campo = campoDelError(error);
    // A field inside the closed billing section could not be scrolled to or focused. Checking the
    // button emits toggled, which opens the section.
    if (campo && m_datosFactura->isAncestorOf(campo) && !facturacionAbierta()) {
        m_facturar->setChecked(true);
    }
    if (campo) {
        campo->ponerError(error);
    }
    // The form's new size (a message shown, a section opened) first, so that the scroll lands where it is now.
    m_desplazable->widget()->layout()->activate();
    // Layout changes travel to the parent widgets as posted events. Delivering just that kind now
    // gives the scroll area its new size without running other pending events.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QWidget* mostrar = campo ? static_cast<QWidget*>(campo) : m_error;
    m_desplazable->ensureWidgetVisible(mostrar, 0, 8);
    if (campo) {
        campo->edicion()->setFocus(Qt::OtherFocusReason);
        // The rejected text is selected, so typing replaces it.
        campo->edicion()->selectAll();
    }
}

DialogoCliente* mostrarDialogoCliente(QWidget* desde, EstadoApp& estado, std::optional<db::Cliente> cliente,
                                      AlElegirCliente alTerminar) {
    auto* dialogo = new DialogoCliente(desde, estado, std::move(cliente));
    // The handler reads the result from the dialog itself. This is possible because deletion on
    // close is deferred to the event loop, so the dialog still exists when finished is emitted.
    // After a cancel m_guardado is empty, and the callback receives no customer.
    QObject::connect(dialogo, &QDialog::finished, dialogo, [dialogo, alTerminar = std::move(alTerminar)] {
        if (alTerminar) {
            alTerminar(dialogo->m_guardado);
        }
    });
    // open() does not block, so the pointer returned below is to a dialog still in use. It deletes
    // itself when closed, and callers must not delete it or keep a plain pointer to it for later.
    dialogo->open();
    dialogo->activateWindow();
    return dialogo;
}

// ---- SelectorCliente ----

SelectorCliente::SelectorCliente(QWidget* desde, EstadoApp& estado)
    : QDialog(desde), m_estado(estado), m_buscar(new QLineEdit) {
    setObjectName(QStringLiteral("elegirCliente"));
    setWindowTitle(QStringLiteral("Cliente"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* encabezado = new QLabel(QStringLiteral("Cliente"));
    encabezado->setObjectName(QStringLiteral("titulo"));
    hacerTitulo(encabezado, 1.4);

    m_buscar->setObjectName(QStringLiteral("buscar"));
    m_buscar->setPlaceholderText(QStringLiteral("Nombre o teléfono"));
    m_buscar->setMinimumHeight(40);
    ponerIcono(m_buscar, Icono::buscar);
    connect(m_buscar, &QLineEdit::textChanged, this, [this](const QString& texto) { buscar(texto); });
    // Enter takes the first customer found; Down goes into the list.
    connect(m_buscar, &QLineEdit::returnPressed, this, [this] { elegirPrimero(); });
    // The filter lets the dialog see the Down key before the search box handles it.
    m_buscar->installEventFilter(this);

    auto* filas = new QWidget;
    m_capaFilas = new QVBoxLayout(filas);
    m_capaFilas->setContentsMargins(0, 0, 0, 0);
    m_capaFilas->setSpacing(0);
    m_capaFilas->addStretch();
    auto* lista = nuevoDesplazable(filas);
    lista->setObjectName(QStringLiteral("lista"));
    lista->setMinimumHeight(200);
    lista->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto* botones = new QHBoxLayout;
    // The permission is checked once, when the picker is built, and without it the button does not
    // exist at all.
    if (puede(m_estado, Permiso::clientes)) {
        auto* nuevoBoton = new QPushButton(QStringLiteral("Nuevo"));
        nuevoBoton->setObjectName(QStringLiteral("nuevo"));
        nuevoBoton->setAutoDefault(false);
        seguirTema(nuevoBoton, [nuevoBoton] {
            nuevoBoton->setIcon(icono(Icono::personaMas, nuevoBoton->palette().color(QPalette::ButtonText)));
        });
        nuevoBoton->setMinimumHeight(40);
        nuevoBoton->setMinimumWidth(nuevoBoton->sizeHint().width() + 16);
        connect(nuevoBoton, &QPushButton::clicked, this, [this] { nuevo(); });
        botones->addWidget(nuevoBoton);
    }
    botones->addStretch();
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"));
    cancelar->setObjectName(QStringLiteral("cancelar"));
    cancelar->setAutoDefault(false);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    cancelar->setMinimumHeight(40);
    cancelar->setMinimumWidth(cancelar->sizeHint().width() + 16);
    botones->addWidget(cancelar);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(20, 16, 20, 16);
    capa->setSpacing(12);
    capa->addWidget(encabezado);
    capa->addWidget(m_buscar);
    capa->addWidget(lista, 1);
    capa->addLayout(botones);

    const QWidget* ventana = desde ? desde->window() : nullptr;
    // For a window of 800 by 600 this gives 460 by 560. The width does not go below 300 nor the
    // height below 320, even in a smaller window.
    const int ancho = ventana ? std::min(460, std::max(300, ventana->width() - 24)) : 460;
    const int alto = ventana ? std::min(560, std::max(320, ventana->height() - 40)) : 560;
    resize(ancho, alto);
}

void SelectorCliente::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    m_buscar->setFocus(Qt::OtherFocusReason);
}

// Starts a search at each change of the text and counts it. m_busquedas counts searches started
// and m_respondidas those answered, failed ones included, so the two are equal only when nothing
// is pending.
void SelectorCliente::buscar(const QString& texto) {
    ++m_busquedas;
    entregar(
        m_estado.bd([texto](Servicios& s) { return s.clientes.buscar(texto); }), this,
        [this](std::vector<db::Cliente> clientes) {
            ++m_respondidas;
            qDeleteAll(m_renglones);
            m_renglones.clear();
            for (db::Cliente& c : clientes) {
                // The phone under the name; an empty line without one, so that every row has the same height.
                const QString telefono = c.telefono.value_or(QStringLiteral(" "));
                auto* renglon = new RenglonCliente({c, telefono, std::nullopt});
                // The handler holds its own copy of the customer, since the vector from the answer
                // is gone when the row is pressed.
                connect(renglon, &QAbstractButton::clicked, this, [this, c] { terminar(c); });
                m_capaFilas->insertWidget(m_capaFilas->count() - 1, renglon);
                renglon->show(); // at once: Down may come right after the answer, before the layout's own show
                m_renglones.append(renglon);
            }
            if (!m_renglones.isEmpty()) {
                // Marks the row that Enter would take from the search box.
                m_renglones.first()->ponerMarcado(true);
            }
            emit buscado();
            // An Enter pressed too early is honoured here, and only after the last pending search.
            // With two searches started and one answered, the counts are 1 and 2 and the choice
            // still waits.
            if (m_elegirAlResponder && m_respondidas == m_busquedas) {
                elegirPrimero();
            }
        },
        [this](std::exception_ptr) {
            ++m_respondidas;
            // The waiting Enter is forgotten, because the rows still shown belong to an earlier
            // text and must not be chosen for this one.
            m_elegirAlResponder = false;
            emit buscado(); // a failed search leaves the rows as they were
        });
}

// Takes the first row, or remembers the request while a search is pending. With no rows nothing is
// chosen and the picker stays open.
void SelectorCliente::elegirPrimero() {
    if (m_respondidas < m_busquedas) {
        m_elegirAlResponder = true; // the rows shown are not those of the text typed yet
        return;
    }
    m_elegirAlResponder = false;
    if (!m_renglones.isEmpty()) {
        terminar(m_renglones.first()->cliente());
    }
}

bool SelectorCliente::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == m_buscar && evento->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(evento)->key() == Qt::Key_Down && !m_renglones.isEmpty()) {
        // Once the row has the keyboard, its focus gives the same shade, so the mark is removed.
        // Otherwise the row would stay shaded after the focus moved on.
        m_renglones.first()->ponerMarcado(false);
        m_renglones.first()->setFocus(Qt::TabFocusReason);
        // The key is consumed here, so the search box does not handle it as well.
        return true;
    }
    return QDialog::eventFilter(objeto, evento);
}

void SelectorCliente::nuevo() {
    // The guarded pointer covers the case where the picker is gone by the time the customer dialog
    // finishes.
    QPointer<SelectorCliente> yo(this);
    m_dialogo = mostrarDialogoCliente(this, m_estado, std::nullopt, [yo](std::optional<db::Cliente> cliente) {
        if (cliente && yo) {
            // A customer just created is the choice itself, so the picker closes too. A cancelled
            // dialog returns to the picker as it was.
            yo->terminar(std::move(cliente));
        }
    });
}

void SelectorCliente::terminar(std::optional<db::Cliente> cliente) {
    // The choice must be stored before accept(), which makes the dialog finish and the handler in
    // elegirCliente() read it.
    m_elegido = std::move(cliente);
    accept();
}

SelectorCliente* elegirCliente(QWidget* desde, EstadoApp& estado, AlElegirCliente alTerminar) {
    auto* selector = new SelectorCliente(desde, estado);
    // Works like mostrarDialogoCliente(): the result is read from the picker before its deferred
    // deletion, and a cancelled picker passes no customer. The callback may be empty, so it is
    // checked before the call.
    QObject::connect(selector, &QDialog::finished, selector, [selector, alTerminar = std::move(alTerminar)] {
        if (alTerminar) {
            alTerminar(selector->m_elegido);
        }
    });
    selector->open();
    selector->activateWindow();
    return selector;
}

} // namespace pos::app
