#pragma once

#include "pantallas/inventario/filas_inventario.h"

#include <QList>
#include <QTimer>
#include <QWidget>

#include <vector>

class QLineEdit;

namespace pos::app {

class BarraCabecera;
class EleccionSegmentada;
class EstadoApp;
class ListaPestana;
class RenglonLista;
class Segmento;

// The section "Inventario": the products that carry stock with their stock and how soon each runs out, a search by
// name or exact barcode (250 ms after the last key; Enter or a scanned code at once), the filters "Todos",
// "Por surtir" and "Agotados", and "Primero los que se agotan". At most 200 rows are drawn. Tapping a product of a
// user who manages the catalogue opens its physical count. The rows are read at the first showing, after a change of
// search, filter or order, "Actualizar" and a count; of overlapping reads only the latest one started is shown, and
// until it arrives the rows shown stay.
class PantallaInventario : public QWidget {
    Q_OBJECT
public:
    // Rows drawn at most; the rest are reached by searching.
    static constexpr int kMaximoRenglones = 200;

    explicit PantallaInventario(EstadoApp& estado, QWidget* padre = nullptr);

    // Reads the rows anew and shows them.
    void recargar();
    // Runs the physical count of the row's product.
    void contar(const FilaInventario& fila);

    bool cargando() const;
    // Whether a search waits for the typing to pause.
    bool esperando() const { return m_espera.isActive(); }
    // Whether a first read has been shown.
    bool leida() const { return m_leida; }
    // The rows read last (all of them, also those beyond the 200 drawn) and the rows drawn.
    const std::vector<FilaInventario>& filas() const { return m_filas; }
    QList<RenglonLista*> renglones() const { return m_renglones; }

signals:
    // A read was shown.
    void cargada();
    // A count ended, booked or refused (its message is on the bar).
    void contado();

protected:
    void showEvent(QShowEvent* evento) override;

private:
    QWidget* armarControles();
    void mostrar(std::vector<FilaInventario> filas);
    void ajustar(const FilaInventario& fila, qint64 contada);
    FiltroInventario filtro() const;

    EstadoApp& m_estado;
    BarraCabecera* m_cabecera;
    QLineEdit* m_buscar;
    EleccionSegmentada* m_filtro;
    Segmento* m_primero;
    ListaPestana* m_lista;
    QTimer m_espera;
    std::vector<FilaInventario> m_filas;
    QList<RenglonLista*> m_renglones;
    bool m_leida = false;
    bool m_mostrada = false;
    // Enter in the search asked for the count of what it finds, when that is one product.
    bool m_contarAlLeer = false;
};

} // namespace pos::app
