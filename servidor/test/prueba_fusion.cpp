/*
 * Exercises how the server merges rows that tills upload and what tills then read back. The Fusion
 * tests post hand-built JSON rows to a test server, then check the stored row, its number in the
 * download sequence, the count of rows set aside, or the pages a till would read. Since a till
 * reads upward from a cursor, the numbers carry much of the meaning: an unchanged number means
 * nothing to download again, a higher one means the row is sent again. The FusionConCajas tests
 * run whole tills against the same kind of server and compare what ends up in their local
 * databases. Within a test the uploads build on one another, so their order matters.
 */
#include "servidor_en_prueba.h"
#include "sync/rutas_prueba.h"

#include "servicios/clientes.h"

using namespace pos;
using namespace pos::servidor;

namespace {

std::string id() {
    return nuevoId().toStdString();
}

// Builds a full product row with no group and not a kit. The date in actualizado decides which
// version wins a merge. The price matters in the removal test, where a product priced 500 is kept
// and one priced 0 can go, so pass 0 there.
Json producto(const std::string& id, const std::string& nombre, const std::string& actualizado,
              long long precio = 1000) {
    return Json{{"id", id},
                {"nombre", nombre},
                {"precio", precio},
                {"precio_libre", 0},
                {"es_kit", 0},
                {"grupo_id", nullptr},
                {"actualizado_en", actualizado}};
}

// The type is fixed as "compra" even when cantidad is negative; stock simply adds the signed
// quantity. Without a lote the movement counts in the product's stock row that has no batch.
Json movimiento(const std::string& id, const std::string& productoId, long long cantidad, const std::string& fecha,
                const Json& lote = nullptr) {
    return Json{{"id", id},         {"producto_id", productoId}, {"lote_id", lote},
                {"tipo", "compra"}, {"cantidad", cantidad},      {"fecha", fecha}};
}

// Throws if the key is absent or its value is not a string, null included, so a missing column
// fails the test instead of comparing as empty text.
std::string texto(const Fila& f, const char* clave) {
    return f.datos.at(clave).get<std::string>();
}

// Every page from 0 of the store, as a fresh till reads it.
std::vector<Json> paginas(ServidorEnPrueba& s, const std::string& token, int limite) {
    // The cursor in each answer becomes the next request's starting point, and reading stops at
    // the first page whose hay_mas is false. The limit of 100 rounds keeps a server that keeps
    // saying there is more from hanging the test.
    std::vector<Json> r;
    qint64 cursor = 0;
    for (int i = 0; i < 100; ++i) {
        const auto res =
            s.get(kBajada + "?desde=" + std::to_string(cursor) + "&limite=" + std::to_string(limite), token);
        r.push_back(Json::parse(res->body));
        cursor = r.back()["cursor"].get<qint64>();
        if (!r.back()["hay_mas"].get<bool>()) {
            break;
        }
    }
    return r;
}

} // namespace

class Fusion : public ConMotor {
protected:
    // Must stay declared before token, whose initialiser calls it; members are initialised in
    // declaration order.
    ServidorEnPrueba s;
    std::string token = s.tokenNuevo();

    // Throws instead of using ASSERT because a function that returns a value cannot hold a fatal
    // assertion. The exception ends the test and names the missing id.
    Fila fila(std::string_view tabla, const std::string& i) {
        auto f = s.fila(tabla, QString::fromStdString(i));
        if (!f) {
            throw std::runtime_error("sin fila " + i);
        }
        return *f;
    }
    // A fatal assertion returns from this helper alone, so after a refused upload the calling test
    // goes on to its next line; the dumped rows show which upload it was.
    void subir(const Json& registros) { ASSERT_EQ(s.subir(token, registros), 200) << registros.dump(); }
};

