/*
 * Shows the taxes of a period as a fixed table of labels. The constructor builds a grid with one
 * row per concept and one column per tax, and gives the figure labels composed object names. Later
 * cargar runs the tax report through the inherited loader, whose callback mostrar writes the
 * amounts. The labels are not kept as members: mostrar finds them by name through cifra, so the
 * names composed in the constructor and those asked for in mostrar must stay the same.
 */
#include "pantallas/reportes/pestana_impuestos.h"
#include "estado/servicios.h"

#include "dominio/dinero.h"
#include "widgets/estilo.h"
#include "widgets/paginas.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pos::app {

PestanaImpuestos::PestanaImpuestos(EstadoApp& estado, QWidget* padre) : PestanaReporte(estado, new QWidget, padre) {
    setObjectName(QStringLiteral("pestanaImpuestos"));
    auto* pagina = new QWidget;
    auto* capa = new QVBoxLayout(pagina);
    capa->setContentsMargins(16, 16, 16, 16);
    capa->setSpacing(16);

    auto* tabla = new Tarjeta;
    tabla->setObjectName(QStringLiteral("tabla"));
    tabla->setMaximumWidth(560);
    auto* rejilla = new QGridLayout(tabla);
    rejilla->setContentsMargins(16, 12, 16, 12);
    rejilla->setHorizontalSpacing(24);
    rejilla->setVerticalSpacing(10);
    rejilla->setColumnStretch(0, 1);
    // It captures the locals by reference, which holds because it is called only inside this
    // constructor. The headings align right, like the figures under them.
    const auto encabezado = [&](const QString& texto, int columna) {
        auto* etiqueta = new QLabel(texto);
        etiqueta->setFont(fuenteEscalada(etiqueta, 1.0, true));
        etiqueta->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        rejilla->addWidget(etiqueta, 0, columna);
    };
    encabezado(QStringLiteral("IVA"), 1);
    encabezado(QStringLiteral("IEPS"), 2);
    const QStringList filas{QStringLiteral("Cobrado en ventas"), QStringLiteral("Pagado en compras"),
                            QStringLiteral("Diferencia")};
    // Runs parallel to filas: entry i names the figures of row i. With i = 0 the labels become
    // "ivaVentas" and "iepsVentas", so a new row needs an entry in both lists.
    const QStringList nombres{QStringLiteral("Ventas"), QStringLiteral("Compras"), QStringLiteral("Diferencia")};
    for (int i = 0; i < filas.size(); ++i) {
        auto* etiqueta = new QLabel(filas[i]);
        etiqueta->setWordWrap(true);
        // Row 0 belongs to the headings, so concept i stands in row i + 1.
        rejilla->addWidget(etiqueta, i + 1, 0);
        auto* iva = new QLabel;
        iva->setObjectName(QStringLiteral("iva") + nombres[i]);
        auto* ieps = new QLabel;
        ieps->setObjectName(QStringLiteral("ieps") + nombres[i]);
        for (QLabel* numero : {iva, ieps}) {
            numero->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        rejilla->addWidget(iva, i + 1, 1);
        rejilla->addWidget(ieps, i + 1, 2);
    }
    capa->addWidget(tabla);

    auto* nota = new QLabel(
        QStringLiteral("Referencia para tu contador con los registros de este equipo; no sustituye la contabilidad."));
    nota->setObjectName(QStringLiteral("nota"));
    nota->setWordWrap(true);
    hacerTextoSecundario(nota);
    capa->addWidget(nota);
    capa->addStretch();

    // The content is the bare widget handed to the base constructor, so it gets its layout here.
    auto* capaContenido = new QVBoxLayout(m_cargador->contenido());
    capaContenido->setContentsMargins(0, 0, 0, 0);
    capaContenido->addWidget(nuevoDesplazable(pagina));
}

void PestanaImpuestos::cargar(const Periodo& periodo) {
    // The period is captured by value, so the report does not depend on the caller's reference.
    m_cargador->cargar(
        reporteConSesion(
            m_estado, [periodo](Servicios& s, const Sesion& sesion) { return s.reportes.impuestos(sesion, periodo); }),
        periodo.descripcion(), [this](const ResumenImpuestos& r) { mostrar(r); });
}

// Searches the whole tree under the tab and gives null for an unknown name; mostrar uses the
// result directly.
QLabel* PestanaImpuestos::cifra(const QString& nombre) {
    return findChild<QLabel*>(nombre);
}

void PestanaImpuestos::mostrar(const ResumenImpuestos& r) {
    cifra(QStringLiteral("ivaVentas"))->setText(formatearPesos(r.ivaVentas));
    cifra(QStringLiteral("iepsVentas"))->setText(formatearPesos(r.iepsVentas));
    cifra(QStringLiteral("ivaCompras"))->setText(formatearPesos(r.ivaCompras));
    cifra(QStringLiteral("iepsCompras"))->setText(formatearPesos(r.iepsCompras));
    // The difference is worked out here, not read from the report. It goes below zero when more
    // was paid than charged: 1600 charged and 2000 paid give -400.
    cifra(QStringLiteral("ivaDiferencia"))->setText(formatearPesos(r.ivaVentas - r.ivaCompras));
    cifra(QStringLiteral("iepsDiferencia"))->setText(formatearPesos(r.iepsVentas - r.iepsCompras));
}

} // namespace pos::app
