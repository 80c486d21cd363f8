/*
 * Tests the download half of the till's sync against a scripted HTTP server: what a pass writes to
 * the local database, where it leaves the cursor and which answers end it with an error. A test
 * queues page bodies on the download route, or installs a handler that makes them, then runs a
 * pass with bajar or sincronizar and reads the tables and the stored configuration with SQL.
 * Queued pages are served in the order they were added, so the order of the pagina calls is the
 * order of the conversation. The configuration key cursor_bajada links one page and one pass to
 * the next, and some tests write it themselves to choose where a pass starts.
 */
#include "sync/caja_prueba.h"
#include "sync/rutas_prueba.h"

#include "servicios/bandeja.h"

#include <gmock/gmock.h>

#include <atomic>
#include <thread>
#include <tuple>

using namespace pos;

namespace {

using Json = nlohmann::ordered_json;

// Builds a product row as a page carries it. The price is fixed because the tests tell a server
// row from a local one by nombre; actualizado is what the till compares with its own row to decide
// which of the two stays.
Json filaProducto(const QString& id, const std::string& nombre, const std::string& actualizado) {
    return Json{{"id", id.toStdString()}, {"nombre", nombre}, {"precio", 1500}, {"actualizado_en", actualizado}};
}

} // namespace

// Fixture whose till is already linked to the test store, so that a pass has a server to ask and a
// token to show it. A test that needs other limits for the pass derives from it and overrides
// opciones.
class Bajada : public SyncPrueba {
protected:
    void SetUp() override {
        SyncPrueba::SetUp();
        vincular(m_tienda);
    }

    // Adds one answer to the queue of the download route; nothing is sent until a pass asks. A
    // page that announces more needs another queued after it, unless the test expects the pass to
    // stop there.
    void pagina(const Json& cuerpo) { m_tienda.servidor().encolar(kBajada, RespuestaPrueba::json(cuerpo)); }

    // Reads the name from the table itself, so it shows what the pass left there. Callers use it
    // with products that they created before the download.
    QString nombre(const QString& id) {
        return caja().bd([&](db::BaseDatos& d) {
            return d.seleccionarUna(QStringLiteral("SELECT nombre FROM productos WHERE id = ?"), {id})
                .texto(QStringLiteral("nombre"));
        });
    }

    // A stock movement of this till not yet uploaded; gives its id.
    QString movimientoSinSubir(const QString& productoId, qint64 cantidad,
                               const std::optional<QString>& loteId = std::nullopt) {
        return caja().bd([&](db::BaseDatos& d) {
            const QString fecha = QStringLiteral("2025-01-01T00:00:00.000Z");
            const QString id = nuevoId();
            // The movement and its outbox entry are written together in one call. The entry holds
            // the movement's id as registro_id, and while its enviado_en is unset the download
            // counts the movement as not yet known to the server. The quantity is signed: what
            // leaves the shop is negative.
            insertarYEncolar(d.movimientos(),
                             db::MovimientosCompanion{.id = id,
                                                      .productoId = productoId,
                                                      .loteId = loteId,
                                                      .tipo = QStringLiteral("venta"),
                                                      .cantidad = cantidad,
                                                      .fecha = fecha},
                             fecha);
            return id;
        });
    }
};

// The newer actualizado_en wins, and on a tie the server's row does. The local row of 2 January
// beats the server's of 1 January and stays; the one with the same date on both sides takes the
// server's name.
TEST_F(Bajada, UnaFilaLocalMasNuevaSeQuedaYUnaIgualSeSobrescribe) {
    const QString nueva = producto(QStringLiteral("Local nueva"), 1000, QStringLiteral("2025-01-02T00:00:00.000Z"));
    const QString igual = producto(QStringLiteral("Local igual"), 1000, QStringLiteral("2025-01-01T00:00:00.000Z"));
    pagina({{"registros",
             {{"productos",
               {filaProducto(nueva, "Del servidor", "2025-01-01T00:00:00.000Z"),
                filaProducto(igual, "Del servidor", "2025-01-01T00:00:00.000Z")}}}},
            {"cursor", 3}});
    const auto r = sync().bajar();
    // The count is of rows received, not of rows written: the one that lost to the local row is in
    // it too.
    EXPECT_EQ(r.recibidos, 2);
    EXPECT_EQ(r.cursor, 3);
    EXPECT_EQ(nombre(nueva), QStringLiteral("Local nueva"));
    EXPECT_EQ(nombre(igual), QStringLiteral("Del servidor"));
    // On a first pass the cursor starts at 0, and 500 rows are asked for at a time. The check on
    // the token is for a prefix: rfind from position 0 gives 0 only when the header begins with
    // that text.
    const auto p = m_tienda.servidor().peticionesA(kBajada).at(0);
    EXPECT_EQ(p.metodo, "GET");
    EXPECT_EQ(p.parametros.at("desde"), "0");
    EXPECT_EQ(p.parametros.at("limite"), "500");
    EXPECT_EQ(p.cabecera("Authorization").rfind("Bearer tok-", 0), 0u);
}

