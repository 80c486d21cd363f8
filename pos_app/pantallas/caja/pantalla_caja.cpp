/*
 * Shows the running cut of the open shift and runs the operations on it: printing, cash movements
 * and the final close. Reads and writes go as steps to the state's bd(), whose futures come back
 * through entregar() with one callback for success and one for failure. recargar() drives the
 * cut's zone and keeps the last cut read in m_corte, which the print button reuses. Dialog
 * callbacks hold the page through a QPointer, since they can run after it is gone. The signals
 * cargada and terminada tell listeners that a read or an operation ended, whether or not it went
 * well.
 */
#include "pantallas/caja/pantalla_caja.h"

#include "dominio/dinero.h"
#include "dominio/errores.h"
#include "estado/estado.h"
#include "estado/servicios.h"
#include "tema.h"
#include "tickets/escpos.h"
#include "widgets/boton_icono.h"
#include "widgets/cabecera.h"
#include "widgets/campos.h"
#include "widgets/confirmacion.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/flujo.h"
#include "widgets/formato.h"
#include "widgets/iconos.h"
#include "widgets/indicador_progreso.h"
#include "widgets/mensajes.h"
#include "widgets/paginas.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace pos::app {

// The first part is the same resumen() text that the card shows, so a change to that summary
// reaches both the card and the final notice.
QString textoCorteZ(const CorteCaja& corte) {
    return corte.resumen() + QStringLiteral("\nContado: ") + formatearPesos(corte.turno.efectivoContado.value_or(0)) +
           QStringLiteral("\nDiferencia: ") + formatearPesos(corte.turno.diferencia.value_or(0));
}

// ---- PantallaCaja ----

PantallaCaja::PantallaCaja(EstadoApp& estado, QWidget* padre)
    : QWidget(padre), m_estado(estado), m_cabecera(new BarraCabecera), m_zona(new QStackedWidget),
      m_textoCorte(new QLabel), m_errorCorte(new QLabel),
      m_imprimir(botonConIcono(QStringLiteral("imprimirCorte"), QStringLiteral("Imprimir corte X"), Icono::impresora)),
      m_entrada(botonConIcono(QStringLiteral("entrada"), QStringLiteral("Entrada de efectivo"), Icono::agregar)),
      m_retiro(botonConIcono(QStringLiteral("retiro"), QStringLiteral("Retiro de efectivo"), Icono::quitar)),
      m_cerrar(
          botonConIcono(QStringLiteral("cerrarCaja"), QStringLiteral("Cerrar caja (corte Z)"), Icono::candado, true)) {
    setObjectName(QStringLiteral("caja"));
    // The page lies over another screen, and a plain child widget paints no background of its own,
    // so the screen below would show through.
    setAutoFillBackground(true);
    m_cabecera->ponerTitulo(QStringLiteral("Caja"));
    connect(m_cabecera->ponerAtras(), &QAbstractButton::clicked, this, [this] { cerrarPagina(this); });

    // Both helpers must run before the layouts below: the first fills m_zona with its pages and
    // the second creates the widget that holds the buttons.
    armarZona();
    QWidget* botones = armarBotones();

    auto* cuerpo = new QWidget;
    cuerpo->setMaximumWidth(800);
    cuerpo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* capaCuerpo = new QVBoxLayout(cuerpo);
    capaCuerpo->setContentsMargins(0, 0, 0, 0);
    capaCuerpo->setSpacing(16);
    capaCuerpo->addWidget(m_zona);
    capaCuerpo->addWidget(botones);
    capaCuerpo->addStretch();
    auto* contenido = new QWidget;
    auto* fila = new QHBoxLayout(contenido);
    fila->setContentsMargins(16, 16, 16, 24);
    // The body grows up to its cap of 800 and is then centred. With 1168 pixels inside the
    // margins, it takes 800 and leaves 184 on either side.
    fila->addStretch(1);
    fila->addWidget(cuerpo, 100);
    fila->addStretch(1);

    auto* desplazable = nuevoDesplazable(contenido);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    capa->addWidget(m_cabecera);
    capa->addWidget(desplazable, 1);

    // The page opens with the keyboard on its first action, always shown, ringed as every control with the keyboard
    // is; the page itself would hold it unseen.
    setFocusProxy(m_imprimir);

    connect(&m_estado, &EstadoApp::sesionCambio, this, [this] { actualizarPermisos(); });
    actualizarPermisos();
    // The first read comes last because it switches m_zona to its progress page, which armarZona()
    // must have added already.
    recargar();
}

