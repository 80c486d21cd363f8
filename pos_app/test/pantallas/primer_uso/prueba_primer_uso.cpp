/*
 * Takes a new till through its four-step first-use wizard, by buttons and by keyboard, with good
 * and bad values, up to the stored settings and the owner's user. Asistente lets the router show
 * the wizard and gives short access to its fields, step number, messages and buttons. Moving
 * between steps and checking their fields happens at once, so those tests read the result right
 * after a press. The save after the last step is answered later: tests wait for the router to
 * reach the PIN login, or for the saving to end when it fails.
 */
#include "estado/servicios.h"
#include "pantallas/ayuda_pantallas.h"

#include "pantallas/entrar/pantalla_entrar.h"
#include "pantallas/primer_uso/pantalla_primer_uso.h"
#include "widgets/segmentos.h"

using namespace pos;
using namespace pos::app;

namespace {

// A new till on its wizard, shown by the router.
struct Asistente {
    // The router is built on the environment before anything is loaded, but it is asked for its
    // rule and its screen only after cargar(). No user or setting has been stored, which is what
    // leads to the wizard.
    Asistente() : r(e) {
        e.cargar();
        EXPECT_EQ(r.inicio().regla(), Regla::primerUso);
        pantalla = qobject_cast<PantallaPrimerUso*>(r.pantalla());
        EXPECT_TRUE(pantalla);
    }
    // Finds a field of any step, shown or not: tests read the profit of step 4 while step 1 is on
    // screen.
    Campo* c(const QString& nombre) { return campo(pantalla, nombre); }
    QString paso() { return textoDe(pantalla, QStringLiteral("numeroPaso")); }
    // The message of the step as a whole, such as a missing giro. Messages of a single field are
    // read with errorDe() instead. A label that is missing or hidden gives an empty text.
    QString error() {
        auto* etiqueta = hijo<QLabel>(pantalla, QStringLiteral("errorPaso"));
        return etiqueta && etiqueta->isVisible() ? etiqueta->text() : QString();
    }
    // The same button changes its text with the state: "Continuar", "Empezar" in the last step,
    // "Guardando…" during the save.
    QString boton() { return hijo<QAbstractButton>(pantalla, QStringLiteral("siguiente"))->text(); }
    void siguiente() { pulsar(pantalla, QStringLiteral("siguiente")); }
    // Takes the code and not the label: "ropa" presses giro_ropa.
    void giro(const QString& codigo) { pulsar(pantalla, QStringLiteral("giro_") + codigo); }
    // The code of the chosen option, such as "16" or "kg", not the text shown on it.
    QString eleccion(const QString& nombre) { return hijo<EleccionSegmentada>(pantalla, nombre)->valor(); }
    // Steps 1 to 3 with valid values, up to step 4.
    void hastaElPaso4() {
        // Has to start on step 1, since each press of the button counts on the step before it
        // being accepted. The giro chosen here also loads its own values into step 4, over
        // whatever an earlier giro had left there.
        escribir(c(QStringLiteral("nombreNegocio")), QStringLiteral("Abarrotes Lupita"));
        giro(QStringLiteral("abarrotes"));
        siguiente();
        // Step 2 is passed as it comes: its device name, the one value it requires, is already
        // filled in.
        siguiente();
        escribir(c(QStringLiteral("nombreDueno")), QStringLiteral("Ana"));
        escribir(c(QStringLiteral("pin")), QStringLiteral("4321"));
        escribir(c(QStringLiteral("pinRepetido")), QStringLiteral("4321"));
        siguiente();
        EXPECT_EQ(paso(), QStringLiteral("Paso 4 de 4"));
    }

    // Declared before the router, which is built from it in the initializer list and has to be
    // destroyed before it.
    EntornoPrueba e;
    RaizPrueba r;
    PantallaPrimerUso* pantalla = nullptr;
};

} // namespace

