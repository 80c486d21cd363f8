/*
 * Builds the page that moves a business to the cloud and, once it is there, shows how the link is
 * doing; a one-line summary of the same state is offered too. Two views are built up front, and
 * refrescar() picks one from enLaNube() and rewrites the texts, visibility and focus that depend
 * on the state. It runs at the end of the constructor, on signals of the shared EstadoApp, and
 * around the move that pasar() hands to PaginaEnlace::correr(). The page stores nothing about the
 * link itself, so it also follows changes made elsewhere.
 */
#include "pantallas/enlace/nube.h"

#include "estado/estado.h"
#include "estado/estado_servidor.h"
#include "pantallas/enlace/cuenta.h"
#include "widgets/boton_icono.h"
#include "widgets/campos.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/indicador_progreso.h"
#include "widgets/mensajes.h"
#include "widgets/paginas.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos::app {

QString estadoNube(const EstadoApp& estado) {
    if (estado.enLaNube()) {
        return QStringLiteral("En la nube · ") + estadoServidor(estado);
    }
    return QStringLiteral("Pasar mi negocio a la nube");
}

PantallaNube::PantallaNube(EstadoApp& estado, QWidget* padre)
    : PaginaEnlace(QStringLiteral("nube"), QStringLiteral("Nube"), 560, padre), m_estado(estado) {
    // The order in which the two builders run is unspecified, which is fine because neither reads
    // a member the other sets. Both must have run before refrescar(), which uses widgets of both
    // views.
    ponerVistas(vistaPorPasar(), vistaEnLaNube());
    // The braced list needs its signals to share one pointer type, so a signal with another
    // signature needs its own connect.
    for (auto senal : {&EstadoApp::sincronizacionCambio, &EstadoApp::cuentaCambio, &EstadoApp::sesionCambio,
                       &EstadoApp::cargaCambio}) {
        connect(&m_estado, senal, this, [this] { refrescar(); });
    }
    refrescar();
}

QWidget* PantallaNube::vistaEnLaNube() {
    auto* vista = new QWidget;
    vista->setObjectName(QStringLiteral("enLaNube"));
    m_filaEstado = new FilaEstado(QStringLiteral("estadoNube"));
    m_sincronizar = new BotonSincronizar(m_estado);
    auto* capa = new QVBoxLayout(vista);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(14);
    capa->addWidget(m_filaEstado);
    capa->addWidget(parrafoEnlace(
        QStringLiteral("explicacion"),
        QStringLiteral(
            "Esta caja sigue vendiendo sin internet y se pone al día sola cuando hay conexión. Desde el panel "
            "web ves las ventas, el inventario y los cortes de todas tus cajas y sucursales.")));
    capa->addWidget(m_sincronizar, 0, Qt::AlignLeft);
    capa->addStretch();
    return vista;
}

QWidget* PantallaNube::vistaPorPasar() {
    auto* vista = new QWidget;
    vista->setObjectName(QStringLiteral("porPasar"));
    // Title, explanation and move button start without text because their wording depends on
    // whether the till belongs to a store; refrescar() fills them in.
    m_titulo = encabezadoEnlace(QStringLiteral("encabezado"), {});
    m_explicacion = parrafoEnlace(QStringLiteral("explicacion"), {});
    m_codigo = new Campo(QStringLiteral("codigo"), QStringLiteral("Código"));
    m_codigo->edicion()->setInputMethodHints(Qt::ImhPreferUppercase | Qt::ImhNoPredictiveText);
    m_codigo->aceptarCodigos();
    QAction* llave = m_codigo->edicion()->addAction(QIcon(), QLineEdit::LeadingPosition);
    seguirTema(m_codigo,
               [this, llave] { llave->setIcon(icono(Icono::llave, colorTextoSecundario(m_codigo->palette()))); });
    // Enter in the code and the button take the same path, and a second press while the move runs
    // is dropped by correr().
    connect(m_codigo->edicion(), &QLineEdit::returnPressed, this, [this] { pasar(); });
    m_pasar = botonConIcono(QStringLiteral("pasar"), {}, Icono::subir, true);
    connect(m_pasar, &QPushButton::clicked, this, [this] { pasar(); });
    m_paciencia = parrafoEnlace(QStringLiteral("paciencia"),
                                QStringLiteral("Puede tardar unos minutos. No cierres la app ni apagues la computadora "
                                               "del servidor."));
    m_avisoServidor = new AvisoDestacado(
        QStringLiteral("avisoServidor"), Icono::servidor,
        QStringLiteral("La computadora del servidor necesita internet durante el cambio. Déjala encendida hasta que "
                       "todas las cajas digan «En la nube» en Configuración; después ya no la necesitas."));
    // Field, button, progress and notices share one parent so that refrescar() can hide them
    // together from a user who may not configure.
    m_formulario = new QWidget;
    auto* capaFormulario = new QVBoxLayout(m_formulario);
    capaFormulario->setContentsMargins(0, 0, 0, 0);
    capaFormulario->setSpacing(12);
    capaFormulario->addWidget(m_codigo);
    m_progreso = new IndicadorProgreso;
    m_progreso->setFixedSize(24, 24);
    m_progreso->hide();
    auto* filaBoton = new QHBoxLayout;
    filaBoton->setSpacing(12);
    filaBoton->addWidget(m_pasar);
    filaBoton->addWidget(m_progreso);
    filaBoton->addStretch();
    capaFormulario->addLayout(filaBoton);
    capaFormulario->addWidget(m_paciencia);
    capaFormulario->addWidget(m_avisoServidor);
    m_sinPermiso =
        parrafoEnlace(QStringLiteral("sinPermiso"), QStringLiteral("Pide al dueño o al encargado que haga el cambio."));
    m_error = lineaError(QStringLiteral("error"));

    auto* capa = new QVBoxLayout(vista);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(12);
    capa->addWidget(m_titulo);
    capa->addWidget(m_explicacion);
    capa->addWidget(m_formulario);
    // Signing up or in is offered while the business is not on the cloud: with an account the move's code can
    // come from it.
    m_cuenta = new QPushButton(QStringLiteral("Crear una cuenta o entrar a la tuya"));
    m_cuenta->setObjectName(QStringLiteral("abrirCuenta"));
    m_cuenta->setFlat(true);
    m_cuenta->setAutoDefault(false);
    m_cuenta->setCursor(Qt::PointingHandCursor);
    m_cuenta->setIconSize(QSize(20, 20));
    seguirTema(m_cuenta, [this] {
        QPalette p = m_cuenta->palette();
        p.setColor(QPalette::ButtonText, colorPrimario(p));
        m_cuenta->setPalette(p);
        m_cuenta->setIcon(icono(Icono::persona, colorPrimario(p)));
    });
    connect(m_cuenta, &QPushButton::clicked, this, [this] { abrirPantallaCuenta(this, m_estado); });
    capa->addWidget(m_sinPermiso);
    capa->addWidget(m_error);
    capa->addWidget(m_cuenta, 0, Qt::AlignLeft);
    capa->addStretch();
    return vista;
}

