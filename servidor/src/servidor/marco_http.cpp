#include "servidor/marco_http.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

namespace pos::servidor {

namespace {

// A line of a chunked body's framing (a chunk's size with its extensions, a trailer) is never longer.
constexpr std::size_t kLineaTrozoMaxima = 1024;

char minuscula(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool iguales(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return minuscula(x) == minuscula(y); });
}

// A name of a field or of a coding: letters, digits and the few signs HTTP allows.
bool esToken(std::string_view s) {
    constexpr std::string_view kSignos = "!#$%&'*+-.^_`|~";
    return !s.empty() && std::all_of(s.begin(), s.end(), [&](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               kSignos.find(c) != std::string_view::npos;
    });
}

// A byte that may stand inside a line of a head or of a chunk's framing: no control character but the tab.
bool deLinea(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == '\t' || (u >= 0x20 && u != 0x7f);
}

int valorHex(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char m = minuscula(c);
    return m >= 'a' && m <= 'f' ? m - 'a' + 10 : -1;
}

std::string_view sinEspacios(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) {
        v.remove_prefix(1);
    }
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) {
        v.remove_suffix(1);
    }
    return v;
}

// The elements of a field's value that is a list ("a, b,c"), each without the blanks around it.
std::vector<std::string_view> elementos(std::string_view valor) {
    std::vector<std::string_view> r;
    for (;;) {
        const std::size_t coma = valor.find(',');
        r.push_back(sinEspacios(valor.substr(0, coma)));
        if (coma == std::string_view::npos) {
            return r;
        }
        valor.remove_prefix(coma + 1);
    }
}

// A field line "Name: value": false when it is none (no colon, a name that is not a token, which a space before the
// colon or a line folded from the one before makes).
bool partirCampo(std::string_view linea, std::string_view& nombre, std::string_view& valor) {
    const std::size_t dosPuntos = linea.find(':');
    if (dosPuntos == std::string_view::npos) {
        return false;
    }
    nombre = linea.substr(0, dosPuntos);
    valor = sinEspacios(linea.substr(dosPuntos + 1));
    return esToken(nombre);
}

// The fields the connections answer for, which the library must not see.
bool deMarco(std::string_view nombre) {
    return iguales(nombre, "Content-Length") || iguales(nombre, "Transfer-Encoding") || iguales(nombre, "Expect") ||
           iguales(nombre, "Connection");
}

enum class Linea { falta, lista, mala };

// The line from `desde`, without its CRLF, and where the next one starts. Bad when it does not end in CRLF or holds
// a control character.
Linea siguienteLinea(std::string_view datos, std::size_t desde, std::string_view& linea, std::size_t& siguiente) {
    const std::size_t salto = datos.find('\n', desde);
    if (salto == std::string_view::npos) {
        return Linea::falta;
    }
    if (salto == desde || datos[salto - 1] != '\r') {
        return Linea::mala;
    }
    linea = datos.substr(desde, salto - 1 - desde);
    siguiente = salto + 1;
    return std::all_of(linea.begin(), linea.end(), deLinea) ? Linea::lista : Linea::mala;
}

} // namespace

MarcoHttp::MarcoHttp(LimitesMarco limites) : m_limites(limites) {}

void MarcoHttp::reiniciar() {
    *this = MarcoHttp(m_limites);
}

void MarcoHttp::rechazar(int estado) {
    m_fase = Fase::rechazada;
    m_rechazo = estado;
    m_continuar = false;
    m_cierra = true;
}

MarcoHttp::Paso MarcoHttp::avanzar(std::string_view datos) {
    bool cabeceraAhora = false;
    if (m_fase == Fase::cabecera) {
        if (!leerCabecera(datos)) {
            return Paso::falta;
        }
        cabeceraAhora = true;
    }
    leerCuerpo(datos);
    switch (m_fase) {
    case Fase::completa:
        return Paso::completa;
    case Fase::rechazada:
        return Paso::rechazada;
    default:
        return cabeceraAhora ? Paso::cuerpo : Paso::falta;
    }
}

