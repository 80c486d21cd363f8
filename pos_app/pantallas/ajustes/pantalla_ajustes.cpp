/*
 * Builds the settings menu from the application state and keeps it current. entradasAjustes turns
 * the session's permissions and the state into a list of entries, each with its subtitle and the
 * function that opens its area. The page makes a row per entry and asks for the list again
 * whenever the state signals a change: with the same rows it refreshes the subtitles, otherwise it
 * replaces them. Key presses on the rows pass through the page's event filter, which moves the
 * focus or clicks.
 */
#include "pantallas/ajustes/pantalla_ajustes.h"

#include "actualizaciones/actualizaciones.h"
#include "dialogos/actualizar_ahora.h"
#include "estado/estado.h"
#include "estado/estado_servidor.h"
#include "pantallas/ajustes/acerca_de.h"
#include "pantallas/ajustes/dialogo_impuesto.h"
#include "pantallas/ajustes/dialogo_tema.h"
#include "pantallas/ajustes/pantalla_mi_negocio.h"
#include "pantallas/ajustes/pantalla_usuarios.h"
#include "pantallas/configuracion/pantalla_configuracion.h"
#include "pantallas/enlace/mi_cuenta.h"
#include "pantallas/enlace/nube.h"
#include "pantallas/enlace/servidor.h"
#include "pantallas/principal/renglon_menu.h"
#include "servicios/impuesto_adicional.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/mensajes.h"
#include "widgets/paginas.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace pos::app {

namespace {

// The tax's own label shows just while it applies; one that is stored but does not apply reads as
// switched off.
QString subtituloImpuesto(const ImpuestoAdicional& impuesto) {
    return impuesto.aplica() ? impuesto.etiqueta() + QStringLiteral(" · se suma al cobrar")
                             : QStringLiteral("Desactivado");
}

QString subtituloTema(ModoTema tema) {
    switch (tema) {
    case ModoTema::oscuro:
        return QStringLiteral("Tema oscuro");
    case ModoTema::claro:
        return QStringLiteral("Tema claro");
    case ModoTema::sistema:
        break;
    }
    return QStringLiteral("Como el sistema");
}

// Shared by the message and the later check against it, which is how the search recognises its own
// text on the bar.
const QString kBuscando = QStringLiteral("Buscando…");

// The check on request: "Buscando…" while it runs (it never fails: no network counts as nothing newer), then the
// installation of a newer version, or the news that there is none. The answer goes to what holds the message bar
// (the root of the window), so it shows even when another page covers the menu meanwhile, or the menu was left.
void buscarActualizaciones(QWidget* desde, EstadoApp& estado) {
    mostrarMensaje(desde, kBuscando);
    const BarraMensajes* barra = BarraMensajes::de(desde);
    // Held weakly, because the window may close before the answer comes. With no message bar
    // found, the window of `desde` stands in.
    QPointer<QWidget> raiz(barra ? barra->parentWidget() : desde->window());
    const auto alTerminar = [raiz, &estado](bool hayNueva) {
        if (!raiz) {
            return; // the window itself is gone
        }
        // Only the search's own message is taken down; another that replaced it meanwhile stays.
        if (auto* b = BarraMensajes::de(raiz); b && b->mostrando() && b->texto() == kBuscando) {
            b->ocultar();
        }
        if (hayNueva) {
            actualizarAhora(raiz, estado);
        } else {
            mostrarMensaje(raiz, QStringLiteral("Ya tienes la versión más nueva (o no hay internet para revisar)."));
        }
    };
    // The failure handler takes the same path as "nothing newer", so the "Buscando…" message is
    // cleared in that case too.
    entregar(estado.revisarActualizacion(), raiz.data(), alTerminar,
             [alTerminar](std::exception_ptr) { alTerminar(false); });
}

} // namespace

