/*
 * Turns a choice in the period menu into the Periodo a report is read for. The fixed entries are
 * worked out from the instant passed in. "rango" gives no period by itself and needs
 * DialogoFechas, whose periodo() builds one from its two date fields. The value strings are the
 * only tie between the menu list and periodoDeOpcion, so both must spell them alike.
 */
#include "pantallas/reportes/periodo_reportes.h"

#include "tema.h"
#include "widgets/estilo.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos::app {

// Built at the first call and shared by reference from then on. An entry added here also needs its
// branch in periodoDeOpcion, or choosing it gives no period, just as "rango" does.
const QList<OpcionPeriodo>& opcionesPeriodo() {
    static const QList<OpcionPeriodo> opciones{
        {QStringLiteral("hoy"), QStringLiteral("Hoy")},
        {QStringLiteral("ayer"), QStringLiteral("Ayer")},
        {QStringLiteral("semana"), QStringLiteral("Esta semana")},
        {QStringLiteral("mes"), QStringLiteral("Este mes")},
        {QStringLiteral("anterior"), QStringLiteral("Mes anterior")},
        {QStringLiteral("rango"), QStringLiteral("Elegir fechas…")},
    };
    return opciones;
}

Periodo periodoHoy(Instante ahora) {
    // The instant is turned into a local date first, so the day changes at the shop's midnight;
    // the same day then serves as both ends of the range.
    const QDate hoy = fechaLocal(ahora);
    return Periodo::dias(hoy, hoy, QStringLiteral("Hoy"));
}

std::optional<Periodo> periodoDeOpcion(const QString& valor, Instante ahora) {
    if (valor == QStringLiteral("hoy")) {
        return periodoHoy(ahora);
    }
    if (valor == QStringLiteral("ayer")) {
        return Periodo::ayer(ahora);
    }
    if (valor == QStringLiteral("semana")) {
        return Periodo::semana(ahora);
    }
    if (valor == QStringLiteral("mes")) {
        return Periodo::mes(ahora);
    }
    if (valor == QStringLiteral("anterior")) {
        return Periodo::mesAnterior(ahora);
    }
    // "rango" and a misspelt value both end here, so a caller has to check for "rango" itself
    // before it opens the dialog.
    return std::nullopt;
}

DialogoFechas::DialogoFechas(const Periodo& actual, const QDate& hoy, QWidget* padre)
    : QDialog(padre), m_desde(new QDateEdit), m_hasta(new QDateEdit) {
    setObjectName(QStringLiteral("dialogoFechas"));
    setWindowTitle(QStringLiteral("Elegir fechas"));
    auto* titulo = new QLabel(QStringLiteral("Elegir fechas"));
    titulo->setObjectName(QStringLiteral("titulo"));
    hacerTitulo(titulo, 1.3);

    const auto preparar = [&hoy](QDateEdit* campo, const QString& nombre, const QDate& fecha) {
        campo->setObjectName(nombre);
        campo->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        campo->setCalendarPopup(true);
        // The calendar names months and weekdays in the shop's Spanish, whatever the system's language.
        campo->setLocale(QLocale(QLocale::Spanish, QLocale::Mexico));
        // The upper bound never falls below the lower one: with a clock set to 2019 both are
        // 2020-01-01. The range limits the date set next, so a period ending after today starts
        // the field at today.
        campo->setDateRange(kPrimerDiaReportes, std::max(hoy, kPrimerDiaReportes));
        campo->setDate(fecha);
        campo->setMinimumHeight(40);
    };
    preparar(m_desde, QStringLiteral("desde"), actual.primerDia());
    preparar(m_hasta, QStringLiteral("hasta"), actual.ultimoDia());

    auto* campos = new QFormLayout;
    campos->setRowWrapPolicy(QFormLayout::WrapLongRows);
    campos->addRow(QStringLiteral("Desde"), m_desde);
    campos->addRow(QStringLiteral("Hasta"), m_hasta);

    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"));
    cancelar->setObjectName(QStringLiteral("cancelar"));
    // Buttons in a QDialog are auto-default unless told otherwise, and a focused "Cancelar" would
    // then take Enter; without it, Enter stays with "Aplicar".
    cancelar->setAutoDefault(false);
    auto* aplicar = new QPushButton(QStringLiteral("Aplicar"));
    aplicar->setObjectName(QStringLiteral("aplicar"));
    aplicar->setDefault(true);
    hacerBotonPrincipal(aplicar);
    for (QPushButton* b : {cancelar, aplicar}) {
        medirBotonDialogo(b);
    }
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(aplicar, &QPushButton::clicked, this, &QDialog::accept);

    auto* pie = new QHBoxLayout;
    pie->addStretch();
    pie->addWidget(cancelar);
    pie->addWidget(aplicar);
    // The fields and buttons were created without a parent; this layout, installed on the dialog,
    // makes them its children, those of the nested layouts included.
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(20, 16, 20, 16);
    capa->setSpacing(12);
    capa->addWidget(titulo);
    capa->addLayout(campos);
    capa->addLayout(pie);
    // Fits a narrow window: a parent window 320 wide gives 296, one 250 wide gives the floor of
    // 260, and a wide one or no parent gives 340.
    setMinimumWidth(std::min(340, padre ? std::max(260, padre->window()->width() - 24) : 340));
    m_desde->setFocus(Qt::OtherFocusReason);
}

Periodo DialogoFechas::periodo() const {
    const QDate a = m_desde->date();
    const QDate b = m_hasta->date();
    // "Desde" 2025-03-10 with "Hasta" 2025-03-01 gives 1 to 10 March; equal dates give a single
    // day.
    return Periodo::dias(std::min(a, b), std::max(a, b));
}

} // namespace pos::app
