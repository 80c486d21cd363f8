/*
 * Checks the scale settings on their way between a ConfigBascula and the configuration rows, and
 * the request that each protocol sends. The first tests put raw texts in the database, or none,
 * and read them back through leerConfigBascula. The next ones save through guardarConfigBascula,
 * which also needs a session whose role may configure. The last test builds its values in memory
 * and looks at codigo, etiqueta, protocoloDesdeNombre, comando and hayBascula.
 */
#include "servicios/fixture_servicios.h"

#include "bascula/config_bascula.h"

using namespace pos;

namespace {

class ConfigBasculaPrueba : public ServiciosPrueba {
protected:
    // Rows are counted, not compared, so this notices a setting that was added or removed but not
    // one whose value changed.
    qint64 ajustes() { return contar(QStringLiteral("SELECT COUNT(*) FROM configuracion")); }
};

} // namespace

TEST_F(ConfigBasculaPrueba, UnaBaseNuevaLeeLosValoresPorOmision) {
    // Nothing has been saved at this point. The fields are also checked one by one, because a
    // comparison with ConfigBascula{} alone would still pass if a default changed.
    const ConfigBascula c = leerConfigBascula(db());
    EXPECT_EQ(c, ConfigBascula{});
    EXPECT_FALSE(c.conectada);
    EXPECT_EQ(c.puerto, QString());
    EXPECT_EQ(c.baudios, 9600);
    EXPECT_EQ(c.protocolo, ProtocoloBascula::torrey);
    EXPECT_EQ(c.comandoPersonalizado, QString());
    EXPECT_EQ(c.etiquetas, (FormatoEtiqueta{2, 5, ValorEtiqueta::peso}));
    EXPECT_FALSE(c.hayBascula());
}

TEST_F(ConfigBasculaPrueba, ValoresGuardadosIlegiblesDanSuValorPorOmision) {
    // Each text is close to a good one but must not be accepted: the match is exact, so "Toledo"
    // and "IMPORTE" fail by their capitals, "si" is not "1", and "2.5" is no whole number.
    db().guardarConfig(kClaveBasculaConectada, QStringLiteral("si"));
    db().guardarConfig(kClaveBasculaBaudios, QStringLiteral("rápido"));
    db().guardarConfig(kClaveBasculaProtocolo, QStringLiteral("Toledo"));
    db().guardarConfig(kClaveEtiquetaDigitosPrefijo, QStringLiteral("2.5"));
    db().guardarConfig(kClaveEtiquetaDigitosPlu, QStringLiteral(""));
    db().guardarConfig(kClaveEtiquetaValor, QStringLiteral("IMPORTE"));
    EXPECT_EQ(leerConfigBascula(db()), ConfigBascula{});

    // The two digit keys still hold "2.5" and "" from above, which shows that an unreadable key
    // falls back alone and does not spoil the others.
    db().guardarConfig(kClaveBasculaConectada, QStringLiteral("1"));
    db().guardarConfig(kClaveBasculaBaudios, QStringLiteral("19200"));
    db().guardarConfig(kClaveBasculaProtocolo, QStringLiteral("toledo"));
    db().guardarConfig(kClaveEtiquetaValor, QStringLiteral("importe"));
    const ConfigBascula c = leerConfigBascula(db());
    EXPECT_TRUE(c.conectada);
    EXPECT_EQ(c.baudios, 19200);
    EXPECT_EQ(c.protocolo, ProtocoloBascula::toledo);
    EXPECT_EQ(c.etiquetas.valor, ValorEtiqueta::importe);
    EXPECT_FALSE(c.hayBascula()); // no port yet
}

TEST_F(ConfigBasculaPrueba, GuardarEscribeLasOchoClavesYSeLeeIgual) {
    ConfigBascula c;
    c.conectada = true;
    // The port loses its surrounding blanks when saved, but the custom command keeps them, since a
    // blank can be part of what is sent.
    c.puerto = QStringLiteral("  COM3 ");
    c.baudios = 4800;
    c.protocolo = ProtocoloBascula::personalizado;
    c.comandoPersonalizado = QStringLiteral(" P\\r ");
    c.etiquetas = {2, 6, ValorEtiqueta::importe}; // 4 value digits: the least allowed
    guardarConfigBascula(db(), c, sesion(Rol::dueno));

    // The stored texts are compared directly, because a mistake shared by the writer and the
    // reader would cancel out in a round trip.
    const std::vector<std::pair<QString, QString>> guardado{
        {kClaveBasculaConectada, QStringLiteral("1")},    {kClaveBasculaPuerto, QStringLiteral("COM3")},
        {kClaveBasculaBaudios, QStringLiteral("4800")},   {kClaveBasculaProtocolo, QStringLiteral("personalizado")},
        {kClaveBasculaComando, QStringLiteral(" P\\r ")}, {kClaveEtiquetaDigitosPrefijo, QStringLiteral("2")},
        {kClaveEtiquetaDigitosPlu, QStringLiteral("6")},  {kClaveEtiquetaValor, QStringLiteral("importe")},
    };
    for (const auto& [clave, valor] : guardado) {
        EXPECT_EQ(db().leerConfig(clave), valor) << clave.toStdString();
    }
    ConfigBascula esperado = c;
    esperado.puerto = QStringLiteral("COM3");
    EXPECT_EQ(leerConfigBascula(db()), esperado);
    EXPECT_TRUE(esperado.hayBascula());

    // Turning the scale off overwrites the key with "0" instead of removing it.
    c.conectada = false;
    guardarConfigBascula(db(), c, sesion(Rol::dueno, QStringLiteral("Luis")));
    EXPECT_EQ(db().leerConfig(kClaveBasculaConectada), QStringLiteral("0"));
}

