#pragma once

#include "servidor/almacen.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The two storage backends every server test runs on: a SQLite file in a temporary folder, and a schema of its own
// in the test PostgreSQL that ctest starts before the server's tests (scripts/postgres-prueba.sh).
enum class Motor { sqlite, postgres };

std::string nombreMotor(const ::testing::TestParamInfo<Motor>& info);
// The backend of the running test: set by ConMotor, SQLite otherwise.
Motor motorDePrueba();

// A fixture whose tests run once per backend; the servers its members build use that backend.
class ConMotor : public ::testing::TestWithParam<Motor> {
protected:
    ConMotor();
    Motor motor() const { return GetParam(); }
};

#define INSTANCIAR_MOTORES(Suite)                                                                                      \
    INSTANTIATE_TEST_SUITE_P(Motores, Suite, ::testing::Values(Motor::sqlite, Motor::postgres), nombreMotor)

// The connection text of the test PostgreSQL (the fixture's file, named by QUORVEL_PG_PRUEBA); fails with a clear
// message when it is not running.
std::string conexionPostgres();

// A fresh, empty place for one server's data: a folder for a SQLite file, or a new schema that goes away with it.
class BaseDePrueba {
public:
    explicit BaseDePrueba(Motor motor);
    ~BaseDePrueba();
    BaseDePrueba(const BaseDePrueba&) = delete;
    BaseDePrueba& operator=(const BaseDePrueba&) = delete;

    Motor motor() const { return m_motor; }
    // Makes a shop's store in it, as the program's `crear` makes it (its identity, key and certificate included).
    void crearTienda() const;
    std::unique_ptr<pos::servidor::Almacen> abrir() const;
    // The program's options that name it: "--datos CARPETA" or "--postgres CONEXION".
    QStringList argumentos() const;
    // Every byte it stores: the file and its log, or the text of every row of every table of the schema.
    QByteArray volcado() const;
    std::string conninfo() const { return m_conninfo; }
    // A backup of all it keeps, made as a technician makes one while the server is stopped: the folder's files
    // copied, or the schema dumped with pg_dump; into the folder `destino`. `restaurar` puts such a backup back in
    // place of what it keeps now (the folder emptied first, or the schema dropped and loaded with psql).
    void respaldar(const QString& destino) const;
    void restaurar(const QString& respaldo) const;
    // A copy to be written back over the storage in its own place: the folder's files (as respaldar), or the rows of
    // the schema's tables alone (pg_dump --data-only). `escribirEncima` writes it back so: each file's bytes over the
    // file there (the same file, as `cp -a COPIA/. CARPETA/` does; files the copy lacks stay), or every table emptied
    // and the copy's rows loaded into it.
    void respaldarDatos(const QString& destino) const;
    void escribirEncima(const QString& copia) const;
    // Everything it keeps gone, as when the store's data is lost: an empty folder, or an empty schema.
    void vaciar() const;
    QString carpeta() const { return m_dir.path(); }
    QString archivo() const; // the SQLite file

private:
    Motor m_motor;
    QTemporaryDir m_dir;
    std::string m_esquema;
    std::string m_conninfo;
};
