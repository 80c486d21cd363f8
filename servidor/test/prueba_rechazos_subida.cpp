// The till's upload against the real store server through a proxy on 127.0.0.1: the rows the server refuses on their
// own are set aside with its reason, wherever they lie and however many, and everything else arrives once and in the
// till's order in the same pass, in a bounded number of requests; a proxy's pages say nothing about the rows.
#include "proxy_prueba.h"
#include "servidor_en_prueba.h"

#include "servicios/bandeja.h"
#include "servicios/ventas.h"

#include <cmath>
#include <map>
#include <set>

using namespace pos;

namespace {

// A till linked to the real store server through a proxy, with two products and an open shift, its catalogue, user
// and shift already uploaded.
class CajaTrasProxy {
public:
    explicit CajaTrasProxy(servidor::OpcionesServidor opciones = {}, OpcionesSincronizador sync = {})
        : m_servidor(std::move(opciones)), m_proxy(m_servidor.puerto()),
          m_caja(m_dir.filePath(QStringLiteral("caja")), std::move(sync)) {
        m_dueno = m_caja.dueno();
        m_pan = m_caja.crearProducto(m_dueno, QStringLiteral("Pan"), 1500, 1'000'000);
        m_leche = m_caja.crearProducto(m_dueno, QStringLiteral("Leche"), 2800, 1'000'000);
        m_caja.abrirCaja(m_dueno);
        m_caja.sync().vincular(QString::fromStdString(m_servidor.nuevoCodigo()), QStringLiteral("Caja"),
                               m_proxy.base());
        m_caja.sync().sincronizar();
        m_proxy.olvidar();
    }

    ServidorEnPrueba& servidor() { return m_servidor; }
    ProxyPrueba& proxy() { return m_proxy; }
    CajaPrueba& caja() { return m_caja; }

    // A cash sale of two lines: its sale, lines, payment and stock movements are six outbox rows in a row.
    QString vender() {
        return m_caja.bd([&](db::BaseDatos& d) {
            return ServicioVentas(d)
                .registrar({{.productoId = m_pan, .cantidad = 1000}, {.productoId = m_leche, .cantidad = 2000}},
                           std::nullopt, {{QStringLiteral("efectivo"), 10000}}, std::nullopt, m_dueno)
                .venta.id;
        });
    }

    // An event of the till's log with a detail of `bytes` letters: one outbox row of "bitacora" of about that size.
    std::string evento(qint64 bytes) {
        return m_caja.bd([&](db::BaseDatos& d) {
            const QString id = nuevoId();
            d.transaccion([&] {
                d.ejecutar(QStringLiteral("INSERT INTO bitacora (id, dispositivo_id, accion, detalle, fecha) VALUES "
                                          "(?, ?, 'apertura_cajon', ?, '2025-01-01T00:00:00.000Z')"),
                           {id, m_caja.dispositivo, QString(static_cast<qsizetype>(bytes), QLatin1Char('a'))});
                encolarSalida(d, db::TablaSalida::bitacora, id, fechaHoraIso(relojDelSistema()));
            });
            return id.toStdString();
        });
    }

