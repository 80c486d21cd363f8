#pragma once

#include "dominio/sesion.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace pos::db {
class BaseDatos;
}

namespace pos {

// How a weight is asked for. Stored by its name; listed to the user in this order.
enum class ProtocoloBascula { torrey, toledo, continua, personalizado };

inline constexpr std::array<ProtocoloBascula, 4> protocolosBascula{
    ProtocoloBascula::torrey, ProtocoloBascula::toledo, ProtocoloBascula::continua, ProtocoloBascula::personalizado};

// The stored name ("torrey").
QString codigo(ProtocoloBascula protocolo);
// The label of the settings screen ("Torrey (envía P)").
QString etiqueta(ProtocoloBascula protocolo);
// The protocol's own request: "P" for Torrey, "W" for Toledo, none for the others.
std::optional<QByteArray> peticion(ProtocoloBascula protocolo);
// The protocol stored under a name; `torrey` for any other text or none.
ProtocoloBascula protocoloDesdeNombre(const std::optional<QString>& nombre);

// What the value digits of a scale label carry: grams or centavos.
enum class ValorEtiqueta { peso, importe };

QString codigo(ValorEtiqueta valor);

// The layout of the EAN-13 labels the scale prints: the prefix (its leading "2" included), the PLU, then the value
// digits up to the check digit.
struct FormatoEtiqueta {
    int digitosPrefijo = 2;
    int digitosPlu = 5;
    ValorEtiqueta valor = ValorEtiqueta::peso;

    int digitosValor() const { return 12 - digitosPrefijo - digitosPlu; }
    // At least one prefix digit, three PLU digits and four value digits: what a saved format always has.
    bool esValido() const { return digitosPrefijo >= 1 && digitosPlu >= 3 && digitosValor() >= 4; }

    bool operator==(const FormatoEtiqueta&) const = default;
};

// The scale settings of this till. A plain value: copy it and change the fields to derive another.
struct ConfigBascula {
    bool conectada = false;
    QString puerto;
    int baudios = 9600;
    ProtocoloBascula protocolo = ProtocoloBascula::torrey;
    QString comandoPersonalizado;
    FormatoEtiqueta etiquetas;

    // A scale is switched on and its port is not blank.
    bool hayBascula() const { return conectada && !puerto.trimmed().isEmpty(); }
    // The request bytes, or none when the reader only listens. A custom request turns the typed sequences "\r"
    // and "\n" into CR and LF and sends one byte per character.
    std::optional<QByteArray> comando() const;

    bool operator==(const ConfigBascula&) const = default;
};

// Settings keys of the scale and of its labels.
inline const QString kClaveBasculaConectada = QStringLiteral("bascula_conectada");
inline const QString kClaveBasculaPuerto = QStringLiteral("bascula_puerto");
inline const QString kClaveBasculaBaudios = QStringLiteral("bascula_baudios");
inline const QString kClaveBasculaProtocolo = QStringLiteral("bascula_protocolo");
inline const QString kClaveBasculaComando = QStringLiteral("bascula_comando");
inline const QString kClaveEtiquetaDigitosPrefijo = QStringLiteral("etiqueta_digitos_prefijo");
inline const QString kClaveEtiquetaDigitosPlu = QStringLiteral("etiqueta_digitos_plu");
inline const QString kClaveEtiquetaValor = QStringLiteral("etiqueta_valor");

// The stored settings; every missing or unreadable key falls back to its default. Reads outside any transaction.
ConfigBascula leerConfigBascula(db::BaseDatos& datos);

// Needs `configurar`; refuses a label format that leaves fewer than 4 value digits; then stores the eight keys in
// one transaction (the port trimmed, the custom request as typed).
void guardarConfigBascula(db::BaseDatos& datos, const ConfigBascula& config, const Sesion& sesion);

} // namespace pos
