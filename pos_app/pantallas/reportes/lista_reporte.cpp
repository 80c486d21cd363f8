/*
 * Shows report rows as a list that paints its own tiles. ListaReporte hands the rows to
 * ModeloRenglones, which owns them, and DelegadoRenglon reads them back by row number to measure
 * and paint them. Measuring and painting share the same layout routine, fonts and widths, so a
 * row's height fits what is drawn in it. Heights depend on the viewport's width and the left
 * margin, so a change of either schedules a new layout. ContenidoLista stacks the header line over
 * the list and gives both the same margin.
 */
#include "pantallas/reportes/lista_reporte.h"

#include "pantallas/reportes/partes_reporte.h"
#include "widgets/estilo.h"

#include <QAbstractListModel>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace pos::app {

namespace {

constexpr int kMargenDerecho = 12;
constexpr int kMargenVertical = 8;
// Gap between the wrapped text and the right text, counted only when there is a right text.
constexpr int kSeparacion = 12;
constexpr int kEntreLineas = 2;
constexpr int kAltoMinimoReporte = 48;

// Lays the text out in `ancho`, each line under the one before, and gives its height.
qreal disponer(QTextLayout& disposicion, int ancho) {
    // Must be set before beginLayout(), as the line breaks are worked out from it.
    QTextOption opcion;
    opcion.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    disposicion.setTextOption(opcion);
    disposicion.beginLayout();
    qreal y = 0;
    // createLine() gives an invalid line once the text is used up. An empty text still gets one
    // line, so it has a height too.
    for (QTextLine linea = disposicion.createLine(); linea.isValid(); linea = disposicion.createLine()) {
        linea.setLineWidth(ancho);
        linea.setPosition(QPointF(0, y));
        y += linea.height();
    }
    disposicion.endLayout();
    return y;
}

// Rounds up, so that a height of 31.2 reserves 32 pixels and the last line is not cut.
int altoTexto(const QString& texto, const QFont& fuente, int ancho) {
    QTextLayout disposicion(texto, fuente);
    return static_cast<int>(std::ceil(disponer(disposicion, ancho)));
}

// In the painter's pen, from the top left corner of `zona`.
void dibujarTexto(QPainter* p, const QRect& zona, const QString& texto) {
    // Takes the font from the painter, so the caller sets it first. The breaks match those
    // measured only if the width of `zona` is the measured one; its height does not clip.
    QTextLayout disposicion(texto, p->font());
    disponer(disposicion, zona.width());
    disposicion.draw(p, zona.topLeft());
}

class ModeloRenglones : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& padre) const override {
        // The list is flat: a valid parent is itself a row and has no children.
        return padre.isValid() ? 0 : static_cast<int>(m_renglones.size());
    }
    QVariant data(const QModelIndex& indice, int rol) const override {
        if (!indice.isValid() || indice.row() >= rowCount({}) || rol != Qt::DisplayRole) {
            return {};
        }
        // What a screen reader says of the row: everything it shows.
        const RenglonReporte& r = m_renglones[static_cast<size_t>(indice.row())];
        // Title "Venta", line "Caja 1" and right text "+2" give "Venta. Caja 1. +2". The delegate
        // does not paint from this; it reads the row itself.
        return (QStringList{r.titulo} + r.lineas + QStringList{r.derecha}).join(QStringLiteral(". "));
    }
    void poner(std::vector<RenglonReporte> renglones) {
        // The reset drops the view's current row and selection, which is why ponerRenglones()
        // saves and restores them. References taken from renglones() end here as well.
        beginResetModel();
        m_renglones = std::move(renglones);
        endResetModel();
    }
    const std::vector<RenglonReporte>& renglones() const { return m_renglones; }

private:
    std::vector<RenglonReporte> m_renglones;
};

// Draws a row as a list tile: title and lines at the left, wrapping in the room the right text leaves them.
class DelegadoRenglon : public QStyledItemDelegate {
public:
    DelegadoRenglon(const ModeloRenglones* modelo, ListaReporte* lista)
        : QStyledItemDelegate(lista), m_modelo(modelo), m_lista(lista) {}

