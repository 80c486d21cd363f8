#pragma once

// Enumerations stored by their code, each value with the label people see when it has one. One line per value
// gives the enumerator, the text that the column or setting holds and, optionally, the label:
//
//   #define POS_ESTADOS_EJEMPLO(X) X(abierto, "abierto", "Abierto") X(cerrado, "cerrado", "Cerrado")
//   POS_CODIGOS(EstadoEjemplo, POS_ESTADOS_EJEMPLO)
//
// gives `enum class EstadoEjemplo`, `codigo(EstadoEjemplo::abierto)` == "abierto", `etiqueta(EstadoEjemplo::abierto)`
// == "Abierto", `desdeCodigo<EstadoEjemplo>("cerrado")` and `todos<EstadoEjemplo>()` in declaration order, which is
// the order in which screens offer the values. `etiqueta` only compiles for an enumeration that declares labels.
//
// POS_CODIGOS may be used in any namespace: the helpers below find the declaration through `codigosDe`, a function
// declared next to the enumeration and found by argument-dependent lookup (it is never called, only named in
// decltype).

#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <type_traits>

namespace pos {

// One declared value.
template <class E> struct CodigoDeclarado {
    E valor;
    const char* codigo;
    const char* etiqueta = nullptr; // none for values that people never see
};

// The declaration of an enumeration: a struct whose `k` lists every value in order.
template <class E> using CodigosDe = decltype(codigosDe(E{}));

template <class E>
concept Codificado = std::is_enum_v<E> && requires {
    CodigosDe<E>::k;
};

namespace detalle {
template <class E> constexpr bool hayEtiquetas() {
    for (const auto& d : CodigosDe<E>::k) {
        if (d.etiqueta != nullptr) {
            return true;
        }
    }
    return false;
}
} // namespace detalle

// Whether the enumeration declares labels for people.
template <class E>
concept ConEtiquetas = Codificado<E> && detalle::hayEtiquetas<E>();

// The stored code of a value.
template <Codificado E> QString codigo(E v) {
    for (const auto& d : CodigosDe<E>::k) {
        if (d.valor == v) {
            return QString::fromUtf8(d.codigo);
        }
    }
    return {};
}

// The label of a value; the stored code for a value declared without a label.
template <ConEtiquetas E> QString etiqueta(E v) {
    for (const auto& d : CodigosDe<E>::k) {
        if (d.valor == v) {
            return QString::fromUtf8(d.etiqueta != nullptr ? d.etiqueta : d.codigo);
        }
    }
    return {};
}

// Whether the value was declared with a label (the values offered in a list of choices).
template <ConEtiquetas E> constexpr bool tieneEtiqueta(E v) {
    for (const auto& d : CodigosDe<E>::k) {
        if (d.valor == v) {
            return d.etiqueta != nullptr;
        }
    }
    return false;
}

// The value whose code is exactly the text (no trimming, no case folding); none for any other text.
template <Codificado E> std::optional<E> desdeCodigo(const QString& texto) {
    for (const auto& d : CodigosDe<E>::k) {
        if (texto == QLatin1String(d.codigo)) {
            return d.valor;
        }
    }
    return std::nullopt;
}

// Every value, in declaration order.
template <Codificado E> constexpr auto todos() {
    std::array<E, std::size(CodigosDe<E>::k)> r{};
    for (std::size_t i = 0; i < r.size(); ++i) {
        r[i] = CodigosDe<E>::k[i].valor;
    }
    return r;
}

} // namespace pos

#define POS_CODIGO_ENUMERADOR(valor, ...) valor,
#define POS_CODIGO_DECLARADO(valor, ...) {valor, __VA_ARGS__},

#define POS_CODIGOS(ENUM, VALORES)                                                                                     \
    enum class ENUM { VALORES(POS_CODIGO_ENUMERADOR) };                                                                \
    struct ENUM##Codigos {                                                                                             \
        using enum ENUM;                                                                                               \
        static constexpr ::pos::CodigoDeclarado<ENUM> k[] = {VALORES(POS_CODIGO_DECLARADO)};                           \
    };                                                                                                                 \
    ENUM##Codigos codigosDe(ENUM);
