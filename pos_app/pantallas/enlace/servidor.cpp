/*
 * Runs the page that links a till to a store server, shows the state of that link and renews it
 * with a new code. Free functions turn the state's counts into Spanish sentences, and an empty
 * optional from them hides the matching line. refrescar() chooses the view by whether a server
 * address exists and refills it on each signal of EstadoApp and around each action. conectar() and
 * reconectar() run through PaginaEnlace::correr() and then call preguntarCambioDeTienda(), because
 * linking can succeed and still leave a change of store for the user to confirm or drop.
 */
#include "pantallas/enlace/servidor.h"

#include "estado/estado.h"
#include "estado/estado_servidor.h"
#include "servicios/bandeja.h"
#include "servicios/negocio.h"
#include "sync/marcas.h"
#include "sync/sincronizador.h"
#include "widgets/boton_icono.h"
#include "widgets/campos.h"
#include "widgets/confirmacion.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/paginas.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos::app {

QString textoDondeCodigo() {
    return QStringLiteral("La dirección y el código los da la computadora del servidor con la orden «quorvel_servidor "
                          "codigo» (el servidor muestra la orden completa al arrancar). Escribe la dirección como la "
                          "muestra.");
}

namespace {

// "3 ventas de esta caja se quedan en la otra tienda: se registraron allá." and what a store made again without a
// copy took (none without any).
std::optional<QString> textoDeOtrasTiendas(const VentasDeOtrasTiendas& v) {
    // The two counts are independent, so the result has no sentence, one or both. With 3 sales in
    // 2 stores the first reads "3 ventas de esta caja se quedan en otras tiendas: se registraron
    // allá."
    QStringList frases;
    if (v.ventas > 0) {
        const QString donde = v.tiendas > 1 ? QStringLiteral("en otras tiendas") : QStringLiteral("en la otra tienda");
        frases << (v.ventas == 1 ? QStringLiteral("1 venta de esta caja se queda %1: se registró allá.").arg(donde)
                                 : QStringLiteral("%1 ventas de esta caja se quedan %2: se registraron allá.")
                                       .arg(v.ventas)
                                       .arg(donde));
    }
    if (v.deReemplazadas > 0) {
        frases << (v.deReemplazadas == 1
                       ? QStringLiteral("1 venta de esta caja la recibió una tienda que después se instaló de nuevo "
                                        "sin copia: no sube a la tienda nueva.")
                       : QStringLiteral("%1 ventas de esta caja las recibió una tienda que después se instaló de nuevo "
                                        "sin copia: no suben a la tienda nueva.")
                             .arg(v.deReemplazadas));
    }
    // Nothing to say is nullopt and not an empty string, because ponerTextoOpcional() hides the
    // label only when there is no value.
    return frases.isEmpty() ? std::nullopt : std::optional(frases.join(QLatin1Char(' ')));
}

// "Leche, Pan y Queso": at most 10 names, then how many more.
QString listaDeNombres(const QStringList& nombres) {
    // The list must not be empty, since the last line takes its back();
    // textoExistenciasDistintas() returns before that case. Twelve names give the first ten and "
    // y 2 más", while exactly ten are all listed.
    constexpr qsizetype kMostrados = 10;
    if (nombres.size() > kMostrados) {
        return nombres.mid(0, kMostrados).join(QStringLiteral(", ")) +
               QStringLiteral(" y %1 más").arg(nombres.size() - kMostrados);
    }
    // A single name needs its own case: the general form would put " y " in front of it with
    // nothing before.
    if (nombres.size() == 1) {
        return nombres.front();
    }
    // Three names give "Leche, Pan" from the first two, then " y " and "Queso"; two give "Leche y
    // Pan" without a comma.
    return nombres.mid(0, nombres.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" y ") + nombres.back();
}

// The products whose opening stock another till gave the store made again first, with another figure (none when
// there are none).
std::optional<QString> textoExistenciasDistintas(const QStringList& productos) {
    if (productos.isEmpty()) {
        return std::nullopt;
    }
    if (productos.size() == 1) {
        return QStringLiteral("Esta caja y otra le dieron a la tienda una existencia distinta de %1: la tienda se "
                              "quedó con la que recibió primero. Haz un conteo físico en «Inventario» para fijarla.")
            .arg(productos.front());
    }
    // The count is put in first and the product names last, so a percent sign with a digit in a
    // product name is not taken for a placeholder.
    return QStringLiteral("Esta caja y otra le dieron a la tienda una existencia distinta de %1 productos: %2. La "
                          "tienda se quedó con la que recibió primero de cada uno. Haz un conteo físico de ellos en "
                          "«Inventario» para fijarla.")
        .arg(productos.size())
        .arg(listaDeNombres(productos));
}

// "3 registros de esta caja (1 venta) esperan a la tienda de 192.168.1.10:8443: …", one sentence per store (none
// when nothing waits for another store).
std::optional<QString> textoEsperanEnOtras(const std::vector<EsperaEnOtraTienda>& esperan) {
    QStringList frases;
    for (const EsperaEnOtraTienda& t : esperan) {
        // Count and sales are formatted before the store's name is joined with +, so nothing in
        // that name is read as a placeholder. Three records with one sale begin "3 registros de
        // esta caja (1 venta)".
        QString cuantos = t.registros == 1 ? QStringLiteral("1 registro de esta caja")
                                           : QStringLiteral("%1 registros de esta caja").arg(t.registros);
        if (t.ventas > 0) {
            cuantos += t.ventas == 1 ? QStringLiteral(" (1 venta)") : QStringLiteral(" (%1 ventas)").arg(t.ventas);
        }
        // Noun and verb follow the number of records, not of sales: one record "espera" and
        // "sube", more "esperan" and "suben".
        const bool uno = t.registros == 1;
        // For a forgotten store the sentence promises no later upload; for the others it says that
        // connecting to that store again sends the records.
        if (t.olvidada) {
            frases << cuantos + (uno ? QStringLiteral(" es de ") : QStringLiteral(" son de ")) + nombreDeOtraTienda(t) +
                          (uno ? QStringLiteral(" y no sube a ninguna.") : QStringLiteral(" y no suben a ninguna."));
        } else {
            frases << cuantos + (uno ? QStringLiteral(" espera a ") : QStringLiteral(" esperan a ")) +
                          nombreDeOtraTienda(t) +
                          (uno ? QStringLiteral(": sube cuando esta caja se vuelva a conectar a ella.")
                               : QStringLiteral(": suben cuando esta caja se vuelva a conectar a ella."));
        }
    }
    return frases.isEmpty() ? std::nullopt : std::optional(frases.join(QLatin1Char(' ')));
}

// What waits for the linked store; while it does not know the till, also what it was sent, which it may have lost.
QString textoPendientes(const EstadoApp& estado) {
    const qint64 n = estado.pendientes();
    const auto& recibidas = estado.recibidasSinReconocer();
    // Without a value the plain count is enough. These short texts end without a full stop, unlike
    // those further down, which may be followed by another sentence.
    if (!recibidas) {
        if (n > 0) {
            return QStringLiteral("%1 registros por subir").arg(n);
        }
        // When records wait for other stores, "a este servidor" limits the claim, so that it does
        // not contradict the line textoEsperanEnOtras() fills just below it.
        return estado.esperanEnOtrasTiendas().empty() ? QStringLiteral("Nada pendiente de subir")
                                                      : QStringLiteral("Nada pendiente de subir a este servidor");
    }
    // With 2 records waiting and 40 received, 5 of them sales, the text starts "2 registros por
    // subir." and goes on to the 40 with "(5 ventas)" behind them. With none received it ends
    // after the first sentence.
    QString texto =
        n > 0 ? QStringLiteral("%1 registros por subir.").arg(n) : QStringLiteral("Nada sin subir en este equipo.");
    if (recibidas->registros > 0) {
        texto += QStringLiteral(" Si el servidor volvió a una copia, al volver a conectarlo se vuelve a subir lo que "
                                "le falte de los %1 registros que ya había recibido de este equipo")
                     .arg(recibidas->registros);
        if (recibidas->ventas > 0) {
            texto += recibidas->ventas == 1 ? QStringLiteral(" (1 venta)")
                                            : QStringLiteral(" (%1 ventas)").arg(recibidas->ventas);
        }
        // The full stop is added last because the count of sales in brackets may or may not come
        // before it.
        texto += QLatin1Char('.');
    }
    return texto;
}

} // namespace

