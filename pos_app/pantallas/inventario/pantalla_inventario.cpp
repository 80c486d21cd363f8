/*
 * Runs the stock screen, where the search box, the filter, the order chip and the refresh button
 * all lead to recargar. It copies the controls' state, reads the rows through EstadoApp::bd and
 * hands them to mostrar, unless a newer read has started since. A tap on a row, or Enter with a
 * single result, goes to contar, which opens the count dialog. The quantity counted goes on to
 * ajustar, which books it and reads the list again.
 */
#include "pantallas/inventario/pantalla_inventario.h"

#include "dialogos/miniatura_producto.h"
#include "dominio/dinero.h"
#include "estado/estado.h"
#include "estado/servicios.h"
#include "pantallas/compras/lista_pestana.h"
#include "pantallas/compras/renglon_lista.h"
#include "pantallas/inventario/dialogo_conteo.h"
#include "widgets/cabecera.h"
#include "widgets/entregar.h"
#include "widgets/escaner.h"
#include "widgets/estilo.h"
#include "widgets/flujo.h"
#include "widgets/formato.h"
#include "widgets/iconos.h"
#include "widgets/mensajes.h"
#include "widgets/paginas.h"
#include "widgets/segmentos.h"
#include "widgets/teclado.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace pos::app {

namespace {

constexpr std::chrono::milliseconds kEsperaBusqueda{250};

// These ids name the segments when they are added, and filtro() compares against them to get back
// to the enum, so both sides must use the same constants.
const QString kTodos = QStringLiteral("todos");
const QString kPorSurtir = QStringLiteral("porSurtir");
const QString kAgotados = QStringLiteral("agotados");

} // namespace

PantallaInventario::PantallaInventario(EstadoApp& estado, QWidget* padre)
    : QWidget(padre), m_estado(estado), m_cabecera(new BarraCabecera(this)), m_buscar(new QLineEdit),
      m_filtro(new EleccionSegmentada(QStringLiteral("filtro"))),
      m_primero(new Segmento(QStringLiteral("primero"), QStringLiteral("Primero los que se agotan"))),
      m_lista(new ListaPestana(QStringLiteral("productos"), QStringLiteral("Sin productos"), 16)) {
    setObjectName(QStringLiteral("inventario"));
    m_cabecera->ponerTitulo(QStringLiteral("Inventario"));
    auto* actualizar = m_cabecera->agregarAccion(QStringLiteral("actualizar"), QStringLiteral("Actualizar"), QIcon());
    actualizar->setToolTip(QStringLiteral("Actualizar"));
    connect(actualizar, &QAbstractButton::clicked, this, [this] { recargar(); });

    // Before the first read, the progress indicator.
    m_lista->setCurrentIndex(0);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    capa->addWidget(m_cabecera);
    capa->addWidget(armarControles());
    capa->addWidget(m_lista, 1);
    setFocusProxy(m_buscar);
    marcarCampoCaptura(m_buscar);
}