TEST_P(Fusion, CatalogoGanaLoMasNuevoUnEmpateTomaLaUltimaSubidaYNadaCambiadoNoRenumera) {
    const std::string p = id();
    // The braces are JSON: the outer pair makes an object keyed by table, the pair around the row
    // makes an array of rows. Dropping the inner pair would send the row itself in place of a
    // list.
    subir({{"productos", {producto(p, "Nuevo", "2025-01-02T00:00:00.000Z")}}});
    const qint64 n1 = *fila("productos", p).numero;

    // One day older than the stored version, so neither the content nor the number may move.
    subir({{"productos", {producto(p, "Viejo", "2025-01-01T00:00:00.000Z")}}});
    EXPECT_EQ(texto(fila("productos", p), "nombre"), "Nuevo");
    EXPECT_EQ(fila("productos", p).numero, n1);

    // Same date as the stored row with another name: the later upload wins, and because the
    // content changed the row gets a higher number.
    subir({{"productos", {producto(p, "Empate", "2025-01-02T00:00:00.000Z")}}});
    EXPECT_EQ(texto(fila("productos", p), "nombre"), "Empate");
    const qint64 n2 = *fila("productos", p).numero;
    EXPECT_GT(n2, n1);

    // The same content again: no new number, so no till downloads it again.
    subir({{"productos", {producto(p, "Empate", "2025-01-02T00:00:00.000Z")}}});
    EXPECT_EQ(fila("productos", p).numero, n2);
    // Also proves that no other row was numbered by the repeated upload.
    EXPECT_EQ(s.ultimoNumero(), n2);

    // Keys an upload lacks keep their value.
    subir({{"productos", {{{"id", p}, {"precio", 2500}, {"actualizado_en", "2025-01-03T00:00:00.000Z"}}}}});
    // The upload held just id, price and a newer date, so the name must come from the earlier
    // merge while the price becomes 2500.
    const Fila f = fila("productos", p);
    EXPECT_EQ(texto(f, "nombre"), "Empate");
    EXPECT_EQ(f.datos["precio"], 2500);

    // A customer's uploaded balance is not the store's.
    const std::string c = id();
    subir({{"clientes", {{{"id", c}, {"nombre", "Lupita"}, {"saldo", 99999}, {"actualizado_en", "2025-01-01"}}}}});
    EXPECT_EQ(fila("clientes", c).datos["saldo"], 0);
    // The newer date lets this version win, so a balance still at 0 cannot be put down to the
    // upload having lost on its date.
    subir({{"clientes", {{{"id", c}, {"nombre", "Lupita"}, {"saldo", 5}, {"actualizado_en", "2025-01-02"}}}}});
    EXPECT_EQ(fila("clientes", c).datos["saldo"], 0);
}

TEST_P(Fusion, UnaVentaCanceladaYUnTurnoCerradoNoVuelvenAtras) {
    const std::string cliente = id(), venta = id(), pago = id(), turno = id();
    // Customer, shift, sale and credit payment go up together. The server works out the balance
    // from them: one credit payment of 50000 on a paid sale leaves 50000 owed.
    subir({{"clientes", {{{"id", cliente}, {"nombre", "Don Beto"}, {"actualizado_en", "2025-01-01"}}}},
           {"turnos", {{{"id", turno}, {"estado", "abierto"}}}},
           {"ventas", {{{"id", venta}, {"cliente_id", cliente}, {"estado", "pagada"}, {"total", 50000}}}},
           {"pagos", {{{"id", pago}, {"venta_id", venta}, {"forma", "credito"}, {"monto", 50000}}}}});
    EXPECT_EQ(fila("clientes", cliente).datos["saldo"], 50000);

    // The payment is not uploaded again. Cancelling its sale is enough to take its 50000 out of
    // the balance, back to 0.
    subir({{"ventas", {{{"id", venta}, {"cliente_id", cliente}, {"estado", "cancelada"}, {"total", 50000}}}},
           {"turnos", {{{"id", turno}, {"estado", "cerrado"}, {"cerrado_en", "2025-01-01T20:00:00Z"}}}}});
    EXPECT_EQ(fila("clientes", cliente).datos["saldo"], 0);
    const qint64 numeroCliente = *fila("clientes", cliente).numero;

    // A stale "pagada" (a till that had not heard of the cancellation) and a stale open shift are ignored.
    subir({{"ventas", {{{"id", venta}, {"cliente_id", cliente}, {"estado", "pagada"}, {"total", 1}}}},
           {"turnos", {{{"id", turno}, {"estado", "abierto"}, {"cerrado_en", nullptr}}}}});
    EXPECT_EQ(texto(fila("ventas", venta), "estado"), "cancelada");
    EXPECT_EQ(fila("ventas", venta).datos["total"], 50000);
    EXPECT_EQ(texto(fila("turnos", turno), "estado"), "cerrado");
    EXPECT_EQ(fila("clientes", cliente).datos["saldo"], 0);
    // The balance was 0 before and after the stale upload, so the customer must not be numbered
    // again.
    EXPECT_EQ(fila("clientes", cliente).numero, numeroCliente);
}

