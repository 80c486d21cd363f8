/*
 * Checks the two kinds of id: new ones that begin with the time, and stock ids derived from a
 * product and an optional batch. The first kind is tested for its shape, its clock reading, its
 * order and its uniqueness; the second against fixed values, since the same input must give the
 * same id.
 */
#include "dominio/ids.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <chrono>

using namespace pos;

namespace {

qint64 msDelSistema() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The Unix milliseconds carried by the first 48 bits of a version 7 id.
qint64 msDeId(const QString& id) {
    // Joins the first eight hex digits with the four after the hyphen at position 8: twelve
    // digits, 48 bits.
    return id.left(8).append(id.mid(9, 4)).toLongLong(nullptr, 16);
}

} // namespace

TEST(Ids, NuevoIdEsVersionSieteConSuMilisegundo) {
    static const QRegularExpression forma(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    // Clock readings before and after the call bracket the time the id may carry.
    const qint64 antes = msDelSistema();
    const QString id = nuevoId();
    const qint64 despues = msDelSistema();
    EXPECT_TRUE(forma.match(id).hasMatch()) << id.toStdString();
    EXPECT_GE(msDeId(id), antes);
    EXPECT_LE(msDeId(id), despues);
}

TEST(Ids, NuevoIdOrdenaEntreMilisegundos) {
    const QString primero = nuevoId();
    const qint64 ms = msDeId(primero);
    // Waits for the clock to leave the first id's millisecond, because the order is checked
    // between different milliseconds and not within one.
    while (msDelSistema() == ms) {
    }
    const QString segundo = nuevoId();
    EXPECT_GT(msDeId(segundo), ms);
    // The time comes first in fixed-width hex, so comparing the texts compares the times.
    EXPECT_LT(primero, segundo);
}

TEST(Ids, NuevoIdEsUnicoEnUnaRafaga) {
    constexpr int kCuantos = 20000;
    QSet<QString> vistos;
    qint64 ms = 0;
    for (int i = 0; i < kCuantos; ++i) {
        const QString id = nuevoId();
        vistos.insert(id);
        EXPECT_GE(msDeId(id), ms);
        ms = msDeId(id);
    }
    // A repeated id would leave the set smaller than the number of calls.
    EXPECT_EQ(vistos.size(), kCuantos);
}

TEST(Ids, IdExistenciaEsUuidCincoDelProductoYLote) {
    // Values from an independent UUID v5 implementation, namespace 6f1c2a4e-3b7d-4c8e-9a10-5d2e7f8b9c01.
    const QString producto = QStringLiteral("0190f1a2-7b3c-7d4e-8f5a-6b7c8d9e0f10");
    EXPECT_EQ(idExistencia(producto, std::nullopt), QStringLiteral("f0824be6-e512-58ba-a578-c12f8f46a3ce"));
    EXPECT_EQ(idExistencia(producto, QStringLiteral("0190f1a2-7b3c-7d4e-8f5a-6b7c8d9e0f11")),
              QStringLiteral("9cf8704c-8c61-5637-9737-113d293baaea"));
    // The name is hashed as UTF-8.
    EXPECT_EQ(idExistencia(QStringLiteral("producto-ñ"), QStringLiteral("lote-é")),
              QStringLiteral("25156fdb-7103-51c6-a580-c7ba23c8ee36"));
}
