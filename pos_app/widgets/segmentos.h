#pragma once

#include "widgets/segmento.h"

#include <QAbstractButton>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace pos::app {

// The keys of a group of choices (the options of a segmented choice, the rows of a list of choices), one chosen at a
// time: the group is one stop for Tab, the option chosen (the first while none is), so that Tab comes in on what is
// chosen and leaves the group for the next control; the arrows move along the options in their order and choose the
// one they reach as a click does, bringing it into view (Left and Up the one before, Right and Down the one after).
// The options are checkable buttons whose choosing the group leaves to them; it lives as long as its parent.
class GrupoOpciones : public QObject {
public:
    explicit GrupoOpciones(QObject* padre);

    void agregar(QAbstractButton* opcion);
    // The option Tab stops at: the one chosen, else the first.
    QAbstractButton* parada() const;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void actualizarParada();

    QList<QPointer<QAbstractButton>> m_opciones;
};

// A choice of one among a few options, each a Segmento, in rows that wrap on a narrow window; a group of choices for
// the keys (GrupoOpciones). The widget carries the name it is built with; each option is "opcion_" + its value.
class EleccionSegmentada : public QWidget {
    Q_OBJECT
public:
    explicit EleccionSegmentada(const QString& nombre, QWidget* padre = nullptr);

    void agregar(const QString& valor, const QString& etiqueta);
    // The chosen value; empty while none is chosen.
    QString valor() const;
    // Chooses the option with that value (none for an unknown one) without announcing it.
    void elegir(const QString& valor);
    QList<Segmento*> opciones() const { return m_opciones; }

signals:
    // The user chose an option.
    void elegido(const QString& valor);

private:
    QList<Segmento*> m_opciones;
    GrupoOpciones* m_grupo;
};

} // namespace pos::app
