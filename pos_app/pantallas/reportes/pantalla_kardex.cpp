/*
 * Shows one product's stock movements and keeps them current. cargar() asks for the report through
 * the loader, mostrar() keeps the rows as received and gives the list a reversed copy as text, and
 * ponerTeclado() places the keyboard focus when the loader says it has finished. The same cycle
 * runs when the page is built and after each change the state announces. The export uses the kept
 * rows, so it holds what was last shown without reading again.
 */
#include "pantallas/reportes/pantalla_kardex.h"

#include "dominio/dinero.h"
#include "estado/estado.h"
#include "estado/servicios.h"
#include "pantallas/reportes/cargador_reporte.h"
#include "pantallas/reportes/exportar.h"
#include "pantallas/reportes/lista_reporte.h"
#include "pantallas/reportes/partes_reporte.h"
#include "widgets/cabecera.h"
#include "widgets/formato.h"
#include "widgets/paginas.h"

#include <QAbstractButton>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace pos::app {

QString tipoKardex(const QString& tipo) {
    const auto conocido = db::desdeCodigo<db::TipoMovimiento>(tipo);
    return conocido ? db::etiqueta(*conocido) : tipo;
}

QString cantidadYSaldo(const RenglonKardex& r) {
    const qint64 cantidad = r.movimiento.cantidad;
    // The sign is written here, so a negative quantity is negated before formatting: -2 is shown
    // as "-" and the text of 2.
    return (cantidad > 0 ? QStringLiteral("+") + formatearCantidad(cantidad)
                         : QStringLiteral("-") + formatearCantidad(-cantidad)) +
           QStringLiteral("   saldo ") + formatearCantidad(r.saldo);
}

PantallaKardex::PantallaKardex(EstadoApp& estado, db::Producto producto, QWidget* padre)
    : QWidget(padre), m_estado(estado), m_producto(std::move(producto)), m_cabecera(new BarraCabecera),
      m_contenido(new ContenidoLista(true)), m_cargador(new CargadorReporte(m_contenido)) {
    setObjectName(QStringLiteral("kardex"));
    setAutoFillBackground(true);
    m_cabecera->ponerTitulo(QStringLiteral("Kárdex: ") + m_producto.nombre);
    m_atras = m_cabecera->ponerAtras();
    connect(m_atras, &QAbstractButton::clicked, this, [this] { cerrarPagina(this); });
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { cerrarPagina(this); });
    // Esc acts only while the focus is inside this page, not in another part of the window.
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(m_contenido->exportar(), &QPushButton::clicked, this, [this] {
        // Built from m_renglones, so the CSV runs oldest first, the reverse of the screen.
        exportarCsv(this, m_estado, QStringLiteral("kardex"), ServicioReportes::csvKardex(m_renglones));
    });
    setFocusProxy(m_contenido->lista());

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    capa->addWidget(m_cabecera);
    // The loader was built around m_contenido, so only the loader goes into the layout.
    capa->addWidget(m_cargador, 1);

    connect(&m_estado, &EstadoApp::cambio, this, [this] { cargar(); });
    // Connected before the first cargar(), so that the end of that load is not missed.
    connect(m_cargador, &CargadorReporte::terminado, this, [this] { ponerTeclado(); });
    cargar();
}

void PantallaKardex::ponerTeclado() {
    // The page opens before its movements are read: the keyboard it was given waits on the list, hidden and empty,
    // where nothing shows it. Once the movements show, it is on the newest one, ringed; with none (or a report that
    // failed), on the back arrow, the one thing the page then offers.
    ListaReporte* lista = m_contenido->lista();
    QWidget* foco = window()->focusWidget();
    // The waiting state: the list has the focus but no current row. After a later reload the list
    // has its row back, and the focus stays put.
    const bool sinFila = foco == lista && !lista->currentIndex().isValid();
    // Leaves the focus alone when another visible widget has it, such as the export button the
    // user moved to. No focus, focus on the page itself or on a hidden widget all go on.
    if (!isVisible() || (foco && foco != this && foco->isVisible() && !sinFila)) {
        return;
    }
    const QAbstractItemModel* modelo = lista->model();
    if (lista->isVisible() && modelo->rowCount() > 0) {
        lista->setFocus(Qt::OtherFocusReason);
        // NoUpdate makes the row current without selecting it. Row 0 is the newest because
        // mostrar() reverses the order.
        lista->selectionModel()->setCurrentIndex(modelo->index(0, 0), QItemSelectionModel::NoUpdate);
    } else {
        m_atras->setFocus(Qt::OtherFocusReason);
    }
}

void PantallaKardex::cargar() {
    m_cargador->cargar(reporteConSesion(m_estado,
                                        [id = m_producto.id](Servicios& s, const Sesion& sesion) {
                                            return s.reportes.kardex(sesion, id);
                                        }),
                       QString(), [this](const std::vector<RenglonKardex>& r) { mostrar(r); });
}

void PantallaKardex::mostrar(const std::vector<RenglonKardex>& renglones) {
    m_renglones = renglones;
    m_contenido->encabezado()->setText(
        cuenta(static_cast<qint64>(renglones.size()), QStringLiteral("movimiento"), QStringLiteral("movimientos")));
    std::vector<RenglonReporte> filas;
    filas.reserve(renglones.size());
    // Each row already carries its own balance, so reversing is only a matter of display: balances
    // 3 then 5 appear as 5 then 3.
    for (auto it = renglones.rbegin(); it != renglones.rend(); ++it) {
        const auto& m = it->movimiento;
        filas.push_back(
            {.titulo = tipoKardex(m.tipo) + (m.revisar ? QStringLiteral(" (vendido sin existencia)") : QString()),
             .lineas = {fechaHoraLocalTexto(m.fecha)},
             .derecha = cantidadYSaldo(*it),
             .derechaMonoespaciada = true});
    }
    m_contenido->lista()->ponerRenglones(std::move(filas));
}

} // namespace pos::app
