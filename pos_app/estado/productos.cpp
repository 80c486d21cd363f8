#include "estado/productos.h"

#include "catalogo/csv_lector.h"

// The state's side for the catalogue as a whole: importing a product file, and removing the products nothing used.

namespace pos::app {

ProductosEstado::ProductosEstado(NucleoEstado& nucleo, const SesionTurno& sesion, Enlace& enlace)
    : m_nucleo(nucleo), m_sesion(sesion), m_enlace(enlace) {}

QFuture<void> ProductosEstado::prepararCatalogoBase() {
    auto lector = m_nucleo.opciones.lectorCatalogo;
    // Reading and unpacking the asset is file work: on a worker, so a slow disk never holds the screens.
    auto texto = m_nucleo.enTrabajador([lector]() -> std::optional<QString> {
        try {
            return lector ? lector() : std::nullopt;
        } catch (...) {
            return std::nullopt;
        }
    });
    return continuar(texto, this, [this](std::optional<QString> csv) {
        if (!csv) {
            return listo();
        }
        return m_nucleo.bd([csv = std::move(*csv)](Servicios& s) { s.catalogoBase.cargar(csv); });
    });
}

// ---- Product import ----

QFuture<ResultadoImportacion> ProductosEstado::importarProductos(QByteArray archivo, bool actualizarExistentes,
                                                                 std::function<void(double, int)> alAvanzar) {
    if (!m_sesion.sesion()) {
        return fallido<ResultadoImportacion>(ErrorEstado(kIniciaSesion));
    }
    auto promesa = nuevaPromesa<ResultadoImportacion>();
    // A step that only writes or commits what earlier steps read leaves the figures as they were: no notice repeats.
    if (alAvanzar) {
        alAvanzar = [aviso = std::move(alAvanzar),
                     ultimo = std::make_shared<std::pair<double, int>>(-1.0, -1)](double avance, int filas) {
            if (*ultimo != std::pair(avance, filas)) {
                *ultimo = {avance, filas};
                aviso(avance, filas);
            }
        };
    }
    // Decoding and reading the heading is file work, done on a worker; the rows go on the database thread.
    auto preparada =
        m_nucleo.enTrabajador([archivo = std::move(archivo), actualizarExistentes, sesion = *m_sesion.sesion()] {
            return std::make_shared<ImportacionProductos>(sesion, textoUtf8(archivo), actualizarExistentes);
        });
    entregar(
        preparada, this,
        [this, promesa, alAvanzar](std::shared_ptr<ImportacionProductos> importacion) {
            importarPaso(std::move(importacion), promesa, alAvanzar);
        },
        [promesa](std::exception_ptr error) { rechazar(*promesa, error); });
    return promesa->future();
}

void ProductosEstado::importarPaso(std::shared_ptr<ImportacionProductos> importacion,
                                   std::shared_ptr<QPromise<ResultadoImportacion>> promesa,
                                   std::function<void(double, int)> alAvanzar) {
    // One step per job: a sale submitted meanwhile runs before the next step. A restore queued between two steps
    // closes the database, which ends the connection of its own that copies the log.
    auto paso =
        m_nucleo.conDatos([importacion](Servicios&, db::BaseDatos& datos) { return importacion->avanzar(datos); });
    entregar(
        paso, this,
        [this, importacion, promesa, alAvanzar](bool mas) {
            if (alAvanzar) {
                alAvanzar(importacion->avance(), importacion->filasHechas());
            }
            if (mas) {
                importarPaso(importacion, promesa, alAvanzar);
                return;
            }
            emit productosCambio();
            cumplir(*promesa, importacion->resultado());
        },
        [this, promesa](std::exception_ptr error) {
            emit productosCambio();
            rechazar(*promesa, error);
        });
}

// ---- Products without use ----

QFuture<QStringList> ProductosEstado::productosSinUsarEnEsteEquipo() {
    return m_nucleo.conDatos([](Servicios&, db::BaseDatos& datos) { return productosSinUsar(datos); });
}

QFuture<QStringList> ProductosEstado::quitarEnServidor(QStringList ids) {
    Sincronizador* sync = &m_enlace.sincronizador();
    return m_nucleo.enTrabajador([sync, ids] {
        QStringList quitados;
        try {
            quitados = sync->quitarProductosEnServidor(ids);
        } catch (const ErrorSincronizacion& e) {
            throw ErrorArgumento(e.mensajeDelServidor().value_or(
                QStringLiteral("El servidor respondió con un error (%1)").arg(e.estado())));
        } catch (...) {
            throw ErrorArgumento(QStringLiteral("Se necesita conexión con el servidor para quitarlos en todas las "
                                                "cajas. Inténtalo con internet."));
        }
        // Only what this request sent: an id the server answers on its own (a product this till got since the
        // count) was never asked about here.
        QSet<QString> enviados(ids.begin(), ids.end());
        QStringList propios;
        for (const QString& id : quitados) {
            if (enviados.remove(id)) {
                propios << id;
            }
        }
        return propios;
    });
}

QFuture<int> ProductosEstado::quitarProductosSinUsar() {
    if (!m_sesion.sesion()) {
        return fallido<int>(ErrorEstado(kIniciaSesion));
    }
    try {
        m_sesion.sesion()->exigir(Permiso::administrarCatalogo);
    } catch (...) {
        return fallido<int>(std::current_exception());
    }
    const bool vinculada = m_enlace.servidorUrl().has_value();
    auto lista = m_nucleo.conDatos([](Servicios&, db::BaseDatos& datos) { return productosSinUsar(datos); });
    auto aBorrar = continuar(lista, this, [this, vinculada](QStringList ids) -> QFuture<QStringList> {
        if (ids.isEmpty() || !vinculada) {
            return listo(ids);
        }
        return quitarEnServidor(ids);
    });
    return continuar(aBorrar, this, [this](QStringList ids) -> QFuture<int> {
        if (ids.isEmpty()) {
            return listo(0);
        }
        // The deleting transaction asks again which of them are unused: a sale may have come in meanwhile.
        auto borrados =
            m_nucleo.conDatos([ids](Servicios&, db::BaseDatos& datos) { return borrarProductosSinUsar(datos, ids); });
        return continuar(borrados, this, [this](int n) {
            // The unsent outbox rows of the deleted products went with them, those the server set aside included.
            return continuar(m_enlace.leerEstadoServidor(), this, [this, n] {
                emit productosCambio();
                return n;
            });
        });
    });
}

} // namespace pos::app
