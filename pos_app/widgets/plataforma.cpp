/*
 * Adapts a C table of function pointers to the Plataforma interface. Each method turns its Qt
 * strings into UTF-8 buffers that live on its own stack and passes bare pointers to them, along
 * with the table's context. A null entry in the table is a capability the runner lacks, and the
 * method then reports none, false or noDisponible. Chooser answers come back through one plain
 * function, which recovers the C++ callback from its data pointer.
 */
#include "widgets/plataforma.h"

#include "quorvel_app.h"

#include <QByteArray>

#include <vector>

namespace pos::app {

namespace {

// The runner answers a chooser through a C callback: the C++ callback travels as its data, and is freed once used.
void alElegirDelRunner(void* datos, const char* ruta) {
    // Ownership is taken before anything else, so the callback is freed even when it is empty. A
    // second answer with the same data would use freed memory: the runner must answer once.
    std::unique_ptr<AlElegir> alElegir(static_cast<AlElegir*>(datos));
    if (*alElegir) {
        (*alElegir)(ruta ? std::optional<QString>(QString::fromUtf8(ruta)) : std::nullopt);
    }
}

class PlataformaRunner : public Plataforma {
public:
    explicit PlataformaRunner(const QuorvelPlataforma& tabla) : m_tabla(tabla) {}

    void elegirArchivo(const QString& titulo, const QString& carpetaInicial, const QList<GrupoTipos>& grupos,
                       AlElegir alElegir) override {
        // With no chooser the answer comes before this call returns, so callers must be ready for
        // it when they ask.
        if (!m_tabla.elegirArchivo) {
            alElegir(std::nullopt);
            return;
        }
        // The texts live until the call returns; the runner copies what it keeps.
        std::vector<QByteArray> etiquetas;
        std::vector<std::vector<QByteArray>> extensiones;
        std::vector<std::vector<const char*>> punteros;
        std::vector<QuorvelGrupoTipos> tabla;
        etiquetas.reserve(grupos.size());
        extensiones.reserve(grupos.size());
        punteros.reserve(grupos.size());
        for (const auto& g : grupos) {
            etiquetas.push_back(g.etiqueta.toUtf8());
            auto& ext = extensiones.emplace_back();
            auto& ptr = punteros.emplace_back();
            for (const auto& e : g.extensiones) {
                ext.push_back(e.toUtf8());
            }
            for (const auto& e : ext) {
                ptr.push_back(e.constData());
            }
            // `ptr` has to be complete here, since growing it later could move the array whose
            // address the table keeps. Extensions "png" and "jpg" give a count of 2; a group
            // without any gives 0.
            tabla.push_back({etiquetas.back().constData(), ptr.data(), static_cast<int>(ptr.size())});
        }
        const QByteArray t = titulo.toUtf8();
        const QByteArray c = carpetaInicial.toUtf8();
        // The heap copy of the callback outlives this call and is released by alElegirDelRunner
        // when the answer arrives.
        m_tabla.elegirArchivo(m_tabla.contexto, t.constData(), c.constData(), tabla.data(),
                              static_cast<int>(tabla.size()), &alElegirDelRunner, new AlElegir(std::move(alElegir)));
    }

    void elegirCarpeta(const QString& titulo, const QString& carpetaInicial, const QString& textoBoton,
                       AlElegir alElegir) override {
        if (!m_tabla.elegirCarpeta) {
            alElegir(std::nullopt);
            return;
        }
        const QByteArray t = titulo.toUtf8();
        const QByteArray c = carpetaInicial.toUtf8();
        const QByteArray b = textoBoton.toUtf8();
        m_tabla.elegirCarpeta(m_tabla.contexto, t.constData(), c.constData(), b.constData(), &alElegirDelRunner,
                              new AlElegir(std::move(alElegir)));
    }

    bool abrirUrl(const QString& url) override {
        const QByteArray u = url.toUtf8();
        return m_tabla.abrirUrl && m_tabla.abrirUrl(m_tabla.contexto, u.constData()) != 0;
    }

    bool compartir(const QString& texto, const std::optional<QString>& asunto) override {
        const QByteArray t = texto.toUtf8();
        const QByteArray a = asunto ? asunto->toUtf8() : QByteArray();
        // Only the pointer tells a missing subject (null) from an empty one (a pointer to "").
        return m_tabla.compartir &&
               m_tabla.compartir(m_tabla.contexto, t.constData(), asunto ? a.constData() : nullptr) != 0;
    }

    InicioPrograma iniciarPrograma(const QString& programa, const QStringList& argumentos) override {
        if (!m_tabla.iniciarPrograma) {
            return InicioPrograma::noDisponible;
        }
        const QByteArray p = programa.toUtf8();
        std::vector<QByteArray> textos;
        std::vector<const char*> punteros;
        textos.reserve(static_cast<size_t>(argumentos.size()));
        for (const QString& a : argumentos) {
            textos.push_back(a.toUtf8());
        }
        // These pointers borrow from `textos`, which must stay untouched until the call returns.
        for (const QByteArray& t : textos) {
            punteros.push_back(t.constData());
        }
        const int r = m_tabla.iniciarPrograma(m_tabla.contexto, p.constData(), punteros.data(),
                                              static_cast<int>(punteros.size()));
        // Three outcomes in one int: 1 is started, 0 failed, -1 not available here.
        return r > 0 ? InicioPrograma::iniciado : r == 0 ? InicioPrograma::fallido : InicioPrograma::noDisponible;
    }

private:
    QuorvelPlataforma m_tabla; // a copy; its context belongs to the runner
};

} // namespace

std::unique_ptr<Plataforma> plataformaDelRunner(const QuorvelPlataforma& tabla) {
    return std::make_unique<PlataformaRunner>(tabla);
}

} // namespace pos::app
