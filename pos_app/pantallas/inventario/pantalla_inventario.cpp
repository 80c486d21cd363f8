#include "pantallas/inventario/pantalla_inventario.h"

#include "comun/cabecera.h"
#include "comun/entregar.h"
#include "comun/escaner.h"
#include "comun/estilo.h"
#include "comun/flujo.h"
#include "comun/formato.h"
#include "comun/iconos.h"
#include "comun/mensajes.h"
#include "comun/miniatura_producto.h"
#include "comun/paginas.h"
#include "comun/segmentos.h"
#include "dominio/dinero.h"
#include "estado.h"
#include "pantallas/compras/renglon_lista.h"
#include "pantallas/inventario/dialogo_conteo.h"
#include "raiz.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace pos::app {

namespace {

constexpr std::chrono::milliseconds kEsperaBusqueda{250};

const QString kTodos = QStringLiteral("todos");
const QString kPorSurtir = QStringLiteral("porSurtir");
const QString kAgotados = QStringLiteral("agotados");

QWidget* centrado(QWidget* widget) {
    auto* pagina = new QWidget;
    auto* capa = new QVBoxLayout(pagina);
    capa->addStretch();
    capa->addWidget(widget, 0, Qt::AlignCenter);
    capa->addStretch();
    return pagina;
}

} // namespace

PantallaInventario::PantallaInventario(EstadoApp& estado, QWidget* padre)
    : QWidget(padre), m_estado(estado), m_cabecera(new BarraCabecera(this)), m_buscar(new QLineEdit),
      m_filtro(new EleccionSegmentada(QStringLiteral("filtro"))),
      m_primero(new Segmento(QStringLiteral("primero"), QStringLiteral("Primero los que se agotan"))),
      m_zona(new QStackedWidget), m_aviso(new QLabel) {
    setObjectName(QStringLiteral("inventario"));
    m_cabecera->ponerTitulo(QStringLiteral("Inventario"));
    auto* actualizar = m_cabecera->agregarAccion(QStringLiteral("actualizar"), QStringLiteral("Actualizar"), QIcon());
    actualizar->setToolTip(QStringLiteral("Actualizar"));
    connect(actualizar, &QAbstractButton::clicked, this, [this] { recargar(); });

    auto* vacio = new QLabel(QStringLiteral("Sin productos"));
    vacio->setObjectName(QStringLiteral("vacio"));
    vacio->setAlignment(Qt::AlignCenter);
    hacerTextoSecundario(vacio);

    m_aviso->setObjectName(QStringLiteral("aviso"));
    m_aviso->setWordWrap(true);
    m_aviso->setContentsMargins(16, 4, 16, 4);
    hacerTextoSecundario(m_aviso);
    m_aviso->hide();
    auto* filas = new QWidget;
    filas->setObjectName(QStringLiteral("filas"));
    m_capaFilas = new QVBoxLayout(filas);
    m_capaFilas->setContentsMargins(0, 0, 0, 16);
    m_capaFilas->setSpacing(0);
    m_capaFilas->addWidget(m_aviso);
    m_capaFilas->addStretch();
    m_desplazable = nuevoDesplazable(filas);
    m_desplazable->setObjectName(QStringLiteral("lista"));

    m_zona->addWidget(centrado(new IndicadorProgreso));
    m_zona->addWidget(centrado(vacio));
    m_zona->addWidget(m_desplazable);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    capa->addWidget(m_cabecera);
    capa->addWidget(armarControles());
    capa->addWidget(m_zona, 1);
    setFocusProxy(m_buscar);
}

