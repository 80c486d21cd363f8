/*
 * Runs the Bluetooth printer against a scripted channel that stands where the native side would
 * be. A test fills the script with answers by method name or with one error, sends a ticket or
 * lists the paired printers, and then compares the recorded calls or the text of the exception.
 * Sending reports its failures as ErrorImpresion and listing reports them as ErrorBluetooth, so
 * the expected type depends on the path taken. One test passes no channel and expects the build it
 * runs in to have no Bluetooth.
 */
#include "impresion/impresora_bluetooth.h"

#include <gtest/gtest.h>

using namespace pos;
using namespace pos::app;

namespace {

// A native side that answers from a script and records every call.
class CanalDePrueba : public CanalBluetooth {
public:
    QVariant invocar(const QString& metodo, const QVariantMap& argumentos) override {
        // Recorded before the error check, so a call that ends in an exception still counts in
        // `llamadas`.
        llamadas.emplace_back(metodo, argumentos);
        if (error) {
            throw ErrorPlataforma(error->first, error->second);
        }
        // A method without a scripted answer gives an invalid QVariant, which is how a test plays
        // a native side that returns nothing.
        return respuestas.value(metodo);
    }

    std::vector<std::pair<QString, QVariantMap>> llamadas;
    QVariantMap respuestas;
    // When set, each call throws it and `respuestas` is not looked at: first the code, then the
    // optional message.
    std::optional<std::pair<QString, std::optional<QString>>> error;
};

// Turns the expected exception into its message, so a single comparison checks both type and text.
// An exception that is not an E goes through and fails the test.
template <class E, class F> QString mensajeDe(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.mensaje();
    }
    return QStringLiteral("(sin error)");
}

} // namespace

TEST(ImpresoraBluetooth, EnviaConLaDireccionEnMayusculas) {
    auto canal = std::make_shared<CanalDePrueba>();
    // The length is given by hand: ESC, @ and the six letters of "ticket" make 8 bytes.
    const QByteArray bytes("\x1B@ticket", 8);
    ImpresoraBluetooth(QStringLiteral("  aa:bb:cc:0d:1e:2f "), canal).enviar(bytes);
    ASSERT_EQ(canal->llamadas.size(), 1u);
    EXPECT_EQ(canal->llamadas[0].first, QStringLiteral("enviar"));
    EXPECT_EQ(canal->llamadas[0].second.value(QStringLiteral("direccion")).toString(),
              QStringLiteral("AA:BB:CC:0D:1E:2F"));
    EXPECT_EQ(canal->llamadas[0].second.value(QStringLiteral("bytes")).toByteArray(), bytes);

    // An address with dashes is refused before the bridge is called.
    EXPECT_EQ(mensajeDe<ErrorImpresion>(
                  [&] { ImpresoraBluetooth(QStringLiteral("AA-BB-CC-0D-1E-2F"), canal).enviar(bytes); }),
              QStringLiteral("elige la impresora Bluetooth en la configuración"));
    EXPECT_EQ(canal->llamadas.size(), 1u);
}

TEST(ImpresoraBluetooth, SinLadoNativoSoloEnAndroid) {
    EXPECT_FALSE(hayBluetooth());
    // Without a channel argument the printer depends on the platform's own, which was just
    // reported as absent.
    ImpresoraBluetooth impresora(QStringLiteral("AA:BB:CC:DD:EE:FF"));
    try {
        impresora.enviar(QByteArray("x"));
        FAIL() << "debía fallar";
    } catch (const ErrorImpresion& e) {
        EXPECT_EQ(e.aTexto(),
                  QStringLiteral("No se pudo imprimir: la impresión por Bluetooth solo está disponible en Android"));
    }
    // Listing the paired printers without a native side is not a Bluetooth error: it reaches the caller as it is.
    EXPECT_THROW(impresorasEmparejadas(), SinLadoNativo);
}

TEST(ImpresoraBluetooth, CodigosDeErrorDelLadoNativo) {
    struct Caso {
        QString codigo;
        std::optional<QString> mensaje;
        QString esperado;
    };
    // The three known codes have a fixed text that wins over any message sent along, so "off" is
    // not shown. Other codes show their message, and with no message the code itself.
    const std::vector<Caso> casos{
        {QStringLiteral("permiso"), std::nullopt,
         QStringLiteral("Falta el permiso de dispositivos cercanos: actívalo en los ajustes de la app")},
        {QStringLiteral("apagado"), QStringLiteral("off"),
         QStringLiteral("El Bluetooth está apagado: enciéndelo en los ajustes del teléfono")},
        {QStringLiteral("sin_bluetooth"), std::nullopt, QStringLiteral("Este equipo no tiene Bluetooth")},
        {QStringLiteral("socket"), QStringLiteral("read failed, socket might closed"),
         QStringLiteral("read failed, socket might closed")},
        {QStringLiteral("desconocido"), std::nullopt, QStringLiteral("desconocido")},
    };
    for (const auto& c : casos) {
        auto canal = std::make_shared<CanalDePrueba>();
        canal->error = std::pair(c.codigo, c.mensaje);
        EXPECT_EQ(mensajeDe<ErrorImpresion>(
                      [&] { ImpresoraBluetooth(QStringLiteral("AA:BB:CC:DD:EE:FF"), canal).enviar("x"); }),
                  c.esperado);
        EXPECT_EQ(mensajeDe<ErrorBluetooth>([&] { impresorasEmparejadas(*canal); }), c.esperado);
    }
}

TEST(ImpresoraBluetooth, EmparejadasConPermiso) {
    CanalDePrueba canal;
    // The script is still empty here: no answer to pedirPermiso counts as a refusal, just like the
    // explicit false below.
    EXPECT_EQ(mensajeDe<ErrorBluetooth>([&] { impresorasEmparejadas(canal); }),
              QStringLiteral("Sin el permiso de dispositivos cercanos no se pueden ver las impresoras"));
    canal.respuestas.insert(QStringLiteral("pedirPermiso"), false);
    EXPECT_THROW(impresorasEmparejadas(canal), ErrorBluetooth);

    canal.respuestas.insert(QStringLiteral("pedirPermiso"), true);
    // With the permission given, a missing list means no printers and is not an error.
    EXPECT_TRUE(impresorasEmparejadas(canal).empty());
    // Listing converts and does not validate: the number 58 becomes the name "58", and "X" is kept
    // although it is no Bluetooth address.
    canal.respuestas.insert(
        QStringLiteral("emparejadas"),
        QVariantList{QVariantMap{{QStringLiteral("nombre"), QStringLiteral("PT-210")},
                                 {QStringLiteral("direccion"), QStringLiteral("66:22:B3:01:02:03")}},
                     QVariantMap{{QStringLiteral("nombre"), 58}, {QStringLiteral("direccion"), QStringLiteral("X")}}});
    EXPECT_EQ(impresorasEmparejadas(canal),
              (std::vector<ImpresoraEmparejada>{{QStringLiteral("66:22:B3:01:02:03"), QStringLiteral("PT-210")},
                                                {QStringLiteral("X"), QStringLiteral("58")}}));
}
