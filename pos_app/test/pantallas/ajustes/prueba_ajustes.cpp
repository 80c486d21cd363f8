// The settings menu "Configuración": its rows by role and link, the extra tax, the theme and "Acerca de", by keys
// over a real till.
#include "estado/servicios.h"
#include "pantallas/ayuda_ajustes.h"
#include "sitio_descargas.h"

#include "cuentas/cuenta.h"
#include "pantallas/ajustes/acerca_de.h"
#include "pantallas/ajustes/dialogo_impuesto.h"
#include "pantallas/ajustes/dialogo_tema.h"
#include "pantallas/ajustes/pantalla_ajustes.h"
#include "pantallas/configuracion/interruptor.h"
#include "pantallas/principal/pantalla_principal.h"
#include "sync/tienda_falsa.h"
#include "version.h"
#include "widgets/campos.h"
#include "widgets/casilla.h"
#include "widgets/confirmacion.h"
#include "widgets/estilo.h"
#include "widgets/paginas.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

// A till with its users and an open shift, logged in with `pin`, the settings menu opened from "Más" by keys.
struct Ajustes {
    struct Opciones {
        QString pin = EntornoPrueba::kPinDueno;
        bool enLaNube = false;
        bool conCuenta = false;
        OpcionesEntorno entorno{};
    };
    explicit Ajustes(Opciones o) : e(std::move(o.entorno)) {
        e.crearUsuarios();
        e.guardarConfig(u"nombre_negocio"_s, u"Abarrotes Lupita"_s);
        if (o.enLaNube) {
            // Linked to the cloud service, whose address in tests is this one.
            e.guardarConfig(kClaveServidorUrl, u"http://127.0.0.1:1/"_s);
        }
        if (o.conCuenta) {
            e.estado().secretos().guardar(kClaveCuentaToken, u"tok-1"_s);
            e.guardarConfig(kClaveCuentaEmail, u"ana@lupita.mx"_s);
        }
        e.cargar();
        r.emplace(e, 500);
        EXPECT_TRUE(e.entrar(o.pin));
        EXPECT_TRUE(aguardar(e.estado().abrirCaja(0)));
        auto* principal = qobject_cast<PantallaPrincipal*>(r->pantalla());
        EXPECT_TRUE(principal);
        principal->ir(static_cast<int>(principal->nombresSecciones().size()) - 1);
        auto* entrada = hijo(principal->pantallaActual(), u"entrada_configuracion"_s);
        entrada->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(entrada, Qt::Key_Return);
        if (!menu()) {
            QTest::keyClick(entrada, Qt::Key_Space);
        }
        EXPECT_TRUE(esperarQue([&] { return menu() != nullptr; }));
    }
    PantallaAjustes* menu() { return qobject_cast<PantallaAjustes*>(PilaPaginas::de(r->pantalla())->arriba()); }
    QWidget* renglon(const QString& id) { return hijo(menu(), u"entrada_"_s + id); }
    QString subtitulo(const QString& id) { return textoDe(renglon(id), u"subtitulo"_s); }
    // Chooses a row by keys: the keyboard on it, Enter.
    void elegir(const QString& id) {
        QWidget* fila = renglon(id);
        ASSERT_TRUE(fila);
        fila->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(fila, Qt::Key_Return);
    }
    void capturas(QWidget* w, const QString& nombre) {
        r->raiz.resize(1280, 720);
        capturar(w, nombre + u"_1280"_s);
        r->raiz.resize(500, 720);
        capturar(w, nombre + u"_500"_s);
    }

    EntornoPrueba e;
    std::optional<RaizPrueba> r;
};

const QString kActualizaciones = u"Buscar actualizaciones"_s;

} // namespace

