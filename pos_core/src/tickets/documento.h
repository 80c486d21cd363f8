#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

// A ticket is first built as a printer-independent document (what to print, not how) and then laid out for one
// paper width: as plain text here, as printer bytes in escpos.h. Both writers break lines with the same partirTexto
// and unirColumnas, so the screen shows exactly the lines the printer prints. Lengths are UTF-16 code units.
namespace pos {

// The paper width: 58 mm holds 32 characters a line, 80 mm holds 48.
enum class AnchoPapel { mm58, mm80 };

int caracteres(AnchoPapel papel);
// The stored code: "58" or "80".
QString codigo(AnchoPapel papel);
// "58" gives 58 mm; every other text, and none, 80 mm.
AnchoPapel anchoPapelDesdeCodigo(const std::optional<QString>& codigo);

// The index of each value is also the argument of the printer's alignment command.
enum class Alineacion { izquierda = 0, centro = 1, derecha = 2 };

// Control characters inside the texts of an element would be laid out as characters and could reach the printer
// as commands: an element keeps "\n" (a line break where the element allows one, "\r\n" counting as one) and turns
// every other control character into a space. Invisible format characters (bidi overrides, zero-width spaces) are
// dropped, so the text form and the printer's lay out the same visible characters.

// A paragraph that wraps at the paper width; "\n" breaks it.
class Texto {
public:
    explicit Texto(const QString& texto, Alineacion alineacion = Alineacion::izquierda, bool negrita = false,
                   bool grande = false);

    const QString& texto() const { return m_texto; }
    Alineacion alineacion() const { return m_alineacion; }
    bool negrita() const { return m_negrita; }
    bool grande() const { return m_grande; }

private:
    QString m_texto;
    Alineacion m_alineacion;
    bool m_negrita;
    bool m_grande;
};

// A label with a value flush right (a line's amount, a total). The right text never wraps; it holds no line break.
class Columnas {
public:
    Columnas(const QString& izquierda, const QString& derecha, bool negrita = false, bool grande = false);

    const QString& izquierda() const { return m_izquierda; }
    const QString& derecha() const { return m_derecha; }
    bool negrita() const { return m_negrita; }
    bool grande() const { return m_grande; }

private:
    QString m_izquierda;
    QString m_derecha;
    bool m_negrita;
    bool m_grande;
};

// One full-width line of "-".
struct Separador {};

// That many empty lines.
struct Espacio {
    int lineas = 0;
};

using ElementoTicket = std::variant<Texto, Columnas, Separador, Espacio>;

// The ordered elements of one ticket. Once built it is not changed and can be laid out at any paper width.
struct DocumentoTicket {
    std::vector<ElementoTicket> elementos;

    void agregar(ElementoTicket elemento) { elementos.push_back(std::move(elemento)); }
};

// The lines of a text at `ancho` characters (at least 1): "\n" splits source lines; a short indentation (at least
// 1 and below half the width) is kept on every wrapped line, a longer one is dropped; words longer than the width
// are cut.
QStringList partirTexto(const QString& texto, int ancho);

// The left text wrapped so that the right text ends the last line at the right edge, after at least one space;
// when the right text leaves no room, the left text comes first and the right text follows on a line of its own.
QStringList unirColumnas(const QString& izquierda, const QString& derecha, int ancho);

// The document as plain text at the paper's characters a line, every line followed by "\n". Bold and double height
// do not change the text layout.
QString generarTexto(const DocumentoTicket& documento, AnchoPapel papel);

} // namespace pos
