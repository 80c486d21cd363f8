/*
 * Takes the payment of one sale in a modal dialog and records it. Each change to the cash, card or
 * credit amount runs actualizar, which works out what is missing and enables "Cobrar" once the
 * total is covered. Enter in a field or the button runs confirmar, which sends the payments to the
 * sales service and then either accepts with the recorded sale or shows the error and stays open.
 * m_ocupado is set while that is pending and blocks both a second recording and closing. cobrar
 * wraps all this in a future.
 */
#include "pantallas/venta/dialogo_cobro.h"

#include "dominio/dinero.h"
#include "estado/estado.h"
#include "estado/servicios.h"
#include "tema.h"
#include "widgets/campos.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/flujo.h"
#include "widgets/formato.h"
#include "widgets/iconos.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pos::app {

namespace {

// The quick-cash chips, in centavos.
constexpr qint64 kBilletes[] = {5000, 10000, 20000, 50000};

// A field's amount; text that does not read as money (letters, a sign) counts as zero.
qint64 monto(const CampoDinero* campo) {
    // The null case is the credit field, which is created only for a customer who may buy on
    // credit.
    return campo ? campo->centavos().value_or(0) : 0;
}

QPushButton* chip(const QString& nombre, const QString& texto) {
    auto* boton = new QPushButton(texto);
    boton->setObjectName(nombre);
    // Push buttons in a QDialog are auto-default otherwise, and Enter in a field would then press
    // one.
    boton->setAutoDefault(false);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setMinimumHeight(34);
    // Reached by Tab but not focused by a click, so the keyboard stays in the field being edited.
    boton->setFocusPolicy(Qt::TabFocus);
    return boton;
}

} // namespace

DialogoCobro::DialogoCobro(QWidget* desde, EstadoApp& estado, DatosCobro datos)
    : QDialog(desde), m_estado(estado), m_datos(std::move(datos)),
      m_efectivo(new CampoDinero(QStringLiteral("efectivo"), QStringLiteral("Efectivo recibido"))),
      m_tarjeta(new CampoDinero(QStringLiteral("tarjeta"), QStringLiteral("Pago con tarjeta"))),
      m_autorizacion(new Campo(QStringLiteral("autorizacion"), QStringLiteral("Autorización (opcional)"))),
      m_balance(new QLabel), m_error(new QLabel), m_regresar(new QPushButton(QStringLiteral("Regresar"))),
      m_cobrar(new QPushButton(QStringLiteral("Cobrar"))) {
    setObjectName(QStringLiteral("dialogoCobro"));
    const QString titulo = QStringLiteral("Cobrar ") + formatearPesos(m_datos.total);
    setWindowTitle(titulo);
    setModal(true);

    auto* encabezado = new QLabel(titulo);
    encabezado->setObjectName(QStringLiteral("titulo"));
    hacerTitulo(encabezado, 1.4);

    // The total in pesos, so that an exact cash sale needs one action.
    m_efectivo->ponerTexto(textoPesos(m_datos.total));
    m_efectivo->edicion()->setFont(fuenteEscalada(m_efectivo->edicion(), 1.3));
    m_efectivo->edicion()->setMinimumHeight(44);
    connect(m_efectivo->edicion(), &QLineEdit::textChanged, this, [this] { actualizar(); });
    connect(m_efectivo->edicion(), &QLineEdit::returnPressed, this, [this] { confirmar(); });

    auto* formulario = new QVBoxLayout;
    formulario->setSpacing(10);
    formulario->addWidget(encabezado);
    formulario->addWidget(m_efectivo);
    formulario->addWidget(armarChips());

    // armarCredito dereferences the customer, so this test must come first.
    if (puedeFiar()) {
        armarCredito(formulario);
    }

    connect(m_tarjeta->edicion(), &QLineEdit::textChanged, this, [this] { actualizar(); });
    // Enter charges from every field, as from the cash field.
    connect(m_tarjeta->edicion(), &QLineEdit::returnPressed, this, [this] { confirmar(); });
    m_autorizacion->aceptarCodigos(); // the terminal's digits
    connect(m_autorizacion->edicion(), &QLineEdit::returnPressed, this, [this] { confirmar(); });
    formulario->addWidget(m_tarjeta);
    formulario->addWidget(m_autorizacion);

    m_balance->setObjectName(QStringLiteral("balance"));
    m_balance->setWordWrap(true);
    formulario->addSpacing(4);
    formulario->addWidget(m_balance);
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setWordWrap(true);
    hacerTextoError(m_error);
    m_error->hide();
    formulario->addWidget(m_error);

    formulario->addSpacing(4);
    formulario->addLayout(armarBotones());

    // A column of 380 logical pixels, narrower with a narrow window.
    auto* columna = new QWidget;
    columna->setLayout(formulario);
    formulario->setContentsMargins(0, 0, 0, 0);
    const QWidget* ventana = desde ? desde->window() : nullptr;
    // A window 800 wide gives 380, one of 400 gives 336, and one of 300 gives the floor of 260.
    columna->setFixedWidth(ventana ? std::min(380, std::max(260, ventana->width() - 64)) : 380);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(20, 16, 20, 16);
    capa->addWidget(columna);
    // Ties the dialog's size to its content, so it grows when the hidden error label appears.
    capa->setSizeConstraint(QLayout::SetFixedSize);

    // The cash text was set before its signal was connected, so the balance and the buttons get
    // their first state here.
    actualizar();
}