// Who sees which row, in order, with which subtitle; the rows whose pages come later show but cannot be chosen.
TEST(Ajustes, RenglonesSegunQuienEntraYElEnlace) {
    const QStringList dueno{u"Mi negocio"_s,
                            u"Ticket y hardware"_s,
                            u"Nube"_s,
                            u"Servidor (varias cajas)"_s,
                            u"Usuarios y permisos"_s,
                            u"Impuesto adicional"_s,
                            u"Apariencia"_s,
                            kActualizaciones,
                            u"Acerca de"_s};
    const QStringList personal{u"Nube"_s, u"Usuarios y permisos"_s, u"Apariencia"_s, kActualizaciones, u"Acerca de"_s};
    {
        Ajustes a({});
        EXPECT_EQ(a.menu()->titulos(), dueno);
        EXPECT_EQ(a.subtitulo(u"miNegocio"_s), u"Nombre, dirección, teléfono y RFC"_s);
        EXPECT_EQ(a.subtitulo(u"ticketHardware"_s), u"Impresora, ticket, cajón de dinero, báscula y respaldos"_s);
        EXPECT_EQ(a.subtitulo(u"nube"_s), u"Pasar mi negocio a la nube"_s);
        EXPECT_EQ(a.subtitulo(u"servidor"_s), u"Este equipo trabaja solo"_s);
        EXPECT_EQ(a.subtitulo(u"usuarios"_s), u"Usuarios, roles y PIN"_s);
        EXPECT_EQ(a.subtitulo(u"impuesto"_s), u"Desactivado"_s);
        EXPECT_EQ(a.subtitulo(u"apariencia"_s), u"Como el sistema"_s);
        EXPECT_EQ(a.subtitulo(u"actualizaciones"_s), u"Tienes la versión "_s + QStringLiteral(POS_VERSION));
        EXPECT_EQ(a.subtitulo(u"acercaDe"_s), u"Versión "_s + QStringLiteral(POS_VERSION) + u" y licencias"_s);
        for (const QString& id : {u"miNegocio"_s, u"usuarios"_s, u"actualizaciones"_s}) {
            EXPECT_TRUE(a.renglon(id)->isEnabled()) << id.toStdString();
        }
        // The arrows move between the rows that can be chosen: down from "Acerca de" stays, up reaches the update
        // check.
        a.renglon(u"acercaDe"_s)->setFocus(Qt::OtherFocusReason);
        tecla(Qt::Key_Down);
        EXPECT_EQ(QApplication::focusWidget(), a.renglon(u"acercaDe"_s));
        tecla(Qt::Key_Up);
        EXPECT_EQ(QApplication::focusWidget(), a.renglon(u"actualizaciones"_s));
        a.capturas(&a.r->raiz, u"ajustes_dueno"_s);
        // Esc leaves the menu.
        tecla(Qt::Key_Escape);
        EXPECT_TRUE(esperarQue([&] { return a.menu() == nullptr; }));
    }
    for (const QString& pin : {EntornoPrueba::kPinEncargado, EntornoPrueba::kPinCajero}) {
        Ajustes a({.pin = pin});
        EXPECT_EQ(a.menu()->titulos(), personal);
        EXPECT_EQ(a.subtitulo(u"usuarios"_s), u"Tu nombre y tu PIN"_s);
    }
    {
        // A signed-in account adds "Mi cuenta", with its e-mail, even for a cashier.
        Ajustes a({.pin = EntornoPrueba::kPinCajero, .conCuenta = true});
        QStringList esperado = personal;
        esperado.insert(esperado.indexOf(kActualizaciones), u"Mi cuenta"_s);
        EXPECT_EQ(a.menu()->titulos(), esperado);
        EXPECT_EQ(a.subtitulo(u"miCuenta"_s), u"ana@lupita.mx"_s);
    }
}

// "Buscar actualizaciones" never shows an error: without a site it finds nothing newer; with a newer version it asks
// to install it, and Esc declines.
TEST(Ajustes, BuscarActualizaciones) {
    {
        Ajustes a({.pin = EntornoPrueba::kPinCajero}); // the site is a closed port
        a.elegir(u"actualizaciones"_s);
        EXPECT_EQ(a.r->mensaje(), u"Buscando…"_s);
        EXPECT_TRUE(esperarQue(
            [&] { return a.r->mensaje() == u"Ya tienes la versión más nueva (o no hay internet para revisar)."_s; }));
        EXPECT_TRUE(a.menu());
    }
    SitioDescargas sitio;
    sitio.publicar("1.0.0", SitioDescargas::instalador());
    Ajustes a({.pin = EntornoPrueba::kPinCajero, .entorno = sitio.opciones()});
    a.elegir(u"actualizaciones"_s);
    EXPECT_EQ(a.r->mensaje(), u"Buscando…"_s);
    Confirmacion* pregunta = dialogoVisible<Confirmacion>(&a.r->raiz);
    ASSERT_TRUE(pregunta);
    EXPECT_EQ(textoDe(pregunta, u"titulo"_s), u"Actualizar a la versión 1.0.0"_s);
    EXPECT_FALSE(a.r->raiz.mensajes().mostrando()); // "Buscando…" went
    QTest::keyClick(pregunta, Qt::Key_Escape);
    vaciarEventos();
    EXPECT_EQ(sitio.descargas(), 0u);
    EXPECT_TRUE(a.menu());
}

