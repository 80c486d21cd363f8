// The link pages: "Servidor (varias cajas)", the first-use join, "Nube", and their way in from "Más".
#include "estado/servicios.h"
#include "pantallas/ayuda_pantallas.h"
#include "sync/rutas_prueba.h"

#include "dominio/ids.h"
#include "estado/estado_servidor.h"
#include "pantallas/ajustes/pantalla_ajustes.h"
#include "pantallas/enlace/nube.h"
#include "pantallas/enlace/piezas_enlace.h"
#include "pantallas/enlace/servidor.h"
#include "pantallas/enlace/unirse.h"
#include "pantallas/entrar/pantalla_entrar.h"
#include "pantallas/primer_uso/pantalla_primer_uso.h"
#include "pantallas/principal/pantalla_mas.h"
#include "pantallas/principal/pantalla_principal.h"
#include "pantallas/teclas_con_tiempo.h"
#include "servidor_real.h"
#include "sync/tienda_falsa.h"
#include "widgets/confirmacion.h"
#include "widgets/paginas.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>

#include <functional>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

// A till with its users and an open shift, logged in, on the main screen in a narrow window.
struct Caja {
    explicit Caja(const QString& pin = EntornoPrueba::kPinDueno, OpcionesEntorno o = {}, int ancho = 500)
        : e(std::move(o)) {
        e.crearUsuarios();
        e.guardarConfig(QStringLiteral("nombre_negocio"), QStringLiteral("Abarrotes Lupita"));
        e.cargar();
        r.emplace(e, ancho);
        EXPECT_TRUE(e.entrar(pin));
        EXPECT_TRUE(aguardar(e.estado().abrirCaja(0)));
    }
    PilaPaginas* pila() { return PilaPaginas::de(r->pantalla()); }
    template <class T> T* arriba() { return qobject_cast<T*>(pila()->arriba()); }
    void tamano(int ancho) {
        r->raiz.resize(ancho, 720);
        vaciarEventos();
    }

    EntornoPrueba e;
    std::optional<RaizPrueba> r;
};

// Types into the field that has the keyboard, key by key, as a person or a scanner would.
void teclear(const QString& texto) {
    QTest::keyClicks(QApplication::focusWidget(), texto);
}
void tecla(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), k, m);
}

QString nombreConFoco() {
    QWidget* w = QApplication::focusWidget();
    // A field's line edit is "edicion": its field carries the name.
    return w && w->objectName() == QStringLiteral("edicion") ? w->parentWidget()->objectName()
                                                             : (w ? w->objectName() : QString());
}

// Nothing visible on the page is cut off at the right, and the page scrolls only up and down.
void nadaCortado(QWidget* pagina) {
    vaciarEventos();
    for (QWidget* w : pagina->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->objectName().isEmpty() || qobject_cast<QScrollArea*>(w)) {
            continue;
        }
        const QRect donde(w->mapTo(pagina, QPoint(0, 0)), w->size());
        EXPECT_LE(donde.right(), pagina->width()) << w->objectName().toStdString();
        EXPECT_GE(donde.left(), 0) << w->objectName().toStdString();
        EXPECT_GE(w->width(), std::min(w->minimumSizeHint().width(), pagina->width() - 32))
            << w->objectName().toStdString();
    }
}

// Opens «Servidor (varias cajas)» and links the till with the address typed and a new code of the server; the link's
// pass has run when it returns.
PantallaServidor* vincularEnPantalla(Caja& c, ServidorReal& servidor, const QString& direccion) {
    abrirPantallaServidor(c.r->pantalla(), c.e.estado());
    auto* pagina = c.arriba<PantallaServidor>();
    escribir(campo(pagina, QStringLiteral("direccion")), direccion);
    escribir(campo(pagina, QStringLiteral("codigo")), servidor.codigo());
    pagina->conectar();
    EXPECT_TRUE(esperarQue([&] { return !pagina->ocupada() && !c.e.estado().sincronizando(); }));
    EXPECT_FALSE(c.e.estado().errorSincronizacion());
    return pagina;
}

// «Volver a conectar» by keys with the code: the attempt has ended when it returns.
void teclearCodigoNuevo(Caja& c, PantallaServidor* pagina, const QString& codigo) {
    campo(pagina, QStringLiteral("codigoNuevo"))->edicion()->setFocus(Qt::TabFocusReason);
    tecla(Qt::Key_A, Qt::ControlModifier); // over what a failed attempt left
    teclear(codigo);
    tecla(Qt::Key_Return);
    ASSERT_TRUE(esperarQue([&] { return !pagina->ocupada() && !c.e.estado().sincronizando(); }));
}

// The box that asks about a change of store, once it shows.
Confirmacion* preguntaDeTienda() {
    Confirmacion* d = nullptr;
    esperarQue([&] {
        d = qobject_cast<Confirmacion*>(QApplication::activeModalWidget());
        return d && d->isVisible();
    });
    if (d && !d->isActiveWindow()) {
        QApplication::setActiveWindow(d);
        vaciarEventos();
    }
    return d;
}

// «Volver a conectar» by keys with a new code of the server: the till is linked again and the form goes. When the
// store that answers is the one made again, the box says so and Enter accepts it.
void volverAConectarConTeclas(Caja& c, PantallaServidor* pagina, const QString& codigo, bool hechaDeNuevo = false) {
    teclearCodigoNuevo(c, pagina, codigo);
    if (hechaDeNuevo) {
        Confirmacion* pregunta = preguntaDeTienda();
        ASSERT_TRUE(pregunta);
        EXPECT_TRUE(textoDe(pregunta, QStringLiteral("texto"))
                        .startsWith(QStringLiteral("La tienda de esta dirección se instaló de nuevo sin copia: ")));
        tecla(Qt::Key_Return);
        ASSERT_TRUE(esperarQue([&] { return !pagina->ocupada() && !c.e.estado().sincronizando(); }));
    }
    EXPECT_FALSE(c.e.estado().vinculoPorConfirmar());
    EXPECT_FALSE(hijo<QLabel>(pagina, QStringLiteral("errorReconectar"))->isVisible())
        << textoDe(pagina, QStringLiteral("errorReconectar")).toStdString();
    EXPECT_FALSE(hijo<QWidget>(pagina, QStringLiteral("reconectar"))->isVisible());
    EXPECT_EQ(textoDe(hijo<QWidget>(pagina, QStringLiteral("estadoEnlace")), QStringLiteral("titulo")),
              QStringLiteral("Conectado · hace un momento · todo al día"));
    EXPECT_EQ(campo(pagina, QStringLiteral("codigoNuevo"))->texto(), QString());
}

void capturas(Caja& c, QWidget* pagina, const QString& nombre) {
    c.tamano(1280);
    capturar(&c.r->raiz, nombre + QStringLiteral("_1280"));
    c.tamano(500);
    capturar(&c.r->raiz, nombre + QStringLiteral("_500"));
    c.tamano(599);
    nadaCortado(pagina);
    c.tamano(1280);
}

// Makes the product «Jabón» of 32 pesos; the function it gives sells n of them, one a sale, paid in cash, as the
// logged-in owner.
std::function<void(int)> vendedorDeJabon(Caja& c) {
    const Sesion dueno = *c.e.estado().sesion();
    const QString jabon =
        c.e.bd([&](Servicios& s) { return s.catalogo.crearProducto(dueno, QStringLiteral("Jabón"), 3200).id; });
    return [&c, dueno, jabon](int n) {
        for (int i = 0; i < n; ++i) {
            c.e.bd([&](Servicios& s) {
                s.ventas.registrar({{.productoId = jabon, .cantidad = 1000}}, std::nullopt,
                                   {{QStringLiteral("efectivo"), 3200}}, std::nullopt, dueno);
            });
        }
    };
}

} // namespace