TEST_P(Fusion, UnMovimientoCuentaUnaVezYUnaRepeticionAlteradaSeApartaSinTocarLaExistencia) {
    const std::string p = id(), m1 = id(), m2 = id(), m3 = id(), lote = id();
    // Two movements without a batch give 5000 - 1500 = 3500, and the one with a batch gives 2000
    // in a stock row of its own. Dates run newest first, so taking the last movement's date
    // instead of the latest would be noticed.
    subir({{"productos", {producto(p, "Arroz", "2025-01-01T00:00:00.000Z", 0)}},
           {"movimientos",
            {movimiento(m1, p, 5000, "2025-01-05T00:00:00.000Z"), movimiento(m2, p, -1500, "2025-01-04T00:00:00.000Z"),
             movimiento(m3, p, 2000, "2025-01-03T00:00:00.000Z", lote)}}});
    // The stock id is computed from the product and the optional batch, which lets the test find a
    // row that it did not upload itself.
    const std::string sinLote = idExistencia(QString::fromStdString(p), std::nullopt).toStdString();
    const std::string conLote = idExistencia(QString::fromStdString(p), QString::fromStdString(lote)).toStdString();
    Fila e = fila("existencias", sinLote);
    // Compares the whole row, so an extra or missing column fails too. The date expected is the
    // 5th, the later of the two movements without a batch.
    EXPECT_EQ(e.datos, Json::parse(R"({"id":")" + sinLote + R"(","producto_id":")" + p +
                                   R"(","lote_id":null,"cantidad":3500,"actualizado_en":"2025-01-05T00:00:00.000Z"})"));
    EXPECT_EQ(fila("existencias", conLote).datos["cantidad"], 2000);
    EXPECT_EQ(fila("existencias", conLote).datos["lote_id"], lote);
    const qint64 ultimo = s.ultimoNumero();

    // The same movement again (a batch re-sent): nothing changes.
    subir({{"movimientos", {movimiento(m1, p, 5000, "2025-01-05T00:00:00.000Z")}}});
    EXPECT_EQ(s.ultimoNumero(), ultimo);
    EXPECT_EQ(s.apartadas(), 0);
    // Another version of it: kept aside and counted, the first version and the stock stay.
    subir({{"movimientos", {movimiento(m1, p, 9000, "2025-01-05T00:00:00.000Z")}}});
    EXPECT_EQ(s.apartadas(), 1);
    EXPECT_EQ(fila("movimientos", m1).datos["cantidad"], 5000);
    EXPECT_EQ(fila("existencias", sinLote).datos["cantidad"], 3500);
    EXPECT_EQ(s.ultimoNumero(), ultimo);
    // Key order does not make another version.
    Json desordenado = movimiento(m2, p, -1500, "2025-01-04T00:00:00.000Z");
    // Erasing and adding the key again moves id to the end of the object and leaves the values
    // alone.
    desordenado.erase("id");
    desordenado["id"] = m2;
    subir({{"movimientos", {desordenado}}});
    EXPECT_EQ(s.apartadas(), 1);
}

