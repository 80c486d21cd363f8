#include "servicios/bandeja.h"

#include "db/tabla_bd.h"
#include "db/tablas_bandeja.h"
#include "dominio/ids.h"

namespace pos {

void encolarSalida(db::BaseDatos& datos, db::TablaSalida tabla, const QString& registroId, const QString& creadoEn) {
    datos.bandejaSalida().insertar(db::BandejaSalidaCompanion{
        .id = nuevoId(), .tabla = db::codigo(tabla), .registroId = registroId, .creadoEn = creadoEn});
}

void encolarSalidas(db::BaseDatos& datos, db::TablaSalida tabla, const QStringList& registroIds,
                    const QString& creadoEn) {
    std::vector<db::BandejaSalidaCompanion> filas;
    filas.reserve(static_cast<size_t>(registroIds.size()));
    for (const auto& id : registroIds) {
        filas.push_back(db::BandejaSalidaCompanion{
            .id = nuevoId(), .tabla = db::codigo(tabla), .registroId = id, .creadoEn = creadoEn});
    }
    datos.bandejaSalida().insertarVarios(filas);
}

} // namespace pos
