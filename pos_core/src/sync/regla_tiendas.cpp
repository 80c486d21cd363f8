#include "sync/regla_tiendas.h"

#include "servicios/bandeja.h"

#include <algorithm>

namespace pos::regla {

namespace {

std::optional<QString> textoDeMarca(const std::optional<Instante>& t) {
    return t ? std::optional(textoMarca(*t)) : std::nullopt;
}

std::optional<Instante> mayor(std::optional<Instante> a, std::optional<Instante> b) {
    if (!a) {
        return b;
    }
    return b && *b > *a ? b : a;
}

void traspasar(Cambio& c, Traspaso::Que que, const std::optional<QString>& de, const std::optional<QString>& hacia) {
    c.traspasos.push_back({que, de, hacia});
}

// `identidad` names the linked store too: another store this till remembered by it is the same one.
void anadirAlias(Cambio& c, TiendasDeCaja& t, const QString& identidad) {
    TiendaRecordada& v = *t.vinculada;
    if (v.es(identidad)) {
        return;
    }
    if (!v.id) {
        v.id = identidad;
    } else if (v.alias.size() < kAliasPorTienda) {
        v.alias << identidad;
    }
    const auto o = std::find_if(t.otras.begin(), t.otras.end(), [&](const auto& x) { return x.es(identidad); });
    if (o != t.otras.end()) {
        traspasar(c, Traspaso::Que::filas, o->id, std::nullopt);
        traspasar(c, Traspaso::Que::catalogo, o->id, std::nullopt);
        t.otras.erase(o);
    }
}

// The linked store leaves (see cambioDeTienda) and the store of `identidad` (none: one that says none) is the linked
// one from now on.
void cambiarDeTienda(Cambio& c, TiendasDeCaja& t, const std::optional<QString>& identidad,
                     std::optional<HechoDeVinculo> vinculo, const std::optional<QString>& direccion) {
    const bool recordada = identidad && std::any_of(t.otras.begin(), t.otras.end(),
                                                    [&](const TiendaRecordada& o) { return o.es(*identidad); });
    if (t.vinculada) {
        TiendaRecordada v = *t.vinculada;
        v.direccion = direccion ? direccion : v.direccion;
        if (!v.id) {
            // A store that never said who it is can never be told from another: what it took stays with it, and
            // the rest goes to the new store.
            traspasar(c, Traspaso::Que::recibidas, std::nullopt, QString::fromLatin1(kTiendaAnterior));
            traspasar(c, Traspaso::Que::reenviosComoNuevos, std::nullopt, std::nullopt);
        } else if (vinculo == HechoDeVinculo::tiendaDeNuevo) {
            // A new store starts empty: everything the old one held of this till reaches it from here. A store this
            // till knew before (its copy put back after all) holds it already.
            if (recordada) {
                traspasar(c, Traspaso::Que::recibidas, std::nullopt, v.id);
            }
            traspasar(c, Traspaso::Que::reenviosComoNuevos, std::nullopt, std::nullopt);
            traspasar(c, Traspaso::Que::catalogo, v.id, std::nullopt);
            if (!recordada) {
                traspasar(c, Traspaso::Que::reconstruir, v.id, identidad);
            }
            v.reemplazada = true;
            t.otras.insert(t.otras.begin(), v);
        } else {
            traspasar(c, Traspaso::Que::filas, std::nullopt, v.id);
            traspasar(c, Traspaso::Que::catalogoEntero, std::nullopt, v.id);
            t.otras.insert(t.otras.begin(), v);
        }
    }
    const auto antes = identidad ? std::find_if(t.otras.begin(), t.otras.end(),
                                                [&](const TiendaRecordada& o) { return o.es(*identidad); })
                                 : t.otras.end();
    if (antes != t.otras.end()) {
        traspasar(c, Traspaso::Que::filas, antes->id, std::nullopt);
        traspasar(c, Traspaso::Que::catalogo, antes->id, std::nullopt);
        TiendaRecordada vuelve = *antes;
        vuelve.direccion.reset();
        vuelve.reemplazada = false;
        t.vinculada = vuelve;
        t.otras.erase(antes);
    } else {
        t.vinculada = TiendaRecordada{};
        t.vinculada->id = identidad;
    }
}

} // namespace

std::optional<MarcaEnvio> marcaDeSubida(const Subida& s) {
    MarcaEnvio m;
    m.enviar = s.enviar;
    m.previa = s.previa;
    // The rows going up again in order; the first that has not gone up in this pass ends the marks this upload may
    // claim: all but the one it belongs to.
    std::optional<QString> reclamo;
    std::optional<QString> grupo; // the mark of the rows walked last
    bool faltan = false;
    for (const Reenvio& r : s.reenvios) {
        if (grupo != r.marca) {
            reclamo = grupo; // every row of the group before went up
            grupo = r.marca;
        }
        if (!s.entregadas.contains(r.id)) {
            faltan = true;
            break;
        }
    }
    if (!faltan) {
        reclamo = grupo;
    }
    if (s.llevaNuevas) {
        if (faltan) {
            return std::nullopt;
        }
        Instante marca = s.ahora;
        if (s.masNueva && *s.masNueva >= marca) {
            marca = *s.masNueva + std::chrono::microseconds(1);
        }
        m.marca = textoMarca(marca);
        m.nueva = true;
        return m;
    }
    // A mark that claims nothing new is the one the store told.
    m.marca = reclamo && (!m.previa || *reclamo > *m.previa) ? reclamo : m.previa;
    return m;
}

bool subidaTomada(const MarcaDicha& dicha, const MarcaEnvio& m) {
    if (!dicha.dicha) {
        return true; // a server that tells no marks takes uploads as ever
    }
    // An upload without marks to a server that tells them (its first answer after its upgrade) counted for no mark
    // of the store: it goes again with one.
    if (!m.enviar) {
        return false;
    }
    if (dicha.nula) {
        return !m.marca;
    }
    return dicha.marca && m.marca && dicha.marca == leerMarca(m.marca);
}

bool empiezaAContarMarcas(const TiendaRecordada& vinculada) {
    return !vinculada.marcas;
}

Respuesta respuesta(const TiendaRecordada& vinculada, const std::optional<Instante>& tenida,
                    const std::optional<Instante>& ultimaTenida, const std::optional<Instante>& ultima) {
    Respuesta r;
    r.tienda = vinculada;
    TiendaRecordada& v = r.tienda;
    const auto antes = leerMarca(v.marca);
    if (empiezaAContarMarcas(v)) {
        // Telling marks for the first time (its server was upgraded), it holds everything it was sent until now.
        v.marcas = true;
        v.base = textoDeMarca(ultimaTenida);
    } else if (!tenida && antes) {
        // It holds no mark though it told one: put back from a copy older than its first mark of this till, perhaps
        // older than its upgrade. It holds nothing of this till.
        v.base.reset();
        r.restaurada = true;
    } else if (tenida && antes && *tenida < *antes) {
        r.restaurada = true;
    }
    v.marca = textoDeMarca(tenida);
    r.limite = mayor(tenida, leerMarca(v.base));
    // Its rows past what it holds wait to go up again (none can be past the newest mark made).
    r.reencolar = !(r.limite && ultima && *r.limite >= *ultima);
    r.ultima = mayor(ultima, tenida); // the next mark comes after it
    return r;
}

HechoDeVinculo hechoDeVinculo(const TiendasDeCaja& t, const Contestacion& c) {
    const auto& v = t.vinculada;
    if (!v) {
        return HechoDeVinculo::otraTienda;
    }
    if (c.identidad && v->es(*c.identidad)) {
        return HechoDeVinculo::mismaTienda;
    }
    if (!c.enSuDireccion) {
        return HechoDeVinculo::otraTienda;
    }
    if (!c.diceCreacion) {
        return HechoDeVinculo::tiendaDeNuevo; // as the till always took it from a server that does not say
    }
    // The last time the linked store answered: the mark it last told is an instant of this till's clock too, and
    // stands in for a till that did not keep the time yet.
    const auto oida = mayor(leerMarca(v->oida), leerMarca(v->marca));
    return c.creada && (!oida || *c.creada > *oida) ? HechoDeVinculo::tiendaDeNuevo : HechoDeVinculo::otraTienda;
}

Cambio cambioDeTienda(TiendasDeCaja t, const std::optional<QString>& identidad, const std::optional<QString>& derivada,
                      std::optional<HechoDeVinculo> vinculo, const std::optional<QString>& direccion) {
    Cambio c;
    const auto& v = t.vinculada;
    const bool otra =
        vinculo ? *vinculo != HechoDeVinculo::mismaTienda : !v || (identidad && v->id && !v->es(*identidad));
    if (otra) {
        cambiarDeTienda(c, t, identidad, vinculo, direccion);
    } else if (identidad) {
        anadirAlias(c, t, *identidad); // the linked store says its identity for the first time
    }
    if (derivada && t.vinculada->id) {
        anadirAlias(c, t, *derivada);
    }
    c.tiendas = std::move(t);
    return c;
}

Recorte recortar(const std::vector<TiendaRecordada>& otras, const std::set<QString>& conEspera) {
    Recorte r;
    int sinEspera = 0;
    for (const TiendaRecordada& o : otras) {
        const bool espera = o.id && conEspera.contains(*o.id);
        if (espera || sinEspera < kTiendasRecordadas) {
            r.otras.push_back(o);
            sinEspera += espera ? 0 : 1;
        } else if (o.id) {
            r.olvidadas.push_back(*o.id);
        }
    }
    return r;
}

} // namespace pos::regla
