// A download and a product import that overlap share the log's copies on a connection of their own: whatever order
// they start and end in, the till copies its log again once both are over. A restore that comes between two pages of
// a download ends that connection before it replaces the file.
#include "db/descriptores.h"
#include "sync/caja_prueba.h"
#include "sync/rutas_prueba.h"

#include "catalogo/importacion.h"
#include "db/copias_registro.h"
#include "servicios/respaldos.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <filesystem>
#include <future>

using namespace pos;

namespace {

using Json = nlohmann::ordered_json;

} // namespace

// A linked till whose store serves two pages, the second only once the test lets it: the download holds its copies
// of the log between them.
class CopiasDelRegistro : public SyncPrueba {
protected:
    void SetUp() override {
        SyncPrueba::SetUp();
        vincular(m_tienda);
        m_dueno = caja().dueno();
        auto pedida = std::make_shared<std::promise<void>>();
        m_segundaPedida = pedida->get_future();
        m_tienda.servidor().alRecibir(
            [pedida, soltada = m_soltarSegunda.get_future().share()](const PeticionRecibida& p) {
                if (p.ruta != kBajada) {
                    return RespuestaPrueba::json(Json::object());
                }
                if (p.parametros.at("desde") == "0") {
                    return RespuestaPrueba::json({{"registros",
                                                   {{"productos",
                                                     {{{"id", nuevoId().toStdString()},
                                                       {"nombre", "Del servidor"},
                                                       {"precio", 1500},
                                                       {"actualizado_en", "2025-01-01T00:00:00.000Z"}}}}}},
                                                  {"cursor", 1},
                                                  {"hay_mas", true}});
                }
                if (p.parametros.at("desde") == "1") {
                    try {
                        pedida->set_value();
                    } catch (const std::future_error&) {
                        // A later pass asks again.
                    }
                    soltada.wait();
                }
                return RespuestaPrueba::json({{"cursor", 2}});
            });
    }

    void TearDown() override {
        // A test that stopped halfway leaves no download waiting for its second page.
        if (!m_soltada) {
            m_soltarSegunda.set_value();
        }
        if (m_bajada.valid()) {
            m_bajada.wait();
        }
        SyncPrueba::TearDown();
    }

