#include "sync/caja_prueba.h"
#include "sync/rutas_prueba.h"

#include "servicios/bandeja.h"

using namespace pos;
using namespace std::chrono_literals;

// Its fixture shares its name with the core's pos::Subida, which other files of the program compile with in one
// batch.
namespace pruebas_subida {

namespace {

const QString kSolo = QStringLiteral("El dispositivo trabaja solo: no está vinculado a un servidor");

// The row objects of a table in one upload request.
size_t filasDe(const PeticionRecibida& p, const char* tabla) {
    const auto registros = p.json()["registros"];
    return registros.contains(tabla) ? registros[tabla].size() : 0;
}

std::vector<std::string> tablasDe(const PeticionRecibida& p) {
    std::vector<std::string> r;
    const auto cuerpo = p.json();
    for (const auto& [tabla, filas] : cuerpo["registros"].items()) {
        r.push_back(tabla);
    }
    return r;
}

} // namespace

class Subida : public SyncPrueba {
protected:
    void SetUp() override {
        SyncPrueba::SetUp();
        vincular(m_tienda);
        m_tienda.servidor().olvidarPeticiones();
    }

    // n products in one statement: their trigger queues n outbox rows.
    void productos(int n) {
        caja().bd([n](db::BaseDatos& d) {
            d.ejecutar(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                      "INSERT INTO productos (id, nombre, precio, actualizado_en) SELECT "
                                      "printf('%08d-0000-7000-8000-000000000000', i), 'P' || i, 100, "
                                      "'2025-01-01T00:00:00.000Z' FROM n"),
                       {n});
        });
    }
};

TEST(SubidaSinVinculo, FallaAntesDeEnviar) {
    QTemporaryDir dir;
    TiendaFalsa tienda;
    CajaPrueba caja(dir.path());
    EXPECT_EQ(mensajeDe<ErrorEstado>([&] { caja.sync().subir(); }), kSolo);
    // An address without a token is not a link either.
    caja.bd([&](db::BaseDatos& d) { d.guardarConfig(QStringLiteral("servidor_url"), tienda.base()); });
    EXPECT_EQ(mensajeDe<ErrorEstado>([&] { caja.sync().subir(); }), kSolo);
    EXPECT_EQ(mensajeDe<ErrorEstado>([&] { caja.sync().bajar(); }), kSolo);
    EXPECT_TRUE(tienda.servidor().peticiones().empty());
}

TEST_F(Subida, BandejaVaciaNoPideNada) {
    EXPECT_EQ(sync().subir(), 0);
    EXPECT_TRUE(m_tienda.servidor().peticiones().empty());
}

TEST_F(Subida, UnaDireccionGuardadaSinBarraFinalLaRecibe) {
    caja().bd([&](db::BaseDatos& d) {
        d.guardarConfig(QStringLiteral("servidor_url"), m_tienda.base(QString())); // "http://127.0.0.1:<port>"
    });
    producto(QStringLiteral("Pan"));
    EXPECT_EQ(sync().subir(), 1);
    EXPECT_EQ(m_tienda.servidor().peticionesA(kSubida).size(), 1u);
}

TEST_F(Subida, EnLotesDeQuinientosYTodoQuedaMarcado) {
    productos(1201);
    EXPECT_EQ(sync().subir(), 1201);
    const auto peticiones = m_tienda.servidor().peticionesA(kSubida);
    ASSERT_EQ(peticiones.size(), 3u);
    EXPECT_EQ(filasDe(peticiones[0], "productos"), 500u);
    EXPECT_EQ(filasDe(peticiones[1], "productos"), 500u);
    EXPECT_EQ(filasDe(peticiones[2], "productos"), 201u);
    for (const auto& p : peticiones) {
        EXPECT_EQ(p.cabecera("Authorization"), "Bearer " + *m_tienda.tokens().begin());
        EXPECT_EQ(p.cabecera("Content-Type"), "application/json");
    }
    EXPECT_EQ(m_tienda.filas("productos"), 1201u);
    EXPECT_EQ(caja().pendientes(), 0);
    EXPECT_EQ(caja().contar(QStringLiteral("SELECT COUNT(DISTINCT enviado_en) FROM bandeja_salida")), 3);
}

