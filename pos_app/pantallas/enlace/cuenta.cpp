/*
 * Builds the page where a till's user creates a cloud account or signs in to one, and runs the
 * three calls behind it: sign up, sign in and the password reset mail. One flag, m_registro, holds
 * the mode; ponerModo changes it and refrescar derives the texts and visible fields from it and
 * from ocupada(). The main button and Enter in the password both reach continuar, which picks the
 * call by that flag. A successful sign-in is not handled there: the page closes when the state
 * announces an account change and an account is present.
 */
#include "pantallas/enlace/cuenta.h"

#include "estado/estado.h"
#include "widgets/boton_icono.h"
#include "widgets/campos.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/paginas.h"
#include "widgets/segmentos.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace pos::app {

namespace {

// These ids are both what the selector is filled with and what its signal is compared against. A
// value other than kRegistro counts as sign-in.
const QString kRegistro = QStringLiteral("registro");
const QString kEntrar = QStringLiteral("entrar");

} // namespace

// The explanation, the password label and the main button start with empty texts because they
// depend on the mode. The ponerModo(true) at the end of the constructor fills them in, so it has
// to run after the widgets exist.
PantallaCuenta::PantallaCuenta(EstadoApp& estado, QWidget* padre)
    : PaginaEnlace(QStringLiteral("cuenta"), QStringLiteral("Tu cuenta"), 440, padre), m_estado(estado),
      m_explicacion(parrafoEnlace(QStringLiteral("explicacion"), {})),
      m_modo(new EleccionSegmentada(QStringLiteral("modo"))),
      m_nombre(new Campo(QStringLiteral("nombre"), QStringLiteral("Tu nombre o el de tu negocio"))),
      m_correo(new Campo(QStringLiteral("correo"), QStringLiteral("Correo"))),
      m_password(new Campo(QStringLiteral("password"), {})), m_error(lineaError(QStringLiteral("error"))),
      m_info(parrafoEnlace(QStringLiteral("info"), {})),
      m_principal(botonConIcono(QStringLiteral("continuar"), {}, Icono::persona, true)),
      m_olvide(new QPushButton(QStringLiteral("Olvidé mi contraseña"))) {
    quitarCabecera();
    m_explicacion->setAlignment(Qt::AlignHCenter);
    m_modo->agregar(kRegistro, QStringLiteral("Crear cuenta"));
    m_modo->agregar(kEntrar, QStringLiteral("Ya tengo cuenta"));
    connect(m_modo, &EleccionSegmentada::elegido, this,
            [this](const QString& valor) { ponerModo(valor == kRegistro); });
    // The hints only steer input methods such as an on-screen keyboard. They do not validate the
    // address.
    m_correo->edicion()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_password->edicion()->setEchoMode(QLineEdit::Password);
    // setInputMethodHints replaces the whole set of hints, so the ones that go with a hidden text
    // are listed here in full.
    m_password->edicion()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                               Qt::ImhNoAutoUppercase);
    m_password->edicion()->setContextMenuPolicy(Qt::NoContextMenu);
    // Enter goes on to the next field, and in the password acts as the main button.
    connect(m_nombre->edicion(), &QLineEdit::returnPressed, this, [this] { m_correo->edicion()->setFocus(); });
    connect(m_correo->edicion(), &QLineEdit::returnPressed, this, [this] { m_password->edicion()->setFocus(); });
    connect(m_password->edicion(), &QLineEdit::returnPressed, this, [this] { continuar(); });
    m_info->hide();
    connect(m_principal, &QPushButton::clicked, this, [this] { continuar(); });
    m_olvide->setObjectName(QStringLiteral("olvide"));
    m_olvide->setFlat(true);
    m_olvide->setAutoDefault(false);
    m_olvide->setCursor(Qt::PointingHandCursor);
    connect(m_olvide, &QPushButton::clicked, this, [this] { olvide(); });
    auto* ahoraNo = new QPushButton(QStringLiteral("Ahora no"));
    ahoraNo->setObjectName(QStringLiteral("ahoraNo"));
    ahoraNo->setFlat(true);
    ahoraNo->setAutoDefault(false);
    ahoraNo->setCursor(Qt::PointingHandCursor);
    connect(ahoraNo, &QPushButton::clicked, this, [this] { volver(); });

    auto* logo = new QLabel;
    logo->setFixedSize(56, 56);
    // A pixmap keeps the colour it was painted with, so the drawing sits in the theme callback,
    // where it can be repeated with the current palette.
    seguirTema(logo, [logo] { logo->setPixmap(icono(Icono::empresa, colorPrimario(logo->palette())).pixmap(56, 56)); });
    auto* titulo = encabezadoEnlace(QStringLiteral("bienvenida"), QStringLiteral("Bienvenido a Quorvel POS"), 1.5);
    titulo->setAlignment(Qt::AlignHCenter);
    auto* internet = parrafoEnlace(QStringLiteral("internet"),
                                   QStringLiteral("Se necesita internet solo esta vez. Después Quorvel POS vende sin "
                                                  "internet."));
    hacerTextoSecundario(internet);
    internet->setAlignment(Qt::AlignHCenter);

    QVBoxLayout* capa = columna();
    capa->addSpacing(12);
    capa->addWidget(logo, 0, Qt::AlignHCenter);
    capa->addWidget(titulo);
    capa->addWidget(m_explicacion);
    capa->addWidget(m_modo, 0, Qt::AlignHCenter);
    // The casts give the elements one common type, which a braced list in a range-for needs. The
    // order here is the order on the page.
    for (QWidget* w :
         {static_cast<QWidget*>(m_nombre), static_cast<QWidget*>(m_correo), static_cast<QWidget*>(m_password),
          static_cast<QWidget*>(m_error), static_cast<QWidget*>(m_info)}) {
        capa->addWidget(w);
    }
    capa->addWidget(m_principal);
    capa->addWidget(m_olvide, 0, Qt::AlignHCenter);
    capa->addWidget(internet);
    capa->addWidget(ahoraNo, 0, Qt::AlignHCenter);

    // Once an account is signed in on this till there is nothing left to do here.
    connect(&m_estado, &EstadoApp::cuentaCambio, this, [this] {
        // The signal alone does not say that someone signed in, so the state is asked. Without an
        // account the page stays open.
        if (m_estado.tieneCuenta()) {
            volver();
        }
    });
    ponerModo(true);
}

