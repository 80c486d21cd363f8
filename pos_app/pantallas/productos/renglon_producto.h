#pragma once

#include "servicios/catalogo.h"

#include <QAbstractButton>

class QLabel;

#include <optional>

class QLabel;
class QStackedWidget;

namespace pos::app {

// Lays out a product list row on `fila`: the leading picture, the title over its subtitle in the middle of the row
// however tall it is, and the trailing widget; clicks on any of them reach the row.
void disponerRenglon(QWidget* fila, QWidget* inicio, QLabel* titulo, QLabel* subtitulo, QWidget* fin);

class EstadoApp;
class EtiquetaAjustada;
class MiniaturaProducto;

// One product of the catalogue: its thumbnail (a kit icon for a kit), the title (the display name when given,
// else the product's name), the line under it and the price at the right. The line reads the category, the barcode
// or "Sin código" and "Existencia: 1.5 kg" or "Sin inventario"; for a kit "Kit · alcanza para 3", which it asks the
// kits service for (0 until the answer comes, again after every change the state announces); and "DADO DE BAJA"
// for a retired product. The price reads "Precio libre", "Sin precio" in the error colour, or the amount. Choosing
// the row opens the edit dialog, a retired product's too, where it can be made active again. Inside: "titulo",
// "subtitulo", "precio".
class RenglonProducto : public QAbstractButton {
    Q_OBJECT
public:
    RenglonProducto(EstadoApp& estado, const db::Producto& producto, qint64 existencia,
                    std::optional<QString> nombreMostrado = std::nullopt, QWidget* padre = nullptr);

    // The same row for new data of its product (a reread list).
    void actualizar(const db::Producto& producto, qint64 existencia);
    const db::Producto& producto() const { return m_producto; }
    QString titulo() const;
    QString subtitulo() const;
    QString precio() const;
    QSize sizeHint() const override;
    // A long name or line takes a second line: the row grows with them.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;

protected:
    void keyPressEvent(QKeyEvent* evento) override;
    void paintEvent(QPaintEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;
    void enterEvent(QEnterEvent* evento) override;
    void leaveEvent(QEvent* evento) override;

private:
    void mostrar();
    void pedirKits();

    EstadoApp& m_estado;
    db::Producto m_producto;
    qint64 m_existencia;
    std::optional<QString> m_nombreMostrado;
    qint64 m_kits = 0;        // whole kits the components allow, in thousandths
    quint64 m_pedidoKits = 0; // drops an answer that a newer question replaced
    bool m_encima = false;
    QStackedWidget* m_inicio;
    MiniaturaProducto* m_miniatura;
    QLabel* m_iconoKit;
    EtiquetaAjustada* m_titulo;
    EtiquetaAjustada* m_subtitulo;
    QLabel* m_precio;
};

} // namespace pos::app
