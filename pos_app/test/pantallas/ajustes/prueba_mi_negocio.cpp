// "Mi negocio": the business's texts, type and product defaults, stored through the state by keys over a real till.
#include "pantallas/ayuda_ajustes.h"
#include "pantallas/teclas_con_tiempo.h"

#include "pantallas/ajustes/pantalla_mi_negocio.h"
#include "pantallas/configuracion/interruptor.h"
#include "tickets/servicio_tickets.h"
#include "widgets/campo_texto.h"
#include "widgets/casilla.h"
#include "widgets/segmentos.h"
#include "widgets/texto_decimal.h"

#include <QComboBox>
#include <QPointer>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

// The preferences as a till stores them: an abarrotes shop whose margin is 25.5 %, or 3.50 pesos a piece.
void preferenciasGuardadas(EntornoPrueba& e) {
    e.guardarConfig(kClaveGiro, u"abarrotes"_s);
    e.guardarConfig(kClaveNombreDispositivo, u"Caja 1"_s);
    e.guardarConfig(kClaveIvaPorOmision, u"0"_s);
    e.guardarConfig(kClaveUnidadPorOmision, u"pieza"_s);
    e.guardarConfig(kClaveGananciaPorOmision, u"2550"_s);
    e.guardarConfig(kClaveGananciaEn, u"pct"_s);
    e.guardarConfig(kClaveGananciaCentavos, u"350"_s);
}

struct MiNegocio : PaginaDeAjustes {
    MiNegocio() : PaginaDeAjustes(EntornoPrueba::kPinDueno, preferenciasGuardadas) { abrirPagina(); }
    void abrirPagina() {
        pagina = abrir<PantallaMiNegocio>(u"miNegocio"_s);
        EXPECT_TRUE(pagina);
    }
    Campo* c(const QString& nombre) { return campo(pagina, nombre); }
    QString error() { return hijo<QLabel>(pagina, u"error"_s)->isVisible() ? textoDe(pagina, u"error"_s) : QString(); }
    // Saves with the header's icon and waits for the answer.
    void guardar() {
        QSignalSpy fin(pagina.data(), &PantallaMiNegocio::guardado);
        pulsar(pagina, u"guardarCambios"_s);
        EXPECT_TRUE(esperarQue([&] { return !fin.isEmpty(); }));
    }
    void modo(const QString& valor) { pulsar(hijo(pagina, u"modoGanancia"_s), u"opcion_"_s + valor); }
    std::optional<QString> config(const QString& clave) { return e.config(clave); }

    QPointer<PantallaMiNegocio> pagina;
};

} // namespace

// The margin is read as decimal text, "," for "." and "%" or "$" dropped, halves away from zero; the stored margin
// shows as the field prefills it.
TEST(MiNegocio, GananciaComoTextoDecimal) {
    const std::vector<std::pair<QString, std::optional<qint64>>> lecturas{
        {u"35,5 %"_s, 3550}, {u"$ 4,5"_s, 450},   {u"1000.1"_s, 100010}, {u"-5"_s, -500}, {u" 30 "_s, 3000},
        {u"2.675"_s, 268},   {u"-2.675"_s, -268}, {u"12.345"_s, 1235},   {u".5"_s, 50},   {u"abc"_s, {}},
        {u""_s, {}},         {u"1.000,5"_s, {}},  {u"3 5"_s, {}},        {u"1e3"_s, {}},  {u"%"_s, {}},
    };
    for (const auto& [texto, centesimas] : lecturas) {
        EXPECT_EQ(gananciaDeTexto(texto), centesimas) << texto.toStdString();
    }
    EXPECT_EQ(gananciaDeTexto(u"99999999999999999999"_s), kCentesimasSaturadas);

    PreferenciasNegocio p;
    const std::vector<std::tuple<int, qint64, bool, QString>> textos{
        {2550, 0, false, u"25.5"_s}, {1225, 0, false, u"12.3"_s}, {3000, 0, false, u"30"_s},
        {0, 350, true, u"3.50"_s},   {0, 0, true, u"0.00"_s},
    };
    for (const auto& [pb, centavos, enPesos, texto] : textos) {
        p.gananciaPb = pb;
        p.gananciaCentavos = centavos;
        EXPECT_EQ(textoGanancia(p, enPesos), texto) << pb << " " << centavos;
    }
}