    QSize sizeHint(const QStyleOptionViewItem& opcion, const QModelIndex& indice) const override {
        // Uses the viewport's width, with a floor of 120 so that a very narrow list does not ask
        // for extremely tall rows.
        const int ancho = std::max(120, m_lista->viewport()->width());
        const Medidas m = medir(opcion, renglon(indice), ancho);
        return {ancho, std::max(kAltoMinimoReporte, m.alto)};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& opcion, const QModelIndex& indice) const override {
        const RenglonReporte& r = renglon(indice);
        const QRect zona = opcion.rect;
        const QPalette& paleta = opcion.palette;
        // The painter is shared by the rows, so the pen and font set here are undone at the end.
        p->save();
        p->setPen(paleta.color(QPalette::Midlight));
        p->drawLine(zona.bottomLeft() + QPoint(m_lista->margen(), 0), zona.bottomRight());
        pintarFila(p, zona, paleta,
                   {.encima = (opcion.state & QStyle::State_MouseOver) != 0,
                    .marcada = (opcion.state & QStyle::State_Selected) != 0,
                    .foco = (opcion.state & QStyle::State_HasFocus) != 0});

        const Medidas m = medir(opcion, r, zona.width());
        // Centres a block shorter than the minimum: a lone title 16 high measures 32, so it starts
        // (48 - 32) / 2 + 8 = 16 below the top. Taller rows start at 8.
        int y = zona.top() + (std::max(kAltoMinimoReporte, m.alto) - m.alto) / 2 + kMargenVertical;
        const int x = zona.left() + m_lista->margen();
        p->setFont(opcion.font);
        p->setPen(paleta.color(QPalette::WindowText));
        dibujarTexto(p, QRect(x, y, m.anchoTexto, m.altoTitulo), r.titulo);
        y += m.altoTitulo;
        p->setPen(r.lineasEnError ? colorError(paleta) : colorTextoSecundario(paleta));
        for (qsizetype i = 0; i < r.lineas.size(); ++i) {
            // medir() pushes one height per entry of r.lineas, in the same order, so the index
            // fits both.
            const int alto = m.altosLineas[static_cast<size_t>(i)];
            y += kEntreLineas;
            dibujarTexto(p, QRect(x, y, m.anchoTexto, alto), r.lineas[i]);
            y += alto;
        }
        if (!r.derecha.isEmpty()) {
            p->setFont(fuenteDerecha(opcion.font, r));
            p->setPen(r.derechaEnError ? colorError(paleta) : paleta.color(QPalette::WindowText));
            // One unwrapped line, centred on the full height of the row, in the width medir() kept
            // for it.
            p->drawText(zona.adjusted(0, 0, -kMargenDerecho, 0), Qt::AlignRight | Qt::AlignVCenter, r.derecha);
        }
        p->restore();
    }

private:
    // Pixel sizes of one row; `alto` includes the vertical margins but not the minimum height.
    struct Medidas {
        int anchoTexto = 0;
        int altoTitulo = 0;
        std::vector<int> altosLineas;
        int alto = 0;
    };

    const RenglonReporte& renglon(const QModelIndex& indice) const {
        // No range check: the index must be a current row of m_modelo.
        return m_modelo->renglones()[static_cast<size_t>(indice.row())];
    }

    // Used for both measuring and painting, so the width kept for the right text is the width it
    // takes.
    static QFont fuenteDerecha(const QFont& base, const RenglonReporte& r) {
        QFont fuente = base;
        if (r.derechaMonoespaciada) {
            fuente = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            // The system's fixed font brings its own size; this gives it the row's.
            fuente.setPointSizeF(base.pointSizeF());
        }
        // Set last, because the fixed font replaces the whole font above.
        fuente.setBold(r.derechaNegrita);
        return fuente;
    }

    Medidas medir(const QStyleOptionViewItem& opcion, const RenglonReporte& r, int ancho) const {
        Medidas m;
        const int derecha =
            r.derecha.isEmpty() ? 0 : QFontMetrics(fuenteDerecha(opcion.font, r)).horizontalAdvance(r.derecha);
        // At width 400 with margin 16, a right text 100 wide leaves 400 - 16 - 12 - (100 + 12) =
        // 260; without one, 372. Never under 40, however long the right text is.
        m.anchoTexto =
            std::max(40, ancho - m_lista->margen() - kMargenDerecho - (derecha > 0 ? derecha + kSeparacion : 0));
        const auto alto = [&](const QString& texto) { return altoTexto(texto, opcion.font, m.anchoTexto); };
        m.altoTitulo = alto(r.titulo);
        m.alto = 2 * kMargenVertical + m.altoTitulo;
        for (const QString& linea : r.lineas) {
            m.altosLineas.push_back(alto(linea));
            // A title 16 high with two lines of 15 adds up to 16 + 16 + 17 + 17 = 66.
            m.alto += kEntreLineas + m.altosLineas.back();
        }
        return m;
    }

