#include "estado/servicios.h"
#include "pantallas/ayuda_caja.h"
#include "pantallas/ayuda_teclas.h"

#include "dominio/errores.h"
#include "pantallas/caja/pantalla_abrir_caja.h"
#include "pantallas/caja/pantalla_caja.h"
#include "pantallas/principal/pantalla_mas.h"
#include "pantallas/principal/pantalla_principal.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>

#include <optional>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

// The cash page opened from the "Más" menu's entry, its cut read.
PantallaCaja* abrirDesdeMas(TiendaCaja& t) {
    auto* principal = qobject_cast<PantallaPrincipal*>(t.r->pantalla());
    EXPECT_TRUE(principal);
    if (!principal) {
        return nullptr;
    }
    principal->ir(static_cast<int>(principal->nombresSecciones().size()) - 1);
    pulsar(principal->pantallaActual(), u"entrada_caja"_s);
    auto* caja = t.pagina<PantallaCaja>();
    EXPECT_TRUE(caja);
    EXPECT_TRUE(caja && esperarQue([caja] { return !caja->cargando(); }));
    return caja;
}

bool visible(const QWidget* padre, const QString& nombre) {
    auto* w = padre->findChild<QWidget*>(nombre);
    return w && !w->isHidden();
}

// Opens the amount dialog with a button, fills it and accepts it; waits for the page's operation to end.
void movimiento(PantallaCaja* caja, const QString& boton, const QString& monto, const QString& motivo) {
    QSignalSpy terminada(caja, &PantallaCaja::terminada);
    pulsar(caja, boton);
    auto* dialogo = dialogoAbierto<DialogoMonto>(caja);
    ASSERT_TRUE(dialogo);
    escribir(hijo<Campo>(dialogo, u"monto"_s), monto);
    escribir(hijo<Campo>(dialogo, u"motivo"_s), motivo);
    pulsar(dialogo, u"aceptar"_s);
    ASSERT_TRUE(esperarQue([&] { return terminada.count() > 0 && !caja->cargando(); }));
}

QString textoCorte(PantallaCaja* caja) {
    return textoDe(caja, u"corte"_s);
}

} // namespace

TEST(Caja, QuienVeQueBoton) {
    {
        TiendaCaja t(EntornoPrueba::kPinCajero);
        auto* caja = abrirDesdeMas(t);
        ASSERT_TRUE(caja);
        EXPECT_TRUE(visible(caja, u"imprimirCorte"_s));
        EXPECT_FALSE(visible(caja, u"entrada"_s));
        EXPECT_FALSE(visible(caja, u"retiro"_s));
        EXPECT_FALSE(visible(caja, u"cerrarCaja"_s));
    }
    TiendaCaja t;
    t.venta(2);
    auto* caja = abrirDesdeMas(t);
    ASSERT_TRUE(caja);
    for (const QString& boton : {u"imprimirCorte"_s, u"entrada"_s, u"retiro"_s, u"cerrarCaja"_s}) {
        EXPECT_TRUE(visible(caja, boton)) << boton.toStdString();
    }
    EXPECT_EQ(textoDe(caja, u"tituloCorte"_s), u"Corte X"_s);
    EXPECT_TRUE(textoCorte(caja).startsWith(u"Ventas: 1 por $64.00\n  efectivo: $64.00"_s))
        << textoCorte(caja).toStdString();
    EXPECT_TRUE(textoCorte(caja).endsWith(u"Efectivo esperado: $564.00"_s));
    capturar(&t.r->raiz, u"caja_ancha"_s);
    // Back closes the page.
    pulsar(caja, u"atras"_s);
    EXPECT_TRUE(esperarQue([&] { return !t.pagina<PantallaCaja>(); }));
}

