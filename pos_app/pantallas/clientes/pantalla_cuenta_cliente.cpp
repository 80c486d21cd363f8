/*
 * Shows one customer's figures and statement and starts the changes to them: editing the customer,
 * changing the limit and taking a payment. cargar reads the summary and the statement in one
 * database task, and mostrar or mostrarFallo builds a whole new body from the reply. Because
 * widgets are replaced and not updated, the scroll position and the name of the focused control
 * are saved before the swap and restored after it. A successful change ends in another load, so
 * the figures shown come from the database and are not worked out here.
 */
#include "pantallas/clientes/pantalla_cuenta_cliente.h"

#include "dominio/dinero.h"
#include "estado/estado.h"
#include "estado/servicios.h"
#include "pantallas/clientes/dialogo_cliente.h"
#include "pantallas/clientes/dialogo_limite.h"
#include "pantallas/clientes/ficha.h"
#include "pantallas/clientes/piezas_clientes.h"
#include "tema.h"
#include "widgets/cabecera.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/flujo.h"
#include "widgets/formato.h"
#include "widgets/indicador_progreso.h"
#include "widgets/mensajes.h"
#include "widgets/paginas.h"
#include "widgets/teclado.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

#include <algorithm>
#include <utility>

namespace pos::app {

// Joins the signed amount and the running balance with three spaces. A charge of 1 or more gets a
// plus; a line without a charge shows its payment with a minus, so cargo 0, abono 3000 and saldo
// 9000 give "-", 3000 formatted, the gap and 9000 formatted.
QString importeMovimiento(const MovimientoCuenta& m) {
    const QString importe =
        m.cargo >= 1 ? QStringLiteral("+") + formatearPesos(m.cargo) : QStringLiteral("-") + formatearPesos(m.abono);
    return importe + QStringLiteral("   ") + formatearPesos(m.saldo);
}

QString fechaMovimiento(const MovimientoCuenta& m) {
    const auto instante = leerFechaHoraIso(m.fecha);
    // A stored date that cannot be parsed is shown as it is, so the line never loses its time.
    QString texto = instante ? fechaHoraLocal(*instante).toString(QStringLiteral("yyyy-MM-dd HH:mm")) : m.fecha;
    // The due date is added to charges only; a payment that carries one does not show it.
    if (m.cargo >= 1 && m.vence) {
        texto += QStringLiteral(" · vence ") + *m.vence;
    }
    return texto;
}

namespace {

// The type, the phone and the e-mail as tags ("fichas").
QWidget* fichasDe(const db::Cliente& c) {
    auto* fichas = new QWidget;
    fichas->setObjectName(QStringLiteral("fichas"));
    auto* capaFichas = new DisposicionFlujo(fichas, 8, 8);
    // Any type other than kEmpresa is shown as a person.
    const bool empresa = c.tipo == kEmpresa;
    capaFichas->addWidget(new Ficha(QStringLiteral("fichaTipo"), empresa ? Icono::empresa : Icono::persona,
                                    empresa ? QStringLiteral("Empresa") : QStringLiteral("Persona")));
    if (c.telefono) {
        capaFichas->addWidget(new Ficha(QStringLiteral("fichaTelefono"), Icono::telefono, *c.telefono));
    }
    if (c.correo) {
        capaFichas->addWidget(new Ficha(QStringLiteral("fichaCorreo"), Icono::correo, *c.correo));
    }
    return fichas;
}

// One line of the statement ("movimiento"): the concept, its time under it, and at the right the amount and the
// running balance in a fixed-width font.
QWidget* filaMovimiento(const MovimientoCuenta& m, const QFont& monoespaciada) {
    auto* fila = new QWidget;
    fila->setObjectName(QStringLiteral("movimiento"));
    auto* concepto = rotulo(QStringLiteral("concepto"), m.concepto);
    concepto->setFont(fuenteEscalada(concepto, 1.0, true));
    concepto->setWordWrap(true);
    auto* fecha = rotulo(QStringLiteral("fecha"), fechaMovimiento(m));
    fecha->setWordWrap(true);
    hacerTextoSecundario(fecha);
    auto* importe = rotulo(QStringLiteral("importe"), importeMovimiento(m));
    // Takes the fixed-width family but the label's own point size, so that the amount matches the
    // size of the text beside it.
    QFont fuente = monoespaciada;
    fuente.setPointSizeF(importe->font().pointSizeF());
    importe->setFont(fuente);
    importe->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    textos->addWidget(concepto);
    textos->addWidget(fecha);
    auto* capaFila = new QHBoxLayout(fila);
    capaFila->setContentsMargins(0, 6, 0, 6);
    capaFila->setSpacing(12);
    capaFila->addLayout(textos, 1);
    capaFila->addWidget(importe);
    return fila;
}

} // namespace

// Builds the two pages, progress and account, and starts the first load. The account's body stays
// empty until that load is delivered.
PantallaCuentaCliente::PantallaCuentaCliente(EstadoApp& estado, QString clienteId, QWidget* padre)
    : QWidget(padre), m_estado(estado), m_clienteId(std::move(clienteId)), m_paginas(new QStackedWidget),
      m_cabecera(new BarraCabecera), m_desplazable(new QScrollArea) {
    setObjectName(QStringLiteral("cuentaCliente"));
    setAutoFillBackground(true);

    auto* progreso = new QWidget;
    auto* capaProgreso = new QVBoxLayout(progreso);
    capaProgreso->addStretch();
    capaProgreso->addWidget(new IndicadorProgreso, 0, Qt::AlignCenter);
    capaProgreso->addStretch();

    m_atras = m_cabecera->ponerAtras();
    connect(m_atras, &QAbstractButton::clicked, this, [this] { cerrarPagina(this); });
    m_editar = m_cabecera->agregarAccion(QStringLiteral("editarCliente"), QString(), QIcon());
    m_editar->setToolTip(QStringLiteral("Editar cliente"));
    seguirTema(m_editar,
               [this] { m_editar->setIcon(icono(Icono::editar, m_editar->palette().color(QPalette::WindowText))); });
    connect(m_editar, &QAbstractButton::clicked, this, [this] { editar(); });

    m_desplazable->setObjectName(QStringLiteral("pagina"));
    m_desplazable->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the viewport and there is no horizontal bar, so long texts and
    // the flow layouts have to wrap instead of running off to the side.
    m_desplazable->setWidgetResizable(true);
    m_desplazable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_desplazable->viewport()->setAutoFillBackground(false);

    auto* cuenta = new QWidget;
    auto* capaCuenta = new QVBoxLayout(cuenta);
    capaCuenta->setContentsMargins(0, 0, 0, 0);
    capaCuenta->setSpacing(0);
    capaCuenta->addWidget(m_cabecera);
    capaCuenta->addWidget(m_desplazable, 1);

    // The order of these two calls fixes the indexes: 0 is the progress page and 1 the account.
    // cargar, mostrar and mostrarFallo use those numbers.
    m_paginas->addWidget(progreso);
    m_paginas->addWidget(cuenta);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(m_paginas);

    // A notice from the state reloads behind the account shown, without going through the progress
    // page.
    connect(&m_estado, &EstadoApp::cambio, this, [this] { cargar(false); });
    cargar(true);
}

void PantallaCuentaCliente::recargar() {
    cargar(true);
}

void PantallaCuentaCliente::cargar(bool desdeCero) {
    // A notice can start a load while the one that follows a payment is still pending; the number
    // lets the last one started win, whatever the order of the replies.
    const int carga = ++m_carga;
    m_cargando = true;
    if (desdeCero) {
        // The focused control is noted only when leaving the account page. A second load from
        // scratch finds the progress page already up and must not replace the name saved by the
        // first with an empty one.
        if (m_paginas->currentIndex() == 1) {
            m_teclado = controlConTeclado();
            // Meanwhile the page holds it, so that no key lands on a hidden button.
            if (!m_teclado.isEmpty()) {
                setFocus(Qt::OtherFocusReason);
            }
        }
        m_paginas->setCurrentIndex(0);
    }
    const QString id = m_clienteId;
    // Both reads travel in one reply, so the balance and the lines under it change together on
    // screen. The task captures the id by value and not this, as it runs away from the interface
    // thread.
    entregar(
        m_estado.bd([id](Servicios& s) { return std::make_pair(s.clientes.resumen(id), s.clientes.estadoCuenta(id)); }),
        this,
        [this, carga](std::pair<SaldoCliente, std::vector<MovimientoCuenta>> cuenta) {
            if (carga != m_carga) {
                return; // a newer load started meanwhile
            }
            // Cleared before cargada is emitted, so a listener that asks cargando() gets false.
            m_cargando = false;
            mostrar(cuenta.first, cuenta.second);
            emit cargada();
        },
        [this, carga](std::exception_ptr error) {
            if (carga != m_carga) {
                return;
            }
            m_cargando = false;
            mostrarFallo(QStringLiteral("No se pudo leer la cuenta: ") + mensajeError(error));
            emit cargada();
        });
}

// Gives the object name of the focused control inside this page, or an empty string. A name is
// kept instead of a pointer because the control is deleted with the old body, and its replacement
// carries the same name.
QString PantallaCuentaCliente::controlConTeclado() const {
    const QWidget* foco = window()->focusWidget();
    return foco && foco != this && isAncestorOf(foco) && foco->isVisible() ? foco->objectName() : QString();
}

// Gives the keyboard to the new control called nombre, or to the first stop of the account if
// there is none. After a payment that clears the balance, "recibirAbono" is not built again, so
// the search finds nothing and primerControl decides.
void PantallaCuentaCliente::devolverTeclado(const QString& nombre) {
    QWidget* foco = window()->focusWidget();
    // The keyboard is moved only when nobody visible holds it or its holder is this page or inside
    // it; a control elsewhere in the window keeps it.
    const bool delaPagina = !foco || foco == this || !foco->isVisible() || isAncestorOf(foco);
    if (!isVisible() || !delaPagina) {
        return;
    }
    QWidget* destino = nullptr;
    // findChildren treats a null name as no filter and would return every widget, so an empty name
    // skips the search.
    for (QWidget* w : nombre.isEmpty() ? QList<QWidget*>() : findChildren<QWidget*>(nombre)) {
        // Dialogs opened with this page as parent are among its children too, and their controls
        // may share a name, so the match must be in this same window. It must also be able to take
        // the focus by Tab.
        if (w->window() == window() && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            destino = w;
            break;
        }
    }
    if (!destino) {
        destino = primerControl();
    }
    if (destino != foco) {
        destino->setFocus(Qt::OtherFocusReason);
    }
}

// The account's first stop in the order of the screen: "Recibir abono", else "Cambiar límite", else the scrolled
// account itself, whose arrows then scroll it.
QWidget* PantallaCuentaCliente::primerControl() const {
    // The new body placed first, so that its controls are in their places.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The stops cover the whole window, so those outside the scrolled account, such as the
    // header's buttons, are skipped.
    for (QWidget* w : paradasTab(window())) {
        if (w == m_desplazable || m_desplazable->isAncestorOf(w)) {
            return w;
        }
    }
    // With no stop in the account, the back button takes the keyboard; it exists from the
    // constructor on, so the result is not null.
    return m_atras;
}

void PantallaCuentaCliente::mostrarFallo(const QString& texto) {
    // Read before the old body is deleted further down, because the focus goes with it.
    const QString teclado = m_paginas->currentIndex() == 1 ? controlConTeclado() : std::exchange(m_teclado, {});
    // Without a summary, editar, cambiarLimite and recibirAbono return at once, so no dialog
    // starts from figures that could not be read again.
    m_resumen.reset();
    m_cabecera->ponerTitulo(QStringLiteral("Cliente"));
    m_editar->hide();
    auto* cuerpo = new QWidget;
    auto* capa = new QVBoxLayout(cuerpo);
    capa->setContentsMargins(16, 16, 16, 16);
    auto* error = rotulo(QStringLiteral("error"), texto);
    error->setWordWrap(true);
    hacerTextoError(error);
    capa->addWidget(error);
    capa->addStretch();
    // takeWidget hands the old body back to the caller, who has to delete it; on the first load it
    // returns null and the delete does nothing. The row pointers in m_movimientos die with that
    // body, so the list is cleared as well.
    delete m_desplazable->takeWidget();
    m_desplazable->setWidget(cuerpo);
    m_movimientos.clear();
    m_paginas->setCurrentIndex(1);
    devolverTeclado(teclado);
}

void PantallaCuentaCliente::mostrar(const SaldoCliente& resumen, const std::vector<MovimientoCuenta>& estado) {
    // There are two sources for the name: with the account on screen the focus is read now; after
    // the progress page it is the one cargar saved. exchange empties m_teclado, so the name is not
    // used again by a later load.
    const QString teclado = m_paginas->currentIndex() == 1 ? controlConTeclado() : std::exchange(m_teclado, {});
    // Kept for the dialogs, which start from the customer, limit and balance of the last load
    // shown.
    m_resumen = resumen;
    const db::Cliente& c = resumen.cliente;
    const bool administra = puede(m_estado, Permiso::clientes);
    m_cabecera->ponerTitulo(c.nombre);
    m_editar->setVisible(administra);

    auto* cuerpo = new QWidget;
    cuerpo->setObjectName(QStringLiteral("cuerpo"));
    cuerpo->setAutoFillBackground(false);
    auto* capa = new QVBoxLayout(cuerpo);
    capa->setContentsMargins(16, 8, 16, 24);
    capa->setSpacing(12);

    // 1. Who: the type, the phone and the e-mail as tags.
    capa->addWidget(fichasDe(c));

    // 2. Address and notes.
    if (c.domicilio) {
        capa->addWidget(lineaConIcono(QStringLiteral("domicilio"), Icono::lugar, *c.domicilio));
    }
    if (c.notas) {
        capa->addWidget(lineaConIcono(QStringLiteral("notas"), Icono::notas, *c.notas));
    }

    // 3. The figures, side by side, wrapping on a narrow window.
    capa->addWidget(armarCifras(resumen, administra));

    // 4, 5. Phone and tax data.
    if (c.telefono) {
        capa->addWidget(rotulo(QStringLiteral("telefono"), QStringLiteral("Tel. ") + *c.telefono));
    }
    if (c.rfc) {
        QString rfc = QStringLiteral("RFC ") + *c.rfc;
        if (c.razonSocial) {
            rfc += QStringLiteral(" · ") + *c.razonSocial;
        }
        auto* linea = rotulo(QStringLiteral("rfc"), rfc);
        linea->setWordWrap(true);
        capa->addWidget(linea);
    }

    // 6, 7. The statement, newest first.
    agregarEstado(capa, estado);
    capa->addStretch();

    // A reload keeps the place the user had scrolled to.
    const int posicion = m_desplazable->verticalScrollBar()->value();
    // By now agregarEstado has already replaced the pointers in m_movimientos with the new rows,
    // so deleting the old body leaves none dangling.
    delete m_desplazable->takeWidget();
    m_desplazable->setWidget(cuerpo);
    m_paginas->setCurrentIndex(1);
    // setValue limits the position to the new range: 600 in a body that now scrolls to 450 ends at
    // 450.
    m_desplazable->verticalScrollBar()->setValue(posicion);
    // The body is new: the keyboard goes back to the control that had it, now its new self.
    devolverTeclado(teclado);
}

// Balance, limit with what is available, the overdue part, and the buttons "Recibir abono" and "Cambiar límite"
// ("cifras"), wrapping on a narrow window.
QWidget* PantallaCuentaCliente::armarCifras(const SaldoCliente& resumen, bool administra) {
    const db::Cliente& c = resumen.cliente;
    auto* cifras = new QWidget;
    cifras->setObjectName(QStringLiteral("cifras"));
    auto* capaCifras = new DisposicionFlujo(cifras, 20, 10);
    auto* saldo = rotulo(QStringLiteral("saldo"), QStringLiteral("Saldo ") + formatearPesos(resumen.saldo));
    saldo->setFont(fuenteEscalada(saldo, 1.6, true));
    capaCifras->addWidget(saldo);
    // A balance above the limit counts as nothing available: a limit of 1000 and a balance of 1300
    // give 0.
    const qint64 disponible = std::max<qint64>(0, c.limiteCredito - resumen.saldo);
    capaCifras->addWidget(rotulo(QStringLiteral("limite"), QStringLiteral("Límite ") + formatearPesos(c.limiteCredito) +
                                                               QStringLiteral(" · Disponible ") +
                                                               formatearPesos(disponible)));
    if (resumen.vencido > 0) {
        auto* vencido = rotulo(QStringLiteral("vencido"), QStringLiteral("Vencido ") + formatearPesos(resumen.vencido));
        const QFont fuente = fuenteEscalada(vencido, 1.0, true);
        hacerTextoError(vencido);
        // Set after hacerTextoError, so that this font is the one that stays on the label.
        vencido->setFont(fuente);
        capaCifras->addWidget(vencido);
    }
    // The payment button depends on there being a balance, not on administra; with nothing owed
    // there is nothing to pay.
    if (resumen.saldo > 0) {
        auto* abonar =
            botonDeClientes(QStringLiteral("recibirAbono"), QStringLiteral("Recibir abono"), Icono::efectivo);
        connect(abonar, &QPushButton::clicked, this, [this] { recibirAbono(); });
        capaCifras->addWidget(abonar);
    }
    if (administra) {
        auto* limite =
            botonDeClientes(QStringLiteral("cambiarLimite"), QStringLiteral("Cambiar límite"), Icono::editar);
        connect(limite, &QPushButton::clicked, this, [this] { cambiarLimite(); });
        capaCifras->addWidget(limite);
    }
    // The figures stand on the middle line of the buttons beside them.
    for (QLabel* cifra : cifras->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Only the direct labels are touched, not those nested in other widgets. The shared
        // minimum height lets the vertical centring line up texts of different sizes.
        cifra->setMinimumHeight(40);
        cifra->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return cifras;
}

// "Estado de cuenta", then its lines newest first, or "Sin movimientos en este equipo".
void PantallaCuentaCliente::agregarEstado(QVBoxLayout* capa, const std::vector<MovimientoCuenta>& estado) {
    auto* titulo = rotulo(QStringLiteral("tituloEstado"), QStringLiteral("Estado de cuenta"));
    hacerTitulo(titulo, 1.2);
    capa->addSpacing(4);
    capa->addWidget(titulo);
    m_movimientos.clear();
    if (estado.empty()) {
        auto* vacio = rotulo(QStringLiteral("sinMovimientos"), QStringLiteral("Sin movimientos en este equipo"));
        hacerTextoSecundario(vacio);
        capa->addWidget(vacio);
    }
    const QFont monoespaciada = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Walking backwards puts the last element on top. m_movimientos keeps the order of the screen:
    // elements 1, 2, 3 are held as 3, 2, 1.
    for (auto it = estado.rbegin(); it != estado.rend(); ++it) {
        auto* fila = filaMovimiento(*it, monoespaciada);
        capa->addWidget(fila);
        m_movimientos.append(fila);
    }
}

// Ends an operation with a message. terminada says that the operation is over, not that new
// figures are shown; cargada tells that.
void PantallaCuentaCliente::avisar(const QString& texto) {
    mostrarMensaje(this, texto);
    emit terminada();
}

void PantallaCuentaCliente::editar() {
    // There is no summary before the first load is shown, nor after one that failed.
    if (!m_resumen) {
        return;
    }
    mostrarDialogoCliente(this, m_estado, m_resumen->cliente, [this](std::optional<db::Cliente> cliente) {
        if (cliente) {
            recargar();
        }
    });
}

void PantallaCuentaCliente::cambiarLimite() {
    if (!m_resumen) {
        return;
    }
    // The dialog deletes itself on closing, so no pointer to it is kept; what follows happens in
    // this callback.
    auto* dialogo = new DialogoLimite(this, m_resumen->cliente.limiteCredito, [this](std::optional<qint64> limite) {
        // This tests whether there is an amount, not its value: an optional holding 0 goes on to
        // the service.
        if (!limite) {
            return; // cancelled, or a text that is no amount
        }
        // The session is read when the dialog closes and not when it opens, as it may have ended
        // in between.
        const auto sesion = m_estado.sesion();
        if (!sesion) {
            avisar(QStringLiteral("Inicia sesión primero"));
            return;
        }
        const QString id = m_clienteId;
        entregar(
            m_estado.bd([s = *sesion, id, nuevo = *limite](Servicios& servicios) {
                servicios.clientes.cambiarLimite(s, id, nuevo);
            }),
            this,
            [this] {
                // The reload is started before terminada is emitted, so a listener finds
                // cargando() true and can wait for cargada.
                recargar();
                emit terminada();
            },
            [this](std::exception_ptr error) { avisar(mensajeError(error)); });
    });
    // open returns at once, without a nested event loop, so the page keeps receiving notices while
    // the dialog is up.
    dialogo->open();
    dialogo->activateWindow();
}

void PantallaCuentaCliente::recibirAbono() {
    if (!m_resumen) {
        return;
    }
    // The dialog receives the balance of the last load shown; an empty optional means that nothing
    // is stored.
    auto* dialogo = new DialogoAbono(this, m_resumen->saldo, [this](std::optional<PagoAbono> pago) {
        if (pago) {
            abonar(*pago);
        }
    });
    dialogo->open();
    dialogo->activateWindow();
}

// Runs in two steps, each starting from the reply to the one before: store the payment, then print
// its receipt. If storing fails, only the error is shown, with no receipt and no reload.
void PantallaCuentaCliente::abonar(const PagoAbono& pago) {
    const auto sesion = m_estado.sesion();
    if (!sesion) {
        avisar(QStringLiteral("Inicia sesión primero"));
        return;
    }
    const QString id = m_clienteId;
    entregar(
        m_estado.bd([s = *sesion, id, pago](Servicios& servicios) {
            return servicios.clientes.abonar(s, id, pago.forma, pago.monto, pago.recibido);
        }),
        this,
        [this](db::AbonoCliente abono) {
            // Built once, before printing, so that each outcome starts with the same text: series
            // A and folio 27 give "Abono A-27 registrado. Cambio: " and the formatted change.
            const QString registrado = QStringLiteral("Abono ") + abono.serie + QLatin1Char('-') +
                                       QString::number(abono.folio) + QStringLiteral(" registrado. Cambio: ") +
                                       formatearPesos(abono.cambio);
            // The payment is stored whatever happens to its receipt: the message says so and the figures are read
            // again, so that nobody takes the money twice.
            entregar(
                m_estado.imprimirAbono(abono.id), this,
                [this, registrado](std::optional<QString> errorImpresion) {
                    // A printing problem can arrive as a text in a normal reply or as an exception
                    // in the handler below; both add it after the confirmation and reload.
                    avisar(errorImpresion ? registrado + QStringLiteral(". ") + *errorImpresion : registrado);
                    recargar();
                },
                [this, registrado](std::exception_ptr error) {
                    avisar(registrado + QStringLiteral(". ") + mensajeError(error));
                    recargar();
                });
        },
        [this](std::exception_ptr error) { avisar(mensajeError(error)); });
}

} // namespace pos::app
