/*
 * Shows the form that creates or edits a customer, sends it to the database thread and reports the
 * stored result. The constructor fills the fields from the given customer, or from an empty one,
 * and then lays them out in a scrolling form. Saving gathers the fields into a DatosCliente and
 * starts an update or a creation, depending on whether m_cliente holds a customer. Success keeps
 * the stored record in m_guardado and closes the dialog, while a failure keeps it open and leads
 * the user to the field that the message names. mostrarDialogoCliente opens the dialog and passes
 * m_guardado to the caller's callback when it finishes.
 */
#include "pantallas/clientes/dialogo_cliente.h"

#include "estado/estado.h"
#include "estado/servicios.h"
#include "pantallas/clientes/piezas_clientes.h"
#include "tema.h"
#include "widgets/campos.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/paginas.h"
#include "widgets/segmentos.h"

#include <QAction>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>

#include <algorithm>

namespace pos::app {

namespace {

// The logged-in session for a step on the database thread; nobody logged in fails as the state's own methods do.
std::optional<Sesion> sesionDe(const EstadoApp& estado) {
    return estado.sesion();
}

// The text of a field, always present: the service trims it and keeps a blank one as none.
std::optional<QString> texto(const QString& t) {
    return t;
}

} // namespace

// The input widgets are created in the initializer list so that the armar methods can fill and
// place them in separate steps. m_limite, m_iconoNombre and m_desplazable are set later, in the
// body, so code that uses them must run after the step that sets them.
DialogoCliente::DialogoCliente(QWidget* desde, EstadoApp& estado, std::optional<db::Cliente> cliente)
    : QDialog(desde), m_estado(estado), m_cliente(std::move(cliente)),
      m_tipo(new EleccionSegmentada(QStringLiteral("tipo"))),
      m_nombre(new Campo(QStringLiteral("nombre"), QStringLiteral("Nombre y apellidos"))),
      m_telefono(new Campo(QStringLiteral("telefono"), QStringLiteral("Teléfono"))),
      m_correo(new Campo(QStringLiteral("correo"), QStringLiteral("Correo"))),
      m_domicilio(new CampoLargo(QStringLiteral("domicilio"), QStringLiteral("Domicilio"))),
      m_agregarDomicilio(new QPushButton(QStringLiteral("Agregar domicilio"))),
      m_notas(new CampoLargo(QStringLiteral("notas"), QStringLiteral("Notas"))),
      m_dias(new Campo(QStringLiteral("dias"), QStringLiteral("Días para pagar"))), m_facturar(new QToolButton),
      m_datosFactura(new QWidget), m_rfc(new Campo(QStringLiteral("rfc"), QStringLiteral("RFC"))),
      m_razonSocial(new Campo(QStringLiteral("razonSocial"), QStringLiteral("Razón social"))),
      m_regimen(new Campo(QStringLiteral("regimenFiscal"), QStringLiteral("Régimen fiscal (clave, por ejemplo 612)"))),
      m_codigoPostal(new Campo(QStringLiteral("codigoPostal"), QStringLiteral("Código postal fiscal"))),
      m_usoCfdi(new Campo(QStringLiteral("usoCfdi"), QStringLiteral("Uso de CFDI (por ejemplo G03)"))),
      m_error(new QLabel) {
    enterAvanzaHastaElUltimo(this);
    const bool nuevo = !m_cliente;
    setObjectName(QStringLiteral("dialogoCliente"));
    const QString titulo = nuevo ? QStringLiteral("Nuevo cliente") : QStringLiteral("Editar cliente");
    setWindowTitle(titulo);
    setAttribute(Qt::WA_DeleteOnClose);
    // For a new customer this is a default record, so the same filling code serves both modes and
    // its absent values become empty texts.
    const db::Cliente base = m_cliente.value_or(db::Cliente{});

    auto* encabezado = new QLabel(titulo);
    encabezado->setObjectName(QStringLiteral("titulo"));
    hacerTitulo(encabezado, 1.4);

    // The order matters: armarDatos creates m_limite for new customers, and armarFormulario places
    // that field only if it already exists.
    armarDatos(base, nuevo);
    armarFactura(base);
    QWidget* formulario = armarFormulario();
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 16, 0, 0);
    capa->setSpacing(8);
    auto* filaTitulo = new QHBoxLayout;
    filaTitulo->setContentsMargins(20, 0, 20, 0);
    filaTitulo->addWidget(encabezado);
    capa->addLayout(filaTitulo);
    m_desplazable = nuevoDesplazable(formulario);
    capa->addWidget(m_desplazable, 1);
    capa->addLayout(armarBotones(nuevo));

