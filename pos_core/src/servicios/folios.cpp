#include "servicios/folios.h"

#include "db/archivos_privados.h"
#include "db/tabla_bd.h"
#include "db/tablas_bandeja.h"
#include "dominio/errores.h"
#include "servicios/archivos.h"
#include "servicios/dispositivo.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdint>
#include <filesystem>
#include <system_error>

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

QStringList seriesConFolios(db::BaseDatos& datos, std::size_t maximo) {
    QStringList series;
    for (const auto& f : datos.seleccionar(QStringLiteral("SELECT serie FROM ventas UNION SELECT serie FROM "
                                                          "abonos_cliente ORDER BY serie LIMIT ?"),
                                           {static_cast<qint64>(maximo)})) {
        series << f.texto(QStringLiteral("serie"));
    }
    return series;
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

namespace {

// The kept numbers in the file's text, or none when any of it cannot be what this till wrote: an object whose
// every value is a whole number from 1 to kFolioMaximo.
std::optional<std::map<QString, qint64>> leerMarcas(const QByteArray& texto) {
    const auto todo = nlohmann::json::parse(texto.toStdString(), nullptr, false);
    if (!todo.is_object()) {
        return std::nullopt;
    }
    std::map<QString, qint64> marcas;
    for (const auto& [clave, valor] : todo.items()) {
        // A number past what a signed 64-bit integer holds is read as unsigned: it must not wrap to a negative.
        const bool valido =
            valor.is_number_unsigned()
                ? valor.get<std::uint64_t>() >= 1 && valor.get<std::uint64_t>() <= kFolioMaximo
                : valor.is_number_integer() && valor.get<qint64>() >= 1 && valor.get<qint64>() <= kFolioMaximo;
        if (!valido) {
            return std::nullopt;
        }
        marcas.emplace(QString::fromStdString(clave), valor.get<qint64>());
    }
    return marcas;
}

// Moves the file to the first free name of "folios.json.dañado", "folios.json.dañado-2", …: a file set aside before
// is never overwritten (QFile::rename refuses an existing name). The name it got, or none.
std::optional<QString> apartar(const QString& archivo) {
    for (int n = 1; n <= 100; ++n) {
        const QString destino =
            archivo + QStringLiteral(".dañado") + (n == 1 ? QString() : QStringLiteral("-%1").arg(n));
        if (QFileInfo::exists(destino)) {
            continue;
        }
        if (QFile::rename(archivo, destino)) {
            sincronizarCarpeta(QFileInfo(archivo).absolutePath());
            return destino;
        }
        if (!QFileInfo::exists(destino)) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Writes the numbers whole to a private temporary file beside the file, syncs it, renames it over the file and syncs
// the folder: after a crash or a power cut the file holds the old numbers or the new ones, never a part.
void escribirMarcas(const QString& archivo, const std::map<QString, qint64>& marcas) {
    // The reasons name the file or its folder.
    const QString accion = QStringLiteral("No se pudo guardar el último folio de la caja");
    nlohmann::json todo = nlohmann::json::object();
    for (const auto& [clave, numero] : marcas) {
        if (numero > 0) {
            todo[clave.toStdString()] = numero;
        }
    }
    const QByteArray contenido = QByteArray::fromStdString(todo.dump());
    const QString carpeta = QFileInfo(archivo).absolutePath();
    if (!db::crearCarpetaPrivada(carpeta)) {
        throw errorArchivo(accion, motivoCarpeta(carpeta));
    }
    QTemporaryFile temporal(archivo + QStringLiteral(".tmp-XXXXXX")); // made 0600 on POSIX
    if (!temporal.open()) {
        throw errorArchivo(accion, motivoCarpeta(carpeta));
    }
    if (temporal.write(contenido) != contenido.size()) {
        throw errorArchivo(accion, motivoArchivo(temporal));
    }
    sincronizarArchivo(temporal);
    temporal.close();
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(temporal.fileName().toStdU16String()),
                            std::filesystem::path(archivo.toStdU16String()), ec);
    if (ec) {
        throw errorArchivo(accion, motivoArchivo(ec, archivo));
    }
    temporal.setAutoRemove(false);
    sincronizarCarpeta(carpeta);
}

} // namespace

MarcasFolios::MarcasFolios(QString archivo, std::chrono::milliseconds reintento)
    : m_archivo(std::move(archivo)), m_reintento(reintento) {}

MarcasFolios::~MarcasFolios() {
    {
        std::lock_guard bloqueo(m_mutex);
        m_fin = true;
    }
    m_cv.notify_one();
    if (m_hilo.joinable()) {
        m_hilo.join();
    }
}

void MarcasFolios::cargar() {
    if (m_marcas) {
        return;
    }
    m_marcas.emplace();
    QFile f(m_archivo);
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) {
        return;
    }
    const QByteArray texto = f.readAll();
    f.close();
    if (auto leidas = leerMarcas(texto)) {
        m_marcas = std::move(*leidas);
        return;
    }
    // Counting on from such a number (a negative one, one that wraps the counter) would give folios that clash
    // with the sales already stored; the database's own counters are sound.
    const auto aparte = apartar(m_archivo);
    m_apartado =
        QStringLiteral("El archivo con el último folio de la caja (") + QDir::toNativeSeparators(m_archivo) +
        QStringLiteral(") tenía un número que esta caja no pudo dar") +
        (aparte ? QStringLiteral(": quedó aparte como ") + QDir::toNativeSeparators(*aparte) + QStringLiteral(",")
                : QStringLiteral(": no se tomó en cuenta,")) +
        QStringLiteral(" y la caja sigue con los folios de su base de datos.");
}

qint64 MarcasFolios::marca(const QString& dispositivo, db::DocumentoFolio documento, const QString& serie) {
    std::lock_guard bloqueo(m_mutex);
    cargar();
    const auto it = m_marcas->find(claveMarca(dispositivo, db::codigo(documento), serie));
    return it == m_marcas->end() ? 0 : it->second;
}

std::optional<QString> MarcasFolios::errorEscritura() const {
    std::lock_guard bloqueo(m_mutex);
    return m_error;
}

std::optional<QString> MarcasFolios::archivoApartado() const {
    std::lock_guard bloqueo(m_mutex);
    return m_apartado;
}

void MarcasFolios::alCambiar(std::function<void()> aviso) {
    // Waits for a notice under way: once this returns, the old one is never called again.
    std::lock_guard bloqueo(m_mutexAviso);
    m_aviso = std::move(aviso);
}

void MarcasFolios::avisar() {
    std::lock_guard bloqueo(m_mutexAviso);
    if (m_aviso) {
        m_aviso();
    }
}

bool MarcasFolios::tomar(db::BaseDatos& datos) {
    const auto dispositivo = datos.leerConfig(kClaveDispositivo);
    if (!dispositivo) {
        return false;
    }
    const auto folios = datos.folios().lista();
    std::lock_guard bloqueo(m_mutex);
    cargar();
    bool subio = false;
    for (const auto& f : folios) {
        // A counter past what a folio can be is not written: the file would be set aside at the next start.
        if (f.ultimo < 1 || f.ultimo > kFolioMaximo) {
            continue;
        }
        qint64& guardada = (*m_marcas)[claveMarca(*dispositivo, f.documento, f.serie)];
        if (f.ultimo > guardada) {
            guardada = f.ultimo;
            subio = true;
        }
    }
    if (subio) {
        m_pendiente = true;
        m_nuevo = true;
    }
    return subio;
}

void MarcasFolios::anotar(db::BaseDatos& datos) {
    if (!tomar(datos)) {
        return;
    }
    {
        std::lock_guard bloqueo(m_mutex);
        if (!m_hilo.joinable()) {
            m_hilo = std::thread([this] { bucle(); });
        }
    }
    m_cv.notify_one();
}

void MarcasFolios::asegurar(db::BaseDatos& datos) {
    try {
        tomar(datos);
    } catch (const ErrorBaseDatos&) {
        // The numbers handed over after each commit are the last this file can give.
    }
    escribirPendiente();
}

void MarcasFolios::escribirPendiente() {
    std::lock_guard escritura(m_escritura);
    std::map<QString, qint64> marcas;
    {
        std::lock_guard bloqueo(m_mutex);
        cargar();
        if (!m_pendiente) {
            return;
        }
        marcas = *m_marcas;
        m_pendiente = false;
    }
    std::optional<QString> error;
    try {
        escribirMarcas(m_archivo, marcas);
    } catch (const Error& e) {
        error = e.mensaje();
    } catch (const std::exception&) {
        // The library's own text is no sentence for the owner.
        error = QStringLiteral("No se pudo guardar el último folio de la caja en ") +
                QDir::toNativeSeparators(m_archivo) + QLatin1Char('.');
    }
    bool cambio = false;
    {
        std::lock_guard bloqueo(m_mutex);
        if (error) {
            m_pendiente = true;
        }
        cambio = m_error != error;
        m_error = error;
    }
    if (cambio) {
        avisar();
    }
    if (error) {
        throw ErrorEstado(*error);
    }
}

void MarcasFolios::bucle() {
    std::unique_lock bloqueo(m_mutex);
    for (;;) {
        if (m_error) {
            // A failed write is tried again after a while, or at once when a new folio comes.
            m_cv.wait_for(bloqueo, m_reintento, [this] { return m_fin || m_nuevo; });
        } else {
            m_cv.wait(bloqueo, [this] { return m_fin || m_pendiente; });
        }
        const bool fin = m_fin;
        m_nuevo = false;
        if (m_pendiente) {
            bloqueo.unlock();
            try {
                escribirPendiente();
            } catch (...) {
                // Kept in m_error: the owner is told, and the next round tries again.
            }
            bloqueo.lock();
        }
        // At the end, what was handed over gets one last try.
        if (fin) {
            return;
        }
    }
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
