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

void DigitosEnBoton::anotar(const TeclaEscaneo& tecla) {
    if (tecla.modificador) {
        return; // a scanner may press Shift in the middle of a code
    }
    if (!tecla.esDigito() || (!tecla.boton && tecla.control != 0)) {
        olvidar();
        return;
    }
    // A digit that went nowhere (typed before the window in front had the keyboard) has no control: the run goes on
    // on the button the next digits land on.
    const bool sigue = !m_digitos.isEmpty() && !m_dicho &&
                       (m_control == 0 || tecla.control == 0 || tecla.control == m_control) &&
                       tecla.tiempo >= m_ultima && tecla.tiempo - m_ultima <= kPausaMaximaMaquinaOcupada;
    if (!sigue) {
        olvidar();
    }
    m_control = tecla.control;
    m_digitos += tecla.digito;
    m_ultima = tecla.tiempo;
}

bool DigitosEnBoton::terminaCon(const TeclaEscaneo& fin) const {
    return !m_digitos.isEmpty() && fin.fin && fin.boton && fin.control == m_control && fin.tiempo >= m_ultima &&
           fin.tiempo - m_ultima <= kPausaMaximaMaquinaOcupada;
}

RespuestaEscaneo DetectorEscaneo::tecla(const TeclaEscaneo& tecla) {
    using Accion = RespuestaEscaneo::Accion;
    m_miradasTardias = 0;
    RespuestaEscaneo r = juzgar(tecla);
    if (r.accion == Accion::descartar) {
        return r;
    }
    // The hold ends one resend's pause after the last digit, if no key came by then: only digits are held.
    if (r.accion == Accion::escaneo || (!tecla.esDigito() && !tecla.modificador)) {
        r.noMirar = true;
    } else if (tecla.esDigito()) {
        r.mirarEn = static_cast<int>(kPausaMaximaReenvio);
    }
    return r;
}

RespuestaEscaneo DetectorEscaneo::juzgar(const TeclaEscaneo& tecla) {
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
        m_enBoton.olvidar();
        return r;
    }
    // A code on a button at a busy machine's pace: the key that ends it presses nothing. Or the end key of a scan said
    // at its silence, come late: it goes nowhere, the scan was said.
    if (m_enBoton.terminaCon(tecla) && (m_enBoton.yaDicho() || esCodigoEscaneado(m_enBoton.digitos()))) {
        r.accion = m_enBoton.yaDicho() ? Accion::descartar : Accion::escaneo;
        r.codigo = m_enBoton.yaDicho() ? QString() : m_enBoton.digitos();
        m_enBoton.olvidar();
        m_rafaga.olvidar();
        m_partida = false;
        m_conVentana = false;
        m_retenidas = 0;
        m_fin = tecla.tiempo;
        m_hayFin = true;
        return r;
    }
    m_enBoton.anotar(tecla);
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

RespuestaEscaneo DetectorEscaneo::tapada(const TeclaEscaneo& tecla) {
    RespuestaEscaneo r;
    if (!tecla.esDigito()) {
        return r;
    }
    m_miradasTardias = 0;
    m_conVentana = true;
    m_ventana = tecla.ventana;
    if (m_rafaga.anotar(tecla)) {
        m_partida = false;
    }
    TeclaEscaneo sinControl = tecla;
    sinControl.control = 0;
    m_enBoton.anotar(sinControl);
    r.mirarEn = static_cast<int>(kPausaMaximaReenvio);
    return r;
}

RespuestaSilencio DetectorEscaneo::silencio(quint64 retraso) {
    RespuestaSilencio r;
    // The timer rang late: the keys that came meanwhile may not have been read yet. They are first.
    if (retraso > kRetrasoDeHiloOcupado && m_miradasTardias < kMiradasTardiasMaximas) {
        ++m_miradasTardias;
        r.mirarOtraVezEn = kOtraMirada;
        return r;
    }
    m_miradasTardias = 0;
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
    // On a button the end key may still come, late: it is this scan's.
    if (!m_enBoton.digitos().isEmpty() && r.codigo.endsWith(m_enBoton.digitos())) {
        m_enBoton.dicho();
    } else {
        m_enBoton.olvidar();
    }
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
