/*
 * Draws the sales report of a period: summary cards, a row with a bar for every day, and the
 * takings by payment form and by cashier. The constructor builds the fixed parts once. Then cargar
 * runs the report through the loader, and mostrar stores the summary and fills the cards, the days
 * and the two blocks. Repeated reports are expected, so day rows are reused and a block whose
 * lines have not changed is left alone. The export reads the stored summary.
 */
#include "pantallas/reportes/pestana_ventas.h"
#include "estado/servicios.h"

#include "dominio/dinero.h"
#include "pantallas/reportes/exportar.h"
#include "pantallas/reportes/partes_reporte.h"
#include "widgets/flujo.h"
#include "widgets/formato.h"
#include "widgets/paginas.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pos::app {

namespace {

// The bars count in ten-thousandths of the largest day.
constexpr int kEscalaBarra = 10000;

QLabel* nuevoTitulo(const QString& texto, QWidget* padre) {
    auto* titulo = new QLabel(texto, padre);
    titulo->setObjectName(QStringLiteral("tituloBloque"));
    titulo->setFont(fuenteEscalada(titulo, 1.1, true));
    return titulo;
}

// A block of lines under a heading ("Por forma de pago"), the layout its lines go in.
QVBoxLayout* nuevoBloque(const QString& nombre, const QString& titulo, DisposicionFlujo* flujo) {
    // The returned layout always keeps the heading as its first item and a stretch as its last.
    // ponerLineas counts on both when it looks for the lines between them.
    auto* bloque = new QWidget;
    bloque->setObjectName(nombre);
    bloque->setMinimumWidth(260);
    auto* capa = new QVBoxLayout(bloque);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(4);
    capa->addWidget(nuevoTitulo(titulo, bloque));
    // The lines stand under the heading, however tall the block beside this one is.
    capa->addStretch();
    flujo->addWidget(bloque);
    return capa;
}

// Builds an empty row; mostrarDias fills it by finding the children through their object names, so
// those names must match on both sides.
QWidget* nuevoDia() {
    auto* fila = new QWidget;
    fila->setObjectName(QStringLiteral("dia"));
    auto* fecha = new QLabel(fila);
    fecha->setObjectName(QStringLiteral("fecha"));
    fecha->setFixedWidth(100);
    auto* barra = new QProgressBar(fila);
    barra->setObjectName(QStringLiteral("barra"));
    barra->setRange(0, kEscalaBarra);
    barra->setTextVisible(false);
    barra->setFixedHeight(14);
    barra->setMinimumWidth(40);
    auto* total = new QLabel(fila);
    total->setObjectName(QStringLiteral("total"));
    total->setFixedWidth(160);
    total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* capa = new QHBoxLayout(fila);
    capa->setContentsMargins(0, 2, 0, 2);
    capa->setSpacing(8);
    capa->addWidget(fecha);
    // The bar alone stretches. With the date and the total at fixed widths, the bars of all the
    // rows start and end at the same place and their lengths can be compared.
    capa->addWidget(barra, 1);
    capa->addWidget(total);
    return fila;
}

} // namespace

QString etiquetaFormaPago(const QString& codigo) {
    if (codigo == QStringLiteral("efectivo")) {
        return QStringLiteral("Efectivo");
    }
    if (codigo == QStringLiteral("tarjeta")) {
        return QStringLiteral("Tarjeta");
    }
    if (codigo == QStringLiteral("transferencia")) {
        return QStringLiteral("Transferencia");
    }
    if (codigo == QStringLiteral("credito")) {
        return QStringLiteral("Crédito");
    }
    return codigo;
}

