/*
 * Shows the audit events of a period, all of them or those of one action, and exports them as CSV.
 * A read starts from either of two places, cargar with a new period or a change in the drop-down,
 * and both go through recargar, which joins the remembered period to the chosen code. mostrar
 * keeps the entries for the export and builds the rows. Their titles come from the same table that
 * fills the drop-down, with a second table for the actions it does not offer.
 */
#include "pantallas/reportes/pestana_bitacora.h"
#include "estado/servicios.h"

#include "pantallas/reportes/exportar.h"
#include "pantallas/reportes/lista_reporte.h"
#include "pantallas/reportes/partes_reporte.h"
#include "widgets/formato.h"

#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos::app {

// The codes go to the query as they stand and are compared with the stored ones, so a changed code
// would stop matching. A changed label shows both in the drop-down and in the rows.
const QList<AccionBitacoraFiltro>& accionesFiltroBitacora() {
    static const QList<AccionBitacoraFiltro> acciones{
        {QStringLiteral("cancelacion"), QStringLiteral("Cancelaciones")},
        {QStringLiteral("descuento"), QStringLiteral("Descuentos")},
        {QStringLiteral("apertura_cajon"), QStringLiteral("Cajón abierto sin venta")},
        {QStringLiteral("retiro_efectivo"), QStringLiteral("Retiros")},
        {QStringLiteral("reimpresion"), QStringLiteral("Reimpresiones")},
        {QStringLiteral("pin_fallido"), QStringLiteral("PIN fallidos")},
        {QStringLiteral("cierre_caja"), QStringLiteral("Cierres de caja")},
        {QStringLiteral("limite_credito"), QStringLiteral("Cambios de límite de crédito")},
        {QStringLiteral("ajuste_inventario"), QStringLiteral("Ajustes por conteo físico")},
    };
    return acciones;
}

// Searches the filter's table, then the second one, then gives up and returns the code:
// "descuento" gives "Descuentos", "inicio_sesion" gives "Inicios de sesión", and a code in neither
// table comes back unchanged.
QString etiquetaAccionBitacora(const QString& codigo) {
    for (const auto& a : accionesFiltroBitacora()) {
        if (a.codigo == codigo) {
            return a.etiqueta;
        }
    }
    // The actions the filter leaves out are still shown by name, in the same plural form as the filter's.
    static const QHash<QString, QString> otras{
        {QStringLiteral("apertura_caja"), QStringLiteral("Aperturas de caja")},
        {QStringLiteral("entrada_efectivo"), QStringLiteral("Entradas de efectivo")},
        {QStringLiteral("abono_cliente"), QStringLiteral("Abonos de clientes")},
        {QStringLiteral("inicio_sesion"), QStringLiteral("Inicios de sesión")},
        {QStringLiteral("pago_proveedor"), QStringLiteral("Pagos a proveedores")},
        {QStringLiteral("cancelacion_compra"), QStringLiteral("Cancelaciones de compras")},
        {QStringLiteral("merma_caducidad"), QStringLiteral("Mermas por caducidad")},
    };
    return otras.value(codigo, codigo);
}

PestanaBitacora::PestanaBitacora(EstadoApp& estado, QWidget* padre)
    : PestanaReporte(estado, new ContenidoLista(true), padre), m_filtro(new QComboBox),
      m_contenido(static_cast<ContenidoLista*>(m_cargador->contenido())) {
    setObjectName(QStringLiteral("pestanaBitacora"));
    m_filtro->setObjectName(QStringLiteral("accion"));
    m_filtro->setMinimumHeight(36);
    m_filtro->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The entry for all actions carries an empty code, which recargar turns into no filter.
    m_filtro->addItem(QStringLiteral("Todas las acciones"), QString());
    for (const auto& a : accionesFiltroBitacora()) {
        m_filtro->addItem(a.etiqueta, a.codigo);
    }
    // Connected after the entries are in: adding the first one moves the index from -1 to 0, which
    // would already call recargar.
    connect(m_filtro, &QComboBox::currentIndexChanged, this, [this] { recargar(); });
    ponerControl(m_filtro);

    connect(m_contenido->exportar(), &QPushButton::clicked, this, [this] {
        exportarCsv(this, m_estado, QStringLiteral("bitacora"), ServicioReportes::csvBitacora(m_entradas));
    });
}

void PestanaBitacora::cargar(const Periodo& periodo) {
    // Remembered so that a later change of the filter can read again without the caller giving the
    // period anew.
    m_periodo = periodo;
    recargar();
}

void PestanaBitacora::recargar() {
    // The drop-down can be used before the first cargar; with no period yet there is nothing to
    // read.
    if (!m_periodo) {
        return;
    }
    const QString codigo = m_filtro->currentData().toString();
    const std::optional<QString> accion = codigo.isEmpty() ? std::nullopt : std::optional<QString>(codigo);
    // The key joins period and code, so the same period has different keys for different filters:
    // it ends in "|" for all actions and in "|descuento" for discounts. The query gets copies of
    // both values, and a later change of m_periodo or of the filter does not reach it.
    m_cargador->cargar(reporteConSesion(m_estado,
                                        [periodo = *m_periodo, accion](Servicios& s, const Sesion& sesion) {
                                            return s.reportes.bitacora(sesion, periodo, accion);
                                        }),
                       m_periodo->descripcion() + QLatin1Char('|') + codigo,
                       [this](const std::vector<EntradaBitacora>& e) { mostrar(e); });
}

void PestanaBitacora::mostrar(const std::vector<EntradaBitacora>& entradas) {
    // The export handler reads this copy when clicked, so the CSV follows the filter and period of
    // the last result shown.
    m_entradas = entradas;
    m_contenido->encabezado()->setText(
        cuenta(static_cast<qint64>(entradas.size()), QStringLiteral("evento"), QStringLiteral("eventos")));
    std::vector<RenglonReporte> filas;
    filas.reserve(entradas.size());
    for (const auto& e : entradas) {
        QString linea = fechaHoraLocalTexto(e.evento.fecha);
        // The detail is optional; without it the line is the local time alone.
        if (e.evento.detalle) {
            linea += QStringLiteral(" · ") + *e.evento.detalle;
        }
        // A wrong PIN belongs to nobody: its row names the action alone.
        const QString quien = e.usuario.isEmpty() ? QString() : QStringLiteral(" · ") + e.usuario;
        // The label is plural even for a single event: a "retiro_efectivo" row starts with
        // "Retiros", then a separator and the user.
        filas.push_back({.titulo = etiquetaAccionBitacora(e.evento.accion) + quien, .lineas = {linea}});
    }
    // No page is switched for an empty result, unlike in the tabs with a notice: the header gets a
    // count of zero and the list no rows.
    m_contenido->lista()->ponerRenglones(std::move(filas));
}

} // namespace pos::app