TEST(Caja, EntradasYRetiros) {
    TiendaCaja t;
    auto* caja = abrirDesdeMas(t);
    ASSERT_TRUE(caja);
    EXPECT_TRUE(
        textoCorte(caja).endsWith(u"Fondo: $500.00, entradas: $0.00, retiros: $0.00\nEfectivo esperado: $500.00"_s));

    movimiento(caja, u"retiro"_s, u"100"_s, u"Pago al gas"_s);
    EXPECT_EQ(t.mensaje(), QString());
    EXPECT_TRUE(textoCorte(caja).endsWith(u"retiros: $100.00\nEfectivo esperado: $400.00"_s))
        << textoCorte(caja).toStdString();
    movimiento(caja, u"entrada"_s, u"$1,000.50"_s, u"Cambio"_s);
    EXPECT_TRUE(textoCorte(caja).endsWith(u"entradas: $1,000.50, retiros: $100.00\nEfectivo esperado: $1,400.50"_s))
        << textoCorte(caja).toStdString();

    // "Cancelar" records nothing.
    pulsar(caja, u"retiro"_s);
    auto* dialogo = dialogoAbierto<DialogoMonto>(caja);
    ASSERT_TRUE(dialogo);
    capturar(dialogo, u"caja_dialogo_monto"_s);
    escribir(hijo<Campo>(dialogo, u"monto"_s), u"50"_s);
    pulsar(dialogo, u"cancelar"_s);
    vaciarEventos();
    t.e.asentar();
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM movimientos_caja"_s), 2);
}

namespace {

QString barraDe(const QWidget* dialogo) {
    const auto* barra = dialogo->findChild<BarraMensajes*>(QString(), Qt::FindDirectChildrenOnly);
    return barra && barra->mostrando() ? barra->texto() : QString();
}

} // namespace

// The service's refusal of an entry or a withdrawal is said in the dialog, on its own message bar, however it was
// accepted: Return in «Monto», Return in «Motivo», or Return on «Aceptar». The dialog stays with what was typed and
// the keyboard where it was; nothing is recorded and the cut stays. Mended, the same key records it and closes the
// dialog; with no open shift, Esc closes it.
TEST(Caja, UnRechazoDelMovimientoSeDiceEnElDialogoYSeCorrige) {
    TiendaCaja t;
    auto* caja = abrirDesdeMas(t);
    ASSERT_TRUE(caja);
    struct Rechazo {
        QString boton, monto, motivo, mensaje;
        QString arreglo; // typed into «Motivo» (after Ctrl+A) or «Monto» to mend it; none: the shift is gone
    };
    const Rechazo rechazos[] = {
        {u"entrada"_s, u"0"_s, u"Cambio"_s, u"El monto debe ser positivo"_s, u"monto=150"_s},
        {u"retiro"_s, u"200"_s, QString(), u"Indica el motivo"_s, u"motivo=Pago al gas"_s},
        {u"retiro"_s, u"200"_s, u"   "_s, u"Indica el motivo"_s, u"motivo=Pago al gas"_s},
        {u"retiro"_s, u"200"_s, u"Pago al gas"_s, u"No hay un turno abierto: abre la caja primero"_s, QString()},
    };
    qint64 registrados = 0;
    for (const Rechazo& r : rechazos) {
        if (r.arreglo.isEmpty()) {
            // The shift closed behind the screen's back (another window, the server's cut).
            t.e.bd([&](Servicios& s) { s.caja.cerrar(t.dueno, 0); });
        }
        for (const QString& acepta : {u"monto"_s, u"motivo"_s, u"aceptar"_s}) {
            SCOPED_TRACE(r.boton.toStdString() + " «" + r.motivo.toStdString() + "» " + acepta.toStdString());
            QSignalSpy terminada(caja, &PantallaCaja::terminada);
            const QString corteAntes = textoCorte(caja);
            pulsar(caja, r.boton);
            QPointer<DialogoMonto> dialogo = dialogoAbierto<DialogoMonto>(caja);
            ASSERT_TRUE(dialogo);
            QApplication::setActiveWindow(dialogo);
            auto* monto = hijo<Campo>(dialogo, u"monto"_s);
            auto* motivo = hijo<Campo>(dialogo, u"motivo"_s);
            escribir(monto, r.monto);
            escribir(motivo, r.motivo);
            QWidget* tecla =
                acepta == u"aceptar"_s ? hijo<QWidget>(dialogo, acepta) : hijo<Campo>(dialogo, acepta)->edicion();
            tecla->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(esperarQue([&] { return tecla->hasFocus(); }));
            QTest::keyClick(tecla, Qt::Key_Return);
            ASSERT_TRUE(esperarQue([&] { return !dialogo || !dialogo->registrando(); }));
            vaciarEventos();
            ASSERT_TRUE(dialogo && dialogo->isVisible()) << "the dialog closed on a refusal";
            EXPECT_EQ(barraDe(dialogo).toStdString(), r.mensaje.toStdString());
            EXPECT_EQ(t.mensaje(), QString());
            EXPECT_EQ(monto->texto(), r.monto);
            EXPECT_EQ(motivo->texto(), r.motivo);
            EXPECT_EQ(dialogo->focusWidget(), tecla);
            EXPECT_EQ(terminada.count(), 0);
            t.e.asentar();
            EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM movimientos_caja"_s), registrados);
            if (acepta == u"motivo"_s && r.motivo.isEmpty()) {
                capturar(dialogo, u"caja_rechazo_motivo"_s);
            }
            if (r.arreglo.isEmpty()) {
                QTest::keyClick(tecla, Qt::Key_Escape);
                ASSERT_TRUE(esperarQue([&] { return !dialogo || !dialogo->isVisible(); }));
                EXPECT_EQ(terminada.count(), 1);
                continue;
            }
            // Mended, the same key records it: the dialog closes and the cut shows it.
            EXPECT_EQ(textoCorte(caja).toStdString(), corteAntes.toStdString());
            const QString campo = r.arreglo.section(u'=', 0, 0);
            QLineEdit* edicion = hijo<Campo>(dialogo, campo)->edicion();
            edicion->setFocus(Qt::TabFocusReason);
            QTest::keyClick(edicion, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edicion, r.arreglo.section(u'=', 1));
            tecla->setFocus(Qt::TabFocusReason);
            QTest::keyClick(tecla, Qt::Key_Return);
            ASSERT_TRUE(esperarQue([&] { return terminada.count() == 1 && !caja->cargando(); }));
            EXPECT_FALSE(dialogo && dialogo->isVisible());
            t.e.asentar();
            EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM movimientos_caja"_s), ++registrados);
            EXPECT_NE(textoCorte(caja), corteAntes);
            EXPECT_EQ(t.mensaje(), QString());
        }
    }
    t.e.asentar();
    EXPECT_EQ(registrados, 9);
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM movimientos_caja WHERE monto = 0 OR TRIM(motivo) = ''"_s), 0);
}