// Every till that links again to a store made again gives it the opening stock under one id, dated when it linked:
// the same quantity on another date is the same opening, counted once and not set aside; another quantity leaves
// the store's figure, and the answer names the movement to the till that gave it. Another movement that comes again
// with another content is still set aside.
TEST_P(Fusion, LaExistenciaInicialDeOtraCajaCuentaUnaVezYSiDifiereSeLeDiceALaCaja) {
    const std::string p = id(), m = id(), compra = id();
    // Every call reuses the id m, so the rows differ just in quantity and date, as openings for
    // one product from several tills would.
    const auto inicial = [&](long long cantidad, const std::string& fecha) {
        Json j = movimiento(m, p, cantidad, fecha);
        j["tipo"] = "inicial";
        j["documento_tipo"] = nullptr;
        j["dispositivo_id"] = nullptr;
        j["revisar"] = 0;
        return j;
    };
    // Posts directly because subir keeps only the status and these checks need the answer's body.
    // It uses EXPECT because a lambda that returns a value cannot use ASSERT.
    const auto subida = [&](const std::vector<Json>& filas) {
        const auto r = s.post(kSubida, Json{{"registros", {{"movimientos", Json(filas)}}}}.dump(), token);
        EXPECT_TRUE(r && r->status == 200) << (r ? r->body : std::string("sin respuesta"));
        return r ? Json::parse(r->body) : Json::object();
    };
    subir({{"productos", {producto(p, "Leche", "2025-01-01T00:00:00.000Z")}}});
    subida({inicial(8000, "2025-02-01T10:00:00.000Z"), movimiento(compra, p, 1000, "2025-02-01T10:00:00.000Z")});
    const std::string existencia = idExistencia(QString::fromStdString(p), std::nullopt).toStdString();
    // 8000 of opening stock plus 1000 bought. Later steps must hold this 9000.
    ASSERT_EQ(fila("existencias", existencia).datos["cantidad"], 9000);

    // Same 8000, dated seven minutes later. Counting it again would give 17000.
    const Json igual = subida({inicial(8000, "2025-02-01T10:07:00.000Z")});
    EXPECT_FALSE(igual.contains("existencias_no_tomadas")) << igual.dump();
    EXPECT_EQ(igual["apartados"], 0);
    EXPECT_EQ(s.apartadas(), 0);
    EXPECT_EQ(fila("existencias", existencia).datos["cantidad"], 9000);

    // 10000 against the stored 8000: replacing it would give 11000 and adding it 19000. The figure
    // stays at 9000, and the movement's id comes back in existencias_no_tomadas without a row
    // being set aside.
    const Json distinta = subida({inicial(10000, "2025-02-01T10:09:00.000Z")});
    EXPECT_EQ(distinta["existencias_no_tomadas"], Json::array({m})) << distinta.dump();
    EXPECT_EQ(s.apartadas(), 0);
    EXPECT_EQ(fila("movimientos", m).datos["cantidad"], 8000);
    EXPECT_EQ(fila("existencias", existencia).datos["cantidad"], 9000);

    // A purchase with a changed quantity gets no such leniency: 3000 against 1000 is set aside,
    // and the answer does not list it among the stocks not taken.
    const Json otraCompra = subida({movimiento(compra, p, 3000, "2025-02-01T10:00:00.000Z")});
    EXPECT_FALSE(otraCompra.contains("existencias_no_tomadas"));
    EXPECT_EQ(s.apartadas(), 1);
    EXPECT_EQ(fila("existencias", existencia).datos["cantidad"], 9000);
}

