/*
 * Joins the rules for marks and store changes, which work on plain values, to the database and to
 * the server's JSON. For an upload, marcaDeSubida picks the marks, anadirMarca writes them into
 * the body, subidaTomada judges the answer and marcarTomada records what is now held. Every other
 * answer passes through alinearConServidor, which moves rows between stores when the store changed
 * and then settles which rows are held or must wait. Both paths share the list of stores and the
 * setting marca_ultima. The functions at the end count what belongs to other stores.
 */
#include "sync/marcas.h"

#include "db/base_datos.h"
#include "servicios/bandeja.h"
#include "servicios/existencias_distintas.h"
#include "sync/json.h"
#include "sync/reconstruccion.h"

#include <QStringList>

#include <algorithm>
#include <set>

namespace pos {

namespace {

const QString kMarcaUltima = QStringLiteral("marca_ultima");
const QString kDireccionVinculada = QStringLiteral("servidor_url");

// An identity that is absent, not a string or malformed gives none, so the caller treats the
// answer as one that names no store.
std::optional<QString> identidadEn(const json::Json& respuesta, const char* clave) {
    const auto it = respuesta.find(clave);
    if (it == respuesta.end() || !it->is_string()) {
        return std::nullopt;
    }
    const QString t = json::aQString(*it);
    return esIdentidadDeTienda(t) ? std::optional(t) : std::nullopt;
}

// The newest mark this till made or was told; before its first, its newest sending time.
std::optional<Instante> marcaMasNueva(db::BaseDatos& d) {
    if (const auto ultima = leerMarca(d.leerConfig(kMarcaUltima))) {
        return ultima;
    }
    return ultimaTenida(d);
}

// Carries out one transfer decided by regla::cambioDeTienda. A store of none stands for the linked
// one, whose outbox rows have `tienda` NULL.
void aplicar(db::BaseDatos& d, const regla::Traspaso& t) {
    using Que = regla::Traspaso::Que;
    switch (t.que) {
    case Que::filas:
        pasarFilasDeTienda(d, t.de, t.hacia, FilasDeTienda::todas);
        break;
    case Que::recibidas:
        pasarFilasDeTienda(d, t.de, t.hacia, FilasDeTienda::recibidas);
        break;
    case Que::catalogo:
        pasarCatalogoAjeno(d, t.de.value_or(QString()), t.hacia);
        break;
    case Que::catalogoEntero:
        catalogoAjenoDe(d, t.hacia.value_or(QString()));
        break;
    case Que::reenviosComoNuevos:
        reenviosComoNuevos(d);
        break;
    case Que::reconstruir:
        olvidarExistenciasDistintas(d); // what the store made before said of this till's stock no longer applies
        programarReconstruccion(d, t.de.value_or(QString()), t.hacia);
        break;
    }
}

// The stores past those a till remembers are forgotten: their rows and catalogue are kTiendaAnterior's.
void recordarPocas(db::BaseDatos& d, TiendasDeCaja& t) {
    // Stores with rows waiting are passed to the rule so that it keeps them however old they are;
    // only stores with nothing waiting count towards the limit.
    std::set<QString> conEspera;
    for (const auto& [tienda, espera] : esperanPorTienda(d)) {
        conEspera.insert(tienda);
    }
    regla::Recorte r = regla::recortar(t.otras, conEspera);
    for (const QString& olvidada : r.olvidadas) {
        const QString anterior = QString::fromLatin1(kTiendaAnterior);
        pasarFilasDeTienda(d, olvidada, anterior, FilasDeTienda::todas);
        pasarCatalogoAjeno(d, olvidada, anterior);
    }
    t.otras = std::move(r.otras);
}

} // namespace

std::optional<QString> tiendaVinculada(db::BaseDatos& d) {
    const TiendasDeCaja t = leerTiendas(d);
    return t.vinculada ? t.vinculada->id : std::nullopt;
}

std::optional<MarcaEnvio> marcaDeSubida(db::BaseDatos& d, Instante ahora, const Entregadas& entregadas,
                                        bool llevaNuevas) {
    // Reading the newest mark and saving the next one share a transaction, so two uploads cannot
    // be given the same mark.
    return d.transaccion([&]() -> std::optional<MarcaEnvio> {
        const TiendasDeCaja t = leerTiendas(d);
        regla::Subida s;
        if (t.vinculada) {
            s.enviar = t.vinculada->marcas;
            s.previa = t.vinculada->marca;
        }
        // One row more than those already delivered is enough to learn whether any is left: with 3
        // delivered, 4 are asked for, and a fourth row shows that the queue is not finished.
        for (auto& [id, marca] : primerosReenvios(d, static_cast<qint64>(entregadas.size()) + 1)) {
            s.reenvios.push_back({std::move(id), std::move(marca)});
        }
        s.entregadas = entregadas;
        s.llevaNuevas = llevaNuevas;
        s.ahora = ahora;
        // Only a new mark has to be later than the newest one. If the clock reads 5 microseconds
        // and the newest mark is 8, the rule makes 9, so a clock set back does not break the
        // order.
        if (llevaNuevas) {
            s.masNueva = marcaMasNueva(d);
        }
        const auto m = regla::marcaDeSubida(s);
        // Saved before the upload is sent: if the upload fails its mark is spent, and the next one
        // is still later.
        if (m && m->nueva) {
            d.guardarConfig(kMarcaUltima, *m->marca);
        }
        return m;
    });
}

void anadirMarca(json::Json& cuerpo, const MarcaEnvio& m) {
    if (!m.enviar) {
        return;
    }
    if (m.marca) {
        cuerpo["marca"] = m.marca->toStdString();
    }
    if (m.previa) {
        cuerpo["marca_previa"] = m.previa->toStdString();
    }
}

regla::MarcaDicha marcaDicha(const json::Json& respuesta) {
    regla::MarcaDicha r;
    const auto dicha = respuesta.find("marca");
    if (dicha == respuesta.end()) {
        return r;
    }
    r.dicha = true;
    // Null, meaning the store holds nothing, is kept apart from a value that does not read, which
    // leaves both `nula` false and `marca` empty and so never confirms an upload.
    r.nula = dicha->is_null();
    if (dicha->is_string()) {
        r.marca = leerFechaHoraIso(json::aQString(*dicha));
    }
    return r;
}

bool subidaTomada(const json::Json& respuesta, const MarcaEnvio& m) {
    return regla::subidaTomada(marcaDicha(respuesta), m);
}

void marcarTomada(db::BaseDatos& d, const MarcaEnvio& m, const QStringList& nuevas, const QStringList& deVuelta) {
    // The new rows get their mark first. When the store answers marks, the claim below then covers
    // every row waiting up to that same mark.
    if (m.nueva) {
        marcarEnvio(d, *m.marca, nuevas);
    }
    if (!m.enviar) {
        tenerConSuMarca(d, deVuelta);
    } else if (m.marca) {
        tenerHasta(d, *m.marca);
    }
}

regla::HechoDeVinculo hechoDeVinculo(db::BaseDatos& d, const json::Json& respuesta, bool enSuDireccion) {
    regla::Contestacion c;
    c.identidad = identidadEn(respuesta, "tienda");
    c.enSuDireccion = enSuDireccion;
    if (const auto creada = respuesta.find("tienda_creada"); creada != respuesta.end() && creada->is_string()) {
        c.creada = leerFechaHoraIso(json::aQString(*creada));
        c.diceCreacion = c.creada.has_value(); // a time that does not read is none said
    }
    return regla::hechoDeVinculo(leerTiendas(d), c);
}

SinSubir sinSubirALaVinculada(db::BaseDatos& d) {
    // The comparison yields 1 or 0 for each row, so its sum counts the sales; over no rows SUM is
    // NULL, which COALESCE turns into 0.
    const auto f =
        d.seleccionarUna(QStringLiteral("SELECT COUNT(*) AS registros, COALESCE(SUM(tabla = ?), 0) AS ventas "
                                        "FROM bandeja_salida WHERE ") +
                             sinEnviar(),
                         {db::codigo(db::TablaSalida::ventas)});
    return {f.entero(QStringLiteral("registros")), f.entero(QStringLiteral("ventas"))};
}

LoQueDijoLaTienda alinearConServidor(db::BaseDatos& d, const json::Json& respuesta,
                                     std::optional<regla::HechoDeVinculo> vinculo, Instante ahora) {
    const regla::MarcaDicha dicha = marcaDicha(respuesta);
    // A mark that does not read is no mark.
    const bool hablaMarcas = dicha.dicha && (dicha.nula || dicha.marca);
    // Leaves before anything is written, `oida` included.
    if (!hablaMarcas && !vinculo) {
        return {};
    }
    regla::Cambio cambio =
        regla::cambioDeTienda(leerTiendas(d), identidadEn(respuesta, "tienda"),
                              identidadEn(respuesta, "tienda_derivada"), vinculo, d.leerConfig(kDireccionVinculada));
    // The order given by the rule matters: the rows of the store that leaves get its identity
    // before those of a returning store become NULL, or the two sets would mix.
    for (const auto& t : cambio.traspasos) {
        aplicar(d, t);
    }
    TiendasDeCaja& t = cambio.tiendas;
    // Runs after the transfers because they decide which stores have rows waiting.
    if (!cambio.traspasos.empty()) {
        recordarPocas(d, t);
    }
    // A linked store exists by now, since cambioDeTienda sets one when there was none. `v` refers
    // into `t`, so changes made through it are what guardarTiendas saves.
    TiendaRecordada& v = *t.vinculada;
    v.oida = textoMarca(ahora);
    if (!hablaMarcas) {
        // Uploads now go without marks, and the first answer that brings one counts as the store's
        // first.
        v.marcas = false;
        guardarTiendas(d, t);
        return {};
    }
    // A store made again holds nothing of this till: the rows the till holds as the linked store's are the lost
    // store's, queued for it apart in steps (they are neither held by it nor waiting to go up again).
    const bool reconstruye = std::any_of(cambio.traspasos.begin(), cambio.traspasos.end(),
                                         [](const auto& x) { return x.que == regla::Traspaso::Que::reconstruir; });
    const auto ultima = leerMarca(d.leerConfig(kMarcaUltima));
    // The time of the newest held row matters only when the store starts telling marks, as it
    // becomes the base below which everything counts as held.
    const regla::Respuesta r = regla::respuesta(
        v, dicha.marca, regla::empiezaAContarMarcas(v) && !reconstruye ? ultimaTenida(d) : std::nullopt, ultima);
    v = r.tienda;
    LoQueDijoLaTienda dijo;
    dijo.restaurada = r.restaurada;
    // If the store told 10:00 before and now tells 09:00, held rows marked after 09:00 wait again.
    // Without a limit, no mark counts as held.
    if (r.reencolar && !reconstruye) {
        dijo.reencoladas = reencolarPasadas(d, r.limite);
    }
    if (r.limite) {
        // The call stands on the left of the || so that it runs even when `restaurada` is already
        // true; the other way round, its update would be skipped.
        dijo.restaurada = tenerHasta(d, textoMarca(*r.limite)) > 0 || dijo.restaurada;
    }
    dijo.restaurada = dijo.restaurada || dijo.reencoladas > 0;
    // The rule gives the later of the two marks, so the setting never goes back, and it is written
    // only when it moves.
    if (r.ultima && r.ultima != ultima) {
        d.guardarConfig(kMarcaUltima, textoMarca(*r.ultima));
    }
    guardarTiendas(d, t);
    return dijo;
}

void adoptarLoDeTiendasReemplazadas(db::BaseDatos& d) {
    const auto espera = esperanPorTienda(d);
    if (espera.empty()) {
        return;
    }
    for (const TiendaRecordada& o : leerTiendas(d).otras) {
        // Stores in `otras` have an identity, because the rule puts a store there only when it has
        // one.
        if (o.reemplazada && espera.contains(*o.id)) {
            traerEsperasDe(d, *o.id);
        }
    }
}

void esDeLaVinculada(db::BaseDatos& d, const QString& registroId) {
    d.actualizarRaw(QStringLiteral("DELETE FROM registros_ajenos WHERE registro_id = ?"), {registroId},
                    {QStringLiteral("registros_ajenos")});
}

bool hayRegistrosAjenos(db::BaseDatos& d) {
    return d.seleccionarUnaONinguna(QStringLiteral("SELECT 1 AS x FROM registros_ajenos LIMIT 1")).has_value();
}

FilasDeOtrasTiendas filasDeOtrasTiendas(db::BaseDatos& d) {
    FilasDeOtrasTiendas r;
    auto espera = esperanPorTienda(d);
    if (espera.empty()) {
        return r;
    }
    for (const TiendaRecordada& o : leerTiendas(d).otras) {
        const auto it = espera.find(*o.id);
        if (it == espera.end()) {
            continue;
        }
        if (o.reemplazada) {
            r.paraLaVinculada += it->second.registros;
        } else {
            r.esperan.push_back({o.direccion, false, it->second.registros, it->second.ventas});
        }
        // Erasing each store found leaves in `espera` only those the till no longer remembers,
        // which the next loop reports.
        espera.erase(it);
    }
    // Rows of stores it no longer remembers (forgotten by a version that forgot stores with rows waiting).
    for (const auto& [tienda, e] : espera) {
        r.esperan.push_back({std::nullopt, true, e.registros, e.ventas});
    }
    return r;
}

VentasDeOtrasTiendas ventasDeOtrasTiendas(db::BaseDatos& d) {
    VentasDeOtrasTiendas r;
    const auto recibidas = ventasRecibidasPorTienda(d);
    if (recibidas.empty()) {
        return r;
    }
    std::set<QString> reemplazadas;
    for (const TiendaRecordada& o : leerTiendas(d).otras) {
        if (o.reemplazada) {
            reemplazadas.insert(*o.id);
        }
    }
    // Each store's sales go to just one of the totals: 5 taken by a replaced store and 3 by
    // another give deReemplazadas 5, ventas 3 and tiendas 1.
    for (const auto& [tienda, ventas] : recibidas) {
        (reemplazadas.contains(tienda) ? r.deReemplazadas : r.ventas) += ventas;
        r.tiendas += reemplazadas.contains(tienda) ? 0 : 1;
    }
    return r;
}

} // namespace pos
