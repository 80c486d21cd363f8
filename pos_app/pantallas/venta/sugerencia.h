#pragma once

#include "catalogo/catalogo_base.h"
#include "servicios/catalogo.h"

#include <QAbstractButton>

namespace pos::app {

class EstadoApp;

// One suggestion over the lines: a product of the catalogue (thumbnail, name, code, price; "sugerencia") or an entry
// of the base catalogue ("Del catálogo: toca para darlo de alta"; "sugerenciaCatalogo"). Never takes the keyboard.
// Inside: "nombre" (on at most two lines), "codigo" and "precio", or "subtitulo" and "agregar".
class Sugerencia : public QAbstractButton {
    Q_OBJECT
public:
    Sugerencia(EstadoApp& estado, const db::Producto& producto, QWidget* padre = nullptr);
    Sugerencia(const db::EntradaCatalogoBase& entrada, QWidget* padre = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* evento) override;
};

} // namespace pos::app
