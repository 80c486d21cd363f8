// The new-version bar of the main screen, its confirmation and the download dialog, by keys, against a downloads
// site on loopback that publishes a signed installer.
#include "pantallas/ayuda_dialogos.h"
#include "sitio_descargas.h"

#include "dialogos/actualizar_ahora.h"
#include "dialogos/descarga_actualizacion.h"
#include "pantallas/principal/aviso_actualizacion.h"
#include "pantallas/principal/pantalla_principal.h"
#include "version.h"
#include "widgets/confirmacion.h"

#include <QPushButton>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A till whose start-up check found the version on the site, logged in, on the main screen.
struct ConAviso {
    explicit ConAviso(const std::string& version = "1.0.0", std::optional<qint64> anunciados = {}, int ancho = 1280,
                      std::function<void(OpcionesEntorno&)> ajustar = {})
        : bytes(SitioDescargas::instalador()) {
        sitio.publicar(version, bytes, anunciados);
        OpcionesEntorno o = sitio.opciones();
        if (ajustar) {
            ajustar(o);
        }
        e.emplace(o);
        e->crearUsuarios();
        e->cargar();
        r.emplace(*e, ancho);
        EXPECT_TRUE(e->entrar(EntornoPrueba::kPinCajero));
        EXPECT_TRUE(aguardar(e->estado().abrirCaja(0)));
        principal = qobject_cast<PantallaPrincipal*>(r->pantalla());
        EXPECT_TRUE(principal);
    }
    AvisoActualizacion* aviso() { return hijo<AvisoActualizacion>(principal, u"avisoActualizacion"_s); }
    QWidget* ventana() { return &r->raiz; }
    // "Actualizar" on the bar, then the confirmation that opens.
    Confirmacion* pedirActualizar() {
        pulsar(aviso(), u"actualizar"_s);
        return dialogoVisible<Confirmacion>(ventana());
    }
    DescargaActualizacion* descarga() { return dialogoVisible<DescargaActualizacion>(ventana()); }
    bool sinDescarga() {
        vaciarEventos();
        for (auto* d : ventana()->findChildren<DescargaActualizacion*>()) {
            if (d->isVisible()) {
                return false;
            }
        }
        return true;
    }
    qsizetype programas() {
        qsizetype n = 0;
        for (const auto& l : e->plataforma().llamadas()) {
            n += l.tipo == u"programa"_s ? 1 : 0;
        }
        return n;
    }

    QByteArray bytes;
    SitioDescargas sitio;
    std::optional<EntornoPrueba> e;
    std::optional<RaizPrueba> r;
    PantallaPrincipal* principal = nullptr;
};

} // namespace

// Found at start-up the bar shows over the sections; "Después" hides it for the rest of the run, a later check
// included.
TEST(AvisoActualizacion, SeMuestraYDespuesLaEscondeHastaElSiguienteArranque) {
    ConAviso c;
    ASSERT_TRUE(esperarQue([&] { return c.aviso()->isVisible(); }));
    EXPECT_EQ(c.aviso()->texto(), u"Hay una versión nueva de Quorvel POS: 1.0.0"_s);
    EXPECT_EQ(textoDe(c.aviso(), u"textoAviso"_s),
              u"Hay una versión nueva de Quorvel POS: <span style=\"font-weight:600\">1.0.0</span>"_s);
    EXPECT_EQ(hijo<QPushButton>(c.aviso(), u"despues"_s)->text(), u"Después"_s);
    EXPECT_EQ(hijo<QPushButton>(c.aviso(), u"actualizar"_s)->text(), u"Actualizar"_s);
    EXPECT_GT(c.aviso()->height(), 0);
    capturar(c.ventana(), u"aviso_actualizacion_1280"_s);

    pulsar(c.aviso(), u"despues"_s);
    EXPECT_FALSE(c.aviso()->isVisible());
    auto revision = c.e->estado().revisarActualizacion();
    ASSERT_TRUE(aguardar(revision));
    EXPECT_TRUE(revision.result());
    vaciarEventos();
    EXPECT_FALSE(c.aviso()->isVisible());
}

