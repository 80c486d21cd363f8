/*
 * Exercises the helpers that screens share: delivery of a future's result to a receiver, steps
 * chained onto futures, the message bar, the error sentences, the confirmation boxes and the
 * adapter over a runner's C function table. Callbacks write into locals of the test, which then
 * turns the event loop until the value shows up, or drains it to prove that nothing came. Errors
 * thrown in callbacks pass through the same sentences that the error tests pin down, and end on
 * the message bar. The confirmation tests share a static record of boxes asked and a queue of
 * prepared answers, so each begins by clearing that record.
 */
#include "entorno_prueba.h"

#include "sync/errores_sync.h"
#include "tickets/impresora.h"
#include "widgets/confirmacion.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/mensajes.h"
#include "widgets/plataforma.h"

#include "quorvel_app.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>
#include <vector>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

TEST(Entregar, ElResultadoLlegaDespuesYEnElHiloDeLaInterfaz) {
    QWidget pantalla;
    std::optional<int> recibido;
    QThread* hilo = nullptr;
    auto promesa = nuevaPromesa<int>();
    // The join below ends the promise before entregar attaches to it, which fixes the order this
    // test is about; the race between the two has a test of its own.
    std::thread trabajador([promesa] { cumplir(*promesa, 42); });
    trabajador.join();
    // Already finished: still delivered later, from the event loop.
    entregar(
        promesa->future(), &pantalla,
        [&](int v) {
            recibido = v;
            hilo = QThread::currentThread();
        },
        [](std::exception_ptr) { ADD_FAILURE() << "falló"; });
    // No event has been processed since the call, so an empty value here proves that a finished
    // future is not delivered from inside entregar. A caller can go on setting up its state after
    // the call.
    EXPECT_FALSE(recibido);
    EXPECT_TRUE(esperarQue([&] { return recibido.has_value(); }));
    EXPECT_EQ(recibido, 42);
    EXPECT_EQ(hilo, QApplication::instance()->thread());
}

// One flag serves all four callbacks, so a delivery on either path, with a value, without one or
// with an error, fails the test.
TEST(Entregar, UnaPantallaQueYaNoExisteNoRecibeNada) {
    bool llamado = false;
    auto promesa = nuevaPromesa<QString>();
    // Held by a raw pointer because the test itself must end the receiver between attaching the
    // callbacks and finishing the promises.
    auto* pantalla = new QWidget;
    entregar(
        promesa->future(), pantalla, [&](QString) { llamado = true; }, [&](std::exception_ptr) { llamado = true; });
    auto fallida = nuevaPromesa<void>();
    entregar(
        fallida->future(), pantalla, [&] { llamado = true; }, [&](std::exception_ptr) { llamado = true; });
    delete pantalla;
    // Results arrive after the screen died, from another thread: dropped, and no assertion in a debug build.
    std::thread([promesa, fallida] {
        cumplir(*promesa, QStringLiteral("tarde"));
        rechazar(*fallida, std::make_exception_ptr(ErrorEstado(QStringLiteral("x"))));
    }).join();
    // Anything the worker queued runs here, while the flag is still in scope; without this the
    // check below could pass merely because the event had not been handled yet.
    vaciarEventos();
    EXPECT_FALSE(llamado);
}

TEST(Entregar, UnFalloLlegaConSuErrorYUnaCancelacionNoLlega) {
    QObject receptor;
    QString texto;
    entregar(
        fallido<int>(ErrorEstado(QStringLiteral("No hay un turno abierto: abre la caja primero"))), &receptor,
        [](int) { ADD_FAILURE() << "sin error"; }, [&](std::exception_ptr e) { texto = mensajeError(e); });
    bool llamado = false;
    {
        // Its own block, so the promise is gone before the checks: a cancelled future must stay
        // silent even after its producer has been destroyed.
        QPromise<void> cancelada;
        cancelada.start();
        entregar(
            cancelada.future(), &receptor, [&] { llamado = true; }, [&](std::exception_ptr) { llamado = true; });
        // The cancellation goes through another QFuture taken from the promise; futures of one
        // promise share their state, so the one given to entregar sees it too. The finish that
        // follows ends the future as cancelled, with neither a value nor an error.
        cancelada.future().cancel();
        cancelada.finish();
    }
    EXPECT_TRUE(esperarQue([&] { return !texto.isEmpty(); }));
    EXPECT_EQ(texto, QStringLiteral("No hay un turno abierto: abre la caja primero"));
    // The wait above ends as soon as the error's text arrives. Draining the rest gives a wrongly
    // delivered cancellation its chance to set the flag.
    vaciarEventos();
    EXPECT_FALSE(llamado);
}