// Composes what the user reads before accepting another store at the address. There are two
// outcomes with opposite consequences: a store installed again receives everything the till has,
// while a different store receives none of it and the unsent records keep waiting for their own.
// The phrase about unsent records is built once and fitted into either text.
QString textoCambioDeTienda(const VinculoPedido& pedido) {
    const SinSubir& n = pedido.sinSubir;
    // "los 7 registros de esta caja sin subir (3 ventas)"; empty when nothing waits.
    QString registros;
    if (n.registros > 0) {
        registros = n.registros == 1 ? QStringLiteral("el registro de esta caja sin subir")
                                     : QStringLiteral("los %1 registros de esta caja sin subir").arg(n.registros);
        if (n.ventas > 0) {
            registros += n.ventas == 1 ? QStringLiteral(" (1 venta)") : QStringLiteral(" (%1 ventas)").arg(n.ventas);
        }
    }
    // Seven unsent records, three of them sales, add ", con los 7 registros de esta caja sin subir
    // (3 ventas)" inside the brackets; with none unsent nothing is inserted there.
    if (pedido.hecho == regla::HechoDeVinculo::tiendaDeNuevo) {
        return QStringLiteral(
                   "La tienda de esta dirección se instaló de nuevo sin copia: esta caja le sube una vez todo "
                   "lo que tiene de la anterior, lo haya recibido la anterior o no (turnos, ventas, pagos, "
                   "abonos, compras y movimientos de caja%1), y el catálogo, los clientes, los usuarios y "
                   "las existencias, y nada se queda esperando.")
            .arg(registros.isEmpty() ? QString() : QStringLiteral(", con ") + registros);
    }
    // Stays empty when nothing is unsent, and the sentence then runs straight on from the colon:
    // "otra tienda: a esta tienda no sube nada". Otherwise this part ends in "; " to lead into the
    // same words.
    QString espera;
    if (!registros.isEmpty()) {
        espera = registros +
                 (n.registros == 1 ? QStringLiteral(" espera a su tienda y sube")
                                   : QStringLiteral(" esperan a su tienda y suben")) +
                 QStringLiteral(" cuando la caja se vuelva a conectar a ella; ");
    }
    return QStringLiteral("Esta dirección la contesta otra tienda: %1a esta tienda no sube nada de la suya (ni ventas, "
                          "ni catálogo, ni usuarios, ni clientes, ni existencias) y la caja vende con el catálogo de "
                          "esta.")
        .arg(espera);
}

