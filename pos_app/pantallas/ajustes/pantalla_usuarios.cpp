/*
 * Reads the active users from the database and shows them as rows, with a button for new users
 * floating over the page. recargar empties the card and starts a read; its answer fills m_usuarios
 * and ends in dibujar, which builds the rows the current session may see. A change of the session
 * goes straight to dibujar, which filters the same list again. editar and darDeBaja come back to
 * recargar once their change is stored. m_version tells the latest read from older ones, and
 * m_enfocar carries the keyboard's row across a rebuild.
 */
#include "pantallas/ajustes/pantalla_usuarios.h"

#include "estado/estado.h"
#include "estado/servicios.h"
#include "pantallas/ajustes/dialogo_usuario.h"
#include "pantallas/ajustes/renglon_usuario.h"
#include "pantallas/clientes/piezas_clientes.h"
#include "pantallas/configuracion/teclas.h"
#include "widgets/confirmacion.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/indicador_progreso.h"
#include "widgets/mensajes.h"
#include "widgets/paginas.h"

#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos::app {

namespace {

// Room left under the last row, so that the floating button never covers it; the button's height and margin.
constexpr int kEspacioFinal = 90;
constexpr int kAltoBoton = 48;
constexpr int kMargenBoton = 16;

} // namespace

// The button is a child of the page but not in the column, so no layout places it and colocarBoton
// has to.
PantallaUsuarios::PantallaUsuarios(EstadoApp& estado, QWidget* padre)
    : PaginaEnlace(QStringLiteral("usuarios"), QStringLiteral("Usuarios y permisos"), 640, padre), m_estado(estado),
      m_tarjeta(new Tarjeta), m_capaTarjeta(new QVBoxLayout(m_tarjeta)), m_progreso(new IndicadorProgreso),
      m_nuevo(new QPushButton(QStringLiteral("Nuevo usuario"), this)) {
    m_tarjeta->setObjectName(QStringLiteral("renglones"));
    m_capaTarjeta->setContentsMargins(0, 8, 0, 8);
    m_capaTarjeta->setSpacing(0);
    columna()->addWidget(m_progreso, 0, Qt::AlignHCenter);
    columna()->addWidget(m_tarjeta);
    columna()->addSpacing(kEspacioFinal);

    m_nuevo->setObjectName(QStringLiteral("nuevoUsuario"));
    m_nuevo->setMinimumHeight(kAltoBoton);
    m_nuevo->setIconSize(QSize(22, 22));
    m_nuevo->setCursor(Qt::PointingHandCursor);
    m_nuevo->setAutoDefault(false);
    hacerBotonPrincipal(m_nuevo);
    seguirTema(m_nuevo, [this] {
        m_nuevo->setIcon(icono(Icono::personaMas, QApplication::palette().color(QPalette::HighlightedText)));
    });
    connect(m_nuevo, &QPushButton::clicked, this, [this] { editar(std::nullopt); });
    enterConfirma(m_nuevo);

    // A change of the session (a role lowered, somebody else logged in) redraws the rows it allows.
    connect(&m_estado, &EstadoApp::cambio, this, [this] {
        // During a read m_usuarios still holds the old list, and drawing it would hide the
        // progress indicator too early. The dibujar that ends the read looks at the session again,
        // so the change still counts.
        if (!m_cargando) {
            dibujar();
        }
    });
    recargar();
}

bool PantallaUsuarios::administra() const {
    return puede(m_estado, Permiso::administrarUsuarios);
}

// Each call takes a new number, and an answer whose number is no longer m_version is dropped: with
// reads 1 and 2 under way, only the answer of 2 is shown, whichever comes first. Clearing
// m_dibujadoPara makes the next dibujar build rows even for an unchanged session.
void PantallaUsuarios::recargar() {
    const int version = ++m_version;
    m_cargando = true;
    for (RenglonUsuario* r : m_renglones) {
        if (r->hasFocus()) {
            m_enfocar = r->usuario().id;
        }
    }
    qDeleteAll(m_renglones);
    m_renglones.clear();
    m_dibujadoPara.clear();
    m_tarjeta->hide();
    m_progreso->show();
    // With the proxy gone the page itself takes the keyboard, which dibujar accepts later as leave
    // to pass it to a row.
    setFocusProxy(nullptr);
    setFocus(Qt::OtherFocusReason);
    entregar(
        m_estado.bd([](Servicios& s) { return s.usuarios.activos(); }), this,
        [this, version](std::vector<Usuario> usuarios) {
            if (version != m_version) {
                return; // a newer read started meanwhile
            }
            m_cargando = false;
            m_usuarios = std::move(usuarios);
            dibujar();
            emit cargada();
        },
        [this, version](std::exception_ptr fallo) {
            if (version != m_version) {
                return;
            }
            m_cargando = false;
            // A failed read leaves no rows rather than the earlier ones; cargada is still emitted,
            // so the end of the read can be noticed.
            m_usuarios.clear();
            dibujar();
            mostrarMensaje(this, mensajeError(fallo));
            emit cargada();
        });
}