TEST(PantallaServidor, DesdeMasSeConectaConElTecladoYMuestraElVinculo) {
    ServidorReal servidor;
    Caja c;
    // Más › Configuración › Servidor (varias cajas).
    auto* principal = qobject_cast<PantallaPrincipal*>(c.r->pantalla());
    ASSERT_TRUE(principal);
    pulsar(hijo<QWidget>(principal, QStringLiteral("barraInferior")), QStringLiteral("destino_mas"));
    pulsar(principal, QStringLiteral("entrada_configuracion"));
    auto* menu = c.arriba<PantallaAjustes>();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->titulos().contains(QStringLiteral("Servidor (varias cajas)")));
    EXPECT_EQ(textoDe(hijo<QWidget>(menu, QStringLiteral("entrada_servidor")), QStringLiteral("subtitulo")),
              QStringLiteral("Este equipo trabaja solo"));
    capturas(c, menu, QStringLiteral("enlaces"));
    // By keys: Down from "Nube" to "Servidor (varias cajas)", Enter opens it.
    hijo<QWidget>(menu, QStringLiteral("entrada_nube"))->setFocus();
    tecla(Qt::Key_Down);
    EXPECT_EQ(nombreConFoco(), QStringLiteral("entrada_servidor"));
    tecla(Qt::Key_Return);
    auto* pagina = c.arriba<PantallaServidor>();
    ASSERT_TRUE(pagina);
    EXPECT_EQ(hijo<QWidget>(pagina, QStringLiteral("vinculada"))->isVisible(), false);
    capturas(c, pagina, QStringLiteral("servidor_solo"));

    // By keys: the address has the keyboard; Enter in a field before the last moves on to the next one and connects
    // nothing, so the code typed next goes into its own field. The address is typed as the example shows it, without
    // a scheme, to a server started without TLS.
    ASSERT_TRUE(esperarQue([] { return nombreConFoco() == QStringLiteral("direccion"); }));
    const QRegularExpression comoEjemplo(QStringLiteral("^\\d+(\\.\\d+){3}:\\d+$"));
    EXPECT_TRUE(comoEjemplo.match(campo(pagina, QStringLiteral("direccion"))->edicion()->placeholderText()).hasMatch());
    ASSERT_TRUE(comoEjemplo.match(servidor.direccion()).hasMatch());
    teclear(servidor.direccion());
    tecla(Qt::Key_Return);
    EXPECT_FALSE(pagina->ocupada());
    EXPECT_EQ(nombreConFoco(), QStringLiteral("codigo"));
    const QString codigo = servidor.codigo(); // each call issues a new one
    teclear(codigo);
    tecla(Qt::Key_Return);
    EXPECT_FALSE(pagina->ocupada());
    EXPECT_EQ(nombreConFoco(), QStringLiteral("nombre"));
    EXPECT_EQ(campo(pagina, QStringLiteral("direccion"))->edicion()->text(), servidor.direccion());
    EXPECT_EQ(campo(pagina, QStringLiteral("codigo"))->edicion()->text(), codigo);
    teclear(QStringLiteral("Caja 2"));
    // Enter in the last field connects, as "Conectar" does.
    tecla(Qt::Key_Return);
    EXPECT_EQ(hijo<QPushButton>(pagina, QStringLiteral("conectar"))->text(), QStringLiteral("Conectando…"));
    EXPECT_FALSE(hijo<QPushButton>(pagina, QStringLiteral("conectar"))->isEnabled());
    ASSERT_TRUE(esperarQue([&] { return !pagina->ocupada(); }));
    EXPECT_FALSE(hijo<QLabel>(pagina, QStringLiteral("error"))->isVisible())
        << textoDe(pagina, QStringLiteral("error")).toStdString();

    // The linked view.
    EXPECT_TRUE(hijo<QWidget>(pagina, QStringLiteral("vinculada"))->isVisible());
    EXPECT_EQ(textoDe(pagina, QStringLiteral("serie")), QStringLiteral("Serie de folios: ") + c.e.estado().serie());
    auto* fila = hijo<QWidget>(pagina, QStringLiteral("estadoEnlace"));
    EXPECT_EQ(textoDe(fila, QStringLiteral("titulo")), QStringLiteral("Conectado · hace un momento · todo al día"));
    EXPECT_EQ(textoDe(fila, QStringLiteral("subtitulo")), servidor.base());
    EXPECT_EQ(textoDe(pagina, QStringLiteral("pendientes")), QStringLiteral("Nada pendiente de subir"));
    EXPECT_FALSE(hijo<QLabel>(pagina, QStringLiteral("huella"))->isVisible());
    // "Sincronizar ahora" reads "Sincronizando…" while any pass runs, and keeps the keyboard meanwhile: a second Space
    // does not leave the page.
    auto* sincronizar = hijo<QPushButton>(pagina, QStringLiteral("sincronizar"));
    ASSERT_TRUE(esperarQue([&] { return !c.e.estado().sincronizando(); }));
    sincronizar->setFocus(Qt::TabFocusReason);
    tecla(Qt::Key_Space);
    EXPECT_EQ(sincronizar->text(), QStringLiteral("Sincronizando…"));
    EXPECT_TRUE(sincronizar->hasFocus());
    EXPECT_EQ(textoDe(fila, QStringLiteral("titulo")), QStringLiteral("Sincronizando…"));
    tecla(Qt::Key_Space);
    EXPECT_EQ(c.arriba<PantallaServidor>(), pagina);
    ASSERT_TRUE(esperarQue([&] { return !c.e.estado().sincronizando(); }));
    EXPECT_EQ(sincronizar->text(), QStringLiteral("Sincronizar ahora"));
    EXPECT_TRUE(sincronizar->hasFocus());
    capturas(c, pagina, QStringLiteral("servidor_vinculado"));

    // The menu's row follows: the status line.
    atras(pagina);
    EXPECT_EQ(c.arriba<PantallaAjustes>(), menu);
    EXPECT_EQ(textoDe(hijo<QWidget>(menu, QStringLiteral("entrada_servidor")), QStringLiteral("subtitulo")),
              QStringLiteral("Conectado · hace un momento · todo al día"));
}

// The real server put back from a backup after the till uploaded a product: the status says that what it lost goes up
// again, here and in the menu's row, and the next pass sends it.
TEST(PantallaServidor, TrasVolverElServidorAUnRespaldoDiceQueSeVuelveASubir) {
    ServidorReal servidor;
    Caja c;
    auto* pagina = vincularEnPantalla(c, servidor, servidor.direccion());
    servidor.respaldar();
    c.e.bd([](Servicios&, db::BaseDatos& datos) {
        datos.ejecutar(QStringLiteral("INSERT INTO productos (id, nombre, precio, actualizado_en) VALUES (?, 'Pan', "
                                      "100, '2025-01-01T00:00:00.000Z')"),
                       {nuevoId()});
    });
    ASSERT_TRUE(aguardar(c.e.estado().sincronizarAhora()));
    ASSERT_EQ(c.e.estado().pendientes(), 0) << c.e.estado().errorSincronizacion().value_or(QString()).toStdString();
    servidor.restaurar();

    ASSERT_TRUE(aguardar(c.e.estado().sincronizarAhora()));
    auto* fila = hijo<QWidget>(pagina, QStringLiteral("estadoEnlace"));
    EXPECT_EQ(textoDe(fila, QStringLiteral("titulo")),
              QStringLiteral("Conectado · hace un momento · 1 por subir · el servidor volvió a una copia de respaldo: "
                             "se vuelve a subir 1 registro"));
    capturas(c, pagina, QStringLiteral("servidor_restaurado"));
    ASSERT_TRUE(aguardar(c.e.estado().sincronizarAhora()));
    EXPECT_EQ(textoDe(fila, QStringLiteral("titulo")), QStringLiteral("Conectado · hace un momento · todo al día"));
    EXPECT_EQ(c.e.estado().reenviosPorRespaldo(), 0);
}

// A till linked after the copy that the server was then put back from: the server no longer knows it. The page offers
// to link it again with a new code, by keys, to the same address; everything it had sent goes up again.
TEST(PantallaServidor, UnEquipoQueElServidorYaNoReconoceSeVuelveAConectarConUnCodigoNuevo) {
    ServidorReal servidor;
    servidor.respaldar();
    Caja c;
    auto* pagina = vincularEnPantalla(c, servidor, servidor.direccion());
    auto* reconectar = hijo<QWidget>(pagina, QStringLiteral("reconectar"));
    EXPECT_FALSE(reconectar->isVisible());
    const auto envios = [&] {
        return c.e.bd([](Servicios&, db::BaseDatos& datos) {
            QStringList r;
            for (const auto& f :
                 datos.seleccionar(QStringLiteral("SELECT enviado_en FROM bandeja_salida ORDER BY id"))) {
                r << f.textoONulo(QStringLiteral("enviado_en")).value_or(QStringLiteral("-"));
            }
            return r;
        });
    };
    const QStringList antes = envios();
    ASSERT_FALSE(antes.isEmpty());

    servidor.restaurar();
    ASSERT_TRUE(aguardar(c.e.estado().sincronizarAhora()));
    auto* fila = hijo<QWidget>(pagina, QStringLiteral("estadoEnlace"));
    EXPECT_EQ(textoDe(fila, QStringLiteral("titulo")),
              QStringLiteral("El servidor ya no reconoce este equipo: vuelve a "
                             "conectarlo · última sincronización hace un "
                             "momento"));
    // Nothing is unsent, but the store may lack what it was sent: the page counts that, never «Nada pendiente».
    EXPECT_EQ(textoDe(pagina, QStringLiteral("pendientes")),
              QStringLiteral("Nada sin subir en este equipo. Si el servidor volvió a una copia, al volver a conectarlo "
                             "se vuelve a subir lo que le falte de los %1 registros que ya había recibido de este "
                             "equipo.")
                  .arg(antes.size()));
    ASSERT_TRUE(reconectar->isVisible());
    capturas(c, pagina, QStringLiteral("servidor_no_reconoce"));
    volverAConectarConTeclas(c, pagina, servidor.codigo());
    EXPECT_EQ(textoDe(fila, QStringLiteral("subtitulo")), servidor.base());
    // Each row went up again with the mark it first went up with, and the store holds it.
    EXPECT_EQ(envios(), antes);
    EXPECT_EQ(c.e.estado().pendientes(), 0);
}

