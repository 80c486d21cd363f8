#pragma once

#include <QLabel>
#include <QStringList>

namespace pos::app {

// A label for a text that may run long (the status line, a product's name): it wraps at word boundaries, and inside a
// word too long for a line too, shows at most `maxLineas` lines (0: all of them), the last one ended with "…" when
// the text goes on, and asks for no more width than a few characters: a long text makes it taller, never the window
// wider. text() keeps the whole text.
class EtiquetaAjustada : public QLabel {
    Q_OBJECT
public:
    explicit EtiquetaAjustada(int maxLineas = 0, QWidget* padre = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;
    // The lines shown at that width of text.
    QStringList lineas(int ancho) const;

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    int m_maxLineas;
};

} // namespace pos::app