// True once the head is done with: whole, or refused.
bool MarcoHttp::leerCabecera(std::string_view datos) {
    for (;;) {
        std::string_view linea;
        std::size_t siguiente = 0;
        // A line past its cap: a request line the library would answer 414, a field it would not read.
        const int deMas = m_lineaDePeticion ? 431 : 414;
        switch (siguienteLinea(datos, m_pos, linea, siguiente)) {
        case Linea::falta:
            if (datos.size() > m_limites.cabeceraMaxima) {
                rechazar(431);
                return true;
            }
            if (datos.size() - m_pos > m_limites.lineaMaxima) {
                rechazar(deMas);
                return true;
            }
            return false;
        case Linea::mala:
            rechazar(400);
            return true;
        case Linea::lista:
            break;
        }
        if (siguiente > m_limites.cabeceraMaxima) {
            rechazar(431);
            return true;
        }
        const bool larga = siguiente - m_pos > m_limites.lineaMaxima;
        const std::size_t inicio = m_pos;
        m_pos = siguiente;
        if (!m_lineaDePeticion) {
            if (linea.empty()) {
                continue; // an empty line before a request (some clients end a body with one more)
            }
            m_lineaDePeticion = true;
            m_inicioPeticion = inicio;
            const bool leida = lineaDePeticion(linea);
            if (larga || !leida) {
                rechazar(larga ? deMas : 400);
                return true;
            }
            continue;
        }
        if (larga) {
            rechazar(deMas);
            return true;
        }
        if (linea.empty()) {
            m_finCabecera = m_pos;
            decidirCuerpo();
            return true;
        }
        if (!campo(linea)) {
            rechazar(400);
            return true;
        }
    }
}

// Takes the method and the path (for the log, as far as they can be read) and the version; false when the line is not
// "method target version" with one space between each, or its version is not HTTP/1.1 or HTTP/1.0.
bool MarcoHttp::lineaDePeticion(std::string_view linea) {
    const std::size_t espacio = linea.find(' ');
    m_metodo = std::string(linea.substr(0, espacio));
    if (espacio == std::string_view::npos) {
        return false;
    }
    const std::size_t otro = linea.find(' ', espacio + 1);
    const std::string_view destino = linea.substr(espacio + 1, otro - espacio - 1);
    m_ruta = std::string(destino.substr(0, destino.find('?')));
    if (otro == std::string_view::npos) {
        return false;
    }
    const std::string_view version = linea.substr(otro + 1);
    m_http10 = version == "HTTP/1.0";
    return esToken(m_metodo) && !destino.empty() && destino.find('\t') == std::string_view::npos &&
           (version == "HTTP/1.1" || m_http10);
}