// What a continuation lets out never reaches the event loop: it becomes its sentence on the message bar of the
// receptor's window, from the success path and from the failure path alike, and later deliveries still arrive.
// Futures finishing on workers while their continuations are attached: each result arrives once, none is lost, and
// the chained step of continuar sees its own future's end. (Qt's own continuations run twice here and crash.)
TEST(Entregar, FuturosQueTerminanMientrasSeEncadenanLleganUnaVez) {
    // Declared before the futures' callbacks that refer to it, and emptied with waitForDone before
    // the locals go: the chained step starts new work in this pool.
    QThreadPool trabajadores;
    trabajadores.setMaxThreadCount(4);
    QObject receptor;
    constexpr int kVeces = 4000;
    // One counter per value. A lost result leaves a 0 and a repeated one a 2, so counting the
    // entries equal to 1 catches both, where a plain total could let one cancel the other out.
    std::vector<int> llegadas(kVeces, 0);
    // A plain int, like the counters above, because the callbacks that raise them run on the
    // receiver's thread, not on the workers.
    int pasos = 0;
    for (int i = 0; i < kVeces; ++i) {
        auto promesa = nuevaPromesa<int>();
        // Started before the continuation is attached, so the worker may finish before, during or
        // after the attaching. The many rounds make these orders likely to occur.
        trabajadores.start([promesa, i] { cumplir(*promesa, i); });
        // Even values are delivered directly and odd ones go through a chained step, so both ways
        // are mixed on the same four workers.
        if (i % 2 == 0) {
            entregar(
                promesa->future(), &receptor, [&](int n) { ++llegadas[n]; }, [](std::exception_ptr) {});
        } else {
            // The step answers with the future of a second job. The value must cross two workers
            // and two attachments: for i = 7 the first job gives 7, the step passes it on as n,
            // and llegadas[7] rises when the second job ends.
            auto encadenado = continuar(promesa->future(), &receptor, [&trabajadores](int n) {
                auto interna = nuevaPromesa<int>();
                trabajadores.start([interna, n] { cumplir(*interna, n); });
                return interna->future();
            });
            entregar(
                encadenado, &receptor,
                [&](int n) {
                    ++llegadas[n];
                    ++pasos;
                },
                [](std::exception_ptr) {});
        }
    }
    // Turns the event loop while it waits, for at most 60 s; blocking this thread instead would
    // keep the deliveries from running.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::count(llegadas.begin(), llegadas.end(), 1) == kVeces; }, 60000));
    // The condition above can hold just before a duplicate arrives. Letting the workers end and
    // then draining the events brings any such duplicate in before the second count.
    trabajadores.waitForDone();
    vaciarEventos();
    EXPECT_EQ(std::count(llegadas.begin(), llegadas.end(), 1), kVeces);
    // Half of the 4000 rounds are odd, so 2000 chained deliveries are expected.
    EXPECT_EQ(pasos, kVeces / 2);
}

TEST(Entregar, LoQueEscapaDeUnaContinuacionVaALaBarraDeMensajes) {
    QWidget ventana;
    ventana.resize(640, 480);
    // The receiver and the bar are siblings under one window: the message has to be found through
    // the receiver's window, since the receiver has no bar of its own.
    auto* pantalla = new QWidget(&ventana);
    auto* barra = new BarraMensajes(&ventana);
    ventana.show();
    entregar(
        listo(1), pantalla, [](int) { throw ErrorImpresion(QStringLiteral("sin papel")); },
        [](std::exception_ptr) { ADD_FAILURE() << "sin fallo"; });
    // A fatal check: with no message showing, comparing its text would only add a misleading
    // second failure.
    ASSERT_TRUE(esperarQue([&] { return barra->mostrando(); }));
    EXPECT_EQ(barra->texto(), QStringLiteral("No se pudo imprimir: sin papel"));

    // Without hiding the first message, the next wait would be met at once by the old one and the
    // text would be compared too early.
    barra->ocultar();
    entregar(
        fallido<void>(ErrorEstado(QStringLiteral("antes"))), pantalla, [] { ADD_FAILURE() << "sin error"; },
        [](std::exception_ptr) { throw ErrorArgumento(QStringLiteral("Escribe el código")); });
    ASSERT_TRUE(esperarQue([&] { return barra->mostrando(); }));
    EXPECT_EQ(barra->texto(), QStringLiteral("Escribe el código"));

    // Two callbacks have thrown by now; this third, ordinary delivery shows that the event loop
    // and the receiver still work.
    bool siguio = false;
    entregar(
        listo(), pantalla, [&] { siguio = true; }, [](std::exception_ptr) {});
    EXPECT_TRUE(esperarQue([&] { return siguio; }));
}

