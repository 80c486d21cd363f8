/*
 * Shows the antibiotic sales of a period and exports the same rows as CSV. cargar hands the query
 * to the inherited loader, with the period's description as key, and the result reaches mostrar.
 * There the rows are kept in m_renglones, turned into list entries, and the page of the stack is
 * chosen. The export uses the kept rows, so it writes what was last shown and makes no new query.
 */
#include "pantallas/reportes/pestana_antibioticos.h"
#include "estado/servicios.h"

#include "dominio/dinero.h"
#include "pantallas/reportes/exportar.h"
#include "pantallas/reportes/lista_reporte.h"
#include "pantallas/reportes/partes_reporte.h"
#include "servicios/folios.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

namespace pos::app {

namespace {

// An absent text and an empty one look the same to the reader: a dash, so that the gap stays
// visible in the line.
QString oGuion(const std::optional<QString>& texto) {
    return texto && !texto->isEmpty() ? *texto : QStringLiteral("—");
}

} // namespace

// Gives two strings: the sale with its batch, then the prescription. Neither depends on the
// widget, so the text can be checked without building the tab.
QStringList lineasAntibiotico(const RenglonAntibiotico& a) {
    // The shop's own day, as the register's export writes it: a sale at 21:00 in Mexico is not the next day's.
    QString venta = a.fecha().left(10) + QStringLiteral(" · folio ") + textoFolio(a.venta.serie, a.venta.folio);
    // The batch is optional; without one the line ends at the folio.
    if (a.lote) {
        venta += QStringLiteral(" · lote ") + a.lote->codigo + QStringLiteral(" (cad. ") + a.lote->caducidad +
                 QLatin1Char(')');
    }
    // A missing prescriber is spelt out, while a missing licence or patient becomes a dash through
    // oGuion.
    const QString medico =
        a.venta.recetaMedico && !a.venta.recetaMedico->isEmpty() ? *a.venta.recetaMedico : QStringLiteral("Sin médico");
    return {venta, medico + QStringLiteral(" · céd. ") + oGuion(a.venta.recetaCedula) + QStringLiteral(" · paciente ") +
                       oGuion(a.venta.recetaPaciente)};
}

// The base class is built first and takes the new stack; the loader then gives it back as its
// content. The cast holds only while the widget passed to the base is a QStackedWidget.
PestanaAntibioticos::PestanaAntibioticos(EstadoApp& estado, QWidget* padre)
    : PestanaReporte(estado, new QStackedWidget, padre), m_zona(static_cast<QStackedWidget*>(m_cargador->contenido())),
      m_contenido(new ContenidoLista(true, 8)) {
    setObjectName(QStringLiteral("pestanaAntibioticos"));
    // The order of these two calls sets the page numbers mostrar relies on: 0 is the notice, 1 the
    // list.
    m_zona->addWidget(nuevoAviso(QStringLiteral("Sin ventas de antibióticos en el periodo")));
    m_zona->addWidget(m_contenido);
    connect(m_contenido->exportar(), &QPushButton::clicked, this, [this] {
        exportarCsv(this, m_estado, QStringLiteral("libro_antibioticos"),
                    ServicioReportes::csvLibroAntibioticos(m_renglones));
    });
}

void PestanaAntibioticos::cargar(const Periodo& periodo) {
    // The query holds its own copy of the period, so it does not depend on the caller's reference
    // staying alive.
    m_cargador->cargar(reporteConSesion(m_estado,
                                        [periodo](Servicios& s, const Sesion& sesion) {
                                            return s.reportes.libroAntibioticos(sesion, periodo);
                                        }),
                       periodo.descripcion(), [this](const std::vector<RenglonAntibiotico>& r) { mostrar(r); });
}

void PestanaAntibioticos::mostrar(const std::vector<RenglonAntibiotico>& renglones) {
    // Replaced on each result, an empty one too, so the export cannot hold rows of an earlier
    // period.
    m_renglones = renglones;
    m_contenido->encabezado()->setText(cuenta(static_cast<qint64>(renglones.size()),
                                              QStringLiteral("venta de antibióticos"),
                                              QStringLiteral("ventas de antibióticos")));
    std::vector<RenglonReporte> filas;
    filas.reserve(renglones.size());
    for (const auto& a : renglones) {
        filas.push_back({.titulo = a.producto.nombre + QStringLiteral(" · ") + formatearCantidad(a.cantidad),
                         .lineas = lineasAntibiotico(a),
                         .derecha = QStringLiteral("Quedan ") + formatearCantidad(a.existenciaDespues)});
    }
    m_contenido->lista()->ponerRenglones(std::move(filas));
    // Chosen after the rows are replaced, so the list page comes up with its new content already
    // in place.
    m_zona->setCurrentIndex(renglones.empty() ? 0 : 1);
}

} // namespace pos::app