PestanaVentas::PestanaVentas(EstadoApp& estado, QWidget* padre)
    : PestanaReporte(estado, new QWidget, padre),
      m_vendido(new Dato(QStringLiteral("dato_vendido"), QStringLiteral("Vendido"))),
      m_tickets(new Dato(QStringLiteral("dato_tickets"), QStringLiteral("Tickets"))),
      m_utilidad(new Dato(QStringLiteral("dato_utilidad"), QStringLiteral("Utilidad bruta"))),
      m_canceladas(new Dato(QStringLiteral("dato_canceladas"), QStringLiteral("Canceladas"))),
      m_descuentos(new Dato(QStringLiteral("dato_descuentos"), QStringLiteral("Descuentos"))) {
    setObjectName(QStringLiteral("pestanaVentas"));
    auto* pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("pagina"));
    auto* capa = new QVBoxLayout(pagina);
    capa->setContentsMargins(16, 16, 16, 16);
    capa->setSpacing(12);

    auto* datos = new QWidget;
    datos->setObjectName(QStringLiteral("datos"));
    auto* flujoDatos = new DisposicionFlujo(datos, 12, 12);
    for (Dato* d : {m_vendido, m_tickets, m_utilidad, m_canceladas, m_descuentos}) {
        flujoDatos->addWidget(d);
    }
    capa->addWidget(datos);

    auto* exportar = nuevoBotonExportar();
    connect(exportar, &QPushButton::clicked, this, [this] {
        // Until a first report has arrived there is no summary, and the button does nothing.
        if (m_resumen) {
            exportarCsv(this, m_estado, QStringLiteral("ventas_por_dia"),
                        ServicioReportes::csvVentasPorDia(*m_resumen));
        }
    });
    auto* encabezadoDias = new QHBoxLayout;
    encabezadoDias->addWidget(nuevoTitulo(QStringLiteral("Por día"), pagina), 1);
    encabezadoDias->addWidget(exportar);
    capa->addLayout(encabezadoDias);
    m_capaDias = new QVBoxLayout;
    m_capaDias->setSpacing(0);
    capa->addLayout(m_capaDias);

    auto* bloques = new QWidget;
    bloques->setObjectName(QStringLiteral("bloques"));
    // The two blocks stand side by side while the width allows it and wrap otherwise.
    auto* flujoBloques = new DisposicionFlujo(bloques, 32, 16);
    m_formas = nuevoBloque(QStringLiteral("porForma"), QStringLiteral("Por forma de pago"), flujoBloques);
    m_cajeros = nuevoBloque(QStringLiteral("porCajero"), QStringLiteral("Por cajero"), flujoBloques);
    capa->addSpacing(8);
    capa->addWidget(bloques);
    capa->addStretch();

    auto* desplazable = nuevoDesplazable(pagina);
    auto* capaContenido = new QVBoxLayout(m_cargador->contenido());
    capaContenido->setContentsMargins(0, 0, 0, 0);
    capaContenido->addWidget(desplazable);
}

void PestanaVentas::cargar(const Periodo& periodo) {
    m_cargador->cargar(
        reporteConSesion(m_estado,
                         [periodo](Servicios& s, const Sesion& sesion) { return s.reportes.ventas(sesion, periodo); }),
        periodo.descripcion(), [this](const ResumenVentas& r) { mostrar(r); });
}

void PestanaVentas::mostrar(const ResumenVentas& r) {
    // Stored first, so the export and resumen() give the same report that is being drawn.
    m_resumen = r;
    m_vendido->poner(formatearPesos(r.total));
    m_tickets->poner(QString::number(r.tickets), QStringLiteral("Promedio ") + formatearPesos(r.promedio()));
    // The gross profit is taken from the subtotal and not from the total, which is why its caption
    // says that taxes are left out.
    m_utilidad->poner(formatearPesos(r.subtotal - r.costo),
                      QStringLiteral("Margen ") + pct(r.margenPb()) + QStringLiteral(" sin impuestos"));
    m_canceladas->poner(QString::number(r.canceladas), formatearPesos(r.totalCanceladas));
    m_descuentos->poner(formatearPesos(r.descuento));
    mostrarDias(r);

    QStringList formas;
    // The codes are turned into labels here; a code without a label of its own is shown as it
    // came.
    for (const auto& [forma, monto] : r.porForma.sumas()) {
        formas << etiquetaFormaPago(forma) + QStringLiteral(": ") + formatearPesos(monto);
    }
    ponerLineas(m_formas, formas);
    QStringList cajeros;
    for (const auto& c : r.porCajero) {
        cajeros << c.cajero + QStringLiteral(": ") + formatearPesos(c.total) + QStringLiteral(" en ") +
                       cuenta(c.tickets, QStringLiteral("ticket"), QStringLiteral("tickets"));
    }
    ponerLineas(m_cajeros, cajeros);
}

