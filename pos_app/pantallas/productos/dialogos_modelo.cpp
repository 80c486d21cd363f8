/*
 * Builds three small dialogs about a product model: a read-only stock table, a price for the whole
 * model and a new option for one dimension. None of them stores anything: the table is filled from
 * the data given to its constructor, and the two forms just hold what is typed. Both forms close
 * through the same helper, and their accessors let the caller read the fields once the dialog is
 * accepted.
 */
#include "pantallas/productos/dialogos_modelo.h"

#include "dominio/dinero.h"
#include "widgets/campos.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace pos::app {

namespace {

// Closing is all these buttons do: no field is checked on the way, so the caller has to handle a
// blank or unreadable value after accept.
void botonesAceptar(DialogoCatalogo* dialogo, QPushButton* cancelar, QPushButton* aceptar) {
    QObject::connect(cancelar, &QPushButton::clicked, dialogo, &QDialog::reject);
    QObject::connect(aceptar, &QPushButton::clicked, dialogo, &QDialog::accept);
}

} // namespace

DialogoTablaExistencias::DialogoTablaExistencias(const QString& modelo, const TablaExistencias& tabla, QWidget* padre)
    : DialogoCatalogo(padre, QStringLiteral("dialogoTablaExistencias"), QStringLiteral("Existencias de ") + modelo,
                      520),
      m_tabla(new QTableWidget(static_cast<int>(tabla.filas.size()), static_cast<int>(tabla.columnas.size()) + 1)) {
    m_tabla->setObjectName(QStringLiteral("tabla"));
    m_tabla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tabla->setSelectionMode(QAbstractItemView::NoSelection);
    m_tabla->verticalHeader()->hide();
    m_tabla->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_tabla->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Column 0 holds the row titles, so its header is blank and stock column c sits at c + 1.
    QStringList cabeceras{QString()};
    cabeceras << tabla.columnas;
    m_tabla->setHorizontalHeaderLabels(cabeceras);
    QFont negrita = m_tabla->font();
    negrita.setBold(true);
    for (int f = 0; f < tabla.filas.size(); ++f) {
        const QString& fila = tabla.filas[f];
        auto* titulo = new QTableWidgetItem(fila);
        titulo->setFont(negrita);
        m_tabla->setItem(f, 0, titulo);
        const auto valores = tabla.valores.find(fila);
        for (int c = 0; c < tabla.columnas.size(); ++c) {
            // The values may be sparse: a row or cell missing from the map shows as a quantity of
            // 0.
            qint64 cantidad = 0;
            if (valores != tabla.valores.end()) {
                const auto celda = valores->second.find(tabla.columnas[c]);
                cantidad = celda != valores->second.end() ? celda->second : 0;
            }
            auto* item = new QTableWidgetItem(formatearCantidad(cantidad));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_tabla->setItem(f, c + 1, item);
        }
    }
    m_tabla->resizeColumnsToContents();
    // Starts at 1 so that the titles keep their fitted width; a stock column fitted to 40 pixels
    // is widened to 72, one of 90 stays.
    for (int c = 1; c < m_tabla->columnCount(); ++c) {
        m_tabla->setColumnWidth(c, std::max(m_tabla->columnWidth(c), 72));
    }
    // With a 30-pixel header, a 1-pixel frame and 30-pixel rows, 5 rows give 30 + 2 + 24 + 150 =
    // 206; 13 rows would give 446, so the table stops at 420 and scrolls.
    int alto = m_tabla->horizontalHeader()->height() + 2 * m_tabla->frameWidth() + 24;
    for (int f = 0; f < m_tabla->rowCount(); ++f) {
        alto += m_tabla->rowHeight(f);
    }
    m_tabla->setFixedHeight(std::min(alto, 420));
    contenido()->addWidget(m_tabla);
    connect(agregarBoton(QStringLiteral("cerrar"), QStringLiteral("Cerrar"), true), &QPushButton::clicked, this,
            &QDialog::accept);
}

DialogoPrecioModelo::DialogoPrecioModelo(const QString& modelo, QWidget* padre)
    : DialogoCatalogo(padre, QStringLiteral("dialogoPrecioModelo"),
                      QStringLiteral("Precio de todo \"") + modelo + QLatin1Char('"'), 360),
      m_precio(new CampoDinero(QStringLiteral("precio"), QStringLiteral("Precio"))) {
    enterAvanzaHastaElUltimo(this);
    contenido()->addWidget(m_precio);
    contenido()->addStretch(1);
    // Created in its own statement because C++ does not fix the order in which arguments are
    // evaluated: inside the call below, either button could be added first.
    auto* cancelar = agregarBoton(QStringLiteral("cancelar"), QStringLiteral("Cancelar"), false);
    botonesAceptar(this, cancelar, agregarBoton(QStringLiteral("aplicar"), QStringLiteral("Aplicar"), true));
}

void DialogoPrecioModelo::showEvent(QShowEvent* evento) {
    DialogoCatalogo::showEvent(evento);
    m_precio->edicion()->setFocus(Qt::OtherFocusReason);
}

DialogoAgregarOpcion::DialogoAgregarOpcion(const QStringList& dimensiones, QWidget* padre)
    : DialogoCatalogo(padre, QStringLiteral("dialogoAgregarOpcion"), QStringLiteral("Agregar opción"), 360),
      m_dimension(new QComboBox(this)),
      m_opcion(new Campo(QStringLiteral("opcion"), QStringLiteral("Nueva opción (por ejemplo XG)"))) {
    enterAvanzaHastaElUltimo(this);
    m_dimension->setObjectName(QStringLiteral("dimension"));
    m_dimension->setMinimumHeight(36);
    m_dimension->addItems(dimensiones);
    m_dimension->setCurrentIndex(0);
    auto* etiqueta = new QLabel(QStringLiteral("Dimensión"));
    etiqueta->setBuddy(m_dimension);
    contenido()->addWidget(etiqueta);
    contenido()->addWidget(m_dimension);
    contenido()->addWidget(m_opcion);
    contenido()->addStretch(1);
    auto* cancelar = agregarBoton(QStringLiteral("cancelar"), QStringLiteral("Cancelar"), false);
    botonesAceptar(this, cancelar, agregarBoton(QStringLiteral("agregar"), QStringLiteral("Agregar"), true));
}

void DialogoAgregarOpcion::showEvent(QShowEvent* evento) {
    DialogoCatalogo::showEvent(evento);
    m_opcion->edicion()->setFocus(Qt::OtherFocusReason);
}

// Empty when the dialog was given no dimensions, since the list then has no current item.
QString DialogoAgregarOpcion::dimension() const {
    return m_dimension->currentText();
}

QString DialogoAgregarOpcion::opcion() const {
    return m_opcion->texto();
}

} // namespace pos::app
