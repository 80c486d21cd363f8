// A scan made while a dialog or a sheet over the sale has the keyboard on something that takes no text (a row, a chip,
// a card, a button) presses and chooses nothing and adds nothing: the window stays as it was and says so. A person's
// Enter on the same control still does what it does. Key events with their times, a scanner's 3 ms apart.
#include "bascula/bascula_simulada.h"
#include "pantallas/venta/venta_por_teclas.h"

#include "dialogos/dialogo_peso.h"
#include "widgets/mensajes.h"

#include <QLabel>

namespace {

const QString kRefresco = u"7501055363018"_s;
const QString kNoSeAgrego =
    u"No se agregó el código 7501055363018 a la venta: termina con esta ventana y vuelve a escanearlo"_s;

// The sale of VentaPorTeclas with a model of T-shirts, a product sold on prescription and a scale at the far end of a
// pseudo-terminal that answers only when told.
struct EscaneoSobreLaVenta : VentaPorTeclas {
    EscaneoSobreLaVenta() {
        e.bd([&](Servicios& s) {
            s.variantes.crear(dueno, u"Playera"_s, {{u"Talla"_s, {u"CH"_s, u"M"_s}}, {u"Color"_s, {u"Negro"_s}}}, 15000,
                              0, u"16"_s, 0, false, u"pct"_s);
            s.catalogo.crearProducto(dueno, u"Ketorolaco"_s, 4500, {.codigoBarras = u"444"_s, .requiereReceta = true});
        });
        EXPECT_TRUE(escala.lista());
        ConfigBascula c;
        c.conectada = true;
        c.puerto = escala.puerto();
        EXPECT_TRUE(aguardar(e.estado().guardarConfigBascula(c)));
    }

    // What the bar of the dialog open shows; empty when it shows nothing.
    QString barra() {
        QDialog* d = dialogoAbierto();
        auto* b = d ? d->findChild<BarraMensajes*>() : nullptr;
        return b && b->mostrando() ? b->texto() : QString();
    }
    // The keyboard on the control of that name in the dialog open.
    void aControl(const QString& nombre) {
        QDialog* d = dialogoAbierto();
        ASSERT_TRUE(d);
        auto* w = d->findChild<QWidget*>(nombre);
        ASSERT_TRUE(w) << nombre.toStdString();
        w->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(esperarQue([&] { return w->hasFocus(); }));
    }

    BasculaSimulada escala;
};

} // namespace