TEST(PrimerUso, PasoUnoPideNombreYGiro) {
    Asistente a;
    EXPECT_EQ(a.paso(), QStringLiteral("Paso 1 de 4"));
    EXPECT_EQ(a.boton(), QStringLiteral("Continuar"));
    EXPECT_FALSE(hijo<QWidget>(a.pantalla, QStringLiteral("atras"))->isVisible());
    EXPECT_TRUE(a.c(QStringLiteral("nombreNegocio"))->edicion()->hasFocus());

    // An empty (or blank) name is refused first, with nothing else.
    escribir(a.c(QStringLiteral("nombreNegocio")), QStringLiteral("   "));
    a.siguiente();
    EXPECT_EQ(errorDe(a.c(QStringLiteral("nombreNegocio"))), QStringLiteral("Obligatorio"));
    // No giro is chosen either, but the check stops at the name, so the message about the giro
    // must not appear yet.
    EXPECT_EQ(a.error(), QString());

    escribir(a.c(QStringLiteral("nombreNegocio")), QStringLiteral("Abarrotes Lupita"));
    a.siguiente();
    EXPECT_EQ(a.error(), QStringLiteral("Elige el giro de tu negocio"));
    EXPECT_EQ(a.paso(), QStringLiteral("Paso 1 de 4"));
    a.giro(QStringLiteral("fruteria"));
    // Choosing a giro clears the message at once, without another press of "Continuar".
    EXPECT_EQ(a.error(), QString());
    a.siguiente();
    EXPECT_EQ(a.paso(), QStringLiteral("Paso 2 de 4"));
    EXPECT_TRUE(hijo<QWidget>(a.pantalla, QStringLiteral("atras"))->isVisible());
}

TEST(PrimerUso, ConElTecladoSeLlegaAContinuar) {
    Asistente a;
    auto* nombre = a.c(QStringLiteral("nombreNegocio"))->edicion();
    ASSERT_TRUE(nombre->hasFocus());
    QTest::keyClicks(nombre, QStringLiteral("Abarrotes Lupita"));
    // The giros are a group of choices: Tab comes in on the first (none is chosen yet), the arrows choose along them,
    // and Tab leaves them for "Continuar" (it never stops at the next giro, where Enter would choose it); Space
    // presses it. Shift+Tab comes back on the giro chosen.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("giro_abarrotes"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("giro_farmacia"));
    EXPECT_TRUE(hijo<QAbstractButton>(a.pantalla, QStringLiteral("giro_farmacia"))->isChecked());
    // Space on the giro already chosen leaves it chosen; it does not switch it off.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(hijo<QAbstractButton>(a.pantalla, QStringLiteral("giro_farmacia"))->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), "siguiente");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), "giro_farmacia");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget()->objectName().toStdString(), "siguiente");
    // Enter works on the focused button as Space does.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(a.paso(), QStringLiteral("Paso 2 de 4"));
    // Still a pharmacy: its unit, not a greengrocer's kilo.
    EXPECT_TRUE(hijo<QAbstractButton>(a.pantalla, QStringLiteral("giro_farmacia"))->isChecked());
    // A giro chosen by accident on the way would show here, and in the unit: the greengrocer's
    // giro would have set "kg".
    EXPECT_FALSE(hijo<QAbstractButton>(a.pantalla, QStringLiteral("giro_fruteria"))->isChecked());
    EXPECT_EQ(a.eleccion(QStringLiteral("unidad")), QStringLiteral("pieza"));
    // The focus is on the edit inside the field, and the object name is on the field around it,
    // hence the parent.
    EXPECT_EQ(QApplication::focusWidget()->parentWidget()->objectName(), QStringLiteral("sucursal"));
    // Going back from the first field of step 2 lands on "Continuar" and not on a giro of the
    // hidden step 1.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("siguiente"));
}

// The arrows reach the last giro, below what the step shows at first: it comes into view, whole, chosen.
TEST(PrimerUso, LasFlechasTraenElGiroALaVista) {
    Asistente a;
    // Tab only brings the focus to the first giro; the arrows below do the choosing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    auto* otro = hijo<QAbstractButton>(a.pantalla, QStringLiteral("giro_otro"));
    ASSERT_TRUE(otro);
    // Starts at 1 because the first giro already has the focus: with n giros, n - 1 presses reach
    // the last one.
    for (qsizetype i = 1; i < static_cast<qsizetype>(giros.size()); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    }
    EXPECT_EQ(QApplication::focusWidget(), otro);
    EXPECT_TRUE(otro->isChecked());
    // The visible region is what the widgets around the button leave of it. It equals the whole
    // rectangle only when no edge is cut off, so a giro half scrolled into view would fail.
    EXPECT_EQ(otro->visibleRegion().boundingRect(), otro->rect());
}

