// The Win32 print spooler: a raw job per ticket and the list of installed printers.
#include "impresion/cola_impresion.h"

// The Windows headers without their rarely used parts; anything else a file uses it includes by name.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <winspool.h>

namespace pos::app::cola {

namespace {

class ApiSpooler {
public:
    bool abrir(const std::wstring& nombre) {
        std::vector<wchar_t> texto(nombre.begin(), nombre.end());
        texto.push_back(L'\0');
        const BOOL ok = OpenPrinterW(texto.data(), &m_impresora, nullptr);
        // Read right after the call, before anything else can change it.
        m_error = ok ? 0 : GetLastError();
        return ok != FALSE;
    }
    unsigned long ultimoError() const { return m_error; }

    bool iniciarDocumento() {
        wchar_t documento[] = L"Ticket";
        wchar_t tipo[] = L"RAW";
        DOC_INFO_1W info{};
        info.pDocName = documento;
        info.pOutputFile = nullptr;
        info.pDatatype = tipo;
        return StartDocPrinterW(m_impresora, 1, reinterpret_cast<LPBYTE>(&info)) != 0;
    }
    void iniciarPagina() { StartPagePrinter(m_impresora); }

    bool escribir(const unsigned char* datos, std::size_t n, std::size_t& escritos) {
        if (n > MAXDWORD) {
            return false;
        }
        // WritePrinter takes a writable buffer of its own.
        std::vector<unsigned char> bufer(datos, datos + n);
        DWORD hechos = 0;
        const BOOL ok = WritePrinter(m_impresora, bufer.data(), static_cast<DWORD>(n), &hechos);
        escritos = hechos;
        return ok != FALSE;
    }
    void terminarPagina() { EndPagePrinter(m_impresora); }
    void terminarDocumento() { EndDocPrinter(m_impresora); }
    void cerrar() { ClosePrinter(m_impresora); }

private:
    HANDLE m_impresora = nullptr;
    DWORD m_error = 0;
};

} // namespace

ResultadoTrabajo enviarRaw(const std::wstring& nombre, const std::vector<unsigned char>& bytes) {
    ApiSpooler api;
    return trabajoRaw(api, nombre, bytes);
}

std::vector<std::wstring> instaladas() {
    try {
        const DWORD tipos = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
        DWORD necesarios = 0;
        DWORD cuantas = 0;
        EnumPrintersW(tipos, nullptr, 4, nullptr, 0, &necesarios, &cuantas);
        if (necesarios == 0) {
            return {};
        }
        std::vector<BYTE> bufer(necesarios);
        if (!EnumPrintersW(tipos, nullptr, 4, bufer.data(), necesarios, &necesarios, &cuantas)) {
            return {};
        }
        const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(bufer.data());
        std::vector<std::wstring> nombres;
        for (DWORD i = 0; i < cuantas; ++i) {
            nombres.emplace_back(info[i].pPrinterName ? info[i].pPrinterName : L"");
        }
        return nombres;
    } catch (...) {
        return {};
    }
}

} // namespace pos::app::cola
