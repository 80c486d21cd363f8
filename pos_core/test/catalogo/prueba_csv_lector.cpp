/*
 * Tests the three functions that take raw file bytes to rows of cells: descomprimirGzip unpacks,
 * textoUtf8 decodes and leerCsv splits. Each test feeds literals or generated bytes straight to
 * its function, so nothing is shared between tests and their order does not matter. Damaged or
 * wrongly encoded bytes must raise ErrorFormato, while odd CSV text, even with an unclosed quote,
 * must still give rows.
 */
#include "catalogo/catalogo_base.h"
#include "catalogo/csv_lector.h"
#include "catalogo/gzip_prueba.h"
#include "dominio/errores.h"

#include <gtest/gtest.h>

using namespace pos;
using namespace Qt::StringLiterals;

namespace {

using Filas = std::vector<QStringList>;

// The name is printed when a case fails; without it a mismatch in the loop would not say which
// text caused it.
struct CasoCsv {
    const char* nombre;
    QString texto;
    Filas filas;
};

} // namespace

TEST(LeerCsv, SeparadoresComillasYFinesDeLinea) {
    // The separator is picked once, from the first line, by counting semicolons against commas,
    // those inside quotes included. In "x;y;z",a there are two semicolons and one comma, so the
    // semicolon wins and the comma stays in the cell: x;y;z,a. With one of each, the comma wins.
    const std::vector<CasoCsv> casos{
        {"punto y coma elegido por la primera línea",
         u"codigo;nombre;marca\n750;Pan, blanco;Bimbo\n"_s,
         {{u"codigo"_s, u"nombre"_s, u"marca"_s}, {u"750"_s, u"Pan, blanco"_s, u"Bimbo"_s}}},
        {"coma entre comillas", u"a,\"b,c\",d"_s, {{u"a"_s, u"b,c"_s, u"d"_s}}},
        {"comillas dobladas", u"\"a \"\"x\"\" b\",c"_s, {{u"a \"x\" b"_s, u"c"_s}}},
        {"comillas a media celda", u"ab\"c,d\"e"_s, {{u"abc,de"_s}}},
        {"empate de separadores: coma", u"a;b,c\n"_s, {{u"a;b"_s, u"c"_s}}},
        {"separadores entre comillas cuentan en la primera línea", u"\"x;y;z\",a\n"_s, {{u"x;y;z,a"_s}}},
        {"CR LF", u"a,b\r\nc,d\r\n"_s, {{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}}},
        {"solo CR", u"a,b\rc,d"_s, {{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}}},
        {"LF y líneas vacías", u"a,b\n\n\nc,d\n"_s, {{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}}},
        {"línea de puros separadores", u"a\n,,\nb"_s, {{u"a"_s}, {u"b"_s}}},
        {"línea de blancos se queda", u"a\n  \n"_s, {{u"a"_s}, {u"  "_s}}},
        {"filas de distinto largo", u"a,b,c\nd\n"_s, {{u"a"_s, u"b"_s, u"c"_s}, {u"d"_s}}},
        {"celda vacía al final", u"a,\n"_s, {{u"a"_s, QString()}}},
        {"comillas sin cerrar llegan al final", u"a,\"b\nc"_s, {{u"a"_s, u"b\nc"_s}}},
        {"salto de línea entre comillas", u"\"uno\r\ndos\",x\n"_s, {{u"uno\r\ndos"_s, u"x"_s}}},
        {"marca de orden de bytes", u"\uFEFFa;b"_s, {{u"a"_s, u"b"_s}}},
        {"texto vacío", QString(), {}},
        {"solo la marca de orden de bytes", u"\uFEFF"_s, {}},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(leerCsv(c.texto), c.filas) << c.nombre;
    }
}

TEST(TextoUtf8, AceptaUtf8YRechazaOtrasCodificacionesCompletas) {
    EXPECT_EQ(textoUtf8(QByteArray("\xEF\xBB\xBFnombre,precio\nJam\xC3\xB3n,10")), u"nombre,precio\nJamón,10"_s);
    const QString mensaje = u"El archivo no está en UTF-8: guárdalo como CSV UTF-8 e inténtalo de nuevo"_s;
    // The UTF-16 sample gives its length, 5, because it holds a zero byte: built from the bare
    // literal it would end after the "n".
    for (const QByteArray& malo : {QByteArray("nombre,precio\nJam\xF3n,10"), // Latin-1
                                   QByteArray("Caf\xC3"),                    // cut inside a character
                                   QByteArray("\xFF\xFEn\0o", 5)}) {         // UTF-16
        try {
            // The result is dropped on purpose: returning at all is the failure, reported with the
            // bytes in hexadecimal.
            textoUtf8(malo);
            ADD_FAILURE() << "aceptó " << malo.toHex().constData();
        } catch (const ErrorFormato& e) {
            EXPECT_EQ(e.mensaje(), mensaje);
        }
    }
}

TEST(DescomprimirGzip, DevuelveLosBytesYRechazaDatosDanados) {
    QByteArray grande;
    // Each line has at least 22 bytes, so the text passes 440,000 bytes and the round trip covers
    // far more than a few short lines.
    for (int i = 0; i < 20000; ++i) {
        grande += "750100000" + QByteArray::number(i) + ",Producto " + QByteArray::number(i * 7) + "\n";
    }
    const QByteArray gz = comprimirGzip(grande);
    EXPECT_EQ(descomprimirGzip(gz), grande);
    // Two members one after the other are one file.
    EXPECT_EQ(descomprimirGzip(comprimirGzip("uno,") + comprimirGzip("dos")), QByteArray("uno,dos"));

    // Writing to the copy detaches it, so gz stays intact for the truncated sample below.
    QByteArray alterado = gz;
    // XOR with a non-zero value changes the byte whatever it was, so the sample can never equal
    // the good one.
    alterado[alterado.size() / 2] = static_cast<char>(alterado[alterado.size() / 2] ^ 0x55);
    // Dropping 10 bytes removes the 8-byte gzip trailer (checksum and length) and the last 2 bytes
    // before it. Empty input is refused too, not taken as an empty file.
    for (const QByteArray& malo : {gz.left(gz.size() - 10), alterado, QByteArray("codigo,nombre\n"), QByteArray()}) {
        EXPECT_THROW(descomprimirGzip(malo), ErrorFormato);
    }
}
