/*
 * Checks the triggers that queue a row in bandeja_salida for each insert or update in a catalogue
 * table. The fixture seeds parent rows, then remembers the last outbox rowid, so that a test sees
 * just what its own writes queued. The generic helpers run the same insert and update over the
 * nine catalogue tables, which is where the expected 18 rows come from. Other cases cover the
 * change notices, the setting that silences the triggers, and statements that touch several rows.
 */
#include "filas_prueba.h"
#include "prueba_base.h"

#include <QRegularExpression>

#include <set>

using namespace pos::db;
using prueba::s;

namespace {

class Disparadores : public BaseTemporal {
protected:
    // The parents are catalogue rows too, so seeding them may queue outbox rows; the mark is set
    // after it to leave those out.
    void SetUp() override {
        BaseTemporal::SetUp();
        m_padres = prueba::sembrarPadres(db(), m_semilla);
        marcar();
    }

    // Remembers where the outbox ends; `nuevas` gives the rows queued since.
    void marcar() {
        // MAX over an empty outbox is NULL; COALESCE turns it into 0, which lies below the rowids
        // SQLite assigns by default.
        m_ultimo = db().seleccionarUna(QStringLiteral("SELECT COALESCE(MAX(rowid), 0) AS n FROM bandeja_salida"))
                       .entero(QStringLiteral("n"));
    }
    std::vector<SalidaPendiente> nuevas() {
        auto filas = db().bandejaSalida().lista(mayor(BandejaSalidaTable::c::rowid, m_ultimo),
                                                {asc(BandejaSalidaTable::c::rowid)});
        // Reading also moves the mark, so each queued row is returned once and a second call in a
        // row gives an empty list.
        marcar();
        return filas;
    }

    // Inserts a valid row of D and updates it to the values it already holds; gives its id.
    template <class D> QString insertarYActualizar() {
        const auto p = prueba::parcialValido<D>(m_padres, ++m_semilla);
        const QString id = prueba::valorDe<D>(p, "id").aTexto();
        db().tabla<D>().insertar(p);
        // SQLite counts and fires triggers for a matched row even when its values stay the same,
        // so this update still queues a row.
        EXPECT_EQ(db().tabla<D>().actualizar(p, igual(ColumnaRef{D::kTabla, "id"}, id)), 1);
        return id;
    }

