/*
 * Reads the stock list and answers, in whole-number arithmetic, how long a product's stock lasts.
 * leerInventario joins products, stock and 30-day sales by product id, then filters and optionally
 * sorts the rows. The other functions look only at a finished row, so they need no database. Stock
 * and sales are both in thousandths, so the unit cancels when one is divided by the other.
 */
#include "pantallas/inventario/filas_inventario.h"

#include "dominio/dinero.h"
#include "estado/estado.h"
#include "estado/servicios.h"
#include "widgets/formato.h"

#include <QStringList>

#include <algorithm>

namespace pos::app {

namespace {

// The days over which the sales are read.
constexpr qint64 kDiasDeVenta = 30;

// Whether n1/d1 < n2/d2 (n >= 0, d > 0), exactly and without a product that could overflow: the whole parts first,
// then the fractions left, compared through their inverses.
bool fraccionMenor(qint64 n1, qint64 d1, qint64 n2, qint64 d2) {
    // For 90/20 against 140/30 both whole parts are 4, leaving 10/20 and 20/30. Their inverses are
    // compared the other way round: 30/20 has whole part 1, 20/10 has 2, so the first fraction is
    // the smaller.
    if (n1 / d1 != n2 / d2) {
        return n1 / d1 < n2 / d2;
    }
    const qint64 r1 = n1 % d1;
    const qint64 r2 = n2 % d2;
    // A remainder of 0 means that side is a whole number, smaller only if the other still has a
    // fraction. This test also keeps a zero from becoming a divisor in the recursion.
    if (r1 == 0 || r2 == 0) {
        return r1 == 0 && r2 != 0;
    }
    return fraccionMenor(d2, r2, d1, r1);
}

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
    const QHash<QString, qint64> ventas = servicios.inventario.vendidoEn30Dias(ids);

    std::vector<FilaInventario> filas;
    for (db::Producto& p : productos) {
        // The product is moved out of `productos`, so from here its id is read from the row and no
        // longer from `p`.
        FilaInventario fila{.producto = std::move(p)};
        fila.existencia = existencias.value(fila.producto.id, 0);
        fila.vendido30Dias = ventas.value(fila.producto.id, 0);
        if (pasaFiltro(fila, filtro)) {
            filas.push_back(std::move(fila));
        }
    }
    if (primeroLosQueSeAgotan) {
        std::stable_sort(filas.begin(), filas.end(), seAgotaAntes);
    }
    return filas;
}

std::optional<qint64> diasDeExistencia(const FilaInventario& fila) {
    if (fila.vendido30Dias <= 0) {
        return std::nullopt;
    }
    // A stock of 5000 with 30000 sold gives 5000 * 30 / 30000 = 5 days. A negative stock gives 0,
    // not negative days.
    return fila.existencia > 0 ? fila.existencia * kDiasDeVenta / fila.vendido30Dias : 0;
}

bool seAgotaAntes(const FilaInventario& a, const FilaInventario& b) {
    // Two products without sales compare as equal in both directions, which the sort needs for a
    // consistent order.
    if (b.vendido30Dias <= 0) {
        return a.vendido30Dias > 0;
    }
    if (a.vendido30Dias <= 0) {
        return false;
    }
    // A negative stock counts as 0: fraccionMenor needs numerators of 0 or more, and sold-out
    // products that still sell tie.
    return fraccionMenor(std::max<qint64>(a.existencia, 0) * kDiasDeVenta, a.vendido30Dias,
                         std::max<qint64>(b.existencia, 0) * kDiasDeVenta, b.vendido30Dias);
}

QString textoDias(const FilaInventario& fila) {
    const auto dias = diasDeExistencia(fila);
    if (!dias) {
        return QStringLiteral("Sin ventas recientes");
    }
    // Tested before the days, since 0 days also stands for stock that lasts less than a day.
    if (fila.existencia <= 0) {
        return QStringLiteral("Agotado");
    }
    if (*dias == 0) {
        return QStringLiteral("Se agota hoy");
    }
    return QStringLiteral("Se agota en ") + QString::number(*dias) +
           (*dias == 1 ? QStringLiteral(" día") : QStringLiteral(" días"));
}

bool enAlerta(const FilaInventario& fila) {
    // Three days of stock or fewer: the stock times 30 at most three times what sold.
    const bool pocosDias = fila.vendido30Dias > 0 && fila.existencia * kDiasDeVenta <= 3 * fila.vendido30Dias;
    // Multiplying avoids the rounding of diasDeExistencia: 3.5 days would round down to 3 there,
    // but raises no alert here.
    return pocosDias || fila.existencia <= fila.producto.stockMinimo;
}

QString textoAjuste(qint64 diferencia, const QString& unidad) {
    if (diferencia == 0) {
        return QStringLiteral("Coincide con el sistema");
    }
    return QStringLiteral("Ajuste de ") + (diferencia > 0 ? QStringLiteral("+") : QString()) +
           cantidadConUnidad(diferencia, unidad) + QStringLiteral(" (queda en la bitácora)");
}

} // namespace pos::app
