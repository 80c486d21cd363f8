#pragma once

#include "catalogo/catalogo_base.h"
#include "widgets/dialogo_busqueda.h"

namespace pos::app {

class EstadoApp;

// "Catálogo base": looks entries up by code, name or brand as the text changes ("Nombre, marca o código"; a text that
// is no code needs 3 characters) and closes with the entry chosen. Rows: the suggested name, and the code with the
// brand. Under the list "atribucion"; its button: "cerrar".
class DialogoBuscarCatalogo : public DialogoBusqueda<db::EntradaCatalogoBase> {
    Q_OBJECT
public:
    DialogoBuscarCatalogo(EstadoApp& estado, QWidget* padre);
};

} // namespace pos::app