// Each dialog over the sale, the keyboard on what a scan's Enter would press or choose: the lot chooser on a later lot
// (the line kept its lot), the variant chooser on «Agregar» (no T-shirt the cashier never chose), the quick actions on
// «Venta rápida» (it does not open), the weighing with the keyboard on «Cancelar» (it goes on, and the weight comes).
TEST(EscaneoSobreLaVenta, UnEscaneoNoPulsaNiEligeEnUnDialogoYLoDice) {
    struct Caso {
        const char* nombre;
        std::function<void(EscaneoSobreLaVenta&)> abrir; // opens the dialog and puts the keyboard on the control
        QString dialogo;
        QString control;
        // After the scan, what shows that nothing was pressed (besides the dialog, the keyboard and the lines).
        std::function<void(EscaneoSobreLaVenta&)> sigue;
        // After a person's Enter on the same control.
        std::function<void(EscaneoSobreLaVenta&)> pulsado;
    };
    const Caso casos[] = {
        {"lote",
         [](EscaneoSobreLaVenta& t) {
             t.captura(u"888"_s);
             t.elige(0);
             t.pulsa(Qt::Key_L, Qt::ControlModifier);
             t.pulsa(Qt::Key_Down);
             t.pulsa(Qt::Key_Down);
         },
         u"dialogoLote"_s, u"lote_L-2"_s, [](EscaneoSobreLaVenta&) {},
         [](EscaneoSobreLaVenta& t) {
             EXPECT_EQ(t.renglones().join(u'\n').toStdString(),
                       "Amoxicilina | 1 \u00D7 $90.00 \u00B7 lote L-2 | $90.00");
         }},
        {"variante",
         [](EscaneoSobreLaVenta& t) {
             t.captura(u"playera"_s);
             ASSERT_TRUE(t.dialogo(u"elegirVariante"_s));
             t.aControl(u"agregar"_s);
         },
         u"elegirVariante"_s, u"agregar"_s, [](EscaneoSobreLaVenta&) {},
         [](EscaneoSobreLaVenta& t) {
             EXPECT_EQ(t.renglones().join(u'\n').toStdString(), "Playera CH / Negro | 1 \u00D7 $150.00 | $150.00");
         }},
        {"accesos rápidos",
         [](EscaneoSobreLaVenta& t) {
             t.pulsa(Qt::Key_F2);
             ASSERT_TRUE(t.dialogo(u"accesosRapidos"_s));
             ASSERT_EQ(t.foco()->objectName(), u"ventaRapida"_s);
         },
         u"accesosRapidos"_s, u"ventaRapida"_s, [](EscaneoSobreLaVenta&) {},
         [](EscaneoSobreLaVenta& t) {
             EXPECT_TRUE(esperarQue([&] { return t.abierto() == u"dialogoPrecioLibre"_s; }))
                 << t.abierto().toStdString();
             t.pulsa(Qt::Key_Escape);
         }},
        {"pesando, en «Cancelar»",
         [](EscaneoSobreLaVenta& t) {
             t.captura(u"222"_s);
             auto* peso = qobject_cast<DialogoPeso*>(t.dialogo(u"dialogoPeso"_s));
             ASSERT_TRUE(peso);
             ASSERT_TRUE(esperarQue([&] { return peso->ocupado(); }));
             t.aControl(u"cancelar"_s);
         },
         u"dialogoPeso"_s, u"cancelar"_s,
         [](EscaneoSobreLaVenta& t) {
             // The weighing goes on: the scale's weight comes into the dialog still open.
             auto* peso = qobject_cast<DialogoPeso*>(t.dialogoAbierto());
             ASSERT_TRUE(peso);
             EXPECT_TRUE(peso->ocupado());
             t.escala.enviar("ST,GS,+001.250kg\r\n");
             EXPECT_TRUE(esperarQue([&] { return !peso->ocupado(); }));
             EXPECT_EQ(campo(peso, u"cantidad"_s)->texto(), u"1.25"_s);
             t.aControl(u"cancelar"_s);
         },
         [](EscaneoSobreLaVenta& t) { EXPECT_TRUE(t.renglones().isEmpty()); }},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        EscaneoSobreLaVenta t;
        caso.abrir(t);
        ASSERT_EQ(t.abierto(), caso.dialogo);
        ASSERT_EQ(t.foco()->objectName(), caso.control);
        const QStringList antes = t.renglones();
        TeclasConTiempo teclas;
        teclas.escanear(kRefresco);
        t.asentar();
        EXPECT_EQ(t.abierto().toStdString(), caso.dialogo.toStdString());
        EXPECT_EQ(t.foco()->objectName().toStdString(), caso.control.toStdString());
        // Not even on its way to being pressed (a card pressed by keys clicks a moment later).
        if (auto* boton = qobject_cast<QAbstractButton*>(t.foco())) {
            EXPECT_FALSE(boton->isDown());
        }
        EXPECT_EQ(t.barra().toStdString(), kNoSeAgrego.toStdString());
        // It shows under the dialog's buttons: it covers none of them, nor what has the keyboard.
        if (QDialog* d = t.dialogoAbierto()) {
            const QRect aviso = d->findChild<BarraMensajes*>()->geometry();
            for (auto* w : d->findChildren<QWidget*>()) {
                const QRect seVe = w->visibleRegion().boundingRect();
                if ((qobject_cast<QAbstractButton*>(w) || w == t.foco()) && w->isVisible() && !seVe.isEmpty()) {
                    EXPECT_FALSE(aviso.intersects(QRect(w->mapTo(d, seVe.topLeft()), seVe.size())))
                        << w->objectName().toStdString();
                }
            }
        }
        EXPECT_EQ(t.renglones().join(u'\n').toStdString(), antes.join(u'\n').toStdString());
        caso.sigue(t);
        // A person's Enter on the same control.
        t.pulsa(Qt::Key_Return);
        ASSERT_TRUE(esperarQue([&] { return t.abierto() != caso.dialogo; })) << t.abierto().toStdString();
        t.asentar();
        caso.pulsado(t);
        EXPECT_TRUE(t.capturaLista());
    }
}

