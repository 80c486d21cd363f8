/*
 * Exercises the business settings kept in configuracion: the giro with the defaults it brings, the
 * preferences built on them, and the additional tax stored as JSON. Reading is lenient, and
 * unreadable values fall back to defaults, while saving validates its input and the session's role
 * and leaves the stored values alone when it refuses. Several tests write keys directly with
 * guardarConfig to reach states that the saving functions would not produce. The last two tests
 * need no database and check the tax arithmetic and the percentage text. Rates and margins are in
 * hundredths of a percent, so 300 is 3 %.
 */
#include "servicios/fixture_servicios.h"

#include "servicios/impuesto_adicional.h"
#include "servicios/negocio.h"

using namespace pos;
using namespace pos::db;

namespace {

class Negocio : public ServiciosPrueba {
protected:
    void SetUp() override {
        ServiciosPrueba::SetUp();
        m_dueno = sesion(Rol::dueno);
    }
    // The settings rows, to show that a refusal stored nothing.
    qint64 ajustes() { return contar(QStringLiteral("SELECT COUNT(*) FROM configuracion")); }

    Sesion m_dueno;
};

} // namespace

TEST_F(Negocio, GirosYSusValoresPorOmision) {
    struct Caso {
        Giro giro;
        const char* codigo;
        const char* etiqueta;
        const char* iva;
        const char* unidad;
        bool lotes;
        // Margin in hundredths of a percent: 2000 is 20 %.
        int ganancia;
    };
    const std::vector<Caso> casos{
        {Giro::abarrotes, "abarrotes", "Abarrotes, tienda o minisúper", "0", "pieza", false, 2000},
        {Giro::farmacia, "farmacia", "Farmacia", "0", "pieza", true, 3000},
        {Giro::fruteria, "fruteria", "Frutería, verdulería o carnicería", "0", "kg", false, 3000},
        {Giro::ferreteria, "ferreteria", "Ferretería o tlapalería", "16", "pieza", false, 3500},
        {Giro::papeleria, "papeleria", "Papelería", "16", "pieza", false, 4000},
        {Giro::ropa, "ropa", "Ropa, calzado o boutique", "16", "pieza", false, 6000},
        {Giro::cafeteria, "cafeteria", "Cafetería o comida", "16", "pieza", false, 6000},
        {Giro::servicios, "servicios", "Servicios o consultorio", "16", "pieza", false, 3000},
        {Giro::otro, "otro", "Otro", "16", "pieza", false, 3000},
    };
    // Stops the test before giros[i] could run past the end, and makes a giro added without a case
    // here fail.
    ASSERT_EQ(casos.size(), giros.size());
    for (size_t i = 0; i < casos.size(); ++i) {
        const auto& c = casos[i];
        SCOPED_TRACE(c.codigo);
        EXPECT_EQ(giros[i], c.giro); // the order of the lists shown to the user
        EXPECT_EQ(codigo(c.giro), QString::fromUtf8(c.codigo));
        EXPECT_EQ(etiqueta(c.giro), QString::fromUtf8(c.etiqueta));
        EXPECT_EQ(lotes(c.giro), c.lotes);
        EXPECT_EQ(giroDesdeCodigo(QString::fromUtf8(c.codigo)), c.giro);

        // A till that stores only its giro takes the giro's defaults.
        db().guardarConfig(kClaveGiro, QString::fromUtf8(c.codigo));
        const PreferenciasNegocio p = leerPreferencias(db());
        EXPECT_EQ(p.giro, c.giro);
        EXPECT_EQ(p.ivaPorOmision, QString::fromUtf8(c.iva));
        EXPECT_EQ(p.unidadPorOmision, QString::fromUtf8(c.unidad));
        EXPECT_EQ(p.gananciaPb, c.ganancia);
    }
    // Codes match by exact case, and both an unknown code and a missing one give Giro::otro.
    EXPECT_EQ(giroDesdeCodigo(QStringLiteral("Farmacia")), Giro::otro);
    EXPECT_EQ(giroDesdeCodigo(std::nullopt), Giro::otro);
}