QWidget* PantallaInventario::armarControles() {
    m_buscar->setObjectName(QStringLiteral("buscar"));
    m_buscar->setPlaceholderText(QStringLiteral("Escanea o busca un producto"));
    m_buscar->setClearButtonEnabled(true);
    m_buscar->setMinimumHeight(40);
    auto* lupa = m_buscar->addAction(QIcon(), QLineEdit::LeadingPosition);
    seguirTema(m_buscar,
               [this, lupa] { lupa->setIcon(icono(Icono::buscar, colorTextoSecundario(m_buscar->palette()))); });
    m_espera.setSingleShot(true);
    m_espera.setInterval(kEsperaBusqueda);
    connect(&m_espera, &QTimer::timeout, this, [this] { recargar(); });
    connect(m_buscar, &QLineEdit::textEdited, this, [this] { m_espera.start(); });
    // Enter (a scanner ends its code with it) searches at once.
    connect(m_buscar, &QLineEdit::returnPressed, this, [this] {
        m_espera.stop();
        recargar();
    });
    m_buscar->installEventFilter(this);
    auto* escanear = new BotonEscanear(
        [this](const QString& codigo) {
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
    m_filtro->elegir(kTodos);
    connect(m_filtro, &EleccionSegmentada::elegido, this, [this] { recargar(); });
    m_primero->setChecked(true);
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
    if (!m_mostrada) {
        // The first read starts once the screen has been drawn.
        m_mostrada = true;
        QMetaObject::invokeMethod(
            this, [this] { recargar(); }, Qt::QueuedConnection);
    }
}

bool PantallaInventario::eventFilter(QObject* objeto, QEvent* evento) {
    // Down from the search goes into the list, so that the keyboard alone reaches a product.
    if (objeto == m_buscar && evento->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(evento)->key() == Qt::Key_Down && !m_renglones.isEmpty() &&
        m_zona->currentWidget() == m_desplazable) {
        m_renglones.first()->setFocus(Qt::TabFocusReason);
        m_desplazable->ensureWidgetVisible(m_renglones.first(), 0, 0);
        return true;
    }
    return QWidget::eventFilter(objeto, evento);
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

void PantallaInventario::recargar() {
    const int carga = ++m_carga;
    m_cargando = true;
    const QString busqueda = m_buscar->text();
    const FiltroInventario cual = filtro();
    const bool primero = m_primero->isChecked();
    entregar(
        m_estado.bd([busqueda, cual, primero](Servicios& s) {
            return leerInventario(s.datos, s.inventario, busqueda, cual, primero);
        }),
        this,
        [this, carga](std::vector<FilaInventario> filas) {
            if (carga != m_carga) {
                return; // a newer read started meanwhile
            }
            m_cargando = false;
            mostrar(std::move(filas));
        },
        [this, carga](std::exception_ptr) {
            // A failed read is not reported: what was shown stays.
            if (carga == m_carga) {
                m_cargando = false;
                emit cargada();
            }
        });
}

void PantallaInventario::mostrar(std::vector<FilaInventario> filas) {
    m_leida = true;
    m_filas = std::move(filas);
    const int posicion = m_desplazable->verticalScrollBar()->value();
    qDeleteAll(m_renglones);
    m_renglones.clear();
    const int total = static_cast<int>(m_filas.size());
    m_aviso->setVisible(total > kMaximoRenglones);
    m_aviso->setText(
        QStringLiteral("Se muestran %1 de %2. Escribe para buscar los demás.").arg(kMaximoRenglones).arg(total));
    for (int i = 0; i < std::min(total, kMaximoRenglones); ++i) {
        const FilaInventario& fila = m_filas[static_cast<size_t>(i)];
        auto* renglon = new RenglonLista(fila.producto.nombre, QString(), 2);
        renglon->ponerInicio(new MiniaturaProducto(m_estado, fila.producto.id, 40));
        renglon->ponerDetalle(textoDias(fila), enAlerta(fila));
        auto* existencia =
            new QLabel(formatearCantidad(fila.existencia) + QLatin1Char(' ') + fila.producto.unidad, renglon);
        existencia->setObjectName(QStringLiteral("existencia"));
        existencia->setFont(fuenteEscalada(existencia, 1.05, true));
        existencia->setAttribute(Qt::WA_TransparentForMouseEvents);
        renglon->agregarAlFinal(existencia);
        connect(renglon, &QAbstractButton::clicked, this, [this, fila] { contar(fila); });
        m_capaFilas->insertWidget(m_capaFilas->count() - 1, renglon);
        renglon->show(); // at once: Down may come right after the answer
        m_renglones.append(renglon);
    }
    m_zona->setCurrentIndex(m_filas.empty() ? 1 : 2);
    m_desplazable->widget()->adjustSize();
    m_desplazable->verticalScrollBar()->setValue(posicion);
    emit cargada();
}

void PantallaInventario::contar(const FilaInventario& fila) {
    const auto& sesion = m_estado.sesion();
    if (!sesion || !sesion->puede(Permiso::administrarCatalogo)) {
        return; // only a user who manages the catalogue counts
    }
    if (fila.producto.manejaLotes) {
        mostrarMensaje(this, fila.producto.nombre +
                                 QStringLiteral(" maneja lotes: sus entradas se capturan en Compras con su lote"));
        emit contado();
        return;
    }
    QPointer<PantallaInventario> yo(this);
    pedirConteo(this, fila.producto.nombre, fila.producto.unidad, fila.existencia,
                [yo, fila](std::optional<qint64> contada) {
                    if (!yo) {
                        return;
                    }
                    if (!contada || !yo->isVisible()) {
                        emit yo->contado();
                        return;
                    }
                    yo->ajustar(fila, *contada);
                });
}

void PantallaInventario::ajustar(const FilaInventario& fila, qint64 contada) {
    const auto sesion = m_estado.sesion();
    if (!sesion) {
        mostrarMensaje(this, QStringLiteral("Inicia sesión primero"));
        emit contado();
        return;
    }
    const QString id = fila.producto.id;
    const QString unidad = fila.producto.unidad;
    entregar(
        m_estado.bd([s = *sesion, id, contada](Servicios& sv) { return sv.inventario.ajustarAConteo(s, id, contada); }),
        this,
        [this, unidad](qint64 diferencia) {
            mostrarMensaje(this, textoAjuste(diferencia, unidad));
            recargar();
            emit contado();
        },
        [this](std::exception_ptr error) {
            mostrarMensaje(this, mensajeError(error));
            emit contado();
        });
}

} // namespace pos::app
