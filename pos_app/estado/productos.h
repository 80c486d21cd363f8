#pragma once

#include "catalogo/importacion.h"
#include "estado/enlace.h"

#include <QObject>

#include <functional>
#include <memory>

namespace pos::app {

// The state's room for the catalogue as a whole: the base catalogue's load, importing a product file, and removing
// the products nothing used. Its notice, productosCambio, follows an import (ended or stopped) and a removal.
class ProductosEstado : public QObject {
    Q_OBJECT
public:
    ProductosEstado(NucleoEstado& nucleo, const SesionTurno& sesion, Enlace& enlace);

    QFuture<void> prepararCatalogoBase();
    QFuture<ResultadoImportacion> importarProductos(QByteArray archivo, bool actualizarExistentes,
                                                    std::function<void(double avance, int filas)> alAvanzar);
    QFuture<QStringList> productosSinUsarEnEsteEquipo();
    QFuture<int> quitarProductosSinUsar();

signals:
    void productosCambio();

private:
    void importarPaso(std::shared_ptr<ImportacionProductos> importacion,
                      std::shared_ptr<QPromise<ResultadoImportacion>> promesa,
                      std::function<void(double, int)> alAvanzar);
    // Asks the server to remove the products on every till; answers those of them it removed.
    QFuture<QStringList> quitarEnServidor(QStringList ids);

    NucleoEstado& m_nucleo;
    const SesionTurno& m_sesion;
    Enlace& m_enlace;
};

} // namespace pos::app
