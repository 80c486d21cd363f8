/*
 * Wraps layout items into rows and derives the height from the width. One routine, acomodar,
 * serves both the measuring of heightForWidth and the placing of setGeometry, so the height
 * promised for a width is the height the rows then take. The layout owns its items from addItem
 * until takeAt hands them back.
 */
#include "widgets/flujo.h"

#include <QWidget>

#include <algorithm>

namespace pos::app {

DisposicionFlujo::DisposicionFlujo(QWidget* padre, int espacioH, int espacioV)
    : QLayout(padre), m_espacioH(espacioH), m_espacioV(espacioV) {
    setContentsMargins(0, 0, 0, 0);
}

DisposicionFlujo::~DisposicionFlujo() {
    // takeAt gives null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void DisposicionFlujo::addItem(QLayoutItem* item) {
    m_items.append(item);
}

QLayoutItem* DisposicionFlujo::itemAt(int indice) const {
    // Qt walks a layout by raising the index until it gets null, so an index out of range must
    // answer null.
    return indice >= 0 && indice < m_items.size() ? m_items.at(indice) : nullptr;
}

QLayoutItem* DisposicionFlujo::takeAt(int indice) {
    return indice >= 0 && indice < m_items.size() ? m_items.takeAt(indice) : nullptr;
}

int DisposicionFlujo::heightForWidth(int ancho) const {
    // acomodar reads only the width and the top of the zone, so a height of 0 is harmless.
    return acomodar(QRect(0, 0, ancho, 0), true);
}

QSize DisposicionFlujo::minimumSize() const {
    // As narrow as the widest item: everything else wraps.
    QSize minimo;
    for (const QLayoutItem* item : m_items) {
        minimo = minimo.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    return minimo + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize DisposicionFlujo::sizeHint() const {
    // One row when there is room for it.
    int ancho = 0;
    int alto = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        ancho += (ancho > 0 ? m_espacioH : 0) + item->sizeHint().width();
        alto = std::max(alto, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return QSize(ancho + m.left() + m.right(), alto + m.top() + m.bottom());
}

void DisposicionFlujo::setGeometry(const QRect& zona) {
    QLayout::setGeometry(zona);
    acomodar(zona, false);
}

// Works in two passes, since a row's height and spare width are known only once its items are.
// With 100 of width, a gap of 8 and three items of 40, the third would end at 96 + 40 = 136 and
// opens a second row.
int DisposicionFlujo::acomodar(const QRect& zona, bool soloMedir) const {
    const QMargins m = contentsMargins();
    const QRect util = zona.marginsRemoved(m);
    // The rows first: which items, at what width.
    struct Pieza {
        QLayoutItem* item;
        QSize tamano;
    };
    QList<QList<Pieza>> filas(1);
    int x = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize tamano = item->sizeHint().boundedTo(QSize(std::max(util.width(), 1), QWIDGETSIZE_MAX));
        // Without x > 0, a zone of no width would leave an empty row before the first item.
        if (x > 0 && x + tamano.width() > util.width()) {
            filas.append(QList<Pieza>());
            x = 0;
        }
        filas.last().append({item, tamano});
        x += tamano.width() + m_espacioH;
    }
    int y = util.y();
    int altoFila = 0;
    bool primera = true;
    for (QList<Pieza>& fila : filas) {
        if (fila.isEmpty()) {
            continue;
        }
        if (!primera) {
            // altoFila still holds the previous row's height here; it is reset further down.
            y += altoFila + m_espacioV;
        }
        primera = false;
        // Starting one gap below zero counts the gaps between items only: two of 40 with a gap of
        // 8 give 88.
        int ocupado = -m_espacioH;
        int expansibles = 0;
        for (const Pieza& p : fila) {
            ocupado += p.tamano.width() + m_espacioH;
            expansibles += (p.item->expandingDirections() & Qt::Horizontal) ? 1 : 0;
        }
        const int libre = std::max(0, util.width() - ocupado);
        int xFila = util.x();
        if (m_aLaDerecha) {
            if (expansibles > 0) {
                for (Pieza& p : fila) {
                    if (p.item->expandingDirections() & Qt::Horizontal) {
                        p.tamano.rwidth() += libre / expansibles;
                    }
                }
            } else {
                xFila += libre;
            }
        }
        altoFila = 0;
        for (const Pieza& p : fila) {
            altoFila = std::max(altoFila, p.tamano.height());
        }
        for (const Pieza& p : fila) {
            if (!soloMedir) {
                // At the right, an item is centred in its row's height; otherwise at its top.
                const int arriba = m_aLaDerecha ? (altoFila - p.tamano.height()) / 2 : 0;
                p.item->setGeometry(QRect(QPoint(xFila, y + arriba), p.tamano));
            }
            xFila += p.tamano.width() + m_espacioH;
        }
    }
    return y + altoFila - zona.y() + m.bottom();
}

} // namespace pos::app
