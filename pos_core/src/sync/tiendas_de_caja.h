#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace pos {

namespace db {
class BaseDatos;
}

// The stores a till remembers: the one it is linked to and the others it sent rows to, kept in the setting `tiendas`
// (JSON). Every outbox row belongs to one of them (see sync/marcas.h); the rows of a store this till cannot name
// belong to kTiendaAnterior.

// The owner of the rows of a store this till cannot name: one that never said its identity, or one it forgot.
inline constexpr const char* kTiendaAnterior = "anterior";
// How many other stores without rows waiting for them a till remembers besides the linked one; a store with rows
// waiting is never forgotten.
inline constexpr int kTiendasRecordadas = 15;
// How many identities one store answers by, its own besides.
inline constexpr int kAliasPorTienda = 4;

struct TiendaRecordada {
    std::optional<QString> id;        // none: a linked store that never said its identity
    QStringList alias;                // the identity a copy of it made before stores had one takes when upgraded
    bool marcas = false;              // it tells marks
    std::optional<QString> marca;     // the mark it last told
    std::optional<QString> base;      // it holds every row of its own sent up to this mark (before it told marks)
    std::optional<QString> direccion; // the address the till knew it at, once it left it
    // The last time (this till's clock, as a mark) it answered this till: a store made at its address after it is the
    // store made again without a copy; one made before is another store.
    std::optional<QString> oida;
    // Made again without a copy at its address (another identity answered the till's new link there): it keeps what
    // it took, and what it never took went to the store made in its place.
    bool reemplazada = false;

    bool es(const QString& identidad) const { return id == identidad || alias.contains(identidad); }
    bool operator==(const TiendaRecordada&) const = default;
};

struct TiendasDeCaja {
    std::optional<TiendaRecordada> vinculada;
    std::vector<TiendaRecordada> otras; // newest first

    bool operator==(const TiendasDeCaja&) const = default;
};

// Whether a text is a store's identity as stores make them (32 lower-case hexadecimal digits).
bool esIdentidadDeTienda(const QString& texto);

// The setting's text of the stores, and the stores of a setting's text: what does not read as a store (an identity
// in another shape, a mark that is no time) is left out, and so are the aliases past kAliasPorTienda.
QString textoTiendas(const TiendasDeCaja& t);
TiendasDeCaja tiendasDeTexto(const QString& texto);

// Database thread. The stores as the setting keeps them (none remembered without it).
TiendasDeCaja leerTiendas(db::BaseDatos& d);
// Database thread, when the till's database opens: a till of the version that kept the stores in other settings gets
// the setting made from those (and they are dropped), in one transaction; once it exists this only reads it.
void migrarTiendasDeLaVersionAnterior(db::BaseDatos& d);
// Written only when it changes: each write is a change that the settings' watchers hear.
void guardarTiendas(db::BaseDatos& d, const TiendasDeCaja& t);

} // namespace pos