// The order of the appends is the order on screen, and PantallaAjustes names its rows after the
// ids, so each id must be unique. Without a session, or with one that may not configure, and with
// no account, the list is nube, usuarios, apariencia, actualizaciones, acercaDe.
QList<EntradaMas> entradasAjustes(const EstadoApp& estado) {
    // With no session every permission reads as denied.
    const auto puede = [&estado](Permiso p) { return estado.sesion() && estado.sesion()->puede(p); };
    const bool configura = puede(Permiso::configurar);
    const QString version = versionActual();
    QList<EntradaMas> lista;
    if (configura) {
        lista.append({QStringLiteral("miNegocio"), QStringLiteral("Mi negocio"),
                      QStringLiteral("Nombre, dirección, teléfono y RFC"), Icono::empresa, abrirMiNegocio});
        lista.append({QStringLiteral("ticketHardware"), QStringLiteral("Ticket y hardware"),
                      QStringLiteral("Impresora, ticket, cajón de dinero, báscula y respaldos"), Icono::impresora,
                      abrirConfiguracion});
    }
    lista.append({QStringLiteral("nube"), QStringLiteral("Nube"), estadoNube(estado), Icono::nube, abrirPantallaNube});
    // The server row needs both the permission to configure and a till that is not in the cloud,
    // so linking to the cloud removes it at the next change.
    if (configura && !estado.enLaNube()) {
        lista.append({QStringLiteral("servidor"), QStringLiteral("Servidor (varias cajas)"), estadoServidor(estado),
                      Icono::servidor, abrirPantallaServidor});
    }
    // Shown to everyone, since users without the permission still reach their own name and PIN;
    // just the subtitle differs.
    lista.append({QStringLiteral("usuarios"), QStringLiteral("Usuarios y permisos"),
                  puede(Permiso::administrarUsuarios) ? QStringLiteral("Usuarios, roles y PIN")
                                                      : QStringLiteral("Tu nombre y tu PIN"),
                  Icono::clientes, abrirUsuarios});
    if (configura) {
        lista.append({QStringLiteral("impuesto"), QStringLiteral("Impuesto adicional"),
                      subtituloImpuesto(estado.impuestoAdicional()), Icono::credito, editarImpuestoAdicional});
    }
    lista.append({QStringLiteral("apariencia"), QStringLiteral("Apariencia"), subtituloTema(estado.tema()),
                  Icono::imagen, elegirTema});
    if (estado.tieneCuenta()) {
        lista.append({QStringLiteral("miCuenta"), QStringLiteral("Mi cuenta"), estado.correo().value_or(QString()),
                      Icono::persona, abrirMiCuenta});
    }
    lista.append({QStringLiteral("actualizaciones"), QStringLiteral("Buscar actualizaciones"),
                  QStringLiteral("Tienes la versión ") + version, Icono::respaldo, buscarActualizaciones});
    // mostrarAcercaDe takes no state, so a small function adapts it to the signature the entries
    // share.
    lista.append({QStringLiteral("acercaDe"), QStringLiteral("Acerca de"),
                  QStringLiteral("Versión ") + version + QStringLiteral(" y licencias"), Icono::notas,
                  [](QWidget* desde, EstadoApp&) { mostrarAcercaDe(desde); }});
    return lista;
}

PantallaAjustes::PantallaAjustes(EstadoApp& estado, QWidget* padre)
    : PaginaEnlace(QStringLiteral("ajustes"), QStringLiteral("Configuración"), 640, padre), m_estado(estado),
      m_tarjeta(new Tarjeta), m_capaTarjeta(new QVBoxLayout(m_tarjeta)) {
    m_tarjeta->setObjectName(QStringLiteral("renglones"));
    m_capaTarjeta->setContentsMargins(0, 8, 0, 8);
    m_capaTarjeta->setSpacing(0);
    columna()->addWidget(m_tarjeta);
    // The state's signal does not say what changed, so each one recomputes the entire list;
    // actualizar() keeps that cheap when the rows are the same.
    connect(&m_estado, &EstadoApp::cambio, this, [this] { actualizar(); });
    actualizar();
}

QStringList PantallaAjustes::titulos() const {
    QStringList t;
    for (const RenglonMenu* r : m_renglones) {
        t << r->text();
    }
    return t;
}

