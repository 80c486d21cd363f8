/*
 * Shows the signed-in account with its actions: resend the confirmation mail, sign out on this
 * till, and delete the account after a dialog has asked for the password. The page first paints
 * what the state already knows, then stores the profile or its error in a member and paints again
 * through actualizar. The actions deliver their outcome through entregar; a failure is written to
 * the shared message line, while signing out or deleting closes the whole stack of pages.
 */
#include "pantallas/enlace/mi_cuenta.h"

#include "estado/estado.h"
#include "widgets/boton_icono.h"
#include "widgets/campos.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/paginas.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos::app {

// ---- DialogoBorrarCuenta ----

DialogoBorrarCuenta::DialogoBorrarCuenta(QWidget* padre, std::function<void(QString)> alBorrar)
    : QDialog(padre),
      m_password(new Campo(QStringLiteral("password"), QStringLiteral("Escribe tu contraseña para confirmar"))) {
    setObjectName(QStringLiteral("dialogoBorrarCuenta"));
    setWindowTitle(QStringLiteral("Borrar mi cuenta"));
    // The dialog frees itself once closed, so its opener keeps no pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    m_password->edicion()->setEchoMode(QLineEdit::Password);
    m_password->edicion()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);

    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"));
    cancelar->setObjectName(QStringLiteral("cancelar"));
    // Push buttons inside a QDialog are auto-default unless told otherwise, and Enter in the
    // password field would then press one. Both buttons turn it off, which leaves Enter to the
    // handler below.
    cancelar->setAutoDefault(false);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    // Enter after the password never deletes: it takes the keyboard to "Cancelar", and deleting takes a deliberate
    // press of "Borrar para siempre".
    connect(m_password->edicion(), &QLineEdit::returnPressed, cancelar,
            [cancelar] { cancelar->setFocus(Qt::OtherFocusReason); });
    auto* borrarBoton = new QPushButton(QStringLiteral("Borrar para siempre"));
    borrarBoton->setObjectName(QStringLiteral("borrarParaSiempre"));
    borrarBoton->setAutoDefault(false);
    seguirTema(borrarBoton, [borrarBoton] {
        QPalette p = borrarBoton->palette();
        p.setColor(QPalette::Button, colorError(p));
        // The text colour is chosen against the error colour behind it: black with a dark palette,
        // white with a light one.
        p.setColor(QPalette::ButtonText, paletaOscura(p) ? Qt::black : Qt::white);
        borrarBoton->setPalette(p);
    });
    connect(borrarBoton, &QPushButton::clicked, this, &QDialog::accept);
    for (QPushButton* b : {cancelar, borrarBoton}) {
        b->setMinimumHeight(40);
        // The width hint depends on the text, so it is read after the label is set. The 16 pixels
        // are added on top of it.
        b->setMinimumWidth(b->sizeHint().width() + 16);
    }
    auto* pie = new QHBoxLayout;
    pie->addStretch();
    pie->addWidget(cancelar);
    pie->addWidget(borrarBoton);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(20, 16, 20, 16);
    capa->setSpacing(12);
    capa->addWidget(encabezadoEnlace(QStringLiteral("titulo"), QStringLiteral("Borrar mi cuenta")));
    capa->addWidget(parrafoEnlace(
        QStringLiteral("texto"),
        QStringLiteral(
            "Se borran tu cuenta y tus sesiones en todos los equipos. Lo que vendiste se queda en este equipo. "
            "Si tienes la nube, tu negocio en la nube se suspende.")));
    capa->addWidget(m_password);
    capa->addLayout(pie);
    // The minimum width is 420 at most and follows a narrow window down to 260. A window of 800
    // gives 420, one of 320 gives 296, one of 200 gives 260, and without a parent it is 420.
    setMinimumWidth(std::min(420, padre ? std::max(260, padre->window()->width() - 24) : 420));
    m_password->edicion()->setFocus();
    // Only accepting reaches alBorrar; "Cancelar" and Esc reject the dialog and nothing is called.
    // The password is passed as typed, even when empty.
    connect(this, &QDialog::accepted, this, [this, alBorrar = std::move(alBorrar)] { alBorrar(m_password->texto()); });
}

