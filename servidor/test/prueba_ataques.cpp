// The store server as a hostile device on the shop's network meets it: bodies sent in every way, JSON nested
// without end, sockets that dawdle or never speak.
#include "servidor_en_prueba.h"

#include "sync/json.h"

#include <gmock/gmock.h>

using namespace pos;
using namespace pos::servidor;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

namespace {

const std::string kVincular = "/api/v1/dispositivos/vincular";
const std::string kSubida = "/api/v1/sync/subida";

std::string mensaje(const httplib::Result& r) {
    const Json c = Json::parse(r->body, nullptr, false);
    return c.is_object() && c.contains("mensaje") ? c["mensaje"].get<std::string>() : "(sin mensaje) " + r->body;
}

// A link body whose code is `codigo` (any JSON text).
std::string vinculoCon(const std::string& codigo) {
    return R"({"codigo":)" + codigo + R"(,"dispositivo_id":"caja-1","nombre":"Caja"})";
}

std::string anidado(int niveles) {
    return std::string(static_cast<size_t>(niveles), '[') + std::string(static_cast<size_t>(niveles), ']');
}

} // namespace

class Ataques : public ConMotor {};
INSTANCIAR_MOTORES(Ataques);

TEST_P(Ataques, UnJsonQueAnidaDeMasSeRechazaMientrasSeLee) {
    ServidorEnPrueba s;
    const std::string demasiado = "anida más de 16 niveles";
    // Sixteen levels (the object and fifteen lists) are read; the seventeenth is refused, however long the text.
    struct Caso {
        std::string cuerpo;
        std::string mensaje;
    };
    const Caso casos[] = {
        {vinculoCon(anidado(15)), "Falta el código de vinculación."},
        {vinculoCon(anidado(16)), demasiado},
        {vinculoCon(anidado(1'000'000)), demasiado},
        {std::string(2'000'000, '['), demasiado},
        {std::string(2'000'000, '{'), "El cuerpo de la solicitud debe ser un objeto JSON."},
    };
    for (const auto& c : casos) {
        const auto r = s.post(kVincular, c.cuerpo);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400) << c.cuerpo.substr(0, 40);
        EXPECT_THAT(mensaje(r), HasSubstr(c.mensaje)) << c.cuerpo.substr(0, 40);
    }
    const std::string token = s.tokenNuevo();
    const auto r = s.post(kSubida, R"({"registros":{"productos":[{"id":)" + anidado(100) + "}]}}", token);
    EXPECT_EQ(r->status, 400);
    EXPECT_THAT(mensaje(r), HasSubstr(demasiado));
}
