#pragma once

#include "catalogo/catalogo_base.h"
#include "servicios/catalogo.h"

#include <QAbstractButton>

namespace pos::app {

class EstadoApp;

// One suggestion over the lines: a product of the catalogue (thumbnail, name, code, price; "sugerencia") or an entry
// of the base catalogue ("Del catálogo: toca para darlo de alta"; "sugerenciaCatalogo"). Never takes the keyboard:
// the capture field's arrows mark it instead, and it is then ringed as a row with the keyboard is.
// Inside: "nombre" (on at most two lines), "codigo" and "precio", or "subtitulo" and "agregar".
class Sugerencia : public QAbstractButton {
    Q_OBJECT
public:
    Sugerencia(EstadoApp& estado, const db::Producto& producto, QWidget* padre = nullptr);
    Sugerencia(const db::EntradaCatalogoBase& entrada, QWidget* padre = nullptr);
    QSize sizeHint() const override;
    // Marked by the capture field's keys: Enter there picks it.
    void ponerMarcada(bool marcada);
    bool marcada() const { return m_marcada; }

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    bool m_marcada = false;
};

} // namespace pos::app