// The server's stock cannot include what this till has sold and not uploaded, so the till stores
// the server's quantity plus the sum of its unsent movements. For the first product that is 10000
// - 1000 - 1000 = 8000. Without the sum, a download would put back on the shelf what was already
// sold.
TEST_F(Bajada, LasExistenciasSumanLoQueEstaCajaNoHaSubido) {
    const QString p = producto(QStringLiteral("Leche"));
    movimientoSinSubir(p, -1000);
    movimientoSinSubir(p, -1000);
    // One page for several products: each stock row adds its own product's and batch's unsent movements only.
    const QString conLote = producto(QStringLiteral("Amoxicilina"));
    const QString lote = nuevoId();
    caja().bd([&](db::BaseDatos& d) {
        d.lotes().insertar(db::LotesCompanion{.id = lote,
                                              .productoId = conLote,
                                              .codigo = QStringLiteral("L1"),
                                              .caducidad = QStringLiteral("2027-01-01"),
                                              .actualizadoEn = QStringLiteral("2025-01-01T00:00:00.000Z")});
    });
    // One movement belongs to the batch and the other to the product without a batch, so the two
    // stock rows differ: 10000 - 500 = 9500 and 10000 - 200 = 9800. Adding by product alone would
    // give 9300 in both.
    movimientoSinSubir(conLote, -500, lote);
    movimientoSinSubir(conLote, -200);
    const QString subido = producto(QStringLiteral("Pan"));
    const QString enviado = movimientoSinSubir(subido, -3000);
    // With enviado_en set the movement counts as uploaded, so the server's 10000 already includes
    // it; taking 3000 off again would count the sale twice.
    caja().bd([&](db::BaseDatos& d) {
        d.ejecutar(QStringLiteral("UPDATE bandeja_salida SET enviado_en = '2025-01-02T00:00:00.000Z' WHERE "
                                  "registro_id = ?"),
                   {enviado});
    });
    // A product without movements: the sum over no rows has to act as 0 and leave the server's
    // 10000 as it is.
    const QString quieto = producto(QStringLiteral("Sal"));
    const auto fila = [](const QString& producto, const std::optional<QString>& deLote) {
        // The rows share one id and five are stored all the same, because the till does not keep
        // the server's id: it derives its own from the product and the batch. A row without a
        // batch carries lote_id as null.
        return Json{{"id", "cualquier-id"},
                    {"producto_id", producto.toStdString()},
                    {"lote_id", deLote ? Json(deLote->toStdString()) : Json()},
                    {"cantidad", 10000},
                    {"actualizado_en", "2025-01-01T00:00:00.000Z"}};
    };
    pagina({{"registros",
             {{"existencias", Json::array({fila(p, std::nullopt), fila(conLote, lote), fila(conLote, std::nullopt),
                                           fila(subido, std::nullopt), fila(quieto, std::nullopt)})}}},
            {"cursor", 1}});
    sync().bajar();
    EXPECT_EQ(caja().contar(QStringLiteral("SELECT COUNT(*) FROM existencias")), 5);
    const std::tuple<QString, std::optional<QString>, qint64> esperadas[] = {
        {p, std::nullopt, 8000},       {conLote, lote, 9500},         {conLote, std::nullopt, 9800},
        {subido, std::nullopt, 10000}, {quieto, std::nullopt, 10000},
    };
    for (const auto& [producto, loteId, cantidad] : esperadas) {
        // Looking the row up by idExistencia checks the derived id as well as the quantity; a row
        // stored under another id would not be found.
        EXPECT_EQ(caja().contar(QStringLiteral("SELECT cantidad FROM existencias WHERE id = ?"),
                                {idExistencia(producto, loteId)}),
                  cantidad)
            << producto.toStdString();
    }
}

