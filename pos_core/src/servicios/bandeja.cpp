#include "servicios/bandeja.h"

#include "db/tabla_bd.h"
#include "db/tablas_bandeja.h"
#include "dominio/ids.h"

#include <QStringList>

namespace pos {

QString sinEnviar(const QString& alias) {
    const QString prefijo = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    return QStringLiteral("(%1tienda IS NULL AND %1enviado_en IS NULL)").arg(prefijo);
}

std::vector<SalidaSinEnviar> leerSinEnviar(db::BaseDatos& datos, qint64 limite, const QSet<QString>& omitir) {
    std::vector<SalidaSinEnviar> r;
    // Each part is one ordered search of the sending time's index (the rows never sent come in rowid order from it):
    // a single search ordered by both would gather and sort every waiting entry to give the first few, for each
    // batch of a long queue.
    const auto leer = [&](const QString& cuales, const QString& orden) {
        const qint64 faltan = limite - static_cast<qint64>(r.size());
        if (faltan <= 0) {
            return;
        }
        const auto filas =
            datos.seleccionar(QStringLiteral("SELECT id, tabla, registro_id, marca FROM bandeja_salida WHERE ") +
                                  sinEnviar() + QStringLiteral(" AND apartado IS NULL AND ") + cuales +
                                  QStringLiteral(" ORDER BY ") + orden + QStringLiteral(" LIMIT ?"),
                              {faltan + static_cast<qint64>(omitir.size())});
        for (const auto& f : filas) {
            QString id = f.texto(QStringLiteral("id"));
            if (omitir.contains(id)) {
                continue;
            }
            if (static_cast<qint64>(r.size()) >= limite) {
                break;
            }
            r.push_back({std::move(id), f.texto(QStringLiteral("tabla")), f.texto(QStringLiteral("registro_id")),
                         f.textoONulo(QStringLiteral("marca"))});
        }
    };
    leer(QStringLiteral("marca IS NOT NULL"), QStringLiteral("marca, rowid"));
    leer(QStringLiteral("marca IS NULL"), QStringLiteral("rowid"));
    return r;
}

CuentaBandeja contarBandeja(db::BaseDatos& datos) {
    // Rows set aside are unsent rows: the reason is looked for among those alone, through the index of the sending
    // time, never over every row the till ever queued.
    const QString esperan = sinEnviar();
    const auto cuenta = datos.seleccionarUna(
        QStringLiteral("SELECT COUNT(CASE WHEN apartado IS NULL THEN id END) AS pendientes, COUNT(apartado) AS "
                       "apartadas, COUNT(CASE WHEN apartado IS NULL AND marca IS NOT NULL THEN id END) AS reenvios, "
                       "(SELECT apartado FROM bandeja_salida WHERE ") +
        esperan +
        QStringLiteral(" AND apartado IS NOT NULL ORDER BY creado_en DESC, id DESC LIMIT 1) AS motivo FROM "
                       "bandeja_salida WHERE ") +
        esperan);
    return {cuenta.entero(QStringLiteral("pendientes")), cuenta.entero(QStringLiteral("apartadas")),
            cuenta.textoONulo(QStringLiteral("motivo")), cuenta.entero(QStringLiteral("reenvios"))};
}

qint64 contarSinEnviar(db::BaseDatos& datos) {
    return datos.seleccionarUna(QStringLiteral("SELECT COUNT(*) AS n FROM bandeja_salida WHERE ") + sinEnviar())
        .entero(QStringLiteral("n"));
}

VentasDeOtrasTiendas ventasDeOtrasTiendas(db::BaseDatos& datos) {
    const auto f = datos.seleccionarUna(
        QStringLiteral("SELECT COUNT(DISTINCT registro_id) AS ventas, COUNT(DISTINCT tienda) AS tiendas FROM "
                       "bandeja_salida WHERE tienda IS NOT NULL AND tabla = ?"),
        {db::codigo(db::TablaSalida::ventas)});
    return {f.entero(QStringLiteral("ventas")), f.entero(QStringLiteral("tiendas"))};
}

void marcarEnvio(db::BaseDatos& datos, const QString& enviadoEn, const QStringList& ids) {
    constexpr qsizetype kPorSentencia = 500;
    for (qsizetype desde = 0; desde < ids.size(); desde += kPorSentencia) {
        db::Parametros valores{enviadoEn};
        QStringList marcas;
        for (const auto& id : ids.mid(desde, kPorSentencia)) {
            valores.emplace_back(id);
            marcas << QStringLiteral("?");
        }
        datos.actualizarRaw(QStringLiteral("UPDATE bandeja_salida SET enviado_en = ? WHERE id IN (") +
                                marcas.join(QStringLiteral(", ")) + QLatin1Char(')'),
                            valores, {QStringLiteral("bandeja_salida")});
    }
}

void encolarSalida(db::BaseDatos& datos, db::TablaSalida tabla, const QString& registroId, const QString& creadoEn) {
    datos.bandejaSalida().insertar(db::BandejaSalidaCompanion{
        .id = nuevoId(), .tabla = db::codigo(tabla), .registroId = registroId, .creadoEn = creadoEn});
}

std::optional<QString> tiendaDelRegistro(db::BaseDatos& datos, db::TablaSalida tabla, const QString& registroId) {
    // Through the index of the rows of other stores, empty on a till never linked to another store.
    const auto f = datos.seleccionarUnaONinguna(
        QStringLiteral("SELECT tienda FROM bandeja_salida WHERE tienda IS NOT NULL AND tabla = ? AND registro_id = ? "
                       "LIMIT 1"),
        {db::codigo(tabla), registroId});
    return f ? std::optional(f->texto(QStringLiteral("tienda"))) : std::nullopt;
}

void encolarCambio(db::BaseDatos& datos, db::TablaSalida tabla, const QString& registroId, const QString& creadoEn) {
    db::BandejaSalidaCompanion fila{
        .id = nuevoId(), .tabla = db::codigo(tabla), .registroId = registroId, .creadoEn = creadoEn};
    if (const auto tienda = tiendaDelRegistro(datos, tabla, registroId)) {
        fila.tienda = *tienda;
    }
    datos.bandejaSalida().insertar(fila);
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