// The answer of the check is not dropped when another page covers the menu before it arrives: the news, or the
// question to install, shows over that page.
TEST(Ajustes, LaRespuestaDeActualizacionesLlegaConOtraPaginaEncima) {
    {
        Ajustes a({.pin = EntornoPrueba::kPinCajero}); // the site is a closed port
        a.elegir(u"actualizaciones"_s);
        a.elegir(u"usuarios"_s);
        ASSERT_TRUE(esperarQue([&] { return a.menu() == nullptr; }));
        EXPECT_TRUE(esperarQue(
            [&] { return a.r->mensaje() == u"Ya tienes la versión más nueva (o no hay internet para revisar)."_s; }));
    }
    SitioDescargas sitio;
    sitio.publicar("1.0.0", SitioDescargas::instalador());
    Ajustes a({.pin = EntornoPrueba::kPinCajero, .entorno = sitio.opciones()});
    a.elegir(u"actualizaciones"_s);
    a.elegir(u"usuarios"_s);
    EXPECT_EQ(a.menu(), nullptr);
    Confirmacion* pregunta = dialogoVisible<Confirmacion>(&a.r->raiz);
    ASSERT_TRUE(pregunta);
    EXPECT_EQ(textoDe(pregunta, u"titulo"_s), u"Actualizar a la versión 1.0.0"_s);
    QTest::keyClick(pregunta, Qt::Key_Escape);
    vaciarEventos();
    EXPECT_EQ(sitio.descargas(), 0u);
}

// The percentage is read as decimal text; the field shows the stored rate back the shortest way.
TEST(Ajustes, PorcentajeComoTextoDecimal) {
    const std::vector<std::pair<QString, std::optional<int>>> casos{
        {u"3,5"_s, 350},
        {u"16%"_s, 1600},
        {u"2.675"_s, 268},
        {u" 2.674 % "_s, 267},
        {u"60"_s, 6000},
        {u""_s, 0},
        {u"  "_s, 0},
        {u".5"_s, 50},
        {u"-1"_s, -100},
        {u"abc"_s, std::nullopt},
        {u"1.2.3"_s, std::nullopt},
        {u"."_s, std::nullopt},
        {u"3 5"_s, std::nullopt},
        {u"٣"_s, std::nullopt},
    };
    for (const auto& [texto, puntos] : casos) {
        EXPECT_EQ(puntosBaseDeTexto(texto), puntos) << texto.toStdString();
    }
    // A huge number stays far out of range, never wrapped into it.
    EXPECT_GT(*puntosBaseDeTexto(u"99999999999999999999"_s), 5000);
    const std::vector<std::pair<int, QString>> vuelta{
        {0, u""_s}, {300, u"3"_s}, {250, u"2.5"_s}, {1234, u"12.34"_s}, {5, u"0.05"_s}};
    for (const auto& [puntos, texto] : vuelta) {
        EXPECT_EQ(textoDePuntosBase(puntos), texto) << puntos;
    }
}

