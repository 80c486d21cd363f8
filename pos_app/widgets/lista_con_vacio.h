#pragma once

#include <QStackedWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace pos::app {

// A list of rows that says so when it has none: the rows, one under the other, in a frameless area that scrolls up
// and down only; in their place a centred message in the secondary colour while there are none; and, for a list that
// loads, a progress indicator while it does. Inside: "vacio" (the message), the scroll area (named `nombreLista`) and
// its content "filas", whose layout ends in a stretch so the rows stay at the top.
class ListaConVacio : public QStackedWidget {
    Q_OBJECT
public:
    ListaConVacio(const QString& nombreLista, const QString& textoVacio = {}, bool conProgreso = false,
                  QWidget* padre = nullptr);

    QScrollArea* desplazable() const { return m_desplazable; }
    // The content's layout: rows go before its last item, the stretch.
    QVBoxLayout* capaFilas() const { return m_capaFilas; }
    // Puts a row at `posicion` among the rows (the end when it is past them), shown at once unless it was hidden.
    void insertarFila(int posicion, QWidget* fila);
    // Scrolls the list so that the whole row is seen (when it fits), at once: a row just put in is placed first.
    void llevarALaVista(QWidget* fila);
    // The number of rows (and whatever else was inserted between them).
    int cantidadFilas() const;

    void mostrarFilas();
    void mostrarVacio();
    void mostrarVacio(const QString& texto);
    void mostrarProgreso();
    bool muestraFilas() const;

private:
    QWidget* m_progreso = nullptr;
    QLabel* m_vacio;
    QScrollArea* m_desplazable;
    QVBoxLayout* m_capaFilas;
};

} // namespace pos::app
