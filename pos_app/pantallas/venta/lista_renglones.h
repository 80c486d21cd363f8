#pragma once

#include <QList>
#include <QWidget>

#include <optional>

class QFrame;

namespace pos {
class VentaEnCaptura;
} // namespace pos

namespace pos::app {

class ListaConVacio;
class RenglonVenta;

// The lines area of the sale screen ("zonaRenglones"): the lines in their order, separated by thin dividers, in a
// scrolling list ("renglones"), or "Escanea o escribe un producto para empezar" while there are none. Each row is kept
// for its line: showing the sale again sets the texts that changed on the rows of lines that are still there, adds
// rows for new lines and removes the rows of lines that went; nothing else is drawn again, so a long press on a row
// outlives any redraw. The rows are built anew only when the window crosses the narrow width.
//
// One line may be chosen (by its number) for the keys of the capture field: its row is ringed while the ring is to be
// seen, and comes into view when chosen. The choice goes with its line.
//
// The line added or changed last comes into view as soon as it is shown, whatever the width: a scan far down a long
// sale is seen at once. The line followed last (chosen or changed) stays in view when the list changes size (a
// narrower window, a status line above it, a taller bottom area).
class ListaRenglones : public QWidget {
    Q_OBJECT
public:
    explicit ListaRenglones(QWidget* padre = nullptr);

    void mostrar(const VentaEnCaptura& venta, bool compacto);
    const QList<RenglonVenta*>& filas() const { return m_filas; }

    void elegir(std::optional<quint64> clave);
    const std::optional<quint64>& elegida() const { return m_elegida; }
    // Whether the chosen row shows its ring (while the keys that act on it go to the capture field).
    void verEleccion(bool ver);

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

signals:
    // A row's button or long press: its line's number and what to do.
    void accion(quint64 clave, const QString& cual);

private:
    void insertar(int posicion, RenglonVenta* fila);
    void quitar(int posicion);
    void quitarTodas();
    void marcarElegida();
    // Brings the row of the line followed into view, when there is one.
    void seguir();

    ListaConVacio* m_lista;
    std::optional<quint64> m_elegida;
    bool m_verEleccion = false;
    QList<RenglonVenta*> m_filas;
    QList<QFrame*> m_divisores; // m_divisores[i] lies between m_filas[i] and m_filas[i + 1]
    bool m_compacto = false;
    std::optional<quint64> m_seguida; // the line kept in view
    quint64 m_toquesVistos = 0;       // the sale's changes already followed
};

} // namespace pos::app
