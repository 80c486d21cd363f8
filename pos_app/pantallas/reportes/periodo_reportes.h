#pragma once

#include "dominio/fechas.h"
#include "reportes/periodo.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <QString>

#include <optional>

class QDateEdit;

namespace pos::app {

// One entry of the period menu: its value and its label.
struct OpcionPeriodo {
    QString valor;
    QString etiqueta;
};

// "Hoy", "Ayer", "Esta semana", "Este mes", "Mes anterior", "Elegir fechas…", in that order.
const QList<OpcionPeriodo>& opcionesPeriodo();

// Today, by itself, named "Hoy".
Periodo periodoHoy(Instante ahora);
// The period of a menu value at the moment given; none for "rango" (it is chosen in DialogoFechas) and unknown values.
std::optional<Periodo> periodoDeOpcion(const QString& valor, Instante ahora);

// The first day the range picker offers.
inline const QDate kPrimerDiaReportes{2020, 1, 1};

// "Elegir fechas": the first and the last day, each chosen between 1 January 2020 and today, starting from the days
// of the current period. A range typed backwards is read in order. Enter in a field confirms, Esc cancels.
// Inside: "desde", "hasta", "cancelar", "aplicar".
class DialogoFechas : public QDialog {
    Q_OBJECT
public:
    DialogoFechas(const Periodo& actual, const QDate& hoy, QWidget* padre = nullptr);

    // The chosen days as an unnamed period.
    Periodo periodo() const;
    QDateEdit* desde() const { return m_desde; }
    QDateEdit* hasta() const { return m_hasta; }

private:
    QDateEdit* m_desde;
    QDateEdit* m_hasta;
};

} // namespace pos::app
