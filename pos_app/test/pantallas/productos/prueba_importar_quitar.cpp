#include "estado/servicios.h"
#include "pantallas/ayuda_productos.h"

#include "pantallas/productos/importar_productos.h"
#include "pantallas/teclas_con_tiempo.h"
#include "sync/tienda_falsa.h"
#include "widgets/confirmacion.h"
#include "widgets/mensajes.h"
#include "widgets/teclado.h"

#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QStringEncoder>

#include <atomic>
#include <thread>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

const QString kQuitando = u"Quitando productos sin usar…"_s;
const QString kTextoQuitar =
    u"Son productos sin precio que nunca se han vendido ni comprado y no tienen existencia%1. Lo que ya usas no se "
    "toca.\n\nSi después buscas o escaneas uno, aparece del catálogo y lo das de alta con su precio."_s;

// The products section with the confirmation boxes forgotten, a file for the chooser to answer and the section's
// menu at hand.
struct Catalogo : public ::testing::Test {
    void SetUp() override { Confirmacion::olvidarRegistradas(); }
    void TearDown() override { Confirmacion::olvidarRegistradas(); }

    // Writes the bytes to a file the chooser answers next.
    void archivo(const QByteArray& bytes) {
        const QString ruta = t.e.carpeta() + u"/productos.csv"_s;
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        t.e.plataforma().siguienteArchivo(ruta);
    }
    void menu(const QString& accion) {
        QAction* a = t.pantalla->menuOpciones()->findChild<QAction*>(accion);
        ASSERT_TRUE(a);
        ASSERT_TRUE(a->isVisible() || accion == u"importarCsv"_s || accion == u"quitarSinUsar"_s);
        a->trigger();
    }
    // Imports the file with the answer, and waits for the result dialog.
    DialogoResultadoImportacion* importar(const QByteArray& bytes, std::optional<bool> respuesta) {
        archivo(bytes);
        Confirmacion::siguienteRespuesta(respuesta);
        menu(u"importarCsv"_s);
        return t.dialogo<DialogoResultadoImportacion>();
    }
    // The name of what has the keyboard.
    static std::string conFoco() {
        QWidget* foco = QApplication::focusWidget();
        return foco ? foco->objectName().toStdString() : "(nada)";
    }
    // The result dialog made active: the name of what has the keyboard as it opened.
    static std::string tecladoAlAbrir(QDialog* d) {
        QApplication::setActiveWindow(d);
        EXPECT_TRUE(esperarQue([&] { return d->isActiveWindow(); }));
        return conFoco();
    }
    // What the message bar shows once it shows that text; the last text shown otherwise.
    QString mensajeCuando(const QString& texto) {
        esperarQue([&] { return t.r->mensaje() == texto; });
        return t.r->mensaje();
    }

    TiendaProductos t;
};

} // namespace

