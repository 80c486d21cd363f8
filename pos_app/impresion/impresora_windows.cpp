/*
 * Sends a ticket to an installed printer's queue and turns the outcome into either a normal return
 * or an ErrorImpresion with a sentence for the user. The bytes are copied into the vector that
 * cola::enviarRaw takes, and its result goes straight to comprobarTrabajo, which throws for each
 * listed kind of failure.
 */
#include "impresion/impresora_windows.h"

namespace pos::app {

void comprobarTrabajo(const QString& nombre, const cola::ResultadoTrabajo& r) {
    const QString entreComillas = QLatin1Char('"') + nombre + QLatin1Char('"');
    switch (r.fallo) {
    case cola::Fallo::ninguno:
        return;
    // The only failure whose message includes r.codigo.
    case cola::Fallo::abrir:
        throw ErrorImpresion(QStringLiteral("no se encontró la impresora ") + entreComillas +
                             QStringLiteral(" (error ") + QString::number(r.codigo) + QLatin1Char(')'));
    case cola::Fallo::iniciar:
        throw ErrorImpresion(entreComillas + QStringLiteral(" no aceptó el trabajo"));
    case cola::Fallo::incompleto:
        throw ErrorImpresion(entreComillas + QStringLiteral(" no recibió el ticket completo"));
    }
}

void ImpresoraWindows::enviar(const QByteArray& bytes) {
    const std::vector<unsigned char> datos(bytes.begin(), bytes.end());
    comprobarTrabajo(m_nombre, cola::enviarRaw(m_nombre.toStdWString(), datos));
}

QStringList ImpresoraWindows::instaladas() {
    QStringList r;
    try {
        for (const auto& nombre : cola::instaladas()) {
            r << QString::fromStdWString(nombre);
        }
    } catch (...) {
        // Names already collected are dropped too, so a failure midway gives an empty list, not a
        // partial one.
        return {};
    }
    return r;
}

} // namespace pos::app
