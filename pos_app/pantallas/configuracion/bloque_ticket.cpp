/*
 * Edits the ticket's texts and the printer's settings on a working copy. The choices and switches
 * write to m_c, the five text fields hold their own values, and the destination lives in m_destino
 * because armarDestino destroys and rebuilds its input when the kind of printer, the installed
 * list or the Bluetooth printer changes. actual() joins the three. probar sends a test ticket or a
 * drawer pulse with that result, so values not yet stored can be tried. The Bluetooth choice goes
 * from a worker to a dialog and then to usarBluetooth.
 */
#include "pantallas/configuracion/bloque_ticket.h"

#include "estado/estado.h"
#include "estado/servicios.h"
#include "impresion/impresora_bluetooth.h"
#include "impresion/impresoras.h"
#include "pantallas/configuracion/dialogo_bluetooth.h"
#include "pantallas/configuracion/interruptor.h"
#include "pantallas/configuracion/partes.h"
#include "pantallas/configuracion/teclas.h"
#include "tickets/escpos.h"
#include "tickets/servicio_tickets.h"
#include "widgets/campos.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/mensajes.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos::app {

namespace {

const QString kSinImpresora = QStringLiteral("Elige el tipo de impresora y su dirección o nombre");

// A text field of the form whose every keystroke reaches `alCambiar`; Enter passes the keyboard on.
Campo* campoTexto(const QString& nombre, const QString& etiqueta, const QString& texto, QWidget* receptor,
                  std::function<void(const QString&)> alCambiar) {
    auto* c = new Campo(nombre, etiqueta);
    c->ponerTexto(texto);
    enterConfirma(c->edicion());
    // textEdited comes from typing and not from text set by code. With the receptor as context,
    // the connection ends when the receptor is destroyed.
    QObject::connect(c->edicion(), &QLineEdit::textEdited, receptor, std::move(alCambiar));
    return c;
}

} // namespace

// m_capaDestino is built on m_zonaDestino, and members are initialised in the order of their
// declaration, so the header has to declare the zone before its layout.
BloqueTicket::BloqueTicket(EstadoApp& estado, const ConfigTicket& inicial, std::shared_ptr<CanalBluetooth> canal,
                           QWidget* padre)
    : QWidget(padre), m_estado(estado), m_canal(std::move(canal)), m_c(inicial), m_destino(inicial.destino),
      m_conexion(new QComboBox), m_zonaDestino(new QWidget), m_capaDestino(new QVBoxLayout(m_zonaDestino)),
      m_papel(new QComboBox) {
    setObjectName(QStringLiteral("bloqueTicket"));
    // The text is ignored because the field itself keeps it and actual() reads it from there; the
    // signal just announces that something changed.
    const auto alEditar = [this](const QString&) { emit cambiado(); };
    m_negocio =
        campoTexto(QStringLiteral("negocio"), QStringLiteral("Nombre del negocio"), inicial.negocio, this, alEditar);
    m_direccion =
        campoTexto(QStringLiteral("direccion"), QStringLiteral("Dirección"), inicial.direccion, this, alEditar);
    m_telefono = campoTexto(QStringLiteral("telefono"), QStringLiteral("Teléfono"), inicial.telefono, this, alEditar);
    m_telefono->aceptarCodigos(); // ten digits of its own
    m_rfc = campoTexto(QStringLiteral("rfc"), QStringLiteral("RFC (opcional)"), inicial.rfc, this, alEditar);
    m_rfc->aceptarCodigos(); // a code that may end in nine digits
    m_pie = campoTexto(QStringLiteral("pie"), QStringLiteral("Mensaje al pie"), inicial.pie, this, alEditar);
    m_acentos = new Interruptor(QStringLiteral("acentos"), QStringLiteral("Imprimir acentos y ñ"),
                                QStringLiteral("Apágalo si salen símbolos raros en lugar de acentos"));
    m_alCobrar = new Interruptor(QStringLiteral("imprimirAlCobrar"), QStringLiteral("Imprimir ticket al cobrar"));
    m_cajon = new Interruptor(QStringLiteral("cajon"), QStringLiteral("Abrir el cajón al cobrar en efectivo"),
                              QStringLiteral("El cajón va conectado a la impresora"));

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(12);
    // The sections place the fields and switches made above and connect to the switches, so they
    // have to be built after them.
    capa->addWidget(seccionDatos());
    capa->addWidget(seccionImpresora());
    setFocusProxy(m_negocio);
}

