/*
 * A background thread waits on the listening socket and serves one connection at a time. For each
 * HTTP request it collects the body, has `responder` parse it and build the IPP answer, and sends
 * that back on the same connection. Bytes that arrive beyond the current request wait in
 * m_pendiente for the next one. The test's thread reads the stored documents and attributes under
 * m_mutex, and the atomic m_detener ends the waiting loops. The address can be used as soon as the
 * constructor returns.
 */
#pragma once

// A print server on 127.0.0.1 that speaks just enough IPP over HTTP/1.1 for the CUPS client to find one queue,
// create a job on it and send that job's document; it keeps the documents it receives. The IPP messages are read
// and written by libcups itself, so only the HTTP framing is ours.

#include <QByteArray>
#include <QString>

#include <cups/cups.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ServidorIpp {
public:
    // `cola`: the one queue it knows; `aceptaTrabajos` false answers Create-Job with an error.
    explicit ServidorIpp(std::string cola, bool aceptaTrabajos = true)
        : m_cola(std::move(cola)), m_aceptaTrabajos(aceptaTrabajos) {
        m_escucha = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in dir{};
        dir.sin_family = AF_INET;
        dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_escucha, reinterpret_cast<sockaddr*>(&dir), sizeof dir);
        ::listen(m_escucha, 8);
        socklen_t largo = sizeof dir;
        ::getsockname(m_escucha, reinterpret_cast<sockaddr*>(&dir), &largo);
        m_puerto = ntohs(dir.sin_port);
        // Started last, because the thread uses the socket at once and the answers contain the
        // port.
        m_hilo = std::thread([this] { atender(); });
    }
    ~ServidorIpp() {
        // A waiting thread sees the flag after at most one poll period of 50 ms. The join comes
        // before the close, so the socket is not closed while the thread still polls it.
        m_detener = true;
        m_hilo.join();
        ::close(m_escucha);
    }

    QByteArray direccion() const { return "127.0.0.1:" + QByteArray::number(m_puerto); }
    std::vector<QByteArray> documentos() const {
        // Returns a copy made under the lock, so the caller can compare it while the server goes
        // on receiving.
        std::lock_guard<std::mutex> l(m_mutex);
        return m_documentos;
    }
    // "job-name" of every Create-Job and "document-format" of every Send-Document, as "name=value".
    std::vector<std::string> atributos() const {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_atributos;
    }

