/*
 * Lets the user pick one variant of a model through one value per dimension. elegirVariante()
 * reads the model with leerDatosModelo() on the database side, opens DialogoVariante on that data
 * and answers through a future, with the variant on acceptance and none on a cancel or a failed
 * read. Inside the dialog m_seleccion is the state that the rest follows: seleccionar() changes
 * it, coincidente() looks for the variant that fits it, and redibujar() shows the outcome and
 * enables or disables "Agregar".
 */
#include "dialogos/elegir_variante.h"

#include "dominio/dinero.h"
#include "dominio/errores.h"
#include "estado/estado.h"
#include "estado/servicios.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/mensajes.h"
#include "widgets/segmentos.h"
#include "widgets/teclado.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pos::app {

namespace {

constexpr int kAnchoVariante = 460;

} // namespace

DatosModelo leerDatosModelo(Servicios& s, const QString& modeloId) {
    ServicioVariantes& variantes = s.variantes;
    DatosModelo r;
    const auto grupos = variantes.grupos();
    const auto it = std::ranges::find_if(grupos, [&](const db::GrupoVariantes& g) { return g.id == modeloId; });
    if (it == grupos.end()) {
        throw ErrorArgumento(QStringLiteral("Modelo inexistente"));
    }
    r.modelo = *it;
    r.dimensiones = leerDimensiones(r.modelo);
    r.variantes = variantes.variantes(modeloId);
    for (const auto& v : r.variantes) {
        // The stock of each variant is read now, so that a change of chip can show it without
        // another trip to the database.
        r.existencias.insert(v.id, s.inventario.existencia(v.id));
    }
    return r;
}

// The base takes the title from datos before m_datos moves the contents away, as a base is built
// before the members.
DialogoVariante::DialogoVariante(DatosModelo datos, QWidget* padre)
    : DialogoCatalogo(padre, QStringLiteral("elegirVariante"), datos.modelo.nombre, kAnchoVariante),
      m_datos(std::move(datos)) {
    EleccionSegmentada* primera = nullptr;
    for (const auto& [dimension, valores] : m_datos.dimensiones) {
        auto* nombre = new QLabel(dimension, this);
        nombre->setObjectName(QStringLiteral("nombreDimension"));
        nombre->setFont(fuenteEscalada(nombre, 1.0, true));
        auto* chips = new EleccionSegmentada(QStringLiteral("dimension_") + dimension, this);
        for (const auto& valor : valores) {
            chips->agregar(valor, valor);
        }
        // A dimension without values gets no entry in m_seleccion, so coincidente() asks nothing
        // of it.
        if (!valores.isEmpty()) {
            m_seleccion[dimension] = valores.first();
            chips->elegir(valores.first());
        }
        // Connected only after the first value is chosen: seleccionar() ends in redibujar(), which
        // uses m_detalle and m_agregar, and these are set further down.
        connect(chips, &EleccionSegmentada::elegido, this,
                [this, dimension](const QString& valor) { seleccionar(dimension, valor); });
        // Return on a chip adds what is chosen, as "Agregar" does.
        for (Segmento* chip : chips->opciones()) {
            // m_agregar is read when the key is pressed, by which time the constructor has set it.
            // While no variant matches, the button is disabled and Return adds nothing.
            enterEligeYSigue(chip, [this] {
                if (m_agregar->isEnabled()) {
                    m_agregar->click();
                }
            });
        }
        contenido()->addWidget(nombre);
        contenido()->addWidget(chips);
        primera = primera ? primera : chips;
    }
    m_detalle = new QLabel(this);
    m_detalle->setObjectName(QStringLiteral("detalle"));
    m_detalle->setFont(fuenteEscalada(m_detalle, 1.15, true));
    m_detalle->setWordWrap(true);
    seguirTema(m_detalle, [this] { colorearDetalle(); });
    contenido()->addSpacing(4);
    contenido()->addWidget(m_detalle);
    contenido()->addStretch(1);

    connect(agregarBoton(QStringLiteral("cancelar"), QStringLiteral("Cancelar"), false), &QPushButton::clicked, this,
            &QDialog::reject);
    m_agregar = agregarBoton(QStringLiteral("agregar"), QStringLiteral("Agregar"), true);
    hacerBotonPrincipal(m_agregar);
    connect(m_agregar, &QPushButton::clicked, this, [this] {
        if (const auto* v = coincidente()) {
            // Copied, because coincidente() points into m_datos, while the answer has to stand on
            // its own once it leaves the dialog.
            m_elegida = *v;
            accept();
        }
    });
    redibujar();
    // The keyboard opens on the first dimension's chosen chip.
    if (primera) {
        primera->setFocus(Qt::OtherFocusReason);
    }
}