TEST_P(Fusion, UnaFilaSinSuPadreEsperaYSeNumeraCuandoLlega) {
    const std::string grupo = id(), p = id(), lote = id(), m = id();
    Json conGrupo = producto(p, "Playera M", "2025-01-01T00:00:00.000Z");
    conGrupo["grupo_id"] = grupo;
    const Json filaLote{{"id", lote},
                        {"producto_id", p},
                        {"codigo", "L1"},
                        {"caducidad", "2026-01-01"},
                        {"actualizado_en", "2025-01-01T00:00:00.000Z"}};
    // The batch and the movement arrive before their product. They are stored, not refused, but
    // wait without a number, and so does the stock row derived from the movement.
    subir({{"lotes", {filaLote}}, {"movimientos", {movimiento(m, p, 1000, "2025-01-01T00:00:00.000Z", lote)}}});
    EXPECT_TRUE(fila("lotes", lote).espera);
    EXPECT_FALSE(fila("lotes", lote).numero);
    const std::string e = idExistencia(QString::fromStdString(p), QString::fromStdString(lote)).toStdString();
    EXPECT_TRUE(fila("existencias", e).espera);
    // Rows that wait have no place in the sequence, so a till reading from 0 gets nothing and
    // cannot receive a batch whose product it lacks.
    EXPECT_EQ(Json::parse(s.get(kBajada + "?desde=0&limite=10", token)->body)["registros"], Json::object());

    subir({{"productos", {conGrupo}}}); // its variant group is still missing
    EXPECT_TRUE(fila("productos", p).espera);
    EXPECT_TRUE(fila("lotes", lote).espera);

    // The group's arrival releases the whole chain: the product that named it, then the batch and
    // stock that were waiting for that product. None of them is uploaded again.
    subir({{"grupos_variantes",
            {{{"id", grupo}, {"nombre", "Playera"}, {"dimensiones", "{}"}, {"actualizado_en", "2025-01-01"}}}}});
    const qint64 nGrupo = *fila("grupos_variantes", grupo).numero;
    const qint64 nProducto = *fila("productos", p).numero;
    // Parents must be numbered first, so that a till reading in number order has the product
    // before the rows that refer to it.
    EXPECT_GT(nProducto, nGrupo);
    EXPECT_GT(*fila("lotes", lote).numero, nProducto);
    EXPECT_GT(*fila("existencias", e).numero, nProducto);
    const Json pagina = Json::parse(s.get(kBajada + "?desde=0&limite=10", token)->body);
    std::vector<std::string> tablas;
    for (const auto& [t, filas] : pagina["registros"].items()) {
        tablas.push_back(t);
    }
    // The limit of 10 fits the four rows in one page. The expected order is not alphabetical: it
    // puts parents before children and relies on Json keeping keys in the order received.
    EXPECT_EQ(tablas, (std::vector<std::string>{"grupos_variantes", "productos", "lotes", "existencias"}));
}