    // The download on a thread of its own, which waits until it asked for the second page (the first applied).
    void empezarBajada() {
        m_bajada = std::async(std::launch::async, [this] { sync().bajar(); });
        ASSERT_EQ(m_segundaPedida.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    }
    // Lets the second page go and waits for the download's end; gives its failure's message, or "(sin error)".
    QString terminarBajada() {
        m_soltada = true;
        m_soltarSegunda.set_value();
        return mensajeDe<Error>([&] { m_bajada.get(); });
    }

    qint64 automatica() { return caja().contar(QStringLiteral("PRAGMA wal_autocheckpoint")); }
    int usuarios() {
        return caja().bd([](db::BaseDatos& d) { return d.copiasDelRegistro().usuarios(); });
    }
    bool copiando() {
        return caja().bd([](db::BaseDatos& d) { return d.copiasDelRegistro().copiando(); });
    }

    void cruzar(bool importacionPrimero) {
        caja().bd([](db::BaseDatos& d) { d.ejecutar(QStringLiteral("PRAGMA wal_autocheckpoint = 16")); });
        QString texto = QStringLiteral("nombre,precio,existencia\n");
        for (int i = 0; i < 120; ++i) {
            texto += QStringLiteral("Producto %1,%2,1\n").arg(i).arg(10 + i % 7);
        }
        // On a clock that stands still the steps are of 50 rows.
        ImportacionProductos importacion(m_dueno, texto, false, 50, [] { return std::chrono::nanoseconds(0); });
        const auto paso = [&] { return caja().bd([&](db::BaseDatos& d) { return importacion.avanzar(d); }); };
        if (importacionPrimero) {
            ASSERT_TRUE(paso());
            empezarBajada();
            EXPECT_EQ(usuarios(), 2);
            while (paso()) {
            }
            // The download still writes its pages: the till's connection does not copy the log meanwhile.
            EXPECT_EQ(automatica(), 0);
            EXPECT_EQ(terminarBajada(), QStringLiteral("(sin error)"));
        } else {
            empezarBajada();
            ASSERT_TRUE(paso());
            EXPECT_EQ(usuarios(), 2);
            EXPECT_EQ(terminarBajada(), QStringLiteral("(sin error)"));
            EXPECT_EQ(automatica(), 0);
            while (paso()) {
            }
        }
        EXPECT_EQ(importacion.resultado().creados, 120);
        EXPECT_EQ(caja().config(QStringLiteral("cursor_bajada")), QStringLiteral("2"));
        EXPECT_EQ(automatica(), 16);
        EXPECT_EQ(usuarios(), 0);
        EXPECT_FALSE(copiando());

        const QString pan = caja().crearProducto(m_dueno, QStringLiteral("Pan"), 500, 1000000);
        caja().abrirCaja(m_dueno);
        for (int i = 0; i < 40; ++i) {
            caja().vender(m_dueno, pan, 1000, 500);
        }
        // The frames the log holds now (a passive copy reports them before it copies them).
        const qint64 marcos = caja().bd([](db::BaseDatos& d) {
            return d.seleccionarUna(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")).valor(1).aEntero();
        });
        EXPECT_LT(marcos, 60);
    }

    Sesion m_dueno;
    std::promise<void> m_soltarSegunda;
    bool m_soltada = false;
    std::future<void> m_segundaPedida;
    std::future<void> m_bajada;
};

// The till's own setting is 16 pages. The import starts first and ends while the download waits for its second page,
// or the download starts first and ends between two steps of the import: either way the log is copied in the
// background while one of them runs, and once both ended the till's connection copies it by itself again, every 16
// pages: forty sales later the log holds a few dozen pages, not the hundreds they wrote.
TEST_F(CopiasDelRegistro, UnaImportacionQueEmpiezaAntesDeUnaBajadaYTerminaDuranteElla) {
    cruzar(true);
}

TEST_F(CopiasDelRegistro, UnaBajadaQueEmpiezaAntesDeUnaImportacionYTerminaDuranteElla) {
    cruzar(false);
}

// A restore that comes while a download waits for its next page closes the till's database, as the program does, and
// with it the download's own connection to the file: the till's connection is the file's last, so the log goes whole
// into it and the content kept aside needs no log beside it. The download then fails on the closed database without
// touching it, and the restored file, opened again, sells and downloads with the till's copies as they were.
TEST_F(CopiasDelRegistro, UnaRestauracionDuranteUnaBajadaCierraSuConexionAntesDeReemplazarElArchivo) {
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "cuenta las conexiones por los descriptores de Linux";
#else
    const QString pan = caja().crearProducto(m_dueno, QStringLiteral("Pan"), 500, 1000000);
    caja().abrirCaja(m_dueno);
    caja().vender(m_dueno, pan, 1000, 500);
    const QString respaldo = caja().bd(
        [&](db::BaseDatos& d) { return ServicioRespaldos(d).respaldar(m_dir.filePath(QStringLiteral("respaldos"))); });
    caja().vender(m_dueno, pan, 1000, 500);

    empezarBajada();
    // The download's copying connection opens at its first copy, on its own thread.
    QElapsedTimer limite;
    limite.start();
    while (descriptoresSobre(caja().ruta()) < 2 && limite.elapsed() < 10000) {
        QThread::msleep(5);
    }
    ASSERT_EQ(descriptoresSobre(caja().ruta()), 2);

    int alCerrar = -1;
    bool conRegistro = true;
    caja().bd([&](db::BaseDatos& d) {
        ServicioRespaldos::restaurar(m_dueno, respaldo, caja().ruta(), [&] {
            d.cerrar();
            alCerrar = descriptoresSobre(caja().ruta());
            conRegistro = QFile::exists(caja().ruta() + QStringLiteral("-wal"));
        });
    });
    EXPECT_EQ(alCerrar, 0);
    EXPECT_FALSE(conRegistro);
    EXPECT_TRUE(QFileInfo::exists(caja().ruta() + QStringLiteral(".antes_de_restaurar")));
    EXPECT_FALSE(QFileInfo::exists(caja().ruta() + QStringLiteral(".antes_de_restaurar-wal")));
    EXPECT_EQ(terminarBajada(), QStringLiteral("La base de datos ya se cerró."));
    EXPECT_EQ(usuarios(), 0);

    // The restored file, opened again as at the next start.
    caja().bd([](db::BaseDatos& d) { d.reabrir(); });
    EXPECT_EQ(caja().contar(QStringLiteral("SELECT COUNT(*) FROM ventas")), 1);
    caja().vender(m_dueno, pan, 1000, 500);
    EXPECT_EQ(caja().contar(QStringLiteral("SELECT COUNT(*) FROM ventas")), 2);
    EXPECT_EQ(automatica(), 1000);
    EXPECT_EQ(mensajeDe<Error>([&] { sync().bajar(); }), QStringLiteral("(sin error)"));
    EXPECT_EQ(caja().config(QStringLiteral("cursor_bajada")), QStringLiteral("2"));
    EXPECT_EQ(automatica(), 1000);
    EXPECT_FALSE(copiando());
#endif
}