// While hay_mas is true the pass asks again, with the cursor of the last page as desde: first 0,
// then 7, ending at 9 with 3 + 2 = 5 rows received.
TEST_F(Bajada, PaginaPorPaginaHastaQueNoHayMas) {
    const QString a = nuevoId(), b = nuevoId(), c = nuevoId(), d = nuevoId(), e = nuevoId();
    const std::string t = "2025-01-01T00:00:00.000Z";
    pagina({{"registros", {{"productos", {filaProducto(a, "A", t), filaProducto(b, "B", t), filaProducto(c, "C", t)}}}},
            {"cursor", 7},
            {"hay_mas", true}});
    pagina({{"registros", {{"productos", {filaProducto(d, "D", t), filaProducto(e, "E", t)}}}},
            {"cursor", 9},
            {"hay_mas", false}});
    const auto r = sync().bajar();
    EXPECT_EQ(r.recibidos, 5);
    EXPECT_EQ(r.cursor, 9);
    const auto peticiones = m_tienda.servidor().peticionesA(kBajada);
    ASSERT_EQ(peticiones.size(), 2u);
    EXPECT_EQ(peticiones[1].parametros.at("desde"), "7");
    EXPECT_EQ(caja().config(QStringLiteral("cursor_bajada")), QStringLiteral("9"));
    // The flag aplicando_bajada has to be back at 0 when a pass is over. The test of malformed
    // pages checks the same after a failure.
    EXPECT_EQ(caja().config(QStringLiteral("aplicando_bajada")), QStringLiteral("0"));
    EXPECT_EQ(caja().contar(QStringLiteral("SELECT COUNT(*) FROM productos")), 5);
    // Downloaded rows are not queued back for upload.
    EXPECT_EQ(caja().pendientes(), 0);

    // A page with only a cursor stores it and ends.
    pagina({{"cursor", 12}});
    // Both registros and hay_mas are absent here: the first counts as no rows and the second as
    // the end of the download.
    EXPECT_EQ(sync().bajar().cursor, 12);
    EXPECT_EQ(caja().config(QStringLiteral("cursor_bajada")), QStringLiteral("12"));
}

// A page is applied whole or not at all, and its cursor goes with it. Each round serves a good
// page with cursor 7 and then a bad one: the good one stays, and the cursor remains at 7 so that
// the next pass asks for the bad one again.
TEST_F(Bajada, UnaPaginaMalFormadaSeDeshaceEntera) {
    const std::string t = "2025-01-01T00:00:00.000Z";
    const Json primera{
        {"registros", {{"productos", {filaProducto(nuevoId(), "A", t)}}}}, {"cursor", 7}, {"hay_mas", true}};
    const QString huerfano = nuevoId();
    // Except where registros itself is the wrong kind, the valid product huerfano travels in each
    // bad page, so finding it later would mean that half a page was kept. The JSON library reads a
    // brace list as an object when each element is a pair that begins with text, and as an array
    // otherwise; that is why {1, 2} is an array here. The last case has a number among the removed
    // ids, where text is expected.
    const Json malas[] = {
        {{"registros", {{"productos", {filaProducto(huerfano, "B", t)}}}}, {"hay_mas", false}}, // no cursor
        {{"registros", {{"productos", {filaProducto(huerfano, "B", t)}}}}, {"cursor", "9"}},    // text cursor
        {{"registros", {{"productos", {filaProducto(huerfano, "B", t)}}}}, {"cursor", 9.5}},    // not integer
        {{"registros", {{"productos", filaProducto(huerfano, "B", t)}}}, {"cursor", 9}},        // not a list
        {{"registros", {{"productos", {filaProducto(huerfano, "B", t), 5}}}}, {"cursor", 9}},   // not an object
        {{"registros", {1, 2}}, {"cursor", 9}},                                                 // not an object
        {{"registros",
          {{"productos", {filaProducto(huerfano, "B", t)}},
           {"existencias", Json::array({Json{{"producto_id", "x"}}})}}},
         {"cursor", 9}}, // stock without an integer quantity
        {{"registros",
          {{"productos", {filaProducto(huerfano, "B", t)}},
           {"lotes", Json::array({Json{{"id", nuevoId().toStdString()},
                                       {"producto_id", "no-existe"},
                                       {"codigo", "L1"},
                                       {"caducidad", "2026-01-01"},
                                       {"actualizado_en", t}}})}}},
         {"cursor", 9}}, // a batch of a product that does not exist: the database refuses it
        {{"registros", {{"productos", {filaProducto(huerfano, "B", t)}}}},
         {"cursor", 9},
         {"borrados", {{"productos", {1}}}}},
    };
    for (const auto& mala : malas) {
        // Back to 0 before each round: otherwise the 7 left by the previous one would satisfy the
        // check below even if the good page had not been applied.
        caja().bd([](db::BaseDatos& d) { d.guardarConfig(QStringLiteral("cursor_bajada"), QStringLiteral("0")); });
        pagina(primera);
        pagina(mala);
        // The page is printed with the failure, since the loop gives no other sign of which case
        // broke.
        EXPECT_ANY_THROW(sync().bajar()) << mala.dump();
        EXPECT_EQ(caja().config(QStringLiteral("cursor_bajada")), QStringLiteral("7")) << mala.dump();
        EXPECT_EQ(caja().config(QStringLiteral("aplicando_bajada")), QStringLiteral("0"));
        EXPECT_EQ(caja().contar(QStringLiteral("SELECT COUNT(*) FROM productos WHERE id = ?"), {huerfano}), 0)
            << mala.dump();
    }
    // The good page is built once, before the loop, so its product has the same id in every round
    // and ends up as a single row. A second row would have come from a bad page.
    EXPECT_EQ(caja().contar(QStringLiteral("SELECT COUNT(*) FROM productos")), 1);
}