// A version text that is no plain version is not offered at all; neither is the version running.
TEST(AvisoActualizacion, UnaVersionQueNoEsSimpleOLaMismaNoMuestranNada) {
    for (const std::string version : {"1.0/../x", POS_VERSION}) {
        SCOPED_TRACE(version);
        ConAviso c(version);
        EXPECT_FALSE(c.e->estado().versionNueva());
        EXPECT_FALSE(c.aviso()->isVisible());
    }
}

// Narrow, the buttons go under the text; wide, beside it.
TEST(AvisoActualizacion, LosBotonesPasanDebajoDelTextoEnAngosto) {
    ConAviso c("1.0.0", std::nullopt, 500);
    ASSERT_TRUE(esperarQue([&] { return c.aviso()->isVisible(); }));
    vaciarEventos();
    EXPECT_TRUE(c.aviso()->botonesDebajo());
    const auto* texto = hijo<QWidget>(c.aviso(), u"textoAviso"_s);
    const auto* actualizar = hijo<QWidget>(c.aviso(), u"actualizar"_s);
    EXPECT_GE(actualizar->mapTo(c.aviso(), QPoint()).y(), texto->mapTo(c.aviso(), QPoint(0, texto->height())).y());
    EXPECT_LE(c.aviso()->width(), 500);
    capturar(c.ventana(), u"aviso_actualizacion_500"_s);
    c.r->raiz.resize(1280, 720);
    vaciarEventos();
    EXPECT_FALSE(c.aviso()->botonesDebajo());
}

// "Actualizar" asks first; Esc (or "Ahora no") downloads nothing; Enter downloads, starts the installer and ends.
TEST(AvisoActualizacion, LaConfirmacionPorTeclasYLaInstalacion) {
    ConAviso c;
    ASSERT_TRUE(esperarQue([&] { return c.aviso()->isVisible(); }));
    Confirmacion::olvidarRegistradas();
    Confirmacion* pregunta = c.pedirActualizar();
    ASSERT_TRUE(pregunta);
    EXPECT_EQ(textoDe(pregunta, u"titulo"_s), u"Actualizar a la versión 1.0.0"_s);
    EXPECT_EQ(textoDe(pregunta, u"texto"_s),
              u"Se descarga (0.3 MB), se instala sola y Quorvel POS se vuelve a abrir. Tus productos, ventas y "
              u"configuración se conservan. Windows puede pedir permiso para instalar.\n\nHazlo cuando no estés "
              u"cobrando."_s);
    EXPECT_EQ(hijo<QPushButton>(pregunta, u"cancelar"_s)->text(), u"Ahora no"_s);
    EXPECT_EQ(hijo<QPushButton>(pregunta, u"aceptar"_s)->text(), u"Actualizar"_s);
    capturar(pregunta, u"confirmar_actualizacion"_s);
    QTest::keyClick(pregunta, Qt::Key_Escape);
    EXPECT_TRUE(c.sinDescarga());
    EXPECT_EQ(c.sitio.descargas(), 0u);

    c.sitio.servir(c.bytes);
    pregunta = c.pedirActualizar();
    ASSERT_TRUE(pregunta);
    QTest::keyClick(pregunta, Qt::Key_Return);
    ASSERT_TRUE(c.descarga());
    ASSERT_TRUE(esperarQue([&] { return !c.e->terminaciones().isEmpty(); }));
    EXPECT_EQ(c.e->terminaciones(), QList<int>{0});
    EXPECT_EQ(c.programas(), 1);
    EXPECT_EQ(c.sitio.descargas(), 1u);
}