// Takes what a field of the head says of the body and of the connection; false when the line is no field.
bool MarcoHttp::campo(std::string_view linea) {
    std::string_view nombre;
    std::string_view valor;
    if (!partirCampo(linea, nombre, valor)) {
        return false;
    }
    if (iguales(nombre, "Content-Length")) {
        std::uint64_t n = 0;
        bool enorme = false;
        if (valor.empty() || !std::all_of(valor.begin(), valor.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            m_largoInvalido = true;
        } else {
            enorme = std::from_chars(valor.data(), valor.data() + valor.size(), n).ec != std::errc();
        }
        if (m_largos > 0 && (n != m_largo || enorme != m_largoEnorme)) {
            m_largoInvalido = true;
        }
        m_largo = n;
        m_largoEnorme = enorme;
        ++m_largos;
    } else if (iguales(nombre, "Transfer-Encoding")) {
        if (m_codificado) {
            m_codificaciones += ',';
        }
        m_codificaciones += valor;
        m_codificado = true;
    } else if (iguales(nombre, "Expect")) {
        m_pideContinuar = m_pideContinuar || iguales(valor, "100-continue");
    } else if (iguales(nombre, "Connection")) {
        for (const std::string_view opcion : elementos(valor)) {
            m_pideCerrar = m_pideCerrar || iguales(opcion, "close");
            m_pideMantener = m_pideMantener || iguales(opcion, "keep-alive");
        }
    }
    return true;
}

void MarcoHttp::decidirCuerpo() {
    m_cierra = m_pideCerrar || (m_http10 && !m_pideMantener);
    if (m_codificado) {
        if (m_largos > 0 || m_http10) {
            // Two ways to tell the end, which readers would pick differently; or a coding that HTTP/1.0 does not
            // have, which a reader of that version would not take as the end.
            return rechazar(400);
        }
        // The codings in the order they were applied: chunked must be the last, and only once.
        const std::vector<std::string_view> codificaciones = elementos(m_codificaciones);
        const auto trozos = [](std::string_view c) { return iguales(c, "chunked"); };
        if (!std::all_of(codificaciones.begin(), codificaciones.end(), esToken) || !trozos(codificaciones.back()) ||
            std::count_if(codificaciones.begin(), codificaciones.end(), trozos) > 1) {
            return rechazar(400);
        }
        if (codificaciones.size() > 1) {
            return rechazar(501); // a body compressed on its way: not read here
        }
        m_trozos = true;
        m_fase = Fase::tamano;
    } else if (m_largos > 0) {
        if (m_largoInvalido) {
            return rechazar(400);
        }
        if (m_largoEnorme || m_largo > m_limites.cuerpoMaximo) {
            return rechazar(413);
        }
        m_fase = Fase::largo;
    } else {
        m_fase = Fase::largo; // no body: a length of 0
    }
    m_continuar = m_pideContinuar && (m_trozos || m_largo > 0);
}

void MarcoHttp::leerCuerpo(std::string_view datos) {
    for (;;) {
        switch (m_fase) {
        case Fase::largo:
            if (datos.size() - m_finCabecera >= m_largo) {
                m_fin = m_finCabecera + static_cast<std::size_t>(m_largo);
                m_fase = Fase::completa;
            }
            return;
        case Fase::tamano:
        case Fase::cola: {
            std::string_view linea;
            std::size_t siguiente = 0;
            const Linea leida = siguienteLinea(datos, m_pos, linea, siguiente);
            if (leida == Linea::falta) {
                if (datos.size() - m_pos > kLineaTrozoMaxima) {
                    rechazar(400);
                }
                return;
            }
            if (leida == Linea::mala || siguiente - m_pos > kLineaTrozoMaxima) {
                return rechazar(400);
            }
            m_pos = siguiente;
            if (m_pos - m_finCabecera - m_decodificado > m_limites.marcoDeTrozosMaximo) {
                return rechazar(413); // chunks so small, or trailers so many, that their framing alone is too much
            }
            if (m_fase == Fase::tamano) {
                tamano(linea);
                continue;
            }
            if (linea.empty()) {
                m_fin = m_pos;
                m_fase = Fase::completa;
                return;
            }
            std::string_view nombre;
            std::string_view valor;
            if (!partirCampo(linea, nombre, valor)) {
                return rechazar(400); // a trailer that is no field
            }
            continue;
        }
        case Fase::datos: {
            const std::size_t hay = datos.size() - m_pos;
            if (hay == 0) {
                return;
            }
            const auto k = static_cast<std::size_t>(std::min<std::uint64_t>(hay, m_resta));
            m_pos += k;
            m_resta -= k;
            if (m_resta == 0) {
                m_fase = Fase::finDatos;
            }
            continue;
        }
        case Fase::finDatos:
            if (datos.size() - m_pos < 2) {
                if (datos.size() > m_pos && datos[m_pos] != '\r') {
                    rechazar(400);
                }
                return;
            }
            if (datos.substr(m_pos, 2) != "\r\n") {
                return rechazar(400); // a chunk longer than it said
            }
            m_pos += 2;
            m_fase = Fase::tamano;
            continue;
        default:
            return;
        }
    }
}

// A chunk's size line: hex digits, then nothing or extensions after a ";".
void MarcoHttp::tamano(std::string_view linea) {
    std::size_t i = 0;
    std::uint64_t n = 0;
    bool enorme = false;
    for (; i < linea.size() && valorHex(linea[i]) >= 0; ++i) {
        if (n > (UINT64_MAX >> 4)) {
            enorme = true;
        } else {
            n = n * 16 + static_cast<std::uint64_t>(valorHex(linea[i]));
        }
    }
    std::size_t j = i;
    while (j < linea.size() && (linea[j] == ' ' || linea[j] == '\t')) {
        ++j;
    }
    if (i == 0 || (j < linea.size() ? linea[j] != ';' : j > i)) {
        return rechazar(400); // no size, a sign, "0x", a space, or something else after the size
    }
    // Refused at once when the chunk cannot fit: no need to wait for bytes that would be refused.
    if (enorme || n > m_limites.cuerpoMaximo - m_decodificado) {
        return rechazar(413);
    }
    m_resta = n;
    m_decodificado += n;
    m_fase = n == 0 ? Fase::cola : Fase::datos;
}

std::size_t MarcoHttp::reescribir(std::string& entrada, std::size_t inicio) const {
    const std::string_view datos(entrada.data() + inicio, m_fin);
    std::string cabecera;
    cabecera.reserve(m_finCabecera - m_inicioPeticion + 32);
    // The request line and every field but those of the body's framing, as they came.
    for (std::size_t pos = m_inicioPeticion; pos + 2 < m_finCabecera;) {
        const std::size_t siguiente = datos.find("\r\n", pos) + 2;
        const std::string_view linea = datos.substr(pos, siguiente - pos);
        std::string_view nombre;
        std::string_view valor;
        if (pos == m_inicioPeticion || !partirCampo(linea.substr(0, linea.size() - 2), nombre, valor) ||
            !deMarco(nombre)) {
            cabecera += linea;
        }
        pos = siguiente;
    }
    const std::uint64_t cuerpo = m_trozos ? m_decodificado : m_largo;
    if (m_trozos || m_largos > 0) {
        cabecera += "Content-Length: " + std::to_string(cuerpo) + "\r\n";
    }
    // The library reads these two spellings only.
    if (m_cierra) {
        cabecera += "Connection: close\r\n";
    } else if (m_http10) {
        cabecera += "Connection: Keep-Alive\r\n";
    }
    cabecera += "\r\n";
    if (m_trozos) {
        // The chunks' data, moved together in place right after the head; the framing goes.
        char* base = entrada.data() + inicio;
        std::size_t lee = m_finCabecera;
        std::size_t escribe = m_finCabecera;
        for (;;) {
            std::size_t n = 0;
            for (; valorHex(datos[lee]) >= 0; ++lee) {
                n = n * 16 + static_cast<std::size_t>(valorHex(datos[lee]));
            }
            lee = datos.find('\n', lee) + 1;
            if (n == 0) {
                break;
            }
            std::memmove(base + escribe, base + lee, n);
            escribe += n;
            lee += n + 2;
        }
        entrada.erase(inicio + escribe, m_fin - escribe);
    }
    entrada.replace(inicio, m_finCabecera, cabecera);
    return cabecera.size() + static_cast<std::size_t>(cuerpo);
}

std::string respuestaDeRechazo(int estado, std::string_view cuerpoJson) {
    const char* frase = estado == 413   ? "Payload Too Large"
                        : estado == 414 ? "URI Too Long"
                        : estado == 431 ? "Request Header Fields Too Large"
                        : estado == 501 ? "Not Implemented"
                                        : "Bad Request";
    std::string r = "HTTP/1.1 " + std::to_string(estado) + " " + frase + "\r\n";
    if (!cuerpoJson.empty()) {
        r += "Content-Type: application/json\r\n";
    }
    r += "Connection: close\r\nContent-Length: " + std::to_string(cuerpoJson.size()) + "\r\n\r\n";
    r += cuerpoJson;
    return r;
}

} // namespace pos::servidor
