/*
 * Edits the settings of the scale and of its printed labels on a working copy. The switch and the
 * fixed choices write to m_b as the user acts. The port is kept apart in m_puerto because its
 * input is destroyed and rebuilt when the list of ports changes, and the request stays in its own
 * field. actual() joins the three into one configuration, and probarBascula reads the scale with
 * that same result, so a test uses the values on screen.
 */
#include "pantallas/configuracion/bloque_bascula.h"

#include "estado/estado.h"
#include "pantallas/configuracion/interruptor.h"
#include "pantallas/configuracion/partes.h"
#include "pantallas/configuracion/teclas.h"
#include "widgets/campos.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/etiqueta_ajustada.h"
#include "widgets/formato.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos::app {

namespace {

constexpr int kVelocidades[] = {2400, 4800, 9600, 19200, 38400};
constexpr int kDigitosPlu[] = {4, 5, 6};

} // namespace

// The controls are created without a parent and get one when the sections add them to their
// layouts. Both sections take their starting values from m_b, so it has to be filled before they
// run.
BloqueBascula::BloqueBascula(EstadoApp& estado, const ConfigBascula& inicial, QWidget* padre)
    : QWidget(padre), m_estado(estado), m_b(inicial), m_puerto(inicial.puerto),
      m_conectada(new Interruptor(QStringLiteral("conectada"), QStringLiteral("Báscula conectada a esta caja"),
                                  QStringLiteral("Por puerto serie o adaptador USB-serie"))),
      m_detalles(new QWidget), m_capaPuerto(new QVBoxLayout), m_velocidad(new QComboBox), m_protocolo(new QComboBox),
      m_comando(new Campo(QStringLiteral("comando"), QStringLiteral("Comando (\\r = Enter)"))),
      m_resultado(new EtiquetaAjustada), m_digitosPlu(new QComboBox), m_valor(new QComboBox) {
    setObjectName(QStringLiteral("bloqueBascula"));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(12);
    capa->addWidget(seccionBascula());
    capa->addWidget(seccionEtiquetas());
    capa->addStretch();
    setFocusProxy(m_conectada);
}

QWidget* BloqueBascula::seccionBascula() {
    // Set before the connection is made, so the starting value cannot come back as a change by the
    // user.
    m_conectada->ponerActivo(m_b.conectada);
    connect(m_conectada, &Interruptor::cambiado, this, [this](bool si) {
        m_b.conectada = si;
        mostrarDetalles();
    });

    for (int v : kVelocidades) {
        m_velocidad->addItem(QString::number(v), v);
    }
    // A stored speed that is not offered shows none chosen and is kept unless one is picked.
    m_velocidad->setCurrentIndex(m_velocidad->findData(m_b.baudios));
    // activated comes from a choice by the user and not from setCurrentIndex. With a stored speed
    // of 1200, findData gives -1 and the box shows nothing, yet m_b.baudios stays 1200; a handler
    // on every index change could turn it into 0.
    connect(m_velocidad, &QComboBox::activated, this,
            [this](int i) { m_b.baudios = m_velocidad->itemData(i).toInt(); });

    for (ProtocoloBascula p : protocolosBascula) {
        m_protocolo->addItem(etiqueta(p), codigo(p));
    }
    m_protocolo->setCurrentIndex(m_protocolo->findData(codigo(m_b.protocolo)));
    // The items carry the protocol's code, which is turned back into the enum here. The details
    // are refreshed because the request field depends on the protocol.
    connect(m_protocolo, &QComboBox::activated, this, [this](int i) {
        m_b.protocolo = protocoloDesdeNombre(m_protocolo->itemData(i).toString());
        mostrarDetalles();
    });

    // Typing in this field does not touch m_b.comandoPersonalizado, which keeps the initial text;
    // read the current one through actual().
    m_comando->ponerTexto(m_b.comandoPersonalizado);
    enterConfirma(m_comando->edicion());

    auto* probar = botonContorno(QStringLiteral("probarBascula"), QStringLiteral("Probar báscula"), Icono::bascula);
    connect(probar, &QPushButton::clicked, this, [this] { probarBascula(); });
    m_resultado->setObjectName(QStringLiteral("resultadoBascula"));
    m_resultado->hide();

    m_capaPuerto->setContentsMargins(0, 0, 0, 0);
    // Fills m_capaPuerto for the first time. No ports are known yet, so the input starts as a text
    // field until ponerPuertos brings some.
    armarPuerto();
    auto* capaDetalles = new QVBoxLayout(m_detalles);
    capaDetalles->setContentsMargins(0, 0, 0, 0);
    capaDetalles->setSpacing(10);
    capaDetalles->addLayout(m_capaPuerto);
    capaDetalles->addWidget(eleccion(m_velocidad, QStringLiteral("velocidad"), QStringLiteral("Velocidad (baudios)")));
    capaDetalles->addWidget(eleccion(m_protocolo, QStringLiteral("protocolo"), QStringLiteral("Cómo se pide el peso")));
    capaDetalles->addWidget(m_comando);
    capaDetalles->addWidget(filaBotones({probar}));
    capaDetalles->addWidget(m_resultado);
    mostrarDetalles();

    auto* seccion = new QWidget;
    auto* capa = new QVBoxLayout(seccion);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(10);
    capa->addWidget(encabezado(QStringLiteral("tituloBascula"), QStringLiteral("Báscula")));
    capa->addWidget(m_conectada);
    capa->addWidget(m_detalles);
    return seccion;
}