    prueba::Padres m_padres;
    int m_semilla = 0;
    qint64 m_ultimo = 0;
};

// Calls f with the table type of each catalogue table. The partial-type test is a constexpr one
// because f inserts rows, which would not compile for a table without that type.
template <class F> void paraCadaTablaDelCatalogo(F&& f) {
    prueba::paraCadaTabla([&]<class D>() {
        const auto t = desdeCodigo<TablaSalida>(QString::fromUtf8(D::kTabla));
        if constexpr (prueba::tieneParcial<D>) {
            if (t && std::find(kTablasCatalogo.begin(), kTablasCatalogo.end(), *t) != kTablasCatalogo.end()) {
                f.template operator()<D>();
            }
        }
    });
}

// The trigger joins random blobs of 4, 2, 2, 2 and 6 bytes in lower-case hex, which gives groups
// of 8, 4, 4, 4 and 12 digits.
const QRegularExpression kIdTexto(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
const QRegularExpression kInstanteTexto(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}Z$"));

} // namespace

TEST_F(Disparadores, CadaAltaYCambioDelCatalogoSeEncolaUnaVezYUnaBajaNunca) {
    std::set<QString> tablas;
    std::set<QString> ids;
    paraCadaTablaDelCatalogo([&]<class D>() {
        const QString tabla = QString::fromUtf8(D::kTabla);
        tablas.insert(tabla);
        const QString id = insertarYActualizar<D>();
        const auto filas = nuevas();
        // One row for the insert and one for the update.
        ASSERT_EQ(filas.size(), 2u) << s(tabla);
        for (const auto& f : filas) {
            EXPECT_EQ(f.tabla, tabla);
            EXPECT_EQ(f.registroId, id);
            EXPECT_TRUE(kIdTexto.match(f.id).hasMatch()) << s(f.id);
            EXPECT_TRUE(kInstanteTexto.match(f.creadoEn).hasMatch()) << s(f.creadoEn);
            EXPECT_EQ(f.enviadoEn, std::nullopt);
            ids.insert(f.id);
        }
        EXPECT_EQ(db().tabla<D>().borrar(igual(ColumnaRef{D::kTabla, "id"}, id)), 1);
        // The check before it moved the mark, so a row here could only come from the delete.
        EXPECT_TRUE(nuevas().empty()) << s(tabla);
    });
    EXPECT_EQ(tablas.size(), 9u);
    // Nine tables with two rows each; a set of 18 means that no outbox id was repeated.
    EXPECT_EQ(ids.size(), 18u);
}

// What a trigger writes is announced with the write that fired it: whoever watches the outbox hears of it.
TEST_F(Disparadores, UnAltaOCambioDelCatalogoSeAnunciaComoEscrituraDeLaBandeja) {
    std::vector<QSet<QString>> avisos;
    db().escucharCambios([&](const QSet<QString>& t) { avisos.push_back(t); });
    paraCadaTablaDelCatalogo([&]<class D>() {
        avisos.clear();
        insertarYActualizar<D>();
        ASSERT_EQ(avisos.size(), 2u) << s(QString::fromUtf8(D::kTabla));
        for (const auto& aviso : avisos) {
            EXPECT_TRUE(aviso.contains(QStringLiteral("bandeja_salida"))) << s(QString::fromUtf8(D::kTabla));
        }
    });
    avisos.clear();
    // The counter-case: a write to a table without these triggers must not announce the outbox.
    db().guardarConfig(QStringLiteral("otra"), QStringLiteral("1"));
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_FALSE(avisos[0].contains(QStringLiteral("bandeja_salida")));
}

TEST_F(Disparadores, MientrasSeAplicaUnaBajadaNadaSeEncola) {
    struct Caso {
        std::optional<std::optional<QString>> aplicando; // none: no row; a row holding NULL or a text
        bool encola;
    };
    const Caso casos[] = {{std::nullopt, true},
                          {std::optional<QString>{}, true},
                          {QStringLiteral("0"), true},
                          {QStringLiteral("1"), false}};
    for (const auto& caso : casos) {
        // Each case starts without the setting, so the first one really runs with no row at all.
        db().ejecutar(QStringLiteral("DELETE FROM configuracion"));
        if (caso.aplicando) {
            db().guardarConfig(QStringLiteral("aplicando_bajada"), *caso.aplicando);
        }
        marcar();
        db().transaccion([&] { paraCadaTablaDelCatalogo([&]<class D>() { insertarYActualizar<D>(); }); });
        // Only the text '1' silences the triggers. A missing row and a NULL both become '0' in the
        // trigger's condition, so nine tables with two writes each give 18 rows.
        EXPECT_EQ(nuevas().size(), caso.encola ? 18u : 0u) << (caso.aplicando ? "fila" : "sin fila");
    }
}

TEST_F(Disparadores, UnCambioDeVariasFilasEncolaUnaPorFila) {
    const QString producto = m_padres.at(QStringLiteral("productos"));
    for (int i = 0; i < 3; ++i) {
        db().lotes().insertar(LotesCompanion{.id = prueba::idNuevo(),
                                             .productoId = producto,
                                             .codigo = QStringLiteral("L%1").arg(i),
                                             .caducidad = QStringLiteral("2030-01-01"),
                                             .actualizadoEn = QStringLiteral("2025-01-01T00:00:00.000Z")});
    }
    // Drops the three rows queued by the inserts above, leaving only what the update queues.
    marcar();
    db().ejecutar(QStringLiteral("UPDATE lotes SET caducidad = caducidad"));
    const auto filas = nuevas();
    ASSERT_EQ(filas.size(), 3u);
    std::set<QString> registros;
    for (const auto& f : filas) {
        EXPECT_EQ(f.tabla, QStringLiteral("lotes"));
        registros.insert(f.registroId);
    }
    EXPECT_EQ(registros.size(), 3u);
}