// The quick-cash chips and "Exacto": they replace the cash text, never add to it.
QWidget* DialogoCobro::armarChips() {
    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("chips"));
    auto* capaChips = new DisposicionFlujo(chips, 6, 6);
    capaChips->setContentsMargins(0, 0, 0, 0);
    for (qint64 billete : kBilletes) {
        auto* b = chip(QStringLiteral("chip_") + QString::number(billete), formatearPesos(billete));
        connect(b, &QPushButton::clicked, this, [this, billete] { m_efectivo->ponerTexto(textoPesos(billete)); });
        capaChips->addWidget(b);
    }
    auto* exacto = chip(QStringLiteral("exacto"), QStringLiteral("Exacto"));
    connect(exacto, &QPushButton::clicked, this, [this] {
        // Cash covers what the other fields leave: a total of 25000 centavos with 10000 on card
        // and 5000 on credit gives 10000. When they already cover the total it is 0, never
        // negative.
        m_efectivo->ponerTexto(textoPesos(std::max<qint64>(0, m_datos.total - montoTarjeta() - montoCredito())));
    });
    capaChips->addWidget(exacto);

    return chips;
}

// The customer's credit: "A cuenta de …" with what is available, and "Todo a crédito".
void DialogoCobro::armarCredito(QVBoxLayout* formulario) {
    // A customer already over the limit has a negative figure, shown and used as zero.
    const qint64 disponible = std::max<qint64>(0, m_datos.disponible);
    m_credito = new CampoDinero(QStringLiteral("credito"), QStringLiteral("A cuenta de ") + m_datos.cliente->nombre);
    m_credito->ponerAyuda(QStringLiteral("Disponible: ") + formatearPesos(disponible));
    connect(m_credito->edicion(), &QLineEdit::textChanged, this, [this] { actualizar(); });
    connect(m_credito->edicion(), &QLineEdit::returnPressed, this, [this] { confirmar(); });
    auto* todo = new QPushButton(QStringLiteral("Todo a crédito"));
    todo->setObjectName(QStringLiteral("todoCredito"));
    todo->setAutoDefault(false);
    todo->setFlat(true);
    todo->setCursor(Qt::PointingHandCursor);
    seguirTema(todo, [todo] { todo->setIcon(icono(Icono::credito, colorPrimario(todo->palette()))); });
    connect(todo, &QPushButton::clicked, this, [this, disponible] {
        // Credit takes as much as is available and cash the rest: a total of 30000 with 20000
        // available puts 20000 on credit and 10000 in cash.
        const qint64 fiado = std::min(m_datos.total, disponible);
        m_credito->ponerTexto(textoPesos(fiado));
        m_efectivo->ponerTexto(textoPesos(m_datos.total - fiado));
    });
    formulario->addWidget(m_credito);
    formulario->addWidget(todo, 0, Qt::AlignLeft);
}

