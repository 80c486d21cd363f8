#include "servidor/series.h"

#include "servidor/errores.h"
#include "servidor/tablas.h"
#include "sync/tablas_sync.h"

#include <chrono>

namespace pos::servidor {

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
        if (!s.is_string() || s.get_ref<const std::string&>().empty() || s.get_ref<const std::string&>().size() > 32 ||
            s.get_ref<const std::string&>().find('\0') != std::string::npos) {
            throw invalida();
        }
        series.push_back(s.get<std::string>());
    }
    return series;
}

qint64 inicioDeSeries(Instante creada, std::optional<Instante> restaurada) {
    if (!restaurada || *restaurada < creada) {
        return 0;
    }
    const auto minutos = std::chrono::duration_cast<std::chrono::minutes>(*restaurada - creada).count();
    return 26 * (1 + static_cast<qint64>(minutos));
}

std::string serieLibre(qint64 desde, const std::set<std::string>& tomadas) {
    for (qint64 i = desde;; ++i) {
        std::string serie = serieNumero(i);
        if (!tomadas.contains(serie)) {
            return serie;
        }
    }
}

std::string nuevaSerie(TransaccionTienda& t) {
    const auto restaurada = t.ajuste(kAjusteRestaurada);
    return serieLibre(inicioDeSeries(t.creadaEn(), restaurada ? std::optional(deIso(*restaurada)) : std::nullopt),
                      t.seriesTomadas());
}

bool revisarSoporte(Almacen& almacen, Instante ahora) {
    const std::string actual = almacen.soporte();
    const auto anotado = almacen.ajuste(kAjusteSoporte);
    if (anotado == actual) {
        return false;
    }
    // The time first: a start cut off between the two writes finds the change again, and takes a later block.
    if (anotado) {
        almacen.guardarAjuste(kAjusteRestaurada, iso(ahora));
    }
    almacen.guardarAjuste(kAjusteSoporte, actual);
    return anotado.has_value();
}

} // namespace pos::servidor