// "Impuesto adicional" by keys: the refusals stay in the dialog with nothing stored; a save closes it and the row
// follows.
TEST(Ajustes, ImpuestoAdicionalPorTeclas) {
    Ajustes a({});
    const auto abrir = [&] {
        a.elegir(u"impuesto"_s);
        QPointer<DialogoImpuesto> d = dialogoVisible<DialogoImpuesto>(a.menu());
        EXPECT_TRUE(d);
        EXPECT_TRUE(esperarQue([&] { return campo(d, u"nombre"_s)->edicion()->hasFocus(); }));
        return d;
    };
    const auto errorDe = [](QWidget* d) { return textoDe(d, u"error"_s); };
    const auto guardado = [&] { return a.e.config(u"impuesto_adicional"_s); };

    QPointer<DialogoImpuesto> d = abrir();
    EXPECT_EQ(textoDe(d, u"explicacion"_s),
              u"Un impuesto propio (por ejemplo, un impuesto local) que se suma encima del precio al cobrar, solo en "
              "los productos que marques con su casilla. Sale en el ticket."_s);
    EXPECT_EQ(campo(d, u"porcentaje"_s)->texto(), QString());
    a.capturas(d, u"ajustes_impuesto"_s);

    // Off with an empty percentage, Enter in the last field: stored with rate 0, the row reads "Desactivado".
    campo(d, u"porcentaje"_s)->edicion()->setFocus(Qt::OtherFocusReason);
    tecla(Qt::Key_Return);
    EXPECT_TRUE(esperarQue([&] { return !d || !d->isVisible(); }));
    ASSERT_TRUE(esperarQue([&] { return guardado().has_value(); }));
    EXPECT_EQ(a.e.estado().impuestoAdicional().tasaPb, 0);
    EXPECT_EQ(a.subtitulo(u"impuesto"_s), u"Desactivado"_s);

    struct Rechazo {
        bool cobrar;
        QString nombre;
        QString porcentaje;
        QString error;
    };
    const std::vector<Rechazo> rechazos{
        {true, u"Municipal"_s, u"60"_s, u"El porcentaje debe estar entre 0 % y 50 %"_s},
        {true, u"Municipal"_s, u""_s, u"Escribe el porcentaje del impuesto"_s},
        {true, u"   "_s, u"3"_s, u"Ponle nombre al impuesto (por ejemplo, Impuesto local)"_s},
        {false, u"Municipal"_s, u"abc"_s, u"Escribe el porcentaje, por ejemplo 3"_s},
    };
    const std::optional<QString> antes = guardado();
    for (const Rechazo& r : rechazos) {
        d = abrir();
        if (r.cobrar) {
            Interruptor* cobrar = hijo<Interruptor>(d, u"cobrar"_s);
            cobrar->casilla()->setFocus(Qt::OtherFocusReason);
            tecla(Qt::Key_Space);
            EXPECT_TRUE(cobrar->activo());
        }
        campo(d, u"nombre"_s)->edicion()->setFocus(Qt::OtherFocusReason);
        teclear(r.nombre);
        campo(d, u"porcentaje"_s)->edicion()->setFocus(Qt::OtherFocusReason);
        teclear(r.porcentaje);
        tecla(Qt::Key_Return);
        EXPECT_TRUE(esperarQue([&] { return errorDe(d) == r.error; })) << errorDe(d).toStdString();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(guardado(), antes) << r.porcentaje.toStdString();
        QTest::keyClick(d.data(), Qt::Key_Escape);
        EXPECT_TRUE(esperarQue([&] { return !d || !d->isVisible(); }));
    }

    // On, "Impuesto local" at "2.675" %: 268 basis points, and the row shows it.
    d = abrir();
    Interruptor* cobrar = hijo<Interruptor>(d, u"cobrar"_s);
    cobrar->casilla()->setFocus(Qt::OtherFocusReason);
    tecla(Qt::Key_Space);
    campo(d, u"nombre"_s)->edicion()->setFocus(Qt::OtherFocusReason);
    teclear(u"Impuesto local"_s);
    campo(d, u"porcentaje"_s)->edicion()->setFocus(Qt::OtherFocusReason);
    teclear(u"3,5"_s);
    tecla(Qt::Key_Return);
    EXPECT_TRUE(esperarQue([&] { return !d || !d->isVisible(); }));
    EXPECT_EQ(a.e.estado().impuestoAdicional().tasaPb, 350);
    EXPECT_TRUE(a.e.estado().impuestoAdicional().activo);
    EXPECT_EQ(a.subtitulo(u"impuesto"_s), u"Impuesto local 3.5 % · se suma al cobrar"_s);

    // Reopened: prefilled from what is stored; switched off, name and rate are kept.
    ImpuestoAdicional local{true, u"Impuesto local"_s, 300};
    ASSERT_TRUE(aguardar(a.e.estado().guardarImpuestoAdicional(local)));
    EXPECT_EQ(a.subtitulo(u"impuesto"_s), u"Impuesto local 3 % · se suma al cobrar"_s);
    local.tasaPb = 250;
    ASSERT_TRUE(aguardar(a.e.estado().guardarImpuestoAdicional(local)));
    d = abrir();
    EXPECT_EQ(campo(d, u"porcentaje"_s)->texto(), u"2.5"_s);
    EXPECT_EQ(campo(d, u"nombre"_s)->texto(), u"Impuesto local"_s);
    cobrar = hijo<Interruptor>(d, u"cobrar"_s);
    EXPECT_TRUE(cobrar->activo());
    cobrar->casilla()->setFocus(Qt::OtherFocusReason);
    tecla(Qt::Key_Space);
    campo(d, u"porcentaje"_s)->edicion()->setFocus(Qt::OtherFocusReason);
    tecla(Qt::Key_Return);
    EXPECT_TRUE(esperarQue([&] { return !d || !d->isVisible(); }));
    EXPECT_FALSE(a.e.estado().impuestoAdicional().activo);
    EXPECT_EQ(a.e.estado().impuestoAdicional().tasaPb, 250);
    EXPECT_EQ(a.subtitulo(u"impuesto"_s), u"Desactivado"_s);
}

