#pragma once

#include "tickets/documento.h"

#include <QByteArray>
#include <QString>

// The byte stream of an ESC/POS thermal receipt printer: the same lines as the text layout, each with its style,
// an optional drawer pulse at the start and a partial cut at the end. Nothing is read back from the printer.
namespace pos {

// The style commands, three bytes each.
struct EscPos {
    // ESC a n: 0 left, 1 centre, 2 right.
    static QByteArray alinear(Alineacion alineacion);
    // ESC E n.
    static QByteArray negrita(bool activo);
    // GS ! n: double height, normal width.
    static QByteArray dobleAltura(bool activo);
};

// The ticket's bytes: initialise, code page 850 when `acentos`, the drawer pulse when `abrirCajon`, every line with
// its style, then the style reset and the feed-and-cut.
QByteArray generarEscPos(const DocumentoTicket& documento, AnchoPapel papel, bool acentos, bool abrirCajon = false);

// The printer's bytes of a text: printable ASCII as is, the 18 accented and Spanish signs in code page 850 (or their
// plain letter when `acentos` is false), dashes, curly quotes, guillemets and the no-break space as their look-alike,
// "?" for every other UTF-16 code unit.
QByteArray codificar(const QString& texto, bool acentos);

// Initialise and pulse the drawer, without paper or cut.
QByteArray comandoAbrirCajon();

} // namespace pos
