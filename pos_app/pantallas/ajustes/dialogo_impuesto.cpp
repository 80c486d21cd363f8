/*
 * Edits the store's additional tax: whether it is charged, its name and its rate. The rate is kept
 * in basis points, and a pair of functions converts it to and from the text of the percentage
 * field. The dialog fills its fields from the state when built; guardar reads them back, hands the
 * new values to the state and closes only once the save has succeeded. A failure is shown inside
 * the dialog, which stays open with what was typed.
 */
#include "pantallas/ajustes/dialogo_impuesto.h"

#include "estado/estado.h"
#include "pantallas/configuracion/interruptor.h"
#include "servicios/impuesto_adicional.h"
#include "widgets/campo_texto.h"
#include "widgets/campos.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/paginas.h"
#include "widgets/texto_decimal.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace pos::app {

namespace {

// A rate this far out is far above any the store accepts; it is kept that far, never wrapped around.
constexpr qint64 kFueraDeRango = 100'000'000;

} // namespace

// An empty field, or one with nothing but "%", means a rate of 0, while text that cannot be read
// as a number gives nullopt, so the caller can tell the two apart. The "%" is removed only for the
// emptiness test; the number is read from the original text.
std::optional<int> puntosBaseDeTexto(const QString& texto) {
    QString t = texto;
    t.remove(QLatin1Char('%'));
    if (t.trimmed().isEmpty()) {
        return 0;
    }
    const std::optional<qint64> centesimas = centesimasDeCampo(texto);
    if (!centesimas) {
        return std::nullopt;
    }
    // Clamping comes before the narrowing to int. Without it a huge entry could wrap into a
    // believable rate: 4294967596 would become 300, which is 3%.
    return static_cast<int>(std::clamp(*centesimas, -kFueraDeRango, kFueraDeRango));
}

// Writes basis points as a percentage without needless zeros: 300 gives "3", 1650 gives "16.5" and
// 825 gives "8.25". Zero gives an empty text, which puntosBaseDeTexto reads back as 0.
QString textoDePuntosBase(int puntosBase) {
    if (puntosBase == 0) {
        return QString();
    }
    // The sign is kept apart because integer division loses it below one percent: -50 / 100 is 0,
    // yet the text must be "-0.5".
    const QString signo = puntosBase < 0 ? QStringLiteral("-") : QString();
    const int absoluto = std::abs(puntosBase);
    const int entero = absoluto / 100;
    const int centesimas = absoluto % 100;
    QString texto = signo + QString::number(entero);
    if (centesimas % 10 == 0 && centesimas != 0) {
        texto += QLatin1Char('.') + QString::number(centesimas / 10);
    } else if (centesimas != 0) {
        // Padded to two digits: 305 leaves 5 hundredths and must read "3.05", as "3.5" would mean
        // 350.
        texto += QLatin1Char('.') + QStringLiteral("%1").arg(centesimas, 2, 10, QLatin1Char('0'));
    }
    return texto;
}

