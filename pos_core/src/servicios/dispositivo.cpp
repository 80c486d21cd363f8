#include "servicios/dispositivo.h"

#include "dominio/ids.h"

namespace pos {

QString inicializarDispositivo(db::BaseDatos& datos) {
    if (auto id = datos.leerConfig(kClaveDispositivo)) {
        return *id;
    }
    return datos.transaccion([&] {
        const QString id = nuevoId();
        datos.guardarConfig(kClaveDispositivo, id);
        datos.guardarConfig(kClaveSerie, QStringLiteral("A"));
        return id;
    });
}

} // namespace pos
