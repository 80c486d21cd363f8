// The page "Ticket, impresora, báscula y respaldos": the preview, the printer kinds and their tests, the scale and
// its labels, saving, and how the blocks stand in narrow windows. Driven by keys over a real till.
#include "pantallas/ayuda_configuracion.h"
#include "pantallas/teclas_con_tiempo.h"

#include "bascula/bascula_simulada.h"
#include "pantallas/ajustes/pantalla_ajustes.h"
#include "pantallas/configuracion/dialogo_bluetooth.h"
#include "pantallas/configuracion/interruptor.h"
#include "pantallas/principal/pantalla_principal.h"
#include "tickets/escpos.h"
#include "widgets/campos.h"
#include "widgets/casilla.h"
#include "widgets/paginas.h"

#include <QFile>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

Interruptor* interruptor(QWidget* p, const QString& nombre) {
    return hijo<Interruptor>(p, nombre);
}

// Switches a setting by keys: Space on its box.
void alternar(QWidget* p, const QString& nombre) {
    Interruptor* i = interruptor(p, nombre);
    ASSERT_TRUE(i);
    i->casilla()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(i->casilla(), Qt::Key_Space);
}

QString etiquetaDe(Campo* c) {
    return c ? textoDe(c, u"etiqueta"_s) : u"(sin campo)"_s;
}

} // namespace