// An amount that is not money keeps the dialog open and says so under the amount, which takes the keyboard back,
// however it was accepted: Return in the amount of each of the three amount dialogs, Return in a reason, "Aceptar".
// The shift stays open and nothing is recorded.
TEST(Caja, UnMontoQueNoEsDineroDiceMontoInvalido) {
    TiendaCaja t;
    auto* caja = abrirDesdeMas(t);
    ASSERT_TRUE(caja);
    struct Caso {
        QString boton;
        QString acepta; // the field Return is pressed in, or the button pressed
    };
    for (const Caso& c :
         {Caso{u"cerrarCaja"_s, u"monto"_s}, Caso{u"entrada"_s, u"monto"_s}, Caso{u"retiro"_s, u"monto"_s},
          Caso{u"entrada"_s, u"motivo"_s}, Caso{u"retiro"_s, u"aceptar"_s}}) {
        SCOPED_TRACE(c.boton.toStdString());
        SCOPED_TRACE(c.acepta.toStdString());
        pulsar(caja, c.boton);
        auto* dialogo = dialogoAbierto<DialogoMonto>(caja);
        ASSERT_TRUE(dialogo);
        auto* monto = hijo<Campo>(dialogo, u"monto"_s);
        escribir(monto, u"abc"_s);
        if (auto* motivo = dialogo->findChild<Campo*>(u"motivo"_s)) {
            escribir(motivo, u"Cambio"_s);
        }
        if (auto* campoAcepta = dialogo->findChild<Campo*>(c.acepta)) {
            QTest::keyClick(campoAcepta->edicion(), Qt::Key_Return);
        } else {
            pulsar(dialogo, c.acepta);
        }
        vaciarEventos();
        EXPECT_TRUE(dialogo->isVisible());
        EXPECT_EQ(errorDe(monto).toStdString(), "Monto inválido");
        EXPECT_EQ(dialogo->focusWidget(), monto->edicion());
        if (c.boton == u"cerrarCaja"_s) {
            capturar(dialogo, u"caja_monto_invalido"_s);
        }
        // Mended, the sentence goes.
        QTest::keyClick(monto->edicion(), Qt::Key_Backspace);
        EXPECT_EQ(errorDe(monto), QString());
        pulsar(dialogo, u"cancelar"_s);
        vaciarEventos();
    }
    t.e.asentar();
    EXPECT_TRUE(t.e.estado().turno());
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM movimientos_caja"_s), 0);
}