// A pass must end whatever the server answers, so the cursor has to advance within it, and the
// depth and size of a page are bounded. Pages applied before the fault stay, as the stored cursor
// shows after each case.
TEST_F(Bajada, UnaRespuestaHostilTerminaLaPasadaConUnError) {
    const std::string t = "2025-01-01T00:00:00.000Z";
    const auto conCursor = [&](qint64 cursor, bool hayMas) {
        return Json{
            {"registros", {{"productos", {filaProducto(nuevoId(), "A", t)}}}}, {"cursor", cursor}, {"hay_mas", hayMas}};
    };
    // A cursor that goes 1, 2, 1… with more to come: the page that goes back ends the pass, before it is applied.
    pagina(conCursor(1, true));
    pagina(conCursor(2, true));
    pagina(conCursor(1, true));
    // The third page answers 1 after a 2, so it is refused and the cursor stays at 2. Three
    // requests show that the pass does not try again by itself.
    EXPECT_THAT(mensajeDe<ErrorFormato>([&] { sync().bajar(); }).toStdString(),
                ::testing::HasSubstr("sin avanzar el cursor"));
    EXPECT_EQ(caja().config(QStringLiteral("cursor_bajada")), QStringLiteral("2"));
    EXPECT_EQ(m_tienda.servidor().peticionesA(kBajada).size(), 3u);
    // The first page of a pass may go back: a server restored from an older copy serves from the start again.
    pagina(conCursor(1, true));
    pagina(conCursor(3, false));
    // The stored cursor was 2 and the first page answers 1, which is accepted because no earlier
    // page of this pass set a higher one; from there 3 is an advance.
    EXPECT_EQ(sync().bajar().cursor, 3);

    // Nested deeper than the protocol ever goes: refused while it is read.
    Json honda = conCursor(4, false);
    std::string texto = honda.dump();
    // Inserting at position 1 puts the extra key right after the opening brace. The text is still
    // valid JSON, so its 100 nested lists are the reason for the refusal.
    texto.insert(1, R"("extra":)" + std::string(100, '[') + std::string(100, ']') + ",");
    m_tienda.servidor().encolar(kBajada, RespuestaPrueba{.cuerpo = texto});
    EXPECT_THAT(mensajeDe<ErrorFormato>([&] { sync().bajar(); }).toStdString(),
                ::testing::HasSubstr("anida más de 16 niveles"));
    // Bigger than a page can be: cut off as it arrives.
    m_tienda.servidor().encolar(
        kBajada, RespuestaPrueba{.cuerpo = R"({"cursor":4,"extra":")" + std::string(33 * 1024 * 1024, 'x') + R"("})"});
    // This fails as ErrorRed and not as ErrorFormato, because the size is checked while the 33 MiB
    // arrive, before the text is parsed. The exception is caught by hand to read its reason.
    try {
        sync().bajar();
        ADD_FAILURE() << "la página demasiado grande se aceptó";
    } catch (const ErrorRed& e) {
        EXPECT_EQ(e.motivo(), ErrorRed::Motivo::demasiadoGrande);
    }
    // Both refused pages carried cursor 4, so a 3 means that neither was applied.
    EXPECT_EQ(caja().config(QStringLiteral("cursor_bajada")), QStringLiteral("3"));
}

