/*
 * Keeps the till's identity in two settings: the first start creates them together, and later
 * calls read the stored id back.
 */
#include "servicios/dispositivo.h"

#include "db/base_datos.h"
#include "dominio/errores.h"
#include "dominio/ids.h"

namespace pos {

QString inicializarDispositivo(db::BaseDatos& datos) {
    if (auto id = datos.leerConfig(kClaveDispositivo)) {
        return *id;
    }
    return datos.transaccion([&] {
        // The lambda's result comes back through transaccion, so the caller gets the id just
        // stored.
        const QString id = nuevoId();
        datos.guardarConfig(kClaveDispositivo, id);
        datos.guardarConfig(kClaveSerie, QStringLiteral("A"));
        return id;
    });
}

QString exigirDispositivo(db::BaseDatos& datos) {
    auto id = datos.leerConfig(kClaveDispositivo);
    if (!id) {
        throw ErrorEstado(QStringLiteral("El dispositivo no está inicializado"));
    }
    return *id;
}

} // namespace pos
