// The till's synchroniser against the real store server: the scenarios its own tests play against a fake store.
#include "servidor_en_prueba.h"

#include "servicios/bandeja.h"
#include "servidor/credenciales.h"

#include <QDeadlineTimer>
#include <QThread>

using namespace pos;

namespace {

// The log lines that hold `inicio`, once there are `esperadas` or a few seconds went by: the server writes a request's
// line after its answer went out, so the till may hold the answer before the line is there.
size_t lineas(const ServidorEnPrueba& s, const std::string& inicio, size_t esperadas) {
    // Reads the log afresh on each call, so a later count sees lines written since; the text may
    // stand anywhere in the line.
    const auto contar = [&] {
        size_t n = 0;
        for (const auto& l : s.bitacora()) {
            if (l.find(inicio) != std::string::npos) {
                ++n;
            }
        }
        return n;
    };
    // When the time runs out the wait ends and the number reached so far is returned, so a missing
    // request shows as a failed comparison and not as a test that hangs.
    QDeadlineTimer limite(std::chrono::seconds(10));
    while (contar() < esperadas && !limite.hasExpired()) {
        QThread::msleep(5);
    }
    // Counted once more and not taken as `esperadas`, so that a request too many, a fourth line
    // where three are expected, can show too.
    return contar();
}

// The SQL is read as Latin-1: text with accents has to go in as a parameter, or its UTF-8 bytes
// would turn into other letters.
qint64 contarEn(CajaPrueba& caja, const char* sql, const db::Parametros& p = {}) {
    return caja.contar(QString::fromLatin1(sql), p);
}

} // namespace

class Conformidad : public ConMotor {
protected:
    // Declared before the till, whose path comes from it: members are built in this order and
    // destroyed in reverse, so the till is gone before its folder is removed.
    QTemporaryDir dir;
    ServidorEnPrueba s;
    CajaPrueba a{dir.filePath(QStringLiteral("a"))};

    // Asks the server for a new code on every call, since a code links one till and is then spent.
    void vincular(CajaPrueba& caja, const QString& nombre = QStringLiteral("Caja")) {
        caja.sync().vincular(QString::fromStdString(s.nuevoCodigo()), nombre, s.base());
    }
    // n products in one statement: their trigger queues n outbox rows.
    void productos(CajaPrueba& caja, int n) {
        caja.bd([n](db::BaseDatos& d) {
            // The ids depend on i alone (i = 1 gives 00000001-0000-7000-8000-000000000000), so a
            // second call on the same till would repeat them. n has to be at least 1: the
            // recursion starts with a row before it looks at the limit, so 0 would still insert
            // one product.
            d.ejecutar(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                      "INSERT INTO productos (id, nombre, precio, actualizado_en) SELECT "
                                      "printf('%08d-0000-7000-8000-000000000000', i), 'P' || i, 100, "
                                      "'2025-01-01T00:00:00.000Z' FROM n"),
                       {n});
        });
    }
};

INSTANCIAR_MOTORES(Conformidad);

TEST_P(Conformidad, VincularGuardaDireccionSerieCursorYTokenFueraDeLaBase) {
    // A cursor left from before: the 0 expected below then proves that linking resets it, which a
    // till without one could not show.
    a.bd([](db::BaseDatos& d) { d.guardarConfig(QStringLiteral("cursor_bajada"), QStringLiteral("41")); });
    vincular(a, QStringLiteral("Caja 1"));
    EXPECT_EQ(a.config(QStringLiteral("servidor_url")), s.base());
    EXPECT_EQ(a.config(QStringLiteral("serie")), QStringLiteral("A"));
    EXPECT_EQ(a.config(QStringLiteral("cursor_bajada")), QStringLiteral("0"));
    const auto token = a.secretos().leer(kClaveToken);
    ASSERT_TRUE(token);
    EXPECT_EQ(contarEn(a, "SELECT COUNT(*) FROM configuracion WHERE clave = 'token'"), 0);
    // The server finds a till by the hash of its token, so the test hashes the till's token before
    // it asks whose it is.
    EXPECT_EQ(s.almacen().dispositivoDeToken(servidor::huella(token->toStdString()))->id, a.dispositivo.toStdString());

    // A second till gets the next series; the first one linked again keeps its own.
    CajaPrueba b(dir.filePath(QStringLiteral("b")));
    vincular(b);
    EXPECT_EQ(b.config(QStringLiteral("serie")), QStringLiteral("B"));
    vincular(a);
    EXPECT_EQ(a.config(QStringLiteral("serie")), QStringLiteral("A"));
    EXPECT_NE(a.secretos().leer(kClaveToken), token);

    // A used code: the link fails with the server's status and stores nothing new.
    const std::string codigo = s.nuevoCodigo();
    CajaPrueba c(dir.filePath(QStringLiteral("c")));
    c.sync().vincular(QString::fromStdString(codigo), QStringLiteral("C"), s.base());
    CajaPrueba d(dir.filePath(QStringLiteral("d")));
    try {
        d.sync().vincular(QString::fromStdString(codigo), QStringLiteral("D"), s.base());
        // Reached when the second use of the code raises nothing; without it the test would pass
        // in that case.
        ADD_FAILURE();
    } catch (const ErrorSincronizacion& e) {
        EXPECT_EQ(e.estado(), 422);
        EXPECT_TRUE(e.cuerpo().contains(QStringLiteral("\"mensaje\":\"Código")));
    }
    EXPECT_EQ(d.config(QStringLiteral("servidor_url")), std::nullopt);
}