// The owner goes down the page by keys, Enter from field to field, and saves with Enter on "Guardar": the
// preferences and the ticket's texts are stored (trimmed, the RFC in capitals), the state follows and the page
// closes.
TEST(MiNegocio, GuardaPorTeclas) {
    MiNegocio m;
    ASSERT_TRUE(m.pagina);
    EXPECT_EQ(m.c(u"negocio"_s)->texto(), u"Abarrotes Lupita"_s);
    EXPECT_EQ(m.c(u"dispositivo"_s)->texto(), u"Caja 1"_s);
    EXPECT_EQ(m.c(u"ganancia"_s)->texto(), u"25.5"_s);
    EXPECT_EQ(textoDe(m.c(u"ganancia"_s), u"etiqueta"_s), u"Ganancia sobre lo que te cuesta"_s);
    EXPECT_EQ(m.c(u"ganancia"_s)->edicion()->sufijo(), u"%"_s);
    EXPECT_EQ(hijo<QComboBox>(m.pagina, u"giro"_s)->currentText(), u"Abarrotes, tienda o minisúper"_s);
    EXPECT_EQ(hijo<QComboBox>(m.pagina, u"iva"_s)->currentText(), u"Tasa 0 %"_s);
    EXPECT_EQ(hijo<QComboBox>(m.pagina, u"unidad"_s)->currentText(), u"Pieza"_s);
    EXPECT_EQ(hijo<QAbstractButton>(m.pagina, u"guardarCambios"_s)->toolTip(), u"Guardar cambios"_s);
    EXPECT_TRUE(esperarQue([&] { return m.c(u"negocio"_s)->edicion()->hasFocus(); }));
    m.capturas(m.pagina, u"mi_negocio"_s);

    // Each field by keys: replace the text, Enter moves on (the business type's list is passed with Enter).
    const auto escribirYSeguir = [](const QString& texto) {
        tecla(Qt::Key_A, Qt::ControlModifier);
        tecla(Qt::Key_Delete);
        teclear(texto);
        tecla(Qt::Key_Return);
    };
    escribirYSeguir(u"  Abarrotes Lupita Centro  "_s);
    escribirYSeguir(u"Centro"_s);
    ASSERT_EQ(QApplication::focusWidget(), hijo(m.pagina, u"giro"_s));
    tecla(Qt::Key_Return);
    escribirYSeguir(u"Av. Juárez 12"_s);
    escribirYSeguir(u"555 123 4567"_s);
    escribirYSeguir(u"lupa800101abc"_s);
    EXPECT_EQ(m.c(u"rfc"_s)->texto(), u"LUPA800101ABC"_s);
    escribirYSeguir(u"Vuelva pronto"_s);
    escribirYSeguir(u" Caja 2 "_s);
    escribirYSeguir(u"35,5 %"_s);
    ASSERT_EQ(QApplication::focusWidget(), hijo(m.pagina, u"iva"_s));
    tecla(Qt::Key_Return);
    tecla(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), hijo(m.pagina, u"guardar"_s));
    tecla(Qt::Key_Return);
    EXPECT_TRUE(esperarQue([&] { return !m.pagina; }));

    EXPECT_EQ(m.config(kClaveGananciaPorOmision), u"3550"_s);
    EXPECT_EQ(m.config(kClaveGananciaEn), u"pct"_s);
    EXPECT_EQ(m.config(kClaveGananciaCentavos), u"350"_s);
    EXPECT_EQ(m.config(kClaveNombreDispositivo), u"Caja 2"_s);
    EXPECT_EQ(m.config(kClaveGiro), u"abarrotes"_s);
    EXPECT_EQ(m.config(clave_ticket::negocio), u"Abarrotes Lupita Centro"_s);
    EXPECT_EQ(m.config(clave_ticket::sucursal), u"Centro"_s);
    EXPECT_EQ(m.config(clave_ticket::direccion), u"Av. Juárez 12"_s);
    EXPECT_EQ(m.config(clave_ticket::telefono), u"555 123 4567"_s);
    EXPECT_EQ(m.config(clave_ticket::rfc), u"LUPA800101ABC"_s);
    EXPECT_EQ(m.config(clave_ticket::pie), u"Vuelva pronto"_s);
    EXPECT_EQ(m.e.estado().nombreNegocio(), u"Abarrotes Lupita Centro"_s);
    EXPECT_EQ(m.e.estado().preferencias().gananciaPb, 3550);
    EXPECT_EQ(m.e.estado().configTicket().sucursal, u"Centro"_s);
}

