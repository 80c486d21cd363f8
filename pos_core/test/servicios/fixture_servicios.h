#pragma once

#include "db/prueba_base.h"

#include "dominio/fechas.h"
#include "dominio/ids.h"
#include "dominio/sesion.h"
#include "servicios/dispositivo.h"

#include <chrono>

// The message of the error of kind E that f raises; "(sin error)" when it raises none.
template <class E = pos::Error, class F> QString errorDe(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.mensaje();
    }
    return QStringLiteral("(sin error)");
}

// Runs f, which must fail with an error of kind E and exactly this message.
template <class E, class F> void esperarError(F&& f, const QString& mensaje) {
    EXPECT_EQ(errorDe<E>(std::forward<F>(f)), mensaje);
}

// A started till (device id and series "A") on a real file, a clock that stands still, and helpers to make users and
// products without going through the services under test.
class ServiciosPrueba : public BaseTemporal {
protected:
    void SetUp() override {
        BaseTemporal::SetUp();
        m_dispositivo = pos::inicializarDispositivo(db());
    }

    // 2026-12-14 10:00 in Mexico City.
    static pos::Instante inicio() {
        using namespace std::chrono;
        return pos::Instante(sys_days(year(2026) / 12 / 14)) + hours(16);
    }
    pos::Reloj reloj() const { return m_reloj.reloj(); }
    QString ahoraIso() const { return pos::fechaHoraIso(m_reloj.ahora()); }

    // A user of the given role, written straight into the table.
    pos::Sesion sesion(pos::Rol rol, const QString& nombre = QStringLiteral("Ana")) {
        const auto usuario = db().usuarios().insertarDevolviendo(
            pos::db::UsuariosCompanion{.id = pos::nuevoId(),
                                       .nombre = nombre,
                                       .pinHash = QStringLiteral("pbkdf2-sha256$1$AA==$AA=="),
                                       .rol = pos::codigo(rol),
                                       .actualizadoEn = ahoraIso()});
        return pos::Sesion{usuario, rol};
    }

    // A product written straight into the table; change what the test needs through `ajustar`.
    template <class F = void (*)(pos::db::ProductosCompanion&)>
    QString producto(
        const QString& nombre, qint64 precio, F ajustar = [](pos::db::ProductosCompanion&) {}) {
        pos::db::ProductosCompanion p{
            .id = pos::nuevoId(), .nombre = nombre, .precio = precio, .actualizadoEn = ahoraIso()};
        ajustar(p);
        db().productos().insertar(p);
        return p.id.valor();
    }

    // An open shift of the user on this till, stored as the cash service stores it, with its opening float.
    QString abrirTurno(const pos::Sesion& quien, qint64 fondo = 0) {
        const QString id = pos::nuevoId();
        db().turnos().insertar(pos::db::TurnosCompanion{.id = id,
                                                        .dispositivoId = m_dispositivo,
                                                        .usuarioId = quien.usuario.id,
                                                        .abiertoEn = ahoraIso(),
                                                        .fondoInicial = fondo});
        return id;
    }

    QString lote(const QString& productoId, const QString& codigo, const QString& caducidad) {
        const QString id = pos::nuevoId();
        db().lotes().insertar(pos::db::LotesCompanion{
            .id = id, .productoId = productoId, .codigo = codigo, .caducidad = caducidad, .actualizadoEn = ahoraIso()});
        return id;
    }

    qint64 contar(const QString& sql, const pos::db::Parametros& p = {}) {
        return db().seleccionarUna(sql, p).valor(0).aEntero();
    }

    pos::RelojManual m_reloj{inicio()};
    QString m_dispositivo;
};
