#include "pantallas/inventario/filas_inventario.h"

#include "dominio/dinero.h"
#include "estado/estado.h"
#include "estado/servicios.h"
#include "widgets/formato.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pos::app {

namespace {

// Where days are compared, a product without sales lasts for ever.
constexpr double kSinVentas = std::numeric_limits<double>::infinity();

bool pasaFiltro(const FilaInventario& fila, FiltroInventario filtro) {
    switch (filtro) {
    case FiltroInventario::porSurtir:
        return fila.existencia <= fila.producto.stockMinimo;
    case FiltroInventario::agotados:
        return fila.existencia <= 0;
    case FiltroInventario::todos:
        break;
    }
    return true;
}

} // namespace

std::vector<FilaInventario> leerInventario(Servicios& servicios, const QString& busqueda, FiltroInventario filtro,
                                           bool primeroLosQueSeAgotan) {
    std::vector<db::Producto> productos = servicios.inventario.productosConExistencia(busqueda);
    QStringList ids;
    ids.reserve(static_cast<qsizetype>(productos.size()));
    for (const db::Producto& p : productos) {
        ids << p.id;
    }
    const QHash<QString, qint64> existencias = servicios.inventario.existenciasDe(ids);
    const QHash<QString, double> ventas = servicios.inventario.ventaDiaria(ids);

    std::vector<FilaInventario> filas;
    for (db::Producto& p : productos) {
        FilaInventario fila{.producto = std::move(p)};
        fila.existencia = existencias.value(fila.producto.id, 0);
        fila.ventaDiaria = ventas.value(fila.producto.id, 0.0);
        if (pasaFiltro(fila, filtro)) {
            filas.push_back(std::move(fila));
        }
    }
    if (primeroLosQueSeAgotan) {
        std::stable_sort(filas.begin(), filas.end(), [](const FilaInventario& a, const FilaInventario& b) {
            return diasDeExistencia(a).value_or(kSinVentas) < diasDeExistencia(b).value_or(kSinVentas);
        });
    }
    return filas;
}

std::optional<double> diasDeExistencia(const FilaInventario& fila) {
    if (!(fila.ventaDiaria > 0)) {
        return std::nullopt;
    }
    return fila.existencia > 0 ? static_cast<double>(fila.existencia) / fila.ventaDiaria : 0.0;
}

QString textoDias(const FilaInventario& fila) {
    const auto dias = diasDeExistencia(fila);
    if (!dias) {
        return QStringLiteral("Sin ventas recientes");
    }
    if (*dias == 0) {
        return QStringLiteral("Agotado");
    }
    if (*dias < 1) {
        return QStringLiteral("Se agota hoy");
    }
    const double enteros = std::floor(*dias);
    const QString numero = QString::number(enteros, 'f', 0);
    return QStringLiteral("Se agota en ") + numero + (enteros == 1 ? QStringLiteral(" día") : QStringLiteral(" días"));
}

bool enAlerta(const FilaInventario& fila) {
    const auto dias = diasDeExistencia(fila);
    return (dias && *dias <= 3) || fila.existencia <= fila.producto.stockMinimo;
}

QString textoAjuste(qint64 diferencia, const QString& unidad) {
    if (diferencia == 0) {
        return QStringLiteral("Coincide con el sistema");
    }
    return QStringLiteral("Ajuste de ") + (diferencia > 0 ? QStringLiteral("+") : QString()) +
           cantidadConUnidad(diferencia, unidad) + QStringLiteral(" (queda en la bitácora)");
}

} // namespace pos::app
