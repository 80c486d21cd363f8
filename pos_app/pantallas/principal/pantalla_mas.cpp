/*
 * Shows the logged-in user and a menu filtered by that user's permissions. Each change of the
 * state runs actualizar(), which refreshes the header and the user's details, asks entradasMas()
 * for the permitted entries and rebuilds the rows only if their ids differ from those on screen. A
 * click on a row runs the action stored in its entry, with this screen and the state as arguments.
 * The free functions hold no state and depend only on what they are given.
 */
#include "pantallas/principal/pantalla_mas.h"

#include "dialogos/ver_ticket.h"
#include "estado/estado.h"
#include "pantallas/ajustes/pantalla_ajustes.h"
#include "pantallas/caja/pantalla_caja.h"
#include "pantallas/compras/pantalla_compras.h"
#include "pantallas/promociones/pantalla_promociones.h"
#include "pantallas/reportes/pantalla_reportes.h"
#include "pantallas/ventas_turno/pantalla_ventas_turno.h"
#include "servicios/negocio.h"
#include "widgets/cabecera.h"
#include "widgets/estilo.h"
#include "widgets/paginas.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace pos::app {

namespace {

// The first `n` characters of a word, never splitting a character outside the basic plane.
QString primeros(const QString& palabra, int n) {
    // One element per code point, so a surrogate pair counts as one character, while a separate
    // combining accent counts as another.
    const QList<uint> caracteres = palabra.toUcs4();
    // The cast is between types of the same width. The smaller of the two lengths keeps a
    // one-letter word from being read past its end.
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(caracteres.constData()),
                             std::min<qsizetype>(n, caracteres.size()));
}

} // namespace

QString iniciales(const QString& nombre) {
    // simplified() turns every run of white space, Unicode's included, into one space.
    const QStringList palabras = nombre.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A name that is empty or only white space leaves no words, and the code below needs at least
    // one.
    if (palabras.isEmpty()) {
        return QStringLiteral("?");
    }
    if (palabras.size() == 1) {
        return primeros(palabras[0], 2).toUpper();
    }
    // Words after the second are ignored: "caja dos norte" gives "CD", while the single word
    // "caja" gives "CA" above.
    return (primeros(palabras[0], 1) + primeros(palabras[1], 1)).toUpper();
}

// This is only for display: what the user may do is asked through puede(), not derived from this
// label.
QString etiquetaRol(const QString& codigoRol) {
    if (codigoRol == QStringLiteral("dueno")) {
        return QStringLiteral("Dueño");
    }
    if (codigoRol == QStringLiteral("encargado")) {
        return QStringLiteral("Encargado");
    }
    return QStringLiteral("Cajero");
}

// The order of the appends is the order of the menu. PantallaMas compares only the ids to decide
// on a rebuild, so ids must be distinct, and a title that changed under the same id would not
// reach the rows already shown.
QList<EntradaMas> entradasMas(const std::function<bool(Permiso)>& puede) {
    // Entries whose screens come later carry no action yet.
    QList<EntradaMas> lista;
    lista.append({QStringLiteral("ventasTurno"), QStringLiteral("Ventas del turno"),
                  QStringLiteral("Tickets, reimpresión y cancelaciones"), Icono::recibo, abrirVentasTurno});
    lista.append({QStringLiteral("caja"), QStringLiteral("Caja y corte"),
                  QStringLiteral("Entradas, retiros y cierre de caja"), Icono::efectivo, abrirPantallaCaja});
    if (puede(Permiso::compras)) {
        lista.append({QStringLiteral("compras"), QStringLiteral("Compras"),
                      QStringLiteral("Entradas de mercancía y proveedores"), Icono::camion, abrirCompras});
    }
    if (puede(Permiso::verReportes)) {
        lista.append({QStringLiteral("reportes"), QStringLiteral("Reportes"),
                      QStringLiteral("Ventas, utilidad, inventario y bitácora"), Icono::grafica, abrirReportes});
    }
    if (puede(Permiso::administrarCatalogo)) {
        lista.append({QStringLiteral("promociones"), QStringLiteral("Promociones"),
                      QStringLiteral("Paquetes, mayoreo y descuentos"), Icono::etiqueta, abrirPromociones});
    }
    if (puede(Permiso::abrirCajon)) {
        lista.append({QStringLiteral("abrirCajon"), QStringLiteral("Abrir cajón"),
                      QStringLiteral("Sin venta; queda en la bitácora"), Icono::cajon,
                      [](QWidget* desde, EstadoApp& estado) { abrirCajonManual(desde, estado); }});
    }
    lista.append({QStringLiteral("configuracion"), QStringLiteral("Configuración"),
                  QStringLiteral("Negocio, ticket, hardware, usuarios y respaldos"), Icono::ajustes, abrirAjustes});
    return lista;
}

