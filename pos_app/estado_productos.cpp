#include "estado.h"

#include "catalogo/csv_lector.h"

// The state's side for the catalogue as a whole: importing a product file, and removing the products nothing used.

namespace pos::app {

// ---- Product import ----

QFuture<ResultadoImportacion> EstadoApp::importarProductos(QByteArray archivo, bool actualizarExistentes,
                                                           std::function<void(double, int)> alAvanzar) {
    if (!m_sesion) {
        return fallido<ResultadoImportacion>(ErrorEstado(kIniciaSesion));
    }
    auto promesa = nuevaPromesa<ResultadoImportacion>();
    // Decoding and reading the heading is file work, done on a worker; the rows go on the database thread.
    auto preparada = enTrabajador([archivo = std::move(archivo), actualizarExistentes, sesion = *m_sesion] {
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

void EstadoApp::importarPaso(std::shared_ptr<ImportacionProductos> importacion,
                             std::shared_ptr<QPromise<ResultadoImportacion>> promesa,
                             std::function<void(double, int)> alAvanzar) {
    // One step per job: a sale submitted meanwhile runs before the next step.
    auto paso = bd([importacion](Servicios& s) { return importacion->avanzar(s.datos); });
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
            notificar();
            cumplir(*promesa, importacion->resultado());
        },
        [this, promesa](std::exception_ptr error) {
            notificar();
            rechazar(*promesa, error);
        });
}

// ---- Products without use ----

QFuture<QStringList> EstadoApp::productosSinUsarEnEsteEquipo() {
    return bd([](Servicios& s) { return productosSinUsar(s.datos); });
}

QFuture<int> EstadoApp::quitarProductosSinUsar() {
    if (!m_sesion) {
        return fallido<int>(ErrorEstado(kIniciaSesion));
    }
    try {
        m_sesion->exigir(Permiso::administrarCatalogo);
    } catch (...) {
        return fallido<int>(std::current_exception());
    }
    const bool vinculada = m_servidorUrl.has_value();
    auto lista = bd([](Servicios& s) { return productosSinUsar(s.datos); });
    auto aBorrar = continuar(lista, this, [this, vinculada](QStringList ids) -> QFuture<QStringList> {
        if (ids.isEmpty() || !vinculada) {
            return listo(ids);
        }
        Sincronizador* sync = &sincronizador();
        return enTrabajador([sync, ids] {
            QStringList quitados;
            try {
                quitados = sync->quitarProductosEnServidor(ids);
            } catch (const ErrorSincronizacion& e) {
                throw ErrorArgumento(mensajeDelServidor(e).value_or(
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
    });
    return continuar(aBorrar, this, [this](QStringList ids) -> QFuture<int> {
        if (ids.isEmpty()) {
            return listo(0);
        }
        // The deleting transaction asks again which of them are unused: a sale may have come in meanwhile.
        auto borrados = bd([ids](Servicios& s) { return borrarProductosSinUsar(s.datos, ids); });
        return continuar(borrados, this, [this](int n) {
            notificar();
            return n;
        });
    });
}

} // namespace pos::app
