/*
 * Prints on paired Bluetooth printers by passing named calls through a channel to the platform's
 * native side, and turns the failures into sentences for the user. Here the channel is a stub that
 * refuses each call, so enviar ends in an ErrorImpresion even with a well-formed address. The
 * paired list asks for the permission first and reads the devices only once it is granted.
 */
#include "impresion/impresora_bluetooth.h"

#include <QRegularExpression>

namespace pos::app {

namespace {

class CanalSinLadoNativo : public CanalBluetooth {
public:
    QVariant invocar(const QString& metodo, const QVariantMap&) override { throw SinLadoNativo(metodo); }
};

// The user's sentence for a failure of the native side.
QString mensajeDe(const ErrorPlataforma& e) {
    if (e.codigo() == QStringLiteral("permiso")) {
        return QStringLiteral("Falta el permiso de dispositivos cercanos: actívalo en los ajustes de la app");
    }
    if (e.codigo() == QStringLiteral("apagado")) {
        return QStringLiteral("El Bluetooth está apagado: enciéndelo en los ajustes del teléfono");
    }
    if (e.codigo() == QStringLiteral("sin_bluetooth")) {
        return QStringLiteral("Este equipo no tiene Bluetooth");
    }
    // A code not listed above shows the native message or, without one, the bare code, so the
    // sentence always has a source.
    return e.mensajeNativo().value_or(e.codigo());
}

} // namespace

// The base is initialised before the members, so it copies the message or code before either is
// moved from.
ErrorPlataforma::ErrorPlataforma(QString codigo, std::optional<QString> mensaje)
    : Error(mensaje.value_or(codigo)), m_codigo(std::move(codigo)), m_mensajeNativo(std::move(mensaje)) {}

// A missing message is written as the word null: the code "apagado" without one gives
// "PlatformException(apagado, null, null, null)".
QString ErrorPlataforma::aTexto() const {
    return QStringLiteral("PlatformException(") + m_codigo + QStringLiteral(", ") +
           m_mensajeNativo.value_or(QStringLiteral("null")) + QStringLiteral(", null, null)");
}

SinLadoNativo::SinLadoNativo(const QString& metodo)
    : Error(QStringLiteral("No implementation found for method ") + metodo + QStringLiteral(" on channel ") +
            kCanalBluetooth) {}

QString SinLadoNativo::prefijo() const {
    return QStringLiteral("MissingPluginException: ");
}

std::shared_ptr<CanalBluetooth> canalBluetooth() {
    // One channel shared by all callers. The static keeps it alive, so the references that the
    // default arguments take from it stay valid.
    static const auto canal = std::make_shared<CanalSinLadoNativo>();
    return canal;
}

std::function<bool()> hayBluetooth = [] { return false; };

void ImpresoraBluetooth::enviar(const QByteArray& bytes) {
    // Six pairs of hex digits joined by five colons, 17 characters in all, in either case; dashes
    // or an empty address do not match.
    static const QRegularExpression kMac(QStringLiteral("^([0-9A-Fa-f]{2}:){5}[0-9A-Fa-f]{2}$"));
    const QString direccion = m_direccion.trimmed();
    // Checked before the channel is used, so a printer not chosen yet gets its own sentence
    // instead of a native failure.
    if (!kMac.match(direccion).hasMatch()) {
        throw ErrorImpresion(QStringLiteral("elige la impresora Bluetooth en la configuración"));
    }
    try {
        m_canal->invocar(QStringLiteral("enviar"),
                         {{QStringLiteral("direccion"), direccion.toUpper()}, {QStringLiteral("bytes"), bytes}});
    } catch (const ErrorPlataforma& e) {
        throw ErrorImpresion(mensajeDe(e));
    } catch (const SinLadoNativo&) {
        throw ErrorImpresion(QStringLiteral("la impresión por Bluetooth solo está disponible en Android"));
    }
}

bool pedirPermisoBluetooth(CanalBluetooth& canal) {
    const QVariant r = canal.invocar(QStringLiteral("pedirPermiso"));
    // An invalid QVariant means the native side gave no result, and that counts as a refusal.
    return r.isValid() && r.toBool();
}

std::vector<ImpresoraEmparejada> impresorasEmparejadas(CanalBluetooth& canal) {
    try {
        if (!pedirPermisoBluetooth(canal)) {
            throw ErrorBluetooth(
                QStringLiteral("Sin el permiso de dispositivos cercanos no se pueden ver las impresoras"));
        }
        std::vector<ImpresoraEmparejada> r;
        // A result that is not a list converts to an empty one, giving no printers and no error.
        for (const QVariant& v : canal.invocar(QStringLiteral("emparejadas")).toList()) {
            const QVariantMap m = v.toMap();
            // A missing key yields an empty string, so the entry is kept with that field blank.
            r.push_back(
                {m.value(QStringLiteral("direccion")).toString(), m.value(QStringLiteral("nombre")).toString()});
        }
        return r;
    } catch (const ErrorPlataforma& e) {
        throw ErrorBluetooth(mensajeDe(e));
    }
}

} // namespace pos::app