// A code scanned into the amount is refused there: its Enter accepts nothing, and the amount is as it was. A
// person's Return then records the withdrawal.
TEST(Caja, UnEscaneoEnElMontoNoAcepta) {
    TiendaCaja t;
    auto* caja = abrirDesdeMas(t);
    ASSERT_TRUE(caja);
    QSignalSpy terminada(caja, &PantallaCaja::terminada);
    pulsar(caja, u"retiro"_s);
    QPointer<DialogoMonto> dialogo = dialogoAbierto<DialogoMonto>(caja);
    ASSERT_TRUE(dialogo);
    QApplication::setActiveWindow(dialogo);
    auto* monto = hijo<Campo>(dialogo, u"monto"_s);
    escribir(hijo<Campo>(dialogo, u"motivo"_s), u"Pago al gas"_s);
    escribir(monto, u"100"_s);
    monto->edicion()->setFocus();
    ASSERT_TRUE(esperarQue([&] { return monto->edicion()->hasFocus(); }));
    TeclasConTiempo teclas;
    teclas.escanear(u"7501000000017"_s);
    vaciarEventos();
    ASSERT_TRUE(dialogo && dialogo->isVisible());
    EXPECT_EQ(monto->texto(), u"100"_s);
    EXPECT_TRUE(errorDe(monto).contains(u"7501000000017"_s)) << errorDe(monto).toStdString();
    t.e.asentar();
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM movimientos_caja"_s), 0);

    teclas.tecla(Qt::Key_Return, u"\r"_s, 400);
    ASSERT_TRUE(esperarQue([&] { return terminada.count() > 0 && !caja->cargando(); }));
    EXPECT_FALSE(dialogo && dialogo->isVisible());
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM movimientos_caja WHERE tipo = 'retiro' AND monto = 10000"_s), 1);
}

// While the service records a movement the dialog says «Registrando…» and «Aceptar» is disabled: a second Return a
// few ms after the first records nothing more, and Esc says that the movement is being recorded instead of hiding
// it. The answer closes the dialog, with one movement recorded.
TEST(Caja, ElDialogoDelMontoDiceQueRegistraYUnaSegundaTeclaNoRegistraOtraVez) {
    TiendaCaja t;
    auto* caja = abrirDesdeMas(t);
    ASSERT_TRUE(caja);
    QSignalSpy terminada(caja, &PantallaCaja::terminada);
    pulsar(caja, u"entrada"_s);
    QPointer<DialogoMonto> dialogo = dialogoAbierto<DialogoMonto>(caja);
    ASSERT_TRUE(dialogo);
    QApplication::setActiveWindow(dialogo);
    escribir(hijo<Campo>(dialogo, u"monto"_s), u"150"_s);
    escribir(hijo<Campo>(dialogo, u"motivo"_s), u"Cambio"_s);
    QLineEdit* motivo = hijo<Campo>(dialogo, u"motivo"_s)->edicion();
    motivo->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(esperarQue([&] { return motivo->hasFocus(); }));
    // The database's thread is busy until the test lets it go: the movement waits behind it.
    QSemaphore suelta;
    t.e.estado().bd([&suelta](Servicios&) { suelta.acquire(); });
    auto soltarAlFinal = qScopeGuard([&suelta] { suelta.release(); });
    TeclasConTiempo teclas;
    teclas.tecla(Qt::Key_Return, u"\r"_s, 400);
    teclas.tecla(Qt::Key_Return, u"\r"_s, 4);
    vaciarEventos();
    ASSERT_TRUE(dialogo && dialogo->registrando());
    EXPECT_FALSE(hijo<QPushButton>(dialogo, u"aceptar"_s)->isEnabled());
    EXPECT_EQ(barraDe(dialogo).toStdString(), "Registrando…");
    capturar(dialogo, u"caja_dialogo_registrando"_s);
    teclas.tecla(Qt::Key_Escape, QString(), 300);
    vaciarEventos();
    ASSERT_TRUE(dialogo && dialogo->isVisible());
    EXPECT_EQ(barraDe(dialogo).toStdString(),
              "El movimiento se está registrando: la ventana se cierra sola al terminar");
    EXPECT_EQ(terminada.count(), 0);
    capturar(dialogo, u"caja_dialogo_registrando_esc"_s);
    soltarAlFinal.dismiss();
    suelta.release();
    ASSERT_TRUE(esperarQue([&] { return terminada.count() == 1 && !caja->cargando(); }));
    EXPECT_FALSE(dialogo && dialogo->isVisible());
    t.e.asentar();
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM movimientos_caja WHERE tipo = 'entrada' AND monto = 15000"_s), 1);
    EXPECT_TRUE(textoCorte(caja).contains(u"entradas: $150.00"_s)) << textoCorte(caja).toStdString();
}

