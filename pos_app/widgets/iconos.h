#pragma once

#include <QColor>
#include <QIcon>

namespace pos::app {

// The pictures of the till's buttons, drawn as lines on a 24-unit grid so that they stay sharp at any size and
// scale. The navigation ones also come filled, for the chosen destination.
enum class Icono {
    ventas,      // a cash register: the sale section, "Abrir caja"
    clientes,    // two people
    productos,   // a box
    inventario,  // a storehouse
    mas,         // three dots
    salir,       // a door and an arrow out
    chevron,     // ">" at the end of a menu entry
    atras,       // an arrow to the left
    adelante,    // an arrow to the right
    listo,       // a check mark
    recibo,      // a receipt
    efectivo,    // a bank note
    camion,      // a delivery truck
    grafica,     // a bar chart
    etiqueta,    // a price tag
    cajon,       // a drawer
    ajustes,     // a gear
    imagen,      // a framed picture: a sun over two hills
    galeria,     // two pictures, one behind the other: a photo library
    borrar,      // a bin
    buscar,      // a magnifying glass
    persona,     // one person
    empresa,     // an office building
    personaMas,  // a person with a plus: a new customer
    telefono,    // a handset
    correo,      // an envelope
    lugar,       // a map pin
    notas,       // a note with lines
    credito,     // a card
    calendario,  // a calendar page
    agregar,     // a plus
    editar,      // a pencil
    bascula,     // a scale: a pan on a base
    impresora,   // a printer with a sheet
    carrito,     // a shopping cart with an arrow
    entrada,     // an arrow into a door
    porcentaje,  // a percent sign
    compartir,   // three joined dots
    quitar,      // a minus
    candado,     // a padlock
    rayo,        // a lightning bolt: the quick actions
    guardar,     // a floppy disk
    carpeta,     // a folder
    respaldo,    // an arrow down into a tray: a copy put away
    restaurar,   // an arrow turning back around a clock
    nube,        // a cloud
    nubeListo,   // a cloud with a check mark: linked and up to date
    nubeTachada, // a cloud struck through: the last sync failed
    servidor,    // two stacked server boxes
    enlace,      // two chain links
    llave,       // a key
    subir,       // an arrow up out of a tray
    kit,         // a gift box: a kit of products
    limpiar,     // a broom: clearing things away
    camara,      // a camera
    fotoMas,     // a picture with a plus: add a photo
};

// The icon in one colour; `relleno` gives the filled form. Disabled, it is drawn faded.
QIcon icono(Icono cual, const QColor& color, bool relleno = false);

} // namespace pos::app
