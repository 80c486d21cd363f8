#include "tickets/documento.h"
#include "tickets/escpos.h"

#include <gtest/gtest.h>

using namespace pos;

namespace {

QStringList lineas(std::initializer_list<const char*> textos) {
    QStringList r;
    for (const char* t : textos) {
        r << QString::fromUtf8(t);
    }
    return r;
}

QString n(int veces, char c) {
    return QString(veces, QLatin1Char(c));
}

QByteArray hex(const char* texto) {
    return QByteArray::fromHex(texto);
}

DocumentoTicket documento(std::vector<ElementoTicket> elementos) {
    return DocumentoTicket{std::move(elementos)};
}

} // namespace

TEST(PartirTexto, ReglasDeCorte) {
    const QString palabra40 = n(40, 'x');
    struct Caso {
        QString texto;
        int ancho;
        QStringList esperado;
    };
    const std::vector<Caso> casos{
        {QString(), 32, {QString()}},
        {QStringLiteral("uno\n\ndos"), 32, lineas({"uno", "", "dos"})},
        // A long word is cut; a current line that was not empty goes first.
        {palabra40, 32, {n(32, 'x'), n(8, 'x')}},
        {QStringLiteral("hola ") + palabra40, 32, {QStringLiteral("hola"), n(32, 'x'), n(8, 'x')}},
        // A short indentation is kept on every wrapped line.
        {QStringLiteral("  aaa bbb ccc"), 8, lineas({"  aaa", "  bbb", "  ccc"})},
        // Half the width or more is dropped.
        {n(16, ' ') + QStringLiteral("texto"), 32, lineas({"texto"})},
        {n(24, ' ') + QStringLiteral("texto"), 48, lineas({"texto"})},
        {n(23, ' ') + QStringLiteral("texto"), 48, {n(23, ' ') + QStringLiteral("texto")}},
        // Two spaces survive when both words fit; the wrap happens at single spaces.
        {QStringLiteral("a  b"), 32, lineas({"a  b"})},
        {QStringLiteral("Cuarenta y dos caracteres hacen una linea larga"), 20,
         lineas({"Cuarenta y dos", "caracteres hacen una", "linea larga"})},
        // Accented letters are one unit each.
        {QStringLiteral("Jabón ñandú árbol"), 11, lineas({"Jabón ñandú", "árbol"})},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(partirTexto(c.texto, c.ancho), c.esperado) << c.texto.toStdString() << " @" << c.ancho;
    }
}

TEST(UnirColumnas, LaDerechaTerminaEnElBorde) {
    EXPECT_EQ(unirColumnas(QStringLiteral("Pollo"), QStringLiteral("$1,234.50"), 32),
              QStringList{QStringLiteral("Pollo") + n(18, ' ') + QStringLiteral("$1,234.50")});
    // The first line of a two-line label is not padded; the amount ends the second.
    EXPECT_EQ(unirColumnas(QStringLiteral("Refresco de cola sabor original retornable"), QStringLiteral("$20.00"), 32),
              (QStringList{QStringLiteral("Refresco de cola sabor"),
                           QStringLiteral("original retornable") + n(7, ' ') + QStringLiteral("$20.00")}));
    // A 30-character right text wraps the left one at width 1; 31 puts it on a line of its own.
    EXPECT_EQ(unirColumnas(QStringLiteral("ab"), n(30, '9'), 32),
              (QStringList{QStringLiteral("a"), QStringLiteral("b ") + n(30, '9')}));
    EXPECT_EQ(unirColumnas(QStringLiteral("ab"), n(31, '9'), 32),
              (QStringList{QStringLiteral("ab"), QStringLiteral(" ") + n(31, '9')}));
    EXPECT_EQ(unirColumnas(QStringLiteral("ab"), n(40, '9'), 32), (QStringList{QStringLiteral("ab"), n(40, '9')}));
}