// Enter goes from field to field and, in a step's last field, is "Continuar"; in the last step's, "Empezar".
TEST(PrimerUso, EnterLlevaDeCampoEnCampoYDePasoEnPaso) {
    Asistente a;
    // Types into whatever has the focus and then presses Enter. With an empty text only Enter is
    // sent, so the field keeps the value it had.
    const auto teclear = [](const QString& texto) {
        QTest::keyClicks(QApplication::focusWidget(), texto);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    };
    // The name of the field or choice that holds the focused widget: the edit inside a field, or
    // an option inside a group such as "unidad".
    const auto foco = [] { return QApplication::focusWidget()->parentWidget()->objectName(); };
    // The giro by keys, then back to the name.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Space chooses the giro without leaving the step, which Enter would try to do while the name
    // is still empty.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(foco(), QStringLiteral("nombreNegocio"));
    // The name is the only field of step 1 and so also its last: Enter there continues, which
    // works because the giro is already chosen.
    teclear(QStringLiteral("Abarrotes Lupita"));
    ASSERT_EQ(a.paso(), QStringLiteral("Paso 2 de 4"));
    EXPECT_EQ(foco(), QStringLiteral("sucursal"));
    teclear(QString());
    EXPECT_EQ(foco(), QStringLiteral("direccion"));
    teclear(QStringLiteral("Mercado 5"));
    EXPECT_EQ(foco(), QStringLiteral("telefono"));
    teclear(QString());
    EXPECT_EQ(foco(), QStringLiteral("nombreDispositivo"));
    // The last field of step 2, left with the name it came with: Enter moves to step 3.
    teclear(QString());
    ASSERT_EQ(a.paso(), QStringLiteral("Paso 3 de 4"));
    teclear(QStringLiteral("Ana"));
    teclear(QStringLiteral("4321"));
    teclear(QStringLiteral("4321"));
    ASSERT_EQ(a.paso(), QStringLiteral("Paso 4 de 4"));
    // The choices take Enter as the fields do: on an option it chooses it and goes on to the next choice or field.
    // The keyboard starts on the VAT the giro chose: Enter there keeps the grocery's 0 %.
    ASSERT_EQ(a.eleccion(QStringLiteral("iva")), QStringLiteral("0"));
    ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("opcion_0"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(a.eleccion(QStringLiteral("iva")), QStringLiteral("0"));
    EXPECT_EQ(a.paso(), QStringLiteral("Paso 4 de 4"));
    ASSERT_EQ(foco(), QStringLiteral("unidad"));
    // The focus comes in on the option already chosen, so Enter alone would keep it.
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("opcion_pieza"));
    // Another option, reached by the arrows (which choose it): Enter keeps it and goes on.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("opcion_kg"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(a.eleccion(QStringLiteral("unidad")), QStringLiteral("kg"));
    ASSERT_EQ(foco(), QStringLiteral("ganancia"));
    // The profit is the last field of the last step, so this Enter starts the save. Its value is
    // the one the giro loaded.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(a.r.esperarRegla(Regla::entrar));
    // Lets pending work finish before the stored settings are read.
    a.e.asentar();
    EXPECT_EQ(a.e.config(QStringLiteral("nombre_negocio")), QStringLiteral("Abarrotes Lupita"));
    EXPECT_EQ(a.e.estado().configTicket().direccion, QStringLiteral("Mercado 5"));
    // The VAT is the one the giro loaded and Enter confirmed; the unit below is the one the arrow
    // chose in place of the giro's "pieza".
    EXPECT_EQ(a.e.config(QStringLiteral("iva_por_omision")), QStringLiteral("0"));
    EXPECT_EQ(a.e.config(QStringLiteral("unidad_por_omision")), QStringLiteral("kg"));
}