QHBoxLayout* DialogoCobro::armarBotones() {
    // No default button: Enter confirms from the fields (each says so) and presses the button that has the keyboard.
    m_regresar->setObjectName(QStringLiteral("regresar"));
    m_regresar->setAutoDefault(false);
    connect(m_regresar, &QPushButton::clicked, this, [this] { reject(); });
    m_cobrar->setObjectName(QStringLiteral("cobrar"));
    m_cobrar->setAutoDefault(false);
    m_cobrar->setIconSize(QSize(20, 20));
    hacerBotonPrincipal(m_cobrar);
    seguirTema(m_cobrar,
               [this] { m_cobrar->setIcon(icono(Icono::listo, m_cobrar->palette().color(QPalette::ButtonText))); });
    connect(m_cobrar, &QPushButton::clicked, this, [this] { confirmar(); });
    for (QPushButton* b : {m_regresar, m_cobrar}) {
        b->setMinimumHeight(44);
        b->setMinimumWidth(b->sizeHint().width() + 24);
    }
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(m_regresar);
    botones->addWidget(m_cobrar);
    return botones;
}

void DialogoCobro::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    m_efectivo->edicion()->setFocus(Qt::OtherFocusReason);
    // Typing replaces the prefilled total.
    m_efectivo->edicion()->selectAll();
}

qint64 DialogoCobro::montoEfectivo() const {
    return monto(m_efectivo);
}

qint64 DialogoCobro::montoTarjeta() const {
    return monto(m_tarjeta);
}

qint64 DialogoCobro::montoCredito() const {
    return monto(m_credito);
}

qint64 DialogoCobro::faltante() const {
    // Signed: positive is still owed, zero is exact, negative is change. A total of 18500 with
    // 20000 in cash gives -1500, which actualizar shows as a change of 1500.
    return m_datos.total - (montoTarjeta() + montoEfectivo() + montoCredito());
}

bool DialogoCobro::puedeFiar() const {
    // Looks at the limit, not at what is left of it, so a customer who has used it up still gets
    // the field, with zero available.
    return m_datos.cliente && m_datos.cliente->limiteCredito > 0;
}

// Amounts of zero are left out, so a sale with a total of zero and empty fields yields an empty
// list. The order is fixed: credit, card, cash.
std::vector<PagoIngresado> DialogoCobro::pagos() const {
    std::vector<PagoIngresado> lista;
    if (montoCredito() > 0) {
        lista.push_back({QStringLiteral("credito"), montoCredito()});
    }
    if (montoTarjeta() > 0) {
        lista.push_back({QStringLiteral("tarjeta"), montoTarjeta(), m_autorizacion->texto().trimmed()});
    }
    if (montoEfectivo() > 0) {
        // As received: the service gives the change.
        lista.push_back({QStringLiteral("efectivo"), montoEfectivo()});
    }
    return lista;
}

void DialogoCobro::actualizar() {
    const qint64 falta = faltante();
    if (falta <= 0) {
        m_balance->setText(QStringLiteral("Cambio: ") + formatearPesos(-falta));
        m_balance->setFont(fuenteEscalada(this, 1.6, true));
        // Puts back the dialog's colours after the error colour of the other branch.
        m_balance->setPalette(palette());
    } else {
        m_balance->setText(QStringLiteral("Faltan ") + formatearPesos(falta));
        m_balance->setFont(fuenteEscalada(this, 1.15, true));
        QPalette p = palette();
        p.setColor(QPalette::WindowText, colorError(p));
        m_balance->setPalette(p);
    }
    // Both buttons follow m_ocupado, so whoever changes the flag has to call this again while the
    // dialog stays open.
    m_regresar->setEnabled(!m_ocupado);
    m_cobrar->setEnabled(!m_ocupado && falta <= 0);
}