TEST_P(Conformidad, SubidaEnLotesDeQuinientosTodoGuardadoYMarcado) {
    vincular(a);
    // 1201 makes two full batches and a short one: 500 + 500 + 201, hence the three requests
    // counted below, up and down.
    productos(a, 1201);
    EXPECT_EQ(a.sync().subir(), 1201);
    EXPECT_EQ(lineas(s, "POST /api/v1/sync/subida 200", 3), 3u);
    EXPECT_EQ(s.filas("productos").size(), 1201u);
    EXPECT_EQ(a.pendientes(), 0);

    // A fresh till downloads them in pages of 500 and ends at the store's last number.
    CajaPrueba b(dir.filePath(QStringLiteral("b")));
    vincular(b);
    const auto r = b.sync().bajar();
    EXPECT_EQ(r.recibidos, 1201);
    EXPECT_EQ(r.cursor, s.ultimoNumero());
    EXPECT_EQ(lineas(s, "GET /api/v1/sync/bajada 200", 3), 3u);
    EXPECT_EQ(contarEn(b, "SELECT COUNT(*) FROM productos"), 1201);
    // Inserting a product queues an outbox row, but rows that come from the server must leave none
    // pending, or each till would send back what it has just received.
    EXPECT_EQ(b.pendientes(), 0);
}

TEST_P(Conformidad, UnaVentaConSusLineasPagosYMovimientosYUnProductoEditadoDosVeces) {
    vincular(a);
    const auto dueno = a.dueno();
    const QString producto = a.crearProducto(dueno, QStringLiteral("Refresco"), 2000, 5000);
    a.abrirCaja(dueno);
    // Quantities are in thousandths: 1000 is one piece, paid with its price of 2000, and it takes
    // the stock from 5000 to 4000.
    a.vender(dueno, producto, 1000, 2000);
    a.bd([&](db::BaseDatos& d) {
        d.ejecutar(QStringLiteral("UPDATE productos SET precio = 2100, actualizado_en = '2030-01-01T00:00:00.000Z' "
                                  "WHERE id = ?"),
                   {producto});
        d.ejecutar(QStringLiteral("UPDATE productos SET precio = 2200, actualizado_en = '2030-01-02T00:00:00.000Z' "
                                  "WHERE id = ?"),
                   {producto});
        // An outbox row of a table outside the upload order, and one of a sale that no longer exists.
        d.ejecutar(QStringLiteral("INSERT INTO bandeja_salida (id, tabla, registro_id, creado_en) VALUES (?, "
                                  "'tabla_rara', ?, '2025-01-01T00:00:00.000Z')"),
                   {nuevoId(), nuevoId()});
        encolarSalida(d, db::TablaSalida::ventas, nuevoId(), QStringLiteral("2025-01-01T00:00:00.000Z"));
    });
    const auto resumen = a.sync().sincronizar();
    // The two odd rows have nothing to upload, yet they must leave the queue as well, or they
    // would stay pending after every sync.
    EXPECT_EQ(a.pendientes(), 0);
    EXPECT_GT(resumen.enviados, 8);
    for (const char* tabla : {"ventas", "venta_lineas", "pagos", "movimientos", "turnos", "bitacora", "usuarios"}) {
        const auto local = filasDeCaja(a, tabla);
        // With no rows the loop below would compare nothing and pass.
        ASSERT_FALSE(local.empty()) << tabla;
        for (const auto& [id, fila] : local) {
            const auto enServidor = s.fila(tabla, QString::fromStdString(id));
            ASSERT_TRUE(enServidor) << tabla;
            EXPECT_EQ(enServidor->datos, fila) << tabla;
        }
    }
    EXPECT_EQ(s.fila("productos", producto)->datos["precio"], 2200);
    EXPECT_EQ(s.fila("existencias", idExistencia(producto, std::nullopt))->datos["cantidad"], 4000);
    EXPECT_EQ(a.existencia(producto), 4000);
}

