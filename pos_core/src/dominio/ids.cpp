/*
 * Makes two sorts of id: time-ordered ones with random bits for new rows, and ones computed from a
 * name, which come out equal wherever the same inputs are given.
 */
#include "dominio/ids.h"

#include <QRandomGenerator>
#include <QUuid>

#include <array>
#include <chrono>

namespace pos {

QString nuevoId() {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    std::array<quint32, 4> azar{};
    QRandomGenerator::system()->fillRange(azar.data(), azar.size());

    std::array<uchar, 16> b{};
    for (size_t i = 0; i < 4; ++i) {
        for (size_t j = 0; j < 4; ++j) {
            b[i * 4 + j] = static_cast<uchar>(azar[i] >> (8 * j));
        }
    }
    // Overwrites the first six random bytes with the low 48 bits of the time, highest byte first;
    // that byte order is what makes the text sort by time.
    for (int i = 0; i < 6; ++i) {
        b[static_cast<size_t>(i)] = static_cast<uchar>(static_cast<quint64>(ms) >> (8 * (5 - i)));
    }
    // Only the top bits of these two bytes are replaced, so the last 74 random bits that tell
    // apart ids of the same millisecond remain.
    b[6] = static_cast<uchar>(0x70 | (b[6] & 0x0f)); // version 7
    b[8] = static_cast<uchar>(0x80 | (b[8] & 0x3f)); // RFC variant

    const QByteArray hex = QByteArray(reinterpret_cast<const char*>(b.data()), b.size()).toHex();
    return QString::fromLatin1(hex.mid(0, 8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-' +
                               hex.mid(20, 12));
}

// The namespace and the layout of the name are part of the id: changing either would give existing
// pairs new ids. "-" stands for no batch.
QString idExistencia(const QString& productoId, const std::optional<QString>& loteId) {
    static const QUuid espacio(QStringLiteral("6f1c2a4e-3b7d-4c8e-9a10-5d2e7f8b9c01"));
    const QString nombre =
        QStringLiteral("existencia:") + productoId + QLatin1Char(':') + loteId.value_or(QStringLiteral("-"));
    return QUuid::createUuidV5(espacio, nombre.toUtf8()).toString(QUuid::WithoutBraces);
}

// The order of the three ids matters, since swapping two of them gives a different name and so a
// different id.
QString idExistenciaTraida(const QString& perdida, const QString& nueva, const QString& existenciaId) {
    static const QUuid espacio(QStringLiteral("b2d6e0a4-7c1f-4e35-8a9b-3f0c5d7e2a16"));
    const QString nombre =
        QStringLiteral("traida:") + perdida + QLatin1Char(':') + nueva + QLatin1Char(':') + existenciaId;
    return QUuid::createUuidV5(espacio, nombre.toUtf8()).toString(QUuid::WithoutBraces);
}

} // namespace pos