// «Cédula profesional» takes a licence number scanned (5 to 10 digits), and its Enter moves on; a product's code of 13
// digits is refused there, its Enter goes nowhere.
TEST(EscaneoSobreLaVenta, LaCedulaTomaSuCodigoYRechazaElDeUnProducto) {
    EscaneoSobreLaVenta t;
    t.captura(u"444"_s);
    t.pulsa(Qt::Key_F12);
    QDialog* receta = t.dialogo(u"receta"_s);
    ASSERT_TRUE(receta);
    t.escribe(u"Dra. Ruiz"_s);
    t.pulsa(Qt::Key_Return);
    ASSERT_EQ(conFoco(), u"cedula"_s);
    Campo* cedula = campo(receta, u"cedula"_s);
    TeclasConTiempo teclas;
    teclas.escanear(kRefresco);
    t.asentar();
    EXPECT_EQ(t.dialogoAbierto(), receta);
    EXPECT_EQ(conFoco().toStdString(), "cedula");
    EXPECT_EQ(cedula->texto().toStdString(), "");
    EXPECT_EQ(errorDe(cedula).toStdString(),
              "«Cédula profesional» no acepta códigos de barras: se quitó el código 7501055363018 y quedó vacío");
    teclas.escanear(u"12345678"_s);
    t.asentar();
    EXPECT_EQ(cedula->texto().toStdString(), "12345678");
    EXPECT_EQ(errorDe(cedula).toStdString(), "");
    EXPECT_EQ(conFoco().toStdString(), "especialidad");
    EXPECT_EQ(t.renglones().join(u'\n').toStdString(), "Ketorolaco | 1 \u00D7 $45.00 \u00B7 Con receta | $45.00");
}

// The weighing's field refuses a scan with a red line under it; a new reading of the scale takes the line away as it
// starts, and its weight comes into the field.
TEST(EscaneoSobreLaVenta, LaLineaRojaDelPesoSeVaAlLeerOtraVez) {
    EscaneoSobreLaVenta t;
    t.captura(u"222"_s);
    auto* peso = qobject_cast<DialogoPeso*>(t.dialogo(u"dialogoPeso"_s));
    ASSERT_TRUE(peso);
    ASSERT_TRUE(esperarQue([&] { return peso->ocupado(); }));
    t.escala.enviar("ST,GS,+001.250kg\r\n");
    ASSERT_TRUE(esperarQue([&] { return !peso->ocupado(); }));
    Campo* cantidad = campo(peso, u"cantidad"_s);
    ASSERT_TRUE(cantidad->edicion()->hasFocus());
    TeclasConTiempo teclas;
    teclas.escanear(kRefresco);
    t.asentar();
    EXPECT_EQ(cantidad->texto(), u"1.25"_s);
    EXPECT_TRUE(errorDe(cantidad).startsWith(u"«Peso» no acepta códigos de barras"_s))
        << errorDe(cantidad).toStdString();
    t.aControl(u"leerBascula"_s);
    teclas.tecla(Qt::Key_Space, u" "_s, 500);
    ASSERT_TRUE(esperarQue([&] { return peso->ocupado(); }));
    EXPECT_EQ(errorDe(cantidad).toStdString(), "");
    t.escala.enviar("ST,GS,+000.500kg\r\n");
    ASSERT_TRUE(esperarQue([&] { return !peso->ocupado(); }));
    EXPECT_EQ(cantidad->texto(), u"0.5"_s);
    t.pulsa(Qt::Key_Escape);
}
