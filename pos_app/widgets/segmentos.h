#pragma once

#include "widgets/segmento.h"

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

namespace pos::app {

// A choice of one among a few options, each a Segmento, in rows that wrap on a narrow window. The widget carries the
// name it is built with; each option is "opcion_" + its value.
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
};

} // namespace pos::app