// m_registro is set first because refrescar reads it, and refrescar runs before the focus moves
// because it is what shows the name field again. With false, for example, the name field hides,
// the password label becomes "Contraseña", the button reads "Entrar" and the cursor goes to the
// mail field.
void PantallaCuenta::ponerModo(bool registro) {
    m_registro = registro;
    m_modo->elegir(registro ? kRegistro : kEntrar);
    ponerTextoOpcional(m_error, std::nullopt);
    refrescar();
    (registro ? m_nombre : m_correo)->edicion()->setFocus(Qt::OtherFocusReason);
    // Focus given to the page as a whole lands in the first field of the current mode. The proxy
    // has to follow each change of mode, or it would point at the hidden name field after
    // switching to sign-in.
    setFocusProxy((registro ? m_nombre : m_correo)->edicion());
}

void PantallaCuenta::refrescar() {
    m_explicacion->setText(m_registro ? QStringLiteral("Crea tu cuenta: con ella puedes pasar tu negocio a la nube "
                                                       "cuando quieras.")
                                      : QStringLiteral("Entra con el correo y la contraseña de tu cuenta."));
    m_nombre->setVisible(m_registro);
    // Relies on Campo holding a QLabel with the object name "etiqueta"; renaming it there means
    // changing it here too. The minimum of 8 is only announced by this text: continuar passes the
    // password on at any length.
    m_password->findChild<QLabel*>(QStringLiteral("etiqueta"))
        ->setText(m_registro ? QStringLiteral("Contraseña (mínimo 8 caracteres)") : QStringLiteral("Contraseña"));
    // Being busy wins over the mode: the button is disabled and reads "Un momento…" in both, and
    // gets its usual text back on the next refrescar with ocupada() false.
    m_principal->setEnabled(!ocupada());
    m_principal->setText(ocupada()    ? QStringLiteral("Un momento…")
                         : m_registro ? QStringLiteral("Crear cuenta")
                                      : QStringLiteral("Entrar"));
    m_olvide->setVisible(!m_registro);
}

void PantallaCuenta::continuar() {
    // A disabled button does not stop Enter in the password field, which calls this method
    // directly. This test keeps that from starting a second request.
    if (ocupada()) {
        return;
    }
    ponerTextoOpcional(m_info, std::nullopt);
    correr(
        [this] {
            // All the arguments are texts, so the compiler would not notice a swap: the mail goes
            // first, then the name, then the password. In sign-in mode a name typed earlier stays
            // in its hidden field and is not sent.
            return m_registro ? m_estado.registrarCuenta(m_correo->texto(), m_nombre->texto(), m_password->texto())
                              : m_estado.entrarCuenta(m_correo->texto(), m_password->texto());
        },
        m_error);
}

void PantallaCuenta::olvide() {
    const QString correo = m_correo->texto();
    // Only the presence of "@" is checked: "ana" is stopped here without a request, while "ana@"
    // goes through. This exit emits terminada as well, so a listener hears the end of the action
    // on all three ways out.
    if (!correo.contains(QLatin1Char('@'))) {
        ponerTextoOpcional(m_error, QStringLiteral("Escribe tu correo arriba y vuelve a tocar «Olvidé mi contraseña»"));
        emit terminada();
        return;
    }
    entregar(
        m_estado.olvideContrasena(correo), this,
        [this] {
            // The wording is conditional on purpose of meaning: a call that succeeds does not tell
            // the user whether the address has an account.
            ponerTextoOpcional(m_info, QStringLiteral("Si el correo tiene cuenta, te enviamos una liga para elegir una "
                                                      "contraseña nueva."));
            emit terminada();
        },
        [this](std::exception_ptr e) {
            ponerTextoOpcional(m_error, mensajeError(e));
            emit terminada();
        });
}

void abrirPantallaCuenta(QWidget* desde, EstadoApp& estado) {
    abrirPagina(desde, new PantallaCuenta(estado));
}

} // namespace pos::app