// The cut's zone: a progress arc while it is read, the card with the cut, or the failure of the read.
void PantallaCaja::armarZona() {
    auto* progreso = new QWidget;
    auto* capaProgreso = new QVBoxLayout(progreso);
    capaProgreso->addStretch();
    capaProgreso->addWidget(new IndicadorProgreso, 0, Qt::AlignCenter);
    capaProgreso->addStretch();

    auto* tarjeta = new Tarjeta;
    tarjeta->setObjectName(QStringLiteral("tarjetaCorte"));
    auto* tituloCorte = new QLabel(QStringLiteral("Corte X"));
    tituloCorte->setObjectName(QStringLiteral("tituloCorte"));
    hacerTitulo(tituloCorte, 1.2);
    m_textoCorte->setObjectName(QStringLiteral("corte"));
    m_textoCorte->setTextFormat(Qt::PlainText);
    m_textoCorte->setWordWrap(true);
    m_textoCorte->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_textoCorte->setFont(fuenteEscalada(m_textoCorte, 1.1));
    auto* capaTarjeta = new QVBoxLayout(tarjeta);
    capaTarjeta->setContentsMargins(20, 16, 20, 16);
    capaTarjeta->setSpacing(0);
    capaTarjeta->addWidget(tituloCorte);
    // A gap of one text line. It is measured after the font was enlarged above, so it matches the
    // lines of the cut.
    capaTarjeta->addSpacing(m_textoCorte->fontMetrics().lineSpacing());
    capaTarjeta->addWidget(m_textoCorte);

    m_errorCorte->setObjectName(QStringLiteral("errorCorte"));
    m_errorCorte->setWordWrap(true);
    m_errorCorte->setAlignment(Qt::AlignCenter);
    m_errorCorte->setMargin(16);
    hacerTextoError(m_errorCorte);

    // The order of these three calls fixes the page numbers that recargar() uses: 0 progress, 1
    // cut, 2 failure.
    m_zona->addWidget(progreso);
    m_zona->addWidget(tarjeta);
    m_zona->addWidget(m_errorCorte);
    // With a Maximum height policy the zone does not grow past its size hint, so the buttons stay
    // close under the cut.
    m_zona->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

// The buttons, in rows that wrap on a narrow window.
QWidget* PantallaCaja::armarBotones() {
    // The buttons wrap onto more rows when the window is narrow.
    auto* botones = new QWidget;
    botones->setObjectName(QStringLiteral("botones"));
    auto* flujo = new DisposicionFlujo(botones, 8, 8);
    flujo->setContentsMargins(0, 0, 0, 0);
    for (QPushButton* b : {m_imprimir, m_entrada, m_retiro, m_cerrar}) {
        flujo->addWidget(b);
    }
    // Both sources of the cut give the same kind of future, so one chain prints either. m_corte is
    // copied into it, and a reload during printing does not change what is printed.
    connect(m_imprimir, &QPushButton::clicked, this, [this] {
        // The cut on the card; when it could not be read, a fresh read (its failure goes to the bar).
        auto corte = m_corte ? listo(*m_corte) : m_estado.bd([](Servicios& s) { return s.caja.corteX(); });
        entregar(
            continuar(corte, this, [this](CorteCaja c) { return imprimirCorte(c); }), this,
            [this] { emit terminada(); },
            [this](std::exception_ptr error) {
                // A failed read of the cut ends here. A printing failure does not, because
                // imprimirCorte() shows it itself and then completes normally.
                avisar(mensajeError(error));
                emit terminada();
            });
    });
    // The argument is the direction of the movement: false puts cash in, true takes it out.
    connect(m_entrada, &QPushButton::clicked, this, [this] { movimiento(false); });
    connect(m_retiro, &QPushButton::clicked, this, [this] { movimiento(true); });
    connect(m_cerrar, &QPushButton::clicked, this, [this] { cerrar(); });
    return botones;
}

// Without a session the three buttons are hidden. Entry and withdrawal share one permission,
// closing has its own, and printing the running cut is not restricted here.
void PantallaCaja::actualizarPermisos() {
    const auto& sesion = m_estado.sesion();
    m_entrada->setVisible(sesion && sesion->puede(Permiso::movimientoCaja));
    m_retiro->setVisible(sesion && sesion->puede(Permiso::movimientoCaja));
    m_cerrar->setVisible(sesion && sesion->puede(Permiso::cerrarCaja));
}

void PantallaCaja::recargar() {
    // Each read takes its own number, and an answer counts only while its number is still the
    // latest. If read 2 starts before read 1 answers, read 1 finds m_carga at 2 and is dropped, so
    // an older cut cannot replace a newer one.
    const int carga = ++m_carga;
    m_cargando = true;
    m_zona->setCurrentIndex(0);
    entregar(
        m_estado.bd([](Servicios& s) { return s.caja.corteX(); }), this,
        [this, carga](CorteCaja corte) {
            if (carga != m_carga) {
                return;
            }
            m_cargando = false;
            // The text is taken before the cut is moved into m_corte, since the local object must
            // not be read after the move.
            m_textoCorte->setText(corte.resumen());
            m_corte = std::move(corte);
            m_zona->setCurrentIndex(1);
            emit cargada();
        },
        [this, carga](std::exception_ptr error) {
            if (carga != m_carga) {
                return;
            }
            // Not a spinner forever: the reason shows where the cut goes, and the buttons stay usable.
            m_cargando = false;
            m_errorCorte->setText(mensajeError(error));
            m_zona->setCurrentIndex(2);
            emit cargada();
        });
}

void PantallaCaja::avisar(const QString& texto) {
    mostrarMensaje(this, texto);
}

// Opens the amount dialog with a reason field and gives it the step that records the movement. The
// dialog runs that step while it is still open, so it closes with a result only after the service
// accepted.
void PantallaCaja::movimiento(bool retiro) {
    const QString titulo = retiro ? QStringLiteral("Retiro de efectivo") : QStringLiteral("Entrada de efectivo");
    auto* dialogo =
        new DialogoMonto(this, titulo, true, [yo = QPointer<PantallaCaja>(this)](DialogoMonto::Resultado r) {
            if (!yo) {
                return;
            }
            // Closed with an amount only once it was recorded: the cut shows it.
            if (r) {
                yo->recargar();
            }
            // Sent for a cancelled dialog too. It does not wait for the reload started above,
            // whose end is told by cargada.
            emit yo->terminada();
        });
    // The service's refusal («Indica el motivo», «El monto debe ser positivo», no open shift) shows in the dialog,
    // which stays with what was typed: the cashier mends it and accepts again, or cancels.
    dialogo->registrarAntesDeCerrar([yo = QPointer<PantallaCaja>(this), retiro](qint64 monto, const QString& motivo) {
        // The session is read when the cashier accepts, not when the dialog opens, so a logout in
        // between is noticed. It is also a copy, which the database step can keep.
        const auto sesion = yo ? yo->m_estado.sesion() : std::nullopt;
        if (!sesion) {
            // Returned as a failed future, so the dialog treats it like a refusal from the service
            // and stays open with the message.
            return fallido<void>(ErrorEstado(QStringLiteral("Inicia sesión primero")));
        }
        // Everything the step needs is captured by value, since it runs on the database thread.
        // The amount goes as typed, without a change of sign; retiro carries the direction.
        return yo->m_estado.bd(
            [s = *sesion, monto, motivo, retiro](Servicios& sv) { sv.caja.movimiento(s, monto, motivo, retiro); });
    });
    // open() returns at once, so the rest happens in the two callbacks above. The dialog deletes
    // itself on closing.
    dialogo->open();
}

// Runs three stages: find the printer, build the bytes, send them. The returned future comes from
// a separate promise that is fulfilled on success and on failure alike, so a caller can chain the
// next step without handling printer errors.
QFuture<void> PantallaCaja::imprimirCorte(const CorteCaja& corte) {
    auto promesa = nuevaPromesa<void>();
    std::shared_ptr<Impresora> impresora;
    try {
        // Asked for before any work starts, because this call throws when no printer can be had.
        impresora = m_estado.exigirImpresora();
    } catch (...) {
        // On the window: after the final cut the page closes by itself, and the reason nothing printed stays.
        mostrarMensaje(window(), mensajeError(std::current_exception()));
        cumplir(*promesa);
        return promesa->future();
    }
    // The ticket is made on the database thread and sent from a worker; the cut never opens the drawer.
    auto bytes = m_estado.bd([corte](Servicios& s) {
        // The configuration is read in the same step that builds the ticket, so the document, the
        // paper and the accents all follow the same settings.
        const ConfigTicket config = s.tickets.configuracion();
        return generarEscPos(s.tickets.documentoCorte(corte, config), config.papel, config.acentos);
    });
    // The captured shared pointer keeps the printer found above alive until the bytes are ready to
    // be sent.
    auto envio = continuar(
        bytes, this, [this, impresora](QByteArray b) { return m_estado.enviarAImpresora(impresora, std::move(b)); });
    entregar(
        envio, this, [promesa] { cumplir(*promesa); },
        [this, promesa](std::exception_ptr error) {
            mostrarMensaje(window(), mensajeError(error));
            cumplir(*promesa);
        });
    return promesa->future();
}

// Asks for the counted cash, closes the shift, prints the final cut if there is a printer and then
// shows it. Unlike movimiento(), it gives the dialog no recording step, so the dialog is already
// closed when the request starts and a failure goes to the page's bar.
void PantallaCaja::cerrar() {
    auto* dialogo = new DialogoMonto(this, QStringLiteral("Efectivo contado en el cajón"), false,
                                     [yo = QPointer<PantallaCaja>(this)](DialogoMonto::Resultado r) {
                                         // If the page is gone or no longer on show, the count is
                                         // dropped: the shift is not closed and terminada is not
                                         // sent.
                                         if (!yo || !yo->isVisible()) {
                                             return;
                                         }
                                         if (!r) {
                                             emit yo->terminada();
                                             return;
                                         }
                                         // Only the amount is used, since this dialog was opened
                                         // without a reason field.
                                         entregar(
                                             yo->m_estado.cerrarCaja(r->first), yo.data(),
                                             [yo](CorteCaja corte) {
                                                 // The final cut: printed first when there is a printer (a failure only
                                                 // shows on the bar), then shown; "Listo" closes the page over the
                                                 // open-shift screen.
                                                 const QString texto = textoCorteZ(corte);
                                                 // Shared by the paths with and without a printer. It
                                                 // holds its own copy of the text and a guarded
                                                 // pointer, because printing may end after the page
                                                 // is gone.
                                                 auto mostrar = [yo, texto] {
                                                     if (!yo) {
                                                         return;
                                                     }
                                                     // Sent before the notice opens, so a listener does
                                                     // not wait for the user to press its button.
                                                     emit yo->terminada();
                                                     Confirmacion::avisar(yo, QStringLiteral("Corte Z"), texto,
                                                                          QStringLiteral("Listo"), [yo] {
                                                                              // Checked again because the notice can stay open for
                                                                              // a long time, and the page may disappear meanwhile.
                                                                              if (yo) {
                                                                                  cerrarPagina(yo);
                                                                              }
                                                                          });
                                                 };
                                                 if (!yo->m_estado.configTicket().hayImpresora()) {
                                                     mostrar();
                                                     return;
                                                 }
                                                 // Both callbacks show the cut, so a printing problem
                                                 // cannot keep the cashier from seeing the final
                                                 // figures.
                                                 entregar(yo->imprimirCorte(corte), yo.data(), mostrar,
                                                          [mostrar](std::exception_ptr) { mostrar(); });
                                             },
                                             [yo](std::exception_ptr error) {
                                                 yo->avisar(mensajeError(error));
                                                 emit yo->terminada();
                                             });
                                     });
    dialogo->open();
}

void abrirPantallaCaja(QWidget* desde, EstadoApp& estado) {
    abrirPagina(desde, new PantallaCaja(estado));
}

} // namespace pos::app