QWidget* BloqueBascula::seccionEtiquetas() {
    for (int n : kDigitosPlu) {
        // The PLU and the value share ten digits, because the two of the prefix and the check
        // digit take the other three of a 13-digit code. A PLU of 4 leaves 6 for the value, 5
        // leaves 5 and 6 leaves 4.
        m_digitosPlu->addItem(QStringLiteral("%1 (valor de %2 dígitos)").arg(n).arg(10 - n), n);
    }
    m_digitosPlu->setCurrentIndex(m_digitosPlu->findData(m_b.etiquetas.digitosPlu));
    // Every change of the layout keeps the two prefix digits ("2" and one more).
    connect(m_digitosPlu, &QComboBox::activated, this, [this](int i) {
        // The layout is rebuilt whole, so the kind of value has to be carried over from the
        // current one; the handler of m_valor does the same with the PLU digits.
        m_b.etiquetas = FormatoEtiqueta{2, m_digitosPlu->itemData(i).toInt(), m_b.etiquetas.valor};
    });
    m_valor->addItem(QStringLiteral("Peso en gramos"), codigo(ValorEtiqueta::peso));
    m_valor->addItem(QStringLiteral("Importe en centavos"), codigo(ValorEtiqueta::importe));
    m_valor->setCurrentIndex(m_valor->findData(codigo(m_b.etiquetas.valor)));
    connect(m_valor, &QComboBox::activated, this, [this](int i) {
        const ValorEtiqueta valor = m_valor->itemData(i).toString() == codigo(ValorEtiqueta::importe)
                                        ? ValorEtiqueta::importe
                                        : ValorEtiqueta::peso;
        m_b.etiquetas = FormatoEtiqueta{2, m_b.etiquetas.digitosPlu, valor};
    });

    auto* seccion = new QWidget;
    auto* capa = new QVBoxLayout(seccion);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(10);
    capa->addWidget(encabezado(QStringLiteral("tituloEtiquetas"), QStringLiteral("Etiquetas de balanza")));
    capa->addWidget(nota(QStringLiteral("explicacionEtiquetas"),
                         QStringLiteral("Códigos que empiezan con 2 impresos por la báscula: 2 dígitos de prefijo, el "
                                        "PLU, el valor y el verificador.")));
    capa->addWidget(eleccion(m_digitosPlu, QStringLiteral("digitosPlu"), QStringLiteral("Dígitos del PLU")));
    capa->addWidget(eleccion(m_valor, QStringLiteral("valorEtiqueta"), QStringLiteral("La etiqueta trae")));
    return seccion;
}

