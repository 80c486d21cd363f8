/*
 * Gives a test storage of its own and the means to back it up, empty it, restore it and read it
 * raw, with one branch for each backend. The SQLite branch works on the files of a temporary
 * folder, the PostgreSQL one on a randomly named schema in a shared test database. The plain
 * connection text serves to make, drop, dump and load the schema, while m_conninfo adds the search
 * path that leads unqualified table names into it. A failed step throws, except in the destructor.
 */
#include "motor_prueba.h"

#include "servidor/administracion.h"
#include "servidor/almacen_postgres.h"
#include "servidor/almacen_sqlite.h"
#include "servidor/postgres.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <openssl/rand.h>

#include <cstdlib>
#include <stdexcept>

using namespace pos::servidor;

namespace {

// One value for the whole process: each ConMotor constructor overwrites it, and it stays until the
// next one does.
Motor g_motor = Motor::sqlite;

// Eight random bytes become 16 lower-case hex digits, so the name can go unquoted into the SQL
// below and tests sharing the database do not collide.
std::string nombreAleatorio() {
    unsigned char b[8];
    RAND_bytes(b, sizeof b);
    return "prueba_" + QByteArray(reinterpret_cast<const char*>(b), sizeof b).toHex().toStdString();
}

} // namespace

// GoogleTest makes this part of the test's name, so it must be plain alphanumeric text and differ
// for each backend.
std::string nombreMotor(const ::testing::TestParamInfo<Motor>& info) {
    return info.param == Motor::sqlite ? "sqlite" : "postgres";
}

Motor motorDePrueba() {
    return g_motor;
}

// A base constructor runs before the members of the derived fixture are built, so servers made by
// those members already see the right backend.
ConMotor::ConMotor() {
    g_motor = GetParam();
}

// The environment variable holds the path of a file, not the connection text itself; without it,
// the path fixed at build time is used.
std::string conexionPostgres() {
    const char* variable = std::getenv("QUORVEL_PG_PRUEBA");
    const QString ruta = variable ? QString::fromLocal8Bit(variable) : QStringLiteral(QUORVEL_PG_ESTADO "/conexion");
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("El PostgreSQL de prueba no está en marcha (" + ruta.toStdString() +
                                 "): corre las pruebas con ctest, cuya preparación lo inicia, o inícialo con "
                                 "scripts/postgres-prueba.sh iniciar CARPETA y QUORVEL_PG_PRUEBA=CARPETA/conexion");
    }
    return QString::fromUtf8(f.readAll()).trimmed().toStdString();
}

BaseDePrueba::BaseDePrueba(Motor motor) : m_motor(motor) {
    if (!m_dir.isValid()) {
        throw std::runtime_error("sin carpeta temporal");
    }
    if (motor == Motor::postgres) {
        const std::string admin = conexionPostgres();
        m_esquema = nombreAleatorio();
        pg::Conexion(admin).ejecutar(("CREATE SCHEMA " + m_esquema).c_str());
        m_conninfo = admin + " options='-c search_path=" + m_esquema + "'";
    }
}

// An exception leaving a destructor would end the whole test program, so a failed drop is
// swallowed.
BaseDePrueba::~BaseDePrueba() {
    if (m_motor == Motor::postgres) {
        try {
            pg::Conexion(conexionPostgres()).ejecutar(("DROP SCHEMA " + m_esquema + " CASCADE").c_str());
        } catch (const std::exception&) {
            // a schema left behind goes with the test cluster
        }
    }
}

QString BaseDePrueba::archivo() const {
    return QDir(m_dir.path()).filePath(QStringLiteral("servidor.sqlite"));
}

void BaseDePrueba::crearTienda() const {
    if (m_motor == Motor::postgres) {
        crearTiendaEnPostgres(m_conninfo, {});
    } else {
        crearTiendaEnCarpeta(m_dir.path(), {});
    }
}

std::unique_ptr<Almacen> BaseDePrueba::abrir() const {
    if (m_motor == Motor::postgres) {
        return std::make_unique<AlmacenPostgres>(m_conninfo);
    }
    return std::make_unique<AlmacenSqlite>(archivo().toStdString());
}

QStringList BaseDePrueba::argumentos() const {
    if (m_motor == Motor::postgres) {
        return {QStringLiteral("--postgres"), QString::fromStdString(m_conninfo)};
    }
    return {QStringLiteral("--datos"), m_dir.path()};
}

namespace {

// Runs a PostgreSQL client program; its failure fails the test with what it said.
void correrCliente(const QString& programa, const QStringList& argumentos) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programa, argumentos);
    // Fails if the program did not start or ran past two minutes, crashed, or returned a code
    // other than 0; the merged channels bring its error output into the message.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        throw std::runtime_error(programa.toStdString() + " falló: " + p.readAll().toStdString());
    }
}

// Every file of a folder copied into another, made when missing.
void copiarArchivos(const QString& desde, const QString& hacia) {
    QDir().mkpath(hacia);
    for (const QString& nombre : QDir(desde).entryList(QDir::Files | QDir::Hidden)) {
        // QFile::copy refuses to overwrite, so the target folder must not already hold a file of
        // the same name.
        if (!QFile::copy(QDir(desde).filePath(nombre), QDir(hacia).filePath(nombre))) {
            throw std::runtime_error("no se pudo copiar " + nombre.toStdString());
        }
    }
}

} // namespace