void DialogoCobro::confirmar() {
    // Enter in a field comes here directly, without passing through the disabled button, so the
    // flag has to be tested here too.
    if (m_ocupado) {
        return; // one dialog records a sale at most once
    }
    const auto sesion = m_estado.sesion();
    if (!sesion) {
        m_error->setText(QStringLiteral("Inicia sesión primero"));
        m_error->show();
        // registrado is emitted at the end of each attempt, failed ones included, so it does not
        // mean by itself that a sale exists.
        emit registrado();
        return;
    }
    const std::vector<PagoIngresado> lista = pagos();
    const std::optional<QString> clienteId =
        m_datos.cliente ? std::optional<QString>(m_datos.cliente->id) : std::nullopt;
    // Set before the work is handed over, so that a second Enter finds it already raised.
    m_ocupado = true;
    actualizar();
    // The work captures copies of the items, payments, prescription and session, and so does not
    // touch the dialog's members while it runs.
    entregar(
        m_estado.bd([items = m_datos.items, clienteId, lista, receta = m_datos.receta, s = *sesion](Servicios& sv) {
            return sv.ventas.registrar(items, clienteId, lista, receta, s);
        }),
        this,
        [this](VentaRegistrada venta) {
            // Stored before the signal and accept(), because the finished handler in cobrar reads
            // it from the dialog.
            m_venta = std::move(venta);
            m_ocupado = false;
            emit registrado();
            accept();
        },
        [this](std::exception_ptr error) {
            // Lowered before actualizar so that the buttons come back; the fields keep their
            // amounts and the cashier can try again.
            m_ocupado = false;
            m_error->setText(mensajeError(error));
            m_error->show();
            actualizar();
            emit registrado();
        });
}

void DialogoCobro::keyPressEvent(QKeyEvent* evento) {
    // A focused button takes Enter as it takes Space ("Cobrar", "Regresar", a chip).
    const bool enter = evento->key() == Qt::Key_Return || evento->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, which is let through; with Ctrl, Alt or Shift the
    // key goes to the base class.
    if (enter && !(evento->modifiers() & ~Qt::KeypadModifier)) {
        // With a field focused the cast gives null, and the key goes on to QDialog, which has no
        // default button to press.
        if (auto* boton = qobject_cast<QAbstractButton*>(focusWidget()); boton && boton->isEnabled()) {
            boton->click();
            return;
        }
    }
    QDialog::keyPressEvent(evento);
}

// Escape and "Regresar" both end here.
void DialogoCobro::reject() {
    // While the sale is being recorded the dialog stays: closing it would lose the recorded sale.
    if (m_ocupado) {
        return;
    }
    QDialog::reject();
}

// Closing from the window frame arrives as an event, so the same block is needed here.
void DialogoCobro::closeEvent(QCloseEvent* evento) {
    if (m_ocupado) {
        evento->ignore();
        return;
    }
    QDialog::closeEvent(evento);
}

QFuture<std::optional<VentaRegistrada>> cobrar(QWidget* desde, EstadoApp& estado, DatosCobro datos) {
    auto promesa = nuevaPromesa<std::optional<VentaRegistrada>>();
    auto* dialogo = new DialogoCobro(desde, estado, std::move(datos));
    // The dialog deletes itself once closed, so the handler below copies the sale into the promise
    // while it still exists.
    dialogo->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialogo, &QDialog::finished, dialogo, [promesa, dialogo](int resultado) {
        // Dismissal is not an error: the future then ends with an empty optional.
        cumplir(*promesa, resultado == QDialog::Accepted ? dialogo->venta() : std::nullopt);
    });
    // open() returns at once instead of running its own event loop, so the result reaches the
    // caller only through the future.
    dialogo->open();
    dialogo->activateWindow();
    return promesa->future();
}

} // namespace pos::app
