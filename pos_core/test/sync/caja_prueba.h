#pragma once

#include "db/hilo_base_datos.h"
#include "servicios/dispositivo.h"
#include "sync/almacen_secretos.h"
#include "sync/sincronizador.h"

#include <QDir>

#include <memory>

// A started till: its own database file and secret store in `carpeta`, its database thread and its synchroniser.
class CajaPrueba {
public:
    explicit CajaPrueba(const QString& carpeta, pos::OpcionesSincronizador opciones = {})
        : m_carpeta(carpeta), m_secretos(QDir(carpeta).filePath(QStringLiteral("secretos"))),
          m_hilo(std::make_unique<pos::db::BaseDatos>(ruta())),
          m_sync(std::make_unique<pos::Sincronizador>(m_hilo, m_secretos, std::move(opciones))) {
        QDir().mkpath(carpeta);
        dispositivo = bd([](pos::db::BaseDatos& d) { return pos::inicializarDispositivo(d); });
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
    qint64 pendientes() {
        return contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida WHERE enviado_en IS NULL"));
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