TEST_F(Subida, UnaVentaVaConSusLineasYPagosEnElOrdenDeSubida) {
    const auto s = caja().dueno();
    const QString p = caja().crearProducto(s, QStringLiteral("Refresco"), 2000, 5000);
    caja().abrirCaja(s);
    caja().vender(s, p, 1000, 2000);
    sync().subir();
    const auto peticiones = m_tienda.servidor().peticionesA(kSubida);
    ASSERT_EQ(peticiones.size(), 1u);
    const std::vector<std::string> esperado{"productos",    "usuarios", "turnos",      "ventas",
                                            "venta_lineas", "pagos",    "movimientos", "bitacora"};
    EXPECT_EQ(tablasDe(peticiones[0]), esperado);
}

TEST_F(Subida, UnProductoEncoladoDosVecesViajaUnaVez) {
    const QString id = producto(QStringLiteral("Pan"));
    caja().bd(
        [&](db::BaseDatos& d) { d.ejecutar(QStringLiteral("UPDATE productos SET precio = 1200 WHERE id = ?"), {id}); });
    EXPECT_EQ(caja().pendientes(), 2);
    EXPECT_EQ(sync().subir(), 2);
    const auto peticiones = m_tienda.servidor().peticionesA(kSubida);
    ASSERT_EQ(peticiones.size(), 1u);
    ASSERT_EQ(filasDe(peticiones[0], "productos"), 1u);
    EXPECT_EQ(peticiones[0].json()["registros"]["productos"][0]["precio"], 1200);
    EXPECT_EQ(caja().pendientes(), 0);
}