// Every refusal stays on the error line with everything typed and nothing stored; the margin's range belongs to the
// preferences, and the kind not edited keeps its stored value.
TEST(MiNegocio, RechazosYGananciaEnPesos) {
    MiNegocio m;
    ASSERT_TRUE(m.pagina);
    const auto guardadas = [&] {
        return std::vector<std::optional<QString>>{m.config(kClaveGananciaPorOmision), m.config(kClaveGananciaEn),
                                                   m.config(kClaveGananciaCentavos), m.config(clave_ticket::negocio),
                                                   m.config(clave_ticket::sucursal)};
    };
    const auto antes = guardadas();
    escribir(m.c(u"sucursal"_s), u"Norte"_s);
    struct Rechazo {
        QString modo;
        QString negocio;
        QString ganancia;
        QString error;
    };
    const std::vector<Rechazo> rechazos{
        {u"pct"_s, u"   "_s, u"30"_s, u"El negocio necesita nombre"_s},
        {u"pct"_s, u"Lupita"_s, u"1000.1"_s, u"La ganancia debe estar entre 0 % y 1000 %"_s},
        {u"pct"_s, u"Lupita"_s, u"-5"_s, u"La ganancia debe estar entre 0 % y 1000 %"_s},
        {u"pct"_s, u"Lupita"_s, u"abc"_s, u"Escribe la ganancia en porcentaje, por ejemplo 30"_s},
        {u"pesos"_s, u"Lupita"_s, u"-5"_s, u"La ganancia en pesos no puede ser negativa"_s},
        {u"pesos"_s, u"Lupita"_s, u"abc"_s, u"Escribe la ganancia en pesos, por ejemplo 5"_s},
        {u"pesos"_s, u"Lupita"_s, u"99999999999"_s, u"El importe supera el máximo de la caja ($9,999,999,999.99)"_s},
    };
    for (const Rechazo& r : rechazos) {
        SCOPED_TRACE(r.ganancia.toStdString());
        m.modo(r.modo);
        escribir(m.c(u"negocio"_s), r.negocio);
        escribir(m.c(u"ganancia"_s), r.ganancia);
        m.guardar();
        EXPECT_EQ(m.error(), r.error);
        ASSERT_TRUE(m.pagina);
        EXPECT_EQ(m.c(u"ganancia"_s)->texto(), r.ganancia);
        EXPECT_EQ(guardadas(), antes);
    }
    // A blank name focuses its field.
    escribir(m.c(u"negocio"_s), u" "_s);
    m.guardar();
    EXPECT_TRUE(m.c(u"negocio"_s)->edicion()->hasFocus());

    // Exactly 1000 % passes; then "$ 4,5" in pesos is 450 centavos, the percentage stays as it was stored before.
    escribir(m.c(u"negocio"_s), u"Lupita"_s);
    m.modo(u"pct"_s);
    escribir(m.c(u"ganancia"_s), u"1000"_s);
    m.guardar();
    EXPECT_TRUE(esperarQue([&] { return !m.pagina; }));
    EXPECT_EQ(m.config(kClaveGananciaPorOmision), u"100000"_s);
    EXPECT_EQ(m.config(clave_ticket::sucursal), u"Norte"_s);
    m.abrirPagina();
    ASSERT_TRUE(m.pagina);
    m.modo(u"pesos"_s);
    escribir(m.c(u"ganancia"_s), u"$ 4,5"_s);
    m.guardar();
    EXPECT_TRUE(esperarQue([&] { return !m.pagina; }));
    EXPECT_EQ(m.config(kClaveGananciaEn), u"pesos"_s);
    EXPECT_EQ(m.config(kClaveGananciaCentavos), u"450"_s);
    EXPECT_EQ(m.config(kClaveGananciaPorOmision), u"100000"_s);
}

