#pragma once

#include <QLineEdit>
#include <QString>

namespace pos::app {

// A line edit that shows a fixed text before ("$ ") or after ("%") what is typed; neither is part of its text.
class CampoTexto : public QLineEdit {
    Q_OBJECT
public:
    explicit CampoTexto(QWidget* padre = nullptr);

    void ponerPrefijo(const QString& prefijo);
    void ponerSufijo(const QString& sufijo);
    const QString& prefijo() const { return m_prefijo; }
    const QString& sufijo() const { return m_sufijo; }

protected:
    void paintEvent(QPaintEvent* evento) override;
    void changeEvent(QEvent* evento) override;

private:
    void ajustarMargenes();

    QString m_prefijo;
    QString m_sufijo;
};

} // namespace pos::app