    // The unsent outbox rows, in the till's order: their entries' ids and the ids of the rows they name.
    std::vector<std::pair<QString, std::string>> porSubir() {
        return m_caja.bd([](db::BaseDatos& d) {
            std::vector<std::pair<QString, std::string>> r;
            for (const auto& f : d.seleccionar(QStringLiteral("SELECT id, registro_id FROM bandeja_salida WHERE "
                                                              "enviado_en IS NULL ORDER BY rowid"))) {
                r.emplace_back(f.texto(QStringLiteral("id")), f.texto(QStringLiteral("registro_id")).toStdString());
            }
            return r;
        });
    }
    // The rows set aside: the ids of the rows they name, with the server's reason.
    std::map<std::string, QString> apartadas() {
        return m_caja.bd([](db::BaseDatos& d) {
            std::map<std::string, QString> r;
            for (const auto& f : d.seleccionar(
                     QStringLiteral("SELECT registro_id, apartado FROM bandeja_salida WHERE apartado IS NOT NULL"))) {
                r.emplace(f.texto(QStringLiteral("registro_id")).toStdString(), f.texto(QStringLiteral("apartado")));
            }
            return r;
        });
    }

private:
    QTemporaryDir m_dir;
    ServidorEnPrueba m_servidor;
    ProxyPrueba m_proxy;
    CajaPrueba m_caja;
    Sesion m_dueno;
    QString m_pan;
    QString m_leche;
};

// Checks what went through the proxy: every row of `esperadas` (ids, in the till's order) taken by the server exactly
// once, no other row taken, and the uploads it took in the till's order one after the other.
void llegaronUnaVezYEnOrden(const std::vector<ProxyPrueba::Subida>& subidas,
                            const std::vector<std::string>& esperadas) {
    std::map<std::string, size_t> lugar;
    for (size_t i = 0; i < esperadas.size(); ++i) {
        lugar.emplace(esperadas[i], i);
    }
    std::map<std::string, int> veces;
    std::optional<size_t> ultimo;
    for (const auto& s : subidas) {
        if (!s.tomada()) {
            continue;
        }
        std::optional<size_t> menor;
        std::optional<size_t> mayor;
        for (const auto& id : s.ids) {
            ++veces[id];
            const auto it = lugar.find(id);
            ASSERT_NE(it, lugar.end()) << "subió una fila que no debía: " << id;
            menor = std::min(menor.value_or(it->second), it->second);
            mayor = std::max(mayor.value_or(it->second), it->second);
        }
        if (menor) {
            EXPECT_TRUE(!ultimo || *ultimo < *menor) << "una subida llevó filas anteriores a las de la previa";
            ultimo = mayor;
        }
    }
    for (const auto& id : esperadas) {
        EXPECT_EQ(veces[id], 1) << id;
    }
}

} // namespace