    // A type other than kEmpresa, including that of the default record, selects kPersona.
    // ponerTipo is then called directly so that the label and the icon match the choice even if
    // elegir sends no signal.
    m_tipo->elegir(base.tipo == kEmpresa ? kEmpresa : kPersona);
    ponerTipo(m_tipo->valor());
    // Open for a company or a customer who already has an RFC.
    const bool abierta = base.tipo == kEmpresa || !base.rfc.value_or(QString()).isEmpty();
    m_facturar->setChecked(abierta);
    // setChecked emits toggled only when the state changes. The button starts unchecked, so for a
    // closed section nothing would be emitted, and this call is what hides the fields and sets the
    // right arrow.
    abrirFacturacion(abierta);

    // As tall as the form wants, within the window that opened it; the content scrolls beyond that.
    const QWidget* ventana = desde ? desde->window() : nullptr;
    // A window 768 high allows 728, and one 300 high still gives 320. For the width, a window 1024
    // wide gives 520, one 400 wide gives 376 and one 310 wide gives 300.
    const int alto = ventana ? std::max(320, ventana->height() - 40) : 640;
    const int ancho = ventana ? std::min(520, std::max(300, ventana->width() - 24)) : 520;
    // With a limit of 728, a form hint of 500 gives a height of 640, while a hint of 700 would
    // need 840 and is cut to 728.
    resize(ancho, std::min(alto, formulario->sizeHint().height() + 140));
}

