#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>

#include <utility>

class QContextMenuEvent;
class QDropEvent;
class QKeyEvent;
class QMimeData;
class QMouseEvent;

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
    // Whether the text changes now from a paste (Ctrl+V, Shift+Insert, the context menu's), a drop or a middle-click
    // paste: a whole text put in at once. Typing, an undo or a redo (which bring back what was there) are not.
    bool poniendo() const { return m_poniendo; }
    // Whether the text changes now from an undo or a redo (their keys, the context menu's).
    bool deshaciendo() const { return m_deshaciendo; }

protected:
    void paintEvent(QPaintEvent* evento) override;
    void changeEvent(QEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;
    void mouseReleaseEvent(QMouseEvent* evento) override;
    void dropEvent(QDropEvent* evento) override;
    void contextMenuEvent(QContextMenuEvent* evento) override;

private:
    void ajustarMargenes();
    template <class F> static void con(bool& bandera, F&& hacer) {
        const bool antes = std::exchange(bandera, true);
        hacer();
        bandera = antes;
    }
    template <class F> void poner(F&& hacer) { con(m_poniendo, std::forward<F>(hacer)); }

    QString m_prefijo;
    QString m_sufijo;
    bool m_poniendo = false;
    bool m_deshaciendo = false;
};

// A text of many lines that tells a text put in whole (a paste, a drop, a middle-click paste) from typing.
class TextoLargo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextoLargo(QWidget* padre = nullptr);

    // As CampoTexto::poniendo and CampoTexto::deshaciendo (by their keys).
    bool poniendo() const { return m_poniendo; }
    bool deshaciendo() const { return m_deshaciendo; }

protected:
    void insertFromMimeData(const QMimeData* datos) override;
    void keyPressEvent(QKeyEvent* evento) override;

private:
    bool m_poniendo = false;
    bool m_deshaciendo = false;
};

} // namespace pos::app