TEST(GenerarTexto, AlineacionSeparadorYEspacio) {
    const auto d = documento({pos::Texto(QStringLiteral("Hola"), Alineacion::centro), Separador{}, Espacio{0},
                              pos::Texto(QStringLiteral("fin"), Alineacion::derecha), Espacio{2}});
    EXPECT_EQ(generarTexto(d, AnchoPapel::mm58), n(14, ' ') + QStringLiteral("Hola\n") + n(32, '-') +
                                                     QStringLiteral("\n") + n(29, ' ') + QStringLiteral("fin\n\n\n"));
    EXPECT_EQ(generarTexto(d, AnchoPapel::mm80), n(22, ' ') + QStringLiteral("Hola\n") + n(48, '-') +
                                                     QStringLiteral("\n") + n(45, ' ') + QStringLiteral("fin\n\n\n"));
    // An odd remainder leaves the extra space on the right, and trailing spaces are removed.
    EXPECT_EQ(generarTexto(documento({pos::Texto(QStringLiteral("abc   "), Alineacion::centro)}), AnchoPapel::mm58),
              n(13, ' ') + QStringLiteral("abc\n"));
}

TEST(GenerarTexto, ElMismoDocumentoCortaDistintoEnCadaPapel) {
    const auto d = documento({pos::Texto(QStringLiteral("Abarrotes y cremería La Esperanza de San Juan")),
                              Columnas(QStringLiteral("TOTAL"), QStringLiteral("$99.00"), true, true)});
    EXPECT_EQ(generarTexto(d, AnchoPapel::mm58), QStringLiteral("Abarrotes y cremería La\nEsperanza de San Juan\n"
                                                                "TOTAL") +
                                                     n(21, ' ') + QStringLiteral("$99.00\n"));
    EXPECT_EQ(generarTexto(d, AnchoPapel::mm80),
              QStringLiteral("Abarrotes y cremería La Esperanza de San Juan\nTOTAL") + n(37, ' ') +
                  QStringLiteral("$99.00\n"));
}

TEST(Elementos, LosCaracteresDeControlNoLlegan) {
    // An ESC or GS in a name would be a printer command; a tab would be laid out as one character.
    const pos::Texto t(QStringLiteral("Pan\x1B@\tdulce\r\nsegunda\x7F"));
    EXPECT_EQ(t.texto(), QStringLiteral("Pan @ dulce\nsegunda "));
    const Columnas c(QStringLiteral("a\x1D!b"), QStringLiteral("$1\n0\x9B"));
    EXPECT_EQ(c.izquierda(), QStringLiteral("a !b"));
    EXPECT_EQ(c.derecha(), QStringLiteral("$1 0 "));

    const QByteArray bytes = generarEscPos(documento({pos::Texto(QStringLiteral("\x1B\x70\x00\x19\xFA"
                                                                                "ok")),
                                                      Columnas(QStringLiteral("\x1DV"), QStringLiteral("\x1B"))}),
                                           AnchoPapel::mm58, true);
    // Only the document's own commands: initialise, code page, the styles of two lines, the reset and the cut.
    EXPECT_EQ(bytes.count('\x1B'), 1 + 1 + 2 * 2 + 2);
    EXPECT_EQ(bytes.count('\x1D'), 2 + 1 + 1);
    EXPECT_EQ(generarTexto(documento({pos::Texto(QStringLiteral("Coca\tCola"))}), AnchoPapel::mm58),
              QStringLiteral("Coca Cola\n"));
}

TEST(Elementos, LosCaracteresInvisiblesNoLleganANingunaForma) {
    // A name from another till with a right-to-left override, an isolate, zero-width spaces and joiners, a BOM:
    // on screen they would turn "Coca 0.05" into something else; the paper has no glyph for them.
    const QString nombre = QStringLiteral("Coca\u202E50.0\u202C \u2067Cola\u2069\u200B\u200C\u200D\uFEFF\u2060\u00AD");
    const auto d = documento({pos::Texto(nombre), Columnas(nombre, QStringLiteral("$1\u200F0"))});
    const QString texto = generarTexto(d, AnchoPapel::mm58);
    EXPECT_EQ(texto,
              QStringLiteral("Coca50.0 Cola\nCoca50.0 Cola") + QString(16, QLatin1Char(' ')) + QStringLiteral("$10\n"));
    for (const QChar c : texto) {
        EXPECT_NE(c.category(), QChar::Other_Format) << static_cast<int>(c.unicode());
    }
    // The printer's lines are the same, without a "?" where an invisible character was.
    const QByteArray bytes = generarEscPos(d, AnchoPapel::mm58, true);
    EXPECT_FALSE(bytes.contains('?')) << bytes.toHex(' ').toStdString();
    EXPECT_TRUE(bytes.contains("Coca50.0 Cola\n"));
}

