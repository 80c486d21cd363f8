#pragma once

#include "tickets/impresora.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pos::app {

// The named channel to the native Bluetooth side, with its three methods "pedirPermiso", "emparejadas" and "enviar".
inline const QString kCanalBluetooth = QStringLiteral("com.dalvenquia_quorvel.pos/bluetooth");

// A failure reported by the native side: its code ("permiso", "apagado", "sin_bluetooth", ...) and message.
class ErrorPlataforma : public Error {
public:
    ErrorPlataforma(QString codigo, std::optional<QString> mensaje);
    const QString& codigo() const { return m_codigo; }
    const std::optional<QString>& mensajeNativo() const { return m_mensajeNativo; }
    QString aTexto() const override;

private:
    QString m_codigo;
    std::optional<QString> m_mensajeNativo;
};

// The channel has no native side on this platform.
class SinLadoNativo : public Error {
public:
    explicit SinLadoNativo(const QString& metodo);

protected:
    QString prefijo() const override;
};

// The bridge to the native side: calls one method and gives its result (an invalid QVariant for none), or raises
// ErrorPlataforma or SinLadoNativo.
class CanalBluetooth {
public:
    virtual ~CanalBluetooth() = default;
    virtual QVariant invocar(const QString& metodo, const QVariantMap& argumentos = {}) = 0;
};

// The channel of this build. The native side exists only on Android, so every call raises SinLadoNativo.
std::shared_ptr<CanalBluetooth> canalBluetooth();

// Whether Bluetooth printing is offered; replaceable. False on this platform.
extern std::function<bool()> hayBluetooth;

// A portable thermal printer paired over Bluetooth, addressed by its MAC address.
class ImpresoraBluetooth : public Impresora {
public:
    explicit ImpresoraBluetooth(QString direccion, std::shared_ptr<CanalBluetooth> canal = canalBluetooth())
        : m_direccion(std::move(direccion)), m_canal(std::move(canal)) {}

    const QString& direccion() const { return m_direccion; }
    void enviar(const QByteArray& bytes) override;

private:
    QString m_direccion;
    std::shared_ptr<CanalBluetooth> m_canal;
};

// Whether the nearby-devices permission is granted (no answer counts as no).
bool pedirPermisoBluetooth(CanalBluetooth& canal = *canalBluetooth());

struct ImpresoraEmparejada {
    QString direccion;
    QString nombre;

    bool operator==(const ImpresoraEmparejada&) const = default;
};

// The paired printers, in the native side's order. ErrorBluetooth without the permission or on a native failure.
std::vector<ImpresoraEmparejada> impresorasEmparejadas(CanalBluetooth& canal = *canalBluetooth());

} // namespace pos::app
