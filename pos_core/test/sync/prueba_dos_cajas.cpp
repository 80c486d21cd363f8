#include "sync/caja_prueba.h"

using namespace pos;

// Two tills of one store, against the fake store server.
TEST(DosCajas, LaExistenciaSeJuntaEnAmbasCajas) {
    QTemporaryDir dir;
    TiendaFalsa tienda;
    CajaPrueba a(dir.filePath(QStringLiteral("a")));
    CajaPrueba b(dir.filePath(QStringLiteral("b")));

    const auto dueno = a.dueno();
    const QString producto = a.crearProducto(dueno, QStringLiteral("Refresco"), 2000, 10000);
    a.abrirCaja(dueno);
    a.vender(dueno, producto, 2000, 4000);
    a.sync().vincular(QString::fromStdString(tienda.nuevoCodigo("A")), QStringLiteral("Caja A"), tienda.base());
    a.sync().sincronizar();
    EXPECT_EQ(tienda.existencia(producto.toStdString()), 8000);
    EXPECT_EQ(a.existencia(producto), 8000);
    EXPECT_EQ(a.pendientes(), 0);

    b.sync().vincular(QString::fromStdString(tienda.nuevoCodigo("B")), QStringLiteral("Caja B"), tienda.base());
    const auto primera = b.sync().sincronizar();
    EXPECT_EQ(primera.enviados, 0);
    EXPECT_EQ(b.existencia(producto), 8000);
    EXPECT_EQ(b.contar(QStringLiteral("SELECT COUNT(*) FROM bandeja_salida")), 0);

    // B sells with the owner it downloaded; its own stock counts the sale at once and keeps it through a download
    // made before the sale is uploaded.
    const auto enB = b.sesionDe(dueno.usuario.id);
    b.abrirCaja(enB);
    b.vender(enB, producto, 1000, 2000);
    EXPECT_EQ(b.existencia(producto), 7000);
    b.sync().bajar();
    EXPECT_EQ(b.existencia(producto), 7000);

    b.sync().sincronizar();
    a.sync().sincronizar();
    EXPECT_EQ(tienda.existencia(producto.toStdString()), 7000);
    EXPECT_EQ(a.existencia(producto), 7000);
    EXPECT_EQ(b.existencia(producto), 7000);
    EXPECT_EQ(a.pendientes(), 0);
    EXPECT_EQ(b.pendientes(), 0);
}
