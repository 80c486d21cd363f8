/*
 * Keeps the update bar in step with the application state. The state's signal runs actualizar(),
 * which decides whether the bar shows, fills the label when the version changes and then calls
 * acomodar() to place the buttons. acomodar() also runs on every resize, because the choice
 * between one row and two depends on the bar's width. The buttons change nothing here themselves:
 * they call the state or the update dialog, and the bar hides only when actualizar() runs again.
 */
#include "pantallas/principal/aviso_actualizacion.h"

#include "actualizaciones/actualizaciones.h"
#include "dialogos/actualizar_ahora.h"
#include "estado/estado.h"
#include "tema.h"
#include "widgets/estilo.h"
#include "widgets/iconos.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace pos::app {

namespace {

const QString kPrefijo = QStringLiteral("Hay una versión nueva de Quorvel POS: ");
constexpr int kMargenH = 16;
constexpr int kEspacio = 12;

} // namespace

AvisoActualizacion::AvisoActualizacion(EstadoApp& estado, QWidget* padre)
    : QFrame(padre), m_estado(estado), m_capa(new QGridLayout(this)), m_icono(new QLabel), m_texto(new QLabel),
      m_botones(new QWidget), m_despues(new QPushButton(QStringLiteral("Después"))),
      m_actualizar(new QPushButton(QStringLiteral("Actualizar"))) {
    setObjectName(QStringLiteral("avisoActualizacion"));
    m_icono->setObjectName(QStringLiteral("icono"));
    m_texto->setObjectName(QStringLiteral("textoAviso"));
    // Rich text lets a single label show the version semi-bold, so whatever goes into it has to be
    // HTML-escaped, as actualizar() does.
    m_texto->setTextFormat(Qt::RichText);
    m_texto->setWordWrap(true);
    m_despues->setObjectName(QStringLiteral("despues"));
    m_despues->setFlat(true);
    m_actualizar->setObjectName(QStringLiteral("actualizar"));
    m_actualizar->setFont(fuenteEscalada(m_actualizar, 1.0, true));
    for (QPushButton* b : {m_despues, m_actualizar}) {
        b->setMinimumHeight(36);
        b->setAutoDefault(false);
    }
    auto* filaBotones = new QHBoxLayout(m_botones);
    filaBotones->setContentsMargins(0, 0, 0, 0);
    filaBotones->setSpacing(8);
    filaBotones->addWidget(m_despues);
    filaBotones->addWidget(m_actualizar);

    m_capa->setContentsMargins(kMargenH, 8, kMargenH, 8);
    m_capa->setHorizontalSpacing(kEspacio);
    m_capa->setVerticalSpacing(4);
    m_capa->addWidget(m_icono, 0, 0, Qt::AlignVCenter);
    m_capa->addWidget(m_texto, 0, 1);
    m_capa->setColumnStretch(1, 1);
    m_capa->addWidget(m_botones, 0, 2, Qt::AlignVCenter);

    // Text and buttons in the colours that stand on the primary colour, following the theme.
    m_actualizar->setProperty(kPropiedadBotonLleno, true);
    seguirTema(this, [this] {
        // The palette is read inside the callback rather than captured, so each run takes the
        // colours in force at that moment.
        const QPalette app = QApplication::palette();
        const QColor sobre = app.color(QPalette::HighlightedText);
        const QColor primario = colorPrimario(app);
        m_icono->setPixmap(icono(Icono::respaldo, sobre).pixmap(24, 24));
        QPalette p = m_texto->palette();
        p.setColor(QPalette::WindowText, sobre);
        m_texto->setPalette(p);
        QPalette d = m_despues->palette();
        d.setColor(QPalette::ButtonText, sobre);
        m_despues->setPalette(d);
        QPalette a = m_actualizar->palette();
        // The filled button is inverted against the bar: its face takes the text colour and its
        // text the primary colour. The Disabled group is left as it was.
        for (auto grupo : {QPalette::Active, QPalette::Inactive}) {
            a.setColor(grupo, QPalette::Button, sobre);
            a.setColor(grupo, QPalette::ButtonText, primario);
        }
        m_actualizar->setPalette(a);
    });

    connect(m_despues, &QPushButton::clicked, this, [this] { m_estado.posponerActualizacion(); });
    connect(m_actualizar, &QPushButton::clicked, this, [this] { actualizarAhora(this, m_estado); });
    connect(&m_estado, &EstadoApp::actualizacionCambio, this, [this] { actualizar(); });
    // The signal only tells of later changes, so the state at construction is read here.
    actualizar();
}

QString AvisoActualizacion::texto() const {
    // Built from m_version because the label's own text carries markup. Until a version has been
    // shown, this is the prefix alone.
    return kPrefijo + m_version;
}

void AvisoActualizacion::actualizar() {
    const auto& version = m_estado.versionNueva();
    const bool mostrar = version && !m_estado.actualizacionPospuesta();
    // m_version keeps the last version shown even while the bar is hidden, so showing the same one
    // again needs no new text.
    if (mostrar && version->version != m_version) {
        m_version = version->version;
        m_texto->setText(kPrefijo.toHtmlEscaped() + QStringLiteral("<span style=\"font-weight:600\">") +
                         m_version.toHtmlEscaped() + QStringLiteral("</span>"));
        // A longer or shorter version can change whether everything fits without any resize event,
        // so the arrangement is checked here too.
        acomodar();
    }
    setVisible(mostrar);
}

void AvisoActualizacion::acomodar() {
    // One line when icon, the whole text and both buttons fit side by side; the buttons under the text otherwise.
    const QFontMetrics normal(m_texto->font());
    QFont seminegrita = m_texto->font();
    seminegrita.setWeight(QFont::DemiBold);
    // The two parts are measured in their own weights, as the label draws them, with 4 pixels to
    // spare.
    const int texto = normal.horizontalAdvance(kPrefijo) + QFontMetrics(seminegrita).horizontalAdvance(m_version) + 4;
    // With a text of 300 and buttons of 200 this is 32 + 24 + 12 + 300 + 12 + 200 = 580: a bar 580
    // wide keeps one row, one of 579 puts the buttons below.
    const int necesario = 2 * kMargenH + 24 + kEspacio + texto + kEspacio + m_botones->sizeHint().width();
    const bool debajo = width() < necesario;
    // Most resizes do not cross the limit, and the layout is then left untouched.
    if (debajo == m_debajo && m_capa->indexOf(m_botones) >= 0) {
        return;
    }
    m_debajo = debajo;
    // The buttons must leave their old cell before they get a new one. They stay children of the
    // bar, so only their position changes.
    m_capa->removeWidget(m_botones);
    if (debajo) {
        m_capa->addWidget(m_botones, 1, 1, 1, 2, Qt::AlignRight);
    } else {
        m_capa->addWidget(m_botones, 0, 2, Qt::AlignVCenter);
    }
}

void AvisoActualizacion::resizeEvent(QResizeEvent* evento) {
    QFrame::resizeEvent(evento);
    acomodar();
}

void AvisoActualizacion::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), colorPrimario(QApplication::palette()));
}

} // namespace pos::app