TEST_P(Fusion, CadaPaginaTraeLosPadresNumeradosDespues) {
    // A product edited after its batch: its number is now above the batch's and the stock's.
    const std::string p = id(), lote = id(), kit = id();
    subir(
        {{"productos",
          {producto(p, "Amoxicilina", "2025-01-01T00:00:00.000Z"),
           producto(kit, "Paquete", "2025-01-01T00:00:00.000Z")}},
         {"kit_componentes", {{{"id", id()}, {"kit_id", kit}, {"componente_id", p}, {"cantidad", 2000}}}},
         {"lotes",
          {{{"id", lote}, {"producto_id", p}, {"codigo", "A1"}, {"caducidad", "2026-01-01"}, {"actualizado_en", "x"}}}},
         {"movimientos", {movimiento(id(), p, 3000, "2025-01-01T00:00:00.000Z", lote)}}});
    // Newer dates and new names give both products new numbers, above those of the component,
    // batch and stock that refer to them. In plain number order those rows would now come before
    // their products.
    subir({{"productos",
            {producto(p, "Amoxicilina 500", "2025-02-01T00:00:00.000Z"),
             producto(kit, "Paquete doble", "2025-02-01T00:00:00.000Z")}}});
    const auto todas = paginas(s, token, 1);
    // The kit component, the batch, the stock, then each product at its own number.
    ASSERT_EQ(todas.size(), 5u);
    // Holds "table:id" for rows seen so far and is kept across pages, since a parent may have come
    // in an earlier one.
    std::set<std::string> vistos;
    for (const auto& pagina : todas) {
        // Every row a page names is in the page or in an earlier one.
        for (const auto& [t, filas] : pagina["registros"].items()) {
            for (const auto& f : filas) {
                vistos.insert(t + ":" + f["id"].get<std::string>());
            }
        }
        for (const auto& [t, filas] : pagina["registros"].items()) {
            for (const auto& f : filas) {
                for (const char* col : {"producto_id", "kit_id", "componente_id"}) {
                    // Tables differ in which of these columns they have; a product row, for
                    // instance, has none of them.
                    if (f.contains(col)) {
                        EXPECT_TRUE(vistos.contains("productos:" + f[col].get<std::string>())) << pagina.dump();
                    }
                }
            }
        }
    }
    // The first page, the kit component's, carries both products in their current content.
    ASSERT_TRUE(todas[0]["registros"].contains("productos"));
    ASSERT_EQ(todas[0]["registros"]["productos"].size(), 2u);
    // The order is checked too: the kit comes before its component, the reverse of how they were
    // uploaded.
    EXPECT_EQ(todas[0]["registros"]["productos"][0]["nombre"], "Paquete doble");
    EXPECT_EQ(todas[0]["registros"]["productos"][1]["nombre"], "Amoxicilina 500");
}

TEST_P(Fusion, QuitarProductosSoloLosQueNingunaCajaUsaYVuelvenConUnaSubida) {
    // Each id tests one case. libre has price 0 and no use, so it can go. movido has a movement,
    // which counts as use even with quantity 0. conPrecio has a price. enKit is a kit's component,
    // and kit is the kit itself. nunca was not uploaded at all.
    const std::string libre = id(), movido = id(), conPrecio = id(), enKit = id(), kit = id(), nunca = id();
    Json kitFila = producto(kit, "Kit", "2025-01-01T00:00:00.000Z", 0);
    kitFila["es_kit"] = 1;
    subir({{"productos",
            {producto(libre, "Libre", "2025-01-01T00:00:00.000Z", 0),
             producto(movido, "Movido", "2025-01-01T00:00:00.000Z", 0),
             producto(conPrecio, "Con precio", "2025-01-01T00:00:00.000Z", 500),
             producto(enKit, "Componente", "2025-01-01T00:00:00.000Z", 0), kitFila}},
           {"kit_componentes", {{{"id", id()}, {"kit_id", kit}, {"componente_id", enKit}, {"cantidad", 1000}}}},
           {"movimientos", {movimiento(id(), movido, 0, "2025-01-01T00:00:00.000Z")}}});
    // The stock row of the free product holds 0: no use.
    const auto r = s.post(kQuitar, Json{{"ids", {libre, movido, conPrecio, enKit, kit, nunca}}}.dump(), token);
    ASSERT_EQ(r->status, 200);
    // An id the store does not know is reported as removed as well, so the answer holds nunca next
    // to libre.
    EXPECT_EQ(Json::parse(r->body)["quitados"], (Json{libre, nunca}));
    EXPECT_TRUE(fila("productos", libre).borrado);

    const Json pagina = paginas(s, token, 1000).back();
    // Tills learn of the removal through borrados. nunca is absent because there was no row to
    // mark.
    EXPECT_EQ(pagina["borrados"]["productos"], Json::array({libre}));
    for (const auto& f : pagina["registros"]["productos"]) {
        EXPECT_NE(f["id"], libre);
    }
    // Removed again: still removed, no new number.
    const qint64 ultimo = s.ultimoNumero();
    EXPECT_EQ(Json::parse(s.post(kQuitar, Json{{"ids", {libre}}}.dump(), token)->body)["quitados"], Json{libre});
    EXPECT_EQ(s.ultimoNumero(), ultimo);

    // A till that still used it uploads a movement of it: it comes back for every till.
    subir({{"movimientos", {movimiento(id(), libre, 4000, "2025-03-01T00:00:00.000Z")}}});
    const Fila vuelto = fila("productos", libre);
    EXPECT_FALSE(vuelto.borrado);
    EXPECT_GT(*vuelto.numero, ultimo);
    EXPECT_EQ(
        fila("existencias", idExistencia(QString::fromStdString(libre), std::nullopt).toStdString()).datos["cantidad"],
        4000);

    // An upload of the product itself, even an older version, brings it back too.
    const std::string otro = id();
    subir({{"productos", {producto(otro, "Otro", "2025-01-05T00:00:00.000Z", 0)}}});
    s.post(kQuitar, Json{{"ids", {otro}}}.dump(), token);
    ASSERT_TRUE(fila("productos", otro).borrado);
    // Dated four days before the stored version, so it loses on content but still lifts the
    // removal: the row comes back under the name "Otro".
    subir({{"productos", {producto(otro, "Otro viejo", "2025-01-01T00:00:00.000Z", 0)}}});
    EXPECT_FALSE(fila("productos", otro).borrado);
    EXPECT_EQ(texto(fila("productos", otro), "nombre"), "Otro");
}