TEST_F(Catalogo, ImportarMuestraHasta50ErroresYElResultado) {
    QByteArray csv = "codigo,nombre,precio\n";
    for (int i = 1; i <= 60; ++i) {
        csv += QByteArray::number(7600000 + i) + ",,10.00\n";
    }
    csv += "7700001,Jabón,12.50\n";
    QPointer<DialogoResultadoImportacion> d = importar(csv, true);
    ASSERT_TRUE(d);
    // The chooser's type group and the question, word for word.
    ASSERT_FALSE(t.e.plataforma().llamadas().isEmpty());
    const auto& llamada = t.e.plataforma().llamadas().back();
    EXPECT_EQ(llamada.tipo, u"archivo"_s);
    EXPECT_TRUE(llamada.datos.contains(u"CSV (Excel): csv,txt"_s)) << llamada.datos.join(u'|').toStdString();
    const auto cajas = Confirmacion::registradas();
    ASSERT_EQ(cajas.size(), 1);
    EXPECT_EQ(cajas[0].titulo, u"Importar productos"_s);
    EXPECT_EQ(cajas[0].texto, u"Columnas reconocidas: codigo, nombre, precio, costo, iva, ieps, unidad, minimo, "
                              "existencia (nombre y precio son obligatorios).\n\n¿Qué hago con los códigos que ya "
                              "existen?"_s);
    EXPECT_EQ(cajas[0].otra, u"Dejarlos como están"_s);
    EXPECT_EQ(cajas[0].accion, u"Actualizar nombre y precio"_s);

    EXPECT_EQ(d->windowTitle(), u"Importación: 1 creados, 0 actualizados, 0 sin cambios, 60 con error"_s);
    const QStringList lineas = d->lineas();
    ASSERT_EQ(lineas.size(), 51);
    EXPECT_EQ(lineas.front(), u"Línea 2: falta el nombre"_s);
    EXPECT_TRUE(lineas[49].startsWith(u"Línea 51: "_s));
    EXPECT_EQ(lineas.back(), u"… y 10 errores más"_s);
    EXPECT_EQ(d->findChildren<QLabel*>(u"lineaError"_s).size(), 51);
    // The keyboard on "Listo"; the errors are the next stop, where the arrows scroll them.
    EXPECT_EQ(tecladoAlAbrir(d), "listo");
    EXPECT_TRUE(paradasTab(d).contains(d->desplazamiento()));
    capturar(d, u"importacion_resultado"_s);
    QTest::keyClick(d->focusWidget() ? d->focusWidget() : d.data(), Qt::Key_Return);
    EXPECT_TRUE(cerrado(d));
    EXPECT_EQ(t.llamados(u"Jabón"_s).size(), 1u);
    EXPECT_TRUE(esperarQue([&] { return t.nombres().contains(u"Jabón"_s); }));
}