// Rows that bring nothing, with more announced, could keep a pass busy without progress, so the
// page is refused and its cursor 8 is not stored. The row under ventas does not save it: it is not
// among the rows that the download takes.
TEST_F(Bajada, UnaPaginaVaciaQueAnunciaMasSeRechazaSinAplicarse) {
    pagina({{"registros", {{"productos", Json::array()}, {"ventas", {{{"id", "v-1"}}}}}},
            {"cursor", 8},
            {"hay_mas", true}});
    EXPECT_THAT(mensajeDe<ErrorFormato>([&] { sync().bajar(); }).toStdString(), ::testing::HasSubstr("página vacía"));
    EXPECT_EQ(caja().config(QStringLiteral("cursor_bajada")), QStringLiteral("0"));
    // Removals alone are something: that page goes on.
    pagina({{"cursor", 8}, {"borrados", {{"productos", {nuevoId().toStdString()}}}}, {"hay_mas", true}});
    pagina({{"cursor", 9}});
    // The removed id is of a product that this till does not have, yet the entry is enough for the
    // page to count as not empty, and the pass goes on to cursor 9.
    EXPECT_EQ(sync().bajar().cursor, 9);
}

// A server whose every page brings a row and announces more: the cursor rises by one for ever.
class BajadaSinFin : public Bajada {
protected:
    void SetUp() override {
        Bajada::SetUp();
        // Installed after the base set-up, so the till is linked before this handler takes over
        // the answers.
        m_tienda.servidor().alRecibir([this](const PeticionRecibida& p) {
            if (p.ruta != kBajada) {
                return RespuestaPrueba::json(Json::object()); // uploads are taken
            }
            // The new cursor comes from the one asked for, 0 giving 1 and 1 giving 2, so the
            // stored cursor equals the number of pages applied so far. The tests below use it as a
            // page count.
            const long long desde = std::stoll(p.parametros.at("desde"));
            std::this_thread::sleep_for(std::chrono::milliseconds(m_retrasoMs.load()));
            return RespuestaPrueba::json(
                {{"registros", {{"productos", {filaProducto(nuevoId(), "Otro", "2025-01-01T00:00:00.000Z")}}}},
                 {"cursor", desde + 1},
                 {"hay_mas", true}});
        });
    }
    OpcionesSincronizador opciones() override { return {.paginasPorPasada = 7}; }
    // Set by the test and read by the handler, which runs in another thread while the test waits
    // for the pass; hence atomic. At 0 the handler answers at once.
    std::atomic<int> m_retrasoMs{0};
};

// Running out of pages is reported as an error, but the work is kept: seven pages leave seven
// products and cursor 7, and the message names the limit that was reached.
TEST_F(BajadaSinFin, LaPasadaTerminaConUnErrorAlAgotarSusPaginasYLaSiguienteSigue) {
    EXPECT_EQ(mensajeDe<ErrorBajadaSinFin>([&] { sync().bajar(); }),
              QStringLiteral("El servidor siguió mandando cambios sin terminar: esta sincronización se detuvo tras 7 "
                             "páginas y la siguiente sigue donde quedó."));
    EXPECT_EQ(caja().config(QStringLiteral("cursor_bajada")), QStringLiteral("7"));
    EXPECT_EQ(caja().contar(QStringLiteral("SELECT COUNT(*) FROM productos")), 7);
    // The pass ends, so the next one starts, uploads first, and downloads from where this one stopped.
    producto(QStringLiteral("Pan"));
    // The second pass asks from 7 and is stopped after seven more pages, at 14. Nothing may be
    // left waiting for upload even though the call ends in an exception.
    EXPECT_THROW(sync().sincronizar(), ErrorBajadaSinFin);
    EXPECT_EQ(caja().pendientes(), 0);
    EXPECT_EQ(caja().config(QStringLiteral("cursor_bajada")), QStringLiteral("14"));
}

