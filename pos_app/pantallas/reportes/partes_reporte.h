#pragma once

#include "widgets/estilo.h"

#include <QIcon>
#include <QString>

#include <optional>

class QLabel;
class QPushButton;

namespace pos::app {

// Basis points as a percentage with one decimal, rounded half away from zero: 3456 is "34.6 %", -450 "-4.5 %".
QString pct(qint64 puntosBase);

// A stored UTC timestamp as the till's local date and time, "2025-03-07 18:45"; the stored text when it does not
// read as one.
QString fechaHoraLocalTexto(const QString& iso);

// A figure card: the title, the value in large type and, when there is one, a detail under it. The widget carries
// the name it is built with; inside it, the labels "titulo", "valor" and "detalle".
class Dato : public Tarjeta {
public:
    Dato(const QString& nombre, const QString& titulo, QWidget* padre = nullptr);
    void poner(const QString& valor, const std::optional<QString>& detalle = std::nullopt);

private:
    QLabel* m_valor;
    QLabel* m_detalle;
};

// The centred note of a report with nothing to show, "vacio".
QLabel* nuevoAviso(const QString& texto);

// The "Exportar CSV" text button of a report, with its download icon, named "exportar".
QPushButton* nuevoBotonExportar(QWidget* padre = nullptr);

// A line of a report over its list: the text at the left, wrapping, a hint under it shown once it has a text, and
// the widget given (a button) at the right. The texts are the labels "encabezado" and "pista".
QWidget* nuevoEncabezado(QLabel*& texto, QLabel*& pista, QWidget* derecha, int margen = 16);

} // namespace pos::app