// A message with an action stays until closed, but only on the screen it came from: hiding or closing that screen
// takes it away, as it takes a plain message away before its time. From a screen already gone, the message shows for
// its time, without the action.
TEST(BarraMensajes, UnAvisoConAccionNoSigueAOtraPantalla) {
    QWidget ventana;
    ventana.resize(640, 480);
    auto* reportes = new QWidget(&ventana);
    auto* barra = new BarraMensajes(&ventana);
    ventana.show();
    // Builds a new action for each message. Its handler is empty because the test looks at how
    // long the message lives, not at what the button does.
    const auto copiar = [] { return AccionMensaje{QStringLiteral("Copiar"), [] {}}; };

    ASSERT_TRUE(mostrarMensaje(reportes, QStringLiteral("Guardado en /tmp/a.csv"), kDuracionExportar, copiar()));
    EXPECT_TRUE(barra->mostrando());
    // A duration was passed, yet none is in force: the action takes precedence, so the message has
    // no time limit.
    EXPECT_EQ(barra->duracion(), std::nullopt);
    reportes->hide();
    EXPECT_FALSE(barra->mostrando());

    // The screen must be visible again before the next message, or the message would be treated as
    // coming from a screen already gone and lose its action.
    reportes->show();
    mostrarMensaje(reportes, QStringLiteral("Guardado en /tmp/a.csv"), kDuracionExportar, copiar());
    delete reportes;
    EXPECT_FALSE(barra->mostrando());

    auto* otra = new QWidget(&ventana);
    otra->show();
    // No action here: this covers the plain message, which must also go when its screen hides,
    // before its time runs out.
    mostrarMensaje(otra, QStringLiteral("Configuración guardada"));
    otra->hide();
    EXPECT_FALSE(barra->mostrando());
    mostrarMensaje(otra, QStringLiteral("Guardado en /tmp/b.csv"), kDuracionExportar, copiar());
    EXPECT_TRUE(barra->mostrando());
    EXPECT_EQ(barra->duracion(), kDuracionExportar);
    // The button is looked up by object name and must exist even when the message has no action;
    // it is then hidden, not absent.
    EXPECT_FALSE(barra->findChild<QWidget*>(QStringLiteral("accionMensaje"))->isVisible());
}

// A dialog nearly as tall as its window (600 px in 640) shows a message in the band at its foot and stays inside its
// window with it: it grows as far as the window lets it and its content gives up the rest, whether it holds a list
// that can shrink or rows that fill it exactly; the message covers none of its buttons. When the message goes (also
// after another replaced it), the dialog is back to its own size and place.
TEST(BarraMensajes, UnDialogoAltoEnUnaVentanaBajaQuedaDentroYVuelveASuMedida) {
    for (const bool conLista : {true, false}) {
        SCOPED_TRACE(conLista ? "una lista" : "filas a su medida");
        QWidget ventana;
        ventana.setGeometry(100, 80, 500, 640);
        ventana.show();
        auto* dialogo = new QDialog(&ventana);
        // The close at the end of each round schedules the dialog's deletion, so the raw pointers
        // to it and its children must not be used after that.
        dialogo->setAttribute(Qt::WA_DeleteOnClose);
        auto* capa = new QVBoxLayout(dialogo);
        capa->addWidget(new QLabel(u"Lotes de Amoxicilina 500 mg"_s));
        QWidget* cuerpo = nullptr;
        if (conLista) {
            auto* lista = new QListWidget;
            for (int i = 1; i <= 30; ++i) {
                lista->addItem(u"L-"_s + QString::number(i));
            }
            cuerpo = lista;
        } else {
            cuerpo = new QLabel(u"Existencia por lote"_s);
            // An explicit minimum of 1 replaces the label's own size hint in the layout's sum. The
            // calculation further down relies on it, taking exactly that one pixel back out.
            cuerpo->setMinimumHeight(1);
        }
        capa->addWidget(cuerpo, 1);
        auto* botones = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        capa->addWidget(botones);
        // The current total counts the body as 1 px, so the rest needs total - 1. If the total is
        // 90, the rest is 89, the body gets 600 - 90 + 1 = 511, and 89 + 511 gives 600.
        if (!conLista) {
            // As tall as what it holds: no pixel of it can be given up.
            cuerpo->setMinimumHeight(600 - capa->totalMinimumSize().height() + 1);
            ASSERT_EQ(capa->totalMinimumSize().height(), 600);
        }
        dialogo->resize(420, 600);
        // Screen coordinates, as for the window, which spans 640 px from y = 80. The dialog's
        // content spans 600 px from y = 100, so 20 px remain above and 20 below, and less once a
        // frame is counted.
        dialogo->move(140, 100);
        dialogo->open();
        vaciarEventos();
        // Taken after the events have settled, since it is the size and place that the dialog must
        // return to at the end.
        const QRect antes = dialogo->geometry();
        ASSERT_EQ(antes.height(), 600);
        auto* barra = new BarraMensajes(dialogo);
        // The second text replaces the first without hiding the bar in between. The dialog must
        // therefore remember its size from before the first message, not the size it had when the
        // second one came.
        for (const QString& texto :
             {u"«Lotes» no acepta códigos de barras: se ignoró el código 7501055363018"_s,
              u"No se pudo leer la báscula: el puerto serie no contesta; revisa el cable y la velocidad"_s}) {
            SCOPED_TRACE(texto.toStdString());
            barra->mostrar(texto);
            vaciarEventos();
            ASSERT_TRUE(barra->isVisible());
            // The frame is included, so a title bar pushed out of the window counts as a failure
            // too.
            EXPECT_TRUE(ventana.geometry().contains(dialogo->frameGeometry()))
                << "dialog " << dialogo->frameGeometry().top() << "–" << dialogo->frameGeometry().bottom()
                << ", window " << ventana.geometry().top() << "–" << ventana.geometry().bottom();
            EXPECT_TRUE(dialogo->rect().contains(barra->geometry()));
            EXPECT_EQ(dialogo->width(), antes.width());
            for (QAbstractButton* b : botones->buttons()) {
                // A button's own position is relative to the button box, whereas the bar's is
                // relative to the dialog; mapping puts both rectangles in the same coordinates
                // before they are compared.
                const QRect donde(b->mapTo(dialogo, QPoint(0, 0)), b->size());
                EXPECT_FALSE(barra->geometry().intersects(donde)) << b->text().toStdString();
                EXPECT_TRUE(dialogo->rect().contains(donde)) << b->text().toStdString();
            }
        }
        barra->ocultar();
        vaciarEventos();
        EXPECT_EQ(dialogo->geometry(), antes);
        // Its layout is its own again: content that grows makes it grow.
        cuerpo->setMinimumHeight(cuerpo->minimumHeight() + 10);
        vaciarEventos();
        // With the rows that fill the dialog, the minimum goes from 600 to 610, so a dialog still
        // held at its restored height would fail here.
        EXPECT_GE(dialogo->height(), capa->totalMinimumSize().height());
        dialogo->close();
    }
}

