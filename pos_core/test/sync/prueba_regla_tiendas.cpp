// The rule of each store's rows as tables of plain values, without a database: the marks an upload carries, what a
// store's answer makes wait or held, what a change of store does with the rows, and which stores a till forgets.
#include "servicios/bandeja.h"
#include "sync/regla_tiendas.h"

#include <gtest/gtest.h>

using namespace pos;
using namespace pos::regla;
using namespace std::chrono_literals;
using Que = Traspaso::Que;

namespace {

Instante en(const char* texto) {
    return *leerFechaHoraIso(QString::fromLatin1(texto));
}
QString marca(const char* texto) {
    return textoMarca(en(texto));
}

const QString kId1 = QStringLiteral("0123456789abcdef0123456789abcde1");
const QString kId2 = QStringLiteral("0123456789abcdef0123456789abcde2");
const QString kId3 = QStringLiteral("0123456789abcdef0123456789abcde3");
const QString kAqui = QStringLiteral("https://192.168.1.10:8443/");

TiendaRecordada tienda(const QString& id) {
    TiendaRecordada t;
    t.id = id;
    t.marcas = true;
    return t;
}

std::string describir(const std::vector<Traspaso>& ts) {
    std::string r;
    for (const auto& t : ts) {
        r += std::to_string(static_cast<int>(t.que)) + ":" + t.de.value_or(QStringLiteral("-")).left(4).toStdString() +
             ">" + t.hacia.value_or(QStringLiteral("-")).left(4).toStdString() + " ";
    }
    return r;
}

} // namespace

