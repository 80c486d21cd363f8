#pragma once

#include <QList>
#include <QWidget>

class QGridLayout;

namespace pos::app {

// The blocks of a settings page, each at most `anchoBloque` logical pixels wide, side by side as far as the width
// allows and in further rows otherwise, `espacio` apart. A block's height follows its width (wrapped texts), so a
// narrow window makes it taller, never wider. Rows start at the left; each row is as tall as its tallest block.
class RejillaBloques : public QWidget {
    Q_OBJECT
public:
    explicit RejillaBloques(int anchoBloque, int espacio, QWidget* padre = nullptr);

    void agregar(QWidget* bloque);
    // How many blocks stand side by side now.
    int columnas() const { return m_columnas; }
    // As narrow as one block can be, whatever stands side by side now: a window narrowed while the page shows gives
    // the grid its new width, and the blocks stand again in the columns that width has room for.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* evento) override;

private:
    int columnasPara(int ancho) const;
    void acomodar(int columnas);

    int m_anchoBloque;
    int m_espacio;
    int m_columnas = 0;
    QGridLayout* m_capa;
    QList<QWidget*> m_bloques;
};

} // namespace pos::app