// "Apariencia" by keys: "Oscuro" is stored and the whole program, an open dialog included, turns dark at once.
TEST(Ajustes, AparienciaOscuraAlMomento) {
    Ajustes a({});
    a.elegir(u"apariencia"_s);
    QPointer<DialogoTema> tema = dialogoVisible<DialogoTema>(a.menu());
    ASSERT_TRUE(tema);
    // The current mode carries the check mark and has the keyboard.
    EXPECT_TRUE(hijo(hijo(tema, u"tema_sistema"_s), u"marca"_s)->isVisible());
    EXPECT_FALSE(hijo(hijo(tema, u"tema_oscuro"_s), u"marca"_s)->isVisible());
    EXPECT_TRUE(esperarQue([&] { return QApplication::focusWidget() == hijo(tema, u"tema_sistema"_s); }));
    a.capturas(tema, u"ajustes_tema"_s);
    QTest::keyClick(hijo(tema, u"tema_sistema"_s), Qt::Key_Down);
    QTest::keyClick(hijo(tema, u"tema_claro"_s), Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), hijo(tema, u"tema_oscuro"_s));
    QTest::keyClick(hijo(tema, u"tema_oscuro"_s), Qt::Key_Return);
    EXPECT_TRUE(esperarQue([&] { return a.e.config(kClaveTema) == u"oscuro"_s; }));
    EXPECT_TRUE(esperarQue([&] { return a.subtitulo(u"apariencia"_s) == u"Tema oscuro"_s; }));
    EXPECT_EQ(a.e.estado().tema(), ModoTema::oscuro);
    EXPECT_TRUE(paletaOscura(a.menu()->palette()));

    // An open dialog follows too; Esc on "Apariencia" changes nothing.
    a.elegir(u"acercaDe"_s);
    auto* acerca = dialogoVisible<DialogoAcercaDe>(a.menu());
    ASSERT_TRUE(acerca);
    ASSERT_TRUE(aguardar(a.e.estado().cambiarTema(ModoTema::claro)));
    EXPECT_FALSE(paletaOscura(acerca->palette()));
    EXPECT_EQ(a.subtitulo(u"apariencia"_s), u"Tema claro"_s);
    ASSERT_TRUE(aguardar(a.e.estado().cambiarTema(ModoTema::oscuro)));
    EXPECT_TRUE(paletaOscura(acerca->palette()));
    acerca->close();
    a.elegir(u"apariencia"_s);
    tema = dialogoVisible<DialogoTema>(a.menu());
    ASSERT_TRUE(tema);
    EXPECT_TRUE(hijo(hijo(tema, u"tema_oscuro"_s), u"marca"_s)->isVisible());
    QTest::keyClick(tema.data(), Qt::Key_Escape);
    EXPECT_TRUE(esperarQue([&] { return !tema || !tema->isVisible(); }));
    EXPECT_EQ(a.e.estado().tema(), ModoTema::oscuro);
    ASSERT_TRUE(aguardar(a.e.estado().cambiarTema(ModoTema::sistema)));
}