// The margin's kind: "$" shows the stored amount with its prefix, "%" the stored percentage again, not what was typed;
// a percentage of 1225 shows as 12.3 and, saved untouched, stays 1225. A blank footer is stored as an empty text.
TEST(MiNegocio, TipoDeGananciaYPieVacio) {
    MiNegocio m;
    ASSERT_TRUE(m.pagina);
    m.modo(u"pesos"_s);
    EXPECT_EQ(m.c(u"ganancia"_s)->texto(), u"3.50"_s);
    EXPECT_EQ(textoDe(m.c(u"ganancia"_s), u"etiqueta"_s), u"Ganancia por pieza"_s);
    EXPECT_EQ(m.c(u"ganancia"_s)->edicion()->prefijo(), u"$ "_s);
    EXPECT_TRUE(m.c(u"ganancia"_s)->edicion()->sufijo().isEmpty());
    m.capturas(m.pagina, u"mi_negocio_pesos"_s);
    escribir(m.c(u"ganancia"_s), u"9"_s);
    m.modo(u"pct"_s);
    EXPECT_EQ(m.c(u"ganancia"_s)->texto(), u"25.5"_s);
    EXPECT_FALSE(m.pagina->gananciaEnPesos());
    pulsar(m.pagina, u"atras"_s);
    EXPECT_TRUE(esperarQue([&] { return !m.pagina; }));

    m.e.guardarConfig(kClaveGananciaPorOmision, u"1225"_s);
    m.e.cargar();
    m.abrirPagina();
    ASSERT_TRUE(m.pagina);
    EXPECT_EQ(m.c(u"ganancia"_s)->texto(), u"12.3"_s);
    escribir(m.c(u"pie"_s), u"   "_s);
    m.guardar();
    EXPECT_TRUE(esperarQue([&] { return !m.pagina; }));
    EXPECT_EQ(m.config(kClaveGananciaPorOmision), u"1225"_s);
    EXPECT_EQ(m.config(clave_ticket::pie), u""_s);
    EXPECT_EQ(m.e.estado().configTicket().pie, QString());
}

// A margin the field shows rounded (115 basis points read "1.1") is kept exactly when the field is not touched, in
// either kind; typed over, the field's value is stored.
TEST(MiNegocio, UnaGananciaSinTocarGuardaLaGuardadaExacta) {
    const auto conGanancia = [](EntornoPrueba& e) {
        preferenciasGuardadas(e);
        e.guardarConfig(kClaveGananciaPorOmision, u"115"_s);
        e.guardarConfig(kClaveGananciaCentavos, u"3"_s);
    };
    PaginaDeAjustes a(EntornoPrueba::kPinDueno, conGanancia);
    QPointer<PantallaMiNegocio> pagina = a.abrir<PantallaMiNegocio>(u"miNegocio"_s);
    ASSERT_TRUE(pagina);
    EXPECT_EQ(campo(pagina, u"ganancia"_s)->texto(), u"1.1"_s);
    // Only the phone changes.
    escribir(campo(pagina, u"telefono"_s), u"555 000 1111"_s);
    pulsar(pagina, u"guardarCambios"_s);
    EXPECT_TRUE(esperarQue([&] { return !pagina; }));
    EXPECT_EQ(a.e.config(kClaveGananciaPorOmision), u"115"_s);
    EXPECT_EQ(a.e.config(clave_ticket::telefono), u"555 000 1111"_s);

    // The other kind shown and left as it is: both stay.
    pagina = a.abrir<PantallaMiNegocio>(u"miNegocio"_s);
    ASSERT_TRUE(pagina);
    pulsar(hijo(pagina, u"modoGanancia"_s), u"opcion_pesos"_s);
    EXPECT_EQ(campo(pagina, u"ganancia"_s)->texto(), u"0.03"_s);
    pulsar(pagina, u"guardarCambios"_s);
    EXPECT_TRUE(esperarQue([&] { return !pagina; }));
    EXPECT_EQ(a.e.config(kClaveGananciaEn), u"pesos"_s);
    EXPECT_EQ(a.e.config(kClaveGananciaCentavos), u"3"_s);
    EXPECT_EQ(a.e.config(kClaveGananciaPorOmision), u"115"_s);

    // Typed, even the same figure, it is what is stored.
    pagina = a.abrir<PantallaMiNegocio>(u"miNegocio"_s);
    ASSERT_TRUE(pagina);
    pulsar(hijo(pagina, u"modoGanancia"_s), u"opcion_pct"_s);
    escribir(campo(pagina, u"ganancia"_s), u"1.20"_s);
    pulsar(pagina, u"guardarCambios"_s);
    EXPECT_TRUE(esperarQue([&] { return !pagina; }));
    EXPECT_EQ(a.e.config(kClaveGananciaPorOmision), u"120"_s);
}

