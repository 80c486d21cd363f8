#pragma once

#include <QAbstractButton>
#include <QString>

namespace pos::app {

// One option of a segmented choice: a rounded button, filled and ticked while chosen.
class Segmento : public QAbstractButton {
    Q_OBJECT
public:
    Segmento(const QString& valor, const QString& etiqueta, QWidget* padre = nullptr);
    const QString& valor() const { return m_valor; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    QString m_valor;
};

} // namespace pos::app