TEST(Continuar, ElPasoSigueEnLaInterfazYSuResultadoOFalloTerminaElFuturo) {
    QObject receptor;
    QThread* hilo = nullptr;
    auto doble = continuar(listo(21), &receptor, [&](int v) {
        hilo = QThread::currentThread();
        return v * 2;
    });
    // Wait first, read afterwards: result() blocks on an unfinished future, and the step needs
    // this same thread's event loop to run.
    ASSERT_TRUE(aguardar(doble));
    EXPECT_EQ(doble.result(), 42);
    EXPECT_EQ(hilo, QApplication::instance()->thread());

    // A step that answers more work: the future ends when that work does.
    auto siguiente = nuevaPromesa<QString>();
    // The step returns a future, and the chained future carries its QString directly, not a future
    // inside a future.
    auto encadenado = continuar(listo(), &receptor, [siguiente] { return siguiente->future(); });
    vaciarEventos();
    // The events are drained, so the step has had its turn; the future stays open because the
    // inner promise has not been fulfilled yet.
    EXPECT_FALSE(encadenado.isFinished());
    cumplir(*siguiente, QStringLiteral("listo"));
    ASSERT_TRUE(aguardar(encadenado));
    EXPECT_EQ(encadenado.result(), QStringLiteral("listo"));

    // The failure of the work and that of the step both reach the future; the step does not run after the first.
    bool corrio = false;
    auto fallo = continuar(fallido<int>(ErrorEstado(QStringLiteral("antes"))), &receptor, [&](int) {
        corrio = true;
        return 0;
    });
    EXPECT_EQ(falloDe<ErrorEstado>(fallo), QStringLiteral("antes"));
    EXPECT_FALSE(corrio);
    // The return type is written out because the body only throws; a deduced type would be void
    // and the chain would carry no int.
    auto lanza = continuar(listo(), &receptor, []() -> int { throw ErrorArgumento(QStringLiteral("en el paso")); });
    EXPECT_EQ(falloDe<ErrorArgumento>(lanza), QStringLiteral("en el paso"));
}

// The step cannot run once its receiver is gone, but the returned future still has to end, or
// whoever waits on it would wait for ever. Cancellation tells that end apart from a value and from
// an error.
TEST(Continuar, SinReceptorElFuturoTerminaCancelado) {
    auto promesa = nuevaPromesa<int>();
    auto* receptor = new QObject;
    bool corrio = false;
    auto futuro = continuar(promesa->future(), receptor, [&](int) { corrio = true; });
    delete receptor;
    cumplir(*promesa, 1);
    ASSERT_TRUE(aguardar(futuro));
    EXPECT_TRUE(futuro.isCanceled());
    EXPECT_FALSE(corrio);
}