// Enter on a giro chooses it and goes on, as Enter in a step's last field does; Space only chooses.
TEST(PrimerUso, EnterEnUnGiroLoEligeYContinua) {
    Asistente a;
    QTest::keyClicks(a.c(QStringLiteral("nombreNegocio"))->edicion(), QStringLiteral("Farmacia San Juan"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The first Down chooses the second giro, so the pharmacy is already chosen when Enter comes.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("giro_farmacia"));
    // Enter can go on only because the name was filled in before; the step is checked as it is
    // with the button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(hijo<QAbstractButton>(a.pantalla, QStringLiteral("giro_farmacia"))->isChecked());
    EXPECT_EQ(a.paso(), QStringLiteral("Paso 2 de 4"));
    EXPECT_EQ(QApplication::focusWidget()->parentWidget()->objectName(), QStringLiteral("sucursal"));
}

TEST(PrimerUso, ElGiroCargaLosValoresDelPaso4) {
    Asistente a;
    // The giros in order, with their labels.
    QStringList etiquetas;
    // Builds each object name from the code of the giro, so a giro in the list needs a button
    // named after its code.
    for (Giro g : giros) {
        etiquetas << hijo<QAbstractButton>(a.pantalla, QStringLiteral("giro_") + codigo(g))->text();
    }
    EXPECT_EQ(etiquetas.first(), QStringLiteral("Abarrotes, tienda o minisúper"));
    EXPECT_EQ(etiquetas.last(), QStringLiteral("Otro"));
    // Before a giro is chosen, step 4 already holds values of its own: 16, "pieza" and 30.
    EXPECT_EQ(a.eleccion(QStringLiteral("iva")), QStringLiteral("16"));
    EXPECT_EQ(a.eleccion(QStringLiteral("unidad")), QStringLiteral("pieza"));
    EXPECT_EQ(a.c(QStringLiteral("ganancia"))->texto(), QStringLiteral("30"));

    // Each giro replaces the VAT, the unit and the profit together. The greengrocer's changes the
    // first two and has the same profit of 30 as the start.
    a.giro(QStringLiteral("fruteria"));
    EXPECT_EQ(a.eleccion(QStringLiteral("iva")), QStringLiteral("0"));
    EXPECT_EQ(a.eleccion(QStringLiteral("unidad")), QStringLiteral("kg"));
    EXPECT_EQ(a.c(QStringLiteral("ganancia"))->texto(), QStringLiteral("30"));
    // Coming from the greengrocer's giro, the VAT and the unit must go back to 16 and "pieza":
    // nothing of the earlier giro remains.
    a.giro(QStringLiteral("ropa"));
    EXPECT_EQ(a.eleccion(QStringLiteral("iva")), QStringLiteral("16"));
    EXPECT_EQ(a.eleccion(QStringLiteral("unidad")), QStringLiteral("pieza"));
    EXPECT_EQ(a.c(QStringLiteral("ganancia"))->texto(), QStringLiteral("60"));
    a.giro(QStringLiteral("ferreteria"));
    EXPECT_EQ(a.c(QStringLiteral("ganancia"))->texto(), QStringLiteral("35"));

    // Choosing the same giro again loads its values again, also after step 4 was edited.
    a.hastaElPaso4();
    // Both edits differ from what the grocery loads, 0 and 20, so the checks at the end can tell a
    // fresh load from values left alone.
    hijo<QAbstractButton>(a.pantalla, QStringLiteral("opcion_exento"))->click();
    escribir(a.c(QStringLiteral("ganancia")), QStringLiteral("44"));
    // Three presses lead from step 4 back to step 1, where the giro can be pressed.
    pulsar(a.pantalla, QStringLiteral("atras"));
    pulsar(a.pantalla, QStringLiteral("atras"));
    pulsar(a.pantalla, QStringLiteral("atras"));
    // This giro is already the chosen one, so the values must load on the press itself and not
    // only when the choice changes.
    a.giro(QStringLiteral("abarrotes"));
    EXPECT_EQ(a.eleccion(QStringLiteral("iva")), QStringLiteral("0"));
    EXPECT_EQ(a.c(QStringLiteral("ganancia"))->texto(), QStringLiteral("20"));
}

TEST(PrimerUso, ElPinYElEquipoSeRevisan) {
    Asistente a;
    escribir(a.c(QStringLiteral("nombreNegocio")), QStringLiteral("Abarrotes Lupita"));
    a.giro(QStringLiteral("abarrotes"));
    a.siguiente();
    // The branch may be empty, the device name may not.
    EXPECT_EQ(a.c(QStringLiteral("sucursal"))->texto(), QStringLiteral("Matriz"));
    EXPECT_EQ(a.c(QStringLiteral("nombreDispositivo"))->texto(), QStringLiteral("Caja 1"));
    // Both fields are emptied before one press, so the same check shows which of them is required:
    // only the device name gets a message.
    escribir(a.c(QStringLiteral("sucursal")), QString());
    escribir(a.c(QStringLiteral("nombreDispositivo")), QString());
    a.siguiente();
    EXPECT_EQ(errorDe(a.c(QStringLiteral("nombreDispositivo"))), QStringLiteral("Obligatorio"));
    EXPECT_EQ(errorDe(a.c(QStringLiteral("sucursal"))), QString());
    EXPECT_EQ(a.paso(), QStringLiteral("Paso 2 de 4"));
    escribir(a.c(QStringLiteral("nombreDispositivo")), QStringLiteral("Mostrador"));
    a.siguiente();
    EXPECT_EQ(a.paso(), QStringLiteral("Paso 3 de 4"));

    // The PIN fields are empty too, but the test looks at the name first.
    a.siguiente();
    EXPECT_EQ(errorDe(a.c(QStringLiteral("nombreDueno"))), QStringLiteral("Obligatorio"));
    escribir(a.c(QStringLiteral("nombreDueno")), QStringLiteral("Ana"));
    // Too short, not all digits, and nine digits, one over the limit. The same text goes into both
    // fields, so a mismatch cannot be the reason for the refusal.
    for (const QString& pin : {QStringLiteral("123"), QStringLiteral("12a4"), QStringLiteral("123456789")}) {
        escribir(a.c(QStringLiteral("pin")), pin);
        escribir(a.c(QStringLiteral("pinRepetido")), pin);
        a.siguiente();
        EXPECT_EQ(errorDe(a.c(QStringLiteral("pin"))), QStringLiteral("De 4 a 8 dígitos")) << pin.toStdString();
        EXPECT_EQ(a.paso(), QStringLiteral("Paso 3 de 4"));
    }
    escribir(a.c(QStringLiteral("pin")), QStringLiteral("4321"));
    // The first PIN is valid now, so its message must be gone and the complaint moves to the
    // repeated one.
    escribir(a.c(QStringLiteral("pinRepetido")), QStringLiteral("4322"));
    a.siguiente();
    EXPECT_EQ(errorDe(a.c(QStringLiteral("pin"))), QString());
    EXPECT_EQ(errorDe(a.c(QStringLiteral("pinRepetido"))), QStringLiteral("No coincide"));
    // The PIN fields hide what is typed.
    EXPECT_EQ(a.c(QStringLiteral("pin"))->edicion()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(a.c(QStringLiteral("pinRepetido"))->edicion()->echoMode(), QLineEdit::Password);
    escribir(a.c(QStringLiteral("pinRepetido")), QStringLiteral("4321"));
    QTest::keyClick(a.c(QStringLiteral("pinRepetido"))->edicion(), Qt::Key_Return); // Enter goes on
    EXPECT_EQ(a.paso(), QStringLiteral("Paso 4 de 4"));
    EXPECT_EQ(a.boton(), QStringLiteral("Empezar"));
}

TEST(PrimerUso, AtrasYAdelanteConservanCadaValor) {
    Asistente a;
    escribir(a.c(QStringLiteral("nombreNegocio")), QStringLiteral("Ferretería El Clavo"));
    a.giro(QStringLiteral("ferreteria"));
    a.siguiente();
    escribir(a.c(QStringLiteral("direccion")), QStringLiteral("Hidalgo 12"));
    escribir(a.c(QStringLiteral("telefono")), QStringLiteral("555 123 4567"));
    a.siguiente();
    escribir(a.c(QStringLiteral("nombreDueno")), QStringLiteral("Ana"));
    escribir(a.c(QStringLiteral("pin")), QStringLiteral("4321"));
    // The repeated PIN is still empty here: going back does not check the step, and what was typed
    // in it stays.
    pulsar(a.pantalla, QStringLiteral("atras"));
    pulsar(a.pantalla, QStringLiteral("atras"));
    EXPECT_EQ(a.paso(), QStringLiteral("Paso 1 de 4"));
    EXPECT_EQ(a.c(QStringLiteral("nombreNegocio"))->texto(), QStringLiteral("Ferretería El Clavo"));
    // Pressing the giro is not needed again, so step 1 can be passed with its kept values.
    EXPECT_TRUE(hijo<QAbstractButton>(a.pantalla, QStringLiteral("giro_ferreteria"))->isChecked());
    a.siguiente();
    EXPECT_EQ(a.c(QStringLiteral("direccion"))->texto(), QStringLiteral("Hidalgo 12"));
    EXPECT_EQ(a.c(QStringLiteral("telefono"))->texto(), QStringLiteral("555 123 4567"));
    // A value that came with the wizard and was never touched is kept like the typed ones.
    EXPECT_EQ(a.c(QStringLiteral("sucursal"))->texto(), QStringLiteral("Matriz"));
    a.siguiente();
    EXPECT_EQ(a.c(QStringLiteral("nombreDueno"))->texto(), QStringLiteral("Ana"));
    EXPECT_EQ(a.c(QStringLiteral("pin"))->texto(), QStringLiteral("4321"));
    // Nothing was stored on the way.
    EXPECT_FALSE(a.e.config(QStringLiteral("nombre_negocio")));
}

TEST(PrimerUso, LaGananciaSeLeeComoPorcentaje) {
    // The result is in hundredths of a percent: 30 gives 3000 and 12,5 gives 1250. The range runs
    // from 0 to 1000 %, so 1000 gives 100000 and 1000.01 gives no value, as do negative, empty and
    // non-numeric texts. A third decimal is rounded with halves going up: 12.345 is 1234.5
    // hundredths and becomes 1235, and 1.005 is 100.5 and becomes 101.
    const std::vector<std::pair<QString, std::optional<int>>> casos{
        {QStringLiteral("30"), 3000},
        {QStringLiteral("12,5"), 1250},
        {QStringLiteral(" 15 % "), 1500},
        {QStringLiteral("0"), 0},
        {QStringLiteral("1000"), 100000},
        {QStringLiteral("1000.01"), std::nullopt},
        {QStringLiteral("-1"), std::nullopt},
        {QStringLiteral("abc"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("1,000"), 100}, // a comma is the decimal point here
        // Read as decimal text: through a binary fraction these gave 1234 and 100.
        {QStringLiteral("12.345"), 1235},
        {QStringLiteral("1.005"), 101},
    };
    for (const auto& [texto, esperado] : casos) {
        // leerGanancia() is static, so the whole table is checked without building a wizard.
        EXPECT_EQ(PantallaPrimerUso::leerGanancia(texto), esperado) << texto.toStdString();
    }

    Asistente a;
    a.hastaElPaso4();
    for (const QString& malo : {QStringLiteral("1000.01"), QStringLiteral("-1")}) {
        escribir(a.c(QStringLiteral("ganancia")), malo);
        a.siguiente();
        EXPECT_EQ(errorDe(a.c(QStringLiteral("ganancia"))), QStringLiteral("Escribe un porcentaje, por ejemplo 30"));
        // The text is refused before any save starts, and the wizard stays on the step.
        EXPECT_FALSE(a.pantalla->guardando());
    }
    // The sign is a suffix of the edit and not part of what the user has to type.
    EXPECT_EQ(a.c(QStringLiteral("ganancia"))->edicion()->sufijo(), QStringLiteral("%"));
}

TEST(PrimerUso, EmpezarGuardaElNegocioYLlevaAlPin) {
    Asistente a;
    // The blanks at both ends are there on purpose: the name is stored and shown later without
    // them.
    escribir(a.c(QStringLiteral("nombreNegocio")), QStringLiteral("  Frutas Doña Rosa "));
    a.giro(QStringLiteral("fruteria"));
    a.siguiente();
    // Emptied although it comes filled in; the check near the end wants it stored empty, not set
    // back to its first value.
    escribir(a.c(QStringLiteral("sucursal")), QString());
    escribir(a.c(QStringLiteral("direccion")), QStringLiteral("Mercado 5"));
    a.siguiente();
    escribir(a.c(QStringLiteral("nombreDueno")), QStringLiteral("Rosa"));
    escribir(a.c(QStringLiteral("pin")), QStringLiteral("24680"));
    escribir(a.c(QStringLiteral("pinRepetido")), QStringLiteral("24680"));
    a.siguiente();
    // Litres replace the "kg" that the giro loaded, so the stored unit shows whether the user's
    // choice wins over the giro's.
    hijo<QAbstractButton>(a.pantalla, QStringLiteral("opcion_l"))->click();
    escribir(a.c(QStringLiteral("ganancia")), QStringLiteral("12,5"));
    a.siguiente();
    // "Guardando…" and both buttons disabled while it saves.
    EXPECT_TRUE(a.pantalla->guardando());
    // Read right after the press, with no waiting in between, since this state lasts only until
    // the save is answered.
    EXPECT_EQ(a.boton(), QStringLiteral("Guardando…"));
    EXPECT_FALSE(hijo<QWidget>(a.pantalla, QStringLiteral("siguiente"))->isEnabled());
    EXPECT_FALSE(hijo<QWidget>(a.pantalla, QStringLiteral("atras"))->isEnabled());

    // Reaching the login means that the save has been answered; pending work is then finished
    // before the settings are compared.
    ASSERT_TRUE(a.r.esperarRegla(Regla::entrar));
    a.e.asentar();
    EXPECT_EQ(a.e.config(QStringLiteral("nombre_negocio")), QStringLiteral("Frutas Doña Rosa"));
    EXPECT_EQ(a.e.config(QStringLiteral("giro")), QStringLiteral("fruteria"));
    // Never touched in step 4, so this is the value that came with the giro.
    EXPECT_EQ(a.e.config(QStringLiteral("iva_por_omision")), QStringLiteral("0"));
    EXPECT_EQ(a.e.config(QStringLiteral("unidad_por_omision")), QStringLiteral("l"));
    // Settings are stored as text, and the profit in hundredths of a percent: "12,5" becomes
    // "1250".
    EXPECT_EQ(a.e.config(QStringLiteral("ganancia_por_omision")), QStringLiteral("1250"));
    EXPECT_EQ(a.e.config(QStringLiteral("ganancia_en")), QStringLiteral("pct"));
    EXPECT_EQ(a.e.config(QStringLiteral("nombre_dispositivo")), QStringLiteral("Caja 1"));
    EXPECT_EQ(a.e.estado().configTicket().direccion, QStringLiteral("Mercado 5"));
    EXPECT_EQ(a.e.estado().configTicket().sucursal, QString());
    // Read through the service and not the screen: the wizard must leave exactly one active user,
    // with the owner's role.
    const auto usuarios = a.e.bd([](Servicios& s) { return s.usuarios.activos(); });
    ASSERT_EQ(usuarios.size(), 1u);
    EXPECT_EQ(usuarios[0].nombre, QStringLiteral("Rosa"));
    EXPECT_EQ(usuarios[0].rol, QStringLiteral("dueno"));
    // Nobody is logged in: the PIN login shows the business.
    EXPECT_FALSE(a.e.estado().sesion());
    // The screen is asked of the router again because a.pantalla was taken from the wizard, which
    // is no longer the one on show.
    EXPECT_EQ(textoDe(a.r.pantalla(), QStringLiteral("nombreNegocio")), QStringLiteral("Frutas Doña Rosa"));
}

TEST(PrimerUso, UnFalloAlGuardarSeMuestraYConservaLosValores) {
    Asistente a;
    // The database refuses the owner.
    a.e.bd([](Servicios&, db::BaseDatos& datos) {
        // Renamed before the steps are filled in: they pass all the same, so it is the save at the
        // end that meets the failure.
        datos.ejecutar(QStringLiteral("ALTER TABLE usuarios RENAME TO usuarios_fuera"));
    });
    a.hastaElPaso4();
    a.siguiente();
    // Waits for the saving to end and not for a rule, because the router must stay where it is.
    EXPECT_TRUE(esperarQue([&] { return !a.pantalla->guardando(); }));
    EXPECT_FALSE(a.error().isEmpty());
    EXPECT_EQ(a.paso(), QStringLiteral("Paso 4 de 4"));
    EXPECT_EQ(a.boton(), QStringLiteral("Empezar"));
    // Both buttons are disabled during a save, so a failed one has to give them back or the user
    // would be stuck on this step.
    EXPECT_TRUE(hijo<QWidget>(a.pantalla, QStringLiteral("atras"))->isEnabled());
    // The failed save must not count as a finished setup: the router still answers with the
    // wizard.
    EXPECT_EQ(a.r.inicio().regla(), Regla::primerUso);

    a.e.bd([](Servicios&, db::BaseDatos& datos) {
        datos.ejecutar(QStringLiteral("ALTER TABLE usuarios_fuera RENAME TO usuarios"));
    });
    // Nothing is typed again. The save succeeds with what the fields still hold, which shows that
    // the failure kept the values of all the steps.
    a.siguiente();
    EXPECT_TRUE(a.r.esperarRegla(Regla::entrar));
    a.e.asentar();
}