DialogoImpuesto::DialogoImpuesto(QWidget* padre, EstadoApp& estado)
    : QDialog(padre), m_estado(estado),
      m_cobrar(new Interruptor(QStringLiteral("cobrar"), QStringLiteral("Cobrarlo"),
                               QStringLiteral("Apágalo para dejar de cobrarlo sin borrar nada"))),
      m_nombre(new Campo(QStringLiteral("nombre"), QStringLiteral("Nombre"))),
      m_porcentaje(new Campo(QStringLiteral("porcentaje"), QStringLiteral("Porcentaje"))), m_error(new QLabel) {
    enterAvanzaHastaElUltimo(this);
    setObjectName(QStringLiteral("dialogoImpuesto"));
    setWindowTitle(QStringLiteral("Impuesto adicional"));
    // The dialog is opened without blocking and no one else keeps it, so it frees itself on
    // closing.
    setAttribute(Qt::WA_DeleteOnClose);

    const ImpuestoAdicional& actual = m_estado.impuestoAdicional();
    m_cobrar->ponerActivo(actual.activo);
    m_nombre->ponerTexto(actual.nombre);
    m_nombre->edicion()->setPlaceholderText(QStringLiteral("Impuesto local"));
    m_nombre->edicion()->setMaxLength(80);
    m_porcentaje->ponerTexto(textoDePuntosBase(actual.tasaPb));
    m_porcentaje->edicion()->ponerSufijo(QStringLiteral("%"));
    m_porcentaje->edicion()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_porcentaje->edicion()->setMaxLength(20);
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setWordWrap(true);
    hacerTextoError(m_error);
    m_error->hide();

    auto* titulo = new QLabel(windowTitle());
    titulo->setObjectName(QStringLiteral("titulo"));
    titulo->setFont(fuenteEscalada(titulo, 1.3, true));
    auto* explicacion = new QLabel(
        QStringLiteral("Un impuesto propio (por ejemplo, un impuesto local) que se suma encima del precio al cobrar, "
                       "solo en los productos que marques con su casilla. Sale en el ticket."));
    explicacion->setObjectName(QStringLiteral("explicacion"));
    explicacion->setWordWrap(true);

    auto* contenido = new QWidget;
    auto* capaContenido = new QVBoxLayout(contenido);
    capaContenido->setContentsMargins(0, 0, 0, 0);
    capaContenido->setSpacing(12);
    capaContenido->addWidget(explicacion);
    capaContenido->addWidget(m_cobrar);
    capaContenido->addWidget(m_nombre);
    capaContenido->addWidget(m_porcentaje);
    capaContenido->addWidget(m_error);
    capaContenido->addStretch();

    const auto botones = nuevosBotonesGuardar(this, [this] { guardar(); });
    m_guardar = botones.guardar;

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(20, 16, 20, 16);
    capa->setSpacing(12);
    capa->addWidget(titulo);
    // The fields scroll and take the spare height, so the title and the buttons stay in view in a
    // low window.
    capa->addWidget(nuevoDesplazable(contenido), 1);
    capa->addWidget(botones.caja);
    setMinimumWidth(std::min(420, padre ? padre->window()->width() - 24 : 420));
}

void DialogoImpuesto::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    // The focus is set on each showing, so typing starts in the name and not on the switch above
    // it.
    m_nombre->edicion()->setFocus(Qt::OtherFocusReason);
}

void DialogoImpuesto::guardar() {
    // The disabled button doubles as the mark of a save under way, so a second call that arrives
    // by another route than a click does not send the tax twice.
    if (!m_guardar->isEnabled()) {
        return;
    }
    // Only the readability of the percentage is checked here. A rate that is too high goes on to
    // the save, and a refusal comes back through the failure handler.
    const std::optional<int> puntos = puntosBaseDeTexto(m_porcentaje->texto());
    if (!puntos) {
        m_error->setText(QStringLiteral("Escribe el porcentaje, por ejemplo 3"));
        m_error->show();
        return;
    }
    ImpuestoAdicional impuesto;
    impuesto.activo = m_cobrar->activo();
    impuesto.nombre = m_nombre->texto();
    impuesto.tasaPb = *puntos;
    // Disabled before the save is handed over and enabled again only on failure, so the user can
    // correct the values and retry. On success the dialog closes.
    m_guardar->setEnabled(false);
    entregar(
        m_estado.guardarImpuestoAdicional(impuesto), this, [this] { accept(); },
        [this](std::exception_ptr fallo) {
            m_guardar->setEnabled(true);
            m_error->setText(mensajeError(fallo));
            m_error->show();
        });
}

void editarImpuestoAdicional(QWidget* desde, EstadoApp& estado) {
    auto* dialogo = new DialogoImpuesto(desde, estado);
    dialogo->open();
}

} // namespace pos::app