QString huellaCorta(const QString& huella) {
    const QStringList grupos = huella.split(QLatin1Char(':'));
    // Up to four groups are shown whole. "AA:BB:CC:DD:EE" has five and becomes "AA:BB:CC:DD…",
    // where the ellipsis tells that something was cut. A text without colons counts as one group
    // and comes back unchanged.
    if (grupos.size() <= 4) {
        return huella;
    }
    return grupos.mid(0, 4).join(QLatin1Char(':')) + QStringLiteral("…");
}

PantallaServidor::PantallaServidor(EstadoApp& estado, QWidget* padre)
    : PaginaEnlace(QStringLiteral("servidor"), QStringLiteral("Servidor (varias cajas)"), 560, padre),
      m_estado(estado) {
    // The builders may run in either order, since neither depends on widgets of the other.
    // refrescar() touches both views, so it has to wait until both exist.
    ponerVistas(vistaSola(), vistaVinculada());
    // Changes made outside the page, such as a sync pass that ends, arrive through these signals,
    // and each one redraws the whole page from the state.
    for (auto senal : {&EstadoApp::sincronizacionCambio, &EstadoApp::ajustesCambio, &EstadoApp::cargaCambio}) {
        connect(&m_estado, senal, this, [this] { refrescar(); });
    }
    refrescar();
}

