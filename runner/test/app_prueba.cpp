// A stand-in for the application library, to test the runner alone. It reports on its standard output what it was
// given, gives the window a content and, unless told otherwise, closes the window a moment later.
//
// Arguments it understands: "fallar" (refuses to run), "otra-ventana" (opens a second window first),
// "sin-cerrar" (leaves the window open).

#include "quorvel_app.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <memory>

extern "C" QUORVEL_APP_EXPORTA int quorvel_app_principal(const QuorvelArranque* arranque) {
    std::printf("app:%s\n", POS_MARCA_APP);
    std::printf("abi:%d\n", arranque->abi);
    bool fallar = false;
    bool otraVentana = false;
    bool cerrar = true;
    for (int i = 0; i < arranque->cuantosArgumentos; ++i) {
        const char* a = arranque->argumentos[i];
        std::printf("arg:%s\n", a);
        fallar = fallar || std::strcmp(a, "fallar") == 0;
        otraVentana = otraVentana || std::strcmp(a, "otra-ventana") == 0;
        cerrar = cerrar && std::strcmp(a, "sin-cerrar") != 0;
    }
    auto* ventana = static_cast<QWidget*>(arranque->ventana);
    std::printf("titulo:%s\n", ventana->windowTitle().toUtf8().constData());
    std::printf("tamano:%dx%d\n", ventana->width(), ventana->height());
    std::printf("posicion:%d,%d\n", ventana->x(), ventana->y());
    std::printf("visible:%d\n", ventana->isVisible() ? 1 : 0);
    const QuorvelPlataforma* p = arranque->plataforma;
    std::printf("plataforma:%d\n",
                p && p->elegirArchivo && p->elegirCarpeta && p->abrirUrl && p->compartir && p->iniciarPrograma ? 1 : 0);
    std::fflush(stdout);
    if (fallar) {
        return 1;
    }
    if (otraVentana) {
        auto* otra = new QLabel(QStringLiteral("Otra ventana"));
        otra->setAttribute(Qt::WA_DeleteOnClose);
        otra->show();
    }
    // A field, as the screens have: the scanner types into whatever has the focus.
    auto* campo = new QLineEdit;
    arranque->ponerContenido(arranque->ventana, campo);
    std::printf("visible:%d\n", ventana->isVisible() ? 1 : 0);
    std::fflush(stdout);
    // The focus is told as soon as the field has it (or after 10 s without it); then the window closes unless told
    // to stay.
    auto* sondeo = new QTimer(campo);
    auto desde = std::make_shared<QElapsedTimer>();
    desde->start();
    QObject::connect(sondeo, &QTimer::timeout, campo, [campo, ventana, cerrar, sondeo, desde] {
        if (!campo->hasFocus() && desde->elapsed() < 10000) {
            return;
        }
        sondeo->stop();
        std::printf("foco:%d\n", campo->hasFocus() ? 1 : 0);
        std::fflush(stdout);
        if (cerrar) {
            ventana->close();
        }
    });
    sondeo->start(5);
    return 0;
}