// An entry whose sending time is an empty text, in a file of the version that wrote one on a row going up again:
// once the file is upgraded it waits like a row never sent, counted as the sync status counts, sent, and then no
// longer counted.
TEST_F(Subida, UnaFilaConLaHoraDeEnvioVaciaSeCuentaSeEnviaYDejaDeContarse) {
    const QString id = producto(QStringLiteral("Pan"));
    caja().bd([](db::BaseDatos& d) { d.ejecutar(QStringLiteral("UPDATE bandeja_salida SET enviado_en = ''")); });
    m_caja.reset();
    aVersionAnteriorDeLaCaja(m_dir.filePath(QStringLiteral("caja/pos.sqlite")));
    m_caja = std::make_unique<CajaPrueba>(m_dir.filePath(QStringLiteral("caja")), opciones());
    const auto cuentas = [&] {
        return caja().bd([](db::BaseDatos& d) { return std::pair(contarSinEnviar(d), contarBandeja(d).pendientes); });
    };
    EXPECT_EQ(cuentas(), (std::pair<qint64, qint64>(1, 1)));
    EXPECT_EQ(sync().subir(), 1);
    EXPECT_EQ(m_tienda.fila("productos", id.toStdString())["nombre"], "Pan");
    EXPECT_EQ(cuentas(), (std::pair<qint64, qint64>(0, 0)));
    EXPECT_EQ(caja().contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida WHERE enviado_en LIKE '20%Z'")), 1);
}

TEST_F(Subida, FilasDeTablasFueraDelOrdenSeMarcanSinEnviarse) {
    caja().bd([](db::BaseDatos& d) {
        encolarSalida(d, db::TablaSalida::ventas, nuevoId(), QStringLiteral("2025-01-01T00:00:00.000Z"));
        d.ejecutar(QStringLiteral("INSERT INTO bandeja_salida (id, tabla, registro_id, creado_en) VALUES (?, "
                                  "'tabla_rara', ?, '2025-01-01T00:00:00.000Z')"),
                   {nuevoId(), nuevoId()});
    });
    EXPECT_EQ(sync().subir(), 2);
    const auto peticiones = m_tienda.servidor().peticionesA(kSubida);
    ASSERT_EQ(peticiones.size(), 1u);
    // The sale no longer exists: its table goes with an empty list; the odd table not at all.
    EXPECT_EQ(peticiones[0].cuerpo, R"({"registros":{"ventas":[]}})");
    EXPECT_EQ(caja().pendientes(), 0);

    caja().bd([](db::BaseDatos& d) {
        d.ejecutar(QStringLiteral("INSERT INTO bandeja_salida (id, tabla, registro_id, creado_en) VALUES (?, "
                                  "'tabla_rara', ?, '2025-01-01T00:00:00.000Z')"),
                   {nuevoId(), nuevoId()});
    });
    EXPECT_EQ(sync().subir(), 1);
    EXPECT_EQ(m_tienda.servidor().peticionesA(kSubida).back().cuerpo, R"({"registros":{}})");
}

TEST_F(Subida, UnLoteRechazadoQuedaSinMarcarYLosAnterioresMarcados) {
    productos(1201);
    m_tienda.servidor().encolar(kSubida, RespuestaPrueba{});
    m_tienda.servidor().encolar(kSubida, RespuestaPrueba{500, "text/plain", "boom"});
    try {
        sync().subir();
        ADD_FAILURE();
    } catch (const ErrorSincronizacion& e) {
        EXPECT_EQ(e.estado(), 500);
        EXPECT_EQ(e.cuerpo(), QStringLiteral("boom"));
    }
    EXPECT_EQ(caja().pendientes(), 701);

    // A 2xx answer that is not an object marks nothing either.
    m_tienda.servidor().encolar(kSubida, RespuestaPrueba{200, "application/json", "[]"});
    EXPECT_THROW(sync().subir(), ErrorFormato);
    EXPECT_EQ(caja().pendientes(), 701);

    // The next pass sends the refused batch again, whole.
    EXPECT_EQ(sync().subir(), 701);
    const auto peticiones = m_tienda.servidor().peticionesA(kSubida);
    ASSERT_EQ(peticiones.size(), 5u);
    EXPECT_EQ(peticiones[3].cuerpo, peticiones[1].cuerpo);
    EXPECT_EQ(filasDe(peticiones[3], "productos"), 500u);
    EXPECT_EQ(m_tienda.filas("productos"), 701u); // the first batch was answered by the script alone
}

class SubidaPorBytes : public Subida {
protected:
    static constexpr qint64 kLote = 64 * 1024;
    OpcionesSincronizador opciones() override { return {.bytesPorLote = kLote}; }
};

TEST_F(SubidaPorBytes, LosLotesGuardanUnTopeDeBytesYUnaFilaMayorVaSola) {
    // Ten audit events of 15,000 bytes ("é": two bytes each) and, sixth in the queue, one of twice the budget.
    caja().bd([](db::BaseDatos& d) {
        d.transaccion([&] {
            for (int i = 0; i < 11; ++i) {
                const QString id = nuevoId();
                const qint64 bytes = i == 5 ? 2 * kLote : 15'000;
                d.ejecutar(QStringLiteral("INSERT INTO bitacora (id, dispositivo_id, accion, detalle, fecha) VALUES "
                                          "(?, ?, 'apertura_cajon', ?, '2025-01-01T00:00:00.000Z')"),
                           {id, nuevoId(), QString(bytes / 2, QChar(0xE9))});
                encolarSalida(d, db::TablaSalida::bitacora, id,
                              QStringLiteral("2025-01-01T00:00:00.%1Z").arg(i, 2, 10, QLatin1Char('0')));
            }
        });
    });
    EXPECT_EQ(sync().subir(), 11);
    std::vector<size_t> porPeticion;
    for (const auto& p : m_tienda.servidor().peticionesA(kSubida)) {
        const size_t filas = filasDe(p, "bitacora");
        porPeticion.push_back(filas);
        if (filas > 1) {
            EXPECT_LE(static_cast<qint64>(p.cuerpo.size()), kLote) << filas;
        }
    }
    EXPECT_EQ(porPeticion, (std::vector<size_t>{4, 1, 1, 4, 1}));
    EXPECT_EQ(caja().pendientes(), 0);
}

// The store takes the order of the rows as the order they happened (a till's last login is the one it received
// last): they go up in the order the till stored them, within a batch and from one batch to the next, even when the
// till's clock, which gives their times and ids, ran ahead and was set right in between.
TEST_F(SubidaPorBytes, LasFilasSubenEnElOrdenEnQueLaCajaLasGuardo) {
    const Instante adelantado = *leerFechaHoraIso(QStringLiteral("2027-06-01T12:00:00.000Z"));
    const Instante corregido = *leerFechaHoraIso(QStringLiteral("2025-03-01T12:00:00.000Z"));
    std::vector<std::string> guardados;
    const QString dispositivo = caja().dispositivo;
    caja().bd([&](db::BaseDatos& d) {
        d.transaccion([&] {
            // Six events of 15,000 bytes: four go in the first batch, two in the second.
            for (int i = 0; i < 6; ++i) {
                const Instante cuando = (i < 3 ? adelantado : corregido) + std::chrono::milliseconds(i);
                const QString id = idDelReloj(cuando);
                const QString fecha = fechaHoraIso(cuando);
                d.ejecutar(QStringLiteral("INSERT INTO bitacora (id, dispositivo_id, accion, detalle, fecha) VALUES "
                                          "(?, ?, 'apertura_cajon', ?, ?)"),
                           {id, dispositivo, QString(7'500, QChar(0xE9)), fecha});
                d.ejecutar(QStringLiteral("INSERT INTO bandeja_salida (id, tabla, registro_id, creado_en) VALUES (?, "
                                          "'bitacora', ?, ?)"),
                           {idDelReloj(cuando), id, fecha});
                guardados.push_back(id.toStdString());
            }
        });
    });
    EXPECT_EQ(sync().subir(), 6);
    std::vector<std::string> subidos;
    std::vector<size_t> porPeticion;
    for (const auto& p : m_tienda.servidor().peticionesA(kSubida)) {
        porPeticion.push_back(filasDe(p, "bitacora"));
        const auto cuerpo = p.json();
        for (const auto& fila : cuerpo["registros"]["bitacora"]) {
            subidos.push_back(fila["id"].get<std::string>());
        }
    }
    EXPECT_EQ(porPeticion, (std::vector<size_t>{4, 2}));
    EXPECT_EQ(subidos, guardados);
}

TEST_F(Subida, UnaFilaQueElServidorRechazaSolaSeApartaYLoDemasSigue) {
    productos(5);
    const auto apartadas = [&] {
        return caja().contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida WHERE apartado IS NOT NULL"));
    };
    // A proxy's 413 page after the first two rows were taken is no answer about the rows: the pass ends with it and
    // nothing is set aside.
    const RespuestaPrueba rechazo = rechazoDelServidor(" La fila 3 no es válida ");
    const RespuestaPrueba bien{};
    m_tienda.servidor().encolar(kSubida, rechazo);            // 1–5
    m_tienda.servidor().encolar(kSubida, bien);               // nothing: the server takes an upload
    m_tienda.servidor().encolar(kSubida, bien);               // 1–2
    m_tienda.servidor().encolar(kSubida, paginaDeProxy(413)); // 3
    try {
        sync().subir();
        ADD_FAILURE() << "la pasada terminó bien";
    } catch (const ErrorSincronizacion& e) {
        EXPECT_EQ(e.estado(), 413);
        EXPECT_FALSE(e.rechazaLoEnviado());
    }
    EXPECT_EQ(caja().pendientes(), 3);
    EXPECT_EQ(apartadas(), 0);

    // The next pass: the server itself refuses the third row, alone too; it is set aside with its reason and the
    // others go on.
    m_tienda.servidor().olvidarPeticiones();
    m_tienda.servidor().encolar(kSubida, rechazo); // 3–5
    m_tienda.servidor().encolar(kSubida, bien);    // nothing
    m_tienda.servidor().encolar(kSubida, rechazo); // 3
    EXPECT_EQ(sync().subir(), 2);
    const auto peticiones = m_tienda.servidor().peticionesA(kSubida);
    std::vector<size_t> porPeticion;
    for (const auto& p : peticiones) {
        porPeticion.push_back(filasDe(p, "productos"));
    }
    ASSERT_EQ(porPeticion, (std::vector<size_t>{3, 0, 1, 1, 1}));
    EXPECT_EQ(peticiones[1].cuerpo, R"({"registros":{}})");
    const auto rechazado = peticiones[2].json()["registros"]["productos"][0]["id"].get<std::string>();
    // Kept, unsent, with the server's reason; never sent again.
    EXPECT_EQ(caja().pendientes(), 1);
    EXPECT_EQ(caja().contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida WHERE apartado = 'La fila 3 no es "
                                           "válida' AND registro_id = ? AND enviado_en IS NULL"),
                            {QString::fromStdString(rechazado)}),
              1);
    m_tienda.servidor().olvidarPeticiones();
    EXPECT_EQ(sync().subir(), 0);
    EXPECT_TRUE(m_tienda.servidor().peticiones().empty());
    // What comes later goes as usual.
    producto(QStringLiteral("Pan"));
    EXPECT_EQ(sync().subir(), 1);

    // Any other refusal is not about the rows: the pass fails and nothing more is set aside.
    producto(QStringLiteral("Leche"));
    producto(QStringLiteral("Huevo"));
    for (const RespuestaPrueba& otra : {RespuestaPrueba{503, "application/json", R"({"mensaje":"ocupado"})"},
                                        respuesta(400, R"({"mensaje":"Solicitud inválida"})"), paginaDeProxy(400)}) {
        m_tienda.servidor().olvidarPeticiones();
        m_tienda.servidor().encolar(kSubida, otra);
        EXPECT_THROW(sync().subir(), ErrorSincronizacion);
        EXPECT_EQ(m_tienda.servidor().peticionesA(kSubida).size(), 1u);
        EXPECT_EQ(apartadas(), 1);
        EXPECT_EQ(caja().pendientes(), 3);
    }
}

// The server receives the rows it takes in the order the till stored them, wherever the rows it refuses lie in the
// batch: a refused part is split and its first half goes, split again while it is refused, before anything after it.
TEST_F(Subida, UnLoteRechazadoSubeEnElOrdenEnQueLaCajaGuardoSusFilas) {
    struct Caso {
        std::vector<size_t> malas;       // the places in the batch of the rows the server refuses
        std::vector<size_t> porPeticion; // the rows of each request, in the order they went (0: an empty upload)
    };
    const std::vector<Caso> casos{
        // The first row: refused alone, the next one goes alone, then the rest whole.
        {{0}, {8, 0, 4, 2, 1, 1, 6}},
        {{2}, {8, 0, 4, 2, 1, 1, 4}}, // before the middle: the second half waits for the first one's rows
        {{7}, {8, 0, 4, 2, 1, 1}},    // the last row: what follows a taken first half is split, not sent again
        {{0, 5}, {8, 0, 4, 2, 1, 1, 6, 3, 1, 1, 1}},    // the first row and another: the rest is split in turn
        {{0, 1, 2, 3}, {8, 0, 4, 2, 1, 1, 1, 1, 1, 3}}, // a sale's four rows: one descent, then one row at a time
        {{4, 5, 6, 7}, {8, 0, 4, 2, 1, 1, 1, 1}},       // a sale at the end
        {{0, 1, 2, 3, 4, 5, 6, 7}, {8, 0, 4, 2, 1, 1, 1, 1, 1, 1, 1, 1}}, // nothing else in the batch
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(::testing::PrintToString(caso.malas));
        std::vector<std::string> guardados;
        caja().bd([&](db::BaseDatos& d) {
            for (int i = 0; i < 8; ++i) {
                const QString id = nuevoId();
                d.transaccion([&] {
                    d.ejecutar(QStringLiteral("INSERT INTO bitacora (id, dispositivo_id, accion, fecha) VALUES (?, ?, "
                                              "'apertura_cajon', '2025-01-01T00:00:00.000Z')"),
                               {id, caja().dispositivo});
                    encolarSalida(d, db::TablaSalida::bitacora, id, QStringLiteral("2025-01-01T00:00:00.000Z"));
                });
                guardados.push_back(id.toStdString());
            }
        });
        std::vector<std::string> malas;
        for (const size_t i : caso.malas) {
            malas.push_back(guardados[i]);
        }
        std::vector<std::string> recibidos;
        m_tienda.servidor().olvidarPeticiones();
        m_tienda.servidor().alRecibir([&](const PeticionRecibida& p) {
            const auto filas = p.json()["registros"]["bitacora"];
            for (const auto& fila : filas) {
                if (std::find(malas.begin(), malas.end(), fila["id"].get<std::string>()) != malas.end()) {
                    return rechazoDelServidor("Fila no válida");
                }
            }
            for (const auto& fila : filas) {
                recibidos.push_back(fila["id"].get<std::string>());
            }
            return RespuestaPrueba{};
        });
        EXPECT_EQ(sync().subir(), static_cast<int>(8 - malas.size()));
        std::vector<size_t> porPeticion;
        for (const auto& p : m_tienda.servidor().peticionesA(kSubida)) {
            porPeticion.push_back(filasDe(p, "bitacora"));
        }
        EXPECT_EQ(porPeticion, caso.porPeticion);
        std::erase_if(guardados,
                      [&](const std::string& id) { return std::find(malas.begin(), malas.end(), id) != malas.end(); });
        EXPECT_EQ(recibidos, guardados);
        for (const std::string& mala : malas) {
            EXPECT_EQ(caja().contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida WHERE apartado = 'Fila no "
                                                   "válida' AND registro_id = ? AND enviado_en IS NULL"),
                                    {QString::fromStdString(mala)}),
                      1);
        }
    }
}

