/*
 * Lists the cash shifts closed in a period, with a header that counts them and adds up their
 * shortfalls. cargar passes the query to the inherited loader, and mostrar makes both the rows and
 * the total in one pass over the result. Nothing is kept afterwards, as this tab has no export.
 */
#include "pantallas/reportes/pestana_cortes.h"
#include "estado/servicios.h"

#include "dominio/dinero.h"
#include "pantallas/reportes/lista_reporte.h"
#include "pantallas/reportes/partes_reporte.h"
#include "widgets/formato.h"

#include <QLabel>

namespace pos::app {

PestanaCortes::PestanaCortes(EstadoApp& estado, QWidget* padre)
    : PestanaReporte(estado, new ContenidoLista(false), padre),
      m_contenido(static_cast<ContenidoLista*>(m_cargador->contenido())) {
    setObjectName(QStringLiteral("pestanaCortes"));
}

void PestanaCortes::cargar(const Periodo& periodo) {
    m_cargador->cargar(
        reporteConSesion(m_estado,
                         [periodo](Servicios& s, const Sesion& sesion) { return s.reportes.cortes(sesion, periodo); }),
        periodo.descripcion(), [this](const std::vector<CorteReporte>& c) { mostrar(c); });
}

void PestanaCortes::mostrar(const std::vector<CorteReporte>& cortes) {
    qint64 faltantes = 0;
    std::vector<RenglonReporte> renglones;
    renglones.reserve(cortes.size());
    for (const auto& c : cortes) {
        const auto& t = c.turno;
        // A shift stored without a difference counts as zero: it adds nothing to the total and is
        // not marked as an error.
        const qint64 diferencia = t.diferencia.value_or(0);
        // Only shortfalls add up: a surplus is no money missing.
        if (diferencia < 0) {
            // The total stays zero or negative: differences of -50, 20 and -15 give -65, not -45.
            faltantes += diferencia;
        }
        // Missing amounts are shown as zero, and a missing closing time leaves the title without a
        // date.
        renglones.push_back(
            {.titulo = fechaHoraLocalTexto(t.cerradoEn.value_or(QString())) + QStringLiteral(" · cerró ") + c.cerro,
             .lineas = {QStringLiteral("Abrió ") + c.abrio + QStringLiteral(" · esperado ") +
                        formatearPesos(t.efectivoEsperado.value_or(0)) + QStringLiteral(" · contado ") +
                        formatearPesos(t.efectivoContado.value_or(0))},
             .derecha = formatearPesos(diferencia),
             .derechaEnError = diferencia < 0,
             .derechaNegrita = true});
    }
    m_contenido->encabezado()->setText(
        cuenta(static_cast<qint64>(cortes.size()), QStringLiteral("corte"), QStringLiteral("cortes")) +
        QStringLiteral(" · faltantes ") + formatearPesos(faltantes));
    m_contenido->lista()->ponerRenglones(std::move(renglones));
}

} // namespace pos::app