void BaseDePrueba::respaldar(const QString& destino) const {
    if (m_motor == Motor::sqlite) {
        copiarArchivos(m_dir.path(), destino);
        return;
    }
    QDir().mkpath(destino);
    // The -n option keeps the schemas of other tests out of the dump, which includes the CREATE
    // SCHEMA that restaurar relies on.
    correrCliente(QStringLiteral("pg_dump"),
                  {QStringLiteral("--no-owner"), QStringLiteral("-n"), QString::fromStdString(m_esquema),
                   QStringLiteral("-f"), QDir(destino).filePath(QStringLiteral("volcado.sql")),
                   QString::fromStdString(conexionPostgres())});
}

void BaseDePrueba::vaciar() const {
    if (m_motor == Motor::sqlite) {
        for (const QString& nombre : QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden)) {
            QFile::remove(QDir(m_dir.path()).filePath(nombre));
        }
        return;
    }
    // The schema comes back under the same name, so m_conninfo stays valid.
    pg::Conexion(conexionPostgres())
        .ejecutar(("DROP SCHEMA " + m_esquema + " CASCADE; CREATE SCHEMA " + m_esquema).c_str());
}

void BaseDePrueba::restaurar(const QString& respaldo) const {
    if (m_motor == Motor::sqlite) {
        // Emptying first lets the copies succeed and keeps a newer write-ahead log from staying
        // beside the older database file.
        vaciar();
        copiarArchivos(respaldo, m_dir.path());
        return;
    }
    // vaciar() would not do here: it recreates the schema, and the dump's own CREATE SCHEMA would
    // then fail.
    pg::Conexion(conexionPostgres()).ejecutar(("DROP SCHEMA " + m_esquema + " CASCADE").c_str()); // the dump makes it
    // Without ON_ERROR_STOP psql carries on after a failed statement and still exits with 0, which
    // correrCliente would take for success.
    correrCliente(QStringLiteral("psql"),
                  {QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"),
                   QString::fromStdString(conexionPostgres()), QStringLiteral("-f"),
                   QDir(respaldo).filePath(QStringLiteral("volcado.sql"))});
}

void BaseDePrueba::respaldarDatos(const QString& destino) const {
    if (m_motor == Motor::sqlite) {
        respaldar(destino);
        return;
    }
    QDir().mkpath(destino);
    // This dump holds rows without table definitions, so it can only be loaded where the tables
    // already exist.
    correrCliente(QStringLiteral("pg_dump"),
                  {QStringLiteral("--data-only"), QStringLiteral("--no-owner"), QStringLiteral("-n"),
                   QString::fromStdString(m_esquema), QStringLiteral("-f"),
                   QDir(destino).filePath(QStringLiteral("datos.sql")), QString::fromStdString(conexionPostgres())});
}

void BaseDePrueba::escribirEncima(const QString& copia) const {
    if (m_motor == Motor::sqlite) {
        for (const QString& nombre : QDir(copia).entryList(QDir::Files | QDir::Hidden)) {
            QFile desde(QDir(copia).filePath(nombre));
            QFile hacia(QDir(m_dir.path()).filePath(nombre));
            // Truncating and rewriting keeps the same file on disk, so a process that has it open
            // sees the new bytes; a short write is caught by comparing with the source's size.
            if (!desde.open(QIODevice::ReadOnly) || !hacia.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                hacia.write(desde.readAll()) != desde.size()) {
                throw std::runtime_error("no se pudo escribir encima " + nombre.toStdString());
            }
        }
        return;
    }
    // Builds one statement per table, such as TRUNCATE prueba_x.ventas CASCADE. CASCADE is needed
    // because PostgreSQL refuses to truncate a table that others reference, and emptying comes
    // first so the loaded rows do not clash with existing keys.
    pg::Conexion(m_conninfo)
        .ejecutar(("DO $$ DECLARE t text; BEGIN FOR t IN SELECT tablename FROM pg_tables WHERE schemaname = '" +
                   m_esquema + "' LOOP EXECUTE format('TRUNCATE %I.%I CASCADE', '" + m_esquema +
                   "', t); END LOOP; END $$")
                      .c_str());
    correrCliente(QStringLiteral("psql"),
                  {QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"),
                   QString::fromStdString(conexionPostgres()), QStringLiteral("-f"),
                   QDir(copia).filePath(QStringLiteral("datos.sql"))});
}

QByteArray BaseDePrueba::volcado() const {
    QByteArray r;
    if (m_motor == Motor::sqlite) {
        // Recent commits may be only in the -wal file, so both are read; one that cannot be opened
        // is passed over.
        for (const auto& sufijo : {"", "-wal"}) {
            QFile f(archivo() + QString::fromLatin1(sufijo));
            if (f.open(QIODevice::ReadOnly)) {
                r += f.readAll();
            }
        }
        return r;
    }
    pg::Conexion c(m_conninfo);
    // The first query writes the second ones: for a table ventas it returns SELECT
    // string_agg(x::text, E'\n') FROM prueba_x.ventas x. No order is asked for, so the result
    // suits searching for a value rather than comparing two dumps.
    const auto consultas = c.consulta("SELECT format('SELECT string_agg(x::text, E''\\n'') FROM %I.%I x', "
                                      "table_schema, table_name) FROM information_schema.tables WHERE table_schema = "
                                      "$1",
                                      {m_esquema});
    for (int i = 0; i < consultas.filas(); ++i) {
        const std::string sql = consultas.texto(i, 0);
        const auto filas = c.consulta(sql.c_str());
        // string_agg over an empty table gives null, so such a table adds nothing.
        if (!filas.nulo(0, 0)) {
            r += QByteArray::fromStdString(filas.texto(0, 0)) + '\n';
        }
    }
    return r;
}
