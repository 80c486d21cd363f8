#include "entorno_tienda.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Widgets are driven headless, also when ctest lists the tests or a person runs a program from a desktop.
    ponerEntornoDeLaTienda();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