// A failure thrown before the service answers becomes the dialog's sentence: the dialog stays usable, accepts again
// once mended and closes with Esc.
TEST(Caja, UnFalloAntesDeLaRespuestaSeDiceYElDialogoSigueUsable) {
    QWidget ventana;
    ventana.resize(480, 360);
    ventana.show();
    std::optional<DialogoMonto::Resultado> resultado;
    auto* dialogo = new DialogoMonto(&ventana, u"Entrada de efectivo"_s, true,
                                     [&resultado](DialogoMonto::Resultado r) { resultado = std::move(r); });
    int intentos = 0;
    dialogo->registrarAntesDeCerrar([&intentos](qint64, const QString&) -> QFuture<void> {
        ++intentos;
        throw ErrorEstado(u"No hay un turno abierto: abre la caja primero"_s);
    });
    dialogo->open();
    QApplication::setActiveWindow(dialogo);
    escribir(hijo<Campo>(dialogo, u"monto"_s), u"150"_s);
    escribir(hijo<Campo>(dialogo, u"motivo"_s), u"Cambio"_s);
    QLineEdit* monto = hijo<Campo>(dialogo, u"monto"_s)->edicion();
    monto->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(esperarQue([&] { return monto->hasFocus(); }));
    QTest::keyClick(monto, Qt::Key_Return);
    vaciarEventos();
    EXPECT_EQ(intentos, 1);
    EXPECT_EQ(barraDe(dialogo).toStdString(), "No hay un turno abierto: abre la caja primero");
    EXPECT_FALSE(dialogo->registrando());
    EXPECT_TRUE(hijo<QPushButton>(dialogo, u"aceptar"_s)->isEnabled());
    EXPECT_TRUE(monto->hasFocus());
    // It accepts again (and says it again), and Esc closes it with nothing.
    pulsar(dialogo, u"aceptar"_s);
    vaciarEventos();
    EXPECT_EQ(intentos, 2);
    QTest::keyClick(monto, Qt::Key_Escape);
    ASSERT_TRUE(esperarQue([&] { return resultado.has_value(); }));
    EXPECT_FALSE(*resultado);
}

TEST(Caja, ImprimirCorteX) {
    TiendaCaja t;
    auto* caja = abrirDesdeMas(t);
    ASSERT_TRUE(caja);
    QSignalSpy terminada(caja, &PantallaCaja::terminada);
    pulsar(caja, u"imprimirCorte"_s);
    ASSERT_TRUE(esperarQue([&] { return terminada.count() == 1; }));
    EXPECT_EQ(t.mensaje(),
              u"No se pudo imprimir: no hay impresora configurada (Más › Configuración › Ticket y hardware)"_s);

    t.impresoraArchivo();
    pulsar(caja, u"imprimirCorte"_s);
    ASSERT_TRUE(esperarQue([&] { return terminada.count() == 2; }));
    const QByteArray impreso = t.impreso();
    EXPECT_TRUE(impreso.contains("Efectivo esperado")) << impreso.toStdString();
    // The cut never opens the drawer.
    EXPECT_FALSE(impreso.contains(QByteArray("\x1bp", 2)));
}