// "Configuración" of "Más" › "Ticket y hardware" opens the page by keys (Space on the rows), the keyboard in its first
// field; Esc leaves it.
TEST(Configuracion, SeAbreDesdeMasPorTeclas) {
    TiendaCaja t;
    auto* principal = qobject_cast<PantallaPrincipal*>(t.r->pantalla());
    ASSERT_TRUE(principal);
    principal->ir(static_cast<int>(principal->nombresSecciones().size()) - 1);
    auto* entrada = hijo(principal->pantallaActual(), u"entrada_configuracion"_s);
    ASSERT_TRUE(entrada);
    entrada->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(entrada, Qt::Key_Space);
    ASSERT_TRUE(esperarQue([&] { return t.pagina<PantallaAjustes>() != nullptr; }));
    auto* fila = hijo(t.pagina<PantallaAjustes>(), u"entrada_ticketHardware"_s);
    ASSERT_TRUE(fila);
    fila->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(fila, Qt::Key_Space);
    ASSERT_TRUE(esperarQue([&] { return t.pagina<PantallaConfiguracion>() != nullptr; }));
    auto* p = t.pagina<PantallaConfiguracion>();
    EXPECT_TRUE(esperarQue([&] { return campo(p, u"negocio"_s)->edicion()->hasFocus(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(esperarQue([&] { return !t.pagina<PantallaConfiguracion>(); }));
}

// The preview follows every keystroke: a phone adds a centred "Tel." line at once and emptying it removes the line;
// a field of blanks still gives its line; the RFC is shown in upper case; the paper sets the width of every line,
// with "TOTAL" and its amount at the two ends.
TEST(Configuracion, LaVistaPreviaSigueLoQueSeTeclea) {
    PaginaConfiguracion c;
    ASSERT_TRUE(c.p);
    capturar(c.p, u"configuracion_1280"_s);
    const QStringList antes = c.lineasVista();

    c.teclear(u"telefono"_s, u"55 1234 5678"_s);
    const QString tel = u"Tel. 55 1234 5678"_s;
    const QString centrada = QString((48 - tel.size()) / 2, u' ') + tel;
    EXPECT_TRUE(c.lineasVista().contains(centrada)) << c.p->vistaPrevia()->texto().toStdString();
    EXPECT_EQ(c.lineasVista().size(), antes.size() + 1);
    c.teclear(u"telefono"_s, QString());
    EXPECT_EQ(c.lineasVista(), antes);

    // Blanks are not empty: the address gives a (blank) line.
    c.teclear(u"direccion"_s, u"   "_s);
    EXPECT_EQ(c.lineasVista().size(), antes.size() + 1);

    c.teclear(u"rfc"_s, u"xaxx010101000"_s);
    EXPECT_TRUE(c.lineasVista().contains(QString(15, u' ') + u"RFC: XAXX010101000"_s));

    for (const auto& [papel, ancho] : {std::pair{u"58 mm (32 caracteres)"_s, 32}, {u"80 mm (48 caracteres)"_s, 48}}) {
        SCOPED_TRACE(ancho);
        c.elegir(u"papel"_s, papel);
        const QStringList lineas = c.lineasVista();
        EXPECT_TRUE(lineas.contains(QString(ancho, u'-')));
        for (const QString& l : lineas) {
            EXPECT_LE(l.size(), ancho) << l.toStdString();
        }
        const QString total = u"TOTAL"_s + QString(ancho - 11, u' ') + u"$40.00"_s;
        EXPECT_TRUE(lineas.contains(total)) << c.p->vistaPrevia()->texto().toStdString();
    }
    // Nothing was stored by typing.
    EXPECT_EQ(c.t.e.config(clave_ticket::rfc), std::nullopt);
}

// The preview's head is the real ticket's: the branch a linked till got from its server is printed under the name,
// so the preview shows it there too.
TEST(Configuracion, LaVistaPreviaLlevaLaSucursalComoElTicket) {
    PaginaConfiguracion c;
    ASSERT_TRUE(c.p);
    c.reabrirCon({{clave_ticket::negocio, u"Abarrotes Lupita"_s}, {clave_ticket::sucursal, u"Centro"_s}});
    ASSERT_TRUE(c.p);
    const QStringList lineas = c.lineasVista();
    const QString sucursal = u"Sucursal Centro"_s;
    const qsizetype donde = lineas.indexOf(QString((48 - sucursal.size()) / 2, u' ') + sucursal);
    ASSERT_GE(donde, 1) << c.p->vistaPrevia()->texto().toStdString();
    EXPECT_TRUE(lineas[donde - 1].trimmed() == u"Abarrotes Lupita"_s);
    // The same head as the ticket printed from these settings.
    ConfigTicket config;
    config.negocio = u"Abarrotes Lupita"_s;
    config.sucursal = u"Centro"_s;
    DocumentoTicket cabeza;
    for (auto& e : ServicioTickets::encabezado(config)) {
        cabeza.agregar(std::move(e));
    }
    const QStringList esperadas = generarTexto(cabeza, AnchoPapel::mm80).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lineas.mid(0, esperadas.size()), esperadas);
}

// Switching from "red" to "archivo" empties the destination, choosing the same kind again keeps it; the Windows kind
// is a free field without installed printers and a choice of them with some.
TEST(Configuracion, ElTipoDeImpresoraYSuDestino) {
    PaginaConfiguracion c;
    ASSERT_TRUE(c.p);
    EXPECT_EQ(c.destino(), nullptr); // "Sin impresora" has no destination
    c.elegir(u"conexion"_s, u"Red (IP, puerto 9100)"_s);
    ASSERT_TRUE(c.destino());
    EXPECT_EQ(etiquetaDe(c.destino()), u"Dirección IP (por ejemplo 192.168.1.50)"_s);
    c.teclear(u"destino"_s, u"192.168.1.50"_s);
    c.elegir(u"conexion"_s, u"Archivo o ruta compartida"_s);
    ASSERT_TRUE(c.destino());
    // The example is a path of the system in use: a printer's device on Linux, a shared printer on Windows.
#ifdef Q_OS_WIN
    EXPECT_EQ(etiquetaDe(c.destino()), u"Ruta (por ejemplo \\\\CAJA1\\Termica)"_s);
#else
    EXPECT_EQ(etiquetaDe(c.destino()), u"Ruta (por ejemplo /dev/usb/lp0)"_s);
#endif
    EXPECT_EQ(c.destino()->texto(), QString());
    c.teclear(u"destino"_s, u"/tmp/ticket.bin"_s);
    // The same kind chosen again, by Enter on the open choice.
    QComboBox* conexion = c.lista(u"conexion"_s);
    emit conexion->activated(conexion->currentIndex());
    EXPECT_EQ(c.destino()->texto(), u"/tmp/ticket.bin"_s);
    EXPECT_EQ(c.p->ticket()->actual().destino, u"/tmp/ticket.bin"_s);

    c.elegir(u"conexion"_s, u"Instalada en Windows (USB)"_s);
    ASSERT_TRUE(c.destino());
    EXPECT_EQ(etiquetaDe(c.destino()), u"Nombre de la impresora en Windows"_s);
    EXPECT_EQ(c.p->findChild<QComboBox*>(u"impresoraWindows"_s), nullptr);
    // Bluetooth is offered only where it prints, or when it is already the stored kind.
    EXPECT_EQ(conexion->findData(kImpresoraBluetooth), -1);
}

TEST(Configuracion, ConImpresorasInstaladasSeEligeUnaDeLaLista) {
    PaginaConfiguracion c(EntornoPrueba::kPinDueno, 1280, 720, {{u"Termica"_s, u"Oficina"_s}, {}});
    ASSERT_TRUE(c.p);
    c.elegir(u"conexion"_s, u"Instalada en Windows (USB)"_s);
    QComboBox* instaladas = c.lista(u"impresoraWindows"_s);
    ASSERT_TRUE(instaladas);
    EXPECT_EQ(instaladas->currentIndex(), -1);
    c.elegir(u"impresoraWindows"_s, u"Oficina"_s);
    EXPECT_EQ(c.p->ticket()->actual().destino, u"Oficina"_s);
    EXPECT_EQ(c.p->ticket()->actual().tipoImpresora, kImpresoraWindows);
}

// The tests use the values on screen, unsaved: no printer gives the sentence and sends nothing; the drawer gets its
// pulse and nothing else; a test page reaches a network printer.
TEST(Configuracion, LasPruebasUsanLoQueEstaEnPantalla) {
    PaginaConfiguracion c;
    ASSERT_TRUE(c.p);
    EXPECT_EQ(c.probar(u"imprimirPrueba"_s), u"Elige el tipo de impresora y su dirección o nombre"_s);
    c.elegir(u"conexion"_s, u"Red (IP, puerto 9100)"_s);
    EXPECT_EQ(c.probar(u"imprimirPrueba"_s), u"Elige el tipo de impresora y su dirección o nombre"_s);
    EXPECT_EQ(c.probar(u"probarCajon"_s), u"Elige el tipo de impresora y su dirección o nombre"_s);

    c.elegir(u"conexion"_s, u"Archivo o ruta compartida"_s);
    c.teclear(u"destino"_s, c.t.archivo);
    EXPECT_EQ(c.probar(u"probarCajon"_s), u"Pulso enviado al cajón"_s);
    EXPECT_EQ(c.t.impreso(), comandoAbrirCajon());
    // No audit event: this pulse is a test of the wiring.
    EXPECT_EQ(eventosBitacora(c.t.e, u"apertura_cajon"_s), 0);

    ImpresoraEscucha escucha;
    c.elegir(u"conexion"_s, u"Red (IP, puerto 9100)"_s);
    c.teclear(u"negocio"_s, u"Abarrotes Lupita"_s);
    c.teclear(u"destino"_s, escucha.direccion());
    EXPECT_EQ(c.probar(u"imprimirPrueba"_s), u"Ticket de prueba enviado"_s);
    ASSERT_TRUE(esperarQue([&] { return escucha.cerradas() > 0; }));
    EXPECT_TRUE(escucha.recibido().contains("Abarrotes Lupita"));
    EXPECT_TRUE(escucha.recibido().contains("Prueba de impresi"));

    // A printer that does not answer: the printing failure, in Spanish, and the edits stay.
    QTcpServer cerrado;
    ASSERT_TRUE(cerrado.listen(QHostAddress::LocalHost));
    const QString libre = u"127.0.0.1:%1"_s.arg(cerrado.serverPort());
    cerrado.close();
    c.teclear(u"destino"_s, libre);
    EXPECT_TRUE(c.probar(u"imprimirPrueba"_s).startsWith(u"No se pudo imprimir: "_s));
    EXPECT_EQ(c.destino()->texto(), libre);
    // Nothing of it was stored.
    EXPECT_EQ(c.t.e.config(clave_ticket::tipoImpresora), std::nullopt);
    EXPECT_EQ(c.t.e.config(clave_ticket::negocio), std::nullopt);
}

// A till whose settings were never saved shows the defaults; "Guardar" stores them, and leaving without it stores
// nothing.
TEST(Configuracion, UnaCajaNuevaMuestraLosValoresDeFabricaYGuardarLosAlmacena) {
    PaginaConfiguracion c;
    ASSERT_TRUE(c.p);
    EXPECT_EQ(c.lista(u"papel"_s)->currentText(), u"80 mm (48 caracteres)"_s);
    EXPECT_EQ(c.lista(u"conexion"_s)->currentText(), u"Sin impresora"_s);
    EXPECT_TRUE(interruptor(c.p, u"acentos"_s)->activo());
    EXPECT_TRUE(interruptor(c.p, u"imprimirAlCobrar"_s)->activo());
    EXPECT_TRUE(interruptor(c.p, u"cajon"_s)->activo());
    EXPECT_EQ(campo(c.p, u"pie"_s)->texto(), u"¡Gracias por su compra!"_s);
    EXPECT_FALSE(interruptor(c.p, u"conectada"_s)->activo());
    EXPECT_FALSE(hijo(c.p, u"probarBascula"_s)->isVisibleTo(c.p));
    EXPECT_EQ(c.lista(u"velocidad"_s)->currentText(), u"9600"_s);
    EXPECT_EQ(c.lista(u"protocolo"_s)->currentText(), u"Torrey (envía P)"_s);
    EXPECT_EQ(c.lista(u"digitosPlu"_s)->currentText(), u"5 (valor de 5 dígitos)"_s);
    EXPECT_EQ(c.lista(u"valorEtiqueta"_s)->currentText(), u"Peso en gramos"_s);

    // Leaving by Esc stores nothing of what was typed.
    c.teclear(u"negocio"_s, u"No se guarda"_s);
    QTest::keyClick(campo(c.p, u"negocio"_s)->edicion(), Qt::Key_Escape);
    ASSERT_TRUE(esperarQue([&] { return !c.t.pagina<PantallaConfiguracion>(); }));
    EXPECT_EQ(c.t.e.config(clave_ticket::negocio), std::nullopt);
    EXPECT_EQ(c.t.e.config(clave_ticket::papel), std::nullopt);

    c.p = abrirConfiguracionPrueba(*c.t.r, c.t.e.estado());
    ASSERT_TRUE(c.p);
    EXPECT_EQ(campo(c.p, u"negocio"_s)->texto(), QString());
    c.teclear(u"negocio"_s, u"  Abarrotes Lupita "_s);
    c.teclear(u"rfc"_s, u"xaxx010101000"_s);
    c.elegir(u"papel"_s, u"58 mm (32 caracteres)"_s);
    alternar(c.p, u"acentos"_s);
    EXPECT_EQ(c.guardar(), u"Configuración guardada"_s);
    EXPECT_EQ(c.t.e.config(clave_ticket::negocio), u"Abarrotes Lupita"_s);
    EXPECT_EQ(c.t.e.config(clave_ticket::rfc), u"XAXX010101000"_s);
    EXPECT_EQ(c.t.e.config(clave_ticket::papel), u"58"_s);
    EXPECT_EQ(c.t.e.config(clave_ticket::acentos), u"0"_s);
    EXPECT_EQ(c.t.e.config(clave_ticket::pie), u"¡Gracias por su compra!"_s);
    EXPECT_EQ(c.t.e.config(clave_ticket::tipoImpresora), kImpresoraNinguna);
    EXPECT_EQ(c.t.e.config(kClaveBasculaConectada), u"0"_s);
    EXPECT_EQ(c.t.e.config(kClaveBasculaBaudios), u"9600"_s);
    EXPECT_EQ(c.t.e.config(kClaveBasculaProtocolo), u"torrey"_s);
    EXPECT_EQ(c.t.e.config(kClaveEtiquetaDigitosPlu), u"5"_s);
    // The fields keep what was typed; the state holds the stored values.
    EXPECT_EQ(campo(c.p, u"negocio"_s)->texto(), u"  Abarrotes Lupita "_s);
    EXPECT_EQ(c.t.e.estado().configTicket().negocio, u"Abarrotes Lupita"_s);
}

// A printer setting that could never print is refused on "Guardar" with the field named, and nothing is stored.
TEST(Configuracion, UnaImpresoraQueNoPuedeImprimirNoSeGuarda) {
    PaginaConfiguracion c;
    ASSERT_TRUE(c.p);
    c.teclear(u"negocio"_s, u"Abarrotes Lupita"_s);
    struct Caso {
        QString tipo;
        QString destino;
        QString error;
    };
    for (const Caso& caso :
         {Caso{u"Red (IP, puerto 9100)"_s, u":9100"_s, u"Falta la dirección IP de la impresora"_s},
          Caso{u"Red (IP, puerto 9100)"_s, u"10.0.0.7:70000"_s,
               u"El puerto de la dirección IP de la impresora debe estar entre 1 y 65535"_s},
          Caso{u"Archivo o ruta compartida"_s, u"  "_s, u"Falta la ruta del archivo o de la impresora compartida"_s}}) {
        SCOPED_TRACE(caso.destino.toStdString());
        c.elegir(u"conexion"_s, caso.tipo);
        c.teclear(u"destino"_s, caso.destino);
        EXPECT_EQ(c.guardar(), caso.error);
        EXPECT_EQ(errorDe(c.destino()), caso.error);
        EXPECT_EQ(c.t.e.config(clave_ticket::negocio), std::nullopt);
    }
    c.teclear(u"destino"_s, u"/tmp/ticket.bin"_s);
    EXPECT_EQ(errorDe(c.destino()), QString()); // typing clears it
    EXPECT_EQ(c.guardar(), u"Configuración guardada"_s);
    EXPECT_EQ(c.t.e.config(clave_ticket::destino), u"/tmp/ticket.bin"_s);
}

namespace {

// The Android side of Bluetooth printing: permission granted, the paired printers given.
class CanalConEmparejadas : public CanalBluetooth {
public:
    QVariant invocar(const QString& metodo, const QVariantMap&) override {
        if (metodo == u"pedirPermiso"_s) {
            return true;
        }
        if (metodo == u"emparejadas"_s) {
            return QVariantList{QVariantMap{{u"direccion"_s, u"66:22:B1:0C:4F:90"_s}, {u"nombre"_s, u"PT-210"_s}}};
        }
        return {};
    }
};

} // namespace

// A till whose stored printer is a Bluetooth one keeps the kind; "Elegir" lists the paired printers, and picking one
// by Enter names it and sets the paper to 58 mm, which narrows the preview. Without the Android side, "Elegir" says
// so.
TEST(Configuracion, LaImpresoraBluetoothGuardadaSeConservaYSeElige) {
    TiendaCaja t;
    t.e.guardarConfig(clave_ticket::tipoImpresora, kImpresoraBluetooth);
    t.e.guardarConfig(clave_ticket::destino, u"00:11:22:33:44:55"_s);
    t.e.cargar();
    auto* p = abrirConfiguracionPrueba(*t.r, t.e.estado(), {}, std::make_shared<CanalConEmparejadas>());
    ASSERT_TRUE(p);
    EXPECT_EQ(hijo<QComboBox>(p, u"conexion"_s)->currentText(), u"Bluetooth (térmica portátil)"_s);
    EXPECT_EQ(textoDe(p, u"tituloBluetooth"_s), u"Impresora 00:11:22:33:44:55"_s);
    EXPECT_EQ(textoDe(p, u"direccionBluetooth"_s), u"00:11:22:33:44:55"_s);
    pulsar(p, u"elegirBluetooth"_s);
    ASSERT_TRUE(esperarQue([&] { return dialogoAbierto<DialogoBluetooth>(p) != nullptr; }));
    auto* dialogo = dialogoAbierto<DialogoBluetooth>(p);
    QTest::keyClick(dialogo->lista(), Qt::Key_Return);
    ASSERT_TRUE(esperarQue([&] { return textoDe(p, u"tituloBluetooth"_s) == u"PT-210"_s; }));
    EXPECT_EQ(textoDe(p, u"direccionBluetooth"_s), u"66:22:B1:0C:4F:90"_s);
    EXPECT_EQ(hijo<QComboBox>(p, u"papel"_s)->currentText(), u"58 mm (32 caracteres)"_s);
    EXPECT_TRUE(p->vistaPrevia()->texto().contains(QString(32, u'-') + u"\n"_s));
    EXPECT_FALSE(p->vistaPrevia()->texto().contains(QString(33, u'-')));
    EXPECT_EQ(p->ticket()->actual().destino, u"66:22:B1:0C:4F:90"_s);
    capturar(hijo(p, u"cuerpo"_s), u"configuracion_bluetooth"_s);

    cerrarPagina(p);
    ASSERT_TRUE(esperarQue([&] { return !t.pagina<PantallaConfiguracion>(); }));
    p = abrirConfiguracionPrueba(*t.r, t.e.estado());
    ASSERT_TRUE(p);
    t.r->raiz.mensajes().ocultar();
    pulsar(p, u"elegirBluetooth"_s);
    ASSERT_TRUE(esperarQue([&] { return t.r->raiz.mensajes().mostrando(); }));
    EXPECT_EQ(t.mensaje(), u"Elegir una impresora Bluetooth solo se puede en la app de Android"_s);
}

// "Probar báscula" reads once with the values on screen, over a real pseudo-terminal, before the scale is switched
// on in the stored settings; a blank port is no scale.
TEST(Configuracion, ProbarBasculaConLosValoresEnPantalla) {
    BasculaSimulada escala;
    ASSERT_TRUE(escala.lista());
    escala.alPedir(
        [](const QByteArray& pedido) { return pedido == "P" ? QByteArray("  ST,GS,+001.250kg \r\n") : QByteArray(); });
    PaginaConfiguracion c;
    ASSERT_TRUE(c.p);
    alternar(c.p, u"conectada"_s);
    ASSERT_TRUE(hijo(c.p, u"probarBascula"_s)->isVisibleTo(c.p));
    // Without a port list, a field.
    c.teclear(u"puertoTexto"_s, u"   "_s);
    pulsar(c.p, u"probarBascula"_s);
    EXPECT_TRUE(esperarQue([&] { return c.p->bascula()->resultado() == u"No hay báscula configurada"_s; }))
        << c.p->bascula()->resultado().toStdString();

    c.teclear(u"puertoTexto"_s, escala.puerto());
    auto* probar = hijo<QAbstractButton>(c.p, u"probarBascula"_s);
    probar->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(probar, Qt::Key_Return);
    EXPECT_TRUE(esperarQue([&] { return c.p->bascula()->resultado().startsWith(u"Lectura"_s); }, 15000));
    EXPECT_EQ(c.p->bascula()->resultado(), u"Lectura: 1.25 kg (recibido: \"ST,GS,+001.250kg\")"_s);
    capturar(hijo(c.p, u"cuerpo"_s), u"configuracion_bascula"_s);
    EXPECT_EQ(escala.pedidos(), QByteArray("P"));
    // Nothing stored: the till still has no scale.
    EXPECT_EQ(c.t.e.config(kClaveBasculaConectada), std::nullopt);
    EXPECT_FALSE(c.t.e.estado().configBascula().conectada);
}

// With ports listed, the port is chosen among them as "Puerto …"; a stored port that is not among them shows none
// chosen and is kept.
TEST(Configuracion, ConPuertosSeEligeUnoDeLaLista) {
    PaginaConfiguracion c(EntornoPrueba::kPinDueno, 1280, 720, {{}, {u"/dev/ttyS0"_s, u"/dev/ttyUSB0"_s}});
    ASSERT_TRUE(c.p);
    alternar(c.p, u"conectada"_s);
    QComboBox* puerto = c.lista(u"puerto"_s);
    ASSERT_TRUE(puerto);
    EXPECT_EQ(puerto->currentIndex(), -1);
    c.elegir(u"puerto"_s, u"Puerto /dev/ttyUSB0"_s);
    EXPECT_EQ(c.p->bascula()->actual().puerto, u"/dev/ttyUSB0"_s);
}

// A stored speed that is not offered shows none chosen and is stored unchanged; 6 PLU digits are stored as 2 + 6;
// the labels are saved with the scale switched off.
TEST(Configuracion, LaVelocidadRaraSeConservaYLasEtiquetasSeGuardan) {
    PaginaConfiguracion c;
    c.reabrirCon({{kClaveBasculaBaudios, u"1200"_s}, {kClaveBasculaConectada, u"1"_s}});
    ASSERT_TRUE(c.p);
    EXPECT_EQ(c.lista(u"velocidad"_s)->currentIndex(), -1);
    alternar(c.p, u"conectada"_s); // off: the labels are saved all the same
    c.elegir(u"digitosPlu"_s, u"6 (valor de 4 dígitos)"_s);
    c.elegir(u"valorEtiqueta"_s, u"Importe en centavos"_s);
    EXPECT_EQ(c.guardar(), u"Configuración guardada"_s);
    EXPECT_EQ(c.t.e.config(kClaveBasculaBaudios), u"1200"_s);
    EXPECT_EQ(c.t.e.config(kClaveBasculaConectada), u"0"_s);
    EXPECT_EQ(c.t.e.config(kClaveEtiquetaDigitosPrefijo), u"2"_s);
    EXPECT_EQ(c.t.e.config(kClaveEtiquetaDigitosPlu), u"6"_s);
    EXPECT_EQ(c.t.e.config(kClaveEtiquetaValor), u"importe"_s);
}

// A label format that a restored or synced file brings and that leaves fewer than 4 value digits is refused by the
// scale's save; the ticket's settings, stored first, stay stored.
TEST(Configuracion, UnFormatoDeEtiquetaInvalidoNoImpideGuardarElTicket) {
    PaginaConfiguracion c;
    c.reabrirCon({{kClaveEtiquetaDigitosPrefijo, u"4"_s}, {kClaveEtiquetaDigitosPlu, u"6"_s}});
    ASSERT_TRUE(c.p);
    c.teclear(u"negocio"_s, u"Abarrotes Lupita"_s);
    EXPECT_EQ(c.guardar(),
              u"Formato de etiqueta inválido: prefijo + PLU deben dejar al menos 4 dígitos para el valor"_s);
    EXPECT_EQ(c.t.e.config(clave_ticket::negocio), u"Abarrotes Lupita"_s);
    EXPECT_EQ(c.t.e.config(kClaveEtiquetaDigitosPrefijo), u"4"_s);
    // Choosing a layout on screen mends it: the prefix goes back to 2.
    c.elegir(u"digitosPlu"_s, u"5 (valor de 5 dígitos)"_s);
    EXPECT_EQ(c.guardar(), u"Configuración guardada"_s);
    EXPECT_EQ(c.t.e.config(kClaveEtiquetaDigitosPrefijo), u"2"_s);
}

// Enter confirms in every field and choice: it passes the keyboard to the next one instead of ending anything.
TEST(Configuracion, EnterPasaAlSiguienteCampo) {
    PaginaConfiguracion c;
    ASSERT_TRUE(c.p);
    Campo* negocio = campo(c.p, u"negocio"_s);
    negocio->edicion()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(esperarQue([&] { return negocio->edicion()->hasFocus(); }));
    QStringList recorrido;
    for (int i = 0; i < 6; ++i) {
        QWidget* foco = QApplication::focusWidget();
        ASSERT_TRUE(foco);
        // Something typed, and Enter (a scan in a field that takes no codes is refused in place instead).
        if (qobject_cast<QLineEdit*>(foco)) {
            QTest::keyClicks(foco, u"Lupita"_s);
        }
        recorrido << (foco->parentWidget() ? foco->parentWidget()->objectName() : QString()) + u"/"_s +
                         foco->objectName();
        QTest::keyClick(foco, Qt::Key_Return);
    }
    EXPECT_EQ(recorrido, (QStringList{u"negocio/edicion"_s, u"direccion/edicion"_s, u"telefono/edicion"_s,
                                      u"rfc/edicion"_s, u"pie/edicion"_s, u"conexionPieza/conexion"_s}));
    EXPECT_TRUE(c.t.pagina<PantallaConfiguracion>());
    EXPECT_EQ(c.t.e.config(clave_ticket::negocio), std::nullopt);
}

// The four blocks stand side by side as far as the width allows; at 599 px and at 500 px they stand in one column
// within the window, and the row of backup buttons wraps.
TEST(Configuracion, EnVentanaAngostaLosBloquesVanEnUnaColumna) {
    for (const int ancho : {1280, 600, 599, 500}) {
        SCOPED_TRACE(ancho);
        PaginaConfiguracion c(EntornoPrueba::kPinDueno, ancho, 720);
        ASSERT_TRUE(c.p);
        capturar(c.p, u"configuracion_%1"_s.arg(ancho));
        capturar(hijo(c.p, u"cuerpo"_s), u"configuracion_%1_entera"_s.arg(ancho));
        if (ancho >= 1280) {
            EXPECT_GE(c.p->rejilla()->columnas(), 2);
            continue;
        }
        EXPECT_EQ(c.p->rejilla()->columnas(), 1);
        for (const QString& bloque : {u"bloqueTicket"_s, u"bloqueBascula"_s, u"seccionRespaldos"_s, u"vistaPrevia"_s}) {
            QWidget* w = hijo(c.p, bloque);
            ASSERT_TRUE(w);
            const QRect donde(w->mapTo(c.p, QPoint(0, 0)), w->size());
            EXPECT_LE(donde.right(), c.p->width()) << bloque.toStdString();
            EXPECT_GE(donde.left(), 0) << bloque.toStdString();
        }
        EXPECT_LE(c.p->width(), ancho);
        if (ancho <= 599) {
            auto* cambiar = hijo(c.p, u"cambiarCarpeta"_s);
            auto* restaurar = hijo(c.p, u"restaurar"_s);
            EXPECT_GT(restaurar->mapTo(c.p, QPoint(0, 0)).y(), cambiar->mapTo(c.p, QPoint(0, 0)).y());
        }
    }
}

// A person's digit on «Velocidad (baudios)», then at once Ctrl+S or a click on «Guardar»: the speed the digit chose is
// what is saved, never the one before it, and the list shows what was saved.
TEST(Configuracion, UnDigitoEnUnaListaSeGuardaConCtrlSOUnClic) {
    for (const bool clic : {false, true}) {
        SCOPED_TRACE(clic ? "clic en «Guardar»" : "Ctrl+S");
        PaginaConfiguracion c;
        c.reabrirCon({{kClaveBasculaConectada, u"1"_s}});
        ASSERT_TRUE(c.p);
        QComboBox* velocidad = c.lista(u"velocidad"_s);
        ASSERT_EQ(velocidad->currentText(), u"9600"_s);
        QApplication::setActiveWindow(c.p->window());
        velocidad->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(esperarQue([&] { return velocidad->hasFocus(); }));
        QSignalSpy guardada(c.p, &PantallaConfiguracion::guardada);
        TeclasConTiempo teclas;
        teclas.tecla(Qt::Key_4, u"4"_s, 300);
        if (clic) {
            QTest::mouseClick(hijo<QAbstractButton>(c.p, u"guardar"_s), Qt::LeftButton);
        } else {
            teclas.tecla(Qt::Key_S, QString(), 300, Qt::ControlModifier);
        }
        ASSERT_TRUE(esperarQue([&] { return guardada.count() > 0; }));
        EXPECT_EQ(c.t.e.config(kClaveBasculaBaudios), u"4800"_s);
        EXPECT_EQ(velocidad->currentText(), u"4800"_s);
    }
}

// At 500 px, Tab brings «Báscula conectada a esta caja» into sight at the foot of the page; a scan on it then shows its
// message, and the box comes up from under the bar: all of it inside the page's visible area, above the bar.
TEST(Configuracion, ElMensajeNoTapaLoQueTieneElTeclado) {
    PaginaConfiguracion c(EntornoPrueba::kPinDueno, 500, 720);
    ASSERT_TRUE(c.p);
    auto* desplazable = hijo<QScrollArea>(c.p, u"desplazable"_s);
    CasillaAjustable* casilla = interruptor(c.p, u"conectada"_s)->casilla();
    QWidget* antes = casilla->previousInFocusChain();
    while (antes != casilla && !(antes->focusPolicy() & Qt::TabFocus && antes->isVisibleTo(c.p))) {
        antes = antes->previousInFocusChain();
    }
    QApplication::setActiveWindow(c.p->window());
    antes->setFocus(Qt::OtherFocusReason);
    desplazable->verticalScrollBar()->setValue(0);
    QTest::keyClick(antes, Qt::Key_Tab);
    ASSERT_TRUE(esperarQue([&] { return casilla->hasFocus(); }));
    BarraMensajes& barra = c.t.r->raiz.mensajes();
    barra.ocultar();
    TeclasConTiempo teclas;
    teclas.escanear(u"7500093537894"_s);
    ASSERT_TRUE(esperarQue([&] { return barra.mostrando(); }));
    EXPECT_FALSE(interruptor(c.p, u"conectada"_s)->activo());
    capturar(c.t.r->raiz.window(), u"configuracion_500_mensaje"_s);

    QWidget* raiz = &c.t.r->raiz;
    const QRect caja(casilla->mapTo(raiz, QPoint(0, 0)), casilla->size());
    const QRect visible(desplazable->viewport()->mapTo(raiz, QPoint(0, 0)), desplazable->viewport()->size());
    EXPECT_TRUE(visible.contains(caja)) << "caja " << caja.y() << "-" << caja.bottom() << ", visible " << visible.y()
                                        << "-" << visible.bottom();
    EXPECT_LT(caja.bottom(), barra.geometry().top()) << "la barra empieza en " << barra.geometry().top();
}

// Opened at 1280 px and the window then narrowed to 500: the blocks stand again in one column, and every control of
// the scale block lies within the page's width, reachable by scrolling down; widened again, side by side.
TEST(Configuracion, AlAngostarLaVentanaLosBloquesSeAcomodanDeNuevo) {
    PaginaConfiguracion c(EntornoPrueba::kPinDueno, 1280, 720);
    c.reabrirCon({{kClaveBasculaConectada, u"1"_s}});
    ASSERT_TRUE(c.p);
    ASSERT_GE(c.p->rejilla()->columnas(), 2);
    c.t.r->raiz.resize(500, 720);
    ASSERT_TRUE(esperarQue([&] { return c.p->rejilla()->columnas() == 1; }));
    vaciarEventos();
    capturar(c.p, u"configuracion_1280_a_500"_s);
    auto* desplazable = hijo<QScrollArea>(c.p, u"desplazable"_s);
    const int derecha = desplazable->viewport()->mapTo(c.p, QPoint(desplazable->viewport()->width(), 0)).x();
    const auto* bascula = hijo(c.p, u"bloqueBascula"_s);
    int controles = 0;
    for (const QWidget* w : bascula->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(c.p) || !(w->focusPolicy() & Qt::TabFocus)) {
            continue;
        }
        ++controles;
        const QRect donde(w->mapTo(c.p, QPoint(0, 0)), w->size());
        EXPECT_LE(donde.right(), derecha) << w->metaObject()->className() << ' ' << w->objectName().toStdString();
        EXPECT_GE(donde.left(), 0) << w->metaObject()->className() << ' ' << w->objectName().toStdString();
    }
    EXPECT_GE(controles, 4);
    EXPECT_LE(hijo(c.p, u"cuerpo"_s)->width(), desplazable->viewport()->width());
    c.t.r->raiz.resize(1280, 720);
    EXPECT_TRUE(esperarQue([&] { return c.p->rejilla()->columnas() >= 2; }));
}
