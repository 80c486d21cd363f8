/*
 * A customer's account is read through a database job, shown as a page rebuilt on each load, and
 * changed through dialogs. cargar fetches the balance and the statement together, and its answer
 * goes to mostrar or mostrarFallo. The last good answer stays in m_resumen, which the actions need
 * before they open a dialog. The limit and payment dialogs hand their result to a callback, which
 * sends the work to the database with the current session; a success ends in a new load. Amounts
 * are whole centavos until they are turned into text.
 */
#include "pantallas/cuenta_cliente.h"

#include "dominio/dinero.h"
#include "dominio/fechas.h"
#include "estado.h"
#include "pantallas/clientes.h"
#include "raiz.h"
#include "tema.h"
#include "widgets/cabecera.h"
#include "widgets/campos.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/flujo.h"
#include "widgets/formato.h"
#include "widgets/iconos.h"
#include "widgets/mensajes.h"
#include "widgets/paginas.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>

namespace pos::app {

namespace {

// The value of tipo that marks a company; the page shows any other value as a person.
const QString kEmpresa = QStringLiteral("empresa");

// Without a session the answer is no, so a signed-out till shows the account but not the buttons
// to edit it or change its limit.
bool puede(const EstadoApp& estado, Permiso permiso) {
    return estado.sesion() && estado.sesion()->puede(permiso);
}

// A small rounded tag: an icon and a text. Inside: "texto".
class Ficha : public QWidget {
public:
    Ficha(const QString& nombre, Icono cual, const QString& texto) {
        setObjectName(nombre);
        auto* imagen = new QLabel(this);
        imagen->setFixedSize(18, 18);
        auto* etiqueta = new QLabel(texto, this);
        etiqueta->setObjectName(QStringLiteral("texto"));
        // The picture is made inside the callback from the palette of that moment, so running it
        // again after a theme change recolours the icon; a pixmap made once outside would keep the
        // old colour.
        seguirTema(imagen, [imagen, cual] {
            imagen->setPixmap(icono(cual, colorPrimario(imagen->palette())).pixmap(QSize(18, 18)));
        });
        auto* capa = new QHBoxLayout(this);
        capa->setContentsMargins(10, 4, 12, 4);
        capa->setSpacing(6);
        capa->addWidget(imagen);
        capa->addWidget(etiqueta);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(palette().color(QPalette::Mid));
        p.setBrush(Qt::NoBrush);
        // The half pixel on each side puts the middle of the one-pixel pen on pixel centres: a tag
        // 100 wide gets its outline from 0.5 to 99.5, so the line stays sharp and inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

// A line with an icon before a text that wraps. The text label carries the name.
QWidget* lineaConIcono(const QString& nombre, Icono cual, const QString& texto) {
    auto* fila = new QWidget;
    auto* imagen = new QLabel(fila);
    imagen->setFixedSize(20, 20);
    seguirTema(imagen, [imagen, cual] {
        imagen->setPixmap(icono(cual, colorTextoSecundario(imagen->palette())).pixmap(QSize(20, 20)));
    });
    auto* etiqueta = new QLabel(texto, fila);
    etiqueta->setObjectName(nombre);
    etiqueta->setWordWrap(true);
    etiqueta->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* capa = new QHBoxLayout(fila);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(8);
    // Held at the top so that the icon stays beside the first line when a long address or note
    // wraps.
    capa->addWidget(imagen, 0, Qt::AlignTop);
    capa->addWidget(etiqueta, 1);
    return fila;
}

QLabel* rotulo(const QString& nombre, const QString& texto) {
    auto* e = new QLabel(texto);
    e->setObjectName(nombre);
    return e;
}

QPushButton* botonConIcono(const QString& nombre, const QString& texto, Icono cual) {
    auto* boton = new QPushButton(texto);
    boton->setObjectName(nombre);
    boton->setAutoDefault(false);
    boton->setCursor(Qt::PointingHandCursor);
    // mostrar gives the figures this same height of 40, so that both line up in one row; change
    // the two together.
    boton->setMinimumHeight(40);
    boton->setIconSize(QSize(20, 20));
    seguirTema(boton, [boton, cual] { boton->setIcon(icono(cual, boton->palette().color(QPalette::ButtonText))); });
    return boton;
}

// The buttons at the foot of a dialog: "Cancelar" and the action.
QHBoxLayout* piePagina(QDialog* dialogo, const QString& nombreAccion, const QString& accion, QPushButton** boton) {
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"));
    cancelar->setObjectName(QStringLiteral("cancelar"));
    // Enter must reach the action, which is the default button; an auto-default Cancelar would
    // take it whenever it had the focus.
    cancelar->setAutoDefault(false);
    QObject::connect(cancelar, &QPushButton::clicked, dialogo, &QDialog::reject);
    *boton = new QPushButton(accion);
    (*boton)->setObjectName(nombreAccion);
    (*boton)->setDefault(true);
    hacerBotonPrincipal(*boton);
    for (QPushButton* b : {cancelar, *boton}) {
        b->setMinimumHeight(40);
        b->setMinimumWidth(b->sizeHint().width() + 16);
    }
    auto* fila = new QHBoxLayout;
    fila->addStretch();
    fila->addWidget(cancelar);
    fila->addWidget(*boton);
    return fila;
}

QLabel* tituloDialogo(const QString& texto) {
    auto* titulo = new QLabel(texto);
    titulo->setObjectName(QStringLiteral("titulo"));
    hacerTitulo(titulo, 1.3);
    return titulo;
}

} // namespace

// Plain digits with two decimals, with no currency sign or thousands mark, to fill an editable
// money field: 5 gives "0.05", 123456 gives "1234.56" and -1234 gives "-12.34".
QString textoPesos(qint64 centavos) {
    const QString signo = centavos < 0 ? QStringLiteral("-") : QString();
    // Negated as unsigned, because the lowest qint64 has no positive counterpart and changing its
    // sign as a signed number would overflow.
    const quint64 absoluto = centavos < 0 ? 0 - static_cast<quint64>(centavos) : static_cast<quint64>(centavos);
    return signo + QString::number(absoluto / 100) + QLatin1Char('.') +
           QStringLiteral("%1").arg(absoluto % 100, 2, 10, QLatin1Char('0'));
}

// The amount with its sign and, after three spaces, the balance carried in the movement. A cargo
// of at least one centavo makes it a charge, shown with a plus; otherwise the abono is shown with
// a minus.
QString importeMovimiento(const MovimientoCuenta& m) {
    const QString importe =
        m.cargo >= 1 ? QStringLiteral("+") + formatearPesos(m.cargo) : QStringLiteral("-") + formatearPesos(m.abono);
    return importe + QStringLiteral("   ") + formatearPesos(m.saldo);
}

// A date that does not read as ISO is shown as it came rather than left out. The due date is added
// only to charges that have one.
QString fechaMovimiento(const MovimientoCuenta& m) {
    const auto instante = leerFechaHoraIso(m.fecha);
    QString texto = instante ? fechaHoraLocal(*instante).toString(QStringLiteral("yyyy-MM-dd HH:mm")) : m.fecha;
    if (m.cargo >= 1 && m.vence) {
        texto += QStringLiteral(" · vence ") + *m.vence;
    }
    return texto;
}

// ---- DialogoLimite ----

DialogoLimite::DialogoLimite(QWidget* padre, qint64 limite, std::function<void(std::optional<qint64>)> alTerminar)
    : QDialog(padre), m_campo(new CampoDinero(QStringLiteral("limite"), QString())) {
    setObjectName(QStringLiteral("dialogoLimite"));
    setWindowTitle(QStringLiteral("Límite de crédito"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_campo->findChild<QLabel*>(QStringLiteral("etiqueta"))->hide();
    m_campo->ponerTexto(textoPesos(limite));
    m_campo->edicion()->selectAll();
    QPushButton* guardar = nullptr;
    auto* pie = piePagina(this, QStringLiteral("guardar"), QStringLiteral("Guardar"), &guardar);
    connect(guardar, &QPushButton::clicked, this, [this] {
        // A text that does not read as money closes as a cancel.
        m_resultado = m_campo->centavos();
        accept();
    });
    // finished comes for every way of closing, so the callback also runs on Cancelar and Escape;
    // m_resultado then holds no amount, as only Guardar fills it.
    connect(this, &QDialog::finished, this, [this, alTerminar = std::move(alTerminar)] { alTerminar(m_resultado); });
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(20, 16, 20, 16);
    capa->setSpacing(12);
    capa->addWidget(tituloDialogo(windowTitle()));
    capa->addWidget(m_campo);
    capa->addLayout(pie);
    // The minimum width gives way to a narrow window: with a parent window 320 wide it is 296, not
    // 340.
    setMinimumWidth(std::min(340, padre ? padre->window()->width() - 24 : 340));
}

// The field gets the focus after the base class has handled the show, and the constructor left its
// text selected, so the first key typed replaces the old limit.
void DialogoLimite::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    m_campo->setFocus(Qt::OtherFocusReason);
}

// ---- DialogoAbono ----

DialogoAbono::DialogoAbono(QWidget* padre, qint64 saldo, std::function<void(std::optional<PagoAbono>)> alTerminar)
    : QDialog(padre), m_monto(new CampoDinero(QStringLiteral("monto"), QStringLiteral("Monto del abono"))),
      m_forma(new QComboBox),
      m_recibido(new CampoDinero(QStringLiteral("recibido"), QStringLiteral("Efectivo recibido"))),
      m_cambio(new QLabel) {
    setObjectName(QStringLiteral("dialogoAbono"));
    setWindowTitle(QStringLiteral("Abono (saldo ") + formatearPesos(saldo) + QStringLiteral(")"));
    setAttribute(Qt::WA_DeleteOnClose);

    // The field starts with the whole balance. Texts set before the connections below do not reach
    // actualizar, so the constructor calls it once at its end, with the layout complete.
    m_monto->ponerTexto(textoPesos(saldo));
    connect(m_monto->edicion(), &QLineEdit::textChanged, this, [this] { actualizar(); });

    auto* etiquetaForma = new QLabel(QStringLiteral("Forma de pago"));
    etiquetaForma->setBuddy(m_forma);
    m_forma->setObjectName(QStringLiteral("forma"));
    m_forma->setMinimumHeight(36);
    for (FormaPago f : {FormaPago::efectivo, FormaPago::tarjeta, FormaPago::transferencia}) {
        m_forma->addItem(etiqueta(f), codigo(f));
    }
    connect(m_forma, &QComboBox::currentIndexChanged, this, [this] { actualizar(); });

    connect(m_recibido->edicion(), &QLineEdit::textChanged, this, [this] { actualizar(); });
    m_cambio->setObjectName(QStringLiteral("cambio"));
    m_cambio->setFont(fuenteEscalada(m_cambio, 1.5, true));

    QPushButton* recibir = nullptr;
    auto* pie = piePagina(this, QStringLiteral("recibir"), QStringLiteral("Recibir abono"), &recibir);
    connect(recibir, &QPushButton::clicked, this, [this] {
        m_resultado = pago();
        accept();
    });
    connect(this, &QDialog::finished, this, [this, alTerminar = std::move(alTerminar)] { alTerminar(m_resultado); });

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(20, 16, 20, 16);
    capa->setSpacing(12);
    capa->addWidget(tituloDialogo(windowTitle()));
    capa->addWidget(m_monto);
    auto* forma = new QVBoxLayout;
    forma->setSpacing(4);
    forma->addWidget(etiquetaForma);
    forma->addWidget(m_forma);
    capa->addLayout(forma);
    capa->addWidget(m_recibido);
    capa->addWidget(m_cambio);
    capa->addLayout(pie);
    setMinimumWidth(std::min(360, padre ? padre->window()->width() - 24 : 360));
    actualizar();
}

void DialogoAbono::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    m_monto->setFocus(Qt::OtherFocusReason);
    m_monto->edicion()->selectAll();
}

// Reads the fields as they stand, both for the change shown while typing and for the final result.
// A monto that does not read as money counts as 0. With cash, an empty or unreadable recibido
// counts as the exact amount, so the change is zero; with card or transfer recibido is not filled
// in.
PagoAbono DialogoAbono::pago() const {
    PagoAbono p;
    p.monto = m_monto->centavos().value_or(0);
    p.forma = desdeCodigo<FormaPago>(m_forma->currentData().toString()).value_or(FormaPago::efectivo);
    if (p.forma == FormaPago::efectivo) {
        p.recibido = m_recibido->centavos().value_or(p.monto);
    }
    return p;
}

// Picks by the stored code, not by position, so the order of the list is free. A new index reaches
// actualizar through the signal; choosing the current one again sends none.
void DialogoAbono::elegirForma(FormaPago forma) {
    m_forma->setCurrentIndex(m_forma->findData(codigo(forma)));
}

// Runs on every edit and change of form. Only cash has received money and change: for a monto of
// 150.00 and 200.00 received, 20000 - 15000 shows a change of 50.00. With less received than the
// monto the line is hidden instead of showing a negative change.
void DialogoAbono::actualizar() {
    const PagoAbono p = pago();
    const bool efectivo = p.forma == FormaPago::efectivo;
    m_recibido->setVisible(efectivo);
    const bool hayCambio = efectivo && p.recibido && *p.recibido >= p.monto;
    m_cambio->setText(hayCambio ? QStringLiteral("Cambio: ") + formatearPesos(*p.recibido - p.monto) : QString());
    m_cambio->setVisible(hayCambio);
    // Rows may have just come or gone, so the dialog takes the size its contents now need.
    adjustSize();
}

// ---- PantallaCuentaCliente ----

PantallaCuentaCliente::PantallaCuentaCliente(EstadoApp& estado, QString clienteId, QWidget* padre)
    : QWidget(padre), m_estado(estado), m_clienteId(std::move(clienteId)), m_paginas(new QStackedWidget),
      m_cabecera(new BarraCabecera), m_desplazable(new QScrollArea) {
    setObjectName(QStringLiteral("cuentaCliente"));
    setAutoFillBackground(true);

    auto* progreso = new QWidget;
    auto* capaProgreso = new QVBoxLayout(progreso);
    capaProgreso->addStretch();
    capaProgreso->addWidget(new IndicadorProgreso, 0, Qt::AlignCenter);
    capaProgreso->addStretch();

    connect(m_cabecera->ponerAtras(), &QAbstractButton::clicked, this, [this] { cerrarPagina(this); });
    m_editar = m_cabecera->agregarAccion(QStringLiteral("editarCliente"), QString(), QIcon());
    m_editar->setToolTip(QStringLiteral("Editar cliente"));
    seguirTema(m_editar,
               [this] { m_editar->setIcon(icono(Icono::editar, m_editar->palette().color(QPalette::WindowText))); });
    connect(m_editar, &QAbstractButton::clicked, this, [this] { editar(); });

    m_desplazable->setObjectName(QStringLiteral("pagina"));
    m_desplazable->setFrameShape(QFrame::NoFrame);
    m_desplazable->setWidgetResizable(true);
    m_desplazable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_desplazable->viewport()->setAutoFillBackground(false);

    auto* cuenta = new QWidget;
    auto* capaCuenta = new QVBoxLayout(cuenta);
    capaCuenta->setContentsMargins(0, 0, 0, 0);
    capaCuenta->setSpacing(0);
    capaCuenta->addWidget(m_cabecera);
    capaCuenta->addWidget(m_desplazable, 1);

    // The order matters: index 0 is the progress page and index 1 the account, and cargar, mostrar
    // and mostrarFallo switch by these numbers.
    m_paginas->addWidget(progreso);
    m_paginas->addWidget(cuenta);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(m_paginas);

    // A change announced by the state reloads without the progress page, so the account stays on
    // view until the new figures replace it.
    connect(&m_estado, &EstadoApp::cambio, this, [this] { cargar(false); });
    cargar(true);
}

void PantallaCuentaCliente::recargar() {
    cargar(true);
}

// Each load takes the next number, and only the answer with the latest number counts. If load 1 is
// still running when a change starts load 2, the answer of 1 finds m_carga at 2 and is dropped,
// whichever arrives first. m_cargando therefore stays true until the newest load ends, and cargada
// is emitted only for that one.
void PantallaCuentaCliente::cargar(bool desdeCero) {
    const int carga = ++m_carga;
    m_cargando = true;
    if (desdeCero) {
        m_paginas->setCurrentIndex(0);
    }
    const QString id = m_clienteId;
    // Balance and statement are read in one job, so one answer brings both. The job gets a copy of
    // the id and touches nothing of the screen.
    entregar(
        m_estado.bd([id](Servicios& s) { return std::make_pair(s.clientes.resumen(id), s.clientes.estadoCuenta(id)); }),
        this,
        [this, carga](std::pair<SaldoCliente, std::vector<MovimientoCuenta>> cuenta) {
            if (carga != m_carga) {
                return; // a newer load started meanwhile
            }
            m_cargando = false;
            mostrar(cuenta.first, cuenta.second);
            emit cargada();
        },
        [this, carga](std::exception_ptr error) {
            if (carga != m_carga) {
                return;
            }
            m_cargando = false;
            mostrarFallo(QStringLiteral("No se pudo leer la cuenta: ") + mensajeError(error));
            emit cargada();
        });
}

void PantallaCuentaCliente::mostrarFallo(const QString& texto) {
    // With no summary, editar, cambiarLimite and recibirAbono return at once, so nobody acts on
    // figures that could not be read.
    m_resumen.reset();
    m_cabecera->ponerTitulo(QStringLiteral("Cliente"));
    m_editar->hide();
    auto* cuerpo = new QWidget;
    auto* capa = new QVBoxLayout(cuerpo);
    capa->setContentsMargins(16, 16, 16, 16);
    auto* error = rotulo(QStringLiteral("error"), texto);
    error->setWordWrap(true);
    hacerTextoError(error);
    capa->addWidget(error);
    capa->addStretch();
    delete m_desplazable->takeWidget();
    m_desplazable->setWidget(cuerpo);
    m_movimientos.clear();
    m_paginas->setCurrentIndex(1);
}

void PantallaCuentaCliente::mostrar(const SaldoCliente& resumen, const std::vector<MovimientoCuenta>& estado) {
    m_resumen = resumen;
    const db::Cliente& c = resumen.cliente;
    // Asked anew on each load, so a change of user that the state announces brings or takes away
    // the buttons.
    const bool administra = puede(m_estado, Permiso::clientes);
    m_cabecera->ponerTitulo(c.nombre);
    m_editar->setVisible(administra);

    auto* cuerpo = new QWidget;
    cuerpo->setObjectName(QStringLiteral("cuerpo"));
    cuerpo->setAutoFillBackground(false);
    auto* capa = new QVBoxLayout(cuerpo);
    capa->setContentsMargins(16, 8, 16, 24);
    capa->setSpacing(12);

    // 1. Who: the type, the phone and the e-mail as tags.
    auto* fichas = new QWidget;
    fichas->setObjectName(QStringLiteral("fichas"));
    auto* capaFichas = new DisposicionFlujo(fichas, 8, 8);
    const bool empresa = c.tipo == kEmpresa;
    capaFichas->addWidget(new Ficha(QStringLiteral("fichaTipo"), empresa ? Icono::empresa : Icono::persona,
                                    empresa ? QStringLiteral("Empresa") : QStringLiteral("Persona")));
    if (c.telefono) {
        capaFichas->addWidget(new Ficha(QStringLiteral("fichaTelefono"), Icono::telefono, *c.telefono));
    }
    if (c.correo) {
        capaFichas->addWidget(new Ficha(QStringLiteral("fichaCorreo"), Icono::correo, *c.correo));
    }
    capa->addWidget(fichas);

    // 2. Address and notes.
    if (c.domicilio) {
        capa->addWidget(lineaConIcono(QStringLiteral("domicilio"), Icono::lugar, *c.domicilio));
    }
    if (c.notas) {
        capa->addWidget(lineaConIcono(QStringLiteral("notas"), Icono::notas, *c.notas));
    }

    // 3. The figures, side by side, wrapping on a narrow window.
    auto* cifras = new QWidget;
    cifras->setObjectName(QStringLiteral("cifras"));
    auto* capaCifras = new DisposicionFlujo(cifras, 20, 10);
    auto* saldo = rotulo(QStringLiteral("saldo"), QStringLiteral("Saldo ") + formatearPesos(resumen.saldo));
    saldo->setFont(fuenteEscalada(saldo, 1.6, true));
    capaCifras->addWidget(saldo);
    // Never below zero: with a limit of 500.00 and a balance of 620.00, 50000 - 62000 would be
    // negative and shows as 0.
    const qint64 disponible = std::max<qint64>(0, c.limiteCredito - resumen.saldo);
    capaCifras->addWidget(rotulo(QStringLiteral("limite"), QStringLiteral("Límite ") + formatearPesos(c.limiteCredito) +
                                                               QStringLiteral(" · Disponible ") +
                                                               formatearPesos(disponible)));
    if (resumen.vencido > 0) {
        auto* vencido = rotulo(QStringLiteral("vencido"), QStringLiteral("Vencido ") + formatearPesos(resumen.vencido));
        // The font is worked out first and set last, so the bold one stands even if the error
        // style sets another.
        const QFont fuente = fuenteEscalada(vencido, 1.0, true);
        hacerTextoError(vencido);
        vencido->setFont(fuente);
        capaCifras->addWidget(vencido);
    }
    // A payment is offered only against a debt; at zero, or with a balance in the customer's
    // favour, there is no button.
    if (resumen.saldo > 0) {
        auto* abonar = botonConIcono(QStringLiteral("recibirAbono"), QStringLiteral("Recibir abono"), Icono::efectivo);
        connect(abonar, &QPushButton::clicked, this, [this] { recibirAbono(); });
        capaCifras->addWidget(abonar);
    }
    if (administra) {
        auto* limite = botonConIcono(QStringLiteral("cambiarLimite"), QStringLiteral("Cambiar límite"), Icono::editar);
        connect(limite, &QPushButton::clicked, this, [this] { cambiarLimite(); });
        capaCifras->addWidget(limite);
    }
    // The figures stand on the middle line of the buttons beside them.
    for (QLabel* cifra : cifras->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        cifra->setMinimumHeight(40);
        cifra->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    capa->addWidget(cifras);

    // 4, 5. Phone and tax data.
    if (c.telefono) {
        capa->addWidget(rotulo(QStringLiteral("telefono"), QStringLiteral("Tel. ") + *c.telefono));
    }
    if (c.rfc) {
        QString rfc = QStringLiteral("RFC ") + *c.rfc;
        // razonSocial is shown only beside an RFC; without one it does not appear on this page.
        if (c.razonSocial) {
            rfc += QStringLiteral(" · ") + *c.razonSocial;
        }
        auto* linea = rotulo(QStringLiteral("rfc"), rfc);
        linea->setWordWrap(true);
        capa->addWidget(linea);
    }

    // 6, 7. The statement, newest first.
    auto* titulo = rotulo(QStringLiteral("tituloEstado"), QStringLiteral("Estado de cuenta"));
    hacerTitulo(titulo, 1.2);
    capa->addSpacing(4);
    capa->addWidget(titulo);
    // These rows belong to the old body, which is deleted further down; the list is emptied first
    // and refilled with the new rows.
    m_movimientos.clear();
    if (estado.empty()) {
        auto* vacio = rotulo(QStringLiteral("sinMovimientos"), QStringLiteral("Sin movimientos en este equipo"));
        hacerTextoSecundario(vacio);
        capa->addWidget(vacio);
    }
    const QFont monoespaciada = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Walked from the end, because estado comes with the oldest movement first.
    for (auto it = estado.rbegin(); it != estado.rend(); ++it) {
        auto* fila = new QWidget;
        fila->setObjectName(QStringLiteral("movimiento"));
        auto* concepto = rotulo(QStringLiteral("concepto"), it->concepto);
        concepto->setFont(fuenteEscalada(concepto, 1.0, true));
        concepto->setWordWrap(true);
        auto* fecha = rotulo(QStringLiteral("fecha"), fechaMovimiento(*it));
        fecha->setWordWrap(true);
        hacerTextoSecundario(fecha);
        auto* importe = rotulo(QStringLiteral("importe"), importeMovimiento(*it));
        QFont fuente = monoespaciada;
        fuente.setPointSizeF(importe->font().pointSizeF());
        importe->setFont(fuente);
        importe->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* textos = new QVBoxLayout;
        textos->setSpacing(2);
        textos->addWidget(concepto);
        textos->addWidget(fecha);
        auto* capaFila = new QHBoxLayout(fila);
        capaFila->setContentsMargins(0, 6, 0, 6);
        capaFila->setSpacing(12);
        capaFila->addLayout(textos, 1);
        capaFila->addWidget(importe);
        capa->addWidget(fila);
        m_movimientos.append(fila);
    }
    capa->addStretch();

    // A reload keeps the place the user had scrolled to.
    const int posicion = m_desplazable->verticalScrollBar()->value();
    delete m_desplazable->takeWidget();
    m_desplazable->setWidget(cuerpo);
    m_paginas->setCurrentIndex(1);
    m_desplazable->verticalScrollBar()->setValue(posicion);
}

// Shows the message and also ends the action, so a caller must not emit terminada again for it.
void PantallaCuentaCliente::avisar(const QString& texto) {
    mostrarMensaje(this, texto);
    emit terminada();
}

void PantallaCuentaCliente::editar() {
    if (!m_resumen) {
        return;
    }
    mostrarDialogoCliente(this, m_estado, m_resumen->cliente, [this](std::optional<db::Cliente> cliente) {
        if (cliente) {
            recargar();
        }
    });
}

void PantallaCuentaCliente::cambiarLimite() {
    if (!m_resumen) {
        return;
    }
    auto* dialogo = new DialogoLimite(this, m_resumen->cliente.limiteCredito, [this](std::optional<qint64> limite) {
        if (!limite) {
            return; // cancelled, or a text that is no amount
        }
        // The session is taken when the dialog closes, not when it opened, since it may have ended
        // meanwhile; the job then works with its own copy.
        const auto sesion = m_estado.sesion();
        if (!sesion) {
            avisar(QStringLiteral("Inicia sesión primero"));
            return;
        }
        const QString id = m_clienteId;
        entregar(
            m_estado.bd([s = *sesion, id, nuevo = *limite](Servicios& servicios) {
                servicios.clientes.cambiarLimite(s, id, nuevo);
            }),
            this,
            [this] {
                recargar();
                emit terminada();
            },
            [this](std::exception_ptr error) { avisar(mensajeError(error)); });
    });
    // open returns at once and keeps the window behind it blocked; the rest happens in the
    // callback.
    dialogo->open();
    dialogo->activateWindow();
}

void PantallaCuentaCliente::recibirAbono() {
    if (!m_resumen) {
        return;
    }
    auto* dialogo = new DialogoAbono(this, m_resumen->saldo, [this](std::optional<PagoAbono> pago) {
        if (pago) {
            abonar(*pago);
        }
    });
    dialogo->open();
    dialogo->activateWindow();
}

// Two steps in a row: the payment is stored and, only after that succeeds, its receipt is printed.
// If storing fails, the error is shown and nothing is printed or reloaded.
void PantallaCuentaCliente::abonar(const PagoAbono& pago) {
    const auto sesion = m_estado.sesion();
    if (!sesion) {
        avisar(QStringLiteral("Inicia sesión primero"));
        return;
    }
    const QString id = m_clienteId;
    entregar(
        m_estado.bd([s = *sesion, id, pago](Servicios& servicios) {
            return servicios.clientes.abonar(s, id, pago.forma, pago.monto, pago.recibido);
        }),
        this,
        [this](db::AbonoCliente abono) {
            // Serie, folio and change come from the stored payment, not from the dialog: serie A
            // and folio 12 read "Abono A-12 registrado".
            const QString registrado = QStringLiteral("Abono ") + abono.serie + QLatin1Char('-') +
                                       QString::number(abono.folio) + QStringLiteral(" registrado. Cambio: ") +
                                       formatearPesos(abono.cambio);
            // The payment is stored whatever happens to its receipt: the message says so and the figures are read
            // again, so that nobody takes the money twice.
            entregar(
                m_estado.imprimirAbono(abono.id), this,
                [this, registrado](std::optional<QString> errorImpresion) {
                    // Printing can fail in two ways, with an error text in a normal answer or with
                    // an exception. Both end alike: the message names the stored payment first,
                    // then the account is reloaded.
                    avisar(errorImpresion ? registrado + QStringLiteral(". ") + *errorImpresion : registrado);
                    recargar();
                },
                [this, registrado](std::exception_ptr error) {
                    avisar(registrado + QStringLiteral(". ") + mensajeError(error));
                    recargar();
                });
        },
        [this](std::exception_ptr error) { avisar(mensajeError(error)); });
}

} // namespace pos::app
