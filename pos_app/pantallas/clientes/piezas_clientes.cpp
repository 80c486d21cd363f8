/*
 * Builds the small widgets that the customer screens and dialogs share: labels, buttons, icons in
 * fields and the title and foot of a dialog. The builders set looks and object names and hand the
 * widget back; rows, labels and buttons come without a parent, so the caller has to place them in
 * a layout or they stay unowned. Icons are drawn inside callbacks given to seguirTema, which read
 * the widget's palette when they run, so an icon keeps the colour of the theme in force.
 */
#include "pantallas/clientes/piezas_clientes.h"

#include "estado/estado.h"
#include "tema.h"
#include "widgets/estilo.h"

#include <QAction>
#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace pos::app {

QAction* ponerIcono(QLineEdit* edicion, std::function<Icono()> cual) {
    auto* accion = edicion->addAction(QIcon(), QLineEdit::LeadingPosition);
    // The action starts with an empty icon and gets its picture here. Calling cual inside the
    // callback, not once outside it, lets a caller change the icon with its own state. The action
    // belongs to the line edit, so the two captured pointers live equally long.
    seguirTema(edicion, [edicion, accion, cual = std::move(cual)] {
        accion->setIcon(icono(cual(), colorTextoSecundario(edicion->palette())));
    });
    return accion;
}

// A fixed icon is wrapped in a function that returns it, so both overloads share one way of
// drawing.
QAction* ponerIcono(QLineEdit* edicion, Icono cual) {
    return ponerIcono(edicion, [cual] { return cual; });
}

QWidget* lineaConIcono(const QString& nombre, Icono cual, const QString& texto) {
    auto* fila = new QWidget;
    auto* imagen = new QLabel(fila);
    imagen->setFixedSize(20, 20);
    seguirTema(imagen, [imagen, cual] {
        imagen->setPixmap(icono(cual, colorTextoSecundario(imagen->palette())).pixmap(QSize(20, 20)));
    });
    auto* etiqueta = new QLabel(texto, fila);
    etiqueta->setObjectName(nombre);
    etiqueta->setWordWrap(true);
    etiqueta->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* capa = new QHBoxLayout(fila);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(8);
    // Aligned to the top, the icon stays beside the first line when the text wraps to several.
    capa->addWidget(imagen, 0, Qt::AlignTop);
    capa->addWidget(etiqueta, 1);
    return fila;
}

QLabel* rotulo(const QString& nombre, const QString& texto) {
    auto* e = new QLabel(texto);
    e->setObjectName(nombre);
    return e;
}

QPushButton* botonDeClientes(const QString& nombre, const QString& texto, Icono cual) {
    auto* boton = new QPushButton(texto);
    boton->setObjectName(nombre);
    // Inside a QDialog a push button is auto-default unless told otherwise, and Enter could then
    // press it instead of the dialog's own default button.
    boton->setAutoDefault(false);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setMinimumHeight(40);
    boton->setIconSize(QSize(20, 20));
    seguirTema(boton, [boton, cual] { boton->setIcon(icono(cual, boton->palette().color(QPalette::ButtonText))); });
    return boton;
}

// The action button is written through boton, which must not be null, and its click is left for
// the caller to connect; "Cancelar" already rejects the dialog. The row has no parent until the
// caller adds it to the dialog's layout, which then takes in the buttons too.
QHBoxLayout* piePagina(QDialog* dialogo, const QString& nombreAccion, const QString& accion, QPushButton** boton) {
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"));
    cancelar->setObjectName(QStringLiteral("cancelar"));
    cancelar->setAutoDefault(false);
    QObject::connect(cancelar, &QPushButton::clicked, dialogo, &QDialog::reject);
    *boton = new QPushButton(accion);
    (*boton)->setObjectName(nombreAccion);
    (*boton)->setDefault(true);
    hacerBotonPrincipal(*boton);
    for (QPushButton* b : {cancelar, *boton}) {
        medirBotonDialogo(b);
    }
    auto* fila = new QHBoxLayout;
    fila->addStretch();
    fila->addWidget(cancelar);
    fila->addWidget(*boton);
    return fila;
}

QLabel* tituloDialogo(const QString& texto) {
    auto* titulo = new QLabel(texto);
    titulo->setObjectName(QStringLiteral("titulo"));
    hacerTitulo(titulo, 1.3);
    return titulo;
}

} // namespace pos::app
