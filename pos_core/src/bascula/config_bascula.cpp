/*
 * Moves the scale settings between the key-value store and a ConfigBascula, and works out the
 * bytes that ask a scale for its weight. One constant table ties a protocol to its stored name,
 * label and request, and the lookups in both directions go through it. Reading replaces text it
 * can't interpret with a default, while saving checks the permission and the label layout before
 * it writes. The names written on saving are the ones compared on reading, so renaming one makes
 * settings already stored fall back to the default.
 */
#include "bascula/config_bascula.h"

#include "db/base_datos.h"
#include "dominio/errores.h"

namespace pos {

namespace {

struct DatosProtocolo {
    ProtocoloBascula protocolo;
    const char* codigo;
    const char* etiqueta;
    const char* peticion; // nullptr: none of its own
};

constexpr std::array<DatosProtocolo, 4> kProtocolos{{
    {ProtocoloBascula::torrey, "torrey", "Torrey (envía P)", "P"},
    {ProtocoloBascula::toledo, "toledo", "Toledo 8217 (envía W)", "W"},
    {ProtocoloBascula::continua, "continua", "Transmisión continua", nullptr},
    {ProtocoloBascula::personalizado, "personalizado", "Comando personalizado", nullptr},
}};

// The first row also answers for a value without a row, so torrey has to stay first to agree with
// the default of protocoloDesdeNombre.
const DatosProtocolo& datosDe(ProtocoloBascula protocolo) {
    for (const auto& d : kProtocolos) {
        if (d.protocolo == protocolo) {
            return d;
        }
    }
    return kProtocolos.front();
}

// A decimal integer setting, surrounding blanks allowed; none when absent or not an integer.
std::optional<int> entero(const std::optional<QString>& texto) {
    if (!texto) {
        return std::nullopt;
    }
    bool ok = false;
    // toInt also refuses a fraction or a number beyond int: " 9600 " gives 9600, "9600.0" gives
    // none.
    const int v = texto->trimmed().toInt(&ok, 10);
    return ok ? std::optional<int>(v) : std::nullopt;
}

} // namespace

QString codigo(ProtocoloBascula protocolo) {
    return QString::fromUtf8(datosDe(protocolo).codigo);
}

QString etiqueta(ProtocoloBascula protocolo) {
    return QString::fromUtf8(datosDe(protocolo).etiqueta);
}

std::optional<QByteArray> peticion(ProtocoloBascula protocolo) {
    const char* p = datosDe(protocolo).peticion;
    return p ? std::optional<QByteArray>(QByteArray(p)) : std::nullopt;
}

ProtocoloBascula protocoloDesdeNombre(const std::optional<QString>& nombre) {
    if (nombre) {
        for (const auto& d : kProtocolos) {
            // The comparison is exact, so "Toledo" with a capital is read as torrey.
            if (*nombre == QLatin1String(d.codigo)) {
                return d.protocolo;
            }
        }
    }
    return ProtocoloBascula::torrey;
}

QString codigo(ValorEtiqueta valor) {
    return valor == ValorEtiqueta::importe ? QStringLiteral("importe") : QStringLiteral("peso");
}

std::optional<QByteArray> ConfigBascula::comando() const {
    if (protocolo != ProtocoloBascula::personalizado) {
        return peticion(protocolo);
    }
    if (comandoPersonalizado.isEmpty()) {
        return std::nullopt;
    }
    QString texto = comandoPersonalizado;
    // The text searched for is two characters, a backslash and a letter: a typed P\r (three
    // characters) goes out as the two bytes 50 0D.
    texto.replace(QStringLiteral("\\r"), QStringLiteral("\r"));
    texto.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    // One byte per character: its code (a character beyond one byte keeps its low byte).
    QByteArray bytes;
    bytes.reserve(texto.size());
    for (const QChar c : texto) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
    }
    return bytes;
}

ConfigBascula leerConfigBascula(db::BaseDatos& datos) {
    ConfigBascula c;
    // A missing key compares unequal to "1", so the scale counts as off until it is switched on.
    c.conectada = datos.leerConfig(kClaveBasculaConectada) == QStringLiteral("1");
    c.puerto = datos.leerConfig(kClaveBasculaPuerto).value_or(QString());
    c.baudios = entero(datos.leerConfig(kClaveBasculaBaudios)).value_or(9600);
    c.protocolo = protocoloDesdeNombre(datos.leerConfig(kClaveBasculaProtocolo));
    c.comandoPersonalizado = datos.leerConfig(kClaveBasculaComando).value_or(QString());
    // The two lengths are taken as stored, without esValido; leerEtiqueta therefore checks the
    // layout again before it cuts a code.
    c.etiquetas.digitosPrefijo = entero(datos.leerConfig(kClaveEtiquetaDigitosPrefijo)).value_or(2);
    c.etiquetas.digitosPlu = entero(datos.leerConfig(kClaveEtiquetaDigitosPlu)).value_or(5);
    c.etiquetas.valor = datos.leerConfig(kClaveEtiquetaValor) == QStringLiteral("importe") ? ValorEtiqueta::importe
                                                                                           : ValorEtiqueta::peso;
    return c;
}

void guardarConfigBascula(db::BaseDatos& datos, const ConfigBascula& c, const Sesion& sesion) {
    sesion.exigir(Permiso::configurar);
    // With 12 digits before the check digit, 2 + 5 leaves 5 for the value and passes, while 4 + 5
    // leaves 3 and is refused.
    if (!c.etiquetas.esValido()) {
        throw ErrorArgumento(
            QStringLiteral("Formato de etiqueta inválido: prefijo + PLU deben dejar al menos 4 dígitos para el valor"));
    }
    // The keys depend on each other: a new prefix length beside an old PLU length would cut labels
    // in the wrong place.
    datos.transaccion([&] {
        datos.guardarConfig(kClaveBasculaConectada, c.conectada ? QStringLiteral("1") : QStringLiteral("0"));
        datos.guardarConfig(kClaveBasculaPuerto, c.puerto.trimmed());
        datos.guardarConfig(kClaveBasculaBaudios, QString::number(c.baudios));
        datos.guardarConfig(kClaveBasculaProtocolo, codigo(c.protocolo));
        datos.guardarConfig(kClaveBasculaComando, c.comandoPersonalizado);
        datos.guardarConfig(kClaveEtiquetaDigitosPrefijo, QString::number(c.etiquetas.digitosPrefijo));
        datos.guardarConfig(kClaveEtiquetaDigitosPlu, QString::number(c.etiquetas.digitosPlu));
        datos.guardarConfig(kClaveEtiquetaValor, codigo(c.etiquetas.valor));
    });
}

} // namespace pos
