#pragma once

#include "widgets/dialogo_catalogo.h"
#include "widgets/entregar.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QListWidget;

namespace pos::app {

// The field and the list of a search dialog, added to its content: every change of the text goes to `alEscribir`,
// a tap on a row or Enter on it to `alElegir` with the row; Enter in the field moves into the list.
QListWidget* armarBusqueda(QDialog* dialogo, QVBoxLayout* contenido, const QString& etiqueta,
                           std::function<void(const QString&)> alEscribir, std::function<void(int)> alElegir);
// The rows of the list, one per result: its name and, under it, its detail.
void mostrarResultados(QListWidget* lista, const std::vector<std::pair<QString, QString>>& filas);

// A search as the text changes ("Producto", "Catálogo base"): the field, focused, and the results under it, one row
// each. Every change of the text starts a search; only the answer of the newest one shows, and a failed search
// leaves the rows as they were. A tap on a row, or Enter on it, closes the dialog with that result, so the keyboard
// alone can choose. Inside: "busqueda" (the field), "resultados" (one "resultado" widget a row, with "nombre" and
// "detalle"); the dialog adds its own buttons.
template <class T> class DialogoBusqueda : public DialogoCatalogo {
public:
    const std::vector<T>& resultados() const { return m_resultados; }
    // The result chosen, once the dialog closed with one.
    const std::optional<T>& elegido() const { return m_elegido; }

protected:
    // What a search of the text finds, and the name and detail that show a result.
    using Buscar = std::function<QFuture<std::vector<T>>(const QString& texto)>;
    using Describir = std::function<std::pair<QString, QString>(const T& resultado)>;

    DialogoBusqueda(QWidget* padre, const QString& nombre, const QString& titulo, int ancho, const QString& etiqueta,
                    Buscar buscar, Describir describir)
        : DialogoCatalogo(padre, nombre, titulo, ancho), m_buscar(std::move(buscar)), m_describir(std::move(describir)),
          m_lista(armarBusqueda(
              this, contenido(), etiqueta, [this](const QString& texto) { buscarTexto(texto); },
              [this](int fila) { elegir(fila); })) {}

private:
    void buscarTexto(const QString& texto) {
        const quint64 numero = ++m_ultimaBusqueda;
        entregar(
            m_buscar(texto), this,
            [this, numero](std::vector<T> encontrados) {
                // An older search that answers late never replaces what a newer one showed.
                if (numero != m_ultimaBusqueda) {
                    return;
                }
                m_resultados = std::move(encontrados);
                std::vector<std::pair<QString, QString>> filas;
                for (const T& r : m_resultados) {
                    filas.push_back(m_describir(r));
                }
                mostrarResultados(m_lista, filas);
            },
            [](std::exception_ptr) {}); // a failed search leaves the rows as they were
    }
    void elegir(int fila) {
        if (fila < 0 || fila >= static_cast<int>(m_resultados.size())) {
            return;
        }
        m_elegido = m_resultados[static_cast<size_t>(fila)];
        accept();
    }

    Buscar m_buscar;
    Describir m_describir;
    QListWidget* m_lista;
    quint64 m_ultimaBusqueda = 0;
    std::vector<T> m_resultados;
    std::optional<T> m_elegido;
};

} // namespace pos::app