QWidget* PantallaServidor::vistaVinculada() {
    auto* vista = new QWidget;
    vista->setObjectName(QStringLiteral("vinculada"));
    // The labels of this view are created empty. refrescar() fills them, and only while the till
    // is linked, as their contents make no sense without a server.
    m_filaEstado = new FilaEstado(QStringLiteral("estadoEnlace"));
    m_huella = parrafoEnlace(QStringLiteral("huella"), {});
    hacerTextoSecundario(m_huella);
    m_serie = parrafoEnlace(QStringLiteral("serie"), {});
    m_pendientes = parrafoEnlace(QStringLiteral("pendientes"), {});
    m_esperanEnOtras = parrafoEnlace(QStringLiteral("esperanEnOtrasTiendas"), {});
    m_deOtrasTiendas = parrafoEnlace(QStringLiteral("ventasDeOtrasTiendas"), {});
    m_existenciasDistintas = parrafoEnlace(QStringLiteral("existenciasDistintas"), {});
    m_sincronizar = new BotonSincronizar(m_estado);
    m_reenviar = botonConIcono(QStringLiteral("reenviarApartadas"), QStringLiteral("Volver a enviar lo apartado"),
                               Icono::subir, false);
    // There is no success callback: the refrescar() at the end of correr() is enough, as it hides
    // this button once nothing is set aside.
    connect(m_reenviar, &QPushButton::clicked, this,
            [this] { correr([this] { return m_estado.reenviarApartadas(); }, m_errorReenvio); });
    // Created after the connection that names it, which works because the callback reads the
    // member when the button is clicked, not when it is connected.
    m_errorReenvio = lineaError(QStringLiteral("errorReenvio"));
    auto* capa = new QVBoxLayout(vista);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(14);
    capa->addWidget(m_filaEstado);
    capa->addWidget(m_huella);
    capa->addWidget(m_serie);
    capa->addWidget(m_pendientes);
    capa->addWidget(m_esperanEnOtras);
    capa->addWidget(m_deOtrasTiendas);
    capa->addWidget(m_existenciasDistintas);
    capa->addWidget(m_reenviar, 0, Qt::AlignLeft);
    capa->addWidget(m_errorReenvio);
    capa->addWidget(vistaReconectar());
    capa->addWidget(parrafoEnlace(QStringLiteral("cadaTreinta"),
                                  QStringLiteral("Se sincroniza sola cada 30 segundos mientras la app está abierta.")));
    capa->addWidget(m_sincronizar, 0, Qt::AlignLeft);
    capa->addStretch();
    return vista;
}

QWidget* PantallaServidor::vistaReconectar() {
    // The section is one widget so that refrescar() can show it, hide it or disable it together
    // with its field and button.
    m_reconectar = new QWidget;
    m_reconectar->setObjectName(QStringLiteral("reconectar"));
    m_codigoNuevo = new Campo(QStringLiteral("codigoNuevo"), QStringLiteral("Código de vinculación"));
    m_codigoNuevo->edicion()->setInputMethodHints(Qt::ImhNoPredictiveText);
    m_codigoNuevo->aceptarCodigos();
    m_errorReconectar = lineaError(QStringLiteral("errorReconectar"));
    auto* boton =
        botonConIcono(QStringLiteral("volverAConectar"), QStringLiteral("Volver a conectar"), Icono::enlace, true);
    connect(boton, &QPushButton::clicked, this, [this] { reconectar(); });
    // As the only field it is also the last, so Enter sends, and editing the code clears the error
    // line.
    encadenarCampos({m_codigoNuevo}, m_errorReconectar, [this] { reconectar(); });
    auto* capa = new QVBoxLayout(m_reconectar);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(12);
    m_ayudaReconectar = parrafoEnlace(QStringLiteral("reconectarAyuda"), QString());
    capa->addWidget(m_ayudaReconectar);
    capa->addWidget(m_codigoNuevo);
    capa->addWidget(m_errorReconectar);
    capa->addWidget(boton, 0, Qt::AlignLeft);
    return m_reconectar;
}