void PantallaNube::refrescar() {
    const bool enLaNube = m_estado.enLaNube();
    m_cuenta->setVisible(!m_estado.tieneCuenta());
    mostrarDespues(enLaNube);
    if (enLaNube) {
        // A failed pass changes only the icon and its colour: the title still says the business is
        // on the cloud, and the subtitle carries the status.
        const bool fallo = pasadaFallida(m_estado);
        m_filaEstado->poner(fallo ? Icono::nubeTachada : Icono::nube, fallo,
                            QStringLiteral("Tu negocio está en la nube"), estadoServidor(m_estado));
        // The focus proxy must point into the view being shown; the code field belongs to the
        // hidden one here.
        setFocusProxy(m_sincronizar);
        return;
    }
    // From here on the business is not on the cloud. A server address means the till belongs to a
    // store, which changes the wording and the notices. Without a session there is no permission
    // to look up, so the form stays hidden.
    const bool deTienda = m_estado.servidorUrl().has_value();
    const bool puedeMudar = m_estado.sesion() && m_estado.sesion()->puede(Permiso::configurar);
    m_titulo->setText(deTienda ? QStringLiteral("Pasar mi tienda a la nube")
                               : QStringLiteral("Pasar mi negocio a la nube"));
    m_explicacion->setText(
        deTienda
            ? QStringLiteral("Toda la información de tu tienda (productos, inventario, ventas, clientes y usuarios) "
                             "se sube a la nube desde la computadora del servidor. Cada caja se cambia sola en "
                             "unos segundos y conserva sus folios; mientras tanto siguen vendiendo.")
            : QStringLiteral("Tus productos, inventario, ventas, clientes y usuarios se suben a la nube. Sigues "
                             "vendiendo sin internet como siempre, y ves tu negocio desde el panel web. Después "
                             "puedes sumar más cajas y sucursales."));
    m_formulario->setVisible(puedeMudar);
    m_sinPermiso->setVisible(!puedeMudar);
    // Campo has to contain a QLabel named etiqueta, because the result is used without a test.
    // With an account the label marks the code as optional, and pasar() passes on whatever the
    // field holds, empty included.
    m_codigo->findChild<QLabel*>(QStringLiteral("etiqueta"))
        ->setText(m_estado.tieneCuenta() ? QStringLiteral("Código (si te lo dimos)") : QStringLiteral("Código"));
    m_pasar->setEnabled(!ocupada());
    // Busy wins over the store wording: a store till reads "Pasar mi tienda a la nube", then
    // "Pasando a la nube…" while the move runs, and the first text again if it fails.
    m_pasar->setText(ocupada()  ? QStringLiteral("Pasando a la nube…")
                     : deTienda ? QStringLiteral("Pasar mi tienda a la nube")
                                : QStringLiteral("Pasar a la nube"));
    m_progreso->setVisible(ocupada());
    // For a store till exactly one of these two shows: the notice before the move, the request for
    // patience during it. A till alone gets neither.
    m_paciencia->setVisible(ocupada() && deTienda);
    m_avisoServidor->setVisible(!ocupada() && deTienda);
    // With the form hidden the proxy is cleared, or focus would go to a field nobody can see.
    setFocusProxy(puedeMudar ? static_cast<QWidget*>(m_codigo->edicion()) : nullptr);
}

void PantallaNube::pasar() {
    // The code is read when correr() starts the action. The message comes after the closing
    // refrescar(), so the view behind it already matches the state.
    correr([this] { return m_estado.pasarALaNube(m_codigo->texto()); }, m_error,
           [this] { mostrarMensaje(this, QStringLiteral("¡Listo! Tu negocio ya está en la nube")); });
}

void abrirPantallaNube(QWidget* desde, EstadoApp& estado) {
    // The page keeps a reference to `estado`, which must therefore outlive it.
    abrirPagina(desde, new PantallaNube(estado));
}

} // namespace pos::app