QWidget* BloqueTicket::seccionDatos() {
    auto* seccion = new QWidget;
    auto* capa = new QVBoxLayout(seccion);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(10);
    capa->addWidget(encabezado(QStringLiteral("tituloDatos"), QStringLiteral("Datos del ticket")));
    for (Campo* c : {m_negocio, m_direccion, m_telefono, m_rfc, m_pie}) {
        capa->addWidget(c);
    }
    return seccion;
}

QWidget* BloqueTicket::seccionImpresora() {
    // The kinds in their order; Bluetooth only where it can print, or when it is already the kind.
    QStringList tipos{kImpresoraNinguna};
    // Without the second condition, a stored Bluetooth kind would be missing from the list where
    // Bluetooth cannot print: findData would give -1 and the box would show no kind while m_c
    // still held one.
    if (hayBluetooth() || m_c.tipoImpresora == kImpresoraBluetooth) {
        tipos << kImpresoraBluetooth;
    }
    tipos << kImpresoraWindows << kImpresoraRed << kImpresoraArchivo;
    for (const QString& tipo : tipos) {
        m_conexion->addItem(etiquetaTipoImpresora(tipo), tipo);
    }
    m_conexion->setCurrentIndex(m_conexion->findData(m_c.tipoImpresora));
    connect(m_conexion, &QComboBox::activated, this,
            [this](int i) { cambiarTipo(m_conexion->itemData(i).toString()); });

    m_papel->addItem(QStringLiteral("80 mm (48 caracteres)"), codigo(AnchoPapel::mm80));
    m_papel->addItem(QStringLiteral("58 mm (32 caracteres)"), codigo(AnchoPapel::mm58));
    m_papel->setCurrentIndex(m_papel->findData(codigo(m_c.papel)));
    connect(m_papel, &QComboBox::activated, this, [this](int i) {
        m_c.papel = anchoPapelDesdeCodigo(m_papel->itemData(i).toString());
        emit cambiado();
    });

    m_acentos->ponerActivo(m_c.acentos);
    m_alCobrar->ponerActivo(m_c.imprimirAlCobrar);
    m_cajon->ponerActivo(m_c.cajonConEfectivo);
    // The switches were set to their stored values before these connections, so loading them
    // cannot count as a change. They update m_c without emitting cambiado, unlike the choice of
    // paper.
    connect(m_acentos, &Interruptor::cambiado, this, [this](bool si) { m_c.acentos = si; });
    connect(m_alCobrar, &Interruptor::cambiado, this, [this](bool si) { m_c.imprimirAlCobrar = si; });
    connect(m_cajon, &Interruptor::cambiado, this, [this](bool si) { m_c.cajonConEfectivo = si; });

    auto* prueba = botonContorno(QStringLiteral("imprimirPrueba"), QStringLiteral("Imprimir prueba"), Icono::impresora);
    auto* cajon = botonContorno(QStringLiteral("probarCajon"), QStringLiteral("Probar cajón"), Icono::cajon);
    // Both buttons go through probar, where the flag picks between the ticket and the drawer's
    // pulse.
    connect(prueba, &QPushButton::clicked, this, [this] { probar(false); });
    connect(cajon, &QPushButton::clicked, this, [this] { probar(true); });

    m_capaDestino->setContentsMargins(0, 0, 0, 0);
    m_capaDestino->setSpacing(6);
    armarDestino();

    auto* seccion = new QWidget;
    auto* capa = new QVBoxLayout(seccion);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(10);
    capa->addWidget(encabezado(QStringLiteral("tituloImpresora"), QStringLiteral("Impresora")));
    capa->addWidget(eleccion(m_conexion, QStringLiteral("conexion"), QStringLiteral("Conexión")));
    capa->addWidget(m_zonaDestino);
    capa->addWidget(eleccion(m_papel, QStringLiteral("papel"), QStringLiteral("Ancho del papel")));
    capa->addWidget(m_acentos);
    capa->addWidget(m_alCobrar);
    capa->addWidget(m_cajon);
    capa->addWidget(filaBotones({prueba, cajon}));
    return seccion;
}

// Starts from m_c, so settings without a control here pass through unchanged. The five texts and
// the destination are then replaced, because m_c keeps them as they were at the start and is not
// updated while the user types.
ConfigTicket BloqueTicket::actual() const {
    ConfigTicket c = m_c;
    c.negocio = m_negocio->texto();
    c.direccion = m_direccion->texto();
    c.telefono = m_telefono->texto();
    c.rfc = m_rfc->texto();
    c.pie = m_pie->texto();
    c.destino = m_destino;
    return c;
}

void BloqueTicket::ponerInstaladas(const QStringList& instaladas) {
    // An equal list leaves the input alone, so a choice in progress is not destroyed for nothing.
    if (instaladas == m_instaladas) {
        return;
    }
    // Kept whatever the current kind is: armarDestino needs it if the user changes to a Windows
    // printer later.
    m_instaladas = instaladas;
    if (m_c.tipoImpresora == kImpresoraWindows) {
        armarDestino();
    }
}