TEST_F(ConfigBasculaPrueba, FormatoDeEtiquetaInvalidoOSinPermisoNoEscribeNada) {
    const qint64 antes = ajustes();
    const QString mensaje =
        QStringLiteral("Formato de etiqueta inválido: prefijo + PLU deben dejar al menos 4 dígitos para el valor");
    const Sesion dueno = sesion(Rol::dueno);
    // An EAN-13 has 12 digits before its check digit. 3 + 6 and 1 + 8 leave only 3 for the value;
    // {0, 5} and {2, 2} leave enough, so they are refused for the prefix or the PLU length itself,
    // with the same message.
    for (const FormatoEtiqueta f : {FormatoEtiqueta{3, 6, ValorEtiqueta::peso}, FormatoEtiqueta{0, 5},
                                    FormatoEtiqueta{2, 2}, FormatoEtiqueta{1, 8}}) {
        ConfigBascula c;
        c.etiquetas = f;
        esperarError<ErrorArgumento>([&] { guardarConfigBascula(db(), c, dueno); }, mensaje);
    }
    // The default settings are valid, so only the role can cause this refusal.
    const Sesion encargado = sesion(Rol::encargado, QStringLiteral("Eva"));
    esperarError<SinPermiso>([&] { guardarConfigBascula(db(), ConfigBascula{}, encargado); },
                             QStringLiteral("Eva no tiene permiso para configurar"));
    EXPECT_EQ(ajustes(), antes);
}

TEST_F(ConfigBasculaPrueba, ProtocolosYLaPeticionQueEnvian) {
    struct Caso {
        ProtocoloBascula protocolo;
        const char* nombre;
        const char* etiqueta;
        // None means that nothing is sent. In the custom row it is only a filler, as the loop
        // expects the typed "X" there.
        std::optional<QByteArray> peticion;
    };
    const std::vector<Caso> casos{
        {ProtocoloBascula::torrey, "torrey", "Torrey (envía P)", QByteArray("P")},
        {ProtocoloBascula::toledo, "toledo", "Toledo 8217 (envía W)", QByteArray("W")},
        {ProtocoloBascula::continua, "continua", "Transmisión continua", std::nullopt},
        {ProtocoloBascula::personalizado, "personalizado", "Comando personalizado", std::nullopt},
    };
    // Stops before the loop indexes both lists, and makes a newly added protocol fail here until
    // it has its row.
    ASSERT_EQ(casos.size(), protocolosBascula.size());
    for (size_t i = 0; i < casos.size(); ++i) {
        const auto& k = casos[i];
        SCOPED_TRACE(k.nombre);
        EXPECT_EQ(protocolosBascula[i], k.protocolo);
        EXPECT_EQ(codigo(k.protocolo), QString::fromUtf8(k.nombre));
        EXPECT_EQ(etiqueta(k.protocolo), QString::fromUtf8(k.etiqueta));
        EXPECT_EQ(protocoloDesdeNombre(QString::fromUtf8(k.nombre)), k.protocolo);
        ConfigBascula c;
        c.protocolo = k.protocolo;
        c.comandoPersonalizado = QStringLiteral("X"); // only the custom protocol sends it
        EXPECT_EQ(c.comando(), k.protocolo == ProtocoloBascula::personalizado ? QByteArray("X") : k.peticion);
    }
    EXPECT_EQ(protocoloDesdeNombre(std::nullopt), ProtocoloBascula::torrey);

    ConfigBascula c;
    c.protocolo = ProtocoloBascula::personalizado;
    // The setting holds three characters, P, a backslash and r; comando() turns the last two into
    // the single byte 0x0D.
    c.comandoPersonalizado = QStringLiteral("P\\r");
    EXPECT_EQ(c.comando(), QByteArray("\x50\x0D"));
    // The ñ leaves as the one byte F1, its Latin-1 code, and not as the two bytes of UTF-8.
    c.comandoPersonalizado = QStringLiteral("S\\r\\nñ");
    EXPECT_EQ(c.comando(), QByteArray("S\r\n\xF1"));
    c.comandoPersonalizado.clear();
    EXPECT_EQ(c.comando(), std::nullopt); // only listens

    c.conectada = true;
    // A port made of blanks counts as no port, even with the scale connected.
    c.puerto = QStringLiteral("   ");
    EXPECT_FALSE(c.hayBascula());
}
