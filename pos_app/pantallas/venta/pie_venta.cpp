#include "pantallas/venta/pie_venta.h"

#include "dominio/dinero.h"
#include "pantallas/venta/chip_cliente.h"
#include "pantallas/venta/piezas_venta.h"
#include "widgets/estilo.h"
#include "widgets/flujo.h"
#include "widgets/iconos.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace pos::app {

PieVenta::PieVenta(QWidget* padre)
    : QWidget(padre), m_grupoCliente(new QWidget(this)), m_grupoTotal(new QWidget(this)), m_chip(new ChipCliente),
      m_quitarCliente(botonIcono(QStringLiteral("quitarCliente"), QStringLiteral("Quitar cliente (Mayús+F3)"),
                                 dePropio(DibujoPropio::cruz))),
      m_adicional(etiqueta(QStringLiteral("adicional"))), m_montoAdicional(etiqueta(QStringLiteral("montoAdicional"))),
      m_etiquetaTotal(etiqueta(QStringLiteral("etiquetaTotal"), QStringLiteral("Total"))),
      m_total(etiqueta(QStringLiteral("total"))), m_botonCobrar(new QPushButton), m_accesosPie(new QPushButton) {
    setObjectName(QStringLiteral("pie"));
    // The layout changes with the width and may leave some pieces out: the bottom owns them all. The chip with its
    // remove button, and "Total" with the amount, stay together in every layout.
    m_grupoCliente->setObjectName(QStringLiteral("grupoCliente"));
    m_grupoCliente->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* capaCliente = new QHBoxLayout(m_grupoCliente);
    capaCliente->setContentsMargins(0, 0, 0, 0);
    capaCliente->setSpacing(4);
    capaCliente->addWidget(m_chip);
    capaCliente->addWidget(m_quitarCliente);
    capaCliente->addStretch();
    connect(m_chip, &QAbstractButton::clicked, this, &PieVenta::elegirCliente);
    connect(m_quitarCliente, &QToolButton::clicked, this, &PieVenta::quitarCliente);
    armarTotal();
    armarCobrar();
}

