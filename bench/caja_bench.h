/*
 * The constructor builds the till in the order its rows depend on each other: the database, the
 * device, the user, then the shift, which carries the ids of the other two. The rows go straight
 * into the tables, and the session is put together without a login. The ids stay in the fields for
 * the benchmarks to put on the sales they write.
 */
#pragma once

// A new till for the benchmarks: its file in a temporary folder, its device, and an owner ("Ana") with an open shift.

#include "db/tabla_bd.h"
#include "db/tablas.h"
#include "dominio/ids.h"
#include "dominio/sesion.h"
#include "servicios/dispositivo.h"

#include <QTemporaryDir>

#include <memory>

struct CajaBench {
    inline static const QString kAhora = QStringLiteral("2026-12-14T16:00:00.000Z");

    // Declared before `db`, so destroyed after it: the database is closed before its folder is
    // removed.
    QTemporaryDir dir;
    std::unique_ptr<pos::db::BaseDatos> db;
    QString dispositivo;
    pos::Sesion sesion;
    QString turno;

    CajaBench() {
        using namespace pos;
        using namespace pos::db;
        db = std::make_unique<BaseDatos>(dir.filePath(QStringLiteral("pos.sqlite")));
        dispositivo = inicializarDispositivo(*db);
        const auto usuario = db->usuarios().insertarDevolviendo(UsuariosCompanion{.id = nuevoId(),
                                                                                  .nombre = QStringLiteral("Ana"),
                                                                                  .pinHash = QStringLiteral("x"),
                                                                                  .rol = QStringLiteral("dueno"),
                                                                                  .actualizadoEn = kAhora});
        sesion = Sesion{usuario, Rol::dueno};
        turno = nuevoId();
        // Amounts are in cents, so the shift opens with $500.00 in the drawer.
        db->turnos().insertar(TurnosCompanion{.id = turno,
                                              .dispositivoId = dispositivo,
                                              .usuarioId = usuario.id,
                                              .abiertoEn = kAhora,
                                              .fondoInicial = qint64{50000}});
    }
};
