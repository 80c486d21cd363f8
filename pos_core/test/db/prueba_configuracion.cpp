/*
 * Checks how settings are stored and read back through guardarConfig and leerConfig, on a fresh
 * database file. The cases pin the difference between a missing key, a NULL and an empty text, the
 * replacement of a value in place, and the limit on the key's length. The last case compares the
 * generated SQL text itself, since the in-place replacement rests on its conflict clause.
 */
#include "prueba_base.h"

using namespace pos;
using namespace pos::db;

namespace {

qint64 filasConfiguracion(BaseDatos& db) {
    return db.seleccionarUna(QStringLiteral("SELECT COUNT(*) AS n FROM configuracion")).entero(QStringLiteral("n"));
}

} // namespace

TEST_F(BaseTemporal, LeerConfigDistingueAusenteNuloYVacio) {
    EXPECT_EQ(db().leerConfig(QStringLiteral("nunca_escrita")), std::nullopt);

    // A null QString counts as a text, not as an absent value: it reads back as a present, empty
    // string. Only nullopt stores NULL.
    db().guardarConfig(QStringLiteral("vacia"), QString());
    EXPECT_EQ(db().leerConfig(QStringLiteral("vacia")), QString());
    EXPECT_TRUE(db().leerConfig(QStringLiteral("vacia")).has_value());

    // An absent value stores NULL: the row exists but reads back as absent.
    db().guardarConfig(QStringLiteral("token"), std::nullopt);
    EXPECT_EQ(db().leerConfig(QStringLiteral("token")), std::nullopt);
    const auto fila = db().seleccionarUna(QStringLiteral("SELECT valor FROM configuracion WHERE clave = 'token'"));
    EXPECT_TRUE(fila.valor(QStringLiteral("valor")).esNulo());

    // Keys and values are used exactly as given.
    db().guardarConfig(QStringLiteral(" Clave "), QStringLiteral(" x "));
    EXPECT_EQ(db().leerConfig(QStringLiteral(" Clave ")), QStringLiteral(" x "));
    EXPECT_EQ(db().leerConfig(QStringLiteral("clave")), std::nullopt);
}

TEST_F(BaseTemporal, GuardarConfigReemplazaElValorEnLaMismaFila) {
    db().guardarConfig(QStringLiteral("serie"), QStringLiteral("x"));
    db().guardarConfig(QStringLiteral("serie"), QStringLiteral("y"));
    EXPECT_EQ(db().leerConfig(QStringLiteral("serie")), QStringLiteral("y"));
    // The count proves that the second write replaced the first instead of adding a row that the
    // read happens to prefer.
    EXPECT_EQ(filasConfiguracion(db()), 1);
}

TEST_F(BaseTemporal, ClaveDeConfigHastaSesentaYCuatroCaracteres) {
    const QString k64(64, QLatin1Char('k'));
    const QString k65(65, QLatin1Char('k'));
    db().guardarConfig(k64, QStringLiteral("v"));
    EXPECT_EQ(db().leerConfig(k64), QStringLiteral("v"));
    // The key has a maximum length but no minimum, so the empty key is a valid one.
    db().guardarConfig(QString(), QStringLiteral("vacia"));
    EXPECT_EQ(db().leerConfig(QString()), QStringLiteral("vacia"));

    try {
        db().guardarConfig(k65, QStringLiteral("v"));
        FAIL() << "a 65-character key must be refused";
    } catch (const ErrorDatosInvalidos& e) {
        EXPECT_EQ(e.mensaje(), QStringLiteral("Sorry, ConfiguracionCompanion(clave: Value(") + k65 +
                                   QStringLiteral("), valor: Value(v), rowid: Value.absent()) cannot be used for "
                                                  "that because: \n• clave: Must at most be 64 characters long.\n"));
        EXPECT_TRUE(e.aTexto().startsWith(QStringLiteral("InvalidDataException: Sorry, ")));
    }
    // The two rows are the 64-character key and the empty key; the refused one left nothing
    // behind.
    EXPECT_EQ(filasConfiguracion(db()), 2);
    EXPECT_EQ(db().leerConfig(k65), std::nullopt);
}

TEST_F(BaseTemporal, GuardarConfigEmiteElUpsertExacto) {
    ConfiguracionCompanion p{.clave = QStringLiteral("a"), .valor = QStringLiteral("1")};
    ColumnasEscritas cols = columnasDeParcial(p);
    // The unset rowid stays out of both column lists. Each value has one placeholder for the
    // insert and another for the update, so two columns need four bound values.
    EXPECT_EQ(db().sqlEscritura(ConfiguracionTable::descriptor(), cols, BaseDatos::kUpsert),
              QStringLiteral("INSERT INTO \"configuracion\" (\"clave\", \"valor\") VALUES (?, ?) ON "
                             "CONFLICT(\"clave\") DO UPDATE SET \"clave\" = ?, \"valor\" = ?"));
}