TEST(MensajeError, ElTextoDeCadaTipoDeFallo) {
    // make_exception_ptr copies its argument by its static type. Passing each error as its own
    // type keeps that type for mensajeError to tell apart; through a base class reference it would
    // be sliced.
    const auto texto = [](auto&& error) { return mensajeError(std::make_exception_ptr(error)); };
    EXPECT_EQ(texto(ErrorArgumento(QStringLiteral("Escribe el código"))), QStringLiteral("Escribe el código"));
    EXPECT_EQ(texto(ErrorEstado(QStringLiteral("No hay un turno abierto: abre la caja primero"))),
              QStringLiteral("No hay un turno abierto: abre la caja primero"));
    EXPECT_EQ(texto(ErrorImpresion(QStringLiteral("sin papel"))), QStringLiteral("No se pudo imprimir: sin papel"));
    EXPECT_EQ(texto(ErrorBascula(QStringLiteral("No hay báscula configurada"))),
              QStringLiteral("No hay báscula configurada"));
    // No technical prefix, no English text reaches a person.
    EXPECT_EQ(texto(ErrorFormato(QStringLiteral("Fecha ilegible: basura"))), QStringLiteral("Fecha ilegible: basura"));
    // This error carries two texts, and the second is the one shown; the first must not leak into
    // the sentence.
    EXPECT_EQ(texto(ErrorDatosInvalidos(QStringLiteral("Sorry, ..."), QStringLiteral("El nombre no puede pasar de 200 "
                                                                                     "caracteres"))),
              QStringLiteral("El nombre no puede pasar de 200 caracteres"));
    // Code 13 has a sentence of its own that tells the person what to do. The next case has no
    // such sentence and falls back to a general one, which keeps the number but drops the engine's
    // text with its table and column.
    EXPECT_EQ(texto(ErrorBaseDatos(13, QStringLiteral("database or disk is full"))),
              QStringLiteral("El disco está lleno: libera espacio y vuelve a intentarlo."));
    EXPECT_EQ(texto(ErrorBaseDatos(19, QStringLiteral("UNIQUE constraint failed: productos.codigo_barras"))),
              QStringLiteral("La base de datos no pudo completar la operación (código 19)"));
    EXPECT_EQ(texto(std::runtime_error("algo")), QStringLiteral("Ocurrió un error inesperado"));
    // Not even a std::exception: a thrown int must reach the same general sentence instead of
    // escaping from the translation.
    EXPECT_EQ(texto(7), QStringLiteral("Ocurrió un error inesperado"));
}

namespace {

// Looks a button up by object name, not by its visible text, which changes from box to box. Gives
// null when there is none, and the tests use that to check that a notice has no "cancelar".
QPushButton* boton(QWidget* caja, const char* nombre) {
    return caja->findChild<QPushButton*>(QString::fromLatin1(nombre));
}

} // namespace

TEST(Confirmacion, PreguntaConCancelarYElNombreDeLaAccion) {
    Confirmacion::olvidarRegistradas();
    QWidget ventana;
    // Three states are needed: empty while unanswered, then true or false. A plain bool could not
    // tell a "no" from a callback that has not run.
    std::optional<bool> respuesta;
    auto* caja =
        Confirmacion::preguntar(&ventana, QStringLiteral("Cerrar caja"), QStringLiteral("Se guardará el corte."),
                                QStringLiteral("Cerrar caja"), [&](bool si) { respuesta = si; });
    ASSERT_NE(caja, nullptr);
    EXPECT_TRUE(caja->isVisible());
    EXPECT_EQ(caja->findChild<QLabel*>(QStringLiteral("texto"))->text(), QStringLiteral("Se guardará el corte."));
    ASSERT_TRUE(boton(caja, "cancelar"));
    EXPECT_EQ(boton(caja, "cancelar")->text(), QStringLiteral("Cancelar"));
    EXPECT_EQ(boton(caja, "aceptar")->text(), QStringLiteral("Cerrar caja"));
    // The buttons carry the program's own texts, so none of Qt's standard ones may appear in the
    // button box.
    EXPECT_EQ(caja->findChild<QDialogButtonBox*>()->standardButtons(), QDialogButtonBox::NoButton);
    EXPECT_FALSE(respuesta); // no loop of its own: the call returned at once
    boton(caja, "aceptar")->click();
    EXPECT_EQ(respuesta, true);

    respuesta.reset();
    caja = Confirmacion::preguntar(&ventana, QStringLiteral("Salir"), QStringLiteral("¿Seguro?"),
                                   QStringLiteral("Salir"), [&](bool si) { respuesta = si; });
    caja->close(); // the window's close counts as "Cancelar"
    EXPECT_EQ(respuesta, false);

    respuesta.reset();
    bool cerrado = false;
    caja = Confirmacion::avisar(&ventana, QStringLiteral("Listo"), QStringLiteral("Guardado."),
                                QStringLiteral("Entendido"), [&] { cerrado = true; });
    EXPECT_FALSE(boton(caja, "cancelar"));
    boton(caja, "aceptar")->click();
    EXPECT_TRUE(cerrado);
    // Two questions and one notice since the record was cleared: boxes that were really shown are
    // recorded as well as those answered ahead of time.
    EXPECT_EQ(Confirmacion::registradas().size(), 3);
}

