#pragma once

#include "widgets/texto_recortado.h"

#include <QLabel>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;

namespace pos::app {

// The header bar of a screen or page: an optional back arrow, the title (cut with "…" when too long) with an
// optional subtitle under it, and the actions at the right. Inside: "titulo", "subtitulo", "atras".
class BarraCabecera : public QWidget {
    Q_OBJECT
public:
    explicit BarraCabecera(QWidget* padre = nullptr);

    void ponerTitulo(const QString& titulo);
    // An empty subtitle is not shown.
    void ponerSubtitulo(const QString& subtitulo);
    // A back arrow at the left that runs `alPulsar`.
    QAbstractButton* ponerAtras();
    // A text button with an icon at the right.
    QAbstractButton* agregarAccion(const QString& nombre, const QString& texto, const QIcon& icono);

    QString titulo() const { return m_titulo->text(); }
    QString subtitulo() const { return m_subtitulo->text(); }

private:
    QHBoxLayout* m_capa;
    TextoRecortado* m_titulo;
    TextoRecortado* m_subtitulo;
};

} // namespace pos::app
