/*
 * Draws the PIN login and runs one attempt at a time. Digits come from the keyboard or from the
 * on-screen keys into the same field, and Enter or the OK key hands its text to the state. From
 * then until the answer arrives the page is busy: keys are disabled, the field is read-only and
 * new attempts are ignored. Success, a wrong PIN and a failure all end in the same method, which
 * frees the page, sets or clears the message and empties the field.
 */
#include "pantallas/entrar/pantalla_entrar.h"

#include "estado/estado.h"
#include "tema.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace pos::app {

namespace {

// The field's validator repeats this limit in its pattern, so the two must change together. The
// minimum is checked only when an attempt starts.
constexpr int kLargoMaximo = 8;
constexpr int kLargoMinimo = 4;
const QString kBorrar = QStringLiteral("⌫");
const QString kOk = QStringLiteral("OK");

// Every character of the PIN field is drawn as "•", whatever the style would use; everything else as the till's style
// draws it.
class EstiloPin : public QProxyStyle {
public:
    // QProxyStyle takes ownership of the style it is given, so the base style goes away with this
    // one.
    EstiloPin() : QProxyStyle(nuevoEstiloCaja()) {}

    int styleHint(StyleHint hint, const QStyleOption* opcion, const QWidget* widget,
                  QStyleHintReturn* retorno) const override {
        if (hint == SH_LineEdit_PasswordCharacter) {
            return 0x2022;
        }
        if (hint == SH_LineEdit_PasswordMaskDelay) {
            return 0; // not even the last digit shows for a moment
        }
        return QProxyStyle::styleHint(hint, opcion, widget, retorno);
    }
};

// Gives each key a stable object name: the two symbol keys get a word, a digit is appended as it
// is, so "7" becomes "teclaSiete" in no case but "tecla7".
QString nombreTecla(const QString& tecla) {
    if (tecla == kBorrar) {
        return QStringLiteral("teclaBorrar");
    }
    if (tecla == kOk) {
        return QStringLiteral("teclaOk");
    }
    return QStringLiteral("tecla") + tecla;
}

} // namespace

QLineEdit* nuevoCampoPin(QWidget* padre) {
    auto* pin = new QLineEdit(padre);
    auto* estilo = new EstiloPin;
    // A widget does not own the style set on it; the field as parent is what deletes this one.
    estilo->setParent(pin);
    pin->setStyle(estilo);
    pin->setObjectName(QStringLiteral("pin"));
    pin->setEchoMode(QLineEdit::Password);
    pin->setMaxLength(kLargoMaximo);
    // The pattern also accepts the empty text, so the field can be cleared, and it refuses a
    // letter as it is typed or pasted.
    pin->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), pin));
    pin->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    pin->setAlignment(Qt::AlignCenter);
    pin->setContextMenuPolicy(Qt::NoContextMenu);
    QFont grande = fuenteEscalada(pin, 1.8);
    grande.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    pin->setFont(grande);
    pin->setMinimumHeight(56);
    return pin;
}

PantallaEntrar::PantallaEntrar(EstadoApp& estado, QWidget* padre)
    : QWidget(padre), m_estado(estado), m_negocio(new QLabel(this)), m_pin(nuevoCampoPin(this)),
      m_error(new QLabel(this)) {
    setObjectName(QStringLiteral("entrar"));

    m_negocio->setObjectName(QStringLiteral("nombreNegocio"));
    m_negocio->setAlignment(Qt::AlignCenter);
    hacerTitulo(m_negocio, 1.8);

    auto* indicacion = new QLabel(QStringLiteral("Escribe tu PIN"), this);
    indicacion->setObjectName(QStringLiteral("indicacion"));
    indicacion->setAlignment(Qt::AlignCenter);

    connect(m_pin, &QLineEdit::returnPressed, this, &PantallaEntrar::entrar);

    m_error->setObjectName(QStringLiteral("errorPin"));
    m_error->setAlignment(Qt::AlignCenter);
    hacerTextoError(m_error);
    // The line keeps its room while empty: the keypad does not move under the finger when a message shows.
    m_error->setMinimumHeight(m_error->fontMetrics().height());

    QGridLayout* teclado = armarTeclado();

    // A column of 300 logical pixels in the middle of the window.
    auto* columna = new QWidget(this);
    columna->setFixedWidth(300);
    auto* capaColumna = new QVBoxLayout(columna);
    capaColumna->setContentsMargins(0, 0, 0, 0);
    capaColumna->setSpacing(12);
    capaColumna->addWidget(m_negocio);
    capaColumna->addWidget(indicacion);
    capaColumna->addSpacing(4);
    capaColumna->addWidget(m_pin);
    capaColumna->addWidget(m_error);
    capaColumna->addSpacing(8);
    capaColumna->addLayout(teclado);

    auto* fila = new QHBoxLayout;
    fila->addStretch();
    fila->addWidget(columna);
    fila->addStretch();
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(16, 16, 16, 16);
    capa->addStretch();
    capa->addLayout(fila);
    capa->addStretch();

    // Focus given to the page lands in the PIN field.
    setFocusProxy(m_pin);
    // The signals only tell of later changes, so the name is also read once directly below.
    for (auto senal : {&EstadoApp::ajustesCambio, &EstadoApp::cargaCambio}) {
        connect(&m_estado, senal, this, [this] { actualizar(); });
    }
    actualizar();
}

