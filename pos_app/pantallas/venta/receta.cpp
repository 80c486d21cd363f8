/*
 * Decides which prescription data a sale needs and asks for it before charging. formaReceta
 * reduces the products to one of three forms, and pedirReceta turns that form into a future:
 * answered at once when nothing is needed, otherwise when the dialog closes. Inside the dialog,
 * continuar checks the fields and stores m_receta before accepting, because the handler of
 * finished reads it from there. An empty optional means the user cancelled, which differs from a
 * Receta with empty texts.
 */
#include "pantallas/venta/receta.h"

#include "widgets/campos.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace pos::app {

FormaReceta formaReceta(const std::vector<ProductoEnVenta>& productos) {
    // Antibiotics are looked for first, so a single one decides the form even if the other
    // products only require a plain prescription. An empty list gives ninguna.
    if (std::ranges::any_of(productos, [](const ProductoEnVenta& p) { return p.antibiotico; })) {
        return FormaReceta::antibiotico;
    }
    if (std::ranges::any_of(productos, [](const ProductoEnVenta& p) { return p.requiereReceta; })) {
        return FormaReceta::simple;
    }
    return FormaReceta::ninguna;
}

DialogoReceta::DialogoReceta(bool antibiotico, QWidget* padre)
    : DialogoCatalogo(padre, QStringLiteral("receta"),
                      antibiotico ? QStringLiteral("Receta (antibiótico)") : QStringLiteral("Receta"), 420),
      m_antibiotico(antibiotico) {
    if (antibiotico) {
        auto* aviso = new QLabel(QStringLiteral("Los antibióticos quedan en el libro de control con estos datos. "
                                                "Retén o sella la receta."),
                                 this);
        aviso->setObjectName(QStringLiteral("aviso"));
        aviso->setWordWrap(true);
        contenido()->addWidget(aviso);
    }
    m_medico = new Campo(QStringLiteral("medico"), QStringLiteral("Médico"));
    m_cedula = new Campo(QStringLiteral("cedula"), QStringLiteral("Cédula profesional"));
    m_cedula->edicion()->setInputMethodHints(Qt::ImhDigitsOnly);
    // A licence number has 5 to 10 digits, and may be scanned; a longer code is a product's, refused here.
    m_cedula->aceptarCodigos(10);
    m_especialidad = new Campo(QStringLiteral("especialidad"), QStringLiteral("Especialidad (opcional)"));
    m_paciente = new Campo(QStringLiteral("paciente"),
                           antibiotico ? QStringLiteral("Paciente") : QStringLiteral("Paciente (opcional)"));
    limitarAColumna<db::VentasTable>(m_medico, "recetaMedico");
    limitarAColumna<db::VentasTable>(m_cedula, "recetaCedula");
    limitarAColumna<db::VentasTable>(m_especialidad, "recetaEspecialidad");
    limitarAColumna<db::VentasTable>(m_paciente, "recetaPaciente");
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("error"));
    hacerTextoError(m_error);
    m_error->hide();
    for (auto* c : {m_medico, m_cedula, m_especialidad, m_paciente}) {
        contenido()->addWidget(c);
    }
    contenido()->addWidget(m_error);
    contenido()->addStretch(1);

    connect(agregarBoton(QStringLiteral("cancelar"), QStringLiteral("Cancelar"), false), &QPushButton::clicked, this,
            &QDialog::reject);
    // The dialog's action, at the right of "Cancelar" as in every dialog; not the default button (a row's "no" role
    // stands there without the box making it the default): Enter moves from field to field and, in the patient's,
    // continues.
    auto* seguir = botones()->addButton(QStringLiteral("Continuar al cobro"), QDialogButtonBox::NoRole);
    seguir->setObjectName(QStringLiteral("continuar"));
    // A push button in a QDialog is auto-default unless told otherwise, and Enter in a field could
    // then press it.
    seguir->setAutoDefault(false);
    hacerBotonPrincipal(seguir);
    connect(seguir, &QPushButton::clicked, this, &DialogoReceta::continuar);
    const QList<Campo*> orden{m_medico, m_cedula, m_especialidad, m_paciente};
    // Stops one short of the end: with four fields, i runs from 0 to 2 and links each field to the
    // next. Enter in the patient's field is connected on its own below.
    for (int i = 0; i + 1 < orden.size(); ++i) {
        connect(orden[i]->edicion(), &QLineEdit::returnPressed, orden[i + 1]->edicion(),
                qOverload<>(&QWidget::setFocus));
    }
    connect(m_paciente->edicion(), &QLineEdit::returnPressed, this, &DialogoReceta::continuar);
    m_medico->edicion()->setFocus();
}

void DialogoReceta::continuar() {
    static const QRegularExpression cedulaValida(QStringLiteral("^[0-9]{5,10}$"));
    std::optional<QString> error;
    Campo* donde = nullptr;
    // One failure is reported at a time, in field order. With an empty doctor and the licence
    // 1234, the doctor is asked for first, and only the next attempt reports the four digits.
    if (m_medico->texto().trimmed().isEmpty()) {
        error = QStringLiteral("Escribe el nombre del médico");
        donde = m_medico;
    } else if (!cedulaValida.match(m_cedula->texto().trimmed()).hasMatch()) {
        error = QStringLiteral("La cédula profesional debe tener de 5 a 10 dígitos");
        donde = m_cedula;
    } else if (m_antibiotico && m_paciente->texto().trimmed().isEmpty()) {
        error = QStringLiteral("Para antibióticos escribe el paciente");
        donde = m_paciente;
    }
    // error and donde are set together in each branch, so donde is not null in here.
    if (error) {
        m_error->setText(*error);
        m_error->show();
        desplazamiento()->ensureWidgetVisible(m_error);
        donde->edicion()->setFocus();
        return;
    }
    // The checks look at trimmed copies, while the Receta takes the texts as typed. It must be
    // filled before accept(), which emits finished and so runs pedirReceta's handler.
    m_receta = Receta{.medico = m_medico->texto(),
                      .cedula = m_cedula->texto(),
                      .especialidad = m_especialidad->texto(),
                      .paciente = m_paciente->texto()};
    accept();
}

QFuture<std::optional<Receta>> pedirReceta(QWidget* desde, FormaReceta forma) {
    if (forma == FormaReceta::ninguna) {
        return listo(std::optional<Receta>(Receta{}));
    }
    auto promesa = nuevaPromesa<std::optional<Receta>>();
    auto* dialogo = new DialogoReceta(forma == FormaReceta::antibiotico, desde);
    // Accepting and rejecting both end in finished, so either way the future gets its value. The
    // lambda keeps its own copy of the promise pointer, since this function returns while the
    // dialog is still open.
    QObject::connect(dialogo, &QDialog::finished, dialogo, [promesa, dialogo](int resultado) {
        cumplir(*promesa, resultado == QDialog::Accepted ? dialogo->receta() : std::optional<Receta>());
    });
    dialogo->open();
    return promesa->future();
}

} // namespace pos::app