// The type, the name, the phone, the e-mail, the address (or "Agregar domicilio"), the notes, the credit limit (new
// customers only) and the days to pay, filled from `base`.
void DialogoCliente::armarDatos(const db::Cliente& base, bool nuevo) {
    m_tipo->agregar(kPersona, QStringLiteral("Persona"));
    m_tipo->agregar(kEmpresa, QStringLiteral("Empresa"));
    // Connected only after both options are added, so nothing emitted while adding them can reach
    // ponerTipo, which uses m_iconoNombre before it would have been set below.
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

    // The icon is given as a function of the selected type instead of a fixed value. The returned
    // action is kept because ponerTipo replaces its icon when the type changes.
    m_iconoNombre = ponerIcono(m_nombre->edicion(),
                               [this] { return m_tipo->valor() == kEmpresa ? Icono::empresa : Icono::persona; });
    m_nombre->ponerTexto(base.nombre);
    m_telefono->ponerTexto(base.telefono.value_or(QString()));
    m_telefono->ponerAyuda(QStringLiteral("De 7 a 15 dígitos"));
    m_telefono->aceptarCodigos(); // digits of its own
    m_rfc->aceptarCodigos();      // a code that may end in nine digits
    m_telefono->edicion()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    ponerIcono(m_telefono->edicion(), Icono::telefono);
    m_correo->ponerTexto(base.correo.value_or(QString()));
    m_correo->edicion()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    ponerIcono(m_correo->edicion(), Icono::correo);

    m_domicilio->ponerTexto(base.domicilio.value_or(QString()));
    m_agregarDomicilio->setObjectName(QStringLiteral("agregarDomicilio"));
    m_agregarDomicilio->setFlat(true);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // this one instead of the save button.
    m_agregarDomicilio->setAutoDefault(false);
    m_agregarDomicilio->setCursor(Qt::PointingHandCursor);
    // The icon is painted with a colour taken from the palette, so it is built inside a function
    // that can run again and read the palette of that moment.
    seguirTema(m_agregarDomicilio, [this] {
        m_agregarDomicilio->setIcon(icono(Icono::agregar, colorPrimario(m_agregarDomicilio->palette())));
    });
    connect(m_agregarDomicilio, &QPushButton::clicked, this, [this] { mostrarDomicilio(); });
    const bool conDomicilio = !base.domicilio.value_or(QString()).isEmpty();
    m_domicilio->setVisible(conDomicilio);
    m_agregarDomicilio->setVisible(!conDomicilio);

    m_notas->ponerTexto(base.notas.value_or(QString()));

    // m_limite stays null in an edit. Code that touches it must either test the pointer, as
    // armarFormulario does, or run only for a new customer, as the creation branch of guardar
    // does.
    if (nuevo) {
        m_limite = new CampoDinero(QStringLiteral("limite"), QStringLiteral("Límite de crédito ($, 0 = sin crédito)"));
        m_limite->ponerTexto(QStringLiteral("0"));
    }
    // The 30 offered here is the same value that guardar falls back to when the days of a new
    // customer do not read as a number; change both together.
    m_dias->ponerTexto(nuevo ? QStringLiteral("30") : QString::number(base.diasCredito));
    m_dias->edicion()->setInputMethodHints(Qt::ImhDigitsOnly);
    ponerIcono(m_dias->edicion(), Icono::calendario);
}

// "Datos para facturar (opcional)" and its five fields, filled from `base`.
void DialogoCliente::armarFactura(const db::Cliente& base) {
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
    // The order of this array is also the order of the fields on screen, since the loop both fills
    // each field and adds it to the layout.
    const std::pair<Campo*, std::optional<QString>> datosFactura[] = {{m_rfc, base.rfc},
                                                                      {m_razonSocial, base.razonSocial},
                                                                      {m_regimen, base.regimenFiscal},
                                                                      {m_codigoPostal, base.codigoPostal},
                                                                      {m_usoCfdi, base.usoCfdi}};
    for (const auto& [campo, valor] : datosFactura) {
        campo->ponerTexto(valor.value_or(QString()));
        capaFactura->addWidget(campo);
    }
}

// Every field in order, the error line last.
QWidget* DialogoCliente::armarFormulario() {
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
    capaFormulario->addWidget(m_notas);
    if (m_limite) {
        capaFormulario->addWidget(m_limite);
    }
    capaFormulario->addWidget(m_dias);
    capaFormulario->addWidget(m_facturar);
    capaFormulario->addWidget(m_datosFactura);
    capaFormulario->addWidget(m_error);
    // The stretch takes up the spare height, so the fields stay together at the top when the
    // dialog is taller than the form.
    capaFormulario->addStretch();
    return formulario;
}

// "Cancelar" and "Guardar cliente" ("Guardar cambios" for an edit).
QHBoxLayout* DialogoCliente::armarBotones(bool nuevo) {
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"));
    cancelar->setObjectName(QStringLiteral("cancelar"));
    cancelar->setAutoDefault(false);
    // Rejecting leaves m_guardado empty, which is how the caller's callback learns that nothing
    // was saved.
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    auto* guardarBoton = new QPushButton(nuevo ? QStringLiteral("Guardar cliente") : QStringLiteral("Guardar cambios"));
    guardarBoton->setObjectName(QStringLiteral("guardar"));
    guardarBoton->setDefault(true);
    hacerBotonPrincipal(guardarBoton);
    connect(guardarBoton, &QPushButton::clicked, this, [this] { guardar(); });
    for (QPushButton* b : {cancelar, guardarBoton}) {
        medirBotonDialogo(b);
    }
    auto* botones = new QHBoxLayout;
    botones->setContentsMargins(20, 8, 20, 16);
    botones->addStretch();
    botones->addWidget(cancelar);
    botones->addWidget(guardarBoton);
    return botones;
}

