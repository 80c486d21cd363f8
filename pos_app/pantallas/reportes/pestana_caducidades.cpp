/*
 * Lists the batches that expire within the chosen number of days and lets a permitted user write
 * off the expired ones. The segments set m_dias, a successful write-off raises m_version, and
 * recargar builds the loader's key from both before mostrar replaces the row widgets. A row's
 * signal leads to darDeBaja, which asks first, then calls the inventory service and, on success,
 * reads the list again.
 */
#include "pantallas/reportes/pestana_caducidades.h"
#include "estado/servicios.h"

#include "dominio/dinero.h"
#include "pantallas/reportes/partes_reporte.h"
#include "pantallas/reportes/renglon_caducidad.h"
#include "widgets/confirmacion.h"
#include "widgets/estilo.h"
#include "widgets/mensajes.h"
#include "widgets/paginas.h"
#include "widgets/segmentos.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace pos::app {

PestanaCaducidades::PestanaCaducidades(EstadoApp& estado, QWidget* padre)
    : PestanaReporte(estado, new QStackedWidget, padre), m_plazo(new EleccionSegmentada(QStringLiteral("plazo"))),
      m_zona(static_cast<QStackedWidget*>(m_cargador->contenido())) {
    setObjectName(QStringLiteral("pestanaCaducidades"));
    // Looks at the session on each call, so a change of user counts from the next time the list is
    // filled. With no session nobody may write off.
    m_puede = [this](Permiso permiso) { return m_estado.sesion() && m_estado.sesion()->puede(permiso); };

    // The first text of each segment is read back with toInt as a number of days, so it must stay
    // a plain number; "6 meses" stands for 180.
    m_plazo->agregar(QStringLiteral("30"), QStringLiteral("30 días"));
    m_plazo->agregar(QStringLiteral("60"), QStringLiteral("60 días"));
    m_plazo->agregar(QStringLiteral("90"), QStringLiteral("90 días"));
    m_plazo->agregar(QStringLiteral("180"), QStringLiteral("6 meses"));
    // Marks the segment that matches the starting m_dias of 90. It comes before the connection, so
    // choosing it here cannot start a read.
    m_plazo->elegir(QString::number(m_dias));
    connect(m_plazo, &EleccionSegmentada::elegido, this, [this](const QString& valor) {
        m_dias = valor.toInt();
        recargar();
    });
    ponerControl(m_plazo);

    auto* filas = new QWidget;
    filas->setObjectName(QStringLiteral("filas"));
    m_capaFilas = new QVBoxLayout(filas);
    m_capaFilas->setContentsMargins(0, 0, 0, 16);
    m_capaFilas->setSpacing(0);
    // The stretch keeps the rows at the top and must stay the last item, because mostrar inserts
    // each row just before it.
    m_capaFilas->addStretch();
    // Page 0 is the notice and page 1 the scrolling list, the numbers mostrar switches between.
    m_zona->addWidget(nuevoAviso(QStringLiteral("Ningún lote con existencia caduca en ese plazo")));
    m_zona->addWidget(nuevoDesplazable(filas));
}

void PestanaCaducidades::cargar(const Periodo&) {
    recargar();
}

void PestanaCaducidades::recargar() {
    // The query captures this copy and not the widget, so a segment chosen meanwhile does not
    // alter a read already asked for.
    const int dias = m_dias;
    // The key is "90-0" at first and "90-1" after one write-off: the look-ahead is the same, but
    // the stock has changed, so the earlier key no longer fits.
    m_cargador->cargar(
        reporteConSesion(m_estado,
                         [dias](Servicios& s, const Sesion& sesion) { return s.reportes.caducidades(sesion, dias); }),
        QString::number(m_dias) + QLatin1Char('-') + QString::number(m_version),
        [this](const std::vector<Caducidad>& c) { mostrar(c); });
}