TEST(Caja, CerrarConCorteZ) {
    TiendaCaja t;
    t.impresoraArchivo();
    auto* caja = abrirDesdeMas(t);
    ASSERT_TRUE(caja);

    // "Cancelar" leaves the shift open.
    pulsar(caja, u"cerrarCaja"_s);
    auto* dialogo = dialogoAbierto<DialogoMonto>(caja);
    ASSERT_TRUE(dialogo);
    EXPECT_EQ(dialogo->windowTitle(), u"Efectivo contado en el cajón"_s);
    EXPECT_FALSE(dialogo->findChild<Campo*>(u"motivo"_s));
    pulsar(dialogo, u"cancelar"_s);
    vaciarEventos();
    t.e.asentar();
    EXPECT_TRUE(t.e.estado().turno());
    EXPECT_FALSE(QFile::exists(t.archivo));

    // Counted 0 when $500.00 are expected; the Z cut is printed before its dialog shows.
    bool impresoAntes = false;
    pulsar(caja, u"cerrarCaja"_s);
    dialogo = dialogoAbierto<DialogoMonto>(caja);
    ASSERT_TRUE(dialogo);
    escribir(hijo<Campo>(dialogo, u"monto"_s), u"0"_s);
    QTest::keyClick(hijo<Campo>(dialogo, u"monto"_s)->edicion(), Qt::Key_Return);
    ASSERT_TRUE(esperarQue([&] {
        const bool hay = !Confirmacion::registradas().isEmpty() || dialogoAbierto<Confirmacion>(&t.r->raiz);
        if (hay && !impresoAntes) {
            impresoAntes = t.impreso().contains("Efectivo esperado");
        }
        return hay;
    }));
    EXPECT_TRUE(impresoAntes);
    auto* corteZ = dialogoAbierto<Confirmacion>(&t.r->raiz);
    ASSERT_TRUE(corteZ);
    EXPECT_EQ(corteZ->windowTitle(), u"Corte Z"_s);
    const QString texto = Confirmacion::registradas().last().texto;
    EXPECT_TRUE(texto.endsWith(u"Efectivo esperado: $500.00\nContado: $0.00\nDiferencia: -$500.00"_s))
        << texto.toStdString();
    EXPECT_EQ(Confirmacion::registradas().last().accion, u"Listo"_s);
    capturar(corteZ, u"caja_corte_z"_s);
    EXPECT_EQ(t.contar(u"SELECT diferencia FROM turnos"_s), -50000);
    EXPECT_FALSE(t.e.estado().turno());

    // After "Listo" the open-shift screen shows.
    pulsar(corteZ, u"aceptar"_s);
    EXPECT_TRUE(esperarQue([&] { return !t.pagina<PantallaCaja>(); }));
    EXPECT_TRUE(qobject_cast<PantallaAbrirCaja*>(t.r->pantalla()));
}

namespace {

// Closes the shift from the cash screen with the cash counted, and waits until the screen is gone.
void cerrarCon(TiendaCaja& t, const QString& contado) {
    auto* caja = abrirDesdeMas(t);
    ASSERT_TRUE(caja);
    Confirmacion::siguienteRespuesta(true);
    pulsar(caja, u"cerrarCaja"_s);
    auto* dialogo = dialogoAbierto<DialogoMonto>(caja);
    ASSERT_TRUE(dialogo);
    escribir(hijo<Campo>(dialogo, u"monto"_s), contado);
    pulsar(dialogo, u"aceptar"_s);
    ASSERT_TRUE(esperarQue([&] { return !t.pagina<PantallaCaja>(); }));
}

} // namespace

TEST(Caja, SinImpresoraElCorteZSaleEnseguida) {
    TiendaCaja t;
    cerrarCon(t, u"520"_s);
    ASSERT_EQ(Confirmacion::registradas().size(), 1);
    EXPECT_TRUE(Confirmacion::registradas()[0].texto.endsWith(u"Contado: $520.00\nDiferencia: $20.00"_s));
    EXPECT_EQ(t.mensaje(), QString());
    EXPECT_TRUE(esperarQue([&] { return qobject_cast<PantallaAbrirCaja*>(t.r->pantalla()); }));
}