TEST(AnchoPapel, CodigosYCaracteres) {
    EXPECT_EQ(caracteres(AnchoPapel::mm58), 32);
    EXPECT_EQ(caracteres(AnchoPapel::mm80), 48);
    EXPECT_EQ(anchoPapelDesdeCodigo(QStringLiteral("58")), AnchoPapel::mm58);
    for (const auto& otro : {std::optional<QString>(QStringLiteral("80")), std::optional<QString>(QStringLiteral("57")),
                             std::optional<QString>()}) {
        EXPECT_EQ(anchoPapelDesdeCodigo(otro), AnchoPapel::mm80);
    }
    EXPECT_EQ(codigo(AnchoPapel::mm58), QStringLiteral("58"));
    EXPECT_EQ(codigo(AnchoPapel::mm80), QStringLiteral("80"));
}

TEST(EscPos, DocumentoVacioYCajon) {
    EXPECT_EQ(generarEscPos({}, AnchoPapel::mm80, true), hex("1B40 1B7402 1B4500 1D2100 1B6100 1D564203"));
    EXPECT_EQ(generarEscPos({}, AnchoPapel::mm80, false), hex("1B40 1B4500 1D2100 1B6100 1D564203"));
    EXPECT_TRUE(generarEscPos({}, AnchoPapel::mm58, true, true).startsWith(hex("1B40 1B7402 1B700019FA 1B4500")));
    EXPECT_TRUE(generarEscPos({}, AnchoPapel::mm58, false, true).startsWith(hex("1B40 1B700019FA 1B4500")));
    EXPECT_EQ(comandoAbrirCajon(), hex("1B40 1B700019FA"));
    EXPECT_EQ(EscPos::alinear(Alineacion::derecha), hex("1B6102"));
    EXPECT_EQ(EscPos::negrita(true), hex("1B4501"));
    EXPECT_EQ(EscPos::dobleAltura(true), hex("1D2101"));
}

TEST(EscPos, CadaLineaLlevaSuEstilo) {
    const auto d =
        documento({pos::Texto(QStringLiteral("Gracias por su compra vuelva pronto"), Alineacion::centro, true),
                   Columnas(QStringLiteral("TOTAL"), QStringLiteral("$5.00"), true, true), Separador{}, Espacio{2},
                   pos::Texto(QStringLiteral("ñá"))});
    const QByteArray esperado = hex("1B40 1B7402") +
                                // The bold centred text wraps into two lines, each with its styles, not padded.
                                hex("1B6101 1B4501 1D2100") + "Gracias por su compra vuelva" + hex("0A") +
                                hex("1B6101 1B4501 1D2100") + "pronto" + hex("0A") +
                                // Columns are left-aligned; their spaces come from the layout.
                                hex("1B6100 1B4501 1D2101") + "TOTAL" + QByteArray(22, ' ') + "$5.00" + hex("0A") +
                                hex("1B6100 1B4500 1D2100") + QByteArray(32, '-') + hex("0A") + hex("0A0A") +
                                hex("1B6100 1B4500 1D2100 A4A0 0A") + hex("1B4500 1D2100 1B6100 1D564203");
    EXPECT_EQ(generarEscPos(d, AnchoPapel::mm58, true), esperado);
    // Without accents the same lines in plain letters, and no code page command.
    QByteArray sencillo = esperado;
    sencillo.remove(2, 3);
    sencillo.replace(hex("A4A0 0A"), QByteArray("na\n"));
    EXPECT_EQ(generarEscPos(d, AnchoPapel::mm58, false), sencillo);
}

TEST(Codificar, TablaDeAcentosYRespaldo) {
    const QString todos = QStringLiteral("áéíóúñÑüÜÁÉÍÓÚ¡¿°·");
    EXPECT_EQ(codificar(todos, true), hex("A0 82 A1 A2 A3 A4 A5 81 9A B5 90 D6 E0 E9 AD A8 F8 FA"));
    EXPECT_EQ(codificar(todos, false), QByteArray("aeiounNuUAEIOU!?o."));
    EXPECT_TRUE(codificar(QStringLiteral("¡Gracias por su compra!"), true).startsWith('\xAD'));
    EXPECT_TRUE(codificar(QStringLiteral("¡Gracias por su compra!"), false).startsWith('!'));
    // The euro, tabs, line breaks and characters outside the BMP (two code units) are "?".
    for (bool acentos : {true, false}) {
        EXPECT_EQ(codificar(QStringLiteral("€\t\n~ ") + QString::fromUcs4(U"😀"), acentos), QByteArray("???~ ??"));
    }
}
