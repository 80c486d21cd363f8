#pragma once

#include <QLayout>
#include <QList>

namespace pos::app {

// Lays its items out in rows, left to right, starting a new row when the next one no longer fits the width, like
// words in a paragraph. Its height follows its width. An item wider than the whole width gets the whole width.
class DisposicionFlujo : public QLayout {
public:
    explicit DisposicionFlujo(QWidget* padre = nullptr, int espacioH = 8, int espacioV = 8);
    ~DisposicionFlujo() override;

    // Each row at the right; the row's items that expand horizontally share what is left of its width instead.
    void alinearADerecha(bool siONo) { m_aLaDerecha = siONo; }

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem* itemAt(int indice) const override;
    QLayoutItem* takeAt(int indice) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& zona) override;

private:
    // Places the items in the zone (or only measures, when `soloMedir`); the height used.
    int acomodar(const QRect& zona, bool soloMedir) const;

    QList<QLayoutItem*> m_items;
    int m_espacioH;
    int m_espacioV;
    bool m_aLaDerecha = false;
};

} // namespace pos::app