// Tills of one store selling on one customer's credit and taking a payment on account.
class FusionConCajas : public ConMotor {};
// A TEST_P body runs only for the parameters an instantiation gives it, so a new parameterised
// fixture needs its own line here.
INSTANCIAR_MOTORES(Fusion);
INSTANCIAR_MOTORES(FusionConCajas);

TEST_P(FusionConCajas, UnaVentaACreditoEnUnaCajaYUnAbonoEnOtraDejanElSaldoEnAmbas) {
    // Declared first so that it is destroyed last, after the tills whose paths lie inside it.
    QTemporaryDir dir;
    ServidorEnPrueba s;
    CajaEnTienda a(dir.filePath(QStringLiteral("a")), s, QStringLiteral("Caja A"));
    const auto dueno = a.dueno();
    const QString producto = a.crearProducto(dueno, QStringLiteral("Refresco"), 50000, 10000);
    const QString cliente = a.cliente(dueno, QStringLiteral("Doña Rosa"), 100000);
    a.abrirCaja(dueno);
    a.venderACredito(dueno, producto, 1000, 50000, cliente);
    a.sincronizarHastaTerminar();
    EXPECT_EQ(s.fila("clientes", cliente)->datos["saldo"], 50000);

    // Till B starts empty and joins after the sale, so its 50000 can only have come through the
    // server.
    CajaEnTienda b(dir.filePath(QStringLiteral("b")), s, QStringLiteral("Caja B"));
    b.sincronizarHastaTerminar();
    EXPECT_EQ(b.saldoGuardado(cliente), 50000);
    const auto enB = b.sesionDe(dueno.usuario.id);
    b.abrirCaja(enB);
    b.abonar(enB, cliente, 20000);
    // B must go first to upload the payment; A then downloads the result. The other way round, A
    // would still show 50000 instead of 50000 - 20000 = 30000.
    b.sincronizarHastaTerminar();
    a.sincronizarHastaTerminar();

    EXPECT_EQ(s.fila("clientes", cliente)->datos["saldo"], 30000);
    for (CajaEnTienda* caja : {&a, &b}) {
        EXPECT_EQ(caja->saldoGuardado(cliente), 30000);
        // Checks the balance ServicioClientes gives as well as the stored one, because a sync
        // could bring one up to date and leave the other behind.
        EXPECT_EQ(caja->bd([&](db::BaseDatos& d) { return ServicioClientes(d).saldo(cliente); }), 30000);
    }
}