// "Acerca de": the name, the version, the catalogue's attribution and, on "Licencias", the components' licences.
TEST(Ajustes, AcercaDe) {
    Ajustes a({.pin = EntornoPrueba::kPinCajero});
    a.elegir(u"acercaDe"_s);
    QPointer<DialogoAcercaDe> d = dialogoVisible<DialogoAcercaDe>(a.menu());
    ASSERT_TRUE(d);
    EXPECT_EQ(textoDe(d, u"nombre"_s), u"Quorvel POS"_s);
    EXPECT_EQ(textoDe(d, u"version"_s), QStringLiteral(POS_VERSION));
    EXPECT_EQ(textoDe(d, u"atribucion"_s),
              u"Catálogo base con datos de Open Food Facts (https://world.openfoodfacts.org), licencia ODbL; fotos de "
              "sus colaboradores, licencia CC BY-SA."_s);
    EXPECT_FALSE(hijo(d, u"licencias"_s)->isVisible());
    pulsar(d, u"verLicencias"_s);
    EXPECT_TRUE(hijo(d, u"licencias"_s)->isVisible());
    for (const Componente& c : componentesConLicencia()) {
        EXPECT_TRUE(textoDe(d, u"licencias"_s).contains(c.nombre + u": "_s + c.licencia)) << c.nombre.toStdString();
    }
    a.capturas(d, u"ajustes_acerca"_s);
    QTest::keyClick(d.data(), Qt::Key_Escape);
    EXPECT_TRUE(esperarQue([&] { return !d || !d->isVisible(); }));
}

// A server's message is its sender's text: shown as written (markup is text), and whole. A long sync status wraps in
// the settings row, which grows with it, instead of being cut with "…"; the server page shows it as text too.
TEST(Ajustes, ElEstadoDelServidorSeLeeEnteroYComoTexto) {
    Ajustes a({});
    TiendaFalsa tienda;
    const QString codigo = QString::fromStdString(tienda.nuevoCodigo());
    const QString base = tienda.base();
    Sincronizador* sync = &a.e.estado().sincronizador();
    auto vinculo =
        a.e.estado().enTrabajador([sync, codigo, base] { sync->vincular(codigo, QStringLiteral("Caja 1"), base); });
    ASSERT_TRUE(aguardar(vinculo));
    vinculo.waitForFinished();
    a.e.cargar();
    ASSERT_TRUE(esperarQue([&] { return a.menu() && a.renglon(u"servidor"_s); }));

    const QString mensaje = u"<font color=red size=7>CAJA CERRADA</font> Se perdió la conexión con la computadora "
                            "del mostrador: revisa que esté encendida y conectada a la red de la tienda"_s;
    RespuestaPrueba falla;
    falla.estado = 503;
    falla.cuerpo = (u"{\"mensaje\":\""_s + QString(mensaje).replace(u'"', u"\\\""_s) + u"\"}"_s).toStdString();
    tienda.servidor().encolar("/api/v1/sync/bajada", falla);
    ASSERT_TRUE(aguardar(a.e.estado().sincronizarAhora()));
    ASSERT_EQ(a.e.estado().errorSincronizacion(), mensaje);
    vaciarEventos();

    const auto comoMarcado = [](const QLabel* l) {
        return l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
    };
    QWidget* fila = a.renglon(u"servidor"_s);
    auto* subtitulo = hijo<QLabel>(fila, u"subtitulo"_s);
    ASSERT_TRUE(subtitulo);
    EXPECT_EQ(subtitulo->text(), mensaje);
    EXPECT_FALSE(comoMarcado(subtitulo));
    // Whole: wrapped in lines that all fit in the label, and the label inside its row, in the 500 px window.
    EXPECT_TRUE(subtitulo->wordWrap());
    EXPECT_LE(subtitulo->heightForWidth(subtitulo->width()), subtitulo->height());
    EXPECT_LE(subtitulo->geometry().bottom(), fila->height());
    EXPECT_LE(fila->width(), a.r->raiz.width());

    a.elegir(u"servidor"_s);
    ASSERT_TRUE(esperarQue([&] { return PilaPaginas::de(a.r->pantalla())->arriba() != a.menu(); }));
    QWidget* pagina = PilaPaginas::de(a.r->pantalla())->arriba();
    int vistas = 0;
    for (const QLabel* l : pagina->findChildren<QLabel*>()) {
        if (l->isVisible() && l->text().contains(u"CAJA CERRADA"_s)) {
            ++vistas;
            EXPECT_FALSE(comoMarcado(l)) << l->objectName().toStdString();
        }
    }
    EXPECT_GE(vistas, 1);
}
