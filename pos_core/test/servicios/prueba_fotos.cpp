/*
 * Checks how product pictures are stored, replaced, refused and removed through the picture
 * service over the fixture's database. A session that may edit goes through guardar, which throws
 * when it refuses. A downloaded picture goes through guardarDescargada, which answers with false
 * and gives way to a picture already there. The two paths are compared by reading the bytes back
 * with leer and the ids with conFoto, so a refused call is also shown to have left the earlier
 * state alone.
 */
#include "servicios/fixture_servicios.h"

#include "servicios/fotos.h"

using namespace pos;
using namespace pos::db;

namespace {

class Fotos : public ServiciosPrueba {
protected:
    // The base set-up runs first because the owner's session is created on what it prepares.
    void SetUp() override {
        ServiciosPrueba::SetUp();
        m_dueno = sesion(Rol::dueno);
    }
    ServicioFotos fotos() { return ServicioFotos(db(), reloj()); }

    // A picture of the given size that starts as a JPEG does.
    static QByteArray jpeg(qsizetype tamano, char relleno = 'a') {
        // The filler gives the full length first and the marker then overwrites three bytes, so
        // the size stays exact: jpeg(10, 'b') is FF D8 FF and seven b's. Sizes below 3 would not
        // keep their length.
        QByteArray b(tamano, relleno);
        b.replace(0, 3, QByteArray("\xFF\xD8\xFF", 3));
        return b;
    }

    Sesion m_dueno;
};

} // namespace

TEST_F(Fotos, GuardarReemplazaYRespetaLosLimites) {
    auto f = fotos();
    const QString id = nuevoId(); // no product needs to exist
    f.guardar(m_dueno, id, jpeg(kMaxBytesFoto));
    EXPECT_EQ(f.leer(id)->size(), kMaxBytesFoto);
    // Moving the clock between the two saves lets the row's time tell the second one from the
    // first.
    m_reloj.avanzar(std::chrono::minutes(2));
    f.guardar(m_dueno, id, jpeg(10, 'b'));
    EXPECT_EQ(f.leer(id), jpeg(10, 'b'));
    const auto fila = db().fotosProducto().unica(igual(FotosProductoTable::c::productoId, id));
    EXPECT_EQ(fila.actualizadoEn, ahoraIso());

    // The limit is inclusive: kMaxBytesFoto bytes were stored above, and one byte more is refused.
    EXPECT_EQ(errorDe<ErrorArgumento>([&] { f.guardar(m_dueno, id, jpeg(kMaxBytesFoto + 1)); }),
              QStringLiteral("La foto es muy grande"));
    EXPECT_EQ(errorDe<ErrorArgumento>([&] { f.guardar(m_dueno, id, QByteArray()); }),
              QStringLiteral("La foto está vacía"));
    EXPECT_THROW(f.guardar(sesion(Rol::cajero, QStringLiteral("Luis")), id, jpeg(10)), SinPermiso);
    EXPECT_THROW(f.quitar(sesion(Rol::cajero, QStringLiteral("Luis")), id), SinPermiso);
    EXPECT_EQ(f.leer(id), jpeg(10, 'b'));
    EXPECT_EQ(f.conFoto(), QSet<QString>{id});

    f.quitar(m_dueno, id);
    // Removing a picture that is already gone is accepted, so a caller need not ask first.
    EXPECT_NO_THROW(f.quitar(m_dueno, id));
    EXPECT_EQ(f.leer(id), std::nullopt);
    EXPECT_TRUE(f.conFoto().isEmpty());
}

// Only bytes that begin as a picture the screens can show are stored, whoever sends them.
TEST_F(Fotos, SoloSeGuardanImagenesDeTiposAdmitidos) {
    auto f = fotos();
    QByteArray bmp("BM", 2);
    // Lengths are given explicitly because a plain C string would end at its first zero byte. The
    // four bytes land at offset 14 (2 + 12); the letters BM alone are not enough, as the rejected
    // text starting with BMW shows.
    bmp.append(12, '\0').append(QByteArray("\x28\0\0\0", 4)).append(40, '\0');
    const QByteArray admitidas[] = {jpeg(20), QByteArray("\x89PNG\r\n\x1A\n....", 12), QByteArray("GIF89a...."),
                                    QByteArray("GIF87a...."), bmp};
    for (const auto& imagen : admitidas) {
        EXPECT_TRUE(esImagenAdmitida(imagen)) << imagen.toHex().toStdString();
    }
    // Two of these are cut short: two bytes of the JPEG start and four of the PNG one. A partial
    // signature does not count.
    const QByteArray rechazadas[] = {QByteArray("<html>no encontrado</html>"), QByteArray("\xFF\xD8", 2),
                                     QByteArray("BMW 320i, modelo 2019"), QByteArray("%PDF-1.7"),
                                     QByteArray("\x89PNG", 4)};
    const QString id = nuevoId();
    for (const auto& bytes : rechazadas) {
        EXPECT_FALSE(esImagenAdmitida(bytes)) << bytes.toStdString();
        EXPECT_EQ(errorDe<ErrorArgumento>([&] { f.guardar(m_dueno, id, bytes); }),
                  QStringLiteral("El archivo no es una imagen"));
        EXPECT_FALSE(f.guardarDescargada(id, bytes));
    }
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM fotos_producto")), 0);
}

TEST_F(Fotos, LaDescargadaNuncaReemplazaAUnaFoto) {
    auto f = fotos();
    const QString elegida = nuevoId();
    const QString sinFoto = nuevoId();
    f.guardar(m_dueno, elegida, jpeg(10, 'u'));
    EXPECT_FALSE(f.guardarDescargada(elegida, jpeg(10, 'd')));
    EXPECT_EQ(f.leer(elegida), jpeg(10, 'u'));

    // Neither refused download takes the product's place, so the valid one after them is still
    // stored.
    EXPECT_FALSE(f.guardarDescargada(sinFoto, QByteArray()));
    EXPECT_FALSE(f.guardarDescargada(sinFoto, jpeg(kMaxBytesFoto + 1)));
    EXPECT_TRUE(f.guardarDescargada(sinFoto, jpeg(10, 'd')));
    // A download does not replace an earlier download either; the first one stays.
    EXPECT_FALSE(f.guardarDescargada(sinFoto, jpeg(10, 'e')));
    EXPECT_EQ(f.leer(sinFoto), jpeg(10, 'd'));
    // The user's picture replaces a downloaded one.
    f.guardar(m_dueno, sinFoto, jpeg(10, 'u'));
    EXPECT_EQ(f.leer(sinFoto), jpeg(10, 'u'));
    EXPECT_EQ(f.conFoto(), (QSet<QString>{elegida, sinFoto}));
}
