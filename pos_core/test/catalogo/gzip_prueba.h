/*
 * Gives the catalogue tests gzip data made in memory, with a single zlib pass into a buffer sized
 * beforehand.
 */
#pragma once

#include <QByteArray>

#include <zlib.h>

#include <stdexcept>

// Compresses bytes as one gzip member, as the build does with the catalogue asset.
inline QByteArray comprimirGzip(const QByteArray& datos) {
    z_stream z{};
    // The 16 added to MAX_WBITS asks zlib for a gzip header and trailer.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    QByteArray salida(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(datos.size()))) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(datos.constData()));
    z.avail_in = static_cast<uInt>(datos.size());
    z.next_out = reinterpret_cast<Bytef*>(salida.data());
    z.avail_out = static_cast<uInt>(salida.size());
    const int r = deflate(&z, Z_FINISH);
    // The state is freed before the result is checked, so the throw below leaks nothing.
    deflateEnd(&z);
    if (r != Z_STREAM_END) {
        throw std::runtime_error("deflate");
    }
    salida.truncate(static_cast<qsizetype>(z.total_out));
    return salida;
}
