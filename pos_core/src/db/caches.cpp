#include "db/caches.h"

#include "db/conexion.h"
#include "dominio/errores.h"

#include <functional>
#include <vector>

namespace pos::db {

namespace {

// One object of a cache, with the exact text SQLite keeps for it.
struct Objeto {
    QString tipo; // "table", "index" or "trigger"
    QString nombre;
    QString sql;
};

struct Cache {
    QString nombre;
    // Created in this order, dropped in the reverse one.
    std::vector<Objeto> objetos;
    // Tables that SQLite keeps beside a virtual table of the cache.
    QStringList anexas;
    // What the content depends on besides the stored rows (the local time zone of a per-day summary); a change
    // rebuilds the cache.
    std::function<QString(Conexion&)> firma;
    // Fills the new, empty objects from the stored rows.
    std::function<void(Conexion&)> llenar;
};

// The row of each built cache, with the version of its definition and its signature.
const QString kEstado = QStringLiteral("caches_estado");
const QString kCrearEstado =
    QStringLiteral("CREATE TABLE caches_estado (nombre TEXT NOT NULL PRIMARY KEY, firma TEXT NOT NULL)");

const std::vector<Cache>& caches() {
    static const std::vector<Cache> lista{};
    return lista;
}

QString firmaDe(Conexion& c, const Cache& cache) {
    // The definition's own text is part of the signature: a till whose cache was built by another version of the
    // program rebuilds it.
    QString firma;
    for (const auto& o : cache.objetos) {
        firma += o.sql + QLatin1Char('\n');
    }
    return cache.firma ? firma + cache.firma(c) : firma;
}

bool hayTabla(Conexion& c, const QString& nombre) {
    return !c.consultar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {nombre})
                .empty();
}

std::optional<QString> firmaGuardada(Conexion& c, const QString& nombre) {
    if (!hayTabla(c, kEstado)) {
        return std::nullopt;
    }
    const auto filas = c.consultar(QStringLiteral("SELECT firma FROM caches_estado WHERE nombre = ?"), {nombre});
    if (filas.empty()) {
        return std::nullopt;
    }
    return filas.front().valor(0).aTexto();
}

bool vigente(Conexion& c, const Cache& cache, const QString& firma) {
    if (firmaGuardada(c, cache.nombre) != firma) {
        return false;
    }
    for (const auto& o : cache.objetos) {
        const auto filas =
            c.consultar(QStringLiteral("SELECT type, sql FROM sqlite_master WHERE name = ?"), {o.nombre});
        if (filas.size() != 1 || filas.front().valor(0).aTexto() != o.tipo ||
            filas.front().valor(1).aTexto() != o.sql) {
            return false;
        }
    }
    return true;
}

// Drops every object the file has under one of the cache's names, whatever its kind or text.
void quitar(Conexion& c, const Cache& cache) {
    QStringList nombres;
    for (auto it = cache.objetos.rbegin(); it != cache.objetos.rend(); ++it) {
        nombres << it->nombre;
    }
    nombres << cache.anexas;
    for (const auto& nombre : nombres) {
        const auto filas = c.consultar(QStringLiteral("SELECT type FROM sqlite_master WHERE name = ?"), {nombre});
        if (filas.empty()) {
            continue;
        }
        const QString tipo = filas.front().valor(0).aTexto();
        const QString clase = tipo == QLatin1String("index")     ? QStringLiteral("INDEX")
                              : tipo == QLatin1String("trigger") ? QStringLiteral("TRIGGER")
                              : tipo == QLatin1String("view")    ? QStringLiteral("VIEW")
                                                                 : QStringLiteral("TABLE");
        // The names come from the list above, never from the file.
        c.ejecutarVarias(QStringLiteral("DROP ") + clase + QStringLiteral(" IF EXISTS \"") + nombre + QLatin1Char('"'));
    }
    if (hayTabla(c, kEstado)) {
        c.ejecutar(QStringLiteral("DELETE FROM caches_estado WHERE nombre = ?"), {cache.nombre});
    }
}

void construir(Conexion& c, const Cache& cache, const QString& firma) {
    quitar(c, cache);
    for (const auto& o : cache.objetos) {
        c.ejecutarVarias(o.sql);
    }
    if (cache.llenar) {
        cache.llenar(c);
    }
    c.ejecutar(QStringLiteral("INSERT INTO caches_estado (nombre, firma) VALUES (?, ?)"), {cache.nombre, firma});
}

} // namespace

bool esObjetoDeCache(const QString& nombre) {
    if (nombre == kEstado) {
        return true;
    }
    for (const auto& cache : caches()) {
        for (const auto& o : cache.objetos) {
            if (o.nombre == nombre) {
                return true;
            }
        }
        if (cache.anexas.contains(nombre)) {
            return true;
        }
    }
    return false;
}

void asegurarCaches(Conexion& c) {
    if (caches().empty()) {
        return;
    }
    // A cache that cannot be built (a full disk, an SQLite without its module) leaves the till working without
    // it: the opening never fails for a cache.
    try {
        c.ejecutarVarias(QStringLiteral("BEGIN IMMEDIATE"));
    } catch (const ErrorBaseDatos&) {
        return;
    }
    try {
        if (!hayTabla(c, kEstado)) {
            c.ejecutarVarias(kCrearEstado);
        }
        for (const auto& cache : caches()) {
            const QString firma = firmaDe(c, cache);
            if (vigente(c, cache, firma)) {
                continue;
            }
            c.ejecutarVarias(QStringLiteral("SAVEPOINT cache"));
            try {
                construir(c, cache, firma);
                c.ejecutarVarias(QStringLiteral("RELEASE cache"));
            } catch (const ErrorBaseDatos&) {
                c.ejecutarVarias(QStringLiteral("ROLLBACK TO cache; RELEASE cache"));
            }
        }
        c.ejecutarVarias(QStringLiteral("COMMIT TRANSACTION"));
    } catch (const ErrorBaseDatos&) {
        if (c.enTransaccion()) {
            c.ejecutarVarias(QStringLiteral("ROLLBACK TRANSACTION"));
        }
    }
}

void quitarCaches(Conexion& c) {
    for (const auto& cache : caches()) {
        quitar(c, cache);
    }
    if (hayTabla(c, kEstado)) {
        c.ejecutarVarias(QStringLiteral("DROP TABLE caches_estado"));
    }
}

bool cacheLista(Conexion& c, const QString& nombre) {
    for (const auto& cache : caches()) {
        if (cache.nombre == nombre) {
            return firmaGuardada(c, nombre) == firmaDe(c, cache);
        }
    }
    return false;
}

} // namespace pos::db
