/*
 * Shows the quick-access entries as a grid of cards in a popup that sits on the bottom edge of the
 * parent's window. The constructor builds the cards and starts watching that window; showing the
 * sheet, or moving or resizing the window while it is visible, recomputes columns and geometry. A
 * click on a card records its entry and accepts the dialog. The sheet deletes itself on closing
 * and the chosen entry lives inside it, so elegido() must be read, and the entry copied if needed,
 * before that.
 */
#include "pantallas/venta/hoja_accesos_rapidos.h"

#include "pantallas/venta/tarjeta_acceso.h"
#include "widgets/adaptable.h"
#include "widgets/estilo.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace pos::app {

namespace {

// The sheet is as wide as the window, up to this.
constexpr int kAnchoMaximoHoja = 640;

} // namespace

HojaAccesosRapidos::HojaAccesosRapidos(std::vector<AccesoRapido> accesos, QWidget* padre)
    : QDialog(padre), m_accesos(std::move(accesos)), m_ventana(padre ? padre->window() : nullptr) {
    setObjectName(QStringLiteral("accesosRapidos"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Accesos rápidos"));
    // A popup: a tap outside it or Esc dismisses it.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);

    auto* asa = new QWidget(this);
    asa->setObjectName(QStringLiteral("asa"));
    asa->setFixedSize(32, 4);
    seguirTema(asa, [asa] {
        QPalette p = asa->palette();
        p.setColor(QPalette::Window, colorTextoSecundario(QApplication::palette()));
        asa->setPalette(p);
    });
    // A plain widget paints its Window colour only with this on; without it the handle would not
    // show.
    asa->setAutoFillBackground(true);

    auto* titulo = new QLabel(QStringLiteral("Accesos rápidos"), this);
    titulo->setObjectName(QStringLiteral("titulo"));
    titulo->setFont(fuenteEscalada(titulo, 1.2, true));

    auto* tarjetas = new QWidget(this);
    tarjetas->setObjectName(QStringLiteral("tarjetas"));
    m_rejilla = new QGridLayout(tarjetas);
    m_rejilla->setContentsMargins(0, 0, 0, 0);
    m_rejilla->setSpacing(10);
    for (const auto& acceso : m_accesos) {
        auto* tarjeta = new TarjetaAcceso(acceso, tarjetas);
        // Points into m_accesos, not the moved-from parameter. It stays valid while the sheet
        // lives because the vector is not changed after construction.
        const AccesoRapido* propio = &acceso;
        connect(tarjeta, &QAbstractButton::clicked, this, [this, propio] {
            m_elegido = propio;
            accept();
        });
        m_tarjetas << tarjeta;
    }

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(16, 10, 16, 20);
    capa->setSpacing(12);
    capa->addWidget(asa, 0, Qt::AlignHCenter);
    capa->addWidget(titulo);
    capa->addWidget(tarjetas);

    if (m_ventana) {
        m_ventana->installEventFilter(this);
    }
    // m_columnas is still 0 here, so this first call always fills the grid.
    acomodar();
}

void HojaAccesosRapidos::acomodar() {
    // Without a window, or once it has been destroyed, the grid uses 4 columns.
    const int columnas = m_ventana && esCompacto(m_ventana) ? 2 : 4;
    if (columnas == m_columnas) {
        return;
    }
    m_columnas = columnas;
    // This frees only the grid cells; the cards stay alive as children of their container.
    for (auto* tarjeta : m_tarjetas) {
        m_rejilla->removeWidget(tarjeta);
    }
    for (int i = 0; i < m_tarjetas.size(); ++i) {
        // The sixth card, index 5, goes to row 1, column 1 with 4 columns, and to row 2, column 1
        // with 2.
        m_rejilla->addWidget(m_tarjetas[i], i / m_columnas, i % m_columnas);
    }
    // All four columns are set each time, so that columns 2 and 3 lose their stretch when the grid
    // shrinks from 4 to 2.
    for (int c = 0; c < 4; ++c) {
        m_rejilla->setColumnStretch(c, c < m_columnas ? 1 : 0);
    }
}

void HojaAccesosRapidos::colocar() {
    // The column count decides the height, so it must be settled before the layout is measured.
    acomodar();
    // A popup is placed in screen coordinates, hence the mapping of the window's corner.
    const QRect zona = m_ventana  ? QRect(m_ventana->mapToGlobal(QPoint(0, 0)), m_ventana->size())
                       : screen() ? screen()->availableGeometry()
                                  : QRect(0, 0, 1280, 720);
    const int ancho = std::min(zona.width(), kAnchoMaximoHoja);
    // A layout without height-for-width reports -1 here, and its size hint is used in its place.
    const int alto =
        std::min(zona.height(), layout()->totalHeightForWidth(ancho) > 0 ? layout()->totalHeightForWidth(ancho)
                                                                         : layout()->totalSizeHint().height());
    // For a window at (100, 50) of 1000 by 700 and a sheet of 640 by 300, the corner lands at
    // (280, 450): centred and flush with the bottom.
    setGeometry(zona.x() + (zona.width() - ancho) / 2, zona.y() + zona.height() - alto, ancho, alto);
}

bool HojaAccesosRapidos::event(QEvent* evento) {
    // A popup hands the keys it does not take to the shortcuts of the screen under it (Esc would empty the sale, F12
    // charge it): the sheet keeps every key for itself; Esc closes it.
    if (evento->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as an ordinary key press to the sheet,
        // where QDialog handles Esc.
        evento->accept();
        return true;
    }
    return QDialog::event(evento);
}

bool HojaAccesosRapidos::eventFilter(QObject* objeto, QEvent* evento) {
    // While hidden the sheet needs no placing, since showEvent does it. The event is passed on, so
    // the window still handles its own move or resize.
    if (objeto == m_ventana && (evento->type() == QEvent::Resize || evento->type() == QEvent::Move) && isVisible()) {
        colocar();
    }
    return QDialog::eventFilter(objeto, evento);
}

void HojaAccesosRapidos::paintEvent(QPaintEvent*) {
    // A raised surface over the screen: the base colour, with a line along its top edge.
    QPainter p(this);
    const QPalette paleta = QApplication::palette();
    p.fillRect(rect(), paleta.color(QPalette::Base));
    p.setPen(QPen(paleta.color(QPalette::Mid), 1));
    p.drawLine(rect().topLeft(), rect().topRight());
    // The sides get the line too; the bottom has none because it meets the window's edge.
    p.drawLine(rect().topLeft(), rect().bottomLeft());
    p.drawLine(rect().topRight(), rect().bottomRight());
}

void HojaAccesosRapidos::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    colocar();
    // The keyboard starts on the first available card; when none is available, the focus is left
    // as it is.
    for (auto* tarjeta : m_tarjetas) {
        if (tarjeta->disponible()) {
            tarjeta->setFocus();
            break;
        }
    }
}

} // namespace pos::app
