#pragma once

#include "dominio/impuestos.h"

#include <QString>

#include <functional>
#include <optional>

namespace pos::app {

// What a new calculator starts from; everything is optional.
struct OpcionesCalculadora {
    qint64 costoSinImpuestos = 0; // centavos; 0: no cost
    qint64 precio = 0;            // centavos with taxes; 0: no price
    std::optional<qint64> gananciaPb{};
    std::optional<qint64> gananciaCentavos{};
    QString gananciaEn = QStringLiteral("pct"); // "pesos", or anything else for percent
};

// The cost, margin and sale-price calculator behind every price form. It holds the three field texts (cost, margin,
// price) and fills in the others from whichever one was typed, so that cost plus margin plus taxes gives the price.
// The taxes come from routines, so a change of the form's tax choices counts at once. Unreadable input never
// raises: it only stops the recomputation that needs it.
class CalculadoraPrecio {
public:
    CalculadoraPrecio(std::function<TasaIva()> tasaIva, std::function<int()> tasaIepsPb,
                      const OpcionesCalculadora& opciones = {});

    // The field texts: the cost (pesos, with taxes while costoIncluyeImpuestos), the margin (pesos or percent) and
    // the price (pesos, taxes included). Writing a text recomputes nothing: call the operation that goes with it.
    const QString& textoCosto() const { return m_costo; }
    const QString& textoGanancia() const { return m_ganancia; }
    const QString& textoPrecio() const { return m_precio; }
    void ponerTextoCosto(const QString& texto) { m_costo = texto; }
    void ponerTextoGanancia(const QString& texto) { m_ganancia = texto; }
    void ponerTextoPrecio(const QString& texto) { m_precio = texto; }

    bool enPesos() const { return m_enPesos; }
    bool costoIncluyeImpuestos() const { return m_costoIncluyeImpuestos; }

    // The cost before taxes; none when the field is empty, unreadable or not above 0.
    std::optional<qint64> costoSinImpuestos() const;
    // The price field in centavos (may be 0); none when unreadable.
    std::optional<qint64> precio() const;
    // The margin in basis points (percent mode only): "," reads as ".", "%" is ignored; none when it is not a
    // finite number.
    std::optional<int> gananciaPb() const;
    // The margin in centavos (pesos mode only).
    std::optional<qint64> gananciaCentavos() const;
    // "Ganas $35.00 por pieza (35 % sobre lo que te cuesta)" or "Pierdes …"; none without a cost and a price.
    std::optional<QString> resumen(const QString& unidad = QStringLiteral("pieza")) const;

    // The cost was typed: the price follows a readable margin, else the margin follows cost and price.
    void cambioCosto();
    // The tick box: the cost field is rewritten so that the cost before taxes stays the same.
    void cambiarIncluyeImpuestos(bool incluye);
    // The margin's mode: recomputed from cost and price when both are there, else converted.
    void cambiarEnPesos(bool enPesos);
    // The price was typed: the margin follows from cost and price.
    void desdePrecio();
    // The margin was typed (or the taxes changed): the price follows from cost and margin.
    void desdeGanancia();

    // "1234.50", "-5.00": pesos with two decimals, no separators and no "$".
    static QString pesos(qint64 centavos);
    // "35", "35.5", "35.3" (for 3525), "-10": whole when a multiple of 100, else one decimal rounded from the
    // exact binary value of basis points ÷ 100, a tie away from zero.
    static QString porcentaje(qint64 puntosBase);

private:
    bool hayGanancia() const;

    std::function<TasaIva()> m_tasaIva;
    std::function<int()> m_tasaIepsPb;
    bool m_enPesos = false;
    bool m_costoIncluyeImpuestos = true;
    QString m_costo;
    QString m_ganancia;
    QString m_precio;
};

} // namespace pos::app
