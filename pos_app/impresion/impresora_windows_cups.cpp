// The "windows" printer kind outside Windows: the system print queue through CUPS, one raw job per ticket.
#include "impresion/cola_impresion.h"

#include <QByteArray>
#include <QString>

#include <cups/cups.h>

namespace pos::app::cola {

namespace {

class ApiCups {
public:
    bool abrir(const std::wstring& nombre) {
        const QByteArray texto = QString::fromStdWString(nombre).toUtf8();
        cups_dest_t* destino = cupsGetNamedDest(CUPS_HTTP_DEFAULT, texto.constData(), nullptr);
        if (destino == nullptr) {
            m_error = static_cast<unsigned long>(cupsLastError());
            return false;
        }
        // A name "cola/instancia" names an instance of the queue; the job goes to the queue.
        m_cola = QByteArray(destino->name);
        cupsFreeDests(1, destino);
        return true;
    }
    unsigned long ultimoError() const { return m_error; }

    bool iniciarDocumento() {
        m_trabajo = cupsCreateJob(CUPS_HTTP_DEFAULT, m_cola.constData(), "Ticket", 0, nullptr);
        if (m_trabajo == 0) {
            return false;
        }
        if (cupsStartDocument(CUPS_HTTP_DEFAULT, m_cola.constData(), m_trabajo, "Ticket", CUPS_FORMAT_RAW, 1) !=
            HTTP_STATUS_CONTINUE) {
            // A job without its document would wait in the queue for ever.
            cupsCancelJob2(CUPS_HTTP_DEFAULT, m_cola.constData(), m_trabajo, 0);
            return false;
        }
        return true;
    }
    void iniciarPagina() {}

    bool escribir(const unsigned char* datos, std::size_t n, std::size_t& escritos) {
        const bool ok =
            cupsWriteRequestData(CUPS_HTTP_DEFAULT, reinterpret_cast<const char*>(datos), n) == HTTP_STATUS_CONTINUE;
        escritos = ok ? n : 0;
        return ok;
    }
    void terminarPagina() {}
    void terminarDocumento() {
        m_terminado = cupsFinishDocument(CUPS_HTTP_DEFAULT, m_cola.constData()) == IPP_STATUS_OK;
    }
    void cerrar() {}

    // The queue answers for the whole document when it is finished.
    bool terminado() const { return m_terminado; }

private:
    QByteArray m_cola;
    int m_trabajo = 0;
    unsigned long m_error = 0;
    bool m_terminado = false;
};

} // namespace

ResultadoTrabajo enviarRaw(const std::wstring& nombre, const std::vector<unsigned char>& bytes) {
    ApiCups api;
    ResultadoTrabajo r = trabajoRaw(api, nombre, bytes);
    if (r.fallo == Fallo::ninguno && !api.terminado()) {
        r.fallo = Fallo::incompleto;
    }
    return r;
}

std::vector<std::wstring> instaladas() {
    cups_dest_t* destinos = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &destinos);
    std::vector<std::wstring> nombres;
    for (int i = 0; i < n; ++i) {
        QString nombre = QString::fromUtf8(destinos[i].name);
        if (destinos[i].instance != nullptr) {
            nombre += QLatin1Char('/') + QString::fromUtf8(destinos[i].instance);
        }
        nombres.push_back(nombre.toStdWString());
    }
    cupsFreeDests(n, destinos);
    return nombres;
}

} // namespace pos::app::cola