void PieVenta::armarTotal() {
    m_grupoTotal->setObjectName(QStringLiteral("grupoTotal"));
    auto* capaTotal = new QHBoxLayout(m_grupoTotal);
    capaTotal->setContentsMargins(0, 0, 0, 0);
    capaTotal->setSpacing(12);
    capaTotal->addWidget(m_etiquetaTotal);
    capaTotal->addStretch();
    capaTotal->addWidget(m_total);
    for (QWidget* w : std::initializer_list<QWidget*>{m_adicional, m_montoAdicional, m_botonCobrar, m_accesosPie}) {
        w->setParent(this);
    }
    m_adicional->setWordWrap(true);
    m_montoAdicional->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_etiquetaTotal->setFont(fuenteEscalada(m_etiquetaTotal, 1.3));
    m_total->setFont(fuenteEscalada(m_total, 1.8, true));
    m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void PieVenta::armarCobrar() {
    m_botonCobrar->setObjectName(QStringLiteral("cobrar"));
    m_botonCobrar->setMinimumHeight(48);
    m_botonCobrar->setIconSize(QSize(22, 22));
    m_botonCobrar->setToolTip(QStringLiteral("Cobrar (F12)"));
    // Tab reaches the bottom's buttons, a click leaves the keyboard in the capture field.
    m_botonCobrar->setFocusPolicy(Qt::TabFocus);
    m_botonCobrar->setCursor(Qt::PointingHandCursor);
    m_botonCobrar->setAutoDefault(false);
    hacerBotonPrincipal(m_botonCobrar);
    seguirTema(m_botonCobrar, [this] {
        // Its own colour for each state: the text's colour on the filled button, the faded text's when disabled.
        const QPalette paleta = QApplication::palette();
        QIcon dibujo;
        const QIcon activo = icono(Icono::efectivo, paleta.color(QPalette::HighlightedText));
        const QIcon inactivo = icono(Icono::efectivo, paleta.color(QPalette::Disabled, QPalette::ButtonText));
        for (const int lado : {22, 44}) {
            dibujo.addPixmap(activo.pixmap(lado, lado), QIcon::Normal);
            dibujo.addPixmap(inactivo.pixmap(lado, lado), QIcon::Disabled);
        }
        m_botonCobrar->setIcon(dibujo);
    });
    connect(m_botonCobrar, &QPushButton::clicked, this, &PieVenta::cobrar);
    // On a narrow window the quick actions also sit beside "Cobrar", as a filled button.
    m_accesosPie->setObjectName(QStringLiteral("botonAccesosPie"));
    m_accesosPie->setToolTip(QStringLiteral("Accesos rápidos (F2)"));
    m_accesosPie->setFixedSize(48, 48);
    m_accesosPie->setIconSize(QSize(22, 22));
    m_accesosPie->setFocusPolicy(Qt::TabFocus);
    m_accesosPie->setCursor(Qt::PointingHandCursor);
    m_accesosPie->setAutoDefault(false);
    hacerBotonPrincipal(m_accesosPie);
    seguirTema(m_accesosPie, [this] {
        m_accesosPie->setIcon(icono(Icono::rayo, QApplication::palette().color(QPalette::HighlightedText), true));
    });
    connect(m_accesosPie, &QPushButton::clicked, this, &PieVenta::accesosRapidos);
}

void PieVenta::acomodar(bool compacto) {
    // One column on a narrow window. On a wide one, under the extra tax, one row that wraps when the window is too
    // narrow for it: the chip (elided first, never the total), then "Total" with the amount and "Cobrar" at the right.
    m_compacto = compacto;
    delete layout();
    auto* capaCliente = static_cast<QHBoxLayout*>(m_grupoCliente->layout());
    capaCliente->setStretch(0, compacto ? 1 : 0);
    capaCliente->setStretch(2, compacto ? 0 : 1);
    // "Total" beside its amount on a wide window (the chip takes what is left); at both ends of its row on a narrow
    // one.
    m_grupoTotal->setSizePolicy(compacto ? QSizePolicy::Preferred : QSizePolicy::Maximum, QSizePolicy::Preferred);
    if (compacto) {
        auto* capa = new QVBoxLayout(this);
        capa->setContentsMargins(12, 8, 12, 12);
        capa->setSpacing(6);
        capa->addWidget(m_grupoCliente);
        auto* filaAdicional = new QHBoxLayout;
        filaAdicional->addWidget(m_adicional, 1);
        filaAdicional->addWidget(m_montoAdicional);
        capa->addLayout(filaAdicional);
        capa->addWidget(m_grupoTotal);
        auto* filaCobrar = new QHBoxLayout;
        filaCobrar->setSpacing(8);
        filaCobrar->addWidget(m_botonCobrar, 1);
        filaCobrar->addWidget(m_accesosPie);
        capa->addLayout(filaCobrar);
        m_botonCobrar->setMinimumWidth(0);
    } else {
        auto* capa = new QVBoxLayout(this);
        capa->setContentsMargins(16, 8, 16, 12);
        capa->setSpacing(4);
        capa->addWidget(m_adicional);
        auto* fila = new DisposicionFlujo(nullptr, 12, 8);
        fila->alinearADerecha(true);
        fila->addWidget(m_grupoCliente);
        fila->addWidget(m_grupoTotal);
        m_botonCobrar->setMinimumWidth(180);
        fila->addWidget(m_botonCobrar);
        capa->addLayout(fila);
    }
    m_accesosPie->setVisible(compacto);
    m_botonCobrar->setText(compacto ? QStringLiteral("Cobrar") : QStringLiteral("Cobrar (F12)"));
}

void PieVenta::mostrarCliente(const std::optional<db::Cliente>& cliente, qint64 disponible) {
    QString texto;
    if (!cliente) {
        texto = m_compacto ? QStringLiteral("Sin cliente") : QStringLiteral("Sin cliente (F3)");
    } else {
        texto = cliente->nombre;
        if (cliente->limiteCredito >= 1) {
            texto += QStringLiteral(" · disponible ") + formatearPesos(std::max<qint64>(0, disponible));
        }
    }
    if (m_chip->text() != texto) {
        m_chip->setText(texto);
        m_chip->updateGeometry();
    }
    m_quitarCliente->setVisible(cliente.has_value());
}

void PieVenta::mostrarTotal(const ImpuestoAdicional& impuesto, qint64 adicional, qint64 total, bool hayLineas) {
    const bool conAdicional = adicional > 0;
    if (m_compacto) {
        m_adicional->setText(impuesto.etiqueta());
        m_adicional->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_montoAdicional->setText(formatearPesos(adicional));
    } else {
        m_adicional->setText(impuesto.etiqueta() + QStringLiteral(": ") + formatearPesos(adicional));
        m_adicional->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    m_adicional->setVisible(conAdicional);
    m_montoAdicional->setVisible(conAdicional && m_compacto);
    m_total->setText(formatearPesos(total));
    m_botonCobrar->setEnabled(hayLineas);
}

} // namespace pos::app