// Brings the rows in line with the state. The first call finds no rows, and the list of entries is
// never empty, so it takes the building path.
void PantallaAjustes::actualizar() {
    const QList<EntradaMas> entradas = entradasAjustes(m_estado);
    QStringList ids;
    for (const EntradaMas& e : entradas) {
        ids << QStringLiteral("entrada_") + e.id;
    }
    QStringList actuales;
    for (const RenglonMenu* r : m_renglones) {
        actuales << r->objectName();
    }
    // Ids and order both count: a row added, removed or moved leads to a rebuild. When they match,
    // the click actions are not renewed, so an entry that changes its action or loses it must also
    // change its id.
    if (ids == actuales) {
        // The same rows: only their subtitles follow, so the row that had the keyboard (or gets it back when a
        // dialog closes) stays.
        for (qsizetype i = 0; i < entradas.size(); ++i) {
            if (auto* subtitulo = m_renglones[i]->findChild<QLabel*>(QStringLiteral("subtitulo"))) {
                subtitulo->setText(entradas[i].subtitulo);
            }
        }
        return;
    }
    // Other rows: built anew; the row that had the keyboard gets it back. The old rows go later: one of them may be
    // running its action now.
    QString conFoco;
    // A copy, because m_renglones is emptied and refilled below while the old rows are still
    // needed. The focus is noted now, as hiding a row takes the keyboard from it.
    const QList<RenglonMenu*> viejos = m_renglones;
    for (RenglonMenu* r : viejos) {
        if (r->hasFocus()) {
            conFoco = r->objectName();
        }
    }
    m_renglones.clear();
    for (const EntradaMas& entrada : entradas) {
        auto* renglon = new RenglonMenu(entrada, m_tarjeta);
        renglon->setEnabled(static_cast<bool>(entrada.abrir));
        if (entrada.abrir) {
            // The action is copied into the connection, since `entradas` ends with this call.
            connect(renglon, &QAbstractButton::clicked, this, [this, abrir = entrada.abrir] { abrir(this, m_estado); });
        }
        // Lets eventFilter() see the row's keys before the row does.
        renglon->installEventFilter(this);
        m_capaTarjeta->addWidget(renglon);
        m_renglones.append(renglon);
    }
    // Focus given to the page goes to the first row that can be chosen. This is set anew on each
    // rebuild because the previous proxy is among the rows about to be deleted.
    for (RenglonMenu* r : m_renglones) {
        if (r->isEnabled()) {
            setFocusProxy(r);
            break;
        }
    }
    for (RenglonMenu* r : viejos) {
        m_capaTarjeta->removeWidget(r);
        // The old row lives until the event loop deletes it; without its name, a search by name
        // finds the new row and not this one.
        r->setObjectName(QString());
        r->hide();
        r->deleteLater();
    }
    // Done after the old rows are hidden, so that hiding them cannot move the focus away again. If
    // the row that had it no longer exists, no row is focused here.
    for (RenglonMenu* r : m_renglones) {
        if (!conFoco.isEmpty() && r->objectName() == conFoco) {
            r->setFocus(Qt::OtherFocusReason);
        }
    }
}

bool PantallaAjustes::eventFilter(QObject* objeto, QEvent* evento) {
    auto* renglon = qobject_cast<RenglonMenu*>(objeto);
    // An object that is not a row casts to null, which the list does not hold, so it gives -1 and
    // goes to the base class, as do rows already replaced.
    const qsizetype donde = m_renglones.indexOf(renglon);
    if (evento->type() != QEvent::KeyPress || donde < 0) {
        return PaginaEnlace::eventFilter(objeto, evento);
    }
    const auto* tecla = static_cast<QKeyEvent*>(evento);
    // The keypad's Enter and arrows carry KeypadModifier and count as plain keys. Any other
    // combination, such as Shift+Enter, is left to the row.
    if (tecla->modifiers() != Qt::NoModifier && tecla->modifiers() != Qt::KeypadModifier) {
        return false;
    }
    switch (tecla->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        renglon->click();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const qsizetype paso = tecla->key() == Qt::Key_Down ? 1 : -1;
        // Skips disabled rows and stops at the ends without wrapping: with five rows and the third
        // disabled, Down on the second goes to the fourth, and Down on the fifth stays there.
        for (qsizetype i = donde + paso; i >= 0 && i < m_renglones.size(); i += paso) {
            if (m_renglones[i]->isEnabled()) {
                m_renglones[i]->setFocus(Qt::TabFocusReason);
                break;
            }
        }
        // Taken even when the focus did not move, so an arrow at either end is not handled a
        // second time by the row.
        return true;
    }
    default:
        // Other keys go on to the row; Space is among them, and the button itself handles it as a
        // click.
        return false;
    }
}

void abrirAjustes(QWidget* desde, EstadoApp& estado) {
    abrirPagina(desde, new PantallaAjustes(estado));
}

} // namespace pos::app