QWidget* PantallaInventario::armarControles() {
    m_buscar->setObjectName(QStringLiteral("buscar"));
    campoDeBusqueda(m_buscar);
    m_buscar->setPlaceholderText(QStringLiteral("Escanea o busca un producto"));
    m_buscar->setClearButtonEnabled(true);
    m_buscar->setMinimumHeight(40);
    auto* lupa = m_buscar->addAction(QIcon(), QLineEdit::LeadingPosition);
    // The icon takes its colour from the palette, so it is set in the theme callback and not just
    // once when the action is made.
    seguirTema(m_buscar,
               [this, lupa] { lupa->setIcon(icono(Icono::buscar, colorTextoSecundario(m_buscar->palette()))); });
    // Each start() begins the wait again, so a run of quick keystrokes leads to one read after the
    // last of them.
    m_espera.setSingleShot(true);
    m_espera.setInterval(kEsperaBusqueda);
    connect(&m_espera, &QTimer::timeout, this, [this] { recargar(); });
    // textEdited comes only from the user's typing. The setText of the scan button below does not
    // emit it and so starts no wait.
    connect(m_buscar, &QLineEdit::textEdited, this, [this] {
        m_contarAlLeer = false;
        m_espera.start();
    });
    // Enter (a scanner ends its code with it) searches at once, and opens the count when it finds one product.
    connect(m_buscar, &QLineEdit::returnPressed, this, [this] {
        // Left running, the timer would start a second read, which would supersede this one and
        // lose its request to open the count.
        m_espera.stop();
        // Enter on a blank search just reloads. Otherwise a list holding a single product would
        // open its count without anything having been searched.
        m_contarAlLeer = !m_buscar->text().trimmed().isEmpty();
        recargar();
    });
    // Down from the search goes into the list, so that the keyboard alone reaches a product.
    campoSobreLista(m_buscar, m_lista);
    auto* escanear = new BotonEscanear(
        [this](const QString& codigo) {
            // This path does not set m_contarAlLeer, so a code from the scan button lists its
            // product without opening the count. Stopping the timer ends a wait left over from
            // earlier typing.
            m_buscar->setText(codigo);
            m_espera.stop();
            recargar();
        },
        false);
    auto* filaBuscar = new QHBoxLayout;
    filaBuscar->setSpacing(0);
    filaBuscar->addWidget(m_buscar, 1);
    filaBuscar->addWidget(escanear);

    m_filtro->agregar(kTodos, QStringLiteral("Todos"));
    m_filtro->agregar(kPorSurtir, QStringLiteral("Por surtir"));
    m_filtro->agregar(kAgotados, QStringLiteral("Agotados"));
    // Chosen before the signal is connected, so the initial filter starts no read; the first one
    // belongs to showEvent.
    m_filtro->elegir(kTodos);
    connect(m_filtro, &EleccionSegmentada::elegido, this, [this] { recargar(); });
    m_primero->setChecked(true);
    // clicked follows the user's action only; setChecked from code does not emit it.
    connect(m_primero, &QAbstractButton::clicked, this, [this] { recargar(); });
    // The chips wrap onto another row on a narrow window: none of them is ever out of sight.
    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("chips"));
    auto* flujo = new DisposicionFlujo(chips, 8, 8);
    flujo->setContentsMargins(0, 0, 0, 0);
    flujo->addWidget(m_filtro);
    flujo->addWidget(m_primero);

    auto* controles = new QWidget;
    auto* capaControles = new QVBoxLayout(controles);
    capaControles->setContentsMargins(16, 4, 16, 8);
    capaControles->setSpacing(8);
    capaControles->addLayout(filaBuscar);
    capaControles->addWidget(chips);

    return controles;
}

void PantallaInventario::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    // Later showings keep the rows already read; they do not read again by themselves.
    if (!m_mostrada) {
        // The first read starts once the screen has been drawn.
        m_mostrada = true;
        QMetaObject::invokeMethod(
            this, [this] { recargar(); }, Qt::QueuedConnection);
    }
}

bool PantallaInventario::cargando() const {
    return m_lista->cargando();
}

FiltroInventario PantallaInventario::filtro() const {
    const QString valor = m_filtro->valor();
    if (valor == kPorSurtir) {
        return FiltroInventario::porSurtir;
    }
    if (valor == kAgotados) {
        return FiltroInventario::agotados;
    }
    return FiltroInventario::todos;
}

// The controls are read here, on the interface's thread, and copied into the task, because the
// task runs on the database thread and must not touch widgets. The number from empezar identifies
// this read when its result arrives.
void PantallaInventario::recargar() {
    const int lectura = m_lista->empezar(false);
    // Takes the request and clears it in one step, so it belongs to this read alone and a later
    // reload does not open a count.
    const bool contarUno = std::exchange(m_contarAlLeer, false);
    const QString busqueda = m_buscar->text();
    const FiltroInventario cual = filtro();
    const bool primero = m_primero->isChecked();
    entregar(
        m_estado.bd([busqueda, cual, primero](Servicios& s) { return leerInventario(s, busqueda, cual, primero); }),
        this,
        [this, lectura, contarUno](std::vector<FilaInventario> filas) {
            if (!m_lista->vigente(lectura)) {
                return; // a newer read started meanwhile
            }
            mostrar(std::move(filas));
            // mostrar has just filled m_filas, so the size is that of this result. The visibility
            // test keeps the dialog from opening after the user has moved to another screen.
            if (contarUno && m_filas.size() == 1 && isVisible()) {
                contar(m_filas.front());
            }
        },
        [this, lectura](std::exception_ptr) {
            // A failed read is not reported: what was shown stays, the progress indicator too.
            if (m_lista->vigente(lectura)) {
                m_lista->terminar(false);
                // cargada() marks the end of a failed read too, while m_leida keeps its value.
                emit cargada();
            }
        });
}