// ---- PantallaMas ----

PantallaMas::PantallaMas(EstadoApp& estado, QWidget* padre)
    : QWidget(padre), m_estado(estado), m_cabecera(new BarraCabecera(this)), m_insignia(new Insignia(40)),
      m_nombre(new QLabel), m_rol(new QLabel), m_tarjeta(new Tarjeta), m_capaTarjeta(new QVBoxLayout(m_tarjeta)) {
    setObjectName(QStringLiteral("mas"));

    m_nombre->setObjectName(QStringLiteral("nombreUsuario"));
    m_nombre->setAlignment(Qt::AlignCenter);
    m_nombre->setWordWrap(true);
    m_nombre->setFont(fuenteEscalada(m_nombre, 1.3, true));
    m_rol->setObjectName(QStringLiteral("rol"));
    m_rol->setAlignment(Qt::AlignCenter);
    hacerTextoSecundario(m_rol);

    auto* cerrarSesion = new QPushButton(QStringLiteral("Cerrar sesión"));
    cerrarSesion->setObjectName(QStringLiteral("cerrarSesion"));
    cerrarSesion->setFlat(true);
    cerrarSesion->setCursor(Qt::PointingHandCursor);
    cerrarSesion->setMinimumHeight(40);
    cerrarSesion->setIconSize(QSize(20, 20));
    cerrarSesion->setAutoDefault(false);
    // The icon is made in a given colour and does not follow the palette by itself, so it is made
    // anew together with the text colour.
    seguirTema(cerrarSesion, [cerrarSesion] {
        const QColor rojo = colorError(cerrarSesion->palette());
        QPalette p = cerrarSesion->palette();
        p.setColor(QPalette::ButtonText, rojo);
        cerrarSesion->setPalette(p);
        cerrarSesion->setIcon(icono(Icono::salir, rojo));
    });
    connect(cerrarSesion, &QPushButton::clicked, this, [this] { m_estado.salir(); });

    m_tarjeta->setObjectName(QStringLiteral("entradas"));
    m_tarjeta->setMaximumWidth(640);
    m_capaTarjeta->setContentsMargins(0, 6, 0, 6);
    m_capaTarjeta->setSpacing(0);

    auto* cuerpo = new QWidget;
    cuerpo->setObjectName(QStringLiteral("cuerpo"));
    auto* capaCuerpo = new QVBoxLayout(cuerpo);
    capaCuerpo->setContentsMargins(16, 16, 16, 24);
    capaCuerpo->setSpacing(6);
    capaCuerpo->addWidget(m_insignia, 0, Qt::AlignHCenter);
    capaCuerpo->addSpacing(4);
    capaCuerpo->addWidget(m_nombre);
    capaCuerpo->addWidget(m_rol);
    capaCuerpo->addSpacing(4);
    capaCuerpo->addWidget(cerrarSesion, 0, Qt::AlignHCenter);
    capaCuerpo->addSpacing(12);
    // The card takes the width it has, up to 640 logical pixels, in the middle.
    auto* filaTarjeta = new QHBoxLayout;
    filaTarjeta->addStretch(1);
    // The weight of 100 against 1 on each side gives the card nearly all the width until it
    // reaches its maximum. With 1000 available it stops at 640, and the stretches share the rest.
    filaTarjeta->addWidget(m_tarjeta, 100);
    filaTarjeta->addStretch(1);
    capaCuerpo->addLayout(filaTarjeta);
    capaCuerpo->addStretch();
    m_tarjeta->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* desplazable = nuevoDesplazable(cuerpo);
    // The scroll area itself takes no keyboard focus, which leaves it to the button and the rows
    // inside.
    desplazable->setFocusPolicy(Qt::NoFocus);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    capa->addWidget(m_cabecera);
    capa->addWidget(desplazable, 1);

    connect(&m_estado, &EstadoApp::cambio, this, [this] { actualizar(); });
    actualizar();
}

