/*
 * Smoke test: one setting survives a write and a read.
 */
#include "prueba_base.h"

using namespace pos::db;

TEST_F(BaseTemporal, Humo) {
    db().guardarConfig(QStringLiteral("a"), QStringLiteral("b"));
    EXPECT_EQ(db().leerConfig(QStringLiteral("a")), QStringLiteral("b"));
}