void BloqueTicket::marcarDestino(const QString& error) {
    // There is a field when the destination is typed. With no printer, with Bluetooth or with the
    // list of installed printers the pointer is null and the error is not shown here.
    if (m_campoDestino) {
        m_campoDestino->ponerError(error);
    }
}

void BloqueTicket::cambiarTipo(const QString& tipo) {
    // The box also signals when the current kind is picked again, and then the destination is
    // kept. On a real change it is cleared, since the address of a network printer means nothing
    // as a path or a Windows name.
    if (tipo != m_c.tipoImpresora) {
        m_destino.clear();
    }
    m_nombreBluetooth.reset();
    m_c.tipoImpresora = tipo;
    armarDestino();
    emit cambiado();
}

namespace {

// A path the system in use can write to: a printer shared on the network on Windows, the printer's device on Linux.
#ifdef Q_OS_WIN
const QString kEjemploRuta = QStringLiteral("\\\\CAJA1\\Termica");
#else
const QString kEjemploRuta = QStringLiteral("/dev/usb/lp0");
#endif

} // namespace

// Builds the input for the current kind from m_c.tipoImpresora, m_destino and m_nombreBluetooth,
// so callers update those first. The result is a list of installed printers, the Bluetooth block,
// a text field, or nothing for a kind without destination.
void BloqueTicket::armarDestino() {
    // What had the keyboard there goes with the old input; it comes back to the kind's choice.
    const bool teniaFoco = m_zonaDestino->isAncestorOf(QApplication::focusWidget());
    // The old widgets are deleted at once and not later, so no handler of theirs may call this
    // directly; those of the list and the text field just store the destination.
    while (QLayoutItem* item = m_capaDestino->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The field it pointed to may have just been deleted, and marcarDestino relies on null to know
    // that there is none.
    m_campoDestino = nullptr;
    const QString tipo = m_c.tipoImpresora;
    QWidget* entrada = nullptr;
    if (tipo == kImpresoraWindows && !m_instaladas.isEmpty()) {
        auto* lista = new QComboBox;
        lista->addItems(m_instaladas);
        // A stored printer that is no longer installed gives -1: the list shows none chosen, but
        // m_destino keeps the old name until another is picked.
        lista->setCurrentIndex(static_cast<int>(m_instaladas.indexOf(m_destino)));
        connect(lista, &QComboBox::activated, this, [this, lista](int i) { m_destino = lista->itemText(i); });
        entrada = eleccion(lista, QStringLiteral("impresoraWindows"), QStringLiteral("Impresora de Windows"));
    } else if (tipo == kImpresoraBluetooth) {
        entrada = destinoBluetooth();
    } else {
        QString etiqueta;
        // Reached for a Windows printer when the list of installed ones is empty, so its name can
        // still be typed.
        if (tipo == kImpresoraWindows) {
            etiqueta = QStringLiteral("Nombre de la impresora en Windows");
        } else if (tipo == kImpresoraRed) {
            etiqueta = QStringLiteral("Dirección IP (por ejemplo 192.168.1.50)");
        } else if (tipo == kImpresoraArchivo) {
            etiqueta = QStringLiteral("Ruta (por ejemplo ") + kEjemploRuta + QLatin1Char(')');
        }
        // The label stays empty for a kind that takes no destination; no input is made then and
        // the zone is hidden below.
        if (!etiqueta.isEmpty()) {
            m_campoDestino = campoTexto(QStringLiteral("destino"), etiqueta, m_destino, this,
                                        [this](const QString& texto) { m_destino = texto; });
            entrada = m_campoDestino;
        }
    }
    m_zonaDestino->setVisible(entrada != nullptr);
    if (entrada) {
        m_capaDestino->addWidget(entrada);
        setTabOrder(m_conexion, entrada);
    }
    // The kind's choice exists whatever the kind, while the new input may not, so it can always
    // take the keyboard back.
    if (teniaFoco) {
        m_conexion->setFocus(Qt::OtherFocusReason);
    }
}

// The title has three forms: "Ninguna elegida" without a destination, the printer's name when it
// was chosen in this block, and "Impresora " with the address when the destination came from the
// stored settings, which bring no name here.
QWidget* BloqueTicket::destinoBluetooth() {
    auto* zona = new QWidget;
    zona->setObjectName(QStringLiteral("bluetooth"));
    auto* titulo =
        new QLabel(m_destino.isEmpty() ? QStringLiteral("Ninguna elegida")
                                       : m_nombreBluetooth.value_or(QStringLiteral("Impresora ") + m_destino));
    titulo->setObjectName(QStringLiteral("tituloBluetooth"));
    titulo->setWordWrap(true);
    auto* subtitulo = nota(QStringLiteral("direccionBluetooth"), m_destino);
    subtitulo->setVisible(!m_destino.isEmpty());
    auto* elegir = botonContorno(QStringLiteral("elegirBluetooth"), QStringLiteral("Elegir"), Icono::impresora);
    connect(elegir, &QPushButton::clicked, this, [this] { elegirBluetooth(); });
    auto* textos = new QVBoxLayout;
    textos->setSpacing(0);
    textos->addWidget(titulo);
    textos->addWidget(subtitulo);
    auto* fila = new QHBoxLayout;
    fila->setSpacing(12);
    fila->addLayout(textos, 1);
    fila->addWidget(elegir);
    auto* capa = new QVBoxLayout(zona);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(6);
    capa->addLayout(fila);
    capa->addWidget(nota(QStringLiteral("pistaBluetooth"),
                         QStringLiteral("Primero emparéjala en los ajustes de Bluetooth del teléfono (el código suele "
                                        "ser 0000 o 1234). Casi todas las portátiles son de 58 mm.")));
    // Focus given to the zone, as by the tab order set in armarDestino, lands on its button.
    zona->setFocusProxy(elegir);
    return zona;
}

void BloqueTicket::elegirBluetooth() {
    // The worker's lambda holds its own shared pointer and not `this`, so the channel stays alive
    // even if the block is closed while the printers are being listed.
    auto canal = m_canal;
    auto lista = m_estado.enTrabajador([canal] { return impresorasEmparejadas(*canal); });
    entregar(
        lista, this,
        [this](std::vector<ImpresoraEmparejada> emparejadas) {
            DialogoBluetooth::abrir(this, emparejadas, [this](const ImpresoraEmparejada& elegida) {
                usarBluetooth(elegida.direccion, elegida.nombre);
            });
        },
        [this](std::exception_ptr error) {
            try {
                // An exception_ptr does not reveal its type until it is rethrown. That lets
                // SinLadoNativo get a message of its own, while any other error shows its usual
                // text.
                std::rethrow_exception(error);
            } catch (const SinLadoNativo&) {
                avisar(QStringLiteral("Elegir una impresora Bluetooth solo se puede en la app de Android"));
            } catch (...) {
                avisar(mensajeError(std::current_exception()));
            }
        });
}

// Stores the chosen printer and shows it. The address and name are set before armarDestino, which
// draws its texts from them, and one cambiado at the end covers both the paper and the printer.
void BloqueTicket::usarBluetooth(const QString& direccion, const QString& nombre) {
    m_destino = direccion;
    m_nombreBluetooth = nombre;
    // Nearly every portable printer takes 58 mm paper.
    m_c.papel = AnchoPapel::mm58;
    // Setting the index from code does not emit activated, so m_c.papel is assigned by hand above
    // and the box just follows it. The user can still pick the other width afterwards.
    m_papel->setCurrentIndex(m_papel->findData(codigo(m_c.papel)));
    armarDestino();
    emit cambiado();
}

void BloqueTicket::probar(bool cajon) {
    // A copy taken at the click: the test ticket is printed from it in the worker, so edits made
    // meanwhile do not reach it. The printer is a shared pointer for the same reason, as the job
    // goes on after this method returns.
    const ConfigTicket c = actual();
    std::shared_ptr<Impresora> impresora;
    try {
        // May fail in two ways: an exception shows its own message, while a null pointer leads to
        // the request to choose a printer. Nothing is sent in either case.
        impresora = impresoraConfigurada(c);
    } catch (...) {
        avisar(mensajeError(std::current_exception()));
        return;
    }
    if (!impresora) {
        avisar(kSinImpresora);
        return;
    }
    // The drawer gets its pulse alone: no paper, no permission, no audit event.
    auto envio = cajon ? m_estado.enviarAImpresora(impresora, comandoAbrirCajon())
                       : m_estado.enTrabajador([impresora, c] { ServicioTickets::imprimirPrueba(*impresora, c); });
    // The callbacks run after probar has returned, so `cajon` is captured by value to choose the
    // right message.
    entregar(
        envio, this,
        [this, cajon] {
            avisar(cajon ? QStringLiteral("Pulso enviado al cajón") : QStringLiteral("Ticket de prueba enviado"));
        },
        [this](std::exception_ptr error) { avisar(mensajeError(error)); });
}

void BloqueTicket::avisar(const QString& texto) {
    mostrarMensaje(this, texto);
}

} // namespace pos::app