TEST_F(Catalogo, ImportarSinPrecioOConCodigosExistentes) {
    QPointer<DialogoResultadoImportacion> d = importar("nombre,costo\nJabón,5\n", true);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), u"Importación: 0 creados, 0 actualizados, 0 sin cambios, 1 con error"_s);
    EXPECT_EQ(d->lineas(), QStringList({u"Línea 1: El archivo necesita las columnas \"nombre\" y \"precio\""_s}));
    d->accept();

    // "Dejarlos como están": a code that exists keeps its name and price.
    const QString coca = t.producto(u"Coca"_s, 1800, {.codigoBarras = u"7501"_s}).id;
    d = importar("codigo,nombre,precio\n7501,Coca nueva,20\n7600,Pan,5\n", false);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), u"Importación: 1 creados, 0 actualizados, 1 sin cambios"_s);
    EXPECT_TRUE(d->lineas().isEmpty());
    // Without errors the box is empty: the keyboard is on "Listo" and never on the box, Tab included.
    EXPECT_EQ(tecladoAlAbrir(d), "listo");
    EXPECT_FALSE(paradasTab(d).contains(d->desplazamiento()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(conFoco(), "listo");
    capturar(d, u"importacion_sin_errores"_s);
    EXPECT_EQ(t.leer(coca).nombre, u"Coca"_s);
    EXPECT_EQ(t.leer(coca).precio, 1800);
    d->accept();

    // "Cancelar" in the question, or no file chosen: nothing imported, nothing shown.
    archivo("codigo,nombre,precio\n7601,Sal,3\n");
    Confirmacion::siguienteRespuesta(std::nullopt);
    menu(u"importarCsv"_s);
    menu(u"importarCsv"_s); // the chooser answers nothing now
    vaciarEventos();
    t.e.asentar();
    EXPECT_TRUE(t.llamados(u"Sal"_s).empty());
    EXPECT_FALSE(t.r->raiz.mensajes().mostrando());
}

TEST_F(Catalogo, UnArchivoQueNoEsUtf8NoImportaNada) {
    QStringEncoder latin1(QStringEncoder::Latin1);
    const QByteArray csv = latin1.encode(u"nombre,precio\nJalapeño,10\nAzúcar,20\n"_s);
    archivo(csv);
    Confirmacion::siguienteRespuesta(true);
    menu(u"importarCsv"_s);
    EXPECT_TRUE(esperarQue([&] { return t.r->raiz.mensajes().mostrando(); }));
    EXPECT_EQ(t.r->mensaje(), u"No se pudo leer el archivo: El archivo no está en UTF-8: guárdalo como CSV UTF-8 e "
                              "inténtalo de nuevo"_s);
    t.e.asentar();
    EXPECT_TRUE(t.e.bd([](Servicios&, db::BaseDatos& datos) { return datos.productos().lista(); }).empty());
}

TEST_F(Catalogo, QuitarSinUsarEnUnaCajaSola) {
    // None unused: only the message.
    t.producto(u"Con precio"_s, 1500);
    menu(u"quitarSinUsar"_s);
    EXPECT_EQ(mensajeCuando(u"No hay productos sin usar."_s), u"No hay productos sin usar."_s);
    EXPECT_TRUE(Confirmacion::registradas().isEmpty());

    for (const QString& nombre : {u"Uno"_s, u"Dos"_s, u"Tres"_s}) {
        t.producto(nombre, 0);
    }
    // "Cancelar" keeps them.
    Confirmacion::siguienteRespuesta(false);
    menu(u"quitarSinUsar"_s);
    ASSERT_TRUE(esperarQue([] { return Confirmacion::registradas().size() == 1; }));
    const auto caja = Confirmacion::registradas().front();
    EXPECT_EQ(caja.titulo, u"Quitar 3 productos sin usar"_s);
    EXPECT_EQ(caja.texto, kTextoQuitar.arg(QString()));
    EXPECT_EQ(caja.accion, u"Quitar"_s);
    t.e.asentar();
    EXPECT_EQ(t.llamados(u"Uno"_s).size(), 1u);

    Confirmacion::siguienteRespuesta(true);
    menu(u"quitarSinUsar"_s);
    EXPECT_EQ(mensajeCuando(u"Se quitaron 3 productos sin usar."_s), u"Se quitaron 3 productos sin usar."_s);
    EXPECT_TRUE(t.llamados(u"Uno"_s).empty());
    EXPECT_EQ(t.llamados(u"Con precio"_s).size(), 1u);
    EXPECT_TRUE(esperarQue([&] { return t.nombres() == QStringList({u"Con precio"_s}); }));
}

TEST_F(Catalogo, QuitarSinUsarEnUnaCajaVinculada) {
    t.producto(u"Uno"_s, 0);
    t.producto(u"Dos"_s, 0);
    auto tienda = std::make_unique<TiendaFalsa>();
    const QString codigo = QString::fromStdString(tienda->nuevoCodigo());
    const QString base = tienda->base();
    Sincronizador* sync = &t.e.estado().sincronizador();
    auto vinculo = t.e.estado().enTrabajador([sync, codigo, base] { sync->vincular(codigo, u"Caja 1"_s, base); });
    ASSERT_TRUE(aguardar(vinculo));
    vinculo.waitForFinished();
    t.e.cargar();
    ASSERT_TRUE(t.e.estado().servidorUrl());
    ASSERT_TRUE(t.e.entrar(EntornoPrueba::kPinDueno));

    // The store holds its answer until the test has seen the progress message; it removes only "Uno".
    const QString uno = t.llamados(u"Uno"_s).front().id;
    std::atomic<bool> responder{false};
    tienda->servidor().alRecibir([&responder, uno](const PeticionRecibida& p) {
        RespuestaPrueba r;
        r.estado = 404;
        if (p.ruta != "/api/v1/sync/quitar-productos") {
            return r;
        }
        for (int i = 0; i < 2000 && !responder; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return RespuestaPrueba::json({{"quitados", nlohmann::ordered_json::array({uno.toStdString()})}});
    });
    Confirmacion::siguienteRespuesta(true);
    menu(u"quitarSinUsar"_s);
    ASSERT_TRUE(esperarQue([] { return Confirmacion::registradas().size() == 1; }));
    EXPECT_EQ(Confirmacion::registradas().front().titulo, u"Quitar 2 productos sin usar"_s);
    EXPECT_EQ(Confirmacion::registradas().front().texto, kTextoQuitar.arg(u", en ninguna de tus cajas"_s));
    EXPECT_EQ(mensajeCuando(kQuitando), kQuitando);
    EXPECT_EQ(t.r->raiz.mensajes().duracion(), std::chrono::milliseconds(120000));
    responder = true;
    EXPECT_EQ(mensajeCuando(u"Se quitaron 1 productos sin usar."_s), u"Se quitaron 1 productos sin usar."_s);
    EXPECT_TRUE(t.llamados(u"Uno"_s).empty());
    EXPECT_EQ(t.llamados(u"Dos"_s).size(), 1u);

    // Without the store: its sentence, and nothing deleted.
    tienda.reset();
    Confirmacion::siguienteRespuesta(true);
    menu(u"quitarSinUsar"_s);
    const QString sinConexion =
        u"Se necesita conexión con el servidor para quitarlos en todas las cajas. Inténtalo con internet."_s;
    EXPECT_EQ(mensajeCuando(sinConexion), sinConexion);
    EXPECT_EQ(t.llamados(u"Dos"_s).size(), 1u);
}

// A scan on the import's question and on its result: over the question before it has the keyboard (its keys went to
// the list under it, where they go nowhere), over its button «Actualizar nombre y precio» once it has it, and over
// «Listo» of the result. Each time the box in front says so, naming what has its keyboard, and nothing is answered or
// closed. A person's Enter then answers, and closes the result.
TEST_F(Catalogo, UnEscaneoEnLaPreguntaYElResultadoDeImportarLoDice) {
    archivo("codigo,nombre,precio\n7501000000011,Frijol,25\n");
    menu(u"importarCsv"_s);
    QPointer<Confirmacion> pregunta;
    ASSERT_TRUE(esperarQue([&] { return (pregunta = t.dialogo<Confirmacion>()) != nullptr; }));
    const QString codigo = u"7501055363018"_s;
    const auto dice = [&](QWidget* caja, const QString& nombre) {
        const auto* barra = caja->findChild<BarraMensajes*>(QString(), Qt::FindDirectChildrenOnly);
        const QString esperado = u"«"_s + nombre + u"» no acepta códigos de barras: se ignoró el código "_s + codigo;
        EXPECT_TRUE(esperarQue([&] { return barra && barra->mostrando() && barra->texto() == esperado; }))
            << (barra ? barra->texto().toStdString() : "sin mensaje");
        if (barra) {
            const_cast<BarraMensajes*>(barra)->ocultar();
        }
    };
    TeclasConTiempo teclas;
    // Before the box has the keyboard: the window manager has not given it yet, the window under it still has it.
    QApplication::setActiveWindow(t.r->raiz.window());
    ASSERT_TRUE(QApplication::focusWidget());
    ASSERT_NE(QApplication::focusWidget()->window(), pregunta.data());
    teclas.escanear(codigo);
    vaciarEventos();
    ASSERT_TRUE(pregunta && pregunta->isVisible());
    dice(pregunta, u"Actualizar nombre y precio"_s);
    // Once it has it.
    QApplication::setActiveWindow(pregunta);
    ASSERT_TRUE(esperarQue([&] { return conFoco() == "aceptar"; })) << conFoco();
    teclas.ahora += 1000;
    teclas.escanear(codigo);
    vaciarEventos();
    ASSERT_TRUE(pregunta && pregunta->isVisible());
    dice(pregunta, u"Actualizar nombre y precio"_s);
    EXPECT_TRUE(t.r->mensaje().isEmpty()) << t.r->mensaje().toStdString();

    teclas.tecla(Qt::Key_Return, u"\r"_s, 300);
    QPointer<DialogoResultadoImportacion> resultado = t.dialogo<DialogoResultadoImportacion>();
    ASSERT_TRUE(resultado);
    ASSERT_EQ(tecladoAlAbrir(resultado), "listo");
    teclas.ahora += 1000;
    teclas.escanear(codigo);
    vaciarEventos();
    ASSERT_TRUE(resultado->isVisible());
    dice(resultado, u"Listo"_s);
    teclas.tecla(Qt::Key_Return, u"\r"_s, 300);
    EXPECT_TRUE(esperarQue([&] { return !resultado || !resultado->isVisible(); }));
}