void PantallaUsuarios::dibujar() {
    const bool puedeAdministrar = administra();
    const QString yo = m_estado.sesion() ? m_estado.sesion()->usuario.id : QString();
    m_nuevo->setVisible(puedeAdministrar);
    colocarBoton();
    // A manager with id "u7" gives "1:u7", the same user without the permission "0:u7", so a
    // lowered role rebuilds the rows. The emptied value recargar leaves cannot match, as the key
    // has at least two characters.
    const QString para = (puedeAdministrar ? QStringLiteral("1:") : QStringLiteral("0:")) + yo;
    if (para == m_dibujadoPara) {
        return; // the same rows for the same session: the keyboard stays where it is
    }
    m_dibujadoPara = para;
    for (RenglonUsuario* r : m_renglones) {
        if (r->hasFocus()) {
            m_enfocar = r->usuario().id;
        }
    }
    qDeleteAll(m_renglones);
    m_renglones.clear();
    for (const Usuario& u : m_usuarios) {
        const bool propio = u.id == yo;
        if (!puedeAdministrar && !propio) {
            continue;
        }
        // Nobody gets the retire button on their own row. The handlers below copy the user, so
        // they do not depend on m_usuarios, which a later read replaces.
        auto* renglon = new RenglonUsuario(u, propio, puedeAdministrar && !propio, m_tarjeta);
        connect(renglon, &QAbstractButton::clicked, this, [this, u] { editar(u); });
        connect(renglon, &RenglonUsuario::darDeBaja, this, [this, u] { darDeBaja(u); });
        m_capaTarjeta->addWidget(renglon);
        m_renglones.append(renglon);
    }
    m_progreso->hide();
    m_tarjeta->setVisible(!m_renglones.isEmpty());
    // The first row is the fallback when m_enfocar is empty or names a user without a row now,
    // such as one just retired.
    RenglonUsuario* foco = m_renglones.isEmpty() ? nullptr : m_renglones.first();
    for (RenglonUsuario* r : m_renglones) {
        if (r->usuario().id == m_enfocar) {
            foco = r;
        }
    }
    m_enfocar.clear();
    setFocusProxy(foco);
    // The keyboard comes back to the rows unless a dialog over the page has it.
    if (foco && (!QApplication::focusWidget() || isAncestorOf(QApplication::focusWidget()) ||
                 QApplication::focusWidget() == this)) {
        foco->setFocus(Qt::OtherFocusReason);
    }
}

void PantallaUsuarios::editar(const std::optional<Usuario>& usuario) {
    const bool nuevo = !usuario;
    const QString id = usuario ? usuario->id : QString();
    editarUsuario(this, m_estado, usuario, [this, nuevo, id](bool guardado) {
        if (!guardado) {
            return;
        }
        const QString aviso = nuevo ? QStringLiteral("Usuario creado") : QStringLiteral("Cambios guardados");
        m_enfocar = id;
        const auto despues = [this, aviso] {
            recargar();
            mostrarMensaje(this, aviso);
        };
        // The logged-in user's own change reaches the session first: a new name or role counts at once.
        if (!nuevo && m_estado.sesion() && m_estado.sesion()->usuario.id == id) {
            // The list is read again whether or not the session could be refreshed, since the user
            // is already saved by then.
            entregar(m_estado.recargarSesion(), this, despues, [this, despues](std::exception_ptr fallo) {
                despues();
                mostrarMensaje(this, mensajeError(fallo));
            });
        } else {
            despues();
        }
    });
}

void PantallaUsuarios::darDeBaja(const Usuario& usuario) {
    Confirmacion::preguntarDestructiva(
        this, QStringLiteral("¿Dar de baja a ") + usuario.nombre + QStringLiteral("?"),
        QStringLiteral("Ya no podrá entrar con su PIN. Sus ventas y movimientos se conservan."),
        QStringLiteral("Dar de baja"), [this, id = usuario.id](bool si) {
            // Read when the answer comes, not when the question opens: the session may have ended
            // or changed meanwhile.
            const std::optional<Sesion> sesion = m_estado.sesion();
            if (!si) {
                return;
            }
            if (!sesion) {
                mostrarMensaje(this, kIniciaSesion);
                return;
            }
            entregar(
                m_estado.bd([s = *sesion, id](Servicios& servicios) { servicios.usuarios.desactivar(id, s); }), this,
                [this] { recargar(); },
                [this](std::exception_ptr fallo) { mostrarMensaje(this, mensajeError(fallo)); });
        });
}

void PantallaUsuarios::colocarBoton() {
    // With a hint of 150 by 36 the button becomes 174 by 48; on a page of 640 by 800 it goes to x
    // 442 (640 - 174 - 16 - 8) and y 736 (800 - 48 - 16).
    const QSize tamano = (m_nuevo->sizeHint() + QSize(24, 0)).expandedTo(QSize(0, kAltoBoton));
    m_nuevo->setGeometry(width() - tamano.width() - kMargenBoton - 8, height() - tamano.height() - kMargenBoton,
                         tamano.width(), tamano.height());
    m_nuevo->raise();
}

void PantallaUsuarios::resizeEvent(QResizeEvent* evento) {
    PaginaEnlace::resizeEvent(evento);
    colocarBoton();
}

void abrirUsuarios(QWidget* desde, EstadoApp& estado) {
    abrirPagina(desde, new PantallaUsuarios(estado));
}

} // namespace pos::app
