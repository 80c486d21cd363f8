#include "servidor/series.h"

#include "servidor/errores.h"
#include "servidor/tablas.h"
#include "sync/tablas_sync.h"

#include <chrono>

namespace pos::servidor {

namespace {

// A series as a till sends it: a text of 1 to 32 bytes without NUL.
bool serieValida(const Json& s) {
    return s.is_string() && !s.get_ref<const std::string&>().empty() && s.get_ref<const std::string&>().size() <= 32 &&
           s.get_ref<const std::string&>().find('\0') == std::string::npos;
}

// A time as the technician reads it on the server: local, to the minute.
QString horaLocal(Instante t) {
    return fechaHoraLocal(t).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

std::string serieNumero(qint64 n) {
    std::string serie;
    for (qint64 k = n + 1; k > 0; k = (k - 1) / 26) {
        serie.insert(serie.begin(), static_cast<char>('A' + (k - 1) % 26));
    }
    return serie;
}

std::optional<std::string> serieDeFila(std::string_view tabla, const Json& datos) {
    if (tabla != kVentas && tabla != kAbonos) {
        return std::nullopt;
    }
    const auto it = datos.find("serie");
    if (it == datos.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

std::vector<std::string> leerSeriesDeCaja(const Json& cuerpo) {
    const auto it = cuerpo.find(kClaveSeriesDeCaja);
    if (it == cuerpo.end() || it->is_null()) {
        return {};
    }
    const auto invalida = [] {
        return ErrorSolicitud(
            400,
            QStringLiteral("\"series\" debe ser una lista de a lo más %1 series de folios.").arg(kSeriesDeCajaMaximas));
    };
    if (!it->is_array() || it->size() > kSeriesDeCajaMaximas) {
        throw invalida();
    }
    std::vector<std::string> series;
    for (const auto& s : *it) {
        if (!serieValida(s)) {
            throw invalida();
        }
        series.push_back(s.get<std::string>());
    }
    return series;
}

std::optional<std::string> leerSerieDeCaja(const Json& cuerpo) {
    const auto it = cuerpo.find(kClaveSerieDeCaja);
    if (it == cuerpo.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!serieValida(*it)) {
        throw ErrorSolicitud(400, QStringLiteral("\"serie\" debe ser la serie de folios de la caja."));
    }
    return it->get<std::string>();
}

qint64 inicioDeSeries(Instante creada, Instante medida) {
    return 26 + std::chrono::duration_cast<std::chrono::milliseconds>(medida - creada).count() / 100;
}

std::string serieLibre(qint64 desde, const std::set<std::string>& tomadas) {
    for (qint64 i = desde;; ++i) {
        std::string serie = serieNumero(i);
        if (!tomadas.contains(serie)) {
            return serie;
        }
    }
}

std::string nuevaSerie(TransaccionTienda& t, Instante ahora) {
    const Instante creada = t.creadaEn();
    const auto anotada = t.ajuste(kAjusteRestaurada);
    std::optional<Instante> medida = anotada ? std::optional(deIso(*anotada)) : std::nullopt;
    // A moment before the store's creation was read off a clock that was behind: it measures nothing.
    if (t.ajuste(kAjusteRestauradaPendiente) || (medida && *medida < creada)) {
        const Instante masNuevo = std::max(creada, t.instanteMasNuevo().value_or(creada));
        if (ahora < masNuevo) {
            throw ErrorSolicitud(
                409, QStringLiteral("El reloj del servidor de la tienda marca %1, antes de lo último que guardó la "
                                    "tienda (%2), y esta pudo volver a una copia de respaldo: así no puede darle a "
                                    "esta caja una serie de folios que ninguna otra tenga. Pon la fecha y la hora "
                                    "correctas en el servidor y vuelve a conectar la caja.")
                         .arg(horaLocal(ahora), horaLocal(masNuevo)));
        }
        medida = ahora;
        t.guardarAjuste(kAjusteRestaurada, iso(ahora));
        t.guardarAjuste(kAjusteRestauradaPendiente, std::nullopt);
    }
    return serieLibre(medida ? inicioDeSeries(creada, *medida) : 0, t.seriesTomadas());
}

bool conservaSuSerie(TransaccionTienda& t, const std::string& propia) {
    return !t.ajuste(kAjusteRestaurada) && !t.ajuste(kAjusteRestauradaPendiente) && !t.seriesTomadas().contains(propia);
}

void notarRestauracion(TransaccionTienda& t) {
    if (!t.ajuste(kAjusteRestauradaPendiente)) {
        t.guardarAjuste(kAjusteRestauradaPendiente, "si");
    }
}

bool revisarSoporte(Almacen& almacen, Instante ahora) {
    const std::string actual = almacen.soporte();
    const auto anotado = almacen.ajuste(kAjusteSoporte);
    const bool cambiado = anotado != actual || almacen.contenidoRepuesto();
    // What the change means first: a start cut off before the marks below finds it again.
    if (cambiado) {
        almacen.guardarAjuste(kAjusteRestaurada, iso(ahora));
        almacen.guardarAjuste(kAjusteRestauradaPendiente, "si");
    }
    if (anotado != actual) {
        almacen.guardarAjuste(kAjusteSoporte, actual);
    }
    almacen.marcarArranque();
    return cambiado;
}

} // namespace pos::servidor
