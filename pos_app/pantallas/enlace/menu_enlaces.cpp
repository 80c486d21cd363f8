/*
 * Shows a card of menu rows, each with a status line and a page to open, derived from the current
 * state of the till. entradasEnlace computes the rows that apply now, and actualizar brings the
 * widgets in line with them, once at construction and again at each cambio signal. Rows are
 * rebuilt only when the list of ids differs from the one kept in m_ids; otherwise just the
 * subtitles are rewritten.
 */
#include "pantallas/enlace/menu_enlaces.h"

#include "estado.h"
#include "estado_servidor.h"
#include "pantallas/configuracion/pantalla_configuracion.h"
#include "pantallas/enlace/mi_cuenta.h"
#include "pantallas/enlace/nube.h"
#include "pantallas/enlace/servidor.h"
#include "pantallas/principal/pantalla_mas.h"
#include "widgets/estilo.h"
#include "widgets/paginas.h"

#include <QVBoxLayout>

namespace pos::app {

namespace {

// The order of the appends is the order on screen. Without a session or an account the list is
// just "nube"; with a user who may configure, a till off the cloud and an account, it is nube,
// servidor, ticketHardware, miCuenta.
QList<EntradaMas> entradasEnlace(const EstadoApp& estado) {
    QList<EntradaMas> lista;
    lista.append({QStringLiteral("nube"), QStringLiteral("Nube"), estadoNube(estado), Icono::nube, abrirPantallaNube});
    const bool configura = estado.sesion() && estado.sesion()->puede(Permiso::configurar);
    if (configura && !estado.enLaNube()) {
        lista.append({QStringLiteral("servidor"), QStringLiteral("Servidor (varias cajas)"), estadoServidor(estado),
                      Icono::servidor, abrirPantallaServidor});
    }
    if (configura) {
        lista.append({QStringLiteral("ticketHardware"), QStringLiteral("Ticket y hardware"),
                      QStringLiteral("Ticket, impresora, báscula y respaldos"), Icono::impresora, abrirConfiguracion});
    }
    if (estado.tieneCuenta()) {
        lista.append({QStringLiteral("miCuenta"), QStringLiteral("Mi cuenta"), estado.correo().value_or(QString()),
                      Icono::persona, abrirMiCuenta});
    }
    return lista;
}

} // namespace

PantallaEnlaces::PantallaEnlaces(EstadoApp& estado, QWidget* padre)
    : PaginaEnlace(QStringLiteral("enlaces"), QStringLiteral("Configuración"), 640, padre), m_estado(estado),
      m_tarjeta(new Tarjeta), m_capaTarjeta(new QVBoxLayout(m_tarjeta)) {
    m_tarjeta->setObjectName(QStringLiteral("renglones"));
    m_capaTarjeta->setContentsMargins(0, 6, 0, 6);
    m_capaTarjeta->setSpacing(0);
    columna()->addWidget(m_tarjeta);
    connect(&m_estado, &EstadoApp::cambio, this, [this] { actualizar(); });
    actualizar();
}

QStringList PantallaEnlaces::titulos() const {
    QStringList t;
    for (const RenglonMenu* r : m_renglones) {
        t << r->text();
    }
    return t;
}

void PantallaEnlaces::actualizar() {
    const QList<EntradaMas> entradas = entradasEnlace(m_estado);
    QStringList ids;
    for (const EntradaMas& e : entradas) {
        ids << e.id;
    }
    // Comparing ids in order catches a row that appears, goes or moves. Leaving the widgets alone
    // otherwise keeps the keyboard focus where it is.
    if (ids != m_ids) {
        m_ids = ids;
        qDeleteAll(m_renglones);
        m_renglones.clear();
        for (const EntradaMas& entrada : entradas) {
            auto* renglon = new RenglonMenu(entrada, m_tarjeta);
            // The function is copied into the lambda because entradas is local and gone by the
            // time of a click.
            connect(renglon, &QAbstractButton::clicked, this, [this, abrir = entrada.abrir] { abrir(this, m_estado); });
            m_capaTarjeta->addWidget(renglon);
            m_renglones.append(renglon);
        }
        if (!m_renglones.isEmpty()) {
            // The former first row was just deleted, so the proxy has to be set again.
            setFocusProxy(m_renglones.first());
        }
    }
    // The subtitles follow every change (a sync pass, a sign-in) without rebuilding the rows.
    for (qsizetype i = 0; i < entradas.size(); ++i) {
        // Index i is valid in both lists because the block above leaves one row per entry, in the
        // same order.
        if (auto* subtitulo = m_renglones[i]->findChild<QLabel*>(QStringLiteral("subtitulo"))) {
            subtitulo->setText(entradas[i].subtitulo);
        }
    }
}

void abrirPantallaEnlaces(QWidget* desde, EstadoApp& estado) {
    abrirPagina(desde, new PantallaEnlaces(estado));
}

} // namespace pos::app