void DialogoCliente::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    // Editing too: the keyboard would otherwise fall on the scrolled form itself, where no key does anything.
    m_nombre->setFocus(Qt::OtherFocusReason);
}

QString DialogoCliente::tipo() const {
    return m_tipo->valor();
}

bool DialogoCliente::domicilioVisible() const {
    // isHidden reads the widget's own flag, whereas isVisible would also be false while the dialog
    // is not yet on screen. The answer is therefore right before the first show, and guardar
    // depends on it.
    return !m_domicilio->isHidden();
}

bool DialogoCliente::facturacionAbierta() const {
    return !m_datosFactura->isHidden();
}

QString DialogoCliente::error() const {
    return m_error->text();
}

// Changes only the label and the icon; a name already typed stays. The label is found by its
// object name "etiqueta" inside the field and used without a null check, so that name must not
// change in Campo.
void DialogoCliente::ponerTipo(const QString& tipo) {
    const bool empresa = tipo == kEmpresa;
    m_nombre->findChild<QLabel*>(QStringLiteral("etiqueta"))
        ->setText(empresa ? QStringLiteral("Nombre de la empresa") : QStringLiteral("Nombre y apellidos"));
    m_iconoNombre->setIcon(
        icono(empresa ? Icono::empresa : Icono::persona, colorTextoSecundario(m_nombre->edicion()->palette())));
}

// Works in one direction only: once the address field is shown, nothing in the dialog hides it
// again, and clearing its text is the way to send an empty address.
void DialogoCliente::mostrarDomicilio() {
    m_domicilio->show();
    m_agregarDomicilio->hide();
    m_domicilio->edicion()->setFocus(Qt::OtherFocusReason);
}

// Does not touch the checked state of m_facturar. To open the section from code, check the button
// and let toggled call this, so that button, arrow and fields agree.
void DialogoCliente::abrirFacturacion(bool abierta) {
    m_datosFactura->setVisible(abierta);
    m_facturar->setArrowType(abierta ? Qt::DownArrow : Qt::RightArrow);
}

// Reads the widgets here and hands the database thread copies only, because widgets may be used
// only on the interface thread. The result comes back through entregar, so this method returns
// before the save has finished.
void DialogoCliente::guardar() {
    const auto sesion = sesionDe(m_estado);
    if (!sesion) {
        m_error->setText(QStringLiteral("Inicia sesión primero"));
        m_error->show();
        // The signal is sent on this early exit too, so that code waiting for the end of a save is
        // not left waiting when no session exists.
        emit guardado();
        return;
    }
    DatosCliente datos{.nombre = m_nombre->texto(),
                       .tipo = m_tipo->valor(),
                       .telefono = texto(m_telefono->texto()),
                       .correo = texto(m_correo->texto()),
                       .domicilio = texto(domicilioVisible() ? m_domicilio->texto() : QString()),
                       .notas = texto(m_notas->texto()),
                       .rfc = texto(m_rfc->texto()),
                       .razonSocial = texto(m_razonSocial->texto()),
                       .regimenFiscal = texto(m_regimen->texto()),
                       .codigoPostal = texto(m_codigoPostal->texto()),
                       .usoCfdi = texto(m_usoCfdi->texto())};
    bool esNumero = false;
    // " 15 " reads as 15, while an empty text or "30.5" leaves esNumero false and the branches
    // below choose the substitute. A negative whole number does parse and goes to the service as
    // typed.
    const qint64 dias = m_dias->texto().trimmed().toLongLong(&esNumero);
    QFuture<db::Cliente> futuro;
    // m_cliente alone decides between update and creation. The lambdas capture the session, the
    // data and the id or limit by value, since they run after this method's locals are gone.
    if (m_cliente) {
        // A days text that is not a whole number keeps the stored days; an edit never touches the limit.
        datos.diasCredito = esNumero ? dias : m_cliente->diasCredito;
        const QString id = m_cliente->id;
        futuro = m_estado.bd(
            [s = *sesion, id, datos](Servicios& servicios) { return servicios.clientes.actualizar(s, id, datos); });
    } else {
        datos.diasCredito = esNumero ? dias : 30;
        // A limit that does not read as money counts as no credit.
        const qint64 limite = m_limite->centavos().value_or(0);
        futuro = m_estado.bd(
            [s = *sesion, datos, limite](Servicios& servicios) { return servicios.clientes.crear(s, datos, limite); });
    }
    // On success m_guardado must be set before accept, because closing fires the finished handler
    // that reads it. guardado is emitted while the dialog is still open; on failure it comes after
    // mostrarError, so a listener already finds the message in error().
    entregar(
        futuro, this,
        [this](db::Cliente cliente) {
            m_guardado = std::move(cliente);
            emit guardado();
            accept();
        },
        [this](std::exception_ptr error) {
            mostrarError(mensajeError(error));
            emit guardado();
        });
}