// The page limit is far out of reach here, so the 400 ms of tiempoBajada are what ends the pass.
class BajadaSinFinLenta : public BajadaSinFin {
protected:
    OpcionesSincronizador opciones() override {
        return {.paginasPorPasada = 100000, .tiempoBajada = std::chrono::milliseconds(400)};
    }
};

TEST_F(BajadaSinFinLenta, LaPasadaTerminaAlAgotarSuTiempo) {
    m_retrasoMs = 50;
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_THROW(sync().bajar(), ErrorBajadaSinFin);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(5));
    // At 50 ms or more a page, eight fit in 400 ms, and one already under way may still finish,
    // which gives the upper bound of 9. At least one has to be applied, or repeated passes would
    // get nowhere.
    const qint64 paginas = caja().config(QStringLiteral("cursor_bajada"))->toLongLong();
    EXPECT_GE(paginas, 1);
    EXPECT_LE(paginas, 9);
}

// A stored cursor that is not a number ends the pass before a request is made; it is not taken as
// 0, which would quietly download everything again.
TEST_F(Bajada, UnCursorGuardadoQueNoEsNumeroFallaSinPedir) {
    caja().bd([](db::BaseDatos& d) { d.guardarConfig(QStringLiteral("cursor_bajada"), QStringLiteral("siete")); });
    // Drops the requests recorded so far, so that the empty list below speaks of this pass alone.
    m_tienda.servidor().olvidarPeticiones();
    EXPECT_THROW(sync().bajar(), ErrorFormato);
    EXPECT_TRUE(m_tienda.servidor().peticiones().empty());
}

// A row is merged column by column: those that the local table lacks are dropped, and those that
// the row lacks keep their local value. Thus a till and a server with different columns can still
// work together.
TEST_F(Bajada, ColumnasDesconocidasSeDescartanYLasOmitidasConservanSuValor) {
    const QString id = producto(QStringLiteral("Jabón"));
    caja().bd([&](db::BaseDatos& d) {
        d.ejecutar(QStringLiteral("UPDATE productos SET categoria = 'Limpieza' WHERE id = ?"), {id});
    });
    // The row has no categoria, and its date makes it the newer one, so its name is taken while
    // the local category must survive.
    Json fila = filaProducto(id, "Jabón de barra", "2026-01-01T00:00:00.000Z");
    fila["columna_del_futuro"] = 42;
    pagina({{"registros", {{"productos", {fila}}}}, {"cursor", 1}});
    EXPECT_EQ(sync().bajar().recibidos, 1);
    EXPECT_EQ(nombre(id), QStringLiteral("Jabón de barra"));
    const auto categoria = caja().bd([&](db::BaseDatos& d) {
        return d.seleccionarUna(QStringLiteral("SELECT categoria FROM productos WHERE id = ?"), {id})
            .textoONulo(QStringLiteral("categoria"));
    });
    EXPECT_EQ(categoria, QStringLiteral("Limpieza"));
}

// A removal is carried out only where the till's own records allow it: the product with a movement
// stays, since its history refers to it, and the other goes.
TEST_F(Bajada, UnProductoBorradoEnElServidorSeQuitaSiAquiNoSeUso) {
    const QString vendido = producto(QStringLiteral("Vendido"), 0);
    const QString libre = producto(QStringLiteral("Libre"), 0);
    movimientoSinSubir(vendido, -1000);
    caja().bd([&](db::BaseDatos& d) {
        // A stock row alone does not count as use. It has to go along with the product, or it
        // would refer to one that no longer exists.
        d.ejecutar(QStringLiteral("INSERT INTO existencias (id, producto_id, cantidad, actualizado_en) VALUES (?, ?, "
                                  "0, '2025-01-01T00:00:00.000Z')"),
                   {idExistencia(libre, std::nullopt), libre});
    });
    pagina({{"cursor", 4}, {"borrados", {{"productos", {vendido.toStdString(), libre.toStdString()}}}}});
    sync().bajar();
    EXPECT_EQ(caja().contar(QStringLiteral("SELECT COUNT(*) FROM productos WHERE id = ?"), {vendido}), 1);
    EXPECT_EQ(caja().contar(QStringLiteral("SELECT COUNT(*) FROM productos WHERE id = ?"), {libre}), 0);
    EXPECT_EQ(caja().contar(QStringLiteral("SELECT COUNT(*) FROM existencias WHERE producto_id = ?"), {libre}), 0);
}
