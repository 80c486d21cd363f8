#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>

class QInputMethodEvent;
class QKeyEvent;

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
    // Whether the text changes now from keys typed (by a person or a scanner) or an input method's text; not from a
    // paste, a drop, an undo or the program.
    bool tecleando() const { return m_tecleando; }

protected:
    void paintEvent(QPaintEvent* evento) override;
    void changeEvent(QEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;
    void inputMethodEvent(QInputMethodEvent* evento) override;

private:
    void ajustarMargenes();

    QString m_prefijo;
    QString m_sufijo;
    bool m_tecleando = false;
};

// A text of many lines that tells typing from a text put in whole (a paste, a drop, an undo).
class TextoLargo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextoLargo(QWidget* padre = nullptr);

    // As CampoTexto::tecleando.
    bool tecleando() const { return m_tecleando; }

protected:
    void keyPressEvent(QKeyEvent* evento) override;
    void inputMethodEvent(QInputMethodEvent* evento) override;

private:
    bool m_tecleando = false;
};

} // namespace pos::app
