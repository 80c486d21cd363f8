#pragma once

#include <QAbstractButton>
#include <QString>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace pos::app {

// One row of the back-office lists (purchases, suppliers, stock, the lines of a purchase): an optional picture at the
// left, the title over the detail line, and widgets at the right (amounts, buttons). The title is cut with "…" rather
// than widening the window; a suffix given with it (" · $1,200.00") is never cut. The detail wraps onto as many
// lines as it needs, in the secondary colour or, marked so, in the error colour. The row takes the keyboard: the
// arrows move to the row above or below, Enter taps it. Inside: "titulo", "detalle".
class RenglonLista : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(bool resaltado READ resaltado)
public:
    // `lineasTitulo` above 1 lets a title without suffix wrap onto that many lines before it is cut.
    explicit RenglonLista(const QString& titulo, const QString& sufijo = {}, int lineasTitulo = 1,
                          QWidget* padre = nullptr);

    QString titulo() const;
    QString detalle() const;
    // An empty detail is not shown.
    void ponerDetalle(const QString& detalle, bool resaltado = false);
    // Whether the detail is drawn in the error colour.
    bool resaltado() const { return m_resaltado; }
    // A widget before the texts (a photo).
    void ponerInicio(QWidget* widget);
    // A widget after the texts, at the right, after those added before. A button there takes Up and Down as the row
    // does: to the row above or below.
    void agregarAlFinal(QWidget* widget);
    // A flat button at the right named `nombre`; Enter presses it when it has the keyboard.
    QPushButton* agregarBoton(const QString& nombre, const QString& texto);
    // Indents the row (a row that belongs to the one above it).
    void sangrar(int pixeles);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* evento) override;
    void paintEvent(QPaintEvent* evento) override;

private:
    void colorearDetalle();

    QHBoxLayout* m_capa;
    QBoxLayout* m_textos;
    QWidget* m_titulo;
    QLabel* m_detalle;
    bool m_resaltado = false;
};

} // namespace pos::app