// By keys: Enter answers with the action wherever the box opens, the second box included; Esc is "Cancelar".
TEST(Confirmacion, EnterEsLaAccionYEscCancela) {
    Confirmacion::olvidarRegistradas();
    QWidget ventana;
    ventana.resize(500, 400);
    ventana.show();
    for (const auto& [tecla, esperada] :
         {std::pair{Qt::Key_Escape, false}, std::pair{Qt::Key_Return, true}, std::pair{Qt::Key_Enter, true}}) {
        std::optional<bool> respuesta;
        // A QPointer turns null if the box is deleted, which may happen once it has been answered;
        // a raw pointer would be left dangling.
        QPointer<Confirmacion> caja = Confirmacion::preguntarCon(
            &ventana, Icono::respaldo, QStringLiteral("¿Actualizar?"), QStringLiteral("."), QStringLiteral("Ahora no"),
            QStringLiteral("Actualizar"), [&](bool si) { respuesta = si; });
        ASSERT_TRUE(caja);
        QApplication::setActiveWindow(caja);
        // Focus arrives with the events after activation. The keys are then sent to the focused
        // widget, so the test depends on where the box itself puts the focus.
        ASSERT_TRUE(QTest::qWaitFor([&] { return caja->focusWidget() != nullptr; }));
        EXPECT_EQ(caja->focusWidget(), boton(caja, "aceptar"));
        QTest::keyClick(caja->focusWidget(), tecla);
        EXPECT_EQ(respuesta, esperada) << tecla;
    }
}

