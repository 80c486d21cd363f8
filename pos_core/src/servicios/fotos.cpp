/*
 * Keeps one picture per product in the photo table, looked up by product id. There are two ways
 * in: guardar checks the permission, throws a message for each kind of bad input and replaces,
 * while guardarDescargada takes no session and answers false instead of throwing on a picture it
 * declines. Both apply the same size limit and esImagenAdmitida, which looks at the leading bytes
 * only and does not decode the picture.
 */
#include "servicios/fotos.h"

#include "db/tabla_bd.h"
#include "db/tablas_catalogo_base.h"

namespace pos {

using db::FotosProductoTable;

namespace {

bool tamanoValido(const QByteArray& imagen) {
    return !imagen.isEmpty() && imagen.size() <= kMaxBytesFoto;
}

} // namespace

bool esImagenAdmitida(const QByteArray& bytes) {
    static const QByteArray firmas[] = {
        QByteArray("\xFF\xD8\xFF", 3),              // JPEG
        QByteArray("\x89PNG\r\n\x1A\n", 8),         // PNG
        QByteArray("GIF87a"), QByteArray("GIF89a"), // GIF
    };
    for (const auto& firma : firmas) {
        if (bytes.startsWith(firma)) {
            return true;
        }
    }
    // BMP: "BM", the 14-byte file header, then an info header of one of the sizes the format defines.
    if (!bytes.startsWith("BM") || bytes.size() < 18) {
        return false;
    }
    // Going through quint8 first keeps a byte of 0x80 or more from being sign-extended when it
    // widens to 32 bits.
    const auto byte = [&](int i) { return static_cast<quint32>(static_cast<quint8>(bytes[i])); };
    // The info header's size is little-endian at offset 14, which is why 18 bytes are required
    // above: 28 00 00 00 reads as 40.
    const quint32 info = byte(14) | byte(15) << 8 | byte(16) << 16 | byte(17) << 24;
    return info == 12 || info == 40 || info == 52 || info == 56 || info == 64 || info == 108 || info == 124;
}

void ServicioFotos::guardar(const Sesion& sesion, const QString& productoId, const QByteArray& imagen) {
    sesion.exigir(Permiso::administrarCatalogo);
    if (imagen.isEmpty()) {
        throw ErrorArgumento(QStringLiteral("La foto está vacía"));
    }
    if (imagen.size() > kMaxBytesFoto) {
        throw ErrorArgumento(QStringLiteral("La foto es muy grande"));
    }
    if (!esImagenAdmitida(imagen)) {
        throw ErrorArgumento(QStringLiteral("El archivo no es una imagen"));
    }
    m_datos.fotosProducto().insertarOActualizar(db::FotosProductoCompanion{
        .productoId = productoId, .imagen = imagen, .actualizadoEn = fechaHoraIso(m_reloj())});
}

bool ServicioFotos::guardarDescargada(const QString& productoId, const QByteArray& imagen) {
    // The lookup comes last, so a picture that fails the size or format check costs no query.
    if (!tamanoValido(imagen) || !esImagenAdmitida(imagen) || leer(productoId)) {
        return false;
    }
    m_datos.fotosProducto().insertar(db::FotosProductoCompanion{
        .productoId = productoId, .imagen = imagen, .actualizadoEn = fechaHoraIso(m_reloj())});
    return true;
}

void ServicioFotos::quitar(const Sesion& sesion, const QString& productoId) {
    sesion.exigir(Permiso::administrarCatalogo);
    m_datos.fotosProducto().borrar(db::igual(FotosProductoTable::c::productoId, productoId));
}

std::optional<QByteArray> ServicioFotos::leer(const QString& productoId) {
    const auto fila = m_datos.fotosProducto().unicaONinguna(db::igual(FotosProductoTable::c::productoId, productoId));
    if (!fila) {
        return std::nullopt;
    }
    return fila->imagen;
}

QSet<QString> ServicioFotos::conFoto() {
    QSet<QString> ids;
    // Asks for the id column alone, so the stored pictures are not loaded just to list who has
    // one.
    for (const auto& f : m_datos.fotosProducto().columnas({FotosProductoTable::c::productoId})) {
        ids.insert(f.texto(QStringLiteral("producto_id")));
    }
    return ids;
}

} // namespace pos
