/*
 * Builds a push button whose icon is redrawn in the palette's button text colour through a theme
 * callback.
 */
#include "widgets/boton_icono.h"

#include "widgets/estilo.h"

#include <QPushButton>

namespace pos::app {

QPushButton* botonConIcono(const QString& nombre, const QString& texto, Icono cual, bool principal) {
    auto* boton = new QPushButton(texto);
    boton->setObjectName(nombre);
    boton->setAutoDefault(false);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setMinimumHeight(44);
    boton->setIconSize(QSize(20, 20));
    if (principal) {
        hacerBotonPrincipal(boton);
    }
    seguirTema(boton, [boton, cual] { boton->setIcon(icono(cual, boton->palette().color(QPalette::ButtonText))); });
    // Measured after the text and icon size are set, since the size hint depends on both; 16 px
    // are added as slack.
    boton->setMinimumWidth(boton->sizeHint().width() + 16);
    return boton;
}

} // namespace pos::app
