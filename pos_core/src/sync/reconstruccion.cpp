#include "sync/reconstruccion.h"

#include "db/base_datos.h"
#include "db/tablas_bandeja.h"
#include "servicios/bandeja.h"
#include "sync/json.h"

#include <QStringList>

namespace pos {

namespace {

const QString kClave = QStringLiteral("reconstruccion");
const QString kBandeja = QStringLiteral("bandeja_salida");

// The steps, in order: the catalogue, table by table; the opening stock; the lost store's documents.
enum class Fase { catalogo = 0, existencias = 1, documentos = 2 };

// The rows a step walks when not told. A documents step rewrites outbox rows in place, many to a page; a catalogue or
// stock step adds rows at scattered places of the outbox's and the movements' keys (their ids are random), nearly a
// page each: fewer rows make as short a step.
constexpr int kFilasDocumentos = 4000;
constexpr int kFilasNuevas = 500;

// The work left, as the setting keeps it.
struct Trabajo {
    QString perdida;
    QString nueva;
    qint64 hasta = 0; // the outbox rows stored when the store changed: the last one's rowid
    Fase fase = Fase::catalogo;
    int tabla = 0;    // the catalogue table walked (index in kTablasCatalogo)
    qint64 desde = 0; // the rowid walked up to, in the table of the step
};

std::optional<Trabajo> leer(db::BaseDatos& d) {
    const auto texto = d.leerConfig(kClave);
    if (!texto) {
        return std::nullopt;
    }
    const json::Json j = json::objetoDe(*texto);
    Trabajo t;
    t.perdida = json::texto(j, "perdida");
    t.nueva = json::texto(j, "nueva");
    t.hasta = json::entero(j, "hasta");
    t.fase = static_cast<Fase>(json::entero(j, "fase"));
    t.tabla = static_cast<int>(json::entero(j, "tabla"));
    t.desde = json::entero(j, "desde");
    return t;
}

void guardar(db::BaseDatos& d, const std::optional<Trabajo>& t) {
    if (!t) {
        d.guardarConfig(kClave, std::nullopt);
        return;
    }
    json::Json j = json::Json::object();
    j["perdida"] = t->perdida.toStdString();
    j["nueva"] = t->nueva.toStdString();
    j["hasta"] = t->hasta;
    j["fase"] = static_cast<int>(t->fase);
    j["tabla"] = t->tabla;
    j["desde"] = t->desde;
    d.guardarConfig(kClave, QString::fromUtf8(json::aBytes(j)));
}

// The rowid of the `filas`-th row of `tabla` after `desde` (the last one when fewer are left, none when none):
// each step walks (desde, that rowid].
std::optional<qint64> finDelPaso(db::BaseDatos& d, const QString& tabla, qint64 desde, int filas) {
    const auto f = d.seleccionarUna(QStringLiteral("SELECT MAX(r) AS fin FROM (SELECT rowid AS r FROM ") + tabla +
                                        QStringLiteral(" WHERE rowid > ? ORDER BY rowid LIMIT ?)"),
                                    {desde, filas});
    return f.enteroONulo(QStringLiteral("fin"));
}

// The outbox tables of documents: every row of them the lost store took goes to the new one. Not the catalogue's
// (queued whole apart) nor the stock movements (inside the opening stock).
const QStringList& tablasDeDocumentos() {
    static const QStringList tablas = [] {
        QStringList r;
        for (const db::TablaSalida t : todos<db::TablaSalida>()) {
            if (!db::esTablaCatalogo(t) && t != db::TablaSalida::movimientos) {
                r << QLatin1Char('\'') + db::codigo(t) + QLatin1Char('\'');
            }
        }
        return r;
    }();
    return tablas;
}

// The outbox rows in (desde, fin] that the lost store took: documents go up again as never sent, to the linked
// store; the rest (its catalogue rows and stock movements, sent again apart or inside the opening) stays the lost
// store's.
void pasoDeDocumentos(db::BaseDatos& d, const Trabajo& t, qint64 fin) {
    const QString tomadas =
        QStringLiteral(" WHERE rowid > ? AND rowid <= ? AND tienda IS NULL AND enviado_en IS NOT NULL");
    d.actualizarRaw(QStringLiteral("UPDATE bandeja_salida SET enviado_en = NULL, marca = NULL") + tomadas +
                        QStringLiteral(" AND tabla IN (") + tablasDeDocumentos().join(QStringLiteral(", ")) +
                        QLatin1Char(')'),
                    {t.desde, fin}, {kBandeja});
    d.actualizarRaw(QStringLiteral("UPDATE bandeja_salida SET tienda = ?") + tomadas, {t.perdida, t.desde, fin},
                    {kBandeja});
}

} // namespace

void programarReconstruccion(db::BaseDatos& d, const QString& perdida, const std::optional<QString>& nueva) {
    Trabajo t;
    t.perdida = perdida;
    t.nueva = nueva.value_or(QString());
    t.hasta = d.seleccionarUna(QStringLiteral("SELECT COALESCE(MAX(rowid), 0) AS n FROM bandeja_salida"))
                  .entero(QStringLiteral("n"));
    guardar(d, t);
}

bool reconstruccionPendiente(db::BaseDatos& d) {
    return d.leerConfig(kClave).has_value();
}

bool pasoDeReconstruccion(db::BaseDatos& d, std::optional<int> filas) {
    const int nuevas = filas.value_or(kFilasNuevas);
    const int documentos = filas.value_or(kFilasDocumentos);
    return d.transaccion([&] {
        std::optional<Trabajo> t = leer(d);
        if (!t) {
            return false;
        }
        const auto avanzar = [&](std::optional<qint64> fin, auto&& paso) {
            if (fin) {
                paso(*t, *fin);
                t->desde = *fin;
                return true;
            }
            t->desde = 0;
            return false;
        };
        switch (t->fase) {
        case Fase::catalogo: {
            const QString tabla = db::codigo(db::kTablasCatalogo.at(static_cast<size_t>(t->tabla)));
            // An edit made meanwhile queues its own row: the store takes the two as one.
            if (!avanzar(finDelPaso(d, tabla, t->desde, nuevas), [&](const Trabajo& x, qint64 fin) {
                    catalogoComoNuevo(d, db::kTablasCatalogo.at(static_cast<size_t>(x.tabla)), x.desde, fin, x.hasta);
                })) {
                if (++t->tabla >= static_cast<int>(db::kTablasCatalogo.size())) {
                    t->fase = Fase::existencias;
                }
            }
            break;
        }
        case Fase::existencias:
            // Each stock row less what this till moved of it and has not sent: both change together with every sale,
            // so a sale between two steps changes neither step's figure.
            if (!avanzar(
                    finDelPaso(d, QStringLiteral("existencias"), t->desde, nuevas),
                    [&](const Trabajo& x, qint64 fin) { existenciasTraidas(d, x.perdida, x.nueva, x.desde, fin); })) {
                t->fase = Fase::documentos;
            }
            break;
        case Fase::documentos: {
            auto fin = t->desde < t->hasta ? finDelPaso(d, kBandeja, t->desde, documentos) : std::nullopt;
            if (fin && *fin > t->hasta) {
                fin = t->hasta;
            }
            if (!avanzar(fin, [&](const Trabajo& x, qint64 f) { pasoDeDocumentos(d, x, f); })) {
                t.reset(); // done
            }
            break;
        }
        }
        guardar(d, t);
        return t.has_value();
    });
}

} // namespace pos
