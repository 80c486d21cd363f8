#pragma once

// Enumerations stored by their code: one line per value gives the enumerator and the text that the column holds.
//
//   #define POS_ESTADOS_EJEMPLO(X) X(abierto, "abierto") X(cerrado, "cerrado")
//   POS_CODIGOS(EstadoEjemplo, POS_ESTADOS_EJEMPLO)
//
// gives `enum class EstadoEjemplo`, `codigo(EstadoEjemplo::abierto)` == "abierto",
// `desdeCodigo<EstadoEjemplo>("cerrado")` and `todos<EstadoEjemplo>()` in declaration order.

#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

namespace pos::db {

template <class E> struct CodigosDe;

// The stored code of a value.
template <class E> QString codigo(E v) requires requires {
    CodigosDe<E>::k;
}
{
    for (const auto& [valor, texto] : CodigosDe<E>::k) {
        if (valor == v) {
            return QString::fromUtf8(texto);
        }
    }
    return {};
}

// The value whose code is exactly the text (no trimming, no case folding); none for any other text.
template <class E> std::optional<E> desdeCodigo(const QString& texto) {
    for (const auto& [valor, c] : CodigosDe<E>::k) {
        if (texto == QLatin1String(c)) {
            return valor;
        }
    }
    return std::nullopt;
}

// Every value, in declaration order.
template <class E> constexpr auto todos() {
    std::array<E, std::size(CodigosDe<E>::k)> r{};
    for (std::size_t i = 0; i < r.size(); ++i) {
        r[i] = CodigosDe<E>::k[i].first;
    }
    return r;
}

} // namespace pos::db

#define POS_CODIGO_ENUMERADOR(valor, texto) valor,
#define POS_CODIGO_PAR(valor, texto) {valor, texto},

#define POS_CODIGOS(ENUM, VALORES)                                                                                     \
    enum class ENUM { VALORES(POS_CODIGO_ENUMERADOR) };                                                                \
    template <> struct CodigosDe<ENUM> {                                                                               \
        using enum ENUM;                                                                                               \
        static constexpr std::pair<ENUM, const char*> k[] = {VALORES(POS_CODIGO_PAR)};                                 \
    };
