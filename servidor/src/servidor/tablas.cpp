/*
 * Holds the fixed description of the synced tables and answers look-ups over it. The first call to
 * catalogo() builds everything once: the definitions, the upload and download lists in the order
 * given by kOrdenSubida and kOrdenBajada, and the index from a parent table to its children. The
 * public functions return pointers and references into that static data, so they stay valid while
 * the program runs.
 */
#include "servidor/tablas.h"

#include "sync/tablas_sync.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>

namespace pos::servidor {

namespace {

// The other members point into the elements of `todas`, which must therefore not grow or be
// reordered once they are filled. Returning the struct keeps the vector's buffer, and with it the
// pointers.
struct Catalogo {
    std::vector<DefTabla> todas;
    std::vector<const DefTabla*> subida;
    std::vector<const DefTabla*> bajada;
    std::map<std::string, std::vector<const DefTabla*>, std::less<>> hijas;
};

// Each entry follows the field order of DefTabla: name, class, downloaded, parents, reference
// columns, final state. The sequence here sets no sync order. Parents and references are separate:
// promocion_productos is found by producto_id, yet only promociones must come before it.
std::vector<DefTabla> definiciones() {
    using enum Clase;
    return {
        {"grupos_variantes", catalogo, true, {}, {}, {}},
        {"productos", catalogo, true, {{"grupo_id", "grupos_variantes"}}, {"grupo_id"}, {}},
        {"kit_componentes",
         catalogo,
         true,
         {{"kit_id", "productos"}, {"componente_id", "productos"}},
         {"kit_id", "componente_id"},
         {}},
        {"promociones", catalogo, true, {}, {}, {}},
        {"promocion_productos",
         catalogo,
         true,
         {{"promocion_id", "promociones"}},
         {"promocion_id", "producto_id", "grupo_id"},
         {}},
        {"proveedores", catalogo, true, {}, {}, {}},
        {"clientes", catalogo, true, {}, {}, {}},
        {"lotes", catalogo, true, {{"producto_id", "productos"}}, {"producto_id"}, {}},
        {"usuarios", catalogo, true, {}, {}, {}},
        {"turnos", documento, false, {}, {}, "cerrado"},
        {"ventas", documento, false, {}, {"cliente_id"}, "cancelada"},
        {"venta_lineas", libro, false, {}, {"producto_id"}, {}},
        {"pagos", libro, false, {}, {"venta_id"}, {}},
        {"compras", documento, false, {}, {}, "cancelada"},
        {"compra_lineas", libro, false, {}, {"producto_id"}, {}},
        {"pagos_proveedor", libro, false, {}, {}, {}},
        {"abonos_cliente", libro, false, {}, {"cliente_id"}, {}},
        {"movimientos", libro, false, {}, {"producto_id"}, {}},
        {"movimientos_caja", libro, false, {}, {}, {}},
        {"bitacora", libro, false, {}, {"dispositivo_id"}, {}},
        {"existencias", derivada, true, {{"producto_id", "productos"}}, {"producto_id"}, {}},
    };
}

const Catalogo& catalogo() {
    static const Catalogo c = [] {
        Catalogo r;
        r.todas = definiciones();
        const auto buscar = [&](std::string_view nombre) -> const DefTabla* {
            const auto it =
                std::find_if(r.todas.begin(), r.todas.end(), [&](const DefTabla& t) { return t.nombre == nombre; });
            // A name in the order lists without a definition stops the first use of the catalogue
            // instead of leaving a null pointer in it.
            if (it == r.todas.end()) {
                throw std::logic_error("tabla sin definición en el servidor: " + std::string(nombre));
            }
            return &*it;
        };
        for (const char* nombre : kOrdenSubida) {
            r.subida.push_back(buscar(nombre));
        }
        for (const char* nombre : kOrdenBajada) {
            const DefTabla* t = buscar(nombre);
            r.bajada.push_back(t);
            for (const auto& p : t->padres) {
                auto& lista = r.hijas[std::string(p.tabla)];
                // A table can have two keys on one parent: kit_componentes reaches productos by
                // kit_id and componente_id, and must be listed once as its child.
                if (std::find(lista.begin(), lista.end(), t) == lista.end()) {
                    lista.push_back(t);
                }
            }
        }
        return r;
    }();
    return c;
}

} // namespace

const DefTabla* tablaSubida(std::string_view nombre) {
    for (const DefTabla* t : catalogo().subida) {
        if (t->nombre == nombre) {
            return t;
        }
    }
    return nullptr;
}

const DefTabla* tabla(std::string_view nombre) {
    for (const auto& t : catalogo().todas) {
        if (t.nombre == nombre) {
            return &t;
        }
    }
    return nullptr;
}

const std::vector<const DefTabla*>& tablasSubida() {
    return catalogo().subida;
}

const std::vector<const DefTabla*>& tablasBajada() {
    return catalogo().bajada;
}

const std::vector<const DefTabla*>& hijasDe(std::string_view padre) {
    // A static empty list, so that a parent without children can also be answered by reference.
    static const std::vector<const DefTabla*> ninguna;
    const auto& h = catalogo().hijas;
    const auto it = h.find(padre);
    return it == h.end() ? ninguna : it->second;
}

const std::vector<std::string_view>& tablasQueUsanProducto() {
    static const std::vector<std::string_view> t{"venta_lineas", "compra_lineas",       "movimientos",
                                                 "lotes",        "promocion_productos", "kit_componentes"};
    return t;
}

// "kit_componentes" gives both of its columns, "lotes" gives producto_id, and a table outside
// tablasQueUsanProducto(), such as "ventas", gives an empty list.
std::vector<std::string_view> columnasDeProducto(std::string_view tabla) {
    if (tabla == "kit_componentes") {
        return {"kit_id", "componente_id"};
    }
    const auto& usan = tablasQueUsanProducto();
    if (std::find(usan.begin(), usan.end(), tabla) != usan.end()) {
        return {"producto_id"};
    }
    return {};
}

} // namespace pos::servidor