// Replaces the port's input with a text field when no ports are known, or with a list of them. The
// chosen port survives because it lives in m_puerto and not in the input.
void BloqueBascula::armarPuerto() {
    // Asked before the old input is deleted, since deleting it takes the keyboard away from it.
    const bool teniaFoco = m_detalles->isAncestorOf(QApplication::focusWidget());
    // Deleting a layout item does not delete its widget, so both are deleted. The widget goes at
    // once, so a signal of the input itself must not lead here; its handlers just store the port.
    while (QLayoutItem* item = m_capaPuerto->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget* entrada = nullptr;
    if (m_puertos.isEmpty()) {
        auto* campo = new Campo(QStringLiteral("puertoTexto"), QStringLiteral("Puerto (por ejemplo COM3)"));
        campo->ponerTexto(m_puerto);
        enterConfirma(campo->edicion());
        connect(campo->edicion(), &QLineEdit::textEdited, this, [this](const QString& texto) { m_puerto = texto; });
        entrada = campo;
    } else {
        auto* lista = new QComboBox;
        for (const QString& p : std::as_const(m_puertos)) {
            lista->addItem(QStringLiteral("Puerto ") + p, p);
        }
        // A port that is not in the list shows none chosen and is kept: with "COM7" stored and
        // COM3 and COM4 present, the index is -1 and actual() still gives "COM7" until another is
        // picked.
        lista->setCurrentIndex(lista->findData(m_puerto));
        connect(lista, &QComboBox::activated, this, [this, lista](int i) { m_puerto = lista->itemData(i).toString(); });
        entrada = eleccion(lista, QStringLiteral("puerto"), QStringLiteral("Puerto"));
    }
    m_capaPuerto->addWidget(entrada);
    // A new widget joins the end of the tab order, so the rebuilt input is put back right after
    // the switch.
    setTabOrder(m_conectada, entrada);
    if (teniaFoco) {
        entrada->setFocus(Qt::OtherFocusReason);
    }
}

// m_comando sits inside m_detalles, so it is seen when the scale is connected and the protocol is
// the custom one, both at once.
void BloqueBascula::mostrarDetalles() {
    m_detalles->setVisible(m_b.conectada);
    m_comando->setVisible(m_b.protocolo == ProtocoloBascula::personalizado);
}

ConfigBascula BloqueBascula::actual() const {
    ConfigBascula b = m_b;
    b.puerto = m_puerto;
    b.comandoPersonalizado = m_comando->texto();
    return b;
}

void BloqueBascula::ponerPuertos(const QStringList& puertos) {
    // An unchanged list must not rebuild the input, or the user would lose the cursor or an open
    // list. An empty first list also ends here, as m_puertos starts empty.
    if (puertos == m_puertos) {
        return;
    }
    m_puertos = puertos;
    armarPuerto();
}

QString BloqueBascula::resultado() const {
    return m_resultado->text();
}

void BloqueBascula::probarBascula() {
    m_resultado->setText(QStringLiteral("Leyendo…"));
    m_resultado->show();
    // The unsaved port, speed and request are tried even before the scale is switched on.
    ConfigBascula c = actual();
    c.conectada = true;
    // "Leyendo…" stays until one of the two callbacks replaces it, with the reading and the raw
    // text received or with the error's message.
    entregar(
        m_estado.leerPeso(c), this,
        [this](const LecturaPeso& lectura) {
            m_resultado->setText(QStringLiteral("Lectura: ") + lectura.aTexto() + QStringLiteral(" (recibido: \"") +
                                 lectura.crudo.trimmed() + QStringLiteral("\")"));
        },
        [this](std::exception_ptr error) { m_resultado->setText(mensajeError(error)); });
}

} // namespace pos::app
