#pragma once

#include <QListView>
#include <QString>
#include <QStringList>

#include <vector>

class QFont;
class QLabel;
class QPushButton;

namespace pos::app {

// One row of a report list: the title, the lines under it (secondary, wrapping) and a text at the right.
struct RenglonReporte {
    QString titulo{};
    QStringList lineas{};
    QString derecha{};
    bool lineasEnError = false;  // the lines in the error colour
    bool derechaEnError = false; // the right text in the error colour
    bool derechaNegrita = false;
    bool derechaMonoespaciada = false;
    bool operator==(const RenglonReporte&) const = default;
};

// The lines a row's text takes in `ancho` pixels of `fuente`: broken between words, and inside a word only when the
// word alone is wider than the line (a long code); a name or a date is never cut in two where it would fit whole.
QStringList lineasDeTexto(const QString& texto, const QFont& fuente, int ancho);

// The rows of a report, drawn by the list itself so that thousands of them cost no widgets. Up and Down move between
// rows; Enter or a click on a row announces it. New rows keep the place the list was scrolled to.
class ListaReporte : public QListView {
    Q_OBJECT
public:
    explicit ListaReporte(QWidget* padre = nullptr);

    void ponerRenglones(std::vector<RenglonReporte> renglones);
    const std::vector<RenglonReporte>& renglones() const;
    // The room at the left of the rows (16 logical pixels unless set).
    void ponerMargen(int margen);
    int margen() const { return m_margen; }

signals:
    // A row was chosen (Enter or a click).
    void elegido(int fila);

protected:
    void keyPressEvent(QKeyEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;

private:
    int m_margen = 16;
};

// A report's list under its header line: the header text at the left and, when asked for, "Exportar CSV" at the
// right. Inside: "encabezado", "pista", "exportar", "lista".
class ContenidoLista : public QWidget {
public:
    explicit ContenidoLista(bool conExportar, int margen = 16, QWidget* padre = nullptr);

    QLabel* encabezado() const { return m_encabezado; }
    // A second line under the header's text.
    void ponerPista(const QString& pista);
    // None without an export.
    QPushButton* exportar() const { return m_exportar; }
    ListaReporte* lista() const { return m_lista; }

private:
    QLabel* m_encabezado = nullptr;
    QLabel* m_pista = nullptr;
    QPushButton* m_exportar = nullptr;
    ListaReporte* m_lista;
};

} // namespace pos::app
