/*
 * Chooses the folio series of the tills that link to a store and keeps the marks that say the
 * store may have been put back from a copy. A start or an upload that finds signs of it leaves a
 * pending mark; the next link that needs a new series turns the mark into a measured instant, from
 * which the starting index follows. The search then goes up from that index past the series
 * already taken. The marks are settings of the store, and those written through a transaction
 * count only once the caller confirms it.
 */
#include "servidor/series.h"

#include "servidor/errores.h"
#include "servidor/tablas.h"
#include "sync/tablas_sync.h"

#include <algorithm>
#include <chrono>

namespace pos::servidor {

namespace {

// A series as a till sends it: a text of 1 to 32 bytes without NUL.
bool serieValida(const Json& s) {
    // The type is tested first because get_ref throws on a value that is not a text.
    return s.is_string() && !s.get_ref<const std::string&>().empty() && s.get_ref<const std::string&>().size() <= 32 &&
           s.get_ref<const std::string&>().find('\0') == std::string::npos;
}

} // namespace

// Counts in base 26 without a zero digit, last letter first, hence the k - 1 at each step. For n =
// 27, k = 28 gives 'B', then k = 1 gives 'A': "AB". An n below 0 gives an empty text.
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
    // One bad element refuses the whole list; repeated series are kept as sent.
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
    // A part of a tenth is dropped. Three seconds apart give 26 + 3000 / 100 = 56, which is "BE".
    return 26 + std::chrono::duration_cast<std::chrono::milliseconds>(medida - creada).count() / 100;
}

// Gaps are filled: from 0 with "A", "B" and "D" taken it gives "C". It ends because the set is
// finite.
std::string serieLibre(qint64 desde, const std::set<std::string>& tomadas) {
    for (qint64 i = desde;; ++i) {
        std::string serie = serieNumero(i);
        if (!tomadas.contains(serie)) {
            return serie;
        }
    }
}

bool hechaDeNuevo(TransaccionTienda& t) {
    return t.ajuste(kAjusteHechaDeNuevo) == "si";
}

std::string nuevaSerie(TransaccionTienda& t, Instante ahora) {
    const Instante creada = t.creadaEn();
    const bool deNuevo = hechaDeNuevo(t);
    const auto anotada = t.ajuste(kAjusteRestaurada);
    std::optional<Instante> medida = anotada ? std::optional(deIso(*anotada)) : std::nullopt;
    // A moment before the store's creation was read off a clock that was behind: it measures nothing.
    if (t.ajuste(kAjusteRestauradaPendiente) || (medida && *medida < creada)) {
        // Including the creation keeps the span from going negative, which would start the block
        // below index 26.
        medida = std::max({ahora, creada, t.instanteMasNuevo().value_or(creada)});
        t.guardarAjuste(kAjusteRestaurada, iso(*medida));
        // With the mark cleared, later links reuse the recorded instant and go on in the same
        // block until another restore is noted.
        t.guardarAjuste(kAjusteRestauradaPendiente, std::nullopt);
    }
    const Instante origen = deNuevo ? kOrigenDeSeries : creada;
    if (!medida && deNuevo) {
        // Not stored, as the creation gives the same start at each link; a stored instant would
        // also make the store count as restored.
        medida = creada; // the lost store measured every block of its own before this one was made
    }
    return serieLibre(medida ? inicioDeSeries(origen, *medida) : 0, t.seriesTomadas());
}

// Must run before the linking till is recorded, since any till in the store lets the request
// through.
void primeroLasCajasAnteriores(TransaccionTienda& t, const std::vector<std::string>& deSusVentas) {
    if (!deSusVentas.empty() || !hechaDeNuevo(t) || !t.cajas().empty()) {
        return;
    }
    throw ErrorSolicitud(
        409, QStringLiteral("La tienda del servidor se hizo de nuevo sin copia y todavía no se vuelve a conectar "
                            "ninguna caja que vendía con la anterior: conecta primero esas cajas (en cada una, "
                            "«Volver a conectar» con un código nuevo) y después esta. Esta caja no cambió y el código "
                            "sigue sirviendo."));
}

bool conservaSuSerie(TransaccionTienda& t, const std::string& propia) {
    // Both settings are needed: notarRestauracion writes only the pending one, and nuevaSerie
    // clears it and leaves the instant.
    return !t.ajuste(kAjusteRestaurada) && !t.ajuste(kAjusteRestauradaPendiente) && !t.seriesTomadas().contains(propia);
}

void notarRestauracion(TransaccionTienda& t) {
    // The earlier instant stays untouched, yet the pending mark alone makes the next new series
    // measure again.
    if (!t.ajuste(kAjusteRestauradaPendiente)) {
        t.guardarAjuste(kAjusteRestauradaPendiente, "si");
    }
}

bool revisarSoporte(Almacen& almacen, Instante ahora) {
    const std::string actual = almacen.soporte();
    const auto anotado = almacen.ajuste(kAjusteSoporte);
    // With no identity recorded, the empty optional differs from any text and counts as a change.
    // Worked out before the writes below, so the result still tells what this start found.
    const bool cambiado = anotado != actual || almacen.contenidoRepuesto();
    // What the change means first: a start cut off before the marks below finds it again.
    if (cambiado) {
        // Provisional while the pending mark stands: nuevaSerie replaces it with the moment of the
        // link.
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