// A till lent to another store and linked back to its own: the page says how many of its sales stay at the other
// one, and says nothing before. While it is at the other store, the sale it made for its own and had not sent waits
// for it, counted and named on the status line and the page; it never counts as the other store's.
TEST(PantallaServidor, DeVueltaEnSuTiendaDiceCuantasVentasSeQuedanEnLaOtra) {
    ServidorReal suya;
    ServidorReal otra;
    Caja c;
    auto* pagina = vincularEnPantalla(c, suya, suya.direccion());
    auto* aviso = hijo<QLabel>(pagina, QStringLiteral("ventasDeOtrasTiendas"));
    EXPECT_FALSE(aviso->isVisible());
    const auto vender = vendedorDeJabon(c);
    const auto conectarA = [&](ServidorReal& servidor) {
        ASSERT_TRUE(aguardar(c.e.estado().conectarServidor(servidor.codigo(), servidor.direccion(), {})));
        // Another store than the linked one: the change is confirmed.
        ASSERT_TRUE(c.e.estado().vinculoPorConfirmar());
        ASSERT_TRUE(aguardar(c.e.estado().confirmarVinculo()));
        ASSERT_FALSE(c.e.estado().errorSincronizacion()) << c.e.estado().errorSincronizacion()->toStdString();
    };
    vender(1);
    conectarA(otra);
    vender(1);
    ASSERT_TRUE(aguardar(c.e.estado().sincronizarAhora()));
    EXPECT_FALSE(aviso->isVisible()) << aviso->text().toStdString();
    ASSERT_EQ(c.e.estado().esperanEnOtrasTiendas().size(), 1u);
    const qint64 esperan = c.e.estado().esperanEnOtrasTiendas()[0].registros;
    const QString suyaEn = QStringLiteral("la tienda de 127.0.0.1:%1").arg(suya.puerto());
    EXPECT_EQ(textoDe(pagina, QStringLiteral("esperanEnOtrasTiendas")),
              QStringLiteral("%1 registros de esta caja (1 venta) esperan a %2: suben cuando esta caja se vuelva a "
                             "conectar a ella.")
                  .arg(esperan)
                  .arg(suyaEn));
    EXPECT_EQ(textoDe(hijo<QWidget>(pagina, QStringLiteral("estadoEnlace")), QStringLiteral("titulo")),
              QStringLiteral("Conectado · hace un momento · %1 esperan a %2").arg(esperan).arg(suyaEn));
    EXPECT_EQ(textoDe(pagina, QStringLiteral("pendientes")), QStringLiteral("Nada pendiente de subir a este servidor"));
    capturas(c, pagina, QStringLiteral("servidor_esperan_en_otra_tienda"));
    vender(2);
    ASSERT_TRUE(aguardar(c.e.estado().sincronizarAhora()));

    conectarA(suya);
    ASSERT_TRUE(aviso->isVisible());
    EXPECT_EQ(aviso->text(), QStringLiteral("3 ventas de esta caja se quedan en la otra tienda: se registraron allá."));
    EXPECT_FALSE(hijo<QLabel>(pagina, QStringLiteral("esperanEnOtrasTiendas"))->isVisible());
    EXPECT_EQ(suya.ventas().size(), 1);
    EXPECT_EQ(textoDe(hijo<QWidget>(pagina, QStringLiteral("estadoEnlace")), QStringLiteral("titulo")),
              QStringLiteral("Conectado · hace un momento · todo al día"));
    capturas(c, pagina, QStringLiteral("servidor_ventas_en_otra_tienda"));
}

// The README's reinstall without a copy: the store made again with `crear` at the same address, with another
// certificate, while the till sold three more sales. The status line and the page count them while the till cannot
// reach the new store; linked again by keys with «Volver a conectar», they reach the new store with the sale the old
// store took, and the page has nothing of it left elsewhere to tell.
TEST(PantallaServidor, UnaTiendaHechaDeNuevoSinCopiaRecibeTodoLoDeLaCaja) {
    ServidorReal servidor(true);
    Caja c;
    auto* pagina = vincularEnPantalla(c, servidor, QStringLiteral("https://") + servidor.direccion());
    const auto vender = vendedorDeJabon(c);
    vender(1);
    ASSERT_TRUE(aguardar(c.e.estado().sincronizarAhora()));
    ASSERT_EQ(servidor.ventas().size(), 1);

    servidor.reinstalar();
    vender(3);
    ASSERT_TRUE(aguardar(c.e.estado().sincronizarAhora()));
    const qint64 esperan = c.e.estado().pendientes();
    ASSERT_GT(esperan, 3);
    auto* fila = hijo<QWidget>(pagina, QStringLiteral("estadoEnlace"));
    EXPECT_TRUE(textoDe(fila, QStringLiteral("titulo")).endsWith(QStringLiteral(" · %1 por subir").arg(esperan)))
        << textoDe(fila, QStringLiteral("titulo")).toStdString();
    EXPECT_EQ(textoDe(pagina, QStringLiteral("pendientes")), QStringLiteral("%1 registros por subir").arg(esperan));
    capturas(c, pagina, QStringLiteral("servidor_hecho_de_nuevo"));

    teclearCodigoNuevo(c, pagina, servidor.codigo());
    Confirmacion* pregunta = preguntaDeTienda();
    ASSERT_TRUE(pregunta);
    EXPECT_EQ(
        textoDe(pregunta, QStringLiteral("texto")),
        QStringLiteral("La tienda de esta dirección se instaló de nuevo sin copia: esta caja le sube una vez todo lo "
                       "que tiene de la anterior, lo haya recibido la anterior o no (turnos, ventas, pagos, abonos, "
                       "compras y movimientos de caja, con los %1 registros de esta caja sin subir (3 ventas)), y el "
                       "catálogo, los clientes, los usuarios y las existencias, y nada se queda esperando.")
            .arg(esperan));
    capturar(pregunta, QStringLiteral("servidor_hecho_de_nuevo_pregunta"));
    tecla(Qt::Key_Return);
    ASSERT_TRUE(esperarQue([&] { return !pagina->ocupada() && !c.e.estado().sincronizando(); }));
    EXPECT_FALSE(hijo<QWidget>(pagina, QStringLiteral("reconectar"))->isVisible());
    EXPECT_EQ(servidor.ventas().size(), 4);
    EXPECT_EQ(textoDe(fila, QStringLiteral("titulo")), QStringLiteral("Conectado · hace un momento · todo al día"));
    EXPECT_EQ(textoDe(pagina, QStringLiteral("pendientes")), QStringLiteral("Nada pendiente de subir"));
    EXPECT_FALSE(hijo<QLabel>(pagina, QStringLiteral("ventasDeOtrasTiendas"))->isVisible());
    EXPECT_FALSE(hijo<QLabel>(pagina, QStringLiteral("esperanEnOtrasTiendas"))->isVisible());
    capturas(c, pagina, QStringLiteral("servidor_hecho_de_nuevo_conectado"));
    ASSERT_TRUE(aguardar(c.e.estado().cambiarTema(ModoTema::oscuro)));
    capturas(c, pagina, QStringLiteral("servidor_hecho_de_nuevo_conectado_oscuro"));
}