// The keypad, three keys a row: the digits, "⌫" and "OK".
QGridLayout* PantallaEntrar::armarTeclado() {
    auto* teclado = new QGridLayout;
    teclado->setSpacing(8);
    const QStringList teclas{QStringLiteral("1"), QStringLiteral("2"),
                             QStringLiteral("3"), QStringLiteral("4"),
                             QStringLiteral("5"), QStringLiteral("6"),
                             QStringLiteral("7"), QStringLiteral("8"),
                             QStringLiteral("9"), kBorrar,
                             QStringLiteral("0"), kOk};
    const QFont fuenteTecla = fuenteEscalada(this, 1.4);
    for (int i = 0; i < teclas.size(); ++i) {
        auto* boton = new QPushButton(teclas[i], this);
        boton->setObjectName(nombreTecla(teclas[i]));
        boton->setFont(fuenteTecla);
        boton->setMinimumHeight(56);
        boton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The keypad never takes the keyboard from the field.
        boton->setFocusPolicy(Qt::NoFocus);
        if (teclas[i] == kBorrar) {
            boton->setToolTip(QStringLiteral("Borrar"));
        } else if (teclas[i] == kOk) {
            hacerBotonPrincipal(boton);
            // Set again after the main button styling, so that OK keeps the size of the other keys
            // whatever that call does to the font.
            boton->setFont(fuenteTecla);
        }
        // The key's text is captured by copy because the list is local and is gone by the time a
        // key is pressed.
        connect(boton, &QPushButton::clicked, this, [this, t = teclas[i]] { tecla(t); });
        // Row and column follow from the position in the list: "0" is at index 10, so it falls in
        // row 3, column 1, between "⌫" and "OK".
        teclado->addWidget(boton, i / 3, i % 3);
        m_teclas.append(boton);
    }
    return teclado;
}

void PantallaEntrar::actualizar() {
    const QString& nombre = m_estado.nombreNegocio();
    // A name of nothing but spaces counts as missing and gives way to the built-in title;
    // otherwise the name is shown untrimmed.
    m_negocio->setText(nombre.trimmed().isEmpty() ? QStringLiteral("Quorvel POS") : nombre);
}

void PantallaEntrar::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    // Done on every show, so typing works at once each time the page comes back.
    m_pin->setFocus(Qt::OtherFocusReason);
}

void PantallaEntrar::tecla(const QString& tecla) {
    if (m_ocupado) {
        return;
    }
    if (tecla == kBorrar) {
        if (!m_pin->text().isEmpty()) {
            m_pin->backspace();
        }
    } else if (tecla == kOk) {
        entrar();
    } else if (m_pin->text().size() < kLargoMaximo) {
        // Drops any selection and moves to the end, so a tapped digit is appended instead of
        // replacing selected digits or landing in the middle.
        m_pin->end(false);
        m_pin->insert(tecla);
    }
}

void PantallaEntrar::entrar() {
    // A PIN that is too short is ignored without a message and stays in the field, so the person
    // can go on typing.
    if (m_ocupado || m_pin->text().size() < kLargoMinimo) {
        return;
    }
    // Marked busy before the state is asked, so a second Enter or tap meanwhile returns at the
    // check above. Each of the two endings below must reach terminarIntento, or the page would
    // stay locked.
    ponerOcupado(true);
    entregar(
        m_estado.entrar(m_pin->text()), this,
        [this](bool encontrado) {
            // No error means success, and nothing here changes the page shown.
            terminarIntento(encontrado ? std::nullopt : std::optional<QString>(QStringLiteral("PIN incorrecto")));
        },
        // Any other failure (the database refused, say) is shown the same way and leaves the keypad usable.
        [this](std::exception_ptr error) { terminarIntento(mensajeError(error)); });
}

void PantallaEntrar::terminarIntento(const std::optional<QString>& error) {
    ponerOcupado(false);
    // Without an error the text becomes empty, which also wipes the message of an earlier attempt.
    m_error->setText(error.value_or(QString()));
    m_pin->clear();
    m_pin->setFocus(Qt::OtherFocusReason);
}

void PantallaEntrar::ponerOcupado(bool ocupado) {
    m_ocupado = ocupado;
    for (QPushButton* boton : std::as_const(m_teclas)) {
        boton->setEnabled(!ocupado);
    }
    // Read-only instead of disabled, because a disabled field would lose the keyboard focus.
    m_pin->setReadOnly(ocupado);
}

} // namespace pos::app
