/*
 * Creates a user or edits an existing one, depending on whether the dialog was given one. The
 * constructor builds the form, with the role part just for a session that may manage users.
 * guardar() copies what was typed into a job for the users service and returns at once; the answer
 * comes back through entregar, which either accepts the dialog or shows the refusal and leaves the
 * form open. m_guardando spans that wait, so two saves never overlap.
 */
#include "pantallas/ajustes/dialogo_usuario.h"

#include "estado/estado.h"
#include "estado/servicios.h"
#include "pantallas/clientes/piezas_clientes.h"
#include "pantallas/configuracion/partes.h"
#include "pantallas/configuracion/teclas.h"
#include "pantallas/enlace/piezas_enlace.h"
#include "widgets/campos.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/paginas.h"
#include "widgets/segmentos.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace pos::app {

namespace {

constexpr int kAncho = 400;

} // namespace

// The cashier leaves the switch for the last return, which also covers a value outside the enum.
// With no default case, a compiler that checks switches can point out a role added later.
QString descripcionRol(Rol rol) {
    switch (rol) {
    case Rol::cajero:
        break;
    case Rol::encargado:
        return QStringLiteral("Además: descuentos, cancelaciones, catálogo, compras, clientes, reportes, entradas y "
                              "retiros de caja.");
    case Rol::dueno:
        return QStringLiteral("Todo, incluidos usuarios y configuración.");
    }
    return QStringLiteral("Vende y cobra. No da descuentos, no cancela ni ve reportes.");
}

// The initialisers read the member m_usuario, not the parameter, which has already been moved
// from. This works because m_usuario is declared before m_pin; keep that order in the class. The
// permission is read once, so a change of session while the dialog is open does not add or remove
// the role part.
DialogoUsuario::DialogoUsuario(QWidget* padre, EstadoApp& estado, std::optional<Usuario> usuario)
    : QDialog(padre), m_estado(estado), m_usuario(std::move(usuario)),
      m_administra(puede(estado, Permiso::administrarUsuarios)),
      m_nombre(new Campo(QStringLiteral("nombre"), QStringLiteral("Nombre"))),
      m_pin(new Campo(QStringLiteral("pin"), m_usuario ? QStringLiteral("PIN nuevo (vacío para no cambiarlo)")
                                                       : QStringLiteral("PIN (4 a 8 dígitos)"))),
      m_error(lineaError(QStringLiteral("error"))) {
    enterAvanzaHastaElUltimo(this);
    setObjectName(QStringLiteral("dialogoUsuario"));
    setWindowTitle(m_usuario ? QStringLiteral("Editar usuario") : QStringLiteral("Nuevo usuario"));
    setAttribute(Qt::WA_DeleteOnClose);

    m_nombre->ponerTexto(m_usuario ? m_usuario->nombre : QString());
    // Nothing longer than the users' column takes can be typed or pasted.
    limitarAColumna<db::UsuariosTable>(m_nombre, "nombre");
    ponerIcono(m_nombre->edicion(), Icono::persona);
    enterConfirma(m_nombre->edicion());
    m_pin->edicion()->setEchoMode(QLineEdit::Password);
    m_pin->edicion()->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_pin->edicion()->setMaxLength(32);
    ponerIcono(m_pin->edicion(), Icono::candado);

    auto* contenido = new QWidget;
    auto* capaContenido = new QVBoxLayout(contenido);
    capaContenido->setContentsMargins(0, 0, 0, 0);
    capaContenido->setSpacing(12);
    capaContenido->addWidget(m_nombre);
    capaContenido->addWidget(m_pin);
    // Without the permission m_rol and m_descripcion stay null, so code outside armarRol has to
    // check m_rol before using it.
    if (m_administra) {
        capaContenido->addWidget(armarRol());
    }
    capaContenido->addWidget(m_error);
    capaContenido->addStretch();

    const auto [botones, cancelar, guardarBoton] = nuevosBotonesGuardar(this, [this] { guardar(); });
    // Keeps Enter from falling to "Cancelar" as the dialog's default button.
    cancelar->setAutoDefault(false);
    m_guardar = guardarBoton;

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(20, 16, 20, 16);
    capa->setSpacing(12);
    capa->addWidget(tituloDialogo(windowTitle()));
    auto* desplazable = nuevoDesplazable(contenido);
    // A scroll area takes the keyboard by default; without this, Tab would stop on it between the
    // fields and the buttons.
    desplazable->setFocusPolicy(Qt::NoFocus);
    capa->addWidget(desplazable, 1);
    capa->addWidget(botones);

    // 400 wide, narrower in a narrow window; as tall as the form, within the window (it scrolls beyond that).
    const QWidget* ventana = padre ? padre->window() : nullptr;
    // For example, a window of 360 gives a dialog of 336, while one of 250 gives 280, the lower
    // limit, even though that is wider than the window.
    const int ancho = ventana ? std::min(kAncho, std::max(280, ventana->width() - 24)) : kAncho;
    // A window 600 high allows up to 560; a form whose hint is 300 then opens 450 tall.
    const int alto = ventana ? std::max(240, ventana->height() - 40) : 560;
    resize(ancho, std::min(alto, contenido->sizeHint().height() + 150));
}