// Which marks an upload carries: a new one for rows never sent (later than the clock and than every mark made or
// told), only once every row going up again has gone up in this pass; for rows going up again, the newest mark whose
// rows have all gone up, or the mark the store told.
TEST(ReglaDeTiendas, LaMarcaDeUnaSubida) {
    const QString m1 = marca("2026-05-01T10:00:00Z");
    const QString m2 = marca("2026-05-01T10:01:00Z");
    const QString previa = marca("2026-05-01T09:00:00Z");
    const std::vector<Reenvio> tres{{QStringLiteral("a"), m1}, {QStringLiteral("b"), m1}, {QStringLiteral("c"), m2}};
    const struct {
        const char* caso;
        std::vector<Reenvio> reenvios;
        Entregadas entregadas;
        bool llevaNuevas;
        std::optional<Instante> masNueva;
        std::optional<MarcaEnvio> esperada; // enviar and previa are those of the store
    } casos[] = {
        {"nuevas con el reloj adelante",
         {},
         {},
         true,
         en("2026-05-01T09:30:00Z"),
         MarcaEnvio{true, marca("2026-05-01T11:00:00Z"), previa, true}},
        {"nuevas con el reloj atrás",
         {},
         {},
         true,
         en("2026-05-01T12:00:00Z"),
         MarcaEnvio{true, textoMarca(en("2026-05-01T12:00:00Z") + 1us), previa, true}},
        {"nuevas mientras falta un reenvío", tres, {{QStringLiteral("a"), m1}}, true, std::nullopt, std::nullopt},
        {"un grupo a medias no reclama nada nuevo",
         tres,
         {{QStringLiteral("a"), m1}},
         false,
         std::nullopt,
         MarcaEnvio{true, previa, previa, false}},
        {"un grupo completo se reclama",
         tres,
         {{QStringLiteral("a"), m1}, {QStringLiteral("b"), m1}},
         false,
         std::nullopt,
         MarcaEnvio{true, m1, previa, false}},
        {"todos los reenvíos subieron",
         tres,
         {{QStringLiteral("a"), m1}, {QStringLiteral("b"), m1}, {QStringLiteral("c"), m2}},
         false,
         std::nullopt,
         MarcaEnvio{true, m2, previa, false}},
        {"y entonces las nuevas pueden ir",
         tres,
         {{QStringLiteral("a"), m1}, {QStringLiteral("b"), m1}, {QStringLiteral("c"), m2}},
         true,
         leerFechaHoraIso(m2),
         MarcaEnvio{true, marca("2026-05-01T11:00:00Z"), previa, true}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        Subida s;
        s.enviar = true;
        s.previa = previa;
        s.reenvios = c.reenvios;
        s.entregadas = c.entregadas;
        s.llevaNuevas = c.llevaNuevas;
        s.masNueva = c.masNueva;
        s.ahora = en("2026-05-01T11:00:00Z");
        EXPECT_EQ(marcaDeSubida(s), c.esperada);
    }
    // A group older than the mark the store told claims nothing new either.
    Subida s;
    s.enviar = true;
    s.previa = m2;
    s.reenvios = {{QStringLiteral("a"), m1}, {QStringLiteral("b"), m2}};
    s.entregadas = {{QStringLiteral("a"), m1}};
    EXPECT_EQ(marcaDeSubida(s)->marca, m2);
}

// Whether an answer says the store took the upload.
TEST(ReglaDeTiendas, SiLaTiendaTomoLaSubida) {
    const QString m = marca("2026-05-01T10:00:00.5Z");
    const struct {
        const char* caso;
        MarcaDicha dicha;
        MarcaEnvio envio;
        bool tomada;
    } casos[] = {
        {"un servidor que no dice marcas", {}, {false, std::nullopt, std::nullopt, false}, true},
        {"una subida sin marca a uno que las dice",
         {true, true, std::nullopt},
         {false, std::nullopt, std::nullopt, false},
         false},
        {"no tiene ninguna y no se reclamó ninguna",
         {true, true, std::nullopt},
         {true, std::nullopt, std::nullopt, false},
         true},
        {"no tiene ninguna y se reclamó una", {true, true, std::nullopt}, {true, m, std::nullopt, true}, false},
        {"dice la reclamada, escrita con otras cifras",
         {true, false, en("2026-05-01T10:00:00.500Z")},
         {true, m, std::nullopt, true},
         true},
        {"dice otra", {true, false, en("2026-05-01T09:00:00Z")}, {true, m, std::nullopt, true}, false},
        {"dice algo que no es una fecha", {true, false, std::nullopt}, {true, m, std::nullopt, true}, false},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(subidaTomada(c.dicha, c.envio), c.tomada) << c.caso;
    }
}

// What the mark a store tells makes of its rows: those held past it wait to go up again (it was put back from a
// copy), those waiting up to it are held (put back from a newer one); a store that starts telling marks holds
// everything it was sent.
TEST(ReglaDeTiendas, LoQueDiceLaMarcaDeLaTienda) {
    const Instante t1 = en("2026-05-01T10:00:00Z");
    const Instante t2 = en("2026-05-01T11:00:00Z");
    const Instante t3 = en("2026-05-01T12:00:00Z");
    const auto conMarca = [](std::optional<Instante> m, std::optional<Instante> base = std::nullopt) {
        TiendaRecordada t = tienda(QStringLiteral("0123456789abcdef0123456789abcde1"));
        t.marca = m ? std::optional(textoMarca(*m)) : std::nullopt;
        t.base = base ? std::optional(textoMarca(*base)) : std::nullopt;
        return t;
    };
    TiendaRecordada nueva = conMarca(std::nullopt);
    nueva.marcas = false;
    const struct {
        const char* caso;
        TiendaRecordada antes;
        std::optional<Instante> tenida;
        std::optional<Instante> ultima;
        bool restaurada;
        bool reencolar;
        std::optional<Instante> limite;
    } casos[] = {
        {"empieza a decir marcas", nueva, std::nullopt, t2, false, false, t2},
        {"dice la que dijo", conMarca(t2), t2, t2, false, false, t2},
        {"dice una más vieja", conMarca(t2), t1, t2, true, true, t1},
        {"ya no tiene ninguna", conMarca(t2, t1), std::nullopt, t2, true, true, std::nullopt},
        {"la base cubre más que la marca", conMarca(std::nullopt, t2), t1, t3, false, true, t2},
        {"dice una más nueva que la última", conMarca(t1), t3, t2, false, false, t3},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const Respuesta r =
            respuesta(c.antes, c.tenida, empiezaAContarMarcas(c.antes) ? std::optional(t2) : std::nullopt, c.ultima);
        EXPECT_EQ(r.restaurada, c.restaurada);
        EXPECT_EQ(r.reencolar, c.reencolar);
        EXPECT_EQ(r.limite, c.limite);
        EXPECT_TRUE(r.tienda.marcas);
        EXPECT_EQ(r.tienda.marca, c.tenida ? std::optional(textoMarca(*c.tenida)) : std::nullopt);
        EXPECT_EQ(r.ultima, c.tenida && *c.tenida > *c.ultima ? c.tenida : c.ultima);
    }
}

// What the store that answers a link is: the linked one by its identity or an alias; at the linked address, another
// identity is the store made again only when its server says it was made after the till last heard from the linked
// one (a server that does not say: as before, made again); any other identity is another store.
TEST(ReglaDeTiendas, ElHechoDeUnVinculo) {
    TiendasDeCaja t;
    t.vinculada = tienda(kId1);
    t.vinculada->alias = QStringList{kId3};
    t.vinculada->oida = marca("2026-05-01T10:00:00Z");
    TiendasDeCaja sinOida = t;
    sinOida.vinculada->oida.reset();
    sinOida.vinculada->marca = marca("2026-05-01T10:00:00Z"); // the mark it last told stands in
    TiendasDeCaja nada = sinOida;
    nada.vinculada->marca.reset();
    const auto antes = en("2026-04-30T10:00:00Z");
    const auto despues = en("2026-05-01T10:00:01Z");
    const struct {
        const char* caso;
        const TiendasDeCaja& tiendas;
        Contestacion contestacion;
        HechoDeVinculo hecho;
    } casos[] = {
        {"la misma", t, {kId1, true, true, antes}, HechoDeVinculo::mismaTienda},
        {"la misma por otro nombre", t, {kId3, false, true, antes}, HechoDeVinculo::mismaTienda},
        {"hecha después de oírla por última vez", t, {kId2, true, true, despues}, HechoDeVinculo::tiendaDeNuevo},
        {"hecha antes: otra tienda", t, {kId2, true, true, antes}, HechoDeVinculo::otraTienda},
        {"hecha en el mismo instante: otra tienda",
         t,
         {kId2, true, true, en("2026-05-01T10:00:00Z")},
         HechoDeVinculo::otraTienda},
        {"en otra dirección", t, {kId2, false, true, despues}, HechoDeVinculo::otraTienda},
        {"un servidor que no dice cuándo", t, {kId2, true, false, std::nullopt}, HechoDeVinculo::tiendaDeNuevo},
        {"un servidor que no dice cuándo, en otra dirección",
         t,
         {kId2, false, false, std::nullopt},
         HechoDeVinculo::otraTienda},
        {"sin hora guardada, hecha antes de su última marca",
         sinOida,
         {kId2, true, true, antes},
         HechoDeVinculo::otraTienda},
        {"sin hora guardada, hecha después de su última marca",
         sinOida,
         {kId2, true, true, despues},
         HechoDeVinculo::tiendaDeNuevo},
        {"sin nada que comparar", nada, {kId2, true, true, antes}, HechoDeVinculo::tiendaDeNuevo},
        {"una caja sin tienda", TiendasDeCaja{}, {kId2, true, true, despues}, HechoDeVinculo::otraTienda},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        EXPECT_EQ(hechoDeVinculo(c.tiendas, c.contestacion), c.hecho);
    }
}

// What a change of store does with the rows. Linked to store 1 at kAqui, with store 3 remembered.
TEST(ReglaDeTiendas, LoQueUnCambioDeTiendaHaceConLasFilas) {
    TiendasDeCaja antes;
    antes.vinculada = tienda(kId1);
    antes.otras = {tienda(kId3)};
    TiendaRecordada deja = tienda(kId1);
    deja.direccion = kAqui;
    TiendaRecordada reemplazada = deja;
    reemplazada.reemplazada = true;
    const auto sinId = [] {
        TiendaRecordada t;
        return t;
    };
    const std::optional<QString> ninguna;
    const QString anterior = QString::fromLatin1(kTiendaAnterior);
    const struct {
        const char* caso;
        std::optional<QString> identidad;
        std::optional<HechoDeVinculo> vinculo;
        std::vector<Traspaso> traspasos;
        std::optional<QString> vinculada;
        std::vector<TiendaRecordada> otras;
    } casos[] = {
        {"una pasada de la misma", kId1, std::nullopt, {}, kId1, {tienda(kId3)}},
        {"una pasada que no dice cuál es", ninguna, std::nullopt, {}, kId1, {tienda(kId3)}},
        {"un vínculo de nuevo a la misma", kId1, HechoDeVinculo::mismaTienda, {}, kId1, {tienda(kId3)}},
        {"una pasada de otra",
         kId2,
         std::nullopt,
         {{Que::filas, ninguna, kId1}, {Que::catalogoEntero, ninguna, kId1}},
         kId2,
         {deja, tienda(kId3)}},
        {"un vínculo a otra tienda",
         kId2,
         HechoDeVinculo::otraTienda,
         {{Que::filas, ninguna, kId1}, {Que::catalogoEntero, ninguna, kId1}},
         kId2,
         {deja, tienda(kId3)}},
        {"la tienda hecha de nuevo sin copia",
         kId2,
         HechoDeVinculo::tiendaDeNuevo,
         {{Que::reenviosComoNuevos, ninguna, ninguna}, {Que::catalogo, kId1, ninguna}, {Que::reconstruir, kId1, kId2}},
         kId2,
         {reemplazada, tienda(kId3)}},
        {"de vuelta a una que recuerda",
         kId3,
         HechoDeVinculo::otraTienda,
         {{Que::filas, ninguna, kId1},
          {Que::catalogoEntero, ninguna, kId1},
          {Que::filas, kId3, ninguna},
          {Que::catalogo, kId3, ninguna}},
         kId3,
         {deja}},
        {"a un servidor que no dice cuál es",
         ninguna,
         HechoDeVinculo::otraTienda,
         {{Que::filas, ninguna, kId1}, {Que::catalogoEntero, ninguna, kId1}},
         ninguna,
         {deja, tienda(kId3)}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const Cambio cambio = cambioDeTienda(antes, c.identidad, std::nullopt, c.vinculo, kAqui);
        EXPECT_EQ(cambio.traspasos, c.traspasos) << describir(cambio.traspasos);
        ASSERT_TRUE(cambio.tiendas.vinculada);
        EXPECT_EQ(cambio.tiendas.vinculada->id, c.vinculada);
        EXPECT_FALSE(cambio.tiendas.vinculada->reemplazada);
        EXPECT_FALSE(cambio.tiendas.vinculada->direccion);
        EXPECT_EQ(cambio.tiendas.otras, c.otras);
    }

    // A linked store that never said its identity: a pass that names one names it; a link to another one leaves
    // what it took to no store this till can name, and everything else to the new one.
    TiendasDeCaja muda;
    muda.vinculada = sinId();
    const Cambio dicha = cambioDeTienda(muda, kId2, std::nullopt, std::nullopt, kAqui);
    EXPECT_TRUE(dicha.traspasos.empty());
    EXPECT_EQ(dicha.tiendas.vinculada->id, kId2);
    const Cambio otra = cambioDeTienda(muda, kId2, std::nullopt, HechoDeVinculo::otraTienda, kAqui);
    EXPECT_EQ(otra.traspasos,
              (std::vector<Traspaso>{{Que::recibidas, ninguna, anterior}, {Que::reenviosComoNuevos, ninguna, ninguna}}))
        << describir(otra.traspasos);
    EXPECT_TRUE(otra.tiendas.otras.empty());

    // The identity a copy of the linked store takes, which the till remembered as another store: the same store.
    const Cambio derivada = cambioDeTienda(antes, kId1, kId3, std::nullopt, kAqui);
    EXPECT_EQ(derivada.traspasos, (std::vector<Traspaso>{{Que::filas, kId3, ninguna}, {Que::catalogo, kId3, ninguna}}))
        << describir(derivada.traspasos);
    EXPECT_EQ(derivada.tiendas.vinculada->alias, QStringList{kId3});
    EXPECT_TRUE(derivada.tiendas.otras.empty());

    // Back at a store made again without a copy (its copy found and put back after all): it is the linked one again.
    TiendasDeCaja tras;
    tras.vinculada = tienda(kId2);
    tras.otras = {reemplazada};
    const Cambio vuelta = cambioDeTienda(tras, kId1, std::nullopt, HechoDeVinculo::tiendaDeNuevo, kAqui);
    EXPECT_EQ(vuelta.tiendas.vinculada, tienda(kId1));
    // It holds its catalogue and stock already: they do not go up again.
    EXPECT_EQ(vuelta.traspasos, (std::vector<Traspaso>{{Que::recibidas, ninguna, kId2},
                                                       {Que::reenviosComoNuevos, ninguna, ninguna},
                                                       {Que::catalogo, kId2, ninguna},
                                                       {Que::filas, kId1, ninguna},
                                                       {Que::catalogo, kId1, ninguna}}))
        << describir(vuelta.traspasos);
}

// The stores a till forgets: past the newest kTiendasRecordadas of those without rows waiting, never one with rows
// waiting.
TEST(ReglaDeTiendas, SeOlvidanSoloTiendasSinFilasQueEsperen) {
    std::vector<TiendaRecordada> otras; // newest first
    std::vector<QString> ids;
    for (int i = 0; i < kTiendasRecordadas + 5; ++i) {
        ids.push_back(QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')));
        otras.push_back(tienda(ids.back()));
    }
    const Recorte sinEspera = recortar(otras, {});
    EXPECT_EQ(sinEspera.otras.size(), static_cast<std::size_t>(kTiendasRecordadas));
    EXPECT_EQ(sinEspera.olvidadas, std::vector<QString>(ids.end() - 5, ids.end()));

    // The oldest two and one among the newest wait: all three stay, and only two are forgotten.
    const std::set<QString> conEspera{ids[2], ids.back(), ids[ids.size() - 2]};
    const Recorte r = recortar(otras, conEspera);
    EXPECT_EQ(r.otras.size(), static_cast<std::size_t>(kTiendasRecordadas + 3));
    EXPECT_EQ(r.olvidadas, (std::vector<QString>{ids[16], ids[17]}));
    for (const QString& id : conEspera) {
        EXPECT_TRUE(std::any_of(r.otras.begin(), r.otras.end(), [&](const auto& o) { return o.id == id; }));
    }
}

// The setting's text keeps every store as it is, and drops what does not read as one.
TEST(ReglaDeTiendas, ElTextoDeLasTiendas) {
    TiendasDeCaja t;
    t.vinculada = tienda(kId2);
    t.vinculada->marca = marca("2026-05-01T10:00:00Z");
    t.vinculada->alias = {kId3};
    TiendaRecordada perdida = tienda(kId1);
    perdida.direccion = kAqui;
    perdida.reemplazada = true;
    perdida.base = marca("2026-04-01T10:00:00Z");
    t.otras = {perdida};
    EXPECT_EQ(tiendasDeTexto(textoTiendas(t)), t);

    TiendasDeCaja sinVinculada;
    sinVinculada.otras = {tienda(kId1)};
    EXPECT_EQ(tiendasDeTexto(textoTiendas(sinVinculada)), sinVinculada);
    EXPECT_EQ(tiendasDeTexto(QStringLiteral("no es json")), TiendasDeCaja{});
    const TiendasDeCaja mala = tiendasDeTexto(
        QStringLiteral(
            R"({"vinculada":{"id":"TIENDA","marcas":true},"otras":[{"id":null},{"id":"%1","marca":"ayer"}]})")
            .arg(kId1));
    EXPECT_FALSE(mala.vinculada);
    ASSERT_EQ(mala.otras.size(), 1u);
    EXPECT_EQ(mala.otras[0].id, kId1);
    EXPECT_FALSE(mala.otras[0].marca);
}