void PantallaInventario::mostrar(std::vector<FilaInventario> filas) {
    m_leida = true;
    m_filas = std::move(filas);
    // These are only pointers to the rows drawn before, which are about to be replaced in the
    // list, so they are dropped first.
    m_renglones.clear();
    QList<QWidget*> lista;
    const int total = static_cast<int>(m_filas.size());
    // With 350 products the list gets the notice "Se muestran 200 de 350…" and 200 rows, while
    // m_filas keeps all 350.
    if (total > kMaximoRenglones) {
        auto* aviso = new QLabel(
            QStringLiteral("Se muestran %1 de %2. Escribe para buscar los demás.").arg(kMaximoRenglones).arg(total));
        aviso->setObjectName(QStringLiteral("aviso"));
        aviso->setContentsMargins(16, 4, 16, 4);
        hacerTextoSecundario(aviso);
        lista << aviso;
    }
    for (int i = 0; i < std::min(total, kMaximoRenglones); ++i) {
        const FilaInventario& fila = m_filas[static_cast<size_t>(i)];
        auto* renglon = new RenglonLista(fila.producto.nombre, QString(), 2);
        renglon->ponerInicio(new MiniaturaProducto(m_estado, fila.producto.id, 40));
        renglon->ponerDetalle(textoDias(fila), enAlerta(fila));
        auto* existencia = new QLabel(cantidadConUnidad(fila.existencia, fila.producto.unidad), renglon);
        existencia->setObjectName(QStringLiteral("existencia"));
        existencia->setFont(fuenteEscalada(existencia, 1.05, true));
        // Mouse events pass through the label, so a click on the quantity reaches the row's
        // button.
        existencia->setAttribute(Qt::WA_TransparentForMouseEvents);
        renglon->agregarAlFinal(existencia);
        // `fila` is captured as a copy: the reference points into m_filas, whose contents the next
        // read replaces.
        connect(renglon, &QAbstractButton::clicked, this, [this, fila] { contar(fila); });
        lista << renglon;
        m_renglones.append(renglon);
    }
    m_lista->mostrar(lista);
    emit cargada();
}

void PantallaInventario::contar(const FilaInventario& fila) {
    // Checked at the moment of counting, as the rows stay clickable for every user.
    const auto& sesion = m_estado.sesion();
    if (!sesion || !sesion->puede(Permiso::administrarCatalogo)) {
        return; // only a user who manages the catalogue counts
    }
    // Products with batches are turned away before the dialog opens, since the count yields a
    // single total and names no batch. contado() still closes the attempt.
    if (fila.producto.manejaLotes) {
        mostrarMensaje(this, fila.producto.nombre +
                                 QStringLiteral(" maneja lotes: sus entradas se capturan en Compras con su lote"));
        emit contado();
        return;
    }
    // The dialog answers later, when the screen may be gone and m_filas replaced, so its callback
    // holds a guarded pointer and its own copy of the row.
    QPointer<PantallaInventario> yo(this);
    pedirConteo(this, fila.producto.nombre, fila.producto.unidad, fila.existencia,
                [yo, fila](std::optional<qint64> contada) {
                    if (!yo) {
                        return;
                    }
                    // A cancelled count, or one that ends while the screen is hidden, books
                    // nothing but still reports its end.
                    if (!contada || !yo->isVisible()) {
                        emit yo->contado();
                        return;
                    }
                    yo->ajustar(fila, *contada);
                });
}

void PantallaInventario::ajustar(const FilaInventario& fila, qint64 contada) {
    // The session is read again, because it may have closed while the dialog was open. The task
    // below gets its own copy of it.
    const auto sesion = m_estado.sesion();
    if (!sesion) {
        mostrarMensaje(this, QStringLiteral("Inicia sesión primero"));
        emit contado();
        return;
    }
    const QString id = fila.producto.id;
    const QString unidad = fila.producto.unidad;
    // The quantity counted is sent, not a difference. The difference comes back from
    // ajustarAConteo, so the message does not depend on the stock in the row, which may be older.
    entregar(
        m_estado.bd([s = *sesion, id, contada](Servicios& sv) { return sv.inventario.ajustarAConteo(s, id, contada); }),
        this,
        [this, unidad](qint64 diferencia) {
            mostrarMensaje(this, textoAjuste(diferencia, unidad));
            // The new stock reaches the list through a fresh read, which is still under way when
            // contado() is emitted.
            recargar();
            emit contado();
        },
        [this](std::exception_ptr error) {
            mostrarMensaje(this, mensajeError(error));
            emit contado();
        });
}

} // namespace pos::app