// ---- PantallaMiCuenta ----

PantallaMiCuenta::PantallaMiCuenta(EstadoApp& estado, QWidget* padre)
    : PaginaEnlace(QStringLiteral("miCuenta"), QStringLiteral("Mi cuenta"), 520, padre), m_estado(estado),
      m_cabeza(new FilaEstado(QStringLiteral("cabeza"))), m_falloPerfil(lineaError(QStringLiteral("falloPerfil"))),
      m_confirma(new AvisoDestacado(QStringLiteral("confirma"), Icono::correo, QStringLiteral("Confirma tu correo"))),
      m_confirmaTexto(parrafoEnlace(QStringLiteral("confirmaTexto"), {})),
      m_nube(new FilaEstado(QStringLiteral("nubeCuenta"))), m_mensaje(parrafoEnlace(QStringLiteral("mensaje"), {})) {
    // The card: its title, the address the link went to, and "Reenviar".
    auto* titulo = m_confirma->findChild<QLabel*>(QStringLiteral("texto"));
    // Depends on the internals of AvisoDestacado: a QLabel named "texto" and, a few lines below, a
    // horizontal layout. Changing either there breaks this constructor.
    titulo->setFont(fuenteEscalada(titulo, 1.05, true));
    auto* reenviarBoton = botonConIcono(QStringLiteral("reenviar"), QStringLiteral("Reenviar"), Icono::correo);
    connect(reenviarBoton, &QPushButton::clicked, this, [this] { reenviar(); });
    auto* textos = qobject_cast<QHBoxLayout*>(m_confirma->layout());
    auto* columnaCard = new QVBoxLayout;
    columnaCard->setSpacing(6);
    // Taking the title out of the row does not delete it. It is then placed in a column with the
    // address and the button, and that column takes the row's spare width.
    textos->removeWidget(titulo);
    columnaCard->addWidget(titulo);
    columnaCard->addWidget(m_confirmaTexto);
    columnaCard->addWidget(reenviarBoton, 0, Qt::AlignLeft);
    textos->addLayout(columnaCard, 1);
    m_mensaje->hide();

    auto* salir =
        botonConIcono(QStringLiteral("cerrarSesion"), QStringLiteral("Cerrar sesión en este equipo"), Icono::salir);
    connect(salir, &QPushButton::clicked, this, [this] { cerrarSesion(); });
    auto* borrarBoton = botonConIcono(QStringLiteral("borrar"), QStringLiteral("Borrar mi cuenta"), Icono::borrar);
    borrarBoton->setFlat(true);
    seguirTema(borrarBoton, [borrarBoton] {
        QPalette p = borrarBoton->palette();
        p.setColor(QPalette::ButtonText, colorError(p));
        borrarBoton->setPalette(p);
        // The icon is coloured when it is made, so it is made again together with the text colour.
        borrarBoton->setIcon(icono(Icono::borrar, colorError(p)));
    });
    connect(borrarBoton, &QPushButton::clicked, this, [this] { borrar(); });

    QVBoxLayout* capa = columna();
    for (QWidget* w : {static_cast<QWidget*>(m_cabeza), static_cast<QWidget*>(m_falloPerfil), m_confirma,
                       static_cast<QWidget*>(m_nube), static_cast<QWidget*>(m_mensaje)}) {
        capa->addWidget(w);
    }
    capa->addSpacing(8);
    capa->addWidget(salir, 0, Qt::AlignLeft);
    capa->addWidget(borrarBoton, 0, Qt::AlignLeft);
    // The page's focus goes to signing out, so the keyboard does not start on the delete button.
    setFocusProxy(salir);

    connect(&m_estado, &EstadoApp::cuentaCambio, this, [this] { actualizar(); });
    // Paints before the profile has arrived: the mail address stands in for the name, and the
    // confirmation card and the cloud row stay hidden.
    actualizar();
    // The profile is asked once, now; the page shows what comes back and never asks again.
    entregar(
        m_estado.perfilCuenta(), this,
        [this](CuentaCliente perfil) {
            // The profile is kept because later account changes repaint from it through
            // actualizar.
            m_perfil = std::move(perfil);
            actualizar();
            emit terminada();
        },
        [this](std::exception_ptr e) {
            m_errorPerfil = mensajeError(e);
            actualizar();
            emit terminada();
        });
}