private:
    // A read position in the request body. Once the IPP message is parsed, `pos` is where the
    // document data begins.
    struct Lectura {
        const std::string* datos;
        size_t pos;
    };

    // Read callback for libcups: hands out at most what is left and moves the position. With 10
    // bytes left and requests of 8, it gives 8, then 2, then 0 for the end.
    static ssize_t leerIpp(void* contexto, ipp_uchar_t* bufer, size_t n) {
        auto* l = static_cast<Lectura*>(contexto);
        const size_t quedan = l->datos->size() - l->pos;
        const size_t k = std::min(n, quedan);
        std::memcpy(bufer, l->datos->data() + l->pos, k);
        l->pos += k;
        return static_cast<ssize_t>(k);
    }
    // Write callback for libcups: the string grows as needed, so each block is taken whole.
    static ssize_t escribirIpp(void* contexto, ipp_uchar_t* bufer, size_t n) {
        static_cast<std::string*>(contexto)->append(reinterpret_cast<const char*>(bufer), n);
        return static_cast<ssize_t>(n);
    }

    void atender() {
        while (!m_detener) {
            pollfd p{m_escucha, POLLIN, 0};
            // The short wait lets the loop look at m_detener even when nobody connects; accept
            // runs only once a connection is waiting.
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            const int c = ::accept(m_escucha, nullptr, nullptr);
            if (c >= 0) {
                // What is left over from the previous connection must not be read as the start of
                // this one.
                m_pendiente.clear();
                // The client may send several requests over one connection, so it is served until
                // it closes or the server stops.
                while (!m_detener && atenderPeticion(c)) {
                }
                ::close(c);
            }
        }
    }

    // Reads up to and including `fin`; false when the connection ended first.
    bool leerHasta(int c, std::string& pendiente, const std::string& fin, std::string& salida) {
        // Searches what is pending before receiving, because an earlier read may already have
        // brought the marker. The marker is removed but not returned: with "5\r\nhola" pending and
        // a line break as `fin`, the result is "5" and "hola" stays pending.
        for (;;) {
            const auto i = pendiente.find(fin);
            if (i != std::string::npos) {
                salida = pendiente.substr(0, i);
                pendiente.erase(0, i + fin.size());
                return true;
            }
            if (!recibir(c, pendiente)) {
                return false;
            }
        }
    }
    bool leerBytes(int c, std::string& pendiente, size_t n, std::string& salida) {
        // Receives only while fewer than `n` bytes are pending; a surplus stays for the next read.
        while (pendiente.size() < n) {
            if (!recibir(c, pendiente)) {
                return false;
            }
        }
        salida = pendiente.substr(0, n);
        pendiente.erase(0, n);
        return true;
    }
    // Adds whatever one recv delivers, which may be part of a line or more than one request. False
    // means the connection ended or failed, or the server is stopping.
    bool recibir(int c, std::string& pendiente) {
        while (!m_detener) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            char bufer[65536];
            const ssize_t n = ::recv(c, bufer, sizeof bufer, 0);
            if (n <= 0) {
                return false;
            }
            pendiente.append(bufer, static_cast<size_t>(n));
            return true;
        }
        return false;
    }
    // MSG_NOSIGNAL turns a write to a closed connection into an error result; otherwise SIGPIPE
    // could end the whole test program.
    static void enviar(int c, const std::string& datos) { ::send(c, datos.data(), datos.size(), MSG_NOSIGNAL); }

    // Gives a header's value in lower case without leading blanks, or an empty string if it is
    // absent. `nombre` must be in lower case, since it is compared with a lowered copy. The line
    // break before the name keeps "length" from matching inside "content-length".
    static std::string encabezado(const std::string& cabeceras, const char* nombre) {
        std::string minusculas = cabeceras;
        for (auto& ch : minusculas) {
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        const auto i = minusculas.find(std::string("\r\n") + nombre + ":");
        if (i == std::string::npos) {
            return {};
        }
        // Lowering keeps the length, so a position found in the copy is valid in the original.
        const auto inicio = cabeceras.find(':', i) + 1;
        const auto fin = cabeceras.find("\r\n", inicio);
        std::string v = cabeceras.substr(inicio, fin - inicio);
        v.erase(0, v.find_first_not_of(' '));
        for (auto& ch : v) {
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        return v;
    }

    bool atenderPeticion(int c) {
        std::string cabeceras;
        if (!leerHasta(c, m_pendiente, "\r\n\r\n", cabeceras)) {
            return false;
        }
        // leerHasta took away the line break of the last header together with the blank line;
        // encabezado needs it to find where that value ends.
        cabeceras += "\r\n";
        // A client that sends this header may hold back the body until it is told to go on, so the
        // answer must precede the reading.
        if (encabezado(cabeceras, "expect") == "100-continue") {
            enviar(c, "HTTP/1.1 100 Continue\r\n\r\n");
        }
        std::string cuerpo;
        if (encabezado(cabeceras, "transfer-encoding") == "chunked") {
            for (;;) {
                std::string linea, trozo, vacio;
                if (!leerHasta(c, m_pendiente, "\r\n", linea)) {
                    return false;
                }
                // Chunk sizes are written in hexadecimal: "1a" announces 26 bytes.
                const size_t n = std::stoul(linea, nullptr, 16);
                // Size zero ends the body. The blank line after it is taken too, so the next
                // request starts at its first byte.
                if (n == 0) {
                    leerHasta(c, m_pendiente, "\r\n", vacio);
                    break;
                }
                // The line break after the data belongs to the chunk format and must not end up in
                // the document.
                if (!leerBytes(c, m_pendiente, n, trozo) || !leerHasta(c, m_pendiente, "\r\n", vacio)) {
                    return false;
                }
                cuerpo += trozo;
            }
        } else if (const std::string largo = encabezado(cabeceras, "content-length"); !largo.empty()) {
            if (!leerBytes(c, m_pendiente, std::stoul(largo), cuerpo)) {
                return false;
            }
        }
        // Checked after the body has been read, so the connection stays in step and can carry
        // another request after the 404.
        if (cabeceras.rfind("POST ", 0) != 0) {
            enviar(c, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            return true;
        }
        std::string respuesta = responder(cuerpo);
        enviar(c, "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
                      std::to_string(respuesta.size()) + "\r\n\r\n" + respuesta);
        return true;
    }

    std::string responder(const std::string& cuerpo) {
        Lectura l{&cuerpo, 0};
        ipp_t* peticion = ippNew();
        // Stops at the end of the IPP attributes, leaving any document bytes after `l.pos` unread.
        ippReadIO(&l, leerIpp, 1, nullptr, peticion);
        const ipp_op_t op = ippGetOperation(peticion);
        // Made from the request because the answer must carry the same request number.
        ipp_t* r = ippNewResponse(peticion);
        const std::string uri = "ipp://" + direccion().toStdString() + "/printers/" + m_cola;
        ipp_attribute_t* destino = ippFindAttribute(peticion, "printer-uri", IPP_TAG_URI);
        const std::string pedido = destino ? ippGetString(destino, 0, nullptr) : std::string();
        // The URI must end in a slash plus the queue name: for "Termica", "/printers/Termica"
        // matches and "/printers/MiTermica" does not. The length test comes first, so the
        // subtraction cannot go below zero.
        const bool esLaCola = pedido.size() >= m_cola.size() + 1 &&
                              pedido.compare(pedido.size() - m_cola.size() - 1, std::string::npos, "/" + m_cola) == 0;
        auto anotar = [&](const char* nombre) {
            // The zero tag finds the attribute whatever its value type; an absent one is simply
            // not noted.
            if (ipp_attribute_t* a = ippFindAttribute(peticion, nombre, IPP_TAG_ZERO)) {
                std::lock_guard<std::mutex> g(m_mutex);
                m_atributos.push_back(std::string(nombre) + "=" + ippGetString(a, 0, nullptr));
            }
        };
        auto agregarCola = [&] {
            ippAddString(r, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, m_cola.c_str());
            ippAddString(r, IPP_TAG_PRINTER, IPP_TAG_URI, "printer-uri-supported", nullptr, uri.c_str());
            ippAddInteger(r, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
            ippAddBoolean(r, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
            ippAddInteger(r, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-type", CUPS_PRINTER_LOCAL);
        };
        switch (op) {
        // The list of printers and the default printer get the same answer, as there is one queue.
        case IPP_OP_CUPS_GET_PRINTERS:
        case IPP_OP_CUPS_GET_DEFAULT:
            agregarCola();
            break;
        case IPP_OP_GET_PRINTER_ATTRIBUTES:
            if (esLaCola) {
                agregarCola();
            } else {
                ippSetStatusCode(r, IPP_STATUS_ERROR_NOT_FOUND);
            }
            break;
        case IPP_OP_CREATE_JOB:
            // Noted before the decision, so a rejected job appears in the attributes too.
            anotar("job-name");
            if (m_aceptaTrabajos && esLaCola) {
                // Each job gets this same number; Send-Document does not check it.
                ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", 42);
                ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", IPP_JSTATE_PENDING);
            } else {
                ippSetStatusCode(r, IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS);
            }
            break;
        case IPP_OP_SEND_DOCUMENT: {
            // Must come before the lock below: `anotar` takes m_mutex itself, and locking it twice
            // in one thread would hang the server.
            anotar("document-format");
            std::lock_guard<std::mutex> g(m_mutex);
            // The rest of the body is the document: with a body of 200 bytes and a message of 150,
            // the last 50 are stored.
            m_documentos.emplace_back(cuerpo.data() + l.pos, static_cast<qsizetype>(cuerpo.size() - l.pos));
            break;
        }
        // Other operations get the answer as it was created, without printer or job attributes.
        default:
            break;
        }
        std::string salida;
        ippSetState(r, IPP_STATE_IDLE);
        ippWriteIO(&salida, escribirIpp, 1, nullptr, r);
        ippDelete(r);
        ippDelete(peticion);
        return salida;
    }

    std::string m_cola;
    bool m_aceptaTrabajos;
    int m_escucha = -1;
    int m_puerto = 0;
    // Touched only by the server thread, so it needs no lock.
    std::string m_pendiente;
    std::atomic<bool> m_detener{false};
    // Mutable so that the const getters can lock it.
    mutable std::mutex m_mutex;
    std::vector<QByteArray> m_documentos;
    std::vector<std::string> m_atributos;
    std::thread m_hilo;
};