QWidget* PantallaServidor::vistaSola() {
    auto* vista = new QWidget;
    vista->setObjectName(QStringLiteral("sola"));
    m_direccion = new Campo(QStringLiteral("direccion"), QStringLiteral("Dirección del servidor"));
    m_direccion->edicion()->setPlaceholderText(QStringLiteral("192.168.1.10:8000"));
    m_direccion->edicion()->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    m_codigo = new Campo(QStringLiteral("codigo"), QStringLiteral("Código de vinculación"));
    m_codigo->edicion()->setInputMethodHints(Qt::ImhNoPredictiveText);
    m_codigo->aceptarCodigos();
    m_nombre = new Campo(QStringLiteral("nombre"), QStringLiteral("Nombre de este equipo"));
    // The stored name is filled in once, when the view is built. refrescar() leaves the three
    // fields alone, so a signal that arrives while the user types does not overwrite anything.
    m_nombre->ponerTexto(m_estado.preferencias().nombreDispositivo);
    m_error = lineaError(QStringLiteral("error"));
    m_conectar = botonConIcono(QStringLiteral("conectar"), QStringLiteral("Conectar"), Icono::enlace, true);
    connect(m_conectar, &QPushButton::clicked, this, [this] { conectar(); });
    // Enter in the last field connects, as the button does; in the others it moves on to the next field and never
    // connects, so what is typed next does not land in the address.
    encadenarCampos({m_direccion, m_codigo, m_nombre}, m_error, [this] { conectar(); });

    auto* capa = new QVBoxLayout(vista);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(12);
    capa->addWidget(encabezadoEnlace(QStringLiteral("encabezado"), QStringLiteral("Este equipo trabaja solo")));
    capa->addWidget(parrafoEnlace(
        QStringLiteral("explicacion"),
        QStringLiteral("Si tu negocio tiene varias cajas, conéctalas al servidor del negocio (una PC de la tienda o la "
                       "nube). Cada caja sigue vendiendo sin internet y se sincroniza sola cuando hay conexión: "
                       "ventas, inventario, catálogo, clientes y usuarios.")));
    capa->addWidget(parrafoEnlace(QStringLiteral("dondeCodigo"), textoDondeCodigo()));
    capa->addWidget(m_direccion);
    capa->addWidget(m_codigo);
    capa->addWidget(m_nombre);
    capa->addWidget(new AvisoDestacado(
        QStringLiteral("aviso"), Icono::subir,
        QStringLiteral(
            "Al conectar, el catálogo y las ventas de este equipo suben al servidor y los de las demás cajas "
            "bajan aquí. Las ventas nuevas usarán la serie de folios que asigne el servidor.")));
    capa->addWidget(m_error);
    capa->addWidget(m_conectar, 0, Qt::AlignLeft);
    capa->addStretch();
    setFocusProxy(m_direccion->edicion());
    return vista;
}

void PantallaServidor::refrescar() {
    // The server address alone decides the view, and the branch below relies on it when it
    // dereferences servidorUrl().
    const bool vinculada = m_estado.servidorUrl().has_value();
    mostrarDespues(vinculada);
    if (vinculada) {
        // The server no longer knows the till, or another certificate answers at its address: what it needs first is
        // the new code.
        const PorQueVolverAConectar porQue = porQueVolverAConectar(m_estado);
        const bool volverAConectar = porQue != PorQueVolverAConectar::no;
        // Opening the page puts the keyboard where the next step is: in the code field when the
        // till must be linked again, otherwise on the sync button.
        setFocusProxy(volverAConectar ? static_cast<QWidget*>(m_codigoNuevo->edicion()) : m_sincronizar);
        const bool fallo = pasadaFallida(m_estado);
        m_filaEstado->poner(fallo ? Icono::nubeTachada : Icono::nubeListo, fallo, estadoServidor(m_estado),
                            *m_estado.servidorUrl());
        const auto& huella = m_estado.huellaServidor();
        // The line is hidden when no certificate fingerprint is known. Only its first groups are
        // shown, through huellaCorta().
        ponerTextoOpcional(m_huella, huella ? std::optional<QString>(QStringLiteral("Certificado del servidor: ") +
                                                                     huellaCorta(*huella))
                                            : std::nullopt);
        m_serie->setText(QStringLiteral("Serie de folios: ") + m_estado.serie());
        m_pendientes->setText(textoPendientes(m_estado));
        ponerTextoOpcional(m_esperanEnOtras, textoEsperanEnOtras(m_estado.esperanEnOtrasTiendas()));
        ponerTextoOpcional(m_deOtrasTiendas, textoDeOtrasTiendas(m_estado.ventasDeOtrasTiendas()));
        ponerTextoOpcional(m_existenciasDistintas, textoExistenciasDistintas(m_estado.existenciasDistintas()));
        // The button appears only when something was set aside, and it is disabled during any sync
        // pass as well as during an action of this page.
        m_reenviar->setVisible(m_estado.apartadas() > 0);
        m_reenviar->setEnabled(!ocupada() && !m_estado.sincronizando());
        QString ayuda = QStringLiteral("Para volver a conectar este equipo, pide un código nuevo en la computadora del "
                                       "servidor («quorvel_servidor codigo») y escríbelo aquí.");
        // The two reasons need different advice. After a change of certificate the user has to
        // compare the fingerprint shown above with the one the server prints before going on;
        // otherwise the text says that what the server lacks is sent again.
        ayuda += porQue == PorQueVolverAConectar::otroCertificado
                     ? QStringLiteral(" Hazlo solo si el servidor se reinstaló y la huella que imprime «codigo» es la "
                                      "que este equipo ve ahora (arriba): si no, otro equipo se hace pasar por él.")
                     : QStringLiteral(" Lo que este equipo ya había subido y el servidor no tiene se vuelve a subir.");
        m_ayudaReconectar->setText(ayuda);
        m_reconectar->setVisible(volverAConectar);
        // Disabling the whole section also locks the code field, so the code cannot change while
        // an action runs.
        m_reconectar->setEnabled(!ocupada());
    }
    // Outside the branch because it depends only on the busy flag. This button belongs to the
    // other view, so setting it while linked shows nothing.
    m_conectar->setEnabled(!ocupada());
    m_conectar->setText(ocupada() ? QStringLiteral("Conectando…") : QStringLiteral("Conectar"));
}