void PestanaCaducidades::mostrar(const std::vector<Caducidad>& caducidades) {
    const bool puedeDarDeBaja = m_puede(Permiso::administrarCatalogo);
    // The keyboard stays on the same place of the list when it is read again.
    qsizetype enfocado = -1;
    // Has to run before the rows are deleted, while the focused widget can still be traced to its
    // row. The focus may be on the row or on something inside it, such as a button.
    for (qsizetype i = 0; i < m_renglones.size(); ++i) {
        if (m_renglones[i]->hasFocus() || m_renglones[i]->isAncestorOf(QApplication::focusWidget())) {
            enfocado = i;
        }
    }
    // Deleting a widget also takes it out of its layout, which leaves only the stretch. The list
    // must be cleared as well, since it still holds the old pointers.
    qDeleteAll(m_renglones);
    m_renglones.clear();
    for (const Caducidad& c : caducidades) {
        // The write-off is offered only when both hold: the user has the permission and the batch
        // has already expired.
        auto* renglon = new RenglonCaducidad(c, puedeDarDeBaja && caducidadVencida(c));
        // The handler copies the batch, because the vector it comes from need not exist any more
        // when the button is pressed.
        connect(renglon, &RenglonCaducidad::darDeBaja, this, [this, c] { darDeBaja(c); });
        // The last index belongs to the stretch: with the stretch alone the first row goes in at
        // 0, the next at 1, so the order of the result is kept.
        m_capaFilas->insertWidget(m_capaFilas->count() - 1, renglon);
        m_renglones.append(renglon);
    }
    m_zona->setCurrentIndex(caducidades.empty() ? 0 : 1);
    if (enfocado >= 0 && !m_renglones.isEmpty()) {
        // With the focus on index 4 of five rows and four left, the smaller of 4 and 3 puts it on
        // the last row. An empty list takes no focus.
        m_renglones[std::min(enfocado, m_renglones.size() - 1)]->setFocus(Qt::OtherFocusReason);
    }
}

void PestanaCaducidades::darDeBaja(const Caducidad& c) {
    const QString texto = c.producto.nombre + QStringLiteral(", lote ") + c.lote.codigo + QStringLiteral(": ") +
                          formatearCantidad(c.existencia) + QLatin1Char(' ') + c.producto.unidad +
                          QStringLiteral(" salen del inventario como merma. Queda en la bitácora.");
    // The answer to the question arrives later, and the tab may be gone by then; the guarded
    // pointer turns null in that case. The batch's id is copied for the same reason.
    QPointer<PestanaCaducidades> yo(this);
    const QString loteId = c.lote.id;
    Confirmacion::preguntarDestructiva(this, QStringLiteral("Dar de baja lote caducado"), texto,
                                       QStringLiteral("Dar de baja"), [yo, loteId](bool confirmado) {
                                           if (!yo) {
                                               return;
                                           }
                                           // A confirmation that arrives while the tab is hidden
                                           // counts as a cancellation: nothing is written off, and
                                           // bajaTerminada still tells whoever waits.
                                           if (!confirmado || !yo->isVisible()) {
                                               emit yo->bajaTerminada();
                                               return;
                                           }
                                           // Success shows nothing: the list is read again, without the batch.
                                           entregar(
                                               reporteConSesion(yo->m_estado,
                                                                [loteId](Servicios& s, const Sesion& sesion) {
                                                                    return s.inventario.bajaPorCaducidad(sesion,
                                                                                                         loteId);
                                                                }),
                                               yo.data(),
                                               [yo](qint64) {
                                                   // Raised before the read, because recargar puts it
                                                   // into the key.
                                                   ++yo->m_version;
                                                   yo->recargar();
                                                   emit yo->bajaTerminada();
                                               },
                                               [yo](std::exception_ptr error) {
                                                   // After a failure the list and m_version stay as
                                                   // they were, and the signal still closes the
                                                   // operation.
                                                   mostrarMensaje(yo, mensajeError(error));
                                                   emit yo->bajaTerminada();
                                               });
                                       });
}

} // namespace pos::app
