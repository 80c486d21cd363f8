#include "entorno_tienda.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>

int main(int argc, char** argv) {
    ponerEntornoDeLaTienda();
    QCoreApplication app(argc, argv);
    // As in the program: a mail command that stops reading must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
