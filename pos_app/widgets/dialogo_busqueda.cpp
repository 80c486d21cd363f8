#include "widgets/dialogo_busqueda.h"

#include "widgets/campos.h"
#include "widgets/escaner.h"
#include "widgets/estilo.h"
#include "widgets/iconos.h"
#include "widgets/teclado.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace pos::app {

namespace {

// Down in the search field goes into the list, on its first row; from there the arrows choose and Enter takes the
// row they chose.
class BajarALista : public QObject {
public:
    BajarALista(QLineEdit* campo, QListWidget* lista) : QObject(campo), m_lista(lista) {
        campo->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(evento)->key() == Qt::Key_Down &&
            static_cast<QKeyEvent*>(evento)->modifiers() == Qt::NoModifier && m_lista->count() > 0) {
            m_lista->setCurrentRow(0);
            m_lista->setFocus(Qt::TabFocusReason);
            return true;
        }
        return QObject::eventFilter(objeto, evento);
    }

private:
    QListWidget* m_lista;
};

} // namespace

QListWidget* armarBusqueda(QDialog* dialogo, QVBoxLayout* contenido, const QString& etiqueta,
                           std::function<void(const QString&)> alEscribir, std::function<void(int)> alElegir) {
    auto* busqueda = new Campo(QStringLiteral("busqueda"), etiqueta);
    busqueda->aceptarCodigos(); // a search by barcode
    campoDeBusqueda(busqueda->edicion());
    busqueda->edicion()->addAction(icono(Icono::buscar, colorTextoSecundario(dialogo->palette())),
                                   QLineEdit::LeadingPosition);
    auto* lista = new QListWidget;
    lista->setObjectName(QStringLiteral("resultados"));
    lista->setMinimumHeight(120);
    lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lista->setSelectionMode(QAbstractItemView::SingleSelection);
    contenido->addWidget(busqueda);
    contenido->addWidget(lista, 1);

    QObject::connect(busqueda->edicion(), &QLineEdit::textChanged, dialogo, std::move(alEscribir));
    QObject::connect(lista, &QListWidget::itemClicked, dialogo,
                     [lista, alElegir](QListWidgetItem* item) { alElegir(lista->row(item)); });
    QObject::connect(lista, &QListWidget::itemActivated, dialogo,
                     [lista, alElegir](QListWidgetItem* item) { alElegir(lista->row(item)); });
    // Enter in the field moves into the list, so the keyboard alone can choose.
    QObject::connect(busqueda->edicion(), &QLineEdit::returnPressed, dialogo, [lista] {
        if (lista->count() > 0) {
            lista->setCurrentRow(0);
            lista->setFocus();
        }
    });
    new BajarALista(busqueda->edicion(), lista);
    // A scan made while the keyboard is on the list or a button searches its code: its digits would vanish, or jump
    // along the list, and its Enter choose or cancel.
    teclasAlCampo(dialogo, busqueda->edicion());
    teclasAlCampo(lista, busqueda->edicion());
    busqueda->setFocus();
    return lista;
}

void mostrarResultados(QListWidget* lista, const std::vector<std::pair<QString, QString>>& filas) {
    lista->clear();
    for (const auto& [nombre, detalle] : filas) {
        agregarResultado(lista, nombre, detalle);
    }
    // The keyboard already in the list (the answer came after Down) stays on a row that Enter takes.
    if (lista->hasFocus() && lista->count() > 0) {
        lista->setCurrentRow(0);
    }
}

} // namespace pos::app
