/*
 * Shows the catalogue as a searchable list in which loose products are rows and variants are
 * grouped in one card per model. Typing, Enter, a scan and the "Sin precio" filter all lead to
 * consultar(), which replaces the running watch with one for the current text and filter. Each
 * reading comes from leerCatalogo() as a single value, and mostrar() matches it against the
 * widgets already there, reusing those whose product or model is still listed. The event filter
 * installed on the rows and card heads then moves the keyboard with the arrows and keeps the
 * focused one in view.
 */
#include "pantallas/productos/lista_productos.h"

#include "estado/estado.h"
#include "estado/servicios.h"
#include "pantallas/productos/renglon_producto.h"
#include "servicios/variantes.h"
#include "widgets/escaner.h"
#include "widgets/estilo.h"
#include "widgets/iconos.h"
#include "widgets/indicador_progreso.h"
#include "widgets/paginas.h"
#include "widgets/teclado.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

#include <algorithm>

namespace pos::app {

namespace {

// Typing waits this long after the last key before it queries.
constexpr int kEsperaBusquedaProductos = 250;
// The rows read and drawn at most per query; the count of all tells the user to narrow the search.
constexpr int kMaximoRenglones = 200;
// Free room under the last row, so that the floating buttons never cover it.
constexpr int kEspacioFinalProductos = 90;

// Gathers everything one drawing needs: the page of products, their stock and the models. The
// stock of the whole page is asked for in one call, after collecting the ids, instead of once per
// product.
LecturaCatalogo leerCatalogo(Servicios& s, const QString& texto, bool soloSinPrecio) {
    LecturaCatalogo lectura;
    PaginaProductos pagina = s.catalogo.listar(texto, soloSinPrecio, kMaximoRenglones);
    QStringList ids;
    for (const auto& p : pagina.productos) {
        ids << p.id;
    }
    const QHash<QString, qint64> existencias = s.inventario.existenciasDe(ids);
    for (auto& p : pagina.productos) {
        // Read before the product is moved on the next line, since the lookup needs its id. A
        // product without a stock entry counts as 0.
        const qint64 existencia = existencias.value(p.id, 0);
        lectura.productos.push_back({std::move(p), existencia});
    }
    for (auto& modelo : s.variantes.grupos()) {
        // Copied out first because the model is moved into the map in the same call that uses the
        // id as its key.
        const QString id = modelo.id;
        lectura.modelos.emplace(id, std::move(modelo));
    }
    lectura.total = pagina.total;
    return lectura;
}

} // namespace

ListaProductos::ListaProductos(EstadoApp& estado, QWidget* padre)
    : QWidget(padre), m_estado(estado), m_buscar(new QLineEdit),
      m_sinPrecio(new QPushButton(QStringLiteral("Sin precio"))), m_zona(new QStackedWidget), m_vacio(new QLabel),
      m_aviso(new QLabel) {
    setObjectName(QStringLiteral("listaProductos"));
    m_buscar->setObjectName(QStringLiteral("buscar"));
    campoDeBusqueda(m_buscar);
    m_buscar->setPlaceholderText(QStringLiteral("Buscar por nombre o código"));
    m_buscar->setClearButtonEnabled(true);
    m_buscar->setMinimumHeight(40);
    auto* lupa = m_buscar->addAction(QIcon(), QLineEdit::LeadingPosition);
    seguirTema(m_buscar,
               [this, lupa] { lupa->setIcon(icono(Icono::buscar, colorTextoSecundario(m_buscar->palette()))); });
    auto* escanear = new BotonEscanear([this](const QString& codigo) { codigoEscaneado(codigo); });

    m_espera.setSingleShot(true);
    m_espera.setInterval(kEsperaBusquedaProductos);
    connect(&m_espera, &QTimer::timeout, this, [this] { consultar(); });
    // Each change restarts the single-shot timer, so a burst of keys gives one query: with keys at
    // 0, 100 and 200 ms it runs at about 450 ms.
    connect(m_buscar, &QLineEdit::textChanged, this, [this](const QString& texto) {
        m_texto = texto;
        m_espera.start();
    });
    // A scanner ends its code with Enter: no wait then.
    connect(m_buscar, &QLineEdit::returnPressed, this, [this] { consultar(); });

    m_sinPrecio->setObjectName(QStringLiteral("sinPrecio"));
    m_sinPrecio->setCheckable(true);
    m_sinPrecio->setAutoDefault(false);
    m_sinPrecio->setMinimumHeight(40);
    m_sinPrecio->setCursor(Qt::PointingHandCursor);
    const auto pintarChip = [this] {
        m_sinPrecio->setIcon(m_sinPrecio->isChecked()
                                 ? icono(Icono::listo, m_sinPrecio->palette().color(QPalette::ButtonText))
                                 : QIcon());
    };
    seguirTema(m_sinPrecio, pintarChip);
    // The check mark is repainted here as well as on theme changes, because it depends on both the
    // state and the palette; the query runs at once, without the typing delay.
    connect(m_sinPrecio, &QPushButton::toggled, this, [this, pintarChip] {
        pintarChip();
        consultar();
    });

    armarZona();

    auto* fila = new QHBoxLayout;
    fila->setContentsMargins(16, 4, 16, 8);
    fila->setSpacing(8);
    fila->addWidget(m_buscar, 1);
    fila->addWidget(escanear);
    fila->addWidget(m_sinPrecio);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    capa->addLayout(fila);
    capa->addWidget(m_zona, 1);
    setFocusProxy(m_buscar);
    marcarCampoCaptura(m_buscar);
    // Goes last, when the pages that consultar() and mostrar() switch between exist.
    consultar();
}

// The waiting indicator, the empty message and the scrolled rows, one at a time in the zone under the search.
void ListaProductos::armarZona() {
    auto* progreso = new QWidget;
    auto* capaProgreso = new QVBoxLayout(progreso);
    capaProgreso->addStretch();
    capaProgreso->addWidget(new IndicadorProgreso, 0, Qt::AlignCenter);
    capaProgreso->addStretch();

    m_vacio->setObjectName(QStringLiteral("vacio"));
    m_vacio->setAlignment(Qt::AlignCenter);
    m_vacio->setWordWrap(true);
    m_vacio->setMargin(24);
    hacerTextoSecundario(m_vacio);

    auto* filas = new QWidget;
    filas->setObjectName(QStringLiteral("filas"));
    m_capaFilas = new QVBoxLayout(filas);
    m_capaFilas->setContentsMargins(0, 0, 0, kEspacioFinalProductos);
    m_capaFilas->setSpacing(0);
    m_aviso->setObjectName(QStringLiteral("aviso"));
    m_aviso->setWordWrap(true);
    m_aviso->setContentsMargins(16, 8, 16, 8);
    hacerTextoSecundario(m_aviso);
    m_aviso->hide();
    m_capaFilas->addWidget(m_aviso);
    m_capaFilas->addStretch();
    m_desplazable = nuevoDesplazable(filas);
    m_desplazable->setObjectName(QStringLiteral("lista"));
    campoSobreLista(m_buscar, m_desplazable);

    m_zona->addWidget(progreso);
    m_zona->addWidget(m_vacio);
    m_zona->addWidget(m_desplazable);
}

// Models are skipped while there is no factory, so setting one queries again to let their cards
// appear.
void ListaProductos::ponerTarjetaModelo(TarjetaModelo fabrica) {
    m_tarjetaModelo = std::move(fabrica);
    consultar();
}

void ListaProductos::codigoEscaneado(const QString& codigo) {
    // Setting the text updates m_texto through textChanged and also starts the typing timer;
    // consultar() then stops that timer, so a scan gives a single query.
    m_buscar->setText(codigo);
    consultar();
}

void ListaProductos::consultar() {
    // A pending typing delay is dropped, as this query already uses the latest text.
    m_espera.stop();
    // The watch of the previous query ends with its receiver; a result of it that is still on its way is dropped.
    delete m_consulta.data();
    auto* receptor = new QObject(this);
    m_consulta = receptor;
    m_cargando = true;
    m_zona->setCurrentIndex(0);
    // The text and the filter are copied here, so the reading works on fixed values and does not
    // touch the widgets.
    const QString texto = m_texto;
    const bool soloSinPrecio = m_sinPrecio->isChecked();
    // The names are the tables the reading depends on; if leerCatalogo() starts to use another
    // one, it belongs in this list too.
    m_estado.vigilar(
        // registros_ajenos: the till linked to another store shows that store's products.
        {QStringLiteral("productos"), QStringLiteral("grupos_variantes"), QStringLiteral("existencias"),
         QStringLiteral("registros_ajenos")},
        receptor, [texto, soloSinPrecio](Servicios& s) { return leerCatalogo(s, texto, soloSinPrecio); },
        [this](LecturaCatalogo lectura) { mostrar(lectura); });
}

void ListaProductos::mostrar(const LecturaCatalogo& lectura) {
    m_cargando = false;
    if (lectura.productos.empty()) {
        // The hash holds QPointers, so a card already destroyed elsewhere is null here and
        // deleting it does nothing.
        for (const auto& tarjeta : std::as_const(m_tarjetas)) {
            delete tarjeta.data();
        }
        m_tarjetas.clear();
        for (const auto& renglon : std::as_const(m_renglones)) {
            delete renglon.data();
        }
        m_renglones.clear();
        // Tells an empty catalogue from a search or filter that matches nothing.
        const bool filtrada = !m_texto.isEmpty() || m_sinPrecio->isChecked();
        m_vacio->setText(filtrada ? QStringLiteral("Sin coincidencias") : QStringLiteral("Todavía no hay productos"));
        m_zona->setCurrentWidget(m_vacio);
        emit mostrada();
        return;
    }
    const qint64 mostrados = static_cast<qint64>(lectura.productos.size());
    // The total counts matches beyond the page limit: with 340 matches and 200 read, the notice
    // says "Se muestran 200 de 340".
    m_aviso->setVisible(lectura.total > mostrados);
    m_aviso->setText(
        QStringLiteral("Se muestran %1 de %2. Escribe para buscar los demás.").arg(mostrados).arg(lectura.total));

    // Variants go by model, models in the order of their first variant; the others stay as rows, in name order.
    std::vector<QString> ordenModelos;
    // This map sorts by model id, so ordenModelos keeps the order of appearance apart. For
    // products A (model 2), B (no model), C (model 1) and D (model 2), the cards are model 2 with
    // A and D, then model 1 with C, and row B comes after them.
    std::map<QString, std::vector<ProductoConExistencia>> variantes;
    // Pointers into the reading, valid only during this call; the rows are given the product
    // itself.
    std::vector<const ProductoConExistencia*> sueltos;
    for (const auto& p : lectura.productos) {
        if (p.producto.grupoId) {
            auto& grupo = variantes[*p.producto.grupoId];
            if (grupo.empty()) {
                ordenModelos.push_back(*p.producto.grupoId);
            }
            grupo.push_back(p);
        } else {
            sueltos.push_back(&p);
        }
    }
    QList<QWidget*> orden = ponerTarjetas(ordenModelos, variantes, lectura.modelos);
    // Rows are kept by product, so that the list keeps its place and its keyboard across readings.
    QHash<QString, QPointer<RenglonProducto>> renglones;
    for (const ProductoConExistencia* p : sueltos) {
        // take() removes the row from the old hash, so whatever is left there after the loop
        // belongs to products no longer listed and is deleted.
        RenglonProducto* renglon = m_renglones.take(p->producto.id).data();
        if (renglon) {
            renglon->actualizar(p->producto, p->existencia);
        } else {
            renglon = new RenglonProducto(m_estado, p->producto, p->existencia);
        }
        renglones.insert(p->producto.id, renglon);
        orden.append(renglon);
    }
    for (const auto& sobra : std::as_const(m_renglones)) {
        delete sobra.data();
    }
    m_renglones = std::move(renglones);
    // All are taken out before any is put back, so the positions in the next loop come out right
    // whatever the previous order was. Leaving the layout neither hides nor destroys a widget, and
    // for a new one it does nothing.
    for (int i = 0; i < orden.size(); ++i) {
        m_capaFilas->removeWidget(orden[i]);
    }
    for (int i = 0; i < orden.size(); ++i) {
        m_capaFilas->insertWidget(1 + i, orden[i]);
        orden[i]->show();
    }
    // Takes in hidden and disabled stops too, so a row that shows up later already has the filter.
    // Qt does not double a filter installed again on the same object, so reused rows are fine.
    for (QWidget* parada : paradas(true)) {
        parada->installEventFilter(this);
    }
    m_zona->setCurrentWidget(m_desplazable);
    emit mostrada();
}

// Returns the cards in the order of ordenModelos, whose ids must all be keys of variantes. Cards
// whose model is skipped stay in m_tarjetas and are deleted at the end with the rest of the
// leftovers.
QList<QWidget*> ListaProductos::ponerTarjetas(const std::vector<QString>& ordenModelos,
                                              std::map<QString, std::vector<ProductoConExistencia>>& variantes,
                                              const std::map<QString, db::GrupoVariantes>& modelos) {
    // Cards, like rows, are kept by model: an open card stays open and keeps the keyboard across readings.
    QList<QWidget*> orden;
    QHash<QString, QPointer<QWidget>> tarjetas;
    for (const QString& id : ordenModelos) {
        const auto modelo = modelos.find(id);
        // A model whose row is missing is not shown.
        if (modelo == modelos.end() || !m_tarjetaModelo) {
            continue;
        }
        QWidget* anterior = m_tarjetas.take(id).data();
        // The factory gets the card of the previous reading, or null, and may return that one
        // updated, another one, or null for no card. A previous card that is not returned is
        // deleted here, so the factory must not delete it.
        QWidget* tarjeta = m_tarjetaModelo(m_estado, modelo->second, variantes[id], anterior);
        if (anterior && anterior != tarjeta) {
            delete anterior;
        }
        if (tarjeta) {
            tarjetas.insert(id, tarjeta);
            orden.append(tarjeta);
        }
    }
    for (const auto& sobra : std::as_const(m_tarjetas)) {
        delete sobra.data();
    }
    m_tarjetas = std::move(tarjetas);
    return orden;
}

// Lists where the keyboard can stop, from top to bottom. With todas it includes stops that are
// hidden or disabled.
QList<QWidget*> ListaProductos::paradas(bool todas) const {
    QList<QWidget*> lista;
    const auto agregar = [&](QWidget* w, const QWidget* dentroDe) {
        // Visibility is measured against the container, not the screen, so a row in a hidden part
        // of its card does not count, while the list itself may be out of sight.
        if (todas || (w->isEnabled() && w->isVisibleTo(dentroDe))) {
            lista.append(w);
        }
    };
    for (int i = 0; i < m_capaFilas->count(); ++i) {
        QWidget* w = m_capaFilas->itemAt(i)->widget();
        if (!w || w == m_aviso) {
            continue;
        }
        if (qobject_cast<RenglonProducto*>(w)) {
            agregar(w, w->parentWidget());
            continue;
        }
        // A card: its head, then the rows of its body.
        if (QWidget* cabeza = w->focusProxy()) {
            agregar(cabeza, w);
        }
        for (RenglonProducto* r : w->findChildren<RenglonProducto*>()) {
            agregar(r, w);
        }
    }
    return lista;
}

// The explicit scroll also covers a stop that already has the focus, for which Qt sends no new
// FocusIn.
void ListaProductos::enfocar(QWidget* parada) {
    parada->setFocus(Qt::TabFocusReason);
    mostrarEntera(parada);
}

void ListaProductos::mostrarEntera(QWidget* parada) {
    // Whole, and above the room at the bottom where the section's floating buttons stand.
    QScrollBar* barra = m_desplazable->verticalScrollBar();
    const int arriba = parada->mapTo(m_desplazable->widget(), QPoint(0, 0)).y();
    const int abajo = arriba + parada->height();
    // With a viewport of 600 the usable height is 510. A row from 700 to 760 with the bar at 0
    // moves it to 250, which leaves the row's lower edge at 510, just above the reserved room. The
    // bottom margin of the rows' layout lets even the last row get there. A row taller than the
    // usable height is aligned by its top.
    const int alto = std::max(parada->height(), m_desplazable->viewport()->height() - kEspacioFinalProductos);
    if (abajo > barra->value() + alto) {
        barra->setValue(abajo - alto);
    }
    if (arriba < barra->value()) {
        barra->setValue(arriba);
    }
}

// Only the loose rows, in screen order; the rows inside model cards are not included.
QList<RenglonProducto*> ListaProductos::renglones() const {
    QList<RenglonProducto*> lista;
    for (int i = 0; i < m_capaFilas->count(); ++i) {
        if (auto* r = qobject_cast<RenglonProducto*>(m_capaFilas->itemAt(i)->widget())) {
            lista.append(r);
        }
    }
    return lista;
}

QString ListaProductos::textoVacio() const {
    return m_zona->currentWidget() == m_vacio ? m_vacio->text() : QString();
}

QString ListaProductos::aviso() const {
    // The page is checked too, because the notice keeps its state while another page is on top.
    return m_zona->currentWidget() == m_desplazable && !m_aviso->isHidden() ? m_aviso->text() : QString();
}

bool ListaProductos::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() == QEvent::FocusIn) {
        // However the keyboard came (an arrow, Tab), the row it is on shows whole.
        mostrarEntera(static_cast<QWidget*>(objeto));
    }
    if (evento->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(objeto, evento);
    }
    const auto* tecla = static_cast<QKeyEvent*>(evento);
    const bool flecha = tecla->key() == Qt::Key_Down || tecla->key() == Qt::Key_Up;
    // The keypad modifier is ignored, since arrows may carry it; with Shift, Ctrl or Alt the key
    // goes on to the widget.
    if (!flecha || (tecla->modifiers() & ~Qt::KeypadModifier)) {
        return QWidget::eventFilter(objeto, evento);
    }
    const QList<QWidget*> lista = paradas();
    const qsizetype aqui = lista.indexOf(static_cast<QWidget*>(objeto));
    if (aqui < 0) {
        return QWidget::eventFilter(objeto, evento);
    }
    // Up on the first stop goes back to the search; the last one keeps the keyboard.
    const qsizetype destino = aqui + (tecla->key() == Qt::Key_Down ? 1 : -1);
    // A negative target means Up on stop 0, so the list has at least that one. With 3 stops, Down
    // on index 2 gives 3: nothing moves, yet the key is still consumed, so it does not scroll the
    // list.
    if (destino < 0) {
        subirAlCampo(lista.first());
    } else if (destino < lista.size()) {
        enfocar(lista.at(destino));
    }
    return true;
}

} // namespace pos::app