void PantallaServidor::conectar() {
    // The texts go on as typed, without a check on this page, and a failure appears under the
    // form. Success of the request does not yet mean the store is the expected one, so the
    // question follows.
    correr([this] { return m_estado.conectarServidor(m_codigo->texto(), m_direccion->texto(), m_nombre->texto()); },
           m_error, [this] { preguntarCambioDeTienda(); });
}

void PantallaServidor::preguntarCambioDeTienda() {
    const auto& pedido = m_estado.vinculoPorConfirmar();
    // The usual case: the link needed no confirmation and there is nothing to ask.
    if (!pedido) {
        return;
    }
    const bool deNuevo = pedido->hecho == regla::HechoDeVinculo::tiendaDeNuevo;
    // The answer comes through a callback, possibly after the page has been closed. The guarded
    // pointer turns null when the page is destroyed, and the callback then does nothing. It also
    // keeps no reference to the pending link, whose text is already composed when the box opens.
    QPointer<PantallaServidor> yo(this);
    Confirmacion::preguntar(this,
                            deNuevo ? QStringLiteral("La tienda se instaló de nuevo")
                                    : QStringLiteral("Otra tienda en esta dirección"),
                            textoCambioDeTienda(*pedido), QStringLiteral("Conectar"), [yo](bool conectar) {
                                if (!yo) {
                                    return;
                                }
                                if (!conectar) {
                                    // Refusing has to drop the pending link from the state; merely
                                    // closing the box would leave it there to be confirmed.
                                    yo->m_estado.descartarVinculo();
                                    yo->setFocus();
                                    return;
                                }
                                // Confirming is a second action through correr(). It is not
                                // dropped as busy, because the first one cleared the flag before
                                // running the callback that asked the question.
                                yo->correr([yo] { return yo->m_estado.confirmarVinculo(); }, yo->m_errorReconectar,
                                           [yo] {
                                               if (yo) {
                                                   // By now refrescar() has run again and chosen the
                                                   // focus proxy, so setFocus() on the page lands on
                                                   // the widget that suits the new state.
                                                   yo->setFocus();
                                               }
                                           });
                            });
}

void PantallaServidor::reconectar() {
    // Address and fingerprint are copied before the action starts, so it uses the values that held
    // when the user pressed the button. The address is the one already linked: here the user
    // supplies only a new code.
    const QString direccion = m_estado.servidorUrl().value_or(QString());
    // The certificate shown now, that the owner compared: another one answering meanwhile is not linked to.
    const std::optional<QString> huella = huellaParaVolverAConectar(m_estado);
    correr(
        [this, direccion, huella] {
            // Unlike conectar(), this takes the till's name from the preferences, since the
            // section has no field for it, and passes the fingerprint as a fourth argument.
            return m_estado.conectarServidor(m_codigoNuevo->texto(), direccion,
                                             m_estado.preferencias().nombreDispositivo, huella);
        },
        m_errorReconectar,
        [this] {
            // The code is cleared only on success, so after a failure it stays in the field to be
            // corrected. The question about the store comes afterwards, as in conectar().
            m_codigoNuevo->ponerTexto(QString());
            preguntarCambioDeTienda();
        });
}

void abrirPantallaServidor(QWidget* desde, EstadoApp& estado) {
    // The page refers to `estado` for as long as it lives and does not own it, so the caller must
    // keep the state alive longer.
    abrirPagina(desde, new PantallaServidor(estado));
}

} // namespace pos::app