TEST(Caja, UnCorteQueNoSeLeeMuestraPorQue) {
    TiendaCaja t;
    // The shift is closed behind the screen's back: the cut cannot be read.
    t.e.bd([&](Servicios& s) { s.caja.cerrar(t.dueno, 0); });
    auto* caja = new PantallaCaja(t.e.estado());
    ASSERT_TRUE(abrirPagina(t.r->pantalla(), caja));
    ASSERT_TRUE(esperarQue([caja] { return !caja->cargando(); }));
    EXPECT_TRUE(visible(caja, u"errorCorte"_s));
    EXPECT_EQ(textoDe(caja, u"errorCorte"_s), u"No hay un turno abierto: abre la caja primero"_s);
    EXPECT_FALSE(visible(caja, u"tarjetaCorte"_s));
    // The buttons still answer.
    QSignalSpy terminada(caja, &PantallaCaja::terminada);
    pulsar(caja, u"imprimirCorte"_s);
    ASSERT_TRUE(esperarQue([&] { return terminada.count() == 1; }));
    EXPECT_EQ(t.mensaje(), u"No hay un turno abierto: abre la caja primero"_s);
    capturar(&t.r->raiz, u"caja_error"_s);
}

// A message of two lines under «Motivo» (a scan refused there) makes the amount dialog taller: it lies under the
// field's edge, whole, above the buttons, at 500 px and at full width.
TEST(Caja, UnAvisoBajoElMotivoNoTapaElCampo) {
    for (const int ancho : {500, 1280}) {
        SCOPED_TRACE(ancho);
        TiendaCaja t(EntornoPrueba::kPinDueno, ancho, 720);
        auto* caja = abrirDesdeMas(t);
        ASSERT_TRUE(caja);
        pulsar(caja, u"entrada"_s);
        auto* dialogo = dialogoAbierto<DialogoMonto>(caja);
        ASSERT_TRUE(dialogo);
        escribir(hijo<Campo>(dialogo, u"monto"_s), u"50"_s);
        auto* motivo = hijo<Campo>(dialogo, u"motivo"_s);
        vaciarEventos();
        const int alto = dialogo->height();
        motivo->ponerError(u"«Motivo» no acepta códigos de barras: se dejó como estaba"_s);
        vaciarEventos();
        capturar(dialogo, u"caja_aviso_motivo_"_s + QString::number(ancho));
        const auto enDialogo = [dialogo](const QWidget* w) { return QRect(w->mapTo(dialogo, QPoint()), w->size()); };
        auto* error = hijo<QLabel>(motivo, u"error"_s);
        ASSERT_TRUE(error->isVisible());
        EXPECT_GE(error->height(), error->heightForWidth(error->width()));
        EXPECT_GE(error->heightForWidth(error->width()), 2 * error->fontMetrics().lineSpacing()); // two lines here
        EXPECT_FALSE(enDialogo(error).intersects(enDialogo(motivo->edicion())));
        EXPECT_GT(enDialogo(error).top(), enDialogo(motivo->edicion()).bottom());
        EXPECT_LT(enDialogo(error).bottom(), enDialogo(hijo<QWidget>(dialogo, u"aceptar"_s)).top());
        EXPECT_LE(enDialogo(error).bottom(), dialogo->height() - 1);
        // Typing clears the message, and the dialog gives back the room it took.
        QTest::keyClicks(motivo->edicion(), u"Cambio"_s);
        vaciarEventos();
        EXPECT_FALSE(error->isVisible());
        EXPECT_EQ(dialogo->height(), alto);
        pulsar(dialogo, u"cancelar"_s);
        vaciarEventos();
    }
}