TEST_P(FusionConCajas, UnaCajaNuevaConPaginasDeUnaFilaAplicaCadaPagina) {
    QTemporaryDir dir;
    // Caps pages at one row on the server's side, so the tills sync with their normal calls and
    // still get the smallest pages.
    ServidorEnPrueba s(OpcionesServidor{.paginaMaxima = 1});
    CajaEnTienda a(dir.filePath(QStringLiteral("a")), s);
    const auto dueno = a.dueno();
    const QString producto = a.bd([&](db::BaseDatos& d) {
        return ServicioCatalogo(d).crearProducto(dueno, QStringLiteral("Ampicilina"), 9000, {.manejaLotes = true}).id;
    });
    const QString lote = nuevoId();
    a.bd([&](db::BaseDatos& d) {
        d.ejecutar(
            QStringLiteral("INSERT INTO lotes (id, producto_id, codigo, caducidad, actualizado_en) VALUES (?, ?, "
                           "'L-7', '2027-01-01', ?)"),
            {lote, producto, fechaHoraIso(relojDelSistema())});
        // Registers 12000 against the batch, which gives the store a stock row that depends on
        // both the batch and its product.
        d.transaccion(
            [&] { ServicioInventario(d).registrar(12000, producto, db::TipoMovimiento::compra, {.loteId = lote}); });
    });
    // This sync has to come before the edit: it numbers the product, batch and stock once, so that
    // the edit then moves the product alone past the other two.
    a.sincronizarHastaTerminar();
    // The product is edited after its batch: it now comes after the batch and the stock in the sequence.
    a.bd([&](db::BaseDatos& d) {
        ServicioCatalogo(d).actualizar(dueno, producto, 9500, {.nombre = QStringLiteral("Ampicilina 500 mg")});
    });
    a.sincronizarHastaTerminar();

    CajaEnTienda b(dir.filePath(QStringLiteral("b")), s);
    // A single call, not the loop used elsewhere, so one sync must go through the one-row pages by
    // itself.
    const auto resumen = b.sync().sincronizar();
    EXPECT_GT(resumen.recibidos, 4);
    // contar returns the number the query selects, here the price. 9500 shows that B ended with
    // the edited product and not the first 9000 version.
    EXPECT_EQ(b.contar(QStringLiteral("SELECT precio FROM productos WHERE id = ?"), {producto}), 9500);
    EXPECT_EQ(b.contar(QStringLiteral("SELECT COUNT(*) FROM lotes WHERE id = ?"), {lote}), 1);
    EXPECT_EQ(b.bd([&](db::BaseDatos& d) { return ServicioInventario(d).existenciaDe(producto, lote); }), 12000);
}

TEST_P(FusionConCajas, UnProductoQuitadoDesapareceDeLasCajasQueNoLoUsan) {
    QTemporaryDir dir;
    ServidorEnPrueba s;
    CajaEnTienda a(dir.filePath(QStringLiteral("a")), s);
    CajaEnTienda b(dir.filePath(QStringLiteral("b")), s);
    // Price 0 and no movements, so the server will agree to remove it.
    const QString sinUso = a.producto(QStringLiteral("Sin uso"), 0, QStringLiteral("2025-01-01T00:00:00.000Z"));
    a.sincronizarHastaTerminar();
    b.sincronizarHastaTerminar();
    // Without this check the final count of 0 would also pass if the product had not reached B in
    // the first place.
    ASSERT_EQ(b.contar(QStringLiteral("SELECT COUNT(*) FROM productos WHERE id = ?"), {sinUso}), 1);

    // Till A asks for the removal and gets back the ids removed. B is told nothing directly; it
    // drops the product on its next sync.
    EXPECT_EQ(a.sync().quitarProductosEnServidor({sinUso}), QStringList{sinUso});
    b.sincronizarHastaTerminar();
    EXPECT_EQ(b.contar(QStringLiteral("SELECT COUNT(*) FROM productos WHERE id = ?"), {sinUso}), 0);
}
