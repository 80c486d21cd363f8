#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

// Every test program runs in the shop's time zone and, for widgets, headless, whether ctest starts it or a person
// does from a shell with another zone or a display: the tests read local dates of Mexico City.
inline void ponerEntornoDeLaTienda() {
    qputenv("TZ", QByteArrayLiteral("America/Mexico_City"));
    tzset();
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
}
