#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace pos::app {

// A ticket's text as it comes out on paper: a monospace font of 13 points, lines 1.25 times the font's size apart,
// black, never wrapped, from the top left corner. When the space given is narrower or shorter than the text, the
// whole text is scaled down until its widest line and all its lines fit; it is never scaled up. Its height follows
// its width, so in a vertical scroll area it only shrinks to the width and scrolls.
class TextoTicket : public QWidget {
    Q_OBJECT
public:
    explicit TextoTicket(const QString& texto, QWidget* padre = nullptr);

    const QString& texto() const { return m_texto; }
    const QFont& fuente() const { return m_fuente; }
    // The text's size unscaled, in logical pixels.
    QSizeF tamanoNatural() const;
    // The scale it is drawn at in its current size: 1 when the text fits, less when it does not.
    double escala() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    double escalaPara(const QSizeF& espacio) const;

    QString m_texto;
    QStringList m_lineas;
    QFont m_fuente;
    double m_altoLinea;
};

} // namespace pos::app