TEST(Confirmacion, UnaPreguntaConDosRespuestasYCancelar) {
    Confirmacion::olvidarRegistradas();
    QWidget ventana;
    // Each answer is one of three: true for the action, false for the other answer, empty for
    // "Cancelar".
    std::vector<std::optional<bool>> respuestas;
    const auto preguntar = [&] {
        return Confirmacion::preguntarEntre(&ventana, QStringLiteral("Importar productos"),
                                            QStringLiteral("¿Qué hago?"), QStringLiteral("Dejarlos como están"),
                                            QStringLiteral("Actualizar nombre y precio"),
                                            [&](std::optional<bool> r) { respuestas.push_back(r); });
    };
    auto* caja = preguntar();
    ASSERT_NE(caja, nullptr);
    // Left to right as in every dialog: "Cancelar", then the answers with the action (the default) at the right; all
    // of one size.
    caja->show();
    // Applies the layout now; the positions and sizes read below could otherwise still be those
    // from before it was laid out.
    caja->layout()->activate();
    QList<QPushButton*> botones = caja->findChildren<QPushButton*>();
    // findChildren follows the object tree, not the place on the screen, so the buttons are
    // ordered by x before their texts are compared.
    std::sort(botones.begin(), botones.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    QStringList textos;
    for (auto* b : botones) {
        textos << b->text();
        EXPECT_EQ(b->height(), botones.first()->height());
        EXPECT_GE(b->width(), kAnchoBotonDialogo);
        EXPECT_GE(b->height(), kAltoBotonDialogo);
    }
    EXPECT_EQ(textos, QStringList({u"Cancelar"_s, u"Dejarlos como están"_s, u"Actualizar nombre y precio"_s}));
    EXPECT_TRUE(boton(caja, "aceptar")->isDefault());
    boton(caja, "otra")->click();
    preguntar()->findChild<QPushButton*>(QStringLiteral("aceptar"))->click();
    preguntar()->findChild<QPushButton*>(QStringLiteral("cancelar"))->click();
    preguntar()->close();
    // In order: "otra" gives false, "aceptar" gives true, and both "cancelar" and closing the
    // window give an empty answer.
    EXPECT_EQ(respuestas, (std::vector<std::optional<bool>>{false, true, std::nullopt, std::nullopt}));
    EXPECT_EQ(Confirmacion::registradas().at(0).otra, u"Dejarlos como están"_s);

    // Answered ahead of time: none is "Cancelar" here, and in a plain question it is no.
    respuestas.clear();
    // Prepared answers form a queue and each question takes one, first in, first out. The first
    // question below gets the empty one and the second gets false.
    Confirmacion::siguienteRespuesta(std::nullopt);
    Confirmacion::siguienteRespuesta(false);
    // Null, because a question answered ahead of time builds no box; a caller must not use the
    // returned pointer unchecked.
    EXPECT_EQ(preguntar(), nullptr);
    preguntar();
    std::optional<bool> sencilla;
    Confirmacion::siguienteRespuesta(std::nullopt);
    Confirmacion::preguntar(&ventana, QStringLiteral("Salir"), QStringLiteral("¿Seguro?"), QStringLiteral("Salir"),
                            [&](bool si) { sencilla = si; });
    // Tests whether sencilla holds a value, not whether that value is true; the expected answer is
    // false and would otherwise never satisfy the wait.
    EXPECT_TRUE(esperarQue([&] { return respuestas.size() == 2 && sencilla; }));
    EXPECT_EQ(respuestas, (std::vector<std::optional<bool>>{std::nullopt, false}));
    EXPECT_EQ(sencilla, false);
}

TEST(Confirmacion, LasPruebasContestanDeAntemano) {
    Confirmacion::olvidarRegistradas();
    Confirmacion::siguienteRespuesta(true);
    Confirmacion::siguienteRespuesta(false);
    std::vector<bool> respuestas;
    EXPECT_EQ(Confirmacion::preguntar(nullptr, QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("Sí"),
                                      [&](bool si) { respuestas.push_back(si); }),
              nullptr);
    Confirmacion::preguntar(nullptr, QStringLiteral("B"), QStringLiteral("b"), QStringLiteral("Borrar"),
                            [&](bool si) { respuestas.push_back(si); });
    EXPECT_TRUE(respuestas.empty()); // answered later, from the event loop
    EXPECT_TRUE(esperarQue([&] { return respuestas.size() == 2; }));
    EXPECT_EQ(respuestas, (std::vector<bool>{true, false}));
    // Fatal, because the lines below read the entry at index 1.
    ASSERT_EQ(Confirmacion::registradas().size(), 2);
    EXPECT_EQ(Confirmacion::registradas().at(1).accion, QStringLiteral("Borrar"));
    EXPECT_TRUE(Confirmacion::registradas().at(1).pregunta);
    const auto ventanas = QApplication::topLevelWidgets();
    EXPECT_TRUE(std::none_of(ventanas.begin(), ventanas.end(),
                             [](QWidget* w) { return qobject_cast<Confirmacion*>(w) && w->isVisible(); }));
}

namespace {

// A runner's table that records what it was asked and answers the choosers at once.
struct TablaGrabada {
    // One string per call, its parts joined with '|', so a single comparison at the end checks the
    // arguments as well as the order of the calls.
    QStringList llamadas;
    // What both choosers answer; null stands for a choice that was cancelled. The table does not
    // own the text, which must stay valid until the callback has read it.
    const char* ruta = nullptr;

    // Plain C callbacks have no object of their own, so these are static and get the table back
    // through the context pointer c. Each group is written as label:ext,ext, with n and cuantas as
    // the lengths of the arrays.
    static void archivo(void* c, const char* titulo, const char* carpeta, const QuorvelGrupoTipos* grupos, int n,
                        QuorvelAlElegir alElegir, void* datos) {
        auto* t = static_cast<TablaGrabada*>(c);
        QStringList partes{QString::fromUtf8(titulo), QString::fromUtf8(carpeta)};
        for (int i = 0; i < n; ++i) {
            QStringList ext;
            for (int j = 0; j < grupos[i].cuantas; ++j) {
                ext << QString::fromUtf8(grupos[i].extensiones[j]);
            }
            partes << QString::fromUtf8(grupos[i].etiqueta) + QLatin1Char(':') + ext.join(QLatin1Char(','));
        }
        t->llamadas << partes.join(QLatin1Char('|'));
        // Answers before returning, so the test needs no event loop here and can change ruta for
        // the next chooser straight away.
        alElegir(datos, t->ruta);
    }
    // The starting folder is left unnamed and unrecorded; the entry holds just the title and the
    // button's text.
    static void carpeta(void* c, const char* titulo, const char*, const char* boton, QuorvelAlElegir alElegir,
                        void* datos) {
        auto* t = static_cast<TablaGrabada*>(c);
        t->llamadas << QString::fromUtf8(titulo) + QLatin1Char('|') + QString::fromUtf8(boton);
        alElegir(datos, t->ruta);
    }
    static int url(void* c, const char* u) {
        static_cast<TablaGrabada*>(c)->llamadas << QString::fromUtf8(u);
        return 1;
    }
    // A missing subject arrives as null and is written as a marker, which keeps it distinct from
    // an empty subject.
    static int compartir(void* c, const char* texto, const char* asunto) {
        static_cast<TablaGrabada*>(c)->llamadas
            << QString::fromUtf8(texto) + QLatin1Char('|') +
                   (asunto ? QString::fromUtf8(asunto) : QStringLiteral("(sin asunto)"));
        return 1;
    }
    static int programa(void* c, const char* p, const char* const* argumentos, int n) {
        auto* t = static_cast<TablaGrabada*>(c);
        QStringList partes{QString::fromUtf8(p)};
        for (int i = 0; i < n; ++i) {
            partes << QString::fromUtf8(argumentos[i]);
        }
        t->llamadas << partes.join(QLatin1Char('|'));
        return t->inicio;
    }
    // The next answer of programa. The test maps 1 to started, 0 to failed and -1 to not
    // available.
    int inicio = 1;
};

} // namespace

TEST(Plataforma, LaTablaDelRunnerLlegaComoPlataforma) {
    TablaGrabada grabada;
    // Filled by position: the context comes first, then the functions in the order the struct
    // declares them. The context is the address of grabada, which therefore has to outlive the
    // platform built from it.
    const QuorvelPlataforma tabla{&grabada,           &TablaGrabada::archivo,   &TablaGrabada::carpeta,
                                  &TablaGrabada::url, &TablaGrabada::compartir, &TablaGrabada::programa};
    auto plataforma = plataformaDelRunner(tabla);
    std::vector<std::optional<QString>> elegidos;
    // The space and the ñ check that the path survives the trip through a UTF-8 char pointer and
    // back to QString.
    grabada.ruta = "/tmp/respaldo ñ.sqlite";
    plataforma->elegirArchivo(QStringLiteral("Elige un respaldo"), QStringLiteral("/tmp"),
                              {{QStringLiteral("Respaldos"), {QStringLiteral("sqlite"), QStringLiteral("db")}}},
                              [&](std::optional<QString> r) { elegidos.push_back(r); });
    grabada.ruta = nullptr;
    plataforma->elegirCarpeta(QStringLiteral("Carpeta"), QString(), QStringLiteral("Usar esta carpeta"),
                              [&](std::optional<QString> r) { elegidos.push_back(r); });
    EXPECT_TRUE(plataforma->abrirUrl(QStringLiteral("https://quorvel.mx/ayuda")));
    EXPECT_TRUE(plataforma->compartir(QStringLiteral("Ticket"), QStringLiteral("Ticket A-1")));
    EXPECT_TRUE(plataforma->compartir(QStringLiteral("Solo texto"), std::nullopt));
    // A path with a space and an ñ: it must arrive as one piece, with the arguments passed beside
    // it as separate items rather than in a single command line.
    const QString instalador = QStringLiteral("/tmp/quorvel ñ/Quorvel-POS-1.0.0-instalador.exe");
    const QStringList argumentos{QStringLiteral("/SILENT"), QStringLiteral("/SP-")};
    EXPECT_EQ(plataforma->iniciarPrograma(instalador, argumentos), InicioPrograma::iniciado);
    grabada.inicio = 0;
    EXPECT_EQ(plataforma->iniciarPrograma(instalador, {}), InicioPrograma::fallido);
    grabada.inicio = -1;
    EXPECT_EQ(plataforma->iniciarPrograma(instalador, {}), InicioPrograma::noDisponible);
    // A runner without the starter cannot run anything.
    EXPECT_EQ(plataformaDelRunner(QuorvelPlataforma{})->iniciarPrograma(instalador, {}), InicioPrograma::noDisponible);

    ASSERT_EQ(elegidos.size(), 2u);
    EXPECT_EQ(elegidos[0], QStringLiteral("/tmp/respaldo ñ.sqlite"));
    EXPECT_FALSE(elegidos[1]);
    // Eight entries for eight calls that reached the table. The last two are the path alone, since
    // they had no arguments, and the platform built from an empty table adds none.
    EXPECT_EQ(grabada.llamadas,
              (QStringList{QStringLiteral("Elige un respaldo|/tmp|Respaldos:sqlite,db"),
                           QStringLiteral("Carpeta|Usar esta carpeta"), QStringLiteral("https://quorvel.mx/ayuda"),
                           QStringLiteral("Ticket|Ticket A-1"), QStringLiteral("Solo texto|(sin asunto)"),
                           instalador + QStringLiteral("|/SILENT|/SP-"), instalador, instalador}));
}

// Over a window 500 px wide, a question with two answers and "Cancelar" is no wider than the window: its buttons
// stand one above the other, all inside the box, and Enter still answers with the action. Over a wide window they
// stay side by side.
TEST(Confirmacion, EnUnaVentanaAngostaLosBotonesVanUnoSobreOtro) {
    Confirmacion::olvidarRegistradas();
    for (const int ancho : {500, 1280}) {
        SCOPED_TRACE(ancho);
        QWidget ventana;
        ventana.resize(ancho, 720);
        ventana.show();
        // The outer optional says whether an answer came at all, the inner one which answer it
        // was; a single optional would confuse "Cancelar" with silence.
        std::optional<std::optional<bool>> respuesta;
        QPointer<Confirmacion> caja = Confirmacion::preguntarEntre(
            &ventana, QStringLiteral("Importar productos"),
            QStringLiteral("Columnas reconocidas: codigo, nombre, precio, costo, iva, ieps, unidad, minimo, existencia "
                           "(nombre y precio son obligatorios).\n\n¿Qué hago con los códigos que ya existen?"),
            QStringLiteral("Dejarlos como están"), QStringLiteral("Actualizar nombre y precio"),
            [&](std::optional<bool> r) { respuesta = r; });
        ASSERT_TRUE(caja);
        ASSERT_TRUE(QTest::qWaitFor([&] { return caja->isVisible(); }));
        caja->layout()->activate();
        EXPECT_LE(caja->width(), ancho);
        QList<QPushButton*> botones = caja->findChildren<QPushButton*>();
        // Fatal, since the first two buttons are compared by index below.
        ASSERT_EQ(botones.size(), 3);
        for (QPushButton* b : botones) {
            const QRect donde(b->mapTo(caja, QPoint(0, 0)), b->size());
            EXPECT_TRUE(caja->rect().contains(donde)) << b->text().toStdString();
        }
        // Buttons side by side share one y; stacked ones differ. The comparison holds in whichever
        // order findChildren returns them.
        const bool apilados = botones[0]->y() != botones[1]->y();
        EXPECT_EQ(apilados, ancho == 500);
        QApplication::setActiveWindow(caja);
        ASSERT_TRUE(QTest::qWaitFor([&] { return caja->focusWidget() != nullptr; }));
        QTest::keyClick(caja->focusWidget(), Qt::Key_Return);
        // The outer optional is built explicitly around true, so the check demands both that an
        // answer came and that it was the action.
        EXPECT_EQ(respuesta, std::optional<std::optional<bool>>(true));
    }
}
