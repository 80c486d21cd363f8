#include "widgets/detector_escaneo.h"

namespace pos::app {

namespace {

// What is left of a code a window change cut short is a scan's with at least this many digits: with the key that ends
// them, more keys at a scanner's pace than a person ever types in a row.
constexpr qsizetype kDigitosTrasCambioDeVentana = 4;

} // namespace

bool esCodigoEscaneado(const QString& texto) {
    const QString limpio = texto.trimmed();
    if (limpio.size() < 8 || limpio.size() > 14) {
        return false;
    }
    for (const QChar c : limpio) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

bool alRitmoDeEscaner(std::span<const quint64> tiempos) {
    if (tiempos.size() < 2) {
        return false;
    }
    int largas = 0;
    for (std::size_t i = 1; i < tiempos.size(); ++i) {
        if (tiempos[i] < tiempos[i - 1] || tiempos[i] - tiempos[i - 1] > kPausaMaximaReenvio) {
            return false;
        }
        if (tiempos[i] - tiempos[i - 1] > kPausaMaximaEscaner) {
            ++largas;
        }
    }
    const quint64 pausas = tiempos.size() - 1;
    return largas <= 1 && tiempos.back() - tiempos.front() <= kPausaMaximaEscaner * pausas;
}

bool RafagaDigitos::anotar(const TeclaEscaneo& tecla) {
    if (tecla.repetida) {
        olvidar(); // a key held down is a person's
        return false;
    }
    if (tecla.esDigito()) {
        // A digit that came longer than a resend's pause after the one before starts the row again: whatever a person
        // typed before is never part of a scan.
        const quint64 ahora = tecla.tiempo;
        const bool nueva =
            m_tiempos.empty() || ahora < m_tiempos.back() || ahora - m_tiempos.back() > kPausaMaximaReenvio;
        if (nueva) {
            olvidar();
        }
        m_digitos += tecla.digito;
        m_tiempos.push_back(ahora);
        return nueva;
    }
    if (!tecla.modificador) {
        olvidar(); // anything else (a letter, an arrow, a deletion, an undo, Enter) ends the row
    }
    return false;
}

void RafagaDigitos::olvidar() {
    m_digitos.clear();
    m_tiempos.clear();
}

bool RafagaDigitos::alRitmoCon(quint64 fin) const {
    std::vector<quint64> tiempos = m_tiempos;
    tiempos.push_back(fin);
    return alRitmoDeEscaner(tiempos);
}

bool RafagaDigitos::puedeSerEscaneo() const {
    if (m_digitos.size() > 14) {
        return false;
    }
    int largas = 0;
    for (std::size_t i = 1; i < m_tiempos.size(); ++i) {
        if (m_tiempos[i] - m_tiempos[i - 1] > kPausaMaximaEscaner) {
            ++largas;
        }
    }
    return largas <= 1;
}

RespuestaEscaneo DetectorEscaneo::tecla(const TeclaEscaneo& tecla) {
    using Accion = RespuestaEscaneo::Accion;
    RespuestaEscaneo r;
    // The key right after the one that ended a scan: a scanner's second end key, when it is one. A keyboard reports a
    // key pressed again at its next poll at the soonest: a key with the same time as the one before it (or none) is
    // no scanner's.
    if (m_hayFin && !tecla.modificador) {
        m_hayFin = false;
        if (tecla.sufijo && tecla.tiempo > m_fin && tecla.tiempo - m_fin <= kPausaMaximaReenvio) {
            r.accion = Accion::descartar;
            return r;
        }
    }
    // A window that opens under a scan may lose some of its keys (those typed before it has the keyboard): what is
    // left of a code is a scan's still, when it came at a scanner's pace across the change of window.
    const QString& digitos = m_rafaga.digitos();
    const bool esCodigo = esCodigoEscaneado(digitos) || (m_partida && digitos.size() >= kDigitosTrasCambioDeVentana);
    if (tecla.fin && esCodigo && m_rafaga.alRitmoCon(tecla.tiempo)) {
        r.accion = Accion::escaneo;
        r.codigo = digitos;
        r.partido = m_partida;
        m_rafaga.olvidar();
        m_fin = tecla.tiempo;
        m_hayFin = true;
        // The digits held back were the code's: the control never gets them.
        m_retenidas = 0;
        return r;
    }
    const bool digito = tecla.esDigito();
    const quintptr ventanaAntes = m_conVentana ? m_ventana : 0;
    m_conVentana = digito;
    m_ventana = tecla.ventana;
    r.empieza = m_rafaga.anotar(tecla);
    if (r.empieza || !digito) {
        m_partida = false;
    } else if (ventanaAntes && ventanaAntes != tecla.ventana) {
        m_partida = true;
    }
    // What was held back goes to its control, before this key, once it can no longer be a scan's.
    if (m_retenidas > 0 && ((!digito && !tecla.modificador) ||
                            (digito && (r.empieza || tecla.control != m_retenidasEn)) || !m_rafaga.puedeSerEscaneo())) {
        r.soltar = true;
        m_retenidas = 0;
    }
    if (digito && tecla.actuaConDigito && m_rafaga.puedeSerEscaneo()) {
        m_retenidasEn = tecla.control;
        ++m_retenidas;
        r.accion = Accion::retener;
    }
    return r;
}

void DetectorEscaneo::tapada(const TeclaEscaneo& tecla) {
    if (!tecla.esDigito()) {
        return;
    }
    m_conVentana = true;
    m_ventana = tecla.ventana;
    if (m_rafaga.anotar(tecla)) {
        m_partida = false;
    }
}

RespuestaSilencio DetectorEscaneo::silencio() {
    RespuestaSilencio r;
    // Digits that make a code at a scanner's pace were a scan with no key after it (a scanner set so); anything else
    // held back was a person's.
    const QString& digitos = m_rafaga.digitos();
    if (!esCodigoEscaneado(digitos) || !m_rafaga.alRitmo()) {
        r.soltar = m_retenidas > 0;
        m_retenidas = 0;
        return r;
    }
    r.escaneo = true;
    r.codigo = digitos;
    r.partido = m_partida;
    m_retenidas = 0;
    m_rafaga.olvidar();
    return r;
}

RespuestaEscaneo DetectorEscaneo::probar(const TeclaEscaneo& tecla) const {
    DetectorEscaneo copia = *this;
    return copia.tecla(tecla);
}

void DetectorEscaneo::ventanaCerrada() {
    if (m_conVentana) {
        m_rafaga.olvidar();
    }
    m_ventana = 0;
}

} // namespace pos::app
