#pragma once

#include "db/conexion.h"
#include "db/esquema.h"
#include "db/hilo_base_datos.h"
#include "db/tabla_bd.h"
#include "db/tablas.h"
#include "servicios/bandeja.h"
#include "servicios/bitacora.h"
#include "servicios/caja.h"
#include "servicios/catalogo.h"
#include "servicios/dispositivo.h"
#include "servicios/inventario.h"
#include "servicios/ventas.h"
#include "sync/almacen_secretos.h"
#include "sync/sincronizador.h"
#include "sync/tienda_falsa.h"

#include "dominio/fechas.h"
#include "dominio/ids.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// The id `nuevoId` gives while the till's clock says `cuando`: a UUID version 7 starts with the clock's milliseconds.
inline QString idDelReloj(pos::Instante cuando) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(cuando.time_since_epoch()).count();
    const QString hex = QStringLiteral("%1").arg(static_cast<qlonglong>(ms), 12, 16, QLatin1Char('0'));
    return hex.left(8) + QLatin1Char('-') + hex.mid(8) + pos::nuevoId().mid(13);
}

// A started till: its own database file and secret store in `carpeta`, its database thread and its synchroniser.
class CajaPrueba {
public:
    explicit CajaPrueba(const QString& carpeta, pos::OpcionesSincronizador opciones = {})
        : m_carpeta(carpeta), m_secretos(QDir(carpeta).filePath(QStringLiteral("secretos"))),
          m_hilo(std::make_unique<pos::db::BaseDatos>(ruta())),
          m_sync(std::make_unique<pos::Sincronizador>(m_hilo, m_secretos, std::move(opciones))) {
        QDir().mkpath(carpeta);
        // As the program opens a till's database: its device, and the stores an older version kept elsewhere.
        dispositivo = bd([](pos::db::BaseDatos& d) {
            const QString id = pos::inicializarDispositivo(d);
            pos::migrarTiendasDeLaVersionAnterior(d);
            return id;
        });
    }
    ~CajaPrueba() {
        m_sync.reset();
        m_hilo.detener();
    }

    // Runs f on the till's database thread and waits for it.
    template <class F> auto bd(F f) -> std::invoke_result_t<F, pos::db::BaseDatos&> {
        auto futuro = m_hilo.ejecutar(std::move(f));
        if constexpr (std::is_void_v<std::invoke_result_t<F, pos::db::BaseDatos&>>) {
            futuro.waitForFinished();
        } else {
            return futuro.result();
        }
    }

    std::optional<QString> config(const QString& clave) {
        return bd([clave](pos::db::BaseDatos& d) { return d.leerConfig(clave); });
    }
    qint64 contar(const QString& sql, const pos::db::Parametros& p = {}) {
        return bd([&](pos::db::BaseDatos& d) { return d.seleccionarUna(sql, p).valor(0).aEntero(); });
    }
    // Outbox rows waiting to go up to the linked store: never sent, or going up again (the store was put back from a
    // backup).
    qint64 pendientes() {
        return bd([](pos::db::BaseDatos& d) { return pos::contarSinEnviar(d); });
    }

    // The owner, written straight into its table (its trigger queues it).
    pos::Sesion dueno(const QString& nombre = QStringLiteral("Ana")) { return usuario(nombre, pos::Rol::dueno); }
    // A user of that role, the same way.
    pos::Sesion usuario(const QString& nombre, pos::Rol rol) {
        return bd([&](pos::db::BaseDatos& d) {
            const auto u = d.usuarios().insertarDevolviendo(
                pos::db::UsuariosCompanion{.id = pos::nuevoId(),
                                           .nombre = nombre,
                                           .pinHash = QStringLiteral("pbkdf2-sha256$1$AA==$AA=="),
                                           .rol = pos::codigo(rol),
                                           .actualizadoEn = pos::fechaHoraIso(pos::relojDelSistema())});
            return pos::Sesion{u, rol};
        });
    }
    // A login on this till as the user service records it: an audit event, queued for upload.
    void entrar(const pos::Sesion& s) {
        bd([&](pos::db::BaseDatos& d) {
            d.transaccion([&] {
                pos::registrarEvento(d, pos::db::AccionBitacora::inicioSesion, pos::relojDelSistema(), s.usuario.id);
            });
        });
    }
    // A login recorded while the till's clock said `cuando`, not uploaded: the event's time and id and its outbox
    // entry's time and id all come from that clock, as on a till whose clock is wrong.
    void anotarEntrada(const pos::Sesion& s, pos::Instante cuando) {
        bd([&](pos::db::BaseDatos& d) {
            d.transaccion([&] {
                const QString evento = idDelReloj(cuando);
                const QString fecha = pos::fechaHoraIso(cuando);
                d.ejecutar(
                    QStringLiteral("INSERT INTO bitacora (id, dispositivo_id, usuario_id, accion, fecha) VALUES "
                                   "(?, ?, ?, ?, ?)"),
                    {evento, dispositivo, s.usuario.id, pos::db::codigo(pos::db::AccionBitacora::inicioSesion), fecha});
                d.ejecutar(QStringLiteral("INSERT INTO bandeja_salida (id, tabla, registro_id, creado_en) VALUES (?, "
                                          "'bitacora', ?, ?)"),
                           {idDelReloj(cuando), evento, fecha});
            });
        });
    }
    // A stored user as a session (a user that came with the download, say).
    pos::Sesion sesionDe(const QString& usuarioId) {
        return bd([&](pos::db::BaseDatos& d) {
            const auto u = d.usuarios().unica(pos::db::igual(pos::db::UsuariosTable::c::id, usuarioId));
            return pos::Sesion{u, pos::rolDesdeCodigo(u.rol)};
        });
    }
    // A product from the catalogue service with its opening stock, in thousandths.
    QString crearProducto(const pos::Sesion& s, const QString& nombre, qint64 precio, qint64 inicial) {
        return bd([&](pos::db::BaseDatos& d) {
            const auto p = pos::ServicioCatalogo(d).crearProducto(s, nombre, precio);
            d.transaccion(
                [&] { pos::ServicioInventario(d).registrar(inicial, p.id, pos::db::TipoMovimiento::inicial); });
            return p.id;
        });
    }
    void abrirCaja(const pos::Sesion& s) {
        bd([&](pos::db::BaseDatos& d) { pos::ServicioCaja(d).abrir(s, 0); });
    }
    // A cash sale of one line through the sale service.
    void vender(const pos::Sesion& s, const QString& productoId, qint64 cantidad, qint64 monto) {
        bd([&](pos::db::BaseDatos& d) {
            pos::ServicioVentas(d).registrar({{.productoId = productoId, .cantidad = cantidad}}, std::nullopt,
                                             {{QStringLiteral("efectivo"), monto}}, std::nullopt, s);
        });
    }
    qint64 existencia(const QString& productoId) {
        return bd([&](pos::db::BaseDatos& d) { return pos::ServicioInventario(d).existencia(productoId); });
    }