// Derives the widgets from the state's mail, m_perfil and m_errorPerfil, so it can run at any
// moment, with or without a profile. It does not touch m_mensaje, which belongs to the actions.
void PantallaMiCuenta::actualizar() {
    const QString correo = m_estado.correo().value_or(QString());
    m_cabeza->poner(Icono::persona, false, m_perfil ? m_perfil->nombre : correo, correo);
    ponerTextoOpcional(m_falloPerfil, m_errorPerfil);
    // An unknown profile is not treated as unconfirmed: the card shows only when a profile is
    // there and says the mail is not verified.
    m_confirma->setVisible(m_perfil && !m_perfil->verificada);
    if (m_perfil) {
        m_confirmaTexto->setText(QStringLiteral("Te enviamos una liga a ") + m_perfil->email);
    }
    const bool conNube = m_perfil && m_perfil->nube;
    m_nube->setVisible(conNube);
    if (conNube) {
        // "Activa" is a fixed text: the row is visible only when the profile carries a cloud
        // business, whose name goes in the title.
        m_nube->poner(Icono::nube, false, QStringLiteral("Nube · ") + m_perfil->nube->negocio,
                      QStringLiteral("Activa"));
    }
}

// Success and failure write to the same line, so the newest outcome replaces the one before.
void PantallaMiCuenta::reenviar() {
    entregar(
        m_estado.reenviarVerificacion(), this,
        [this] {
            ponerTextoOpcional(m_mensaje, QStringLiteral("Te enviamos de nuevo el correo para confirmar tu cuenta."));
            emit terminada();
        },
        [this](std::exception_ptr e) {
            ponerTextoOpcional(m_mensaje, mensajeError(e));
            emit terminada();
        });
}

void PantallaMiCuenta::alInicio() {
    // Every page over the top-level screen closes: the main screen shows again.
    if (auto* pila = PilaPaginas::de(this)) {
        // The loop ends when the stack has no top page left, so it counts on cerrar taking the
        // page off the stack right away. This page is among those closed, which is why callers run
        // alInicio as their last step.
        while (QWidget* arriba = pila->arriba()) {
            pila->cerrar(arriba);
        }
    }
}

void PantallaMiCuenta::cerrarSesion() {
    entregar(
        m_estado.salirDeCuenta(), this,
        [this] {
            // The signal goes out before alInicio, while the page is still open.
            emit terminada();
            alInicio();
        },
        [this](std::exception_ptr e) {
            ponerTextoOpcional(m_mensaje, mensajeError(e));
            emit terminada();
        });
}

void PantallaMiCuenta::borrar() {
    // QPointer turns null when the page is destroyed, which lets the dialog's callback check that
    // the page still exists before using it.
    QPointer<PantallaMiCuenta> yo(this);
    auto* dialogo = new DialogoBorrarCuenta(this, [yo](const QString& password) {
        if (!yo) {
            return;
        }
        entregar(
            yo->m_estado.borrarCuenta(password), yo.data(),
            [yo] {
                emit yo->terminada();
                yo->alInicio();
            },
            [yo](std::exception_ptr e) {
                // The dialog has already closed by the time an error arrives, so the message
                // appears on the page. Trying again means opening the dialog and typing the
                // password anew.
                ponerTextoOpcional(yo->m_mensaje, mensajeError(e));
                emit yo->terminada();
            });
    });
    // open() shows the dialog modal to its window and returns at once; the answer comes through
    // the callback above.
    dialogo->open();
}

void abrirMiCuenta(QWidget* desde, EstadoApp& estado) {
    abrirPagina(desde, new PantallaMiCuenta(estado));
}

} // namespace pos::app
