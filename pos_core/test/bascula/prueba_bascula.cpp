#include "bascula/esperar_futuro.h"

#include "bascula/bascula.h"
#include "dominio/errores.h"

#include <QElapsedTimer>

#include <deque>

using namespace pos;

namespace {

// A scale on a byte stream that answers each request with the next scripted answer, at once (inside the write),
// so an answer is lost unless the reader listens before it asks.
class BasculaGuionada : public ::testing::Test {
protected:
    std::unique_ptr<BasculaPorFlujo> abrir(std::optional<QByteArray> comando = QByteArray("P")) {
        return std::make_unique<BasculaPorFlujo>([this] { ++m_cierres; }, std::move(comando), m_flujo,
                                                 [this](const QByteArray& bytes) {
                                                     m_pedidos << bytes;
                                                     if (!m_respuestas.empty()) {
                                                         const QByteArray r = m_respuestas.front();
                                                         m_respuestas.pop_front();
                                                         m_flujo->enviar(r);
                                                     }
                                                 });
    }

    std::shared_ptr<FlujoBytes> m_flujo = std::make_shared<FlujoBytes>();
    std::deque<QByteArray> m_respuestas;
    QByteArrayList m_pedidos;
    int m_cierres = 0;
};

qint64 gramos(QFuture<LecturaPeso> f) {
    EXPECT_TRUE(esperarFuturo(f));
    return f.result().cantidad;
}

} // namespace

TEST_F(BasculaGuionada, TramasPartidasEnTrozosYFinesDeTrama) {
    auto b = abrir(std::nullopt);
    // Nobody waits yet: this reading is dropped.
    m_flujo->enviar("5.000 kg\r\n");
    auto f = b->leer();
    // STX, the text and ETX in three chunks make one frame (STX becomes a blank); CR LF ends nothing twice.
    m_flujo->enviar("\r\n\x02");
    m_flujo->enviar("1.0");
    m_flujo->enviar("00\x03");
    ASSERT_TRUE(esperarFuturo(f));
    EXPECT_EQ(f.result(), (LecturaPeso{1000, true,
                                       QStringLiteral("\x02"
                                                      "1.000")}));
    EXPECT_TRUE(m_pedidos.isEmpty()); // no request: the reader only listens
    b->cerrar();
    EXPECT_EQ(m_cierres, 1);
}

TEST_F(BasculaGuionada, ElBufferSinFinDeTramaConservaSusUltimos64Bytes) {
    auto b = abrir(std::nullopt);
    auto f = b->leer();
    // 300 bytes without an end byte: at the 257th only the last 64 stay, so the frame is the last 107 bytes.
    const QByteArray bytes = QByteArray(193, '7') + QByteArray(100, ' ') + "1.250kg";
    ASSERT_EQ(bytes.size(), 300);
    m_flujo->enviar(bytes);
    m_flujo->enviar("\r");
    ASSERT_TRUE(esperarFuturo(f));
    EXPECT_EQ(f.result().cantidad, 1250);
    EXPECT_EQ(f.result().crudo, QString::fromLatin1(bytes.right(107)));
}

TEST_F(BasculaGuionada, DosLecturasInestablesYLuegoUnaEstable) {
    m_respuestas = {"US,GS,+001.000kg\r\n", "US,GS,+001.000kg\r\n", "ST,GS,+001.000kg\r\n"};
    auto b = abrir();
    QElapsedTimer reloj;
    reloj.start();
    const auto f = b->leer();
    EXPECT_EQ(gramos(f), 1000);
    EXPECT_TRUE(f.result().estable);
    EXPECT_GE(reloj.elapsed(), 2 * BasculaPorFlujo::kPausa.count() - 20); // two pauses
    EXPECT_EQ(m_pedidos, (QByteArrayList{"P", "P", "P"}));                // asked again at every try
}

TEST_F(BasculaGuionada, FallosDeLaLectura) {
    {
        SCOPED_TRACE("negativo estable");
        m_respuestas = {"ST,GS,-000.120kg\r"};
        EXPECT_EQ(errorDeFuturo<ErrorBascula>(abrir()->leer()),
                  QStringLiteral("Peso negativo: pon la báscula en cero (tara)"));
    }
    {
        SCOPED_TRACE("ocho inestables");
        m_pedidos.clear();
        m_respuestas.assign(8, "US,GS,+001.250kg\r");
        m_respuestas.push_back("ST,GS,+001.250kg\r"); // too late
        auto b = abrir();
        EXPECT_EQ(errorDeFuturo<ErrorBascula>(b->leer()),
                  QStringLiteral("El peso no se estabiliza (1.25 kg (inestable))"));
        EXPECT_EQ(m_pedidos.size(), BasculaPorFlujo::kIntentos);
    }
    {
        SCOPED_TRACE("error del flujo");
        auto b = abrir(std::nullopt);
        auto f = b->leer();
        m_flujo->fallar(std::make_exception_ptr(ErrorFormato(QStringLiteral("Se desconectó el adaptador"))));
        EXPECT_EQ(errorDeFuturo<ErrorFormato>(f), QStringLiteral("Se desconectó el adaptador")); // unchanged
    }
}

TEST_F(BasculaGuionada, UnaBasculaQueNoRespondeFallaTrasDosSegundosSinReintentar) {
    auto b = abrir(QByteArray("W"));
    QElapsedTimer reloj;
    reloj.start();
    EXPECT_EQ(errorDeFuturo<ErrorBascula>(b->leer()),
              QStringLiteral("La báscula no responde: revisa el cable, el puerto y la velocidad"));
    EXPECT_GE(reloj.elapsed(), BasculaPorFlujo::kEspera.count() - 20);
    EXPECT_EQ(m_pedidos, QByteArrayList{"W"});
}

TEST_F(BasculaGuionada, CerrarTerminaLaLecturaYLiberaElTransporteUnaVez) {
    auto b = abrir(std::nullopt);
    auto f = b->leer();
    b->cerrar();
    b->cerrar();
    EXPECT_EQ(m_cierres, 1);
    EXPECT_EQ(errorDeFuturo<ErrorBascula>(f), QStringLiteral("La báscula se cerró antes de terminar la lectura"));
    m_flujo->enviar("1.000\r"); // nobody listens any more
    EXPECT_EQ(errorDeFuturo<ErrorEstado>(b->leer()), QStringLiteral("La báscula ya está cerrada"));

    // A reader that nobody closed closes itself when it goes.
    abrir().reset();
    EXPECT_EQ(m_cierres, 2);
}
