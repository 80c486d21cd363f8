#include "servicios/folios.h"

#include "db/archivos_privados.h"
#include "db/tabla_bd.h"
#include "db/tablas_bandeja.h"
#include "dominio/errores.h"
#include "servicios/dispositivo.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace pos {

namespace {

// The highest number this till stored under the series for the document, among the documents themselves.
qint64 mayorGuardado(db::BaseDatos& datos, db::DocumentoFolio documento, const QString& serie) {
    const QString tabla =
        documento == db::DocumentoFolio::venta ? QStringLiteral("ventas") : QStringLiteral("abonos_cliente");
    const auto dispositivo = datos.leerConfig(kClaveDispositivo);
    const auto fila = datos.seleccionarUna(QStringLiteral("SELECT COALESCE(MAX(folio), 0) AS mayor FROM ") + tabla +
                                               QStringLiteral(" WHERE serie = ? AND dispositivo_id = ?"),
                                           {serie, dispositivo.value_or(QString())});
    return fila.entero(QStringLiteral("mayor"));
}

// The last number given for the document in the series, as the next call of ServicioFolios::siguiente counts it.
qint64 ultimoDe(db::BaseDatos& datos, db::DocumentoFolio documento, const QString& serie) {
    const auto fila = datos.folios().unicaONinguna(db::igual(db::FoliosTable::c::documento, db::codigo(documento)));
    return fila && fila->serie == serie ? fila->ultimo : mayorGuardado(datos, documento, serie);
}

// "device/document/series": the key of one kept number.
QString claveMarca(const QString& dispositivo, const QString& documento, const QString& serie) {
    return dispositivo + QLatin1Char('/') + documento + QLatin1Char('/') + serie;
}

} // namespace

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
        numero = mayorGuardado(m_datos, documento, *serie) + 1;
    }
    m_datos.folios().insertarOActualizar(db::FoliosCompanion{.documento = doc, .serie = *serie, .ultimo = numero});
    return {*serie, numero};
}

MarcasFolios::MarcasFolios(QString archivo) : m_archivo(std::move(archivo)) {}

const std::map<QString, qint64>& MarcasFolios::marcas() {
    if (!m_marcas) {
        m_marcas.emplace();
        QFile f(m_archivo);
        if (f.open(QIODevice::ReadOnly)) {
            const auto todo = nlohmann::json::parse(f.readAll().toStdString(), nullptr, false);
            if (todo.is_object()) {
                for (const auto& [clave, valor] : todo.items()) {
                    if (valor.is_number_integer() && valor.get<qint64>() > 0) {
                        m_marcas->emplace(QString::fromStdString(clave), valor.get<qint64>());
                    }
                }
            }
        }
    }
    return *m_marcas;
}

qint64 MarcasFolios::marca(const QString& dispositivo, db::DocumentoFolio documento, const QString& serie) {
    const auto& todas = marcas();
    const auto it = todas.find(claveMarca(dispositivo, db::codigo(documento), serie));
    return it == todas.end() ? 0 : it->second;
}

void MarcasFolios::anotar(db::BaseDatos& datos) {
    const auto dispositivo = datos.leerConfig(kClaveDispositivo);
    if (!dispositivo) {
        return;
    }
    std::map<QString, qint64> nuevas = marcas();
    bool subio = false;
    for (const auto& f : datos.folios().lista()) {
        qint64& guardada = nuevas[claveMarca(*dispositivo, f.documento, f.serie)];
        if (f.ultimo > guardada) {
            guardada = f.ultimo;
            subio = true;
        }
    }
    if (!subio) {
        return;
    }
    nlohmann::json todo = nlohmann::json::object();
    for (const auto& [clave, numero] : nuevas) {
        if (numero > 0) {
            todo[clave.toStdString()] = numero;
        }
    }
    const QByteArray contenido = QByteArray::fromStdString(todo.dump());
    if (!db::crearCarpetaPrivada(QFileInfo(m_archivo).absolutePath())) {
        throw ErrorEstado(QStringLiteral("No se pudo guardar el último folio de la caja: no se pudo crear la carpeta"));
    }
    // Written whole to a private temporary file, flushed and renamed: a crash leaves the old numbers or the new.
    QSaveFile archivo(m_archivo);
    if (!archivo.open(QIODevice::WriteOnly) ||
        !archivo.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        archivo.write(contenido) != contenido.size() || !archivo.commit()) {
        throw ErrorEstado(
            QStringLiteral("No se pudo guardar el último folio de la caja (%1).").arg(archivo.errorString()));
    }
    db::restringirArchivo(m_archivo);
    m_marcas = std::move(nuevas);
}

void MarcasFolios::continuar(db::BaseDatos& datos) {
    const auto dispositivo = datos.leerConfig(kClaveDispositivo);
    const auto serie = datos.leerConfig(kClaveSerie);
    if (!dispositivo || !serie) {
        return;
    }
    datos.transaccion([&] {
        for (const auto documento : todos<db::DocumentoFolio>()) {
            const qint64 guardada = marca(*dispositivo, documento, *serie);
            if (guardada > ultimoDe(datos, documento, *serie)) {
                datos.folios().insertarOActualizar(
                    db::FoliosCompanion{.documento = db::codigo(documento), .serie = *serie, .ultimo = guardada});
            }
        }
    });
}

} // namespace pos
