#include "db/base_datos.h"

#include "db/caches.h"
#include "db/copias_registro.h"
#include "db/esquema.h"
#include "db/tabla_bd.h"
#include "db/tablas_bandeja.h"
#include "db/tablas_configuracion.h"
#include "dominio/errores.h"

namespace pos::db {

namespace {

// The catalogue tables, whose inserts and updates also write the outbox through their triggers.
const QSet<QString>& tablasConDisparador() {
    static const QSet<QString> tablas = [] {
        QSet<QString> t;
        for (const TablaSalida tabla : kTablasCatalogo) {
            t.insert(codigo(tabla));
        }
        return t;
    }();
    return tablas;
}

int leerVersion(Conexion& c) {
    const auto filas = c.consultar(QStringLiteral("PRAGMA user_version;"));
    return filas.empty() ? 0 : static_cast<int>(filas.front().valor(0).aEntero());
}

} // namespace

BaseDatos::BaseDatos(QString ruta, ModoApertura modo)
    : m_ruta(std::move(ruta)), m_modo(modo), m_copiasDelRegistro(std::make_unique<CopiasDelRegistro>(*this)) {}

BaseDatos::~BaseDatos() {
    m_copiasDelRegistro->terminar();
}

Conexion& BaseDatos::conexion() {
    if (m_cerrada) {
        throw ErrorEstado(QStringLiteral("La base de datos ya se cerró."));
    }
    if (m_errorApertura) {
        std::rethrow_exception(m_errorApertura);
    }
    if (!m_conexion) {
        try {
            abrir();
        } catch (...) {
            m_errorApertura = std::current_exception();
            throw;
        }
    }
    return *m_conexion;
}

void BaseDatos::abrir() {
    auto c = std::make_unique<Conexion>(m_ruta, m_modo);
    const int version = leerVersion(*c);
    if (version > kVersionEsquema) {
        throw ErrorEstado(QStringLiteral("La base de datos es de la versión %1, más nueva que la que conoce este "
                                         "programa (%2): actualiza Quorvel POS para abrirla.")
                              .arg(version)
                              .arg(kVersionEsquema));
    }
    if (m_modo == ModoApertura::soloLectura) {
        // A file opened to be read is never created, upgraded or written.
        c->ejecutarVarias(QStringLiteral("PRAGMA query_only = 1;"));
        m_conexion = std::move(c);
        return;
    }
    if (version != kVersionEsquema) {
        // Creation or upgrade and the version write are one transaction: a failure leaves the file as it was.
        c->ejecutarVarias(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            if (version == 0) {
                crearEsquema(*c);
            } else {
                actualizarEsquema(*c, version);
            }
            c->ejecutarVarias(QStringLiteral("PRAGMA user_version = %1;").arg(kVersionEsquema));
            c->ejecutarVarias(QStringLiteral("COMMIT TRANSACTION"));
        } catch (...) {
            try {
                c->ejecutarVarias(QStringLiteral("ROLLBACK TRANSACTION"));
            } catch (...) {
                // The connection is dropped anyway; SQLite rolls back what was not committed.
            }
            throw;
        }
    }
    // The write-ahead log: a COMMIT is one append and one sync of the log instead of the rollback journal's
    // several syncs. Switched only after creation or upgrade has committed, so that an opening that fails leaves an
    // older file exactly as it was. Closing the last connection checkpoints the log into the file and removes it.
    c->ejecutarVarias(QStringLiteral("PRAGMA journal_mode = WAL"));
    // Foreign keys cannot be switched inside a transaction: after the COMMIT, on every open.
    c->ejecutarVarias(QStringLiteral("PRAGMA foreign_keys = ON"));
    // The caches (per-day sales, the name index) are built when missing or stale; a file is never refused for them.
    asegurarCaches(*c);
    m_conexion = std::move(c);
}

void BaseDatos::cerrar() {
    m_copiasDelRegistro->terminar();
    m_conexion.reset();
    m_cerrada = true;
}

void BaseDatos::reabrir() {
    m_copiasDelRegistro->terminar();
    m_conexion.reset();
    m_cerrada = false;
    m_errorApertura = nullptr;
    try {
        conexion();
    } catch (...) {
        // Kept in m_errorApertura: every later call fails with it.
    }
}

std::vector<FilaResultado> BaseDatos::seleccionar(const QString& sql, const Parametros& parametros) {
    return conexion().consultar(sql, parametros);
}

FilaResultado BaseDatos::seleccionarUna(const QString& sql, const Parametros& parametros) {
    return unicaDe(seleccionar(sql, parametros));
}

std::optional<FilaResultado> BaseDatos::seleccionarUnaONinguna(const QString& sql, const Parametros& parametros) {
    return unicaONingunaDe(seleccionar(sql, parametros));
}

void BaseDatos::ejecutar(const QString& sql, const Parametros& parametros) {
    conexion().ejecutar(sql, parametros);
}

qint64 BaseDatos::insertarRaw(const QString& sql, const Parametros& parametros, const QStringList& tablas) {
    auto& c = conexion();
    c.ejecutar(sql, parametros);
    anotarCambios(tablas);
    return c.ultimoRowid();
}

int BaseDatos::actualizarRaw(const QString& sql, const Parametros& parametros, const QStringList& tablas) {
    const int cambiadas = conexion().ejecutar(sql, parametros);
    if (cambiadas > 0) {
        anotarCambios(tablas);
    }
    return cambiadas;
}

void BaseDatos::iniciarNivel(bool paraLeer) {
    auto& c = conexion();
    const int nivel = profundidadTransaccion() + 1;
    if (nivel == 1) {
        c.ejecutar(paraLeer ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
        c.iniciarUnidad();
    } else {
        c.ejecutar(QStringLiteral("SAVEPOINT s%1").arg(nivel - 1));
    }
    m_cambios.emplace_back();
}

void BaseDatos::confirmarNivel() {
    auto& c = conexion();
    const int nivel = profundidadTransaccion();
    if (nivel == 1) {
        try {
            c.ejecutar(QStringLiteral("COMMIT TRANSACTION"));
        } catch (...) {
            deshacerNivel();
            throw;
        }
        c.terminarUnidad();
        const QSet<QString> escritas = std::move(m_cambios.back());
        m_cambios.pop_back();
        if (!escritas.isEmpty()) {
            publicar(escritas);
        }
        return;
    }
    try {
        c.ejecutar(QStringLiteral("RELEASE s%1").arg(nivel - 1));
    } catch (...) {
        deshacerNivel();
        throw;
    }
    QSet<QString> escritas = std::move(m_cambios.back());
    m_cambios.pop_back();
    m_cambios.back().unite(escritas);
}

void BaseDatos::deshacerNivel() {
    const int nivel = profundidadTransaccion();
    m_cambios.pop_back();
    if (!m_conexion) {
        return;
    }
    if (nivel == 1) {
        // A transaction that SQLite already ended leaves nothing to roll back.
        m_conexion->terminarUnidad();
    }
    try {
        if (nivel == 1) {
            if (m_conexion->enTransaccion()) {
                m_conexion->ejecutar(QStringLiteral("ROLLBACK TRANSACTION"));
            }
        } else {
            // ROLLBACK TO keeps the savepoint open; RELEASE then ends it within the outer transaction.
            m_conexion->ejecutar(QStringLiteral("ROLLBACK TO s%1").arg(nivel - 1));
            m_conexion->ejecutar(QStringLiteral("RELEASE s%1").arg(nivel - 1));
        }
    } catch (...) {
        // The original failure is what reaches the caller.
    }
}

void BaseDatos::crearDisparadoresCatalogo() {
    ::pos::db::crearDisparadoresCatalogo(conexion());
}

std::optional<QString> BaseDatos::leerConfig(const QString& clave) {
    const auto fila = configuracion().unicaONinguna(igual(ConfiguracionTable::c::clave, clave));
    if (!fila) {
        return std::nullopt;
    }
    return fila->valor;
}

void BaseDatos::guardarConfig(const QString& clave, const std::optional<QString>& valor) {
    // Access tokens live in the till's secret store, never in the database (nor in its backups).
    if (valor && (clave == QLatin1String("token") || clave == QLatin1String("cuenta_token"))) {
        throw ErrorArgumento(QStringLiteral("La clave %1 no se guarda en la configuración: va en el almacén de "
                                            "secretos de la caja.")
                                 .arg(clave));
    }
    configuracion().insertarOActualizar(ConfiguracionCompanion{.clave = clave, .valor = valor});
}

int BaseDatos::escucharCambios(Oyente oyente) {
    const int id = m_siguienteOyente++;
    m_oyentes.emplace(id, std::move(oyente));
    return id;
}

void BaseDatos::dejarDeEscuchar(int id) {
    m_oyentes.erase(id);
}

void BaseDatos::anotarCambio(const QString& tabla) {
    anotarCambios({tabla});
}

void BaseDatos::anotarCambios(const QStringList& tablas) {
    if (tablas.isEmpty()) {
        return;
    }
    QSet<QString> escritas(tablas.begin(), tablas.end());
    // A trigger's write is a write too: whoever watches the outbox hears of the rows a catalogue change queued (and
    // of none, while a download silences the triggers: one notice too many).
    if (escritas.intersects(tablasConDisparador())) {
        escritas.insert(QStringLiteral("bandeja_salida"));
    }
    if (m_cambios.empty()) {
        publicar(escritas);
    } else {
        m_cambios.back().unite(escritas);
    }
}

void BaseDatos::publicar(const QSet<QString>& tablas) {
    // A copy: a listener may remove itself while being called.
    const auto oyentes = m_oyentes;
    for (const auto& [id, oyente] : oyentes) {
        oyente(tablas);
    }
}

const QString& BaseDatos::sqlEscritura(const DescriptorTabla& d, const ColumnasEscritas& cols, int clase) {
    quint64 mascara = 0;
    for (const auto& c : cols) {
        mascara |= quint64{1} << c.first;
    }
    const ClaveSql clave{&d, mascara, clase};
    if (auto it = m_sqlEscritura.find(clave); it != m_sqlEscritura.end()) {
        return it->second;
    }
    QStringList nombres;
    QStringList marcas;
    QStringList asignaciones;
    for (const auto& c : cols) {
        const QString nombre = entreComillas(d.columnas[static_cast<size_t>(c.first)].sql);
        nombres << nombre;
        marcas << QStringLiteral("?");
        asignaciones << nombre + QStringLiteral(" = ?");
    }
    QString sql;
    if (clase == kUpdate) {
        sql = QStringLiteral("UPDATE ") + entreComillas(d.nombre) + QStringLiteral(" SET ") +
              asignaciones.join(QStringLiteral(", "));
    } else {
        sql = QStringLiteral("INSERT INTO ") + entreComillas(d.nombre) + QLatin1Char(' ');
        if (cols.empty()) {
            sql += QStringLiteral("DEFAULT VALUES");
        } else {
            sql += QLatin1Char('(') + nombres.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                   marcas.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
        if (clase == kInsertDevolviendo) {
            sql += QStringLiteral(" RETURNING *");
        } else if (clase == kUpsert) {
            sql += QStringLiteral(" ON CONFLICT(") + entreComillas(d.clavePrimaria) +
                   QStringLiteral(") DO UPDATE SET ") + asignaciones.join(QStringLiteral(", "));
        }
    }
    return m_sqlEscritura.emplace(clave, std::move(sql)).first->second;
}

void fallarUnica(qsizetype encontradas) {
    throw ErrorEstado(encontradas == 0
                          ? QStringLiteral("No se encontró el registro buscado.")
                          : QStringLiteral("Se esperaba un solo registro y se encontraron %1.").arg(encontradas));
}

} // namespace pos::db