// "Rol", the three roles and the description of the one chosen, which follows the choice.
QWidget* DialogoUsuario::armarRol() {
    m_rol = new EleccionSegmentada(QStringLiteral("rol"));
    for (Rol r : todos<Rol>()) {
        m_rol->agregar(codigo(r), etiqueta(r));
    }
    // A stored code the roles do not know shows no role chosen, and saving without choosing leaves it alone.
    m_rol->elegir(m_usuario ? m_usuario->rol : codigo(Rol::cajero));
    m_descripcion = nota(QStringLiteral("descripcionRol"), QString());
    const auto describir = [this] {
        // A code that matches no role gives none, and the description is then hidden instead of
        // leaving an empty gap.
        const auto rol = desdeCodigo<Rol>(m_rol->valor());
        m_descripcion->setText(rol ? descripcionRol(*rol) : QString());
        m_descripcion->setVisible(rol.has_value());
    };
    connect(m_rol, &EleccionSegmentada::elegido, this, describir);
    // The first choice was made before the signal was connected, so its description is filled in
    // by hand.
    describir();

    auto* pieza = new QWidget;
    auto* capa = new QVBoxLayout(pieza);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(8);
    QLabel* titulo = encabezado(QStringLiteral("tituloRol"), QStringLiteral("Rol"));
    titulo->setBuddy(m_rol); // the options are named by it
    capa->addWidget(titulo);
    capa->addWidget(m_rol);
    capa->addWidget(m_descripcion);
    return pieza;
}

void DialogoUsuario::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    m_nombre->edicion()->setFocus(Qt::OtherFocusReason);
}

QString DialogoUsuario::error() const {
    // isHidden() tells whether the line itself was hidden, whatever its parents do, so the error
    // can be read even while the dialog is not on screen.
    return m_error->isHidden() ? QString() : m_error->text();
}

// The role for a new user, falling back to cashier when there is no role control or its code is
// unknown. The edit branch of guardar() must not use it: there the fallback would turn a user with
// an unknown role into a cashier.
Rol DialogoUsuario::rolElegido() const {
    return desdeCodigo<Rol>(m_rol ? m_rol->valor() : QString()).value_or(Rol::cajero);
}

void DialogoUsuario::guardar() {
    // A second press while a save is running starts nothing; otherwise a new user could be created
    // twice.
    if (m_guardando) {
        return;
    }
    // The session is read at the moment of saving, since it may have ended while the dialog was
    // open. Without one nothing is sent, and "guardado" still reports that the attempt ended.
    const std::optional<Sesion> sesion = m_estado.sesion();
    if (!sesion) {
        ponerTextoOpcional(m_error, kIniciaSesion);
        emit guardado();
        return;
    }
    // Both texts go on as typed. This method does not judge the name or the PIN; a refusal by the
    // service arrives as an exception in the failure handler below.
    const QString nombre = m_nombre->texto();
    const QString pin = m_pin->texto();
    QFuture<Usuario> futuro;
    if (!m_usuario) {
        // The job holds copies and never touches the widgets, so it does not depend on the dialog
        // while it runs.
        futuro = m_estado.bd([s = *sesion, nombre, pin, rol = rolElegido()](Servicios& servicios) {
            return servicios.usuarios.crear(nombre, pin, rol, s);
        });
    } else {
        // The role goes only when it was changed, and only for whoever may change it; an empty PIN keeps the old.
        std::optional<Rol> rol;
        // For a user stored as cashier, choosing cashier again sends no role, while choosing
        // manager sends the manager's. The comparison is between codes because the user keeps the
        // role as text, possibly one the enum does not know.
        const auto elegido = m_rol ? desdeCodigo<Rol>(m_rol->valor()) : std::nullopt;
        if (m_administra && elegido && codigo(*elegido) != m_usuario->rol) {
            rol = elegido;
        }
        const std::optional<QString> pinNuevo = pin.isEmpty() ? std::nullopt : std::optional<QString>(pin);
        futuro = m_estado.bd([s = *sesion, id = m_usuario->id, nombre, pinNuevo, rol](Servicios& servicios) {
            return servicios.usuarios.actualizar(id, s, nombre, pinNuevo, rol);
        });
    }
    // Set before entregar, whose two handlers clear it; set afterwards, it could stay on if an
    // answer were delivered at once.
    m_guardando = true;
    entregar(
        futuro, this,
        [this](const Usuario&) {
            m_guardando = false;
            // Emitted before accept(), which closes the dialog and schedules its deletion.
            emit guardado();
            accept();
        },
        [this](std::exception_ptr fallo) {
            // Clearing the flag lets the user correct the form and try again.
            m_guardando = false;
            ponerTextoOpcional(m_error, mensajeError(fallo));
            emit guardado();
        });
}

// The dialog deletes itself on closing, so the returned pointer must not be kept beyond that.
// guardar() accepts after a successful store, which is how `alTerminar` comes to get true; Esc and
// "Cancelar" reject and give false.
DialogoUsuario* editarUsuario(QWidget* desde, EstadoApp& estado, std::optional<Usuario> usuario,
                              std::function<void(bool)> alTerminar) {
    auto* dialogo = new DialogoUsuario(desde, estado, std::move(usuario));
    QObject::connect(dialogo, &QDialog::finished, dialogo, [alTerminar = std::move(alTerminar)](int resultado) {
        // An empty function is allowed and means that nobody waits for the result.
        if (alTerminar) {
            alTerminar(resultado == QDialog::Accepted);
        }
    });
    dialogo->open();
    dialogo->activateWindow();
    return dialogo;
}

} // namespace pos::app