// The store made again without a copy, with two tills: one was off when the other sold milk and synced. Both linked
// again, the one that was off gives the new store another opening of the milk: the store keeps the first, and that
// till's page names the milk and says a physical count in «Inventario» sets it (the other till names nothing). Once
// counted there, the sentence goes.
TEST(PantallaServidor, UnaExistenciaInicialDistintaDeLaDeOtraCajaSeNombraHastaContarla) {
    ServidorReal servidor(true);
    Caja otra;
    ASSERT_TRUE(aguardar(otra.e.estado().conectarServidor(servidor.codigo(), servidor.base(), {})));
    const Sesion suDueno = *otra.e.estado().sesion();
    const QString leche =
        otra.e.bd([&](Servicios& s) { return s.catalogo.crearProducto(suDueno, u"Leche"_s, 2200).id; });
    otra.e.bd([&](Servicios& s, db::BaseDatos& d) {
        d.transaccion([&] { s.inventario.registrar(10'000, leche, db::TipoMovimiento::inicial); });
    });
    ASSERT_TRUE(aguardar(otra.e.estado().sincronizarAhora()));
    Caja c;
    auto* pagina = vincularEnPantalla(c, servidor, u"https://"_s + servidor.direccion());
    ASSERT_EQ(c.e.bd([&](Servicios& s) { return s.inventario.existencia(leche); }), 10'000);
    otra.e.bd([&](Servicios& s) {
        s.ventas.registrar({{.productoId = leche, .cantidad = 2000}}, std::nullopt, {{u"efectivo"_s, 4400}},
                           std::nullopt, suDueno);
    });
    ASSERT_TRUE(aguardar(otra.e.estado().sincronizarAhora()));

    servidor.reinstalar();
    ASSERT_TRUE(aguardar(otra.e.estado().conectarServidor(servidor.codigo(), servidor.base(), {})));
    ASSERT_TRUE(otra.e.estado().vinculoPorConfirmar()); // the store made again: the change is confirmed
    ASSERT_TRUE(aguardar(otra.e.estado().confirmarVinculo()));
    ASSERT_FALSE(otra.e.estado().errorSincronizacion()) << otra.e.estado().errorSincronizacion()->toStdString();
    ASSERT_TRUE(aguardar(c.e.estado().sincronizarAhora())); // another certificate answers: «Volver a conectar»
    volverAConectarConTeclas(c, pagina, servidor.codigo(), true);
    EXPECT_EQ(textoDe(pagina, u"existenciasDistintas"_s),
              u"Esta caja y otra le dieron a la tienda una existencia distinta de Leche: la tienda se quedó con la que "
              "recibió primero. Haz un conteo físico en «Inventario» para fijarla."_s);
    EXPECT_EQ(c.e.bd([&](Servicios& s) { return s.inventario.existencia(leche); }), 8000);
    ASSERT_TRUE(aguardar(otra.e.estado().sincronizarAhora()));
    EXPECT_EQ(otra.e.estado().existenciasDistintas(), QStringList());
    capturas(c, pagina, u"servidor_existencia_distinta"_s);
    ASSERT_TRUE(aguardar(c.e.estado().cambiarTema(ModoTema::oscuro)));
    capturas(c, pagina, u"servidor_existencia_distinta_oscuro"_s);

    const Sesion dueno = *c.e.estado().sesion();
    c.e.bd([&](Servicios& s) { s.inventario.ajustarAConteo(dueno, leche, 7000); });
    ASSERT_TRUE(aguardar(c.e.estado().sincronizarAhora()));
    EXPECT_FALSE(hijo<QLabel>(pagina, u"existenciasDistintas"_s)->isVisible());
}

// The server's computer was reinstalled: another certificate answers at its address. The page offers to link the till
// again, saying to compare the fingerprint first; by keys, with the new code, the till pins the new certificate.
TEST(PantallaServidor, UnServidorReinstaladoConOtroCertificadoSeVuelveAConectarConUnCodigoNuevo) {
    ServidorReal servidor(true);
    Caja c;
    auto* pagina = vincularEnPantalla(c, servidor, QStringLiteral("https://") + servidor.direccion());
    const QString huellaVieja = servidor.huella();
    auto* reconectar = hijo<QWidget>(pagina, QStringLiteral("reconectar"));
    EXPECT_FALSE(reconectar->isVisible());

    servidor.reinstalar();
    ASSERT_TRUE(aguardar(c.e.estado().sincronizarAhora()));
    ASSERT_TRUE(c.e.estado().errorSincronizacion());
    auto* fila = hijo<QWidget>(pagina, QStringLiteral("estadoEnlace"));
    EXPECT_TRUE(textoDe(fila, QStringLiteral("titulo"))
                    .contains(QStringLiteral("presentó un certificado que esta caja "
                                             "no conoce")))
        << textoDe(fila, QStringLiteral("titulo")).toStdString();
    ASSERT_TRUE(reconectar->isVisible());
    EXPECT_TRUE(textoDe(pagina, QStringLiteral("reconectarAyuda")).contains(QStringLiteral("la huella que imprime")));
    capturas(c, pagina, QStringLiteral("servidor_otro_certificado"));
    volverAConectarConTeclas(c, pagina, servidor.codigo(), true);
    ASSERT_NE(servidor.huella(), huellaVieja);
    EXPECT_EQ(textoDe(pagina, QStringLiteral("huella")),
              QStringLiteral("Certificado del servidor: ") + servidor.huella().left(11) + QStringLiteral("…"));
}

// Another store answers at the till's address: its own stopped, and another store, made before the till's last pass
// with its own, started on its port. «Volver a conectar» stores nothing before the box says in one sentence what the
// link does: nothing of this till goes to that store, and what its own never took waits for it. A scan at the box
// accepts nothing; Esc leaves the till linked as it was, nothing stored, the keyboard back on the page; accepted with
// Enter, the till is linked there and its sale waits for its own store, counted and named.
TEST(PantallaServidor, OtraTiendaEnSuDireccionSoloSeConectaSiSeAceptaSuFrase) {
    ServidorReal otra;
    otra.detener();
    ServidorReal suya;
    Caja c;
    auto* pagina = vincularEnPantalla(c, suya, suya.direccion());
    const auto vender = vendedorDeJabon(c);
    vender(1);
    ASSERT_TRUE(aguardar(c.e.estado().sincronizarAhora()));
    ASSERT_EQ(suya.ventas().size(), 1);

    suya.detener();
    vender(1);
    otra.iniciarEn(suya.puerto());
    ASSERT_TRUE(aguardar(c.e.estado().sincronizarAhora()));
    ASSERT_TRUE(hijo<QWidget>(pagina, QStringLiteral("reconectar"))->isVisible());
    const qint64 esperan = c.e.estado().pendientes();
    ASSERT_GT(esperan, 1);
    const auto guardado = [&] {
        return c.e.bd([](Servicios&, db::BaseDatos& d) {
            QStringList r;
            for (const auto& f : d.seleccionar(QStringLiteral("SELECT clave || '=' || COALESCE(valor, '') AS c FROM "
                                                              "configuracion WHERE clave NOT LIKE 'sincronizacion%' "
                                                              "ORDER BY clave"))) {
                r << f.texto(QStringLiteral("c"));
            }
            for (const auto& f : d.seleccionar(QStringLiteral("SELECT id || COALESCE(tienda, '') || "
                                                              "COALESCE(enviado_en, '') AS c FROM bandeja_salida"))) {
                r << f.texto(QStringLiteral("c"));
            }
            return r;
        });
    };
    const QStringList antes = guardado();
    const QString frase = QStringLiteral("Esta dirección la contesta otra tienda: los %1 registros de esta caja sin "
                                         "subir (1 venta) esperan a su tienda y suben cuando la caja se vuelva a "
                                         "conectar a ella; a esta tienda no sube nada de la suya (ni ventas, ni "
                                         "catálogo, ni usuarios, ni clientes, ni existencias) y la caja vende con el "
                                         "catálogo de esta.")
                              .arg(esperan);

    c.tamano(1280);
    teclearCodigoNuevo(c, pagina, otra.codigo());
    Confirmacion* pregunta = preguntaDeTienda();
    ASSERT_TRUE(pregunta);
    EXPECT_EQ(textoDe(pregunta, QStringLiteral("titulo")), QStringLiteral("Otra tienda en esta dirección"));
    EXPECT_EQ(textoDe(pregunta, QStringLiteral("texto")), frase);
    EXPECT_EQ(guardado(), antes);
    capturar(pregunta, QStringLiteral("servidor_otra_tienda_pregunta"));
    TeclasConTiempo escaner;
    escaner.escanear(QStringLiteral("7501055300075"));
    vaciarEventos();
    ASSERT_TRUE(pregunta->isVisible());
    EXPECT_TRUE(c.e.estado().vinculoPorConfirmar());
    tecla(Qt::Key_Escape);
    ASSERT_TRUE(esperarQue([&] { return !pregunta || !pregunta->isVisible(); }));
    vaciarEventos();
    EXPECT_FALSE(c.e.estado().vinculoPorConfirmar());
    EXPECT_EQ(guardado(), antes);
    EXPECT_EQ(c.e.estado().pendientes(), esperan);
    EXPECT_TRUE(hijo<QWidget>(pagina, QStringLiteral("reconectar"))->isVisible());
    EXPECT_EQ(nombreConFoco(), QStringLiteral("codigoNuevo"));

    ASSERT_TRUE(aguardar(c.e.estado().cambiarTema(ModoTema::oscuro)));
    c.tamano(500);
    teclearCodigoNuevo(c, pagina, otra.codigo());
    pregunta = preguntaDeTienda();
    ASSERT_TRUE(pregunta);
    EXPECT_EQ(textoDe(pregunta, QStringLiteral("texto")), frase);
    capturar(pregunta, QStringLiteral("servidor_otra_tienda_pregunta_oscuro"));
    tecla(Qt::Key_Return);
    ASSERT_TRUE(esperarQue([&] { return !pagina->ocupada() && !c.e.estado().sincronizando(); }));
    EXPECT_FALSE(c.e.estado().errorSincronizacion());
    EXPECT_TRUE(otra.ventas().isEmpty());
    ASSERT_EQ(c.e.estado().esperanEnOtrasTiendas().size(), 1u);
    EXPECT_EQ(c.e.estado().esperanEnOtrasTiendas()[0].ventas, 1);
    EXPECT_TRUE(textoDe(pagina, QStringLiteral("esperanEnOtrasTiendas"))
                    .startsWith(QStringLiteral("%1 registros de esta caja (1 venta) esperan a ").arg(esperan)));
    EXPECT_FALSE(hijo<QWidget>(pagina, QStringLiteral("reconectar"))->isVisible());
}

// The server reinstalled (another certificate), and while the owner compares the fingerprint that the status names
// with the one «codigo» prints, yet another certificate answers at the server's address (a device in the middle,
// which passes a code of its own on). «Volver a conectar» does not link to it: it says so with that certificate's
// fingerprint, and nothing is pinned or linked. Once a pass has seen it and the status names it (the one the owner
// then compares), the same form links to it and pins it.
TEST(PantallaServidor, VolverAConectarTrasOtroCertificadoSoloSeVinculaAlQueSeComparo) {
    ServidorReal servidor(true);
    Caja c;
    auto* pagina = vincularEnPantalla(c, servidor, QStringLiteral("https://") + servidor.direccion());
    const QString primera = servidor.huella();
    servidor.reinstalar();
    servidor.codigo();
    const QString reinstalada = servidor.huella();
    ASSERT_TRUE(aguardar(c.e.estado().sincronizarAhora()));
    auto* fila = hijo<QWidget>(pagina, QStringLiteral("estadoEnlace"));
    const QString estado = textoDe(fila, QStringLiteral("titulo"));
    ASSERT_TRUE(estado.startsWith(textoCertificadoDistinto(QStringLiteral("127.0.0.1"), reinstalada, primera)))
        << estado.toStdString();
    ASSERT_TRUE(hijo<QWidget>(pagina, QStringLiteral("reconectar"))->isVisible());

    // Another machine in the server's place, whose code the owner is given.
    servidor.reinstalar();
    const QString codigoAjeno = servidor.codigo();
    const QString ajena = servidor.huella();
    ASSERT_NE(ajena, reinstalada);
    teclearCodigoNuevo(c, pagina, codigoAjeno);
    EXPECT_EQ(textoDe(pagina, QStringLiteral("errorReconectar")),
              textoCertificadoDistinto(QStringLiteral("127.0.0.1"), ajena, primera));
    EXPECT_TRUE(hijo<QWidget>(pagina, QStringLiteral("reconectar"))->isVisible());
    EXPECT_EQ(c.e.estado().huellaServidor(), primera);
    EXPECT_EQ(c.e.bd([](Servicios&, db::BaseDatos& d) { return d.leerConfig(QStringLiteral("servidor_huella")); }),
              primera);
    EXPECT_EQ(textoDe(fila, QStringLiteral("titulo")), estado);
    capturas(c, pagina, QStringLiteral("servidor_otro_certificado_no_comparado"));

    ASSERT_TRUE(aguardar(c.e.estado().sincronizarAhora()));
    EXPECT_TRUE(textoDe(fila, QStringLiteral("titulo"))
                    .startsWith(textoCertificadoDistinto(QStringLiteral("127.0.0.1"), ajena, primera)));
    volverAConectarConTeclas(c, pagina, servidor.codigo(), true);
    EXPECT_EQ(c.e.estado().huellaServidor(), ajena);
}

// The certificate a failed pass met is kept with the failure, as the pass met it, never read back out of the sentence
// on screen. The till is closed and started again; its stored sentence now reads in other words (those of the version
// it was updated to): before any pass of the new run, «Volver a conectar» is offered all the same, and linking again
// pins the certificate the pass met.
TEST(PantallaServidor, ElCertificadoVistoSeGuardaConElFalloYNoSeLeeDeLaFrase) {
    ServidorReal servidor(true);
    Caja c;
    vincularEnPantalla(c, servidor, QStringLiteral("https://") + servidor.direccion());
    servidor.reinstalar();
    const QString codigo = servidor.codigo();
    const QString reinstalada = servidor.huella();
    ASSERT_TRUE(aguardar(c.e.estado().sincronizarAhora()));
    EXPECT_EQ(c.e.estado().huellaErrorSincronizacion(), reinstalada);

    c.r.reset();
    c.e.reiniciar();
    c.e.guardarConfig(QStringLiteral("sincronizacion_ultimo_fallo"),
                      QStringLiteral("Otro equipo responde en la dirección del servidor."));
    c.e.cargar();
    c.r.emplace(c.e, 500);
    ASSERT_TRUE(c.e.entrar(EntornoPrueba::kPinDueno));
    abrirPantallaServidor(c.r->pantalla(), c.e.estado());
    auto* pagina = c.arriba<PantallaServidor>();
    ASSERT_TRUE(pagina);
    ASSERT_FALSE(c.e.estado().errorSincronizacion());
    ASSERT_FALSE(c.e.estado().ultimaSincronizacion());
    ASSERT_TRUE(hijo<QWidget>(pagina, QStringLiteral("reconectar"))->isVisible());
    volverAConectarConTeclas(c, pagina, codigo, true);
    EXPECT_EQ(c.e.estado().huellaServidor(), reinstalada);
}

// A till shut out of its store with «quitar-caja»: every request is refused, and the status says when the last pass
// that worked ran, not when the refused ones did.
TEST(PantallaServidor, UnaCajaQuitadaDiceCuandoFueLaUltimaPasadaQueFunciono) {
    ServidorReal servidor;
    Caja c;
    auto* pagina = vincularEnPantalla(c, servidor, servidor.direccion());
    auto* fila = hijo<QWidget>(pagina, QStringLiteral("estadoEnlace"));
    c.e.reloj().avanzar(std::chrono::minutes(12));
    ASSERT_TRUE(aguardar(c.e.estado().sincronizarAhora()));
    ASSERT_EQ(textoDe(fila, QStringLiteral("titulo")), QStringLiteral("Conectado · hace un momento · todo al día"));
    c.e.reloj().avanzar(std::chrono::minutes(7));
    servidor.quitarCaja(c.e.estado().serie());
    ASSERT_TRUE(aguardar(c.e.estado().sincronizarAhora()));
    EXPECT_EQ(textoDe(fila, QStringLiteral("titulo")),
              textoNoReconoce() + QStringLiteral(" · última sincronización hace 7 min"));
    c.e.reloj().avanzar(std::chrono::minutes(3));
    ASSERT_TRUE(aguardar(c.e.estado().sincronizarAhora()));
    EXPECT_EQ(textoDe(fila, QStringLiteral("titulo")),
              textoNoReconoce() + QStringLiteral(" · última sincronización hace 10 min"));
    capturas(c, pagina, QStringLiteral("servidor_caja_quitada"));
}

TEST(PantallaServidor, PorHttpsMuestraElCertificadoFijadoYLosErroresEnSuLinea) {
    ServidorReal servidor(true);
    Caja c;
    abrirPantallaServidor(c.r->pantalla(), c.e.estado());
    auto* pagina = c.arriba<PantallaServidor>();
    ASSERT_TRUE(pagina);
    // An empty address first: its sentence on the error line, the texts kept.
    escribir(campo(pagina, QStringLiteral("codigo")), servidor.codigo());
    pagina->conectar();
    ASSERT_TRUE(esperarQue([&] { return !pagina->ocupada(); }));
    EXPECT_EQ(textoDe(pagina, QStringLiteral("error")), QStringLiteral("Escribe la dirección del servidor"));
    escribir(campo(pagina, QStringLiteral("direccion")), QStringLiteral("https://") + servidor.direccion());
    pagina->conectar();
    EXPECT_FALSE(hijo<QLabel>(pagina, QStringLiteral("error"))->isVisible());
    ASSERT_TRUE(esperarQue([&] { return !pagina->ocupada(); }));
    ASSERT_TRUE(c.e.estado().servidorUrl());
    EXPECT_EQ(textoDe(pagina, QStringLiteral("huella")),
              QStringLiteral("Certificado del servidor: ") + servidor.huella().left(11) + QStringLiteral("…"));
    capturas(c, pagina, QStringLiteral("servidor_https"));
}

TEST(PantallaServidor, UnaPasadaFallidaTachaLaNubeYCuentaLoApartado) {
    TiendaFalsa tienda;
    Caja c;
    abrirPantallaServidor(c.r->pantalla(), c.e.estado());
    auto* pagina = c.arriba<PantallaServidor>();
    escribir(campo(pagina, QStringLiteral("direccion")),
             QStringLiteral("http://127.0.0.1:%1").arg(tienda.servidor().puerto()));
    escribir(campo(pagina, QStringLiteral("codigo")), QString::fromStdString(tienda.nuevoCodigo()));
    pagina->conectar();
    ASSERT_TRUE(esperarQue([&] { return !pagina->ocupada() && !c.e.estado().sincronizando(); }));
    auto* reenviar = hijo<QPushButton>(pagina, QStringLiteral("reenviarApartadas"));
    EXPECT_FALSE(reenviar->isVisible());
    // A row the server refused on its own (set aside with its reason), and a download that fails.
    c.e.bd([](Servicios&, db::BaseDatos& datos) {
        datos.ejecutar(QStringLiteral("INSERT INTO productos (id, nombre, precio, actualizado_en) VALUES "
                                      "('p-1', 'Pan', 100, '2025-01-01T00:00:00.000Z')"));
        datos.ejecutar(QStringLiteral("UPDATE bandeja_salida SET apartado = 'Fila no válida' WHERE registro_id = "
                                      "'p-1'"));
    });
    tienda.servidor().encolar(kBajada, RespuestaPrueba{.estado = 503, .cuerpo = R"({"mensaje":"En mantenimiento"})"});
    ASSERT_TRUE(aguardar(c.e.estado().sincronizarAhora()));
    const QString titulo = textoDe(hijo<QWidget>(pagina, QStringLiteral("estadoEnlace")), QStringLiteral("titulo"));
    EXPECT_EQ(titulo, QStringLiteral("En mantenimiento · última sincronización hace un momento · 1 registro apartado "
                                     "por el servidor; el servidor dijo: «Fila no válida»"));
    // Nothing here deletes what the server refused; the owner may send it again.
    for (auto* b : pagina->findChildren<QPushButton*>()) {
        EXPECT_FALSE(b->isVisible() && b->text().contains(QStringLiteral("Borrar"))) << b->text().toStdString();
    }
    ASSERT_TRUE(reenviar->isVisible());
    EXPECT_EQ(reenviar->text(), QStringLiteral("Volver a enviar lo apartado"));
    capturas(c, pagina, QStringLiteral("servidor_fallo"));
    reenviar->click();
    ASSERT_TRUE(esperarQue([&] { return !pagina->ocupada() && !c.e.estado().sincronizando(); }));
    EXPECT_FALSE(hijo<QLabel>(pagina, QStringLiteral("errorReenvio"))->isVisible());
    EXPECT_EQ(c.e.estado().apartadas(), 0);
    EXPECT_EQ(c.e.estado().pendientes(), 0);
    EXPECT_FALSE(tienda.fila("productos", "p-1").is_null());
    EXPECT_FALSE(reenviar->isVisible());
}

TEST(PantallaServidor, TrasReiniciarConElServidorApagadoDiceLoQueSabeYLoQueEspera) {
    auto tienda = std::make_unique<TiendaFalsa>();
    Caja c;
    const Sesion duena = *c.e.estado().sesion();
    const QString pan =
        c.e.bd([&](Servicios& s) { return s.catalogo.crearProducto(duena, QStringLiteral("Pan"), 500).id; });
    abrirPantallaServidor(c.r->pantalla(), c.e.estado());
    auto* pagina = c.arriba<PantallaServidor>();
    escribir(campo(pagina, QStringLiteral("direccion")),
             QStringLiteral("http://127.0.0.1:%1").arg(tienda->servidor().puerto()));
    escribir(campo(pagina, QStringLiteral("codigo")), QString::fromStdString(tienda->nuevoCodigo()));
    pagina->conectar();
    ASSERT_TRUE(esperarQue([&] { return !pagina->ocupada() && !c.e.estado().sincronizando(); }));
    ASSERT_FALSE(c.e.estado().errorSincronizacion());
    ASSERT_EQ(c.e.estado().pendientes(), 0);

    // The server stops; the till is closed and started again an hour later, and the owner logs in (a record that
    // waits) and goes to Más › Configuración › Servidor, before any pass of the new run.
    PantallaAjustes* menu = nullptr;
    const auto reiniciar = [&] {
        c.r.reset();
        c.e.reiniciar();
        c.e.cargar();
        c.r.emplace(c.e, 500);
        ASSERT_TRUE(c.e.entrar(EntornoPrueba::kPinDueno));
        auto* principal = qobject_cast<PantallaPrincipal*>(c.r->pantalla());
        ASSERT_TRUE(principal);
        pulsar(hijo<QWidget>(principal, QStringLiteral("barraInferior")), QStringLiteral("destino_mas"));
        pulsar(principal, QStringLiteral("entrada_configuracion"));
        menu = c.arriba<PantallaAjustes>();
        ASSERT_TRUE(menu);
        pulsar(menu, QStringLiteral("entrada_servidor"));
        pagina = c.arriba<PantallaServidor>();
        ASSERT_TRUE(pagina);
    };
    const auto enLaBandeja = [&] {
        return c.e.bd([](Servicios&, db::BaseDatos& d) {
            return d.seleccionarUna(QStringLiteral("SELECT COUNT(*) AS n FROM bandeja_salida WHERE enviado_en IS NULL"))
                .entero(QStringLiteral("n"));
        });
    };
    const auto titulo = [&] { return textoDe(hijo<QWidget>(pagina, QStringLiteral("estadoEnlace")), u"titulo"_s); };
    tienda.reset();
    c.e.reloj().avanzar(std::chrono::hours(1));
    reiniciar();
    ASSERT_EQ(enLaBandeja(), 1);
    ASSERT_TRUE(esperarQue(
        [&] { return titulo() == QStringLiteral("Vinculado · última sincronización hoy a las 10:00 · 1 por subir"); },
        5000))
        << titulo().toStdString();
    EXPECT_FALSE(pasadaFallida(c.e.estado()));

    // One sale while the page is shown: it follows by itself, with no pass, and so does the menu under it.
    c.e.bd([&](Servicios& s) {
        s.ventas.registrar({{.productoId = pan, .cantidad = 1000}}, std::nullopt, {{QStringLiteral("efectivo"), 500}},
                           std::nullopt, *c.e.estado().sesion());
    });
    const qint64 esperan = enLaBandeja();
    ASSERT_GE(esperan, 5);
    ASSERT_TRUE(esperarQue(
        [&] {
            return titulo() ==
                   QStringLiteral("Vinculado · última sincronización hoy a las 10:00 · %1 por subir").arg(esperan);
        },
        5000))
        << titulo().toStdString();
    EXPECT_EQ(textoDe(pagina, QStringLiteral("pendientes")), QStringLiteral("%1 registros por subir").arg(esperan));
    EXPECT_FALSE(c.e.estado().ultimaSincronizacion());
    capturas(c, pagina, QStringLiteral("servidor_reiniciado"));
    atras(pagina);
    EXPECT_EQ(c.arriba<PantallaAjustes>(), menu);
    EXPECT_EQ(textoDe(hijo<QWidget>(menu, QStringLiteral("entrada_servidor")), QStringLiteral("subtitulo")),
              QStringLiteral("Vinculado · última sincronización hoy a las 10:00 · %1 por subir").arg(esperan));

    // Its first pass finds nobody; started again, it says so before trying, with the cloud crossed out, and what
    // waits (the new login's record too).
    ASSERT_TRUE(aguardar(c.e.estado().sincronizarAhora()));
    c.e.reloj().avanzar(std::chrono::minutes(5));
    reiniciar();
    ASSERT_TRUE(esperarQue(
        [&] {
            return titulo() == QStringLiteral("Sin conexión con el servidor; se reintenta solo · último intento hace 5 "
                                              "min · última sincronización hoy a las 10:00 · %1 por subir")
                                   .arg(esperan + 1);
        },
        5000))
        << titulo().toStdString();
    EXPECT_TRUE(pasadaFallida(c.e.estado()));
    capturas(c, pagina, QStringLiteral("servidor_reiniciado_fallo"));
}

namespace {

// A new till on its wizard, shown by the router.
struct Asistente {
    Asistente() : r(e) {
        e.cargar();
        EXPECT_EQ(r.inicio().regla(), Regla::primerUso);
        pantalla = qobject_cast<PantallaPrimerUso*>(r.pantalla());
    }
    PantallaUnirse* abrir() {
        pulsar(pantalla, QStringLiteral("unirse"));
        return qobject_cast<PantallaUnirse*>(PilaPaginas::de(pantalla)->arriba());
    }
    EntornoPrueba e;
    RaizPrueba r;
    PantallaPrimerUso* pantalla = nullptr;
};

void llenarUnion(PantallaUnirse* pagina, const QString& negocio, const QString& direccion, const QString& codigo) {
    escribir(campo(pagina, QStringLiteral("negocio")), negocio);
    escribir(campo(pagina, QStringLiteral("direccion")), direccion);
    escribir(campo(pagina, QStringLiteral("codigo")), codigo);
}

} // namespace

TEST(PantallaUnirse, ConUsuariosElAsistenteDaPasoAlPin) {
    ServidorReal servidor;
    // The store's first till has its users on the server.
    EntornoPrueba duena;
    duena.crearUsuarios();
    duena.cargar();
    ASSERT_TRUE(duena.entrar(EntornoPrueba::kPinDueno));
    ASSERT_TRUE(aguardar(duena.estado().conectarServidor(servidor.codigo(), servidor.direccion(), {})));
    ASSERT_EQ(duena.estado().pendientes(), 0);

    Asistente a;
    a.r.raiz.resize(500, 720);
    capturar(&a.r.raiz, QStringLiteral("asistente_500"));
    a.r.raiz.resize(1280, 720);
    capturar(&a.r.raiz, QStringLiteral("asistente_1280"));
    PantallaUnirse* pagina = a.abrir();
    ASSERT_TRUE(pagina);
    EXPECT_EQ(campo(pagina, QStringLiteral("nombre"))->texto(), QStringLiteral("Caja 2"));
    capturar(&a.r.raiz, QStringLiteral("unirse_1280"));
    a.r.raiz.resize(500, 720);
    capturar(&a.r.raiz, QStringLiteral("unirse_500"));
    a.r.raiz.resize(599, 720);
    nadaCortado(pagina);
    a.r.raiz.resize(1280, 720);

    // Enter moves from field to field as in every form, connecting nothing before the last one; from the last one it
    // connects. Every field empty: the business name is asked for first.
    const auto error = [&] {
        auto* linea = hijo<QLabel>(pagina, QStringLiteral("error"));
        return linea->isVisibleTo(pagina) ? linea->text() : QString();
    };
    const auto enterPasaA = [&](const QString& siguiente) {
        tecla(Qt::Key_Return);
        vaciarEventos();
        EXPECT_FALSE(pagina->ocupada());
        EXPECT_EQ(error(), QString());
        EXPECT_EQ(nombreConFoco(), siguiente);
    };
    const auto enterConecta = [&] {
        tecla(Qt::Key_Return);
        ASSERT_TRUE(esperarQue([&] { return !pagina->ocupada() && !error().isEmpty(); }));
    };
    ASSERT_TRUE(esperarQue([] { return nombreConFoco() == QStringLiteral("negocio"); }));
    enterPasaA(QStringLiteral("direccion"));
    enterPasaA(QStringLiteral("codigo"));
    enterPasaA(QStringLiteral("nombre"));
    enterConecta();
    EXPECT_EQ(error(), QStringLiteral("Escribe el nombre del negocio"));

    // The name typed, the address forgotten: that is what the error says then. An error goes as soon as the field
    // it speaks of changes.
    for (int i = 0; i < 3; ++i) {
        tecla(Qt::Key_Backtab, Qt::ShiftModifier);
    }
    ASSERT_EQ(nombreConFoco(), QStringLiteral("negocio"));
    teclear(QStringLiteral("Abarrotes Lupita"));
    EXPECT_EQ(error(), QString());
    enterPasaA(QStringLiteral("direccion"));
    enterPasaA(QStringLiteral("codigo"));
    enterPasaA(QStringLiteral("nombre"));
    enterConecta();
    EXPECT_EQ(error(), QStringLiteral("Escribe la dirección del servidor"));
    capturar(&a.r.raiz, QStringLiteral("unirse_error_1280"));
    tecla(Qt::Key_Backtab, Qt::ShiftModifier);
    tecla(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(nombreConFoco(), QStringLiteral("direccion"));
    teclear(servidor.direccion());
    EXPECT_EQ(error(), QString());

    // Address, code and name with Enter between them: each lands in its own field; the code's letters show in
    // capitals as typed.
    enterPasaA(QStringLiteral("codigo"));
    teclear(servidor.codigo().toLower());
    EXPECT_EQ(campo(pagina, QStringLiteral("codigo"))->texto(),
              campo(pagina, QStringLiteral("codigo"))->texto().toUpper());
    enterPasaA(QStringLiteral("nombre"));
    EXPECT_EQ(campo(pagina, QStringLiteral("negocio"))->texto(), QStringLiteral("Abarrotes Lupita"));
    EXPECT_EQ(campo(pagina, QStringLiteral("direccion"))->texto(), servidor.direccion());
    EXPECT_EQ(campo(pagina, QStringLiteral("nombre"))->texto(), QStringLiteral("Caja 2"));
    QPointer<PantallaUnirse> viva(pagina);
    tecla(Qt::Key_Return);
    EXPECT_EQ(hijo<QPushButton>(pagina, QStringLiteral("conectar"))->text(),
              QStringLiteral("Conectando y bajando datos…"));
    EXPECT_FALSE(hijo<QPushButton>(pagina, QStringLiteral("conectar"))->isEnabled());
    ASSERT_TRUE(esperarQue([&] { return !viva; }));
    ASSERT_TRUE(a.r.esperarRegla(Regla::entrar));
    // A downloaded user's PIN logs in.
    ASSERT_TRUE(a.e.entrar(EntornoPrueba::kPinCajero));
    EXPECT_EQ(a.e.estado().sesion()->usuario.nombre, QStringLiteral("Carla"));
}

namespace {

// A store whose first till has uploaded its users, and a new till on its wizard whose join answers the first
// download with 500: the join fails with the server's sentence and leaves the link.
struct UnionFallida {
    UnionFallida() {
        duena.crearUsuarios();
        duena.cargar();
        EXPECT_TRUE(duena.entrar(EntornoPrueba::kPinDueno));
        EXPECT_TRUE(aguardar(
            duena.estado().conectarServidor(QString::fromStdString(tienda.nuevoCodigo()),
                                            QStringLiteral("127.0.0.1:%1").arg(tienda.servidor().puerto()), {})));
        EXPECT_EQ(duena.estado().pendientes(), 0);
        tienda.servidor().encolar(kBajada, RespuestaPrueba{.estado = 500, .cuerpo = "{}"});
        pagina = a.abrir();
        EXPECT_TRUE(pagina);
        llenarUnion(pagina, QStringLiteral("Abarrotes Lupita"),
                    QStringLiteral("127.0.0.1:%1").arg(tienda.servidor().puerto()),
                    QString::fromStdString(tienda.nuevoCodigo()));
        campo(pagina, QStringLiteral("nombre"))->edicion()->setFocus();
        tecla(Qt::Key_Return);
        EXPECT_TRUE(esperarQue([&] { return pagina && !pagina->ocupada(); }));
        EXPECT_EQ(textoDe(pagina, QStringLiteral("error")), QStringLiteral("El servidor respondió con un error (500)"));
        EXPECT_EQ(a.r.inicio().regla(), Regla::primerUso);
        EXPECT_TRUE(a.e.estado().servidorUrl());
    }
    // The store's users log in on the new till.
    void entraLaCajera() {
        ASSERT_TRUE(a.r.esperarRegla(Regla::entrar));
        EXPECT_TRUE(esperarQue([&] { return !pagina; }));
        ASSERT_TRUE(a.e.entrar(EntornoPrueba::kPinCajero));
        EXPECT_EQ(a.e.estado().sesion()->usuario.nombre, QStringLiteral("Carla"));
        EXPECT_EQ(a.e.estado().nombreNegocio(), QStringLiteral("Abarrotes Lupita"));
    }

    TiendaFalsa tienda;
    EntornoPrueba duena;
    Asistente a;
    QPointer<PantallaUnirse> pagina;
};

} // namespace

// The first download failed: "Conectar" again repeats only the pass (the code is spent), and with the users down the
// till goes to the PIN login.
TEST(PantallaUnirse, TrasUnaPrimeraBajadaFallidaConectarOtraVezLlevaAlPin) {
    UnionFallida u;
    ASSERT_TRUE(u.pagina);
    EXPECT_EQ(nombreConFoco(), QStringLiteral("nombre"));
    tecla(Qt::Key_Return);
    u.entraLaCajera();
}

// The first download failed and the page was left: the next periodic pass brings the users, the join counts as done
// and the till goes to the PIN login without a restart.
TEST(PantallaUnirse, TrasUnaPrimeraBajadaFallidaLaSiguientePasadaLlevaAlPin) {
    UnionFallida u;
    ASSERT_TRUE(u.pagina);
    tecla(Qt::Key_Escape);
    ASSERT_TRUE(esperarQue([&] { return !u.pagina; }));
    ASSERT_TRUE(aguardar(u.a.e.estado().sincronizarAhora()));
    u.entraLaCajera();
}

TEST(PantallaUnirse, SinUsuariosElAsistenteSigueConSuAviso) {
    ServidorReal servidor;
    Asistente a;
    PantallaUnirse* pagina = a.abrir();
    ASSERT_TRUE(pagina);
    llenarUnion(pagina, QStringLiteral("Lupita"), servidor.direccion(), servidor.codigo());
    QPointer<PantallaUnirse> viva(pagina);
    pagina->conectar();
    ASSERT_TRUE(esperarQue([&] { return !viva; }));
    EXPECT_EQ(a.r.inicio().regla(), Regla::primerUso);
    EXPECT_EQ(a.r.mensaje(),
              QStringLiteral("Caja conectada. El servidor aún no tiene usuarios: termina la configuración "
                             "y el dueño se subirá al servidor."));
    EXPECT_TRUE(a.e.estado().servidorUrl());
}

TEST(PantallaUnirse, AtrasNoConectaNada) {
    Asistente a;
    PantallaUnirse* pagina = a.abrir();
    ASSERT_TRUE(pagina);
    QPointer<PantallaUnirse> viva(pagina);
    ASSERT_TRUE(esperarQue([] { return nombreConFoco() == QStringLiteral("negocio"); }));
    tecla(Qt::Key_Escape);
    ASSERT_TRUE(esperarQue([&] { return !viva; }));
    EXPECT_EQ(a.r.mensaje(), QString());
    EXPECT_FALSE(a.e.estado().servidorUrl());
}

namespace {

// The cloud is a scripted store at 127.0.0.1, whose host is the cloud's.
OpcionesEntorno conNube(const TiendaFalsa& nube) {
    OpcionesEntorno o;
    o.urlNube = nube.base();
    o.sincronizador.urlNube = nube.base();
    return o;
}

} // namespace

TEST(PantallaNube, UnaCajaSolaPasaALaNubeConElTeclado) {
    TiendaFalsa nube;
    Caja c(EntornoPrueba::kPinDueno, conNube(nube));
    EXPECT_EQ(estadoNube(c.e.estado()), QStringLiteral("Pasar mi negocio a la nube"));
    abrirPantallaNube(c.r->pantalla(), c.e.estado());
    auto* pagina = c.arriba<PantallaNube>();
    ASSERT_TRUE(pagina);
    EXPECT_EQ(textoDe(pagina, QStringLiteral("encabezado")), QStringLiteral("Pasar mi negocio a la nube"));
    EXPECT_EQ(hijo<QPushButton>(pagina, QStringLiteral("pasar"))->text(), QStringLiteral("Pasar a la nube"));
    EXPECT_FALSE(hijo<QWidget>(pagina, QStringLiteral("avisoServidor"))->isVisible());
    EXPECT_TRUE(hijo<QWidget>(pagina, QStringLiteral("abrirCuenta"))->isVisible());
    capturas(c, pagina, QStringLiteral("nube_sola"));

    ASSERT_TRUE(esperarQue([] { return nombreConFoco() == QStringLiteral("codigo"); }));
    teclear(QStringLiteral("ab1"));
    tecla(Qt::Key_Return);
    ASSERT_TRUE(esperarQue([&] { return !pagina->ocupada(); }));
    EXPECT_EQ(textoDe(pagina, QStringLiteral("error")), QStringLiteral("Escribe el código que te dimos"));

    nube.servidor().encolar(kVincular, RespuestaPrueba::json({{"token", "tok-nube"}, {"serie", "N"}}));
    teclear(QStringLiteral("2"));
    tecla(Qt::Key_Return);
    EXPECT_TRUE(pagina->ocupada());
    EXPECT_EQ(hijo<QPushButton>(pagina, QStringLiteral("pasar"))->text(), QStringLiteral("Pasando a la nube…"));
    tecla(Qt::Key_Return); // while moving, Enter does nothing
    ASSERT_TRUE(esperarQue([&] { return !pagina->ocupada(); }));
    EXPECT_EQ(nube.servidor().peticionesA(kVincular).size(), 1u);
    EXPECT_EQ(nube.servidor().peticionesA(kVincular).at(0).json()["codigo"], "AB12");
    EXPECT_EQ(c.r->mensaje(), QStringLiteral("¡Listo! Tu negocio ya está en la nube"));
    auto* fila = hijo<QWidget>(pagina, QStringLiteral("estadoNube"));
    EXPECT_TRUE(fila->isVisible());
    EXPECT_EQ(textoDe(fila, QStringLiteral("titulo")), QStringLiteral("Tu negocio está en la nube"));
    EXPECT_TRUE(estadoNube(c.e.estado()).startsWith(QStringLiteral("En la nube · ")));
    // On the cloud there is no "Servidor (varias cajas)" in the menu, even for the owner.
    abrirAjustes(c.r->pantalla(), c.e.estado());
    EXPECT_FALSE(c.arriba<PantallaAjustes>()->titulos().contains(QStringLiteral("Servidor (varias cajas)")));
    EXPECT_TRUE(
        textoDe(hijo<QWidget>(c.arriba<PantallaAjustes>(), QStringLiteral("entrada_nube")), QStringLiteral("subtitulo"))
            .startsWith(QStringLiteral("En la nube · ")));
    atras(c.arriba<PantallaAjustes>());

    auto* sincronizar = hijo<QPushButton>(pagina, QStringLiteral("sincronizar"));
    c.e.estado().sincronizarAhora(); // a pass started elsewhere
    EXPECT_EQ(sincronizar->text(), QStringLiteral("Sincronizando…"));
    ASSERT_TRUE(esperarQue([&] { return !c.e.estado().sincronizando(); }));
    EXPECT_EQ(sincronizar->text(), QStringLiteral("Sincronizar ahora"));
    capturas(c, pagina, QStringLiteral("nube_en_la_nube"));
}

TEST(PantallaNube, UnaCajaDeTiendaYUnCajero) {
    TiendaFalsa nube;
    TiendaFalsa tienda;
    Caja c(EntornoPrueba::kPinDueno, conNube(nube));
    ASSERT_TRUE(aguardar(
        c.e.estado().conectarServidor(QString::fromStdString(tienda.nuevoCodigo()),
                                      QStringLiteral("http://localhost:%1").arg(tienda.servidor().puerto()), {})));
    abrirPantallaNube(c.r->pantalla(), c.e.estado());
    auto* pagina = c.arriba<PantallaNube>();
    ASSERT_TRUE(pagina);
    EXPECT_EQ(textoDe(pagina, QStringLiteral("encabezado")), QStringLiteral("Pasar mi tienda a la nube"));
    EXPECT_EQ(hijo<QPushButton>(pagina, QStringLiteral("pasar"))->text(), QStringLiteral("Pasar mi tienda a la nube"));
    EXPECT_TRUE(hijo<QWidget>(pagina, QStringLiteral("avisoServidor"))->isVisible());
    capturas(c, pagina, QStringLiteral("nube_tienda"));
    // While the store server works on it: the wait is explained.
    tienda.aceptarMudanzaANube("AB12", nube);
    RespuestaPrueba lenta = RespuestaPrueba::json({{"mudanza", nube.base(QString()).toStdString()}});
    lenta.retraso = std::chrono::milliseconds(300);
    tienda.servidor().encolar("/api/v1/nube/mudar", lenta);
    escribir(campo(pagina, QStringLiteral("codigo")), QStringLiteral("ab12"));
    pagina->pasar();
    ASSERT_TRUE(esperarQue([&] { return hijo<QWidget>(pagina, QStringLiteral("paciencia"))->isVisible(); }));
    EXPECT_FALSE(hijo<QWidget>(pagina, QStringLiteral("avisoServidor"))->isVisible());
    ASSERT_TRUE(esperarQue([&] { return !pagina->ocupada(); }));
    EXPECT_TRUE(c.e.estado().enLaNube()) << textoDe(pagina, QStringLiteral("error")).toStdString();

    // A cashier sees the explanation and whom to ask, nothing to type or press.
    Caja cajero(EntornoPrueba::kPinCajero, conNube(nube));
    abrirPantallaNube(cajero.r->pantalla(), cajero.e.estado());
    auto* suya = cajero.arriba<PantallaNube>();
    ASSERT_TRUE(suya);
    EXPECT_TRUE(hijo<QWidget>(suya, QStringLiteral("sinPermiso"))->isVisible());
    EXPECT_EQ(textoDe(suya, QStringLiteral("sinPermiso")),
              QStringLiteral("Pide al dueño o al encargado que haga el cambio."));
    EXPECT_FALSE(hijo<QWidget>(suya, QStringLiteral("codigo"))->isVisible());
    EXPECT_FALSE(hijo<QWidget>(suya, QStringLiteral("pasar"))->isVisible());
    capturas(cajero, suya, QStringLiteral("nube_cajero"));
}
