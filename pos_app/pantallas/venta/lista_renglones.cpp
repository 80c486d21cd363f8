#include "pantallas/venta/lista_renglones.h"

#include "dominio/venta_en_captura.h"
#include "pantallas/venta/renglon_venta.h"
#include "widgets/lista_con_vacio.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QScrollArea>

namespace pos::app {

namespace {

QFrame* nuevoDivisor() {
    auto* linea = new QFrame;
    linea->setFrameShape(QFrame::HLine);
    linea->setFrameShadow(QFrame::Plain);
    linea->setForegroundRole(QPalette::Midlight);
    return linea;
}

// Out of the list; deleted later, since it may be the row whose button is being handled.
void retirar(QBoxLayout* capa, QWidget* w) {
    capa->removeWidget(w);
    w->hide();
    w->deleteLater();
}

} // namespace

ListaRenglones::ListaRenglones(QWidget* padre)
    : QWidget(padre), m_lista(new ListaConVacio(QStringLiteral("renglones"),
                                                QStringLiteral("Escanea o escribe un producto para empezar"))) {
    setObjectName(QStringLiteral("zonaRenglones"));
    m_lista->desplazable()->setFocusPolicy(Qt::NoFocus);
    m_lista->desplazable()->viewport()->installEventFilter(this);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(m_lista);
    m_lista->mostrarVacio();
}

void ListaRenglones::mostrar(const VentaEnCaptura& venta, bool compacto) {
    bool deNuevo = false; // every row is built again
    if (compacto != m_compacto) {
        m_compacto = compacto;
        quitarTodas();
        deNuevo = true;
    }
    for (int i = static_cast<int>(m_filas.size()) - 1; i >= 0; --i) {
        if (venta.posicionDe(m_filas[i]->clave()) < 0) {
            quitar(i);
        }
    }
    // Lines keep their order, so the rows left are theirs in order; should they not be, every row is built again.
    int anterior = -1;
    bool enOrden = true;
    for (const RenglonVenta* fila : std::as_const(m_filas)) {
        const int posicion = venta.posicionDe(fila->clave());
        enOrden = enOrden && posicion > anterior;
        anterior = posicion;
    }
    if (!enOrden) {
        quitarTodas();
        deNuevo = true;
    }
    // A line without a row is a new one.
    for (int posicion = 0; posicion < venta.cantidadRenglones(); ++posicion) {
        const Renglon& r = venta.renglones()[static_cast<size_t>(posicion)];
        if (posicion >= m_filas.size() || m_filas[posicion]->clave() != r.clave) {
            auto* fila = new RenglonVenta(r, m_compacto);
            connect(fila, &RenglonVenta::accion, this, &ListaRenglones::accion);
            insertar(posicion, fila);
        }
        m_filas[posicion]->mostrar(venta, posicion);
    }
    if (venta.vacia()) {
        m_lista->mostrarVacio();
    } else {
        m_lista->mostrarFilas();
    }
    if (m_elegida && venta.posicionDe(*m_elegida) < 0) {
        m_elegida.reset();
    }
    marcarElegida();
    if (venta.toques() != m_toquesVistos) {
        m_toquesVistos = venta.toques();
        m_seguida = venta.ultimoTocado();
        seguir();
    } else if (deNuevo) {
        seguir();
    }
}

void ListaRenglones::elegir(std::optional<quint64> clave) {
    m_elegida = clave;
    marcarElegida();
    if (clave) {
        m_seguida = clave;
        seguir();
    }
}

void ListaRenglones::seguir() {
    if (!m_seguida || !m_lista->muestraFilas()) {
        return;
    }
    for (RenglonVenta* fila : std::as_const(m_filas)) {
        if (fila->clave() == *m_seguida) {
            m_lista->llevarALaVista(fila);
            return;
        }
    }
}

bool ListaRenglones::eventFilter(QObject* objeto, QEvent* evento) {
    // The area handles its new size after this filter: the row is brought back into view once it has.
    if (objeto == m_lista->desplazable()->viewport() && evento->type() == QEvent::Resize && m_seguida) {
        QMetaObject::invokeMethod(this, &ListaRenglones::seguir, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(objeto, evento);
}

void ListaRenglones::verEleccion(bool ver) {
    m_verEleccion = ver;
    marcarElegida();
}

void ListaRenglones::marcarElegida() {
    for (RenglonVenta* fila : std::as_const(m_filas)) {
        fila->ponerElegido(m_verEleccion && fila->clave() == m_elegida);
    }
}

void ListaRenglones::insertar(int posicion, RenglonVenta* fila) {
    // Row i sits at 2i in the layout, the divider after it at 2i + 1.
    if (m_filas.isEmpty()) {
        m_lista->insertarFila(0, fila);
    } else if (posicion < m_filas.size()) {
        auto* divisor = nuevoDivisor();
        m_lista->insertarFila(2 * posicion, divisor);
        m_lista->insertarFila(2 * posicion, fila);
        m_divisores.insert(posicion, divisor);
    } else {
        auto* divisor = nuevoDivisor();
        m_lista->insertarFila(2 * posicion - 1, divisor);
        m_lista->insertarFila(2 * posicion, fila);
        m_divisores.append(divisor);
    }
    m_filas.insert(posicion, fila);
}

void ListaRenglones::quitarTodas() {
    while (!m_filas.isEmpty()) {
        quitar(static_cast<int>(m_filas.size()) - 1);
    }
}

void ListaRenglones::quitar(int posicion) {
    retirar(m_lista->capaFilas(), m_filas.takeAt(posicion));
    if (!m_divisores.isEmpty()) {
        // The divider after the row, or before it for the last one.
        const int divisor = posicion < m_divisores.size() ? posicion : posicion - 1;
        retirar(m_lista->capaFilas(), m_divisores.takeAt(divisor));
    }
}

} // namespace pos::app