TEST_F(Subida, UnServidorQueRechazaTodoNoHaceQueLaCajaAparteNada) {
    // Something on the server's address refuses every upload: a proxy's page ends the pass at once (its 413 once the
    // batches it made lighter are down to one row); a refusal in the server's own form, given to an empty upload too,
    // after that empty upload. Either way the pass fails with its answer, nothing is set aside and everything is sent
    // again by the next pass.
    productos(120);
    struct Caso {
        const char* nombre;
        RespuestaPrueba respuesta;
        std::vector<size_t> porPasada;
    };
    const Caso casos[] = {
        {"página de un proxy", paginaDeProxy(400), {120}},
        {"rechazo con la forma del servidor", rechazoDelServidor("Solicitud inválida"), {120, 0}},
        // Last: the batches stay lighter for the run.
        {"página 413 de un proxy", paginaDeProxy(413), {120, 55, 25, 11, 5, 2, 1}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        m_tienda.servidor().olvidarPeticiones();
        m_tienda.servidor().alRecibir(
            [&](const PeticionRecibida& p) { return p.ruta == kSubida ? caso.respuesta : RespuestaPrueba{404}; });
        for (int pasada = 0; pasada < 2; ++pasada) {
            try {
                sync().subir();
                ADD_FAILURE() << "la pasada terminó bien";
            } catch (const ErrorSincronizacion& e) {
                EXPECT_EQ(e.estado(), caso.respuesta.estado);
                EXPECT_EQ(e.cuerpo().toStdString(), caso.respuesta.cuerpo);
            }
            EXPECT_EQ(caja().contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida WHERE apartado IS NOT NULL")),
                      0);
            EXPECT_EQ(caja().pendientes(), 120);
        }
        std::vector<size_t> porPeticion;
        for (const auto& p : m_tienda.servidor().peticionesA(kSubida)) {
            porPeticion.push_back(filasDe(p, "productos"));
        }
        // The batches a proxy's 413 made lighter stay so for the run: the second pass starts at its last size.
        std::vector<size_t> dosPasadas = caso.porPasada;
        dosPasadas.insert(dosPasadas.end(),
                          caso.respuesta.estado == 413 ? caso.porPasada.end() - 1 : caso.porPasada.begin(),
                          caso.porPasada.end());
        EXPECT_EQ(porPeticion, dosPasadas);
    }
}

// A proxy in front of the server that takes bodies of 1 MiB at most (nginx's own default) answers a batch of 4 MiB
// with its 413 page: nothing is set aside, and the same pass sends lighter batches until they get through, every row
// once and in the till's order.
TEST_F(Subida, UnProxyConUnTopeMenorQueLosLotesLosDejaPasarMasChicos) {
    constexpr qsizetype kTopeProxy = 1024 * 1024;
    std::vector<std::string> guardados;
    caja().bd([&](db::BaseDatos& d) {
        d.transaccion([&] {
            for (int i = 0; i < 100; ++i) { // 30,000 bytes each ("é": two bytes), 3 MB in all
                const QString id = nuevoId();
                d.ejecutar(QStringLiteral("INSERT INTO bitacora (id, dispositivo_id, accion, detalle, fecha) VALUES "
                                          "(?, ?, 'apertura_cajon', ?, '2025-01-01T00:00:00.000Z')"),
                           {id, nuevoId(), QString(15'000, QChar(0xE9))});
                encolarSalida(d, db::TablaSalida::bitacora, id,
                              QStringLiteral("2025-01-01T00:00:00.%1Z").arg(i, 3, 10, QLatin1Char('0')));
                guardados.push_back(id.toStdString());
            }
        });
    });
    std::vector<std::string> subidos;
    m_tienda.servidor().alRecibir([&](const PeticionRecibida& p) {
        if (p.ruta != kSubida) {
            return RespuestaPrueba{404};
        }
        if (p.cuerpo.size() > kTopeProxy) {
            return paginaDeProxy(413);
        }
        const auto cuerpo = p.json();
        for (const auto& fila : cuerpo["registros"]["bitacora"]) {
            subidos.push_back(fila["id"].get<std::string>());
        }
        return RespuestaPrueba{};
    });
    EXPECT_EQ(sync().subir(), 100); // 3 MB and about 1.5 MB refused; about 750 KB gets through
    EXPECT_EQ(caja().contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida WHERE apartado IS NOT NULL")), 0);
    EXPECT_EQ(caja().pendientes(), 0);
    EXPECT_EQ(subidos, guardados);
}

TEST_F(Subida, UnServidorQueTomaElPrimerLoteYRechazaElRestoNoHaceQueLaCajaAparteNada) {
    // The server takes the first batch of 500 and then refuses everything, an empty upload too: that it took rows of
    // another batch says nothing about the second one's. The pass fails with its answer and the second batch waits,
    // whole.
    productos(620);
    int recibidas = 0;
    m_tienda.servidor().alRecibir([&](const PeticionRecibida& p) {
        if (p.ruta != kSubida) {
            return RespuestaPrueba{404};
        }
        return ++recibidas == 1 ? RespuestaPrueba{} : rechazoDelServidor("Solicitud inválida");
    });
    try {
        sync().subir();
        ADD_FAILURE() << "la pasada terminó bien";
    } catch (const ErrorSincronizacion& e) {
        EXPECT_EQ(e.estado(), 400);
        EXPECT_EQ(e.mensajeDelServidor(), QStringLiteral("Solicitud inválida"));
    }
    std::vector<size_t> porPeticion;
    for (const auto& p : m_tienda.servidor().peticionesA(kSubida)) {
        porPeticion.push_back(filasDe(p, "productos"));
    }
    EXPECT_EQ(porPeticion, (std::vector<size_t>{500, 120, 0}));
    EXPECT_EQ(caja().contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida WHERE apartado IS NOT NULL")), 0);
    EXPECT_EQ(caja().pendientes(), 120);

    // Once the server takes rows again the rest goes at the next pass.
    recibidas = 0;
    EXPECT_EQ(sync().subir(), 120);
    EXPECT_EQ(caja().pendientes(), 0);
}

TEST_F(Subida, LoApartadoSeVuelveAEnviarAlVincularDeNuevoOCuandoSePide) {
    producto(QStringLiteral("Pan"));
    producto(QStringLiteral("Leche"));
    const auto apartar = [&] {
        caja().bd([](db::BaseDatos& d) {
            d.ejecutar(QStringLiteral("UPDATE bandeja_salida SET apartado = 'Fila no válida' WHERE enviado_en IS "
                                      "NULL"));
        });
    };
    const auto apartadas = [&] {
        return caja().contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida WHERE apartado IS NOT NULL"));
    };
    apartar();
    EXPECT_EQ(sync().subir(), 0);
    // The owner asks for it from the server page.
    EXPECT_EQ(sync().reenviarApartadas(), 2);
    EXPECT_EQ(apartadas(), 0);
    EXPECT_EQ(sync().subir(), 2);

    // Linking again (a new code, the same server or another one) puts them back in the queue too.
    producto(QStringLiteral("Huevo"));
    apartar();
    vincular(m_tienda);
    EXPECT_EQ(apartadas(), 0);
    EXPECT_EQ(sync().subir(), 1);
    EXPECT_EQ(m_tienda.filas("productos"), 3u);
}

TEST_F(Subida, LosValoresViajanConSuTipo) {
    const QString id = producto(QStringLiteral("Queso"));
    caja().bd([&](db::BaseDatos& d) {
        d.ejecutar(QStringLiteral("UPDATE productos SET costo = 12.5, maneja_lotes = 1, activo = 0, categoria = "
                                  "NULL WHERE id = ?"),
                   {id});
    });
    sync().subir();
    const auto fila = m_tienda.servidor().peticionesA(kSubida).at(0).json()["registros"]["productos"][0];
    EXPECT_TRUE(fila["costo"].is_number_float());
    EXPECT_EQ(fila["costo"].get<double>(), 12.5);
    EXPECT_TRUE(fila["maneja_lotes"].is_number_integer());
    EXPECT_EQ(fila["maneja_lotes"], 1);
    EXPECT_EQ(fila["activo"], 0);
    EXPECT_TRUE(fila["categoria"].is_null());
    EXPECT_EQ(fila["nombre"], "Queso");
    EXPECT_EQ(fila["precio"], 1000);
}

class SubidaConServidorCallado : public SyncPrueba {
protected:
    OpcionesSincronizador opciones() override {
        OpcionesSincronizador o;
        o.limites.sinDatos = 300ms;
        return o;
    }
};

TEST_F(SubidaConServidorCallado, FallaProntoYNoMarcaNada) {
    vincular(m_tienda);
    producto(QStringLiteral("Pan"));
    m_tienda.servidor().encolar(kSubida, RespuestaPrueba{.silencio = true});
    const auto inicio = std::chrono::steady_clock::now();
    try {
        sync().subir();
        ADD_FAILURE();
    } catch (const ErrorRed& e) {
        EXPECT_EQ(e.motivo(), ErrorRed::Motivo::tiempoAgotado);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 2s);
    EXPECT_EQ(caja().pendientes(), 1);
}

} // namespace pruebas_subida
