#pragma once

// The system print queue behind the "windows" printer kind: one raw job per ticket. This header uses the C++
// standard library only, so that the Windows-only file builds on it with the Windows headers alone.

#include <cstddef>
#include <string>
#include <vector>

namespace pos::app::cola {

enum class Fallo {
    ninguno,
    abrir,     // the printer could not be opened; `codigo` holds the system's error code
    iniciar,   // the queue did not accept the job
    incompleto // the queue did not take every byte
};

struct ResultadoTrabajo {
    Fallo fallo = Fallo::ninguno;
    unsigned long codigo = 0;
};

// One raw job over the system's calls given by `Api`:
//   bool abrir(const std::wstring& nombre); unsigned long ultimoError();
//   bool iniciarDocumento(); void iniciarPagina();
//   bool escribir(const unsigned char* datos, std::size_t n, std::size_t& escritos); void terminarPagina();
//   void terminarDocumento(); void cerrar();
// Every byte goes in one write; the page ends only when all of them were written. The document is ended whenever
// it was started and the printer closed whenever it was opened, after any failure too.
template <class Api>
ResultadoTrabajo trabajoRaw(Api& api, const std::wstring& nombre, const std::vector<unsigned char>& bytes) {
    if (!api.abrir(nombre)) {
        return {Fallo::abrir, api.ultimoError()};
    }
    struct Cerrar {
        Api& api;
        ~Cerrar() { api.cerrar(); }
    } cerrar{api};
    if (!api.iniciarDocumento()) {
        return {Fallo::iniciar, 0};
    }
    struct Terminar {
        Api& api;
        ~Terminar() { api.terminarDocumento(); }
    } terminar{api};
    api.iniciarPagina();
    std::size_t escritos = 0;
    if (api.escribir(bytes.data(), bytes.size(), escritos) && escritos == bytes.size()) {
        api.terminarPagina();
        return {};
    }
    return {Fallo::incompleto, 0};
}

// The platform's queue: the Win32 print spooler on Windows, CUPS elsewhere.
ResultadoTrabajo enviarRaw(const std::wstring& nombre, const std::vector<unsigned char>& bytes);
// The names of the installed printers in the order the system gives them; empty on any failure.
std::vector<std::wstring> instaladas();

} // namespace pos::app::cola