TEST_P(Conformidad, LoQueLaCajaNoHaSubidoSeSumaALaExistenciaYUnaFilaLocalMasNuevaSeQueda) {
    CajaPrueba b(dir.filePath(QStringLiteral("b")));
    vincular(a);
    vincular(b);
    const auto dueno = a.dueno();
    const QString producto = a.crearProducto(dueno, QStringLiteral("Leche"), 2500, 10000);
    // A goes first: B can download the product and its owner, whose session it opens below, once
    // they are on the server.
    a.sync().sincronizar();
    b.sync().sincronizar();
    ASSERT_EQ(b.existencia(producto), 10000);

    // B sells twice and downloads before uploading: the server's 10000 plus its two unsent -1000.
    const auto enB = b.sesionDe(dueno.usuario.id);
    b.abrirCaja(enB);
    b.vender(enB, producto, 1000, 2500);
    b.vender(enB, producto, 1000, 2500);
    a.bd([&](db::BaseDatos& d) {
        d.ejecutar(QStringLiteral("UPDATE productos SET nombre = 'Leche A', actualizado_en = "
                                  "'2030-01-01T00:00:00.000Z' WHERE id = ?"),
                   {producto});
    });
    // B edits the product later than A; A's edit reaches the server first.
    b.bd([&](db::BaseDatos& d) {
        d.ejecutar(QStringLiteral("UPDATE productos SET nombre = 'Leche B', actualizado_en = "
                                  "'2030-01-02T00:00:00.000Z' WHERE id = ?"),
                   {producto});
    });
    a.sync().sincronizar();
    // Downloads without uploading, so B's sales and its edit are still unsent when A's row
    // arrives: the stock must be 10000 - 2000 = 8000, and the name dated a day later must stay.
    b.sync().bajar();
    EXPECT_EQ(b.existencia(producto), 8000);
    EXPECT_EQ(b.contar(QStringLiteral("SELECT COUNT(*) FROM productos WHERE nombre = 'Leche B'")), 1);

    // B before A: B's sales and its newer name have to be on the server for A to receive them in
    // its one sync.
    b.sync().sincronizar();
    a.sync().sincronizar();
    EXPECT_EQ(s.fila("productos", producto)->datos["nombre"], "Leche B");
    EXPECT_EQ(a.contar(QStringLiteral("SELECT COUNT(*) FROM productos WHERE nombre = 'Leche B'")), 1);
    EXPECT_EQ(a.existencia(producto), 8000);
    EXPECT_EQ(b.existencia(producto), 8000);
}

TEST_P(Conformidad, QuitarProductosEnTrozosDeMil) {
    vincular(a);
    QStringList ids;
    // 2500 ids go as 1000 + 1000 + 500, three requests; the list returned must hold them all in
    // the order given, across the pieces.
    for (int i = 0; i < 2500; ++i) {
        ids << nuevoId();
    }
    // None ever reached the server: all count as removed.
    EXPECT_EQ(a.sync().quitarProductosEnServidor(ids), ids);
    EXPECT_EQ(lineas(s, "POST /api/v1/sync/quitar-productos 200", 3), 3u);
}

// The two-till scenario of the synchroniser's own tests.
TEST_P(Conformidad, DosCajasLaExistenciaSeJuntaEnAmbas) {
    CajaPrueba b(dir.filePath(QStringLiteral("b")));
    const auto dueno = a.dueno();
    const QString producto = a.crearProducto(dueno, QStringLiteral("Refresco"), 2000, 10000);
    a.abrirCaja(dueno);
    // Sold before the till is linked: the first sync has to carry what was queued while it worked
    // alone, 10000 - 2000 = 8000.
    a.vender(dueno, producto, 2000, 4000);
    vincular(a, QStringLiteral("Caja A"));
    a.sync().sincronizar();
    EXPECT_EQ(s.fila("existencias", idExistencia(producto, std::nullopt))->datos["cantidad"], 8000);
    EXPECT_EQ(a.existencia(producto), 8000);
    EXPECT_EQ(a.pendientes(), 0);

    vincular(b, QStringLiteral("Caja B"));
    const auto primera = b.sync().sincronizar();
    // B has made nothing of its own, so anything sent here would be A's rows going back.
    EXPECT_EQ(primera.enviados, 0);
    EXPECT_EQ(b.existencia(producto), 8000);
    EXPECT_EQ(b.contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida")), 0);

    const auto enB = b.sesionDe(dueno.usuario.id);
    b.abrirCaja(enB);
    b.vender(enB, producto, 1000, 2000);
    EXPECT_EQ(b.existencia(producto), 7000);
    // The server still says 8000 and B's sale is unsent: 8000 - 1000 = 7000. Taking the server's
    // figure alone would lose the sale, and subtracting from B's own 7000 would count it twice.
    b.sync().bajar();
    EXPECT_EQ(b.existencia(producto), 7000);

    // Once uploaded, the sale is part of the server's 7000 and must no longer be subtracted on B;
    // A syncs after B so that it receives it.
    b.sync().sincronizar();
    a.sync().sincronizar();
    EXPECT_EQ(s.fila("existencias", idExistencia(producto, std::nullopt))->datos["cantidad"], 7000);
    EXPECT_EQ(a.existencia(producto), 7000);
    EXPECT_EQ(b.existencia(producto), 7000);
    EXPECT_EQ(a.pendientes(), 0);
    EXPECT_EQ(b.pendientes(), 0);
}
