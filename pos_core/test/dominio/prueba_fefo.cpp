/*
 * Checks how a quantity is shared out among batches, earliest expiry first. What the batches
 * cannot cover comes back as a last assignment without a batch, marked for review, so the
 * quantities add up to what was asked. Whole vectors are compared, which makes the order of the
 * assignments part of the expected result. Quantities are in thousandths and dates are ISO text.
 */
#include "dominio/errores.h"
#include "dominio/fefo.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace pos;

namespace pos {
// Readable failures.
void PrintTo(const AsignacionLote& a, std::ostream* os) {
    *os << a.aTexto().toStdString();
}
} // namespace pos

namespace {

// A fixed today keeps the expiry cases independent of the day the tests run.
const QString kHoy = QStringLiteral("2025-01-02");
const QString A = QStringLiteral("a");
const QString B = QStringLiteral("b");
const QString C = QStringLiteral("c");

using Asignaciones = std::vector<AsignacionLote>;

} // namespace

TEST(Fefo, PrimeroLoQueCaducaPrimeroYElRestoSinLoteARevisar) {
    const std::vector<LoteDisponible> lotes{{A, QStringLiteral("2025-01-10"), 3000},
                                            {B, QStringLiteral("2025-01-05"), 1000}};
    // A is listed first but B expires earlier, so B gives its 1000, A its 3000, and the missing
    // 1000 has no batch.
    EXPECT_EQ(asignarFefo(5000, kHoy, lotes, std::nullopt),
              (Asignaciones{{B, 1000, false}, {A, 3000, false}, {std::nullopt, 1000, true}}));
    // The preferred batch moves to the front but still gives no more than it holds; the others
    // follow as usual.
    EXPECT_EQ(asignarFefo(5000, kHoy, lotes, A),
              (Asignaciones{{A, 3000, false}, {B, 1000, false}, {std::nullopt, 1000, true}}));
    // Covered by the first batch: nothing else is touched.
    EXPECT_EQ(asignarFefo(600, kHoy, lotes, std::nullopt), (Asignaciones{{B, 600, false}}));
    EXPECT_EQ(asignarFefo(1500, kHoy, lotes, std::nullopt), (Asignaciones{{B, 1000, false}, {A, 500, false}}));
}

TEST(Fefo, DejaFueraLotesCaducadosOVacios) {
    const std::vector<LoteDisponible> lotes{
        {A, QStringLiteral("2025-01-01"), 5000}, // expired yesterday
        {B, QStringLiteral("2025-01-02"), 1000}, // expires today: still sold
        {C, QStringLiteral("2025-01-03"), 0},    // empty
        {QStringLiteral("d"), QStringLiteral("2025-02-01"), -200},
    };
    // B covers 1000 and the other 500 goes to review, rather than being taken from the expired
    // batch or the one with negative stock.
    EXPECT_EQ(asignarFefo(1500, kHoy, lotes, std::nullopt),
              (Asignaciones{{B, 1000, false}, {std::nullopt, 500, true}}));
    // A preferred batch that does not qualify is left out like any other.
    EXPECT_EQ(asignarFefo(1500, kHoy, lotes, A), (Asignaciones{{B, 1000, false}, {std::nullopt, 500, true}}));
    EXPECT_EQ(asignarFefo(1500, kHoy, lotes, C), (Asignaciones{{B, 1000, false}, {std::nullopt, 500, true}}));
}

TEST(Fefo, EmpatesPorIdYPreferidoPrimero) {
    // C comes before A in the list with the same expiry, so A can only go first through the
    // comparison of ids.
    const std::vector<LoteDisponible> lotes{{C, QStringLiteral("2025-01-05"), 100},
                                            {A, QStringLiteral("2025-01-05"), 100},
                                            {B, QStringLiteral("2025-01-04"), 100}};
    EXPECT_EQ(asignarFefo(300, kHoy, lotes, std::nullopt),
              (Asignaciones{{B, 100, false}, {A, 100, false}, {C, 100, false}}));
    // The preference outranks the date as well: C goes ahead of B, which expires sooner.
    EXPECT_EQ(asignarFefo(300, kHoy, lotes, C), (Asignaciones{{C, 100, false}, {B, 100, false}, {A, 100, false}}));
    // A preferred id that is not among the batches changes nothing.
    EXPECT_EQ(asignarFefo(300, kHoy, lotes, QStringLiteral("z")),
              (Asignaciones{{B, 100, false}, {A, 100, false}, {C, 100, false}}));
}

TEST(Fefo, SinLotesTodoQuedaSinLoteARevisar) {
    EXPECT_EQ(asignarFefo(2500, kHoy, {}, std::nullopt), (Asignaciones{{std::nullopt, 2500, true}}));
}

TEST(Fefo, CantidadNoPositivaFalla) {
    for (qint64 cantidad : {0LL, -1000LL}) {
        try {
            asignarFefo(cantidad, kHoy, {}, std::nullopt);
            // Reached when no error is raised; without it a call that accepted the quantity would
            // pass unnoticed.
            ADD_FAILURE() << "sin error para " << cantidad;
        } catch (const ErrorArgumento& e) {
            EXPECT_EQ(e.mensaje(), QStringLiteral("La cantidad debe ser positiva"));
        }
    }
}

TEST(Fefo, IgualdadTextoYHashDeAsignacion) {
    const AsignacionLote conLote{A, 1000, false};
    const AsignacionLote sinLote{std::nullopt, 1000, true};
    EXPECT_EQ(conLote.aTexto(), QStringLiteral("AsignacionLote(a, 1000)"));
    EXPECT_EQ(sinLote.aTexto(), QStringLiteral("AsignacionLote(null, 1000, revisar)"));
    // The review mark counts in the comparison, even with equal batch and quantity.
    EXPECT_NE(conLote, (AsignacionLote{A, 1000, true}));
    EXPECT_NE(sinLote, (AsignacionLote{QString(), 1000, true})); // no batch is not an empty batch id
    // The two equal assignments must collapse into one, which needs equal values to have equal
    // hashes.
    const QSet<AsignacionLote> conjunto{conLote, AsignacionLote{A, 1000, false}, sinLote};
    EXPECT_EQ(conjunto.size(), 2);
}
