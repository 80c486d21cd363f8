#include "servicios/bandeja.h"

#include "db/tabla_bd.h"
#include "db/tablas_bandeja.h"
#include "dominio/ids.h"

#include <QStringList>

#include <array>

namespace pos {

namespace {

// The sending time of an entry that waits, in each of its forms; each is one search of the sending time's index.
constexpr std::array<QLatin1String, 2> kSinEnviar{QLatin1String(" IS NULL"), QLatin1String(" = ''")};

} // namespace

QString sinEnviar(const QString& alias) {
    const QString columna = alias.isEmpty() ? QStringLiteral("enviado_en") : alias + QStringLiteral(".enviado_en");
    QStringList formas;
    for (const QLatin1String forma : kSinEnviar) {
        formas << columna + forma;
    }
    return QLatin1Char('(') + formas.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

std::vector<SalidaSinEnviar> leerSinEnviar(db::BaseDatos& datos, qint64 limite) {
    // One ordered search of each form, merged: a single condition with OR would gather and sort every waiting entry
    // to give the first few, for each batch of a long queue.
    QStringList partes;
    for (const QLatin1String forma : kSinEnviar) {
        partes << QStringLiteral("SELECT rowid AS orden, id, tabla, registro_id FROM bandeja_salida WHERE enviado_en") +
                      forma + QStringLiteral(" AND apartado IS NULL");
    }
    const auto filas = datos.seleccionar(
        partes.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(" ORDER BY orden LIMIT ?"), {limite});
    std::vector<SalidaSinEnviar> r;
    r.reserve(filas.size());
    for (const auto& f : filas) {
        r.push_back(
            {f.texto(QStringLiteral("id")), f.texto(QStringLiteral("tabla")), f.texto(QStringLiteral("registro_id"))});
    }
    return r;
}

CuentaBandeja contarBandeja(db::BaseDatos& datos) {
    // Rows set aside are unsent rows: the reason is looked for among those alone, through the index of the sending
    // time, never over every row the till ever queued.
    const QString esperan = sinEnviar();
    const auto cuenta = datos.seleccionarUna(
        QStringLiteral("SELECT COUNT(CASE WHEN apartado IS NULL THEN id END) AS pendientes, COUNT(apartado) AS "
                       "apartadas, COUNT(CASE WHEN apartado IS NULL AND enviado_en = '' THEN id END) AS reenvios, "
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