// Without a known size the bar only moves and reads "0 %"; otherwise the percentage is rounded and shown as is,
// beyond 100 too. Neither Esc nor closing the window ends the dialog.
TEST(AvisoActualizacion, ElAvanceDeLaDescarga) {
    struct Caso {
        std::optional<qint64> anunciados;
        QString aMitad; // while the site pauses halfway
        QString alFinal;
        bool indeterminada;
    };
    const qint64 tamano = SitioDescargas::instalador().size(); // 300,000
    const std::vector<Caso> casos{
        {qint64{0}, u"0 %"_s, u"0 %"_s, true},
        {tamano * 2, u"25 %"_s, u"50 %"_s, false},
        {tamano * 2 / 3, u"75 %"_s, u"150 %"_s, false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.alFinal.toStdString());
        ConAviso c("1.0.0", caso.anunciados);
        ASSERT_TRUE(esperarQue([&] { return c.aviso()->isVisible(); }));
        c.sitio.servir(
            RespuestaPrueba{.tipo = "application/octet-stream", .cuerpo = c.bytes.toStdString(), .pausa = 1s});
        Confirmacion* pregunta = c.pedirActualizar();
        ASSERT_TRUE(pregunta);
        QTest::keyClick(pregunta, Qt::Key_Return);
        DescargaActualizacion* d = c.descarga();
        ASSERT_TRUE(d);
        EXPECT_EQ(textoDe(d, u"titulo"_s), u"Descargando la versión nueva…"_s);
        EXPECT_EQ(d->windowTitle(), u"Descargando la versión nueva…"_s);
        ASSERT_TRUE(esperarQue([&] { return d->porcentaje() == caso.aMitad; }));
        EXPECT_EQ(d->indeterminada(), caso.indeterminada);
        if (caso.indeterminada) {
            capturar(d, u"descarga_actualizacion_0"_s);
        } else if (caso.aMitad == u"25 %"_s) {
            capturar(d, u"descarga_actualizacion_25"_s);
        }
        QTest::keyClick(d, Qt::Key_Escape);
        d->close();
        vaciarEventos();
        EXPECT_TRUE(d->isVisible());
        ASSERT_TRUE(esperarQue([&] { return !c.e->terminaciones().isEmpty(); }));
        vaciarEventos();
        EXPECT_EQ(d->porcentaje(), caso.alFinal);
        EXPECT_EQ(d->indeterminada(), caso.indeterminada);
    }
    EXPECT_EQ(textoPorcentaje(0.254), u"25 %"_s);
    EXPECT_EQ(textoPorcentaje(0.255), u"26 %"_s);
    EXPECT_EQ(textoPorcentaje(1.5), u"150 %"_s);
}

// A failed download closes the dialog, shows its sentence and leaves the bar to try again.
TEST(AvisoActualizacion, UnaDescargaCortadaCierraElDialogoYLaBarraSeQueda) {
    ConAviso c("1.0.0", std::nullopt, 1280,
               [](OpcionesEntorno& o) { o.limitesInstalador.sinDatos = std::chrono::milliseconds(300); });
    ASSERT_TRUE(esperarQue([&] { return c.aviso()->isVisible(); }));
    c.sitio.servir(RespuestaPrueba{.tipo = "application/octet-stream", .cuerpo = c.bytes.toStdString(), .pausa = 2s});
    Confirmacion* pregunta = c.pedirActualizar();
    ASSERT_TRUE(pregunta);
    QTest::keyClick(pregunta, Qt::Key_Return);
    ASSERT_TRUE(c.descarga());
    ASSERT_TRUE(esperarQue([&] { return c.sinDescarga(); }));
    EXPECT_EQ(c.r->mensaje(), u"Se cortó la descarga. Revisa el internet e inténtalo de nuevo."_s);
    EXPECT_TRUE(c.aviso()->isVisible());
    EXPECT_TRUE(c.e->terminaciones().isEmpty());
    EXPECT_EQ(c.programas(), 0);

    // Tried again: a 404 is named.
    c.sitio.servir(RespuestaPrueba{.estado = 404, .tipo = "text/plain"});
    pregunta = c.pedirActualizar();
    ASSERT_TRUE(pregunta);
    QTest::keyClick(pregunta, Qt::Key_Return);
    ASSERT_TRUE(esperarQue([&] { return c.r->mensaje() == u"No se pudo descargar la versión nueva (404)"_s; }));
    EXPECT_TRUE(c.sinDescarga());
    EXPECT_TRUE(c.aviso()->isVisible());
}