QStringList PantallaMas::titulosEntradas() const {
    QStringList titulos;
    for (const RenglonMenu* r : m_renglones) {
        titulos << r->text();
    }
    return titulos;
}

void PantallaMas::actualizar() {
    // The header does not depend on the session, so it is refreshed before the check that may
    // return early.
    m_cabecera->ponerTitulo(m_estado.nombreNegocio());
    QStringList partes;
    for (const QString& parte : {m_estado.configTicket().sucursal, m_estado.preferencias().nombreDispositivo}) {
        // Blank parts are dropped so that no separator is left hanging: "Centro" and "Caja 1" give
        // "Centro · Caja 1", and either one alone stands without the dot.
        if (!parte.trimmed().isEmpty()) {
            partes << parte;
        }
    }
    m_cabecera->ponerSubtitulo(partes.join(QStringLiteral(" · ")));

    const auto& sesion = m_estado.sesion();
    if (!sesion) {
        return; // logged out: the router replaces the main screen
    }
    m_insignia->setText(iniciales(sesion->usuario.nombre));
    m_nombre->setText(sesion->usuario.nombre);
    m_rol->setText(etiquetaRol(sesion->usuario.rol));

    const Sesion actual = *sesion;
    // The lambda borrows the local copy of the session, which is enough because entradasMas()
    // calls it only before returning and does not keep it.
    const QList<EntradaMas> entradas = entradasMas([&actual](Permiso p) { return actual.puede(p); });
    QStringList ids;
    for (const EntradaMas& e : entradas) {
        ids << e.id;
    }
    // The state can change for reasons that have nothing to do with the menu. Keeping the rows
    // then also keeps the keyboard focus on them.
    if (ids == m_ids) {
        return;
    }
    m_ids = ids;
    // The rows are destroyed at once, so the list has to be cleared before anything reads its
    // pointers again.
    qDeleteAll(m_renglones);
    m_renglones.clear();
    for (const EntradaMas& entrada : entradas) {
        auto* renglon = new RenglonMenu(entrada, m_tarjeta);
        // An entry without an action is shown disabled, which also makes the focus search below
        // pass over it.
        renglon->setEnabled(static_cast<bool>(entrada.abrir));
        if (entrada.abrir) {
            // The action is copied into the lambda because `entradas` is local and gone by the
            // time of a click.
            connect(renglon, &QAbstractButton::clicked, this, [this, abrir = entrada.abrir] { abrir(this, m_estado); });
        }
        m_capaTarjeta->addWidget(renglon);
        m_renglones.append(renglon);
    }
    // The section opens with the keyboard on its first entry that opens something, ringed: the screen itself held it,
    // where nothing showed it and the arrows did nothing.
    const auto primera = std::ranges::find_if(m_renglones, [](const RenglonMenu* r) { return r->isEnabled(); });
    // Set again after each rebuild, since the row it pointed at has been deleted. With no enabled
    // row, nullptr leaves the focus to the screen itself.
    setFocusProxy(primera != m_renglones.end() ? *primera : nullptr);
}

} // namespace pos::app