    QString ruta() const { return QDir(m_carpeta).filePath(QStringLiteral("pos.sqlite")); }
    pos::Sincronizador& sync() { return *m_sync; }
    pos::AlmacenSecretos& secretos() { return m_secretos; }
    pos::db::HiloBaseDatos& hilo() { return m_hilo; }

    QString dispositivo;

private:
    QString m_carpeta;
    pos::AlmacenSecretos m_secretos;
    pos::db::HiloBaseDatos m_hilo;
    std::unique_ptr<pos::Sincronizador> m_sync;
};

// Turns the till's closed database file into one of the version before each outbox row kept its store: without
// `bandeja_salida.tienda` and `.marca` (and the indexes of the waiting rows, which read the store), `registros_ajenos`
// and the triggers that fill the store, at version 8. What it holds stays as it is.
inline void aVersionAnteriorDeLaCaja(const QString& ruta) {
    pos::db::Conexion c(ruta, pos::db::ModoApertura::lecturaEscritura);
    c.ejecutarVarias(QStringLiteral("BEGIN"));
    pos::db::quitarDisparadoresCatalogo(c);
    c.ejecutarVarias(
        QStringLiteral("DROP INDEX idx_bandeja_salida_espera; DROP INDEX idx_bandeja_salida_espera_ajena; DROP INDEX "
                       "idx_bandeja_salida_tienda; DROP INDEX idx_bandeja_salida_marca; ALTER TABLE bandeja_salida "
                       "DROP COLUMN tienda; ALTER TABLE bandeja_salida DROP COLUMN marca; DROP TABLE "
                       "registros_ajenos;"));
    pos::db::crearDisparadoresCatalogo(c, pos::db::kVersionTiendas - 1);
    c.ejecutarVarias(QStringLiteral("PRAGMA user_version = %1; COMMIT").arg(pos::db::kVersionTiendas - 1));
}

// The message of the error of kind E that f raises; "(sin error)" when it raises none.
template <class E, class F> QString mensajeDe(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.mensaje();
    }
    return QStringLiteral("(sin error)");
}

// One till in a temporary folder and a fake store server.
class SyncPrueba : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_caja = std::make_unique<CajaPrueba>(m_dir.filePath(QStringLiteral("caja")), opciones());
    }
    virtual pos::OpcionesSincronizador opciones() { return {}; }

    CajaPrueba& caja() { return *m_caja; }
    pos::Sincronizador& sync() { return m_caja->sync(); }

    // Links the till to the store with a fresh code.
    void vincular(TiendaFalsa& tienda, const std::string& serie = "B") {
        sync().vincular(QString::fromStdString(tienda.nuevoCodigo(serie)), QStringLiteral("Caja 1"), tienda.base());
    }

    // A product written straight into its table (its trigger queues it); gives its id.
    QString producto(const QString& nombre, qint64 precio = 1000,
                     const QString& actualizado = QStringLiteral("2025-01-01T00:00:00.000Z")) {
        const QString id = pos::nuevoId();
        caja().bd([&](pos::db::BaseDatos& d) {
            d.ejecutar(QStringLiteral("INSERT INTO productos (id, nombre, precio, actualizado_en) VALUES (?, ?, ?, ?)"),
                       {id, nombre, precio, actualizado});
        });
        return id;
    }

    QTemporaryDir m_dir;
    TiendaFalsa m_tienda;
    std::unique_ptr<CajaPrueba> m_caja;
};