// Works in three steps: match the number of rows to the number of days, find the largest day, then
// rewrite the texts and the bar of every row.
void PestanaVentas::mostrarDias(const ResumenVentas& r) {
    // The rows stay while the number of days does: a report read again only changes their texts.
    while (m_dias.size() > static_cast<qsizetype>(r.porDia.size())) {
        // takeLast removes the row from the list, and deleting the widget also takes it out of the
        // layout, so both stay in step.
        delete m_dias.takeLast();
    }
    while (m_dias.size() < static_cast<qsizetype>(r.porDia.size())) {
        m_dias.append(nuevoDia());
        m_capaDias->addWidget(m_dias.last());
    }
    qint64 mayor = 1; // at least a centavo: a period without sales shows empty bars
    for (const auto& d : r.porDia) {
        // Starting from 1 also keeps the divisor of the bars above zero.
        mayor = std::max(mayor, d.total);
    }
    for (size_t i = 0; i < r.porDia.size(); ++i) {
        const auto& d = r.porDia[i];
        QWidget* fila = m_dias[static_cast<qsizetype>(i)];
        const QString total =
            formatearPesos(d.total) + QStringLiteral(" (") + QString::number(d.tickets) + QLatin1Char(')');
        fila->findChild<QLabel*>(QStringLiteral("fecha"))->setText(d.dia);
        fila->findChild<QLabel*>(QStringLiteral("total"))->setText(total);
        auto* barra = fila->findChild<QProgressBar*>(QStringLiteral("barra"));
        // The bar shows the day's share of the largest one: with a largest day of 20000, a day of
        // 5000 gives 2500 of 10000, a quarter of the bar. A negative total counts as 0, since the
        // range starts there.
        barra->setValue(static_cast<int>(parteProporcional(kEscalaBarra, std::max<qint64>(0, d.total), mayor)));
        barra->setToolTip(d.dia + QStringLiteral(": ") + total);
        // The bar shows no text of its own, so a screen reader gets the day and the amount from
        // these two properties.
        barra->setAccessibleName(d.dia);
        barra->setAccessibleDescription(total);
    }
}

// Replaces the lines of a block made by nuevoBloque, leaving its heading and its final stretch in
// place. It first reads back what is shown, so an equal list costs no new widgets.
void PestanaVentas::ponerLineas(QVBoxLayout* bloque, const QStringList& lineas) {
    QStringList actuales;
    QList<QLabel*> etiquetas;
    // Skips item 0, the heading, and the last item, the stretch. With two lines the layout counts
    // 4 items and the loop visits 1 and 2.
    for (int i = 1; i < bloque->count() - 1; ++i) {
        if (auto* l = qobject_cast<QLabel*>(bloque->itemAt(i)->widget())) {
            etiquetas << l;
            actuales << l->text();
        }
    }
    if (actuales == lineas) {
        return;
    }
    // Deleting the labels also removes their layout items, which leaves the heading and the
    // stretch.
    qDeleteAll(etiquetas);
    for (const QString& texto : lineas) {
        auto* linea = new QLabel(texto);
        linea->setObjectName(QStringLiteral("linea"));
        linea->setWordWrap(true);
        // count() - 1 is the place of the stretch, so the new line goes just before it and the
        // lines keep their order.
        bloque->insertWidget(bloque->count() - 1, linea);
    }
}

} // namespace pos::app