// A variant fits when it holds every pair in m_seleccion; attributes beyond those do not count.
// With Talla = M and Color = Rojo chosen, a variant with M and Azul fails on the second pair. The
// first fit in the order of m_datos.variantes wins, and an empty selection fits the first variant.
// The pointer is valid only while m_datos lives unchanged.
const db::Producto* DialogoVariante::coincidente() const {
    for (const auto& v : m_datos.variantes) {
        const Combinacion atributos = leerAtributos(v);
        const bool coincide = std::ranges::all_of(m_seleccion, [&](const auto& elegido) {
            return std::ranges::any_of(
                atributos, [&](const auto& a) { return a.first == elegido.first && a.second == elegido.second; });
        });
        if (coincide) {
            return &v;
        }
    }
    return nullptr;
}

void DialogoVariante::seleccionar(const QString& dimension, const QString& valor) {
    m_seleccion[dimension] = valor;
    // The row is found by the name the constructor gave it. Setting the chip here keeps the row in
    // step with m_seleccion when the call comes from code and not from a tap.
    if (auto* chips = findChild<EleccionSegmentada*>(QStringLiteral("dimension_") + dimension)) {
        chips->elegir(valor);
    }
    redibujar();
}

void DialogoVariante::redibujar() {
    const auto* v = coincidente();
    if (v) {
        m_detalle->setText(formatearPesos(v->precio) + QStringLiteral(" · existencia ") +
                           mostrarCantidad(m_datos.existencias.value(v->id, 0)));
    } else {
        m_detalle->setText(QStringLiteral("Esa combinación no está disponible"));
    }
    colorearDetalle();
    m_agregar->setEnabled(v != nullptr);
}

void DialogoVariante::colorearDetalle() {
    // The colours come from the application's palette because the label's own may still hold the
    // error colour of an earlier selection.
    const QPalette app = QApplication::palette();
    QPalette p = m_detalle->palette();
    p.setColor(QPalette::WindowText, coincidente() ? app.color(QPalette::WindowText) : colorError(app));
    m_detalle->setPalette(p);
}

QFuture<std::optional<db::Producto>> elegirVariante(QWidget* desde, EstadoApp& estado, const QString& modeloId) {
    auto promesa = nuevaPromesa<std::optional<db::Producto>>();
    // Without a screen the delivery is tied to estado instead, and the dialog opens without a
    // parent.
    auto* contexto = desde ? static_cast<QObject*>(desde) : static_cast<QObject*>(&estado);
    QPointer<QWidget> pantalla(desde);
    const bool conPantalla = desde != nullptr;
    entregar(
        estado.bd([modeloId](Servicios& s) { return leerDatosModelo(s, modeloId); }), contexto,
        [promesa, pantalla, conPantalla](DatosModelo datos) {
            // A null pantalla can mean that no screen was given or that it is gone. conPantalla
            // tells the two apart: only in the first case does the dialog still open. A screen
            // that is hidden by now also ends with none.
            if (conPantalla && (!pantalla || !pantalla->isVisible())) {
                cumplir(*promesa, std::optional<db::Producto>());
                return;
            }
            auto* dialogo = new DialogoVariante(std::move(datos), pantalla);
            // The closed dialog goes: what waits on the answer (a sale's pending capture) must not outlive it.
            QObject::connect(dialogo, &QDialog::finished, dialogo, [promesa, dialogo](int resultado) {
                cumplir(*promesa, resultado == QDialog::Accepted ? dialogo->elegida() : std::optional<db::Producto>());
                dialogo->deleteLater();
            });
            dialogo->open();
        },
        [promesa, pantalla](std::exception_ptr error) {
            // The failure is told only on a screen still visible, but the promise ends with none
            // in either case.
            if (pantalla && pantalla->isVisible()) {
                mostrarMensaje(pantalla, mensajeError(error));
            }
            cumplir(*promesa, std::optional<db::Producto>());
        });
    // When the screen dies before the answer, entregar drops it: the future must still end. The screen holds the
    // promise only weakly: an answered chooser must not keep alive what waited on it for the screen's whole life.
    if (desde) {
        QObject::connect(desde, &QObject::destroyed, [debil = std::weak_ptr(promesa)] {
            // The promise can be alive and already answered at this point; isFinished() keeps it
            // from being fulfilled twice.
            if (auto viva = debil.lock(); viva && !viva->future().isFinished()) {
                cumplir(*viva, std::optional<db::Producto>());
            }
        });
    }
    return promesa->future();
}

} // namespace pos::app