TEST(Caja, LosBotonesSeAcomodanEnVentanaAngosta) {
    for (const int ancho : {599, 500, 1280}) {
        SCOPED_TRACE(ancho);
        TiendaCaja t(EntornoPrueba::kPinDueno, ancho, 720);
        auto* caja = abrirDesdeMas(t);
        ASSERT_TRUE(caja);
        vaciarEventos();
        const auto* imprimir = hijo<QWidget>(caja, u"imprimirCorte"_s);
        const auto* cerrar = hijo<QWidget>(caja, u"cerrarCaja"_s);
        const bool enVariasFilas = cerrar->mapTo(caja, QPoint()).y() > imprimir->mapTo(caja, QPoint()).y();
        EXPECT_EQ(enVariasFilas, ancho < 600);
        // Every button stays inside the window.
        for (const QString& nombre : {u"imprimirCorte"_s, u"entrada"_s, u"retiro"_s, u"cerrarCaja"_s}) {
            const auto* b = hijo<QWidget>(caja, nombre);
            EXPECT_LE(b->mapTo(caja, QPoint(b->width(), 0)).x(), caja->width()) << nombre.toStdString();
        }
        capturar(&t.r->raiz, u"caja_"_s + QString::number(ancho));
    }
}

// A printer that refuses the connection, or a network printer stored without a host or with a port no printer has
// (it cannot even be made): the close is stored, the bar says why nothing printed, and "Corte Z" follows.
TEST(Caja, UnaImpresoraQueFallaNoDetieneElCierre) {
    for (const auto& [destino, mensaje] :
         {std::pair{u"127.0.0.1:1"_s, QString()}, // a closed port: refused at once
          std::pair{u":9100"_s, u"Falta la dirección de la impresora"_s},
          std::pair{u"127.0.0.1:70000"_s, u"el puerto de la impresora debe estar entre 1 y 65535"_s}}) {
        SCOPED_TRACE(destino.toStdString());
        TiendaCaja t;
        guardarImpresoraDeRed(t.e, destino);
        cerrarCon(t, u"500"_s);
        EXPECT_TRUE(t.mensaje().startsWith(u"No se pudo imprimir: "_s + mensaje)) << t.mensaje().toStdString();
        ASSERT_EQ(Confirmacion::registradas().size(), 1);
        EXPECT_EQ(Confirmacion::registradas()[0].titulo, u"Corte Z"_s);
        EXPECT_FALSE(t.e.estado().turno());
    }
}

// A scan's message goes with the screen it was made on: on «Abrir cajón» of «Más» it shows, and Return on «Caja y
// corte» leaves it behind with «Más»; one made on the cash page goes when Esc leaves the page.
TEST(Caja, ElMensajeDeUnaPantallaSeVaAlDejarla) {
    TiendaCaja t;
    auto* principal = qobject_cast<PantallaPrincipal*>(t.r->pantalla());
    ASSERT_TRUE(principal);
    principal->ir(static_cast<int>(principal->nombresSecciones().size()) - 1);
    QWidget* mas = principal->pantallaActual();
    TeclasConTiempo teclas;
    QWidget* cajon = hijo(mas, u"entrada_abrirCajon"_s);
    ASSERT_TRUE(cajon);
    cajon->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(esperarQue([&] { return cajon->hasFocus(); }));
    teclas.escanear(u"7501055300079"_s);
    vaciarEventos();
    ASSERT_EQ(t.mensaje().toStdString(),
              "«Abrir cajón» no acepta códigos de barras: se ignoró el código 7501055300079");

    QWidget* caja = hijo(mas, u"entrada_caja"_s);
    caja->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(esperarQue([&] { return caja->hasFocus(); }));
    teclas.tecla(Qt::Key_Return, u"\r"_s, 1000);
    auto* pagina = t.pagina<PantallaCaja>();
    ASSERT_TRUE(pagina);
    EXPECT_EQ(t.mensaje().toStdString(), "");

    ASSERT_TRUE(
        esperarQue([&] { return QApplication::focusWidget() && pagina->isAncestorOf(QApplication::focusWidget()); }));
    teclas.escanear(u"7501055300079"_s);
    vaciarEventos();
    ASSERT_FALSE(t.mensaje().isEmpty());
    teclas.tecla(Qt::Key_Escape, QString(), 1000);
    ASSERT_TRUE(esperarQue([&] { return t.pagina<PantallaCaja>() == nullptr; }));
    EXPECT_EQ(t.mensaje().toStdString(), "");
}
