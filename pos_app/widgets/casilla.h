#pragma once

#include <QCheckBox>

namespace pos::app {

// A tick box whose text wraps onto more lines when the form is narrow, instead of widening the form. The box and
// every line of the text toggle it.
class CasillaAjustable : public QCheckBox {
    Q_OBJECT
public:
    explicit CasillaAjustable(const QString& texto, QWidget* padre = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;

protected:
    void paintEvent(QPaintEvent* evento) override;
    bool hitButton(const QPoint& punto) const override { return rect().contains(punto); }

private:
    // Where the text starts: after the box and its spacing.
    int inicioTexto() const;
    QSize tamanoCaja() const;
};

} // namespace pos::app