// Choosing another business type changes nothing else on the page, and the save stores the VAT, unit and margin as
// they were.
TEST(MiNegocio, ElGiroNoCambiaLoDemas) {
    MiNegocio m;
    ASSERT_TRUE(m.pagina);
    auto* giro = hijo<QComboBox>(m.pagina, u"giro"_s);
    giro->setFocus(Qt::OtherFocusReason);
    for (int i = 0; i < 3; ++i) {
        tecla(Qt::Key_Down);
    }
    EXPECT_EQ(giro->currentText(), u"Ferretería o tlapalería"_s);
    EXPECT_EQ(m.pagina->preferencias().giro, Giro::ferreteria);
    EXPECT_EQ(hijo<QComboBox>(m.pagina, u"iva"_s)->currentText(), u"Tasa 0 %"_s);
    EXPECT_EQ(hijo<QComboBox>(m.pagina, u"unidad"_s)->currentText(), u"Pieza"_s);
    EXPECT_EQ(m.c(u"ganancia"_s)->texto(), u"25.5"_s);
    // The unit by keys too.
    hijo(m.pagina, u"unidad"_s)->setFocus(Qt::OtherFocusReason);
    tecla(Qt::Key_Down);
    EXPECT_EQ(m.pagina->preferencias().unidadPorOmision, u"kg"_s);
    m.guardar();
    EXPECT_TRUE(esperarQue([&] { return !m.pagina; }));
    EXPECT_EQ(m.config(kClaveGiro), u"ferreteria"_s);
    EXPECT_EQ(m.config(kClaveIvaPorOmision), u"0"_s);
    EXPECT_EQ(m.config(kClaveUnidadPorOmision), u"kg"_s);
    EXPECT_EQ(m.config(kClaveGananciaPorOmision), u"2550"_s);
}

// The photo switch is stored the moment it changes, and stays so when the page is left without saving; the rest of
// the page is not stored then.
TEST(MiNegocio, LasFotosCambianAlMomento) {
    MiNegocio m;
    ASSERT_TRUE(m.pagina);
    auto* fotos = hijo<Interruptor>(m.pagina, u"fotos"_s);
    EXPECT_TRUE(fotos->activo());
    escribir(m.c(u"negocio"_s), u"Otro nombre"_s);
    fotos->casilla()->setFocus(Qt::OtherFocusReason);
    tecla(Qt::Key_Space);
    EXPECT_TRUE(esperarQue([&] { return m.config(kClaveDescargarFotos) == u"no"_s; }));
    EXPECT_TRUE(esperarQue([&] { return !m.e.estado().descargarFotos(); }));
    EXPECT_FALSE(fotos->activo());
    tecla(Qt::Key_Escape);
    EXPECT_TRUE(esperarQue([&] { return !m.pagina; }));
    EXPECT_EQ(m.config(kClaveDescargarFotos), u"no"_s);
    EXPECT_EQ(m.config(clave_ticket::negocio), u"Abarrotes Lupita"_s);
    // Back on, from the page opened again.
    m.abrirPagina();
    fotos = hijo<Interruptor>(m.pagina, u"fotos"_s);
    EXPECT_FALSE(fotos->activo());
    fotos->casilla()->setFocus(Qt::OtherFocusReason);
    tecla(Qt::Key_Return);
    EXPECT_TRUE(esperarQue([&] { return m.config(kClaveDescargarFotos) == u"si"_s; }));
}

// The page is at most 520 pixels wide in the middle of a wide window, and one column that scrolls at 599.
TEST(MiNegocio, UnaColumnaCentrada) {
    MiNegocio m;
    ASSERT_TRUE(m.pagina);
    m.ancho(1280);
    QWidget* negocio = m.c(u"negocio"_s);
    const QRect enPagina(negocio->mapTo(m.pagina, QPoint(0, 0)), negocio->size());
    EXPECT_LE(negocio->width(), 520);
    EXPECT_NEAR(enPagina.center().x(), m.pagina->width() / 2, 16);
    m.ancho(599);
    EXPECT_TRUE(enUnaColumna(m.pagina));
    EXPECT_GT(m.pagina->findChild<QScrollArea*>()->verticalScrollBar()->maximum(), 0);
    EXPECT_LE(hijo(m.pagina, u"guardar"_s)->mapTo(m.pagina, QPoint(hijo(m.pagina, u"guardar"_s)->width(), 0)).x(),
              m.pagina->width());
}

