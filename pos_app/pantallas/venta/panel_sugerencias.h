#pragma once

#include "catalogo/catalogo_base.h"
#include "servicios/catalogo.h"

#include <QFrame>
#include <QList>

#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace pos::app {

class EstadoApp;
class Sugerencia;

// The suggestions of the capture field: a card with an outline and a soft shadow that floats over the top of the
// lines area (its parent), as wide as it less a margin on each side and as tall as its suggestions at that width (a
// name on two lines makes its row taller); taller than the area, it takes the area and its rows scroll, each as tall as
// it asks. Hidden while it holds none. A tap on one hands on its product or entry. Its name: "sugerencias"; the rows
// lie in "desplazamiento".
//
// One suggestion may be marked by the capture field's keys (by its place in the list; none while the list is new): it
// is ringed while the mark is to be seen and comes into view when marked; picking it is a tap on it.
class PanelSugerencias : public QFrame {
    Q_OBJECT
public:
    PanelSugerencias(EstadoApp& estado, QWidget* zona);

    // Replaces the suggestions: the products first, then the entries.
    void mostrar(const std::vector<db::Producto>& productos, const std::vector<db::EntradaCatalogoBase>& entradas);
    QList<Sugerencia*> sugerencias() const { return m_botones; }
    // Over the lines area again, after it changed its size.
    void colocar();

    // Marks the suggestion at that place; -1, or a place with none, marks none.
    void marcar(int indice);
    int marcada() const { return m_marcada; }
    // Whether the marked suggestion shows its ring (while the capture field has the keyboard).
    void verMarca(bool ver);
    // A tap on the marked suggestion; whether one was marked.
    bool elegirMarcada();

signals:
    void productoElegido(const db::Producto& producto);
    void entradaElegida(const db::EntradaCatalogoBase& entrada);

private:
    EstadoApp& m_estado;
    QScrollArea* m_desplazamiento;
    QVBoxLayout* m_capa;
    QList<Sugerencia*> m_botones;
    int m_marcada = -1;
    bool m_verMarca = false;
};

} // namespace pos::app