TEST_F(Negocio, LeerPreferenciasConValoresFaltantesOIlegibles) {
    const PreferenciasNegocio vacio = leerPreferencias(db());
    // With nothing stored, the defaults are those of Giro::otro. The extra parentheses keep the
    // macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(vacio, (PreferenciasNegocio{Giro::otro, QString(), QStringLiteral("16"), QStringLiteral("pieza"), 3000,
                                          GananciaEn::pct, 0}));

    db().guardarConfig(kClaveGiro, QStringLiteral("fruteria"));
    EXPECT_EQ(leerPreferencias(db()).unidadPorOmision, QStringLiteral("kg"));
    db().guardarConfig(kClaveUnidadPorOmision, QStringLiteral("pieza"));
    // Three values that cannot be read: a word where a number belongs, a wrong-case code and a
    // decimal where whole centavos belong. Each falls back by itself, without spoiling the unit
    // stored just before.
    db().guardarConfig(kClaveGananciaPorOmision, QStringLiteral("treinta"));
    db().guardarConfig(kClaveGananciaEn, QStringLiteral("PESOS"));
    db().guardarConfig(kClaveGananciaCentavos, QStringLiteral("1.5"));
    const PreferenciasNegocio p = leerPreferencias(db());
    EXPECT_EQ(p.unidadPorOmision, QStringLiteral("pieza")); // the stored unit wins over the giro's
    // No rate was stored, so it still comes from fruteria; Giro::otro would give 16.
    EXPECT_EQ(p.ivaPorOmision, QStringLiteral("0"));
    EXPECT_EQ(p.gananciaPb, 3000);
    EXPECT_EQ(p.gananciaEn, GananciaEn::pct);
    EXPECT_EQ(p.gananciaCentavos, 0);
    // An unknown giro code does not fail the read.
    db().guardarConfig(kClaveGiro, QStringLiteral("panaderia"));
    EXPECT_EQ(leerPreferencias(db()).giro, Giro::otro);
}

TEST_F(Negocio, GuardarPreferenciasPideConfigurarYValida) {
    PreferenciasNegocio p = leerPreferencias(db());
    p.giro = Giro::farmacia;
    p.nombreDispositivo = QStringLiteral("  Caja 2 ");
    p.ivaPorOmision = QStringLiteral("exento");
    p.unidadPorOmision = QStringLiteral("l");
    // 100000 is 1000 %, the highest margin accepted; the cases below show that 100001 is refused.
    p.gananciaPb = 100000;
    p.gananciaEn = GananciaEn::pesos;
    p.gananciaCentavos = 1250;
    guardarPreferencias(db(), p, m_dueno);
    PreferenciasNegocio esperado = p;
    // Trimming the name is the only change that saving makes to these preferences.
    esperado.nombreDispositivo = QStringLiteral("Caja 2");
    EXPECT_EQ(leerPreferencias(db()), esperado);
    EXPECT_EQ(db().leerConfig(kClaveGananciaPorOmision), QStringLiteral("100000"));
    EXPECT_EQ(db().leerConfig(kClaveGananciaEn), QStringLiteral("pesos"));

    struct Caso {
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*cambiar)(PreferenciasNegocio&);
        QString mensaje;
    };
    const std::vector<Caso> casos{
        {[](PreferenciasNegocio& x) { x.ivaPorOmision = QStringLiteral("12"); },
         QStringLiteral("Tasa de IVA desconocida: 12")},
        {[](PreferenciasNegocio& x) { x.unidadPorOmision = QStringLiteral("caja"); },
         QStringLiteral("Unidad desconocida: caja")},
        {[](PreferenciasNegocio& x) { x.gananciaPb = 100001; },
         QStringLiteral("La ganancia debe estar entre 0 % y 1000 %")},
        {[](PreferenciasNegocio& x) { x.gananciaPb = -1; },
         QStringLiteral("La ganancia debe estar entre 0 % y 1000 %")},
        {[](PreferenciasNegocio& x) { x.gananciaCentavos = -1; },
         QStringLiteral("La ganancia en pesos no puede ser negativa")},
    };
    for (const auto& caso : casos) {
        PreferenciasNegocio mala = p;
        // Every bad copy also carries a new, valid name, so a save that wrote the name before
        // rejecting another field would show in the final comparison.
        mala.nombreDispositivo = QStringLiteral("Otra");
        caso.cambiar(mala);
        esperarError<ErrorArgumento>([&] { guardarPreferencias(db(), mala, m_dueno); }, caso.mensaje);
    }
    // A manager may not configure the business.
    PreferenciasNegocio otra = p;
    // These preferences differ from the stored ones only in a valid name, so the refusal comes
    // from the role.
    otra.nombreDispositivo = QStringLiteral("Otra");
    EXPECT_THROW(guardarPreferencias(db(), otra, sesion(Rol::encargado, QStringLiteral("Eva"))), SinPermiso);
    // One read after all the refusals covers them together: the stored preferences are still those
    // of the first save.
    EXPECT_EQ(leerPreferencias(db()), esperado);
}

