/*
 * Makes the small widgets the settings blocks are put together from, so that names, heights and
 * spacing stay alike. Each function returns a new widget without a parent; the layout it is placed
 * in gives it one, and until then the caller owns it.
 */
#include "pantallas/configuracion/partes.h"

#include "pantallas/configuracion/teclas.h"
#include "widgets/estilo.h"
#include "widgets/etiqueta_ajustada.h"
#include "widgets/flujo.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos::app {

QLabel* encabezado(const QString& nombre, const QString& texto) {
    auto* titulo = new QLabel(texto);
    titulo->setObjectName(nombre);
    titulo->setFont(fuenteEscalada(titulo, 1.15, true));
    titulo->setContentsMargins(0, 8, 0, 0);
    return titulo;
}

QLabel* nota(const QString& nombre, const QString& texto) {
    auto* linea = new EtiquetaAjustada;
    linea->setObjectName(nombre);
    linea->setText(texto);
    hacerTextoSecundario(linea);
    return linea;
}

QWidget* eleccion(QComboBox* lista, const QString& nombre, const QString& etiqueta) {
    auto* pieza = new QWidget;
    // The wrapper needs a name of its own: for "papel" the list is "papel" and the wrapper
    // "papelPieza".
    pieza->setObjectName(nombre + QStringLiteral("Pieza"));
    auto* titulo = new QLabel(etiqueta);
    titulo->setObjectName(QStringLiteral("etiqueta"));
    titulo->setBuddy(lista);
    lista->setObjectName(nombre);
    // The preferred width comes from the 8 characters set below plus the icon, not from the
    // longest item, so a long printer name does not push the block wider.
    lista->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    lista->setMinimumContentsLength(8);
    lista->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    lista->setMinimumHeight(36);
    enterConfirma(lista);
    auto* capa = new QVBoxLayout(pieza);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(4);
    capa->addWidget(titulo);
    capa->addWidget(lista);
    // Focusing the wrapper lands on the list, so callers can treat the piece as the input itself.
    pieza->setFocusProxy(lista);
    return pieza;
}

QPushButton* botonContorno(const QString& nombre, const QString& texto, Icono cual) {
    auto* boton = new QPushButton(texto);
    boton->setObjectName(nombre);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setMinimumHeight(40);
    boton->setIconSize(QSize(20, 20));
    // Outside a QDialog a push button is not auto-default, and by default only Space would press
    // it.
    boton->setAutoDefault(true);
    seguirTema(boton, [boton, cual] { boton->setIcon(icono(cual, colorPrimario(boton->palette()))); });
    return boton;
}

QWidget* filaBotones(std::initializer_list<QWidget*> botones) {
    auto* fila = new QWidget;
    auto* capa = new DisposicionFlujo(fila, 8, 8);
    for (QWidget* b : botones) {
        capa->addWidget(b);
    }
    return fila;
}

} // namespace pos::app