// A scanner typing a barcode and Enter into the margin field: the field refuses it in place, as every field that
// takes no codes does (it shows the margin it had, says why and keeps the keyboard), and nothing is written. A
// margin out of range typed by hand is refused on saving.
TEST(MiNegocio, UnCodigoEscaneadoEnLaGananciaSeRechazaEnSuLugar) {
    MiNegocio m;
    ASSERT_TRUE(m.pagina);
    const auto antes = m.config(kClaveGananciaPorOmision);
    Campo* ganancia = m.c(u"ganancia"_s);
    ganancia->edicion()->setFocus(Qt::OtherFocusReason);
    const QString mostrada = ganancia->texto();
    tecla(Qt::Key_A, Qt::ControlModifier);
    teclear(u"7501000111206"_s);
    tecla(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), ganancia->edicion());
    EXPECT_EQ(ganancia->texto(), mostrada);
    EXPECT_EQ(ganancia->error(),
              u"«Ganancia» no acepta códigos de barras: se quitó el código 7501000111206 y quedó «"_s + mostrada +
                  u"»"_s);
    EXPECT_EQ(m.config(kClaveGananciaPorOmision), antes);
    tecla(Qt::Key_A, Qt::ControlModifier);
    teclear(u"5000"_s);
    tecla(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), hijo(m.pagina, u"iva"_s));
    m.guardar();
    EXPECT_EQ(m.error(), u"La ganancia debe estar entre 0 % y 1000 %"_s);
    ASSERT_TRUE(m.pagina);
    EXPECT_EQ(m.config(kClaveGananciaPorOmision), antes);
}

// A person's digit on «IVA» (Tasa 0 % stored), then at once Ctrl+S or a click on «Guardar»: 16 % is what is saved.
TEST(MiNegocio, UnDigitoEnElIvaSeGuardaConCtrlSOUnClic) {
    for (const bool clic : {false, true}) {
        SCOPED_TRACE(clic ? "clic en «Guardar»" : "Ctrl+S");
        MiNegocio m;
        ASSERT_TRUE(m.pagina);
        auto* iva = hijo<QComboBox>(m.pagina, u"iva"_s);
        ASSERT_EQ(iva->currentText(), u"Tasa 0 %"_s);
        iva->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(esperarQue([&] { return iva->hasFocus(); }));
        QSignalSpy fin(m.pagina.data(), &PantallaMiNegocio::guardado);
        TeclasConTiempo teclas;
        teclas.tecla(Qt::Key_1, u"1"_s, 300);
        if (clic) {
            QTest::mouseClick(hijo<QAbstractButton>(m.pagina, u"guardar"_s), Qt::LeftButton);
        } else {
            teclas.tecla(Qt::Key_S, QString(), 300, Qt::ControlModifier);
        }
        ASSERT_TRUE(esperarQue([&] { return !fin.isEmpty(); }));
        EXPECT_EQ(m.config(kClaveIvaPorOmision), u"16"_s);
    }
}

// A scan on the margin's kind («%» or «$», beside the field) names the choice by the field's label, as it reads in
// either kind; the kind stays as it was.
TEST(MiNegocio, UnEscaneoEnElTipoDeGananciaLoNombraPorSuEtiqueta) {
    MiNegocio m;
    ASSERT_TRUE(m.pagina);
    TeclasConTiempo teclas;
    for (const auto& [valor, etiqueta] :
         {std::pair{u"pct"_s, u"Ganancia sobre lo que te cuesta"_s}, std::pair{u"pesos"_s, u"Ganancia por pieza"_s}}) {
        SCOPED_TRACE(valor.toStdString());
        m.modo(valor);
        auto* opcion = hijo<QAbstractButton>(hijo(m.pagina, u"modoGanancia"_s), u"opcion_"_s + valor);
        ASSERT_TRUE(opcion);
        opcion->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(esperarQue([&] { return opcion->hasFocus(); }));
        m.r->raiz.mensajes().ocultar();
        teclas.escanear(u"7501055300079"_s);
        vaciarEventos();
        EXPECT_EQ(m.pagina->gananciaEnPesos(), valor == u"pesos"_s);
        EXPECT_EQ(
            m.r->mensaje().toStdString(),
            (u"«"_s + etiqueta + u"» no acepta códigos de barras: se ignoró el código 7501055300079"_s).toStdString());
        teclas.ahora += 1000;
    }
}