TEST_F(Negocio, UnirseALaTiendaSoloNombraLaCaja) {
    // Counting rows before and after shows that joining adds exactly one setting. The call takes
    // no session, unlike guardarPreferencias.
    const qint64 antes = ajustes();
    guardarNombreDispositivoAlUnirse(db(), QStringLiteral("  Mostrador "));
    EXPECT_EQ(ajustes(), antes + 1);
    EXPECT_EQ(db().leerConfig(kClaveNombreDispositivo), QStringLiteral("Mostrador"));
    // The giro is left unset rather than stored as a default, so reading it gives Giro::otro.
    EXPECT_EQ(db().leerConfig(kClaveGiro), std::nullopt);
    EXPECT_EQ(leerPreferencias(db()).giro, Giro::otro);
}

TEST_F(Negocio, ImpuestoAdicionalGuardadoComoJson) {
    // With nothing stored, the result equals a default-constructed tax, which does not apply.
    EXPECT_EQ(leerImpuestoAdicional(db()), ImpuestoAdicional{});
    EXPECT_FALSE(leerImpuestoAdicional(db()).aplica());

    guardarImpuestoAdicional(db(), {true, QStringLiteral(" Municipal "), 300}, m_dueno);
    // The text is compared whole, so key order and spacing matter as well as the values; the name
    // is stored trimmed.
    EXPECT_EQ(db().leerConfig(kClaveImpuestoAdicional),
              QStringLiteral(R"({"activo":true,"nombre":"Municipal","tasa_pb":300})"));
    const ImpuestoAdicional leido = leerImpuestoAdicional(db());
    EXPECT_EQ(leido, (ImpuestoAdicional{true, QStringLiteral("Municipal"), 300}));
    EXPECT_TRUE(leido.aplica());
    EXPECT_EQ(leido.etiqueta(), QStringLiteral("Municipal 3 %"));

    // An inactive tax is stored with whatever it carries.
    guardarImpuestoAdicional(db(), {false, QString(), 0}, m_dueno);
    EXPECT_EQ(db().leerConfig(kClaveImpuestoAdicional), QStringLiteral(R"({"activo":false,"nombre":"","tasa_pb":0})"));

    struct Caso {
        ImpuestoAdicional impuesto;
        QString mensaje;
    };
    // An active tax needs a rate and a name that is not blank. The range of 0 to 5000 holds even
    // for an inactive tax, as the last two cases show.
    const std::vector<Caso> casos{
        {{true, QStringLiteral("Local"), 0}, QStringLiteral("Escribe el porcentaje del impuesto")},
        {{true, QStringLiteral("  "), 300}, QStringLiteral("Ponle nombre al impuesto (por ejemplo, Impuesto local)")},
        {{true, QStringLiteral("Local"), 5001}, QStringLiteral("El porcentaje debe estar entre 0 % y 50 %")},
        {{false, QStringLiteral("Local"), 5001}, QStringLiteral("El porcentaje debe estar entre 0 % y 50 %")},
        {{false, QStringLiteral("Local"), -1}, QStringLiteral("El porcentaje debe estar entre 0 % y 50 %")},
    };
    for (const auto& caso : casos) {
        esperarError<ErrorArgumento>([&] { guardarImpuestoAdicional(db(), caso.impuesto, m_dueno); }, caso.mensaje);
    }
    // The rate is within the range and the name is filled in, so only the manager's role stands in
    // the way.
    EXPECT_THROW(guardarImpuestoAdicional(db(), {true, QStringLiteral("Local"), 5000},
                                          sesion(Rol::encargado, QStringLiteral("Eva"))),
                 SinPermiso);
    // The last successful save was the inactive, empty tax, which equals the default value, so
    // none of the refused ones was stored.
    EXPECT_EQ(leerImpuestoAdicional(db()), ImpuestoAdicional{});
}

