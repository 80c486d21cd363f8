#include "servicios/folios.h"

#include "db/tabla_bd.h"
#include "db/tablas_bandeja.h"
#include "dominio/errores.h"
#include "servicios/dispositivo.h"

namespace pos {

QString textoFolio(const QString& serie, qint64 numero) {
    return serie + QLatin1Char('-') + QString::number(numero);
}

FolioAsignado ServicioFolios::siguiente(db::DocumentoFolio documento) {
    const auto serie = m_datos.leerConfig(kClaveSerie);
    if (!serie) {
        throw ErrorEstado(QStringLiteral("El dispositivo no tiene serie: llama a inicializarDispositivo()"));
    }
    const QString doc = db::codigo(documento);
    const auto fila = m_datos.folios().unicaONinguna(db::igual(db::FoliosTable::c::documento, doc));
    qint64 numero = 0;
    if (fila && fila->serie == *serie) {
        numero = fila->ultimo + 1;
    } else {
        // A series used before continues after the highest number this till stored under it; starting again at 1
        // would collide with the sales already numbered in it.
        numero = mayorGuardado(documento, *serie) + 1;
    }
    m_datos.folios().insertarOActualizar(db::FoliosCompanion{.documento = doc, .serie = *serie, .ultimo = numero});
    return {*serie, numero};
}

qint64 ServicioFolios::mayorGuardado(db::DocumentoFolio documento, const QString& serie) {
    const QString tabla =
        documento == db::DocumentoFolio::venta ? QStringLiteral("ventas") : QStringLiteral("abonos_cliente");
    const auto dispositivo = m_datos.leerConfig(kClaveDispositivo);
    const auto fila = m_datos.seleccionarUna(QStringLiteral("SELECT COALESCE(MAX(folio), 0) AS mayor FROM ") + tabla +
                                                 QStringLiteral(" WHERE serie = ? AND dispositivo_id = ?"),
                                             {serie, dispositivo.value_or(QString())});
    return fila.entero(QStringLiteral("mayor"));
}

} // namespace pos