// A table of sales, some of them refused by the server (each of the six rows of such a sale, as a till of another
// version might send them), in one batch: at the head, in the middle, at the end, one, three and ten of them, one
// alone, all. One pass sets aside exactly the refused rows with the server's reason and takes every other row once,
// in order, in at most 2 + k + r·(⌈log2 n⌉ + 2) requests for k refused rows in r runs of a batch of n rows.
TEST(RechazosDeSubida, LoQueElServidorRechazaSeApartaYLoDemasSubeEnLaMismaPasada) {
    struct Caso {
        const char* nombre;
        std::string ventas; // one character a sale, in the order they were made: 'x' refused, '.' taken
    };
    const std::string veinte(20, '.');
    std::string diez;
    for (int i = 0; i < 10; ++i) {
        diez += "x....";
    }
    const Caso casos[] = {
        {"una al principio", "x" + veinte},
        {"una en medio", std::string(10, '.') + "x" + std::string(10, '.')},
        {"una al final", veinte + "x"},
        {"tres seguidas al principio", "xxx" + veinte},
        {"tres repartidas", "x" + std::string(10, '.') + "x" + std::string(10, '.') + "x"},
        {"diez repartidas", diez},
        {"una sola en el lote", "x"},
        {"todas", "xxxxx"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        CajaTrasProxy t;
        std::vector<std::string> malas;
        std::set<QString> ventasMalas;
        std::vector<QString> ventasBuenas;
        for (const char c : caso.ventas) {
            const QString venta = t.vender();
            if (c == 'x') {
                malas.push_back(venta.toStdString());
                ventasMalas.insert(venta);
            } else {
                ventasBuenas.push_back(venta);
            }
        }
        // The rows of the refused sales, and the others in the till's order.
        const auto filas = t.porSubir();
        const auto nombraMala = [&](const std::string& id) {
            const auto venta = t.caja().bd([&](db::BaseDatos& d) {
                for (const char* sql :
                     {"SELECT id AS v FROM ventas WHERE id = ?", "SELECT venta_id AS v FROM venta_lineas WHERE id = ?",
                      "SELECT venta_id AS v FROM pagos WHERE id = ?",
                      "SELECT documento_id AS v FROM movimientos WHERE id = ?"}) {
                    if (const auto f =
                            d.seleccionarUnaONinguna(QString::fromLatin1(sql), {QString::fromStdString(id)})) {
                        return f->textoONulo(QStringLiteral("v")).value_or(QString());
                    }
                }
                return QString();
            });
            return ventasMalas.contains(venta);
        };
        std::set<std::string> rechazadas;
        std::vector<std::string> buenas;
        int tramos = 0;
        bool enTramo = false;
        for (const auto& [salida, id] : filas) {
            const bool mala = nombraMala(id);
            if (mala) {
                rechazadas.insert(id);
                tramos += enTramo ? 0 : 1;
            } else {
                buenas.push_back(id);
            }
            enTramo = mala;
        }
        ASSERT_EQ(rechazadas.size(), 6 * malas.size());
        ASSERT_EQ(buenas.size(), 6 * ventasBuenas.size());

        t.proxy().alSubir(filasQueElServidorRechaza(malas));
        EXPECT_EQ(t.caja().sync().subir(), static_cast<int>(buenas.size()));

        // Set aside: the refused rows exactly, each with the server's own reason.
        const auto apartadas = t.apartadas();
        EXPECT_EQ(apartadas.size(), rechazadas.size());
        for (const auto& [id, motivo] : apartadas) {
            EXPECT_TRUE(rechazadas.contains(id)) << id;
            EXPECT_TRUE(motivo.startsWith(QStringLiteral("La fila ") + QString::fromStdString(id)))
                << motivo.toStdString();
        }
        // On the server: every other sale, none of the refused ones; each row taken once, in the till's order.
        for (const QString& venta : ventasBuenas) {
            EXPECT_TRUE(t.servidor().fila("ventas", venta)) << venta.toStdString();
        }
        for (const QString& venta : ventasMalas) {
            EXPECT_FALSE(t.servidor().fila("ventas", venta)) << venta.toStdString();
        }
        EXPECT_EQ(t.servidor().filas("venta_lineas").size(), 2 * ventasBuenas.size());
        const auto subidas = t.proxy().subidas();
        llegaronUnaVezYEnOrden(subidas, buenas);
        const auto n = static_cast<double>(filas.size());
        const size_t tope = 2 + rechazadas.size() + static_cast<size_t>(tramos) * (std::ceil(std::log2(n)) + 2);
        EXPECT_LE(subidas.size(), tope) << n << " filas, " << rechazadas.size() << " rechazadas en " << tramos
                                        << " tramos";

        // The next pass has nothing to send; asked to send them again, the set-aside rows go up once they are fine.
        t.proxy().olvidar();
        EXPECT_EQ(t.caja().sync().subir(), 0);
        EXPECT_TRUE(t.proxy().subidas().empty());
        t.proxy().alSubir({});
        EXPECT_EQ(t.caja().sync().reenviarApartadas(), static_cast<int>(rechazadas.size()));
        EXPECT_EQ(t.caja().sync().subir(), static_cast<int>(rechazadas.size()));
        for (const QString& venta : ventasMalas) {
            EXPECT_TRUE(t.servidor().fila("ventas", venta)) << venta.toStdString();
        }
    }
}

// Something in front of the server refuses every upload: with its own page the pass ends at its first request (its 413
// once the batches it made lighter are down to one row, which the next pass sends at once); with a refusal in the
// server's form, given to an empty upload too, at its second. Nothing is set aside, and once it lets uploads through
// everything arrives once and in order.
TEST(RechazosDeSubida, UnProxyQueRechazaTodoNoApartaNada) {
    struct Caso {
        const char* nombre;
        RespuestaPrueba respuesta;
        size_t primera;   // requests of the first pass
        size_t siguiente; // of the second
    };
    const Caso casos[] = {
        {"página 400", paginaDeProxy(400), 1, 1},
        {"página 413", paginaDeProxy(413), 5, 1}, // 30 rows, 15, 7, 3, 1
        {"rechazo con la forma del servidor", rechazoDelServidor("Solicitud inválida"), 2, 2},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        CajaTrasProxy t;
        for (int i = 0; i < 5; ++i) {
            t.vender();
        }
        std::vector<std::string> filas;
        for (const auto& [salida, id] : t.porSubir()) {
            filas.push_back(id);
        }
        t.proxy().alSubir([&](int, ProxyPrueba::Json&) { return std::optional(caso.respuesta); });
        for (int pasada = 1; pasada <= 2; ++pasada) {
            try {
                t.caja().sync().sincronizar();
                ADD_FAILURE() << "la pasada terminó bien";
            } catch (const ErrorSincronizacion& e) {
                EXPECT_EQ(e.estado(), caso.respuesta.estado);
            }
            EXPECT_EQ(t.proxy().subidas().size(), caso.primera + caso.siguiente * static_cast<size_t>(pasada - 1));
            EXPECT_TRUE(t.apartadas().empty());
            EXPECT_EQ(t.porSubir().size(), filas.size());
        }
        t.proxy().alSubir({});
        EXPECT_EQ(t.caja().sync().sincronizar().enviados, static_cast<int>(filas.size()));
        llegaronUnaVezYEnOrden(t.proxy().subidas(), filas);
    }
}

// A proxy's 400 and 413 pages in waves, before anything was taken and after a part was (batches of a few rows), with
// and without a sale the server refuses: each page ends its pass and sets nothing aside; pass after pass, every good
// row arrives once and in order, and only the refused sales' rows are set aside.
TEST(RechazosDeSubida, LasPaginasDeUnProxyEnOleadasNoApartanNada) {
    struct Caso {
        const char* nombre;
        std::string ventas;      // 'x': a sale the server refuses
        std::set<int> conPagina; // the uploads the proxy answers with its page, counted from 1
    };
    std::set<int> diezPrimeras;
    for (int i = 1; i <= 10; ++i) {
        diezPrimeras.insert(i);
    }
    std::set<int> olaTrasVacia{1}; // passes only the upload after the first, which is empty
    for (int i = 3; i <= 12; ++i) {
        olaTrasVacia.insert(i);
    }
    const std::string doce(12, '.');
    const Caso casos[] = {
        {"diez seguidas, sin filas malas", doce, diezPrimeras},
        {"diez seguidas, con una venta mala", "x" + doce, diezPrimeras},
        {"tras tomar una parte, sin filas malas", doce, {2, 3, 5}},
        {"una ola que solo deja pasar la subida vacía, sin filas malas", doce, olaTrasVacia},
        {"la consulta vacía y tras tomar una parte, con una venta mala en medio",
         std::string(6, '.') + "x" + std::string(6, '.'),
         {2, 4, 5, 7, 9}},
        {"alternadas, con dos ventas malas",
         "x" + std::string(6, '.') + "x" + std::string(6, '.'),
         {1, 3, 5, 7, 9, 11, 13}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        CajaTrasProxy t({}, {.bytesPorLote = 4096});
        std::vector<std::string> malas;
        for (const char c : caso.ventas) {
            const QString venta = t.vender();
            if (c == 'x') {
                malas.push_back(venta.toStdString());
            }
        }
        const auto todas = t.porSubir();
        const auto reglaMala = filasQueElServidorRechaza(malas);
        t.proxy().alSubir([&](int numero, ProxyPrueba::Json& cuerpo) -> std::optional<RespuestaPrueba> {
            if (caso.conPagina.contains(numero)) {
                return paginaDeProxy(numero % 2 == 0 ? 413 : 400);
            }
            return reglaMala(numero, cuerpo);
        });
        int fallidas = 0;
        for (int pasada = 0; pasada < 30; ++pasada) {
            try {
                t.caja().sync().sincronizar();
                break;
            } catch (const ErrorSincronizacion& e) {
                EXPECT_TRUE(e.estado() == 400 || e.estado() == 413) << e.estado();
                EXPECT_FALSE(e.rechazaLoEnviado());
                ++fallidas;
            }
        }
        EXPECT_GE(fallidas, 1);
        // What the server refused is set aside, and only that.
        const auto apartadas = t.apartadas();
        std::vector<std::string> buenas;
        for (const auto& [salida, id] : todas) {
            if (!apartadas.contains(id)) {
                buenas.push_back(id);
            }
        }
        EXPECT_EQ(apartadas.size(), 6 * malas.size());
        for (const auto& venta : malas) {
            EXPECT_TRUE(apartadas.contains(venta)) << venta;
        }
        EXPECT_TRUE(t.porSubir().size() == apartadas.size());
        llegaronUnaVezYEnOrden(t.proxy().subidas(), buenas);
    }
}

// A lone row over the server's cap on a body is refused by the server itself (its own 413): it is set aside with
// its reason, and the rows around it go up.
TEST(RechazosDeSubida, UnaFilaDemasiadoGrandeParaElServidorSeAparta) {
    servidor::OpcionesServidor opciones;
    opciones.conexiones.cuerpoMaximo = 256 * 1024;
    CajaTrasProxy t(opciones);
    const std::string antes = t.evento(100);
    const std::string grande = t.evento(1024 * 1024);
    const std::string despues = t.evento(100);
    EXPECT_EQ(t.caja().sync().subir(), 2);
    const auto apartadas = t.apartadas();
    ASSERT_EQ(apartadas.size(), 1u);
    EXPECT_EQ(apartadas.begin()->first, grande);
    EXPECT_TRUE(apartadas.begin()->second.startsWith(QStringLiteral("La solicitud es demasiado grande")))
        << apartadas.begin()->second.toStdString();
    llegaronUnaVezYEnOrden(t.proxy().subidas(), {antes, despues});
}

namespace {

// A proxy rule: its own 413 page for a body over `tope` bytes (as it passes them on), like nginx's
// client_max_body_size.
ProxyPrueba::Regla topeDeProxy(std::size_t tope) {
    return [tope](int, ProxyPrueba::Json& cuerpo) -> std::optional<RespuestaPrueba> {
        if (cuerpo.dump().size() > tope) {
            return paginaDeProxy(413);
        }
        return std::nullopt;
    };
}

} // namespace

// A proxy that takes less than a batch, less even than two rows of a sale: its own 413 makes the till's batches
// lighter in the same pass, down to one row a request, and every row goes up once and in order, nothing set aside.
// Once lighter, the batches stay so: the next pass sends at once what the proxy takes.
TEST(RechazosDeSubida, UnProxyQueTomaMenosQueUnLoteRecibeLotesMasLigerosHastaDeUnaFila) {
    for (const std::size_t tope : {std::size_t{16} * 1024, std::size_t{2} * 1024, std::size_t{1100}}) {
        SCOPED_TRACE(tope);
        CajaTrasProxy t;
        for (int i = 0; i < 40; ++i) {
            t.vender();
        }
        std::vector<std::string> filas;
        for (const auto& [salida, id] : t.porSubir()) {
            filas.push_back(id);
        }
        t.proxy().alSubir(topeDeProxy(tope));
        EXPECT_EQ(t.caja().sync().sincronizar().enviados, static_cast<int>(filas.size()));
        EXPECT_TRUE(t.apartadas().empty());
        const auto subidas = t.proxy().subidas();
        llegaronUnaVezYEnOrden(subidas, filas);
        // Refused by the proxy: each time a lighter batch, a few times at most.
        const auto refusadas = std::count_if(subidas.begin(), subidas.end(), [](const auto& s) { return !s.tomada(); });
        EXPECT_LE(refusadas, std::ceil(std::log2(static_cast<double>(filas.size()))) + 1);

        t.proxy().olvidar();
        t.vender();
        EXPECT_EQ(t.caja().sync().sincronizar().enviados, 6);
        for (const auto& s : t.proxy().subidas()) {
            EXPECT_TRUE(s.tomada()) << s.estado;
        }
    }
}

// A row that the proxy refuses even alone: the pass fails with a sentence that names a device between this till and
// the server and the size it refuses, what went before it is up, nothing is set aside, and once the proxy's limit is
// raised everything goes up.
TEST(RechazosDeSubida, UnaFilaQueElProxyRechazaSolaDiceQueHaySubirSuLimite) {
    CajaTrasProxy t;
    const std::string antes = t.evento(100);
    const std::string grande = t.evento(4000);
    const std::string despues = t.evento(100);
    t.proxy().alSubir(topeDeProxy(2000));
    for (int pasada = 0; pasada < 2; ++pasada) {
        try {
            t.caja().sync().sincronizar();
            ADD_FAILURE() << "la pasada terminó bien";
        } catch (const ErrorLimiteDeProxy& e) {
            EXPECT_EQ(e.estado(), 413);
            EXPECT_FALSE(e.rechazaLoEnviado());
            EXPECT_GT(e.bytes(), 4000);
            EXPECT_LT(e.bytes(), 5000);
            EXPECT_EQ(e.mensaje(),
                      QStringLiteral("Un equipo entre esta caja y el servidor (un proxy) rechaza las solicitudes de "
                                     "%1,%2 bytes o más, y esta caja tiene un registro que solo cabe en una así: hay "
                                     "que subir el límite de tamaño de ese equipo (en nginx, client_max_body_size). "
                                     "Mientras tanto ese registro y los que siguen esperan; se reintenta solo")
                          .arg(e.bytes() / 1000)
                          .arg(e.bytes() % 1000, 3, 10, QLatin1Char('0')));
        }
        EXPECT_TRUE(t.apartadas().empty());
        EXPECT_EQ(t.porSubir().size(), 2u);
    }
    t.proxy().alSubir(topeDeProxy(8000));
    EXPECT_EQ(t.caja().sync().sincronizar().enviados, 2);
    llegaronUnaVezYEnOrden(t.proxy().subidas(), {antes, grande, despues});
}

// A proxy that answers the empty upload (the till's question whether the server takes anything at all) with its own
// page: that tells nothing, and the server's own refusal of the rows still judges them. The refused sale is set aside
// and the rest goes up in the same pass, every pass.
TEST(RechazosDeSubida, UnProxyQueRechazaLaSubidaVaciaNoDetieneLasSubidas) {
    for (const int estado : {400, 403, 413}) {
        SCOPED_TRACE(estado);
        CajaTrasProxy t;
        std::vector<std::string> malas;
        for (int i = 0; i < 7; ++i) {
            const QString venta = t.vender();
            if (i == 3) {
                malas.push_back(venta.toStdString());
            }
        }
        const auto reglaMala = filasQueElServidorRechaza(malas);
        t.proxy().alSubir([&](int numero, ProxyPrueba::Json& cuerpo) -> std::optional<RespuestaPrueba> {
            if (cuerpo["registros"].empty()) {
                return paginaDeProxy(estado);
            }
            return reglaMala(numero, cuerpo);
        });
        EXPECT_EQ(t.caja().sync().sincronizar().enviados, 36);
        EXPECT_EQ(t.apartadas().size(), 6u);
        EXPECT_TRUE(t.apartadas().contains(malas.front()));
        EXPECT_EQ(t.porSubir().size(), 6u);
        // The next refused sale, in the next pass, too.
        malas.push_back(t.vender().toStdString());
        t.vender();
        const auto reglaMala2 = filasQueElServidorRechaza(malas);
        t.proxy().alSubir([&](int numero, ProxyPrueba::Json& cuerpo) -> std::optional<RespuestaPrueba> {
            if (cuerpo["registros"].empty()) {
                return paginaDeProxy(estado);
            }
            return reglaMala2(numero, cuerpo);
        });
        EXPECT_EQ(t.caja().sync().sincronizar().enviados, 6);
        EXPECT_EQ(t.apartadas().size(), 12u);
    }
}

// A till one version ahead of its server sends a table the server does not know, one row of it with every sale. The
// server's refusal names that table, and the till sets all its rows aside at once with the server's reason: the rest
// goes up in about as many requests as batches, not row by row. Once the server knows the table (updated), the rows
// set aside go up. Here the proxy stands for the version gap: it renames the till's "bitacora" to a table the server
// has never heard of, and the name in the server's answer back.
TEST(RechazosDeSubida, UnaTablaQueElServidorNoConoceSeApartaEnteraDeUnaVez) {
    CajaTrasProxy t;
    constexpr int kVentas = 200;
    std::set<std::string> eventos;
    for (int i = 0; i < kVentas; ++i) {
        t.vender();
        eventos.insert(t.evento(50));
    }
    const auto todas = t.porSubir();
    ASSERT_EQ(todas.size(), 7u * kVentas);
    const std::size_t enElServidor = t.servidor().filas("bitacora").size();
    std::vector<std::string> otras;
    for (const auto& [salida, id] : todas) {
        if (!eventos.contains(id)) {
            otras.push_back(id);
        }
    }
    const std::string nueva = "recetas_electronicas";
    t.proxy().alSubir([&](int, ProxyPrueba::Json& cuerpo) -> std::optional<RespuestaPrueba> {
        auto& registros = cuerpo["registros"];
        if (registros.contains("bitacora")) {
            registros[nueva] = std::move(registros["bitacora"]);
            registros.erase("bitacora");
        }
        return std::nullopt;
    });
    std::vector<ProxyPrueba::Json> respuestas;
    t.proxy().alResponderSubida([&](RespuestaPrueba& r) {
        if (r.estado == 400) {
            auto cuerpo = ProxyPrueba::Json::parse(r.cuerpo);
            respuestas.push_back(cuerpo);
            if (cuerpo.value(kClaveTablaDesconocida, "") == nueva) {
                cuerpo[kClaveTablaDesconocida] = "bitacora";
            }
            r.cuerpo = cuerpo.dump();
        }
    });

    EXPECT_EQ(t.caja().sync().sincronizar().enviados, static_cast<int>(otras.size()));
    // The server's own refusal, in the form both sides read: its message and mark as before, and the table's name.
    ASSERT_EQ(respuestas.size(), 1u);
    EXPECT_EQ(respuestas[0].value(kClaveRechazo, ""), kRechazoDeContenido);
    EXPECT_EQ(respuestas[0].value(kClaveTablaDesconocida, ""), nueva);
    EXPECT_EQ(respuestas[0].value("mensaje", ""), "Tabla desconocida: \"" + nueva + "\".");
    // Set aside: every row of that table, with the server's reason; the rest up once and in order.
    const auto apartadas = t.apartadas();
    EXPECT_EQ(apartadas.size(), eventos.size());
    for (const auto& [id, motivo] : apartadas) {
        EXPECT_TRUE(eventos.contains(id)) << id;
        EXPECT_EQ(motivo.toStdString(), "Tabla desconocida: \"" + nueva + "\".");
    }
    const auto subidas = t.proxy().subidas();
    llegaronUnaVezYEnOrden(subidas, otras);
    const auto lotes =
        static_cast<std::size_t>(std::ceil(static_cast<double>(todas.size()) / Sincronizador::tamanoLote));
    EXPECT_LE(subidas.size(), lotes + 1) << subidas.size() << " solicitudes";

    // The server updated: asked to send them again, they go up.
    t.proxy().alSubir({});
    t.proxy().alResponderSubida({});
    EXPECT_EQ(t.caja().sync().reenviarApartadas(), kVentas);
    EXPECT_EQ(t.caja().sync().sincronizar().enviados, kVentas);
    EXPECT_EQ(t.servidor().filas("bitacora").size(), enElServidor + kVentas);
}