TEST_F(Negocio, ImpuestoAdicionalIlegibleSeLeeInactivo) {
    struct Caso {
        const char* guardado;
        ImpuestoAdicional leido;
    };
    const ImpuestoAdicional inactivo{};
    // A rate that is fractional, text or too large for 32 bits, or a name that is a number,
    // discards the whole value, even a valid name beside it. Other gaps cost only their own field:
    // activo counts only as a JSON true, so 1 reads as false with name and rate kept, a null name
    // reads as empty, and a missing rate reads as 0.
    const std::vector<Caso> casos{
        {"no es json", inactivo},
        {"[1, 2]", inactivo},
        {R"({"activo":true,"nombre":"Local","tasa_pb":3.5})", inactivo},
        {R"({"activo":true,"nombre":"Local","tasa_pb":"300"})", inactivo},
        {R"({"activo":true,"nombre":7,"tasa_pb":300})", inactivo},
        {R"({"activo":true,"nombre":"Local","tasa_pb":99999999999})", inactivo},
        {R"({"activo":1,"nombre":"Local","tasa_pb":300})", {false, QStringLiteral("Local"), 300}},
        {R"({"activo":true,"nombre":null})", {true, QString(), 0}},
        {R"({"tasa_pb":250,"nombre":"Ñandú"})", {false, QStringLiteral("Ñandú"), 250}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.guardado);
        // Written straight to the key, since guardarImpuestoAdicional would not produce these
        // texts.
        db().guardarConfig(kClaveImpuestoAdicional, QString::fromUtf8(caso.guardado));
        EXPECT_EQ(leerImpuestoAdicional(db()), caso.leido);
    }
}

TEST(ImpuestoAdicional, SobreRedondeaAlejandoseDeCero) {
    const ImpuestoAdicional municipal{true, QStringLiteral("Municipal"), 300};
    // At 3 %, 50 centavos give 1.5, which becomes 2, and -50 gives -2, so a refund mirrors its
    // sale; 49 gives 1.47, which becomes 1, and 16 gives 0.48, which becomes 0.
    const std::vector<std::pair<qint64, qint64>> casos{{1000, 30}, {50, 2}, {-50, -2}, {49, 1}, {16, 0}, {0, 0}};
    for (const auto& [importe, impuesto] : casos) {
        EXPECT_EQ(municipal.sobre(importe), impuesto) << importe;
    }
    // The tax counts only when it is active, has a name that is not blank and has a rate above
    // zero; each of these lines lacks one of the three and gives 0 instead of 30.
    EXPECT_EQ((ImpuestoAdicional{false, QStringLiteral("Municipal"), 300}.sobre(1000)), 0);
    EXPECT_EQ((ImpuestoAdicional{true, QStringLiteral("  "), 300}.sobre(1000)), 0);
    EXPECT_EQ((ImpuestoAdicional{true, QStringLiteral("Municipal"), 0}.sobre(1000)), 0);
}

TEST(ImpuestoAdicional, FormatearPorcentaje) {
    // Dividing by 100 gives the percentage, and trailing zeros are dropped: 350 becomes 3.5, 1010
    // becomes 10.1 and 300 has no decimals, while 5 keeps both places as 0.05.
    const std::vector<std::pair<qint64, const char*>> casos{
        {0, "0 %"},     {800, "8 %"},    {1600, "16 %"}, {5, "0.05 %"},      {300, "3 %"},
        {350, "3.5 %"}, {125, "1.25 %"}, {5000, "50 %"}, {100000, "1000 %"}, {1010, "10.1 %"},
    };
    for (const auto& [pb, texto] : casos) {
        EXPECT_EQ(formatearPorcentaje(pb), QString::fromUtf8(texto)) << pb;
    }
}
