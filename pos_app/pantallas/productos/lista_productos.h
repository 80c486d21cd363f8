#pragma once

#include "servicios/catalogo.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace pos::app {

class EstadoApp;
class RenglonProducto;

// A product with its stock in thousandths (0 without stock rows).
struct ProductoConExistencia {
    db::Producto producto;
    qint64 existencia = 0;
};

// One reading of the catalogue list: at most 200 products by name with their stock, every variant model by id, and
// how many products match in all.
struct LecturaCatalogo {
    std::vector<ProductoConExistencia> productos;
    std::map<QString, db::GrupoVariantes> modelos;
    qint64 total = 0;
};

// The card of a variant model in the list, given the model and its variants found (in name order), and the card the
// list showed for that model before this reading (none at first): the factory may update that one and answer it.
using TarjetaModelo = std::function<QWidget*(EstadoApp& estado, const db::GrupoVariantes& modelo,
                                             const std::vector<ProductoConExistencia>& variantes, QWidget* anterior)>;

// The searchable product list of the products section. Its query watches the products, the variant models and the
// stock, so that a dialog's save, an import or a sync download shows without asking. The search field ("Buscar por
// nombre o código") queries 250 ms after the last key, at once on Enter (a scanner ends its code with Enter); the
// chip "Sin precio" keeps the products priced 0. The products of a variant model show as its card, from the factory
// given (without one, or without their model's row, they are not listed); the others as rows. Down from the search
// field and Up and Down on the list walk it in order on screen: the rows, a card's head (what takes the card's
// keyboard) and the rows of its open card, the next rows; Up on the first goes back to the search field. Inside:
// "buscar", "sinPrecio", "aviso" (more match than are shown), "vacio", "lista".
class ListaProductos : public QWidget {
    Q_OBJECT
public:
    explicit ListaProductos(EstadoApp& estado, QWidget* padre = nullptr);

    // Where the variant models' cards come from.
    void ponerTarjetaModelo(TarjetaModelo fabrica);
    // A code from the scan button: written into the field and looked up at once.
    void codigoEscaneado(const QString& codigo);

    QLineEdit* buscador() const { return m_buscar; }
    // True until the first result of the current query is shown.
    bool cargando() const { return m_cargando; }
    // Whether the list shows the answer to what the search field and the chip ask now.
    bool alDia() const { return !m_espera.isActive() && !m_cargando; }
    QList<RenglonProducto*> renglones() const;
    // What the list shows instead of rows; empty while it shows rows or the progress indicator.
    QString textoVacio() const;
    // The line over the rows when more products match than are shown; empty otherwise.
    QString aviso() const;

signals:
    // A result of the query was shown.
    void mostrada();

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void armarZona();
    void consultar();
    void mostrar(const LecturaCatalogo& lectura);
    // The models' cards in that order, the ones shown before updated; answers them.
    QList<QWidget*> ponerTarjetas(const std::vector<QString>& ordenModelos,
                                  std::map<QString, std::vector<ProductoConExistencia>>& variantes,
                                  const std::map<QString, db::GrupoVariantes>& modelos);
    // What Up and Down walk, in order on screen; with `todas`, the rows of closed cards and retired products too.
    QList<QWidget*> paradas(bool todas = false) const;
    // Scrolls the list so that the stop shows whole, clear of the floating buttons.
    void mostrarEntera(QWidget* parada);
    void enfocar(QWidget* parada);

    EstadoApp& m_estado;
    QLineEdit* m_buscar;
    QPushButton* m_sinPrecio;
    QStackedWidget* m_zona;
    QLabel* m_vacio;
    QScrollArea* m_desplazable;
    QVBoxLayout* m_capaFilas;
    QLabel* m_aviso;
    QTimer m_espera;
    QString m_texto;
    bool m_cargando = true;
    // The receiver of the running watch: replacing it ends the watch of the previous query.
    QPointer<QObject> m_consulta;
    QHash<QString, QPointer<RenglonProducto>> m_renglones;
    // The cards by model id, kept like the rows across readings.
    QHash<QString, QPointer<QWidget>> m_tarjetas;
    TarjetaModelo m_tarjetaModelo;
};

} // namespace pos::app