    const ModeloRenglones* m_modelo;
    ListaReporte* m_lista;
};

} // namespace

// Breaks the text with the routine that paints the rows, so the result is what a row shows at that
// width.
QStringList lineasDeTexto(const QString& texto, const QFont& fuente, int ancho) {
    QTextLayout disposicion(texto, fuente);
    disponer(disposicion, ancho);
    QStringList lineas;
    for (int i = 0; i < disposicion.lineCount(); ++i) {
        const QTextLine linea = disposicion.lineAt(i);
        lineas << texto.mid(linea.textStart(), linea.textLength());
    }
    return lineas;
}

ListaReporte::ListaReporte(QWidget* padre) : QListView(padre) {
    // ponerRenglones() and renglones() cast model() back to this type without a check, so the list
    // must keep this model.
    auto* modelo = new ModeloRenglones(this);
    setModel(modelo);
    setItemDelegate(new DelegadoRenglon(modelo, this));
    setObjectName(QStringLiteral("lista"));
    setFrameShape(QFrame::NoFrame);
    // Rows wrap to different heights, so the view must ask for the size of each one.
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) { emit elegido(i.row()); });
}

void ListaReporte::ponerRenglones(std::vector<RenglonReporte> renglones) {
    auto* modelo = static_cast<ModeloRenglones*>(model());
    // Equal rows leave the view untouched: no reset, no new layout, no lost selection.
    if (renglones == modelo->renglones()) {
        return;
    }
    // The same place and row afterwards: a report read again must not throw the reader back to the top.
    const int desplazado = verticalScrollBar()->value();
    // Read before the reset clears it; -1 when no row is current. The row is kept by number, not
    // by content, so another entry may now stand there.
    const int fila = currentIndex().row();
    modelo->poner(std::move(renglones));
    // Lays out now instead of later, so that the scroll bar already has the range of the new rows
    // when its value is put back.
    doItemsLayout();
    if (fila >= 0 && fila < modelo->rowCount({})) {
        selectionModel()->setCurrentIndex(modelo->index(fila), QItemSelectionModel::ClearAndSelect);
    }
    // Comes last because making a row current can scroll to it. If the list got shorter, the bar
    // limits the value to its new end.
    verticalScrollBar()->setValue(desplazado);
}

void ListaReporte::ponerMargen(int margen) {
    m_margen = margen;
    // The margin takes width from the text, so the rows may wrap differently.
    scheduleDelayedItemsLayout();
}

const std::vector<RenglonReporte>& ListaReporte::renglones() const {
    return static_cast<const ModeloRenglones*>(model())->renglones();
}

void ListaReporte::keyPressEvent(QKeyEvent* evento) {
    // Enter without a current row goes on to the base class.
    if ((evento->key() == Qt::Key_Return || evento->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        emit elegido(currentIndex().row());
        return;
    }
    QListView::keyPressEvent(evento);
}

void ListaReporte::resizeEvent(QResizeEvent* evento) {
    QListView::resizeEvent(evento);
    // The rows wrap to the new width: their heights change with it.
    scheduleDelayedItemsLayout();
}

ContenidoLista::ContenidoLista(bool conExportar, int margen, QWidget* padre)
    : QWidget(padre), m_exportar(conExportar ? nuevoBotonExportar() : nullptr), m_lista(new ListaReporte) {
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    // Creates both labels and sets m_encabezado and m_pista through reference parameters; until
    // this call they are null. A null m_exportar leaves the right side empty.
    capa->addWidget(nuevoEncabezado(m_encabezado, m_pista, m_exportar, margen));
    capa->addWidget(m_lista, 1);
    m_lista->ponerMargen(margen);
}

void ContenidoLista::ponerPista(const QString& pista) {
    m_pista->setText(pista);
    // Hidden when empty, so that it takes no height in the header.
    m_pista->setVisible(!pista.isEmpty());
}

} // namespace pos::app