// Matches the opening words of the message, with case and accents counting, so rewording a message
// in the service also means updating this table. No entry is the beginning of another, so their
// order does not matter: "El RFC" at the start skips "RFC" and matches its own entry. A message
// about both limit and days goes to the days field, which exists in both modes. A null result
// means that no field was recognised.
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

void DialogoCliente::mostrarError(const QString& error) {
    m_error->setText(error);
    m_error->show();
    // The form may be scrolled away from what failed: the field in error comes into view with the keyboard in it
    // (the billing section opens for its fields); the message line does when no field is named.
    Campo* campo = campoDelError(error);
    // A field inside the closed section could be neither scrolled to nor focused. Checking the
    // button opens it through toggled, which keeps the arrow in step.
    if (campo && m_datosFactura->isAncestorOf(campo) && !facturacionAbierta()) {
        m_facturar->setChecked(true);
    }
    if (campo) {
        campo->ponerError(error);
    }
    // The form's new size (a message shown, a section opened) first, so that the scroll lands where it is now.
    m_desplazable->widget()->layout()->activate();
    // A null receiver delivers the pending layout requests of every object on this thread, so the
    // scroll area and the containers around it also settle before the scroll position is worked
    // out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QWidget* mostrar = campo ? static_cast<QWidget*>(campo) : m_error;
    m_desplazable->ensureWidgetVisible(mostrar, 0, 8);
    if (campo) {
        campo->edicion()->setFocus(Qt::OtherFocusReason);
        // The refused text is selected, so typing replaces it at once.
        campo->edicion()->selectAll();
    }
}

DialogoCliente* mostrarDialogoCliente(QWidget* desde, EstadoApp& estado, std::optional<db::Cliente> cliente,
                                      AlElegirCliente alTerminar) {
    auto* dialogo = new DialogoCliente(desde, estado, std::move(cliente));
    // finished covers both accepting and rejecting, so one handler serves both outcomes. An empty
    // alTerminar is allowed and skipped. The function is a friend of the class so that it can read
    // m_guardado.
    QObject::connect(dialogo, &QDialog::finished, dialogo, [dialogo, alTerminar = std::move(alTerminar)] {
        if (alTerminar) {
            alTerminar(dialogo->m_guardado);
        }
    });
    // open shows the dialog as window modal and returns at once, so the callback runs later, after
    // this function has returned. The dialog deletes itself on closing, so a caller that keeps the
    // pointer longer needs a guarded one such as QPointer.
    dialogo->open();
    dialogo->activateWindow();
    return dialogo;
}

} // namespace pos::app
