#include "estado/servicios.h"
#include "pantallas/ayuda_reportes.h"

#include "pantallas/principal/pantalla_principal.h"
#include "pantallas/reportes/partes_reporte.h"
#include "pantallas/reportes/pestana_ventas.h"
#include "pantallas/teclas_con_tiempo.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QMenu>
#include <QToolButton>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

// Opens the period menu from the keyboard, walks down to the entry and chooses it with Enter.
void elegirConTeclas(PantallaReportes* r, const QString& valor) {
    r->botonPeriodo()->setFocus();
    QTest::keyClick(r->botonPeriodo(), Qt::Key_Return);
    QMenu* menu = r->menuPeriodo();
    ASSERT_TRUE(esperarQue([menu] { return menu->isVisible(); }));
    auto* destino = menu->findChild<QAction*>(u"periodo_"_s + valor);
    ASSERT_TRUE(destino);
    for (int i = 0; i < 8 && menu->activeAction() != destino; ++i) {
        QTest::keyClick(menu, Qt::Key_Down);
    }
    ASSERT_EQ(menu->activeAction(), destino);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(esperarCarga(qobject_cast<PestanaReporte*>(r->pestanas()->currentWidget())));
}

QString titulo(PantallaReportes* r) {
    return textoDe(hijo<QWidget>(r, u"cabecera"_s), u"titulo"_s);
}

} // namespace

TEST(Reportes, SeAbreDesdeMasEnHoyConSusOchoPestanas) {
    TiendaCaja t;
    fijarHora(t, QDate(2025, 3, 7));
    auto* principal = qobject_cast<PantallaPrincipal*>(t.r->pantalla());
    ASSERT_TRUE(principal);
    principal->ir(static_cast<int>(principal->nombresSecciones().size()) - 1);
    pulsar(principal->pantallaActual(), u"entrada_reportes"_s);
    auto* r = t.pagina<PantallaReportes>();
    ASSERT_TRUE(r);
    ASSERT_TRUE(esperarCarga(r->pestana(0)));

    EXPECT_EQ(titulo(r), u"Reportes"_s);
    EXPECT_EQ(r->botonPeriodo()->toolTip(), u"Periodo"_s);
    EXPECT_EQ(r->botonPeriodo()->text(), u"Hoy (2025-03-07)"_s);
    QStringList pestanas;
    for (int i = 0; i < r->pestanas()->count(); ++i) {
        pestanas << r->pestanas()->tabText(i);
    }
    EXPECT_EQ(pestanas, QStringList({u"Ventas"_s, u"Productos"_s, u"Inventario"_s, u"Caducidades"_s, u"Antibióticos"_s,
                                     u"Cortes"_s, u"Bitácora"_s, u"Impuestos"_s}));
    EXPECT_EQ(r->pestanas()->currentIndex(), 0);
    QStringList entradas;
    for (QAction* a : r->menuPeriodo()->actions()) {
        entradas << a->text();
    }
    EXPECT_EQ(entradas, QStringList({u"Hoy"_s, u"Ayer"_s, u"Esta semana"_s, u"Este mes"_s, u"Mes anterior"_s,
                                     u"Elegir fechas…"_s}));
    capturar(&t.r->raiz, u"reportes_ventas_hoy"_s);

    // Below 600 px the period goes into the title and the menu keeps only its icon.
    t.r->raiz.resize(599, 720);
    ASSERT_TRUE(esperarQue([&] { return titulo(r) == u"Reportes · Hoy (2025-03-07)"_s; }));
    EXPECT_EQ(r->botonPeriodo()->text(), QString());
    EXPECT_EQ(r->botonPeriodo()->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(r->pestanas()->currentIndex(), 0);
    capturar(&t.r->raiz, u"reportes_599"_s);
    t.r->raiz.resize(600, 720);
    ASSERT_TRUE(esperarQue([&] { return titulo(r) == u"Reportes"_s; }));
    EXPECT_EQ(r->botonPeriodo()->text(), u"Hoy (2025-03-07)"_s);
    capturar(&t.r->raiz, u"reportes_600"_s);

    // Esc leaves; opened again, the period is today again.
    elegir(r, u"ayer"_s);
    QTest::keyClick(r->pestanas()->tabBar(), Qt::Key_Escape);
    ASSERT_TRUE(esperarQue([&] { return t.paginas().cuantas() == 0; }));
    auto* otra = abrirPaginaReportes(t);
    ASSERT_TRUE(otra);
    EXPECT_EQ(otra->periodo().descripcion(), u"Hoy (2025-03-07)"_s);
}

TEST(Reportes, PeriodosDelMenuConElRelojDeLaCaja) {
    TiendaCaja t;
    fijarHora(t, QDate(2025, 3, 1), QTime(12, 0));
    auto* r = abrirPaginaReportes(t);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->periodo().descripcion(), u"Hoy (2025-03-01)"_s);

    elegirConTeclas(r, u"anterior"_s);
    EXPECT_EQ(r->periodo().descripcion(), u"Mes anterior (2025-02-01 a 2025-02-28)"_s);
    EXPECT_EQ(r->botonPeriodo()->text(), r->periodo().descripcion());
    // The tab follows the period: one row per day of February.
    auto* ventas = qobject_cast<PestanaVentas*>(r->pestana(0));
    EXPECT_EQ(ventas->findChildren<QWidget*>(u"dia"_s).size(), 28);

    elegirConTeclas(r, u"mes"_s);
    EXPECT_EQ(r->periodo().descripcion(), u"Este mes (2025-03-01)"_s);
    elegir(r, u"semana"_s);
    EXPECT_EQ(r->periodo().descripcion(), u"Esta semana (2025-02-24 a 2025-03-01)"_s);
    elegir(r, u"ayer"_s);
    EXPECT_EQ(r->periodo().descripcion(), u"Ayer (2025-02-28)"_s);

    // In January the month before is December of the year before.
    fijarHora(t, QDate(2026, 1, 15));
    elegir(r, u"anterior"_s);
    EXPECT_EQ(r->periodo().descripcion(), u"Mes anterior (2025-12-01 a 2025-12-31)"_s);
    elegir(r, u"hoy"_s);
    EXPECT_EQ(r->periodo().descripcion(), u"Hoy (2026-01-15)"_s);
}

TEST(Reportes, ElegirFechasEntre2020YHoy) {
    TiendaCaja t;
    fijarHora(t, QDate(2025, 3, 7));
    auto* r = abrirPaginaReportes(t);
    ASSERT_TRUE(r);
    elegir(r, u"semana"_s);

    auto* dialogo = abrirRango(r);
    ASSERT_TRUE(dialogo);
    // Starts on the period's days and never offers a day before 2020 or after today.
    EXPECT_EQ(dialogo->desde()->date(), QDate(2025, 3, 3));
    EXPECT_EQ(dialogo->hasta()->date(), QDate(2025, 3, 7));
    for (QDateEdit* campo : {dialogo->desde(), dialogo->hasta()}) {
        EXPECT_EQ(campo->minimumDate(), QDate(2020, 1, 1));
        EXPECT_EQ(campo->maximumDate(), QDate(2025, 3, 7));
        campo->setDate(QDate(2019, 6, 1));
        EXPECT_EQ(campo->date(), QDate(2020, 1, 1));
        campo->setDate(QDate(2025, 3, 8));
        EXPECT_EQ(campo->date(), QDate(2025, 3, 7));
    }
    capturar(dialogo, u"reportes_elegir_fechas"_s);
    // Its calendar speaks Spanish.
    auto* mes = dialogo->desde()->calendarWidget()->findChild<QToolButton*>(u"qt_calendar_monthbutton"_s);
    ASSERT_TRUE(mes);
    EXPECT_EQ(mes->text(), u"marzo"_s);
    capturar(dialogo->desde()->calendarWidget(), u"reportes_calendario"_s);
    // Esc keeps the period.
    QTest::keyClick(dialogo->desde(), Qt::Key_Escape);
    ASSERT_TRUE(esperarQue([r] { return !r->dialogoFechas(); }));
    EXPECT_EQ(r->periodo().descripcion(), u"Esta semana (2025-03-03 a 2025-03-07)"_s);

    // One day: the bare date, no name.
    elegirRango(r, QDate(2025, 2, 10), QDate(2025, 2, 10));
    EXPECT_EQ(r->periodo().descripcion(), u"2025-02-10"_s);
    EXPECT_TRUE(r->periodo().nombre().isEmpty());
    // A range typed backwards is read in order.
    elegirRango(r, QDate(2025, 3, 5), QDate(2025, 3, 1));
    EXPECT_EQ(r->periodo().descripcion(), u"2025-03-01 a 2025-03-05"_s);

    // A scanner typing a barcode and Enter into a date field: the date stays as it was and the picker stays open,
    // Esc still closes it, keeping the period.
    dialogo = abrirRango(r);
    ASSERT_TRUE(dialogo);
    dialogo->desde()->setFocus();
    const QDate desde = dialogo->desde()->date();
    QTest::keyClicks(dialogo->desde(), u"7501000000017"_s);
    QTest::keyClick(dialogo->desde(), Qt::Key_Return);
    vaciarEventos();
    ASSERT_TRUE(r->dialogoFechas());
    EXPECT_EQ(dialogo->desde()->date(), desde);
    QTest::keyClick(dialogo->desde(), Qt::Key_Escape);
    ASSERT_TRUE(esperarQue([r] { return !r->dialogoFechas(); }));
    EXPECT_EQ(r->periodo().descripcion(), u"2025-03-01 a 2025-03-05"_s);
}

TEST(Reportes, PorcentajeConUnDecimalRedondeado) {
    const std::vector<std::pair<qint64, QString>> casos{
        {3456, u"34.6 %"_s}, {3455, u"34.6 %"_s}, {3454, u"34.5 %"_s}, {0, u"0.0 %"_s},
        {-450, u"-4.5 %"_s}, {-455, u"-4.6 %"_s}, {-4, u"0.0 %"_s},    {10000, u"100.0 %"_s},
    };
    for (const auto& [pb, texto] : casos) {
        EXPECT_EQ(pct(pb), texto) << pb;
    }
}

// The same key keeps what is shown until the new result arrives; a new key shows the indicator first.
TEST(Reportes, ElCargadorConservaOEspera) {
    TiendaCaja t;
    t.venta();
    auto* r = abrirPaginaReportes(t);
    ASSERT_TRUE(r);
    auto* cargador = r->pestana(0)->cargador();
    EXPECT_EQ(cargador->vista(), CargadorReporte::Vista::contenido);

    t.venta(2);
    emit t.e.estado().cambio();
    EXPECT_FALSE(cargador->listo());
    EXPECT_EQ(cargador->vista(), CargadorReporte::Vista::contenido);
    ASSERT_TRUE(esperarCarga(r->pestana(0)));
    EXPECT_EQ(textoDe(hijo<QWidget>(r->pestana(0), u"dato_vendido"_s), u"valor"_s), u"$96.00"_s);

    r->elegirPeriodo(u"ayer"_s);
    EXPECT_EQ(cargador->vista(), CargadorReporte::Vista::espera);
    ASSERT_TRUE(esperarCarga(r->pestana(0)));
    EXPECT_EQ(cargador->vista(), CargadorReporte::Vista::contenido);
    EXPECT_EQ(textoDe(hijo<QWidget>(r->pestana(0), u"dato_vendido"_s), u"valor"_s), u"$0.00"_s);
}

TEST(Reportes, UnReporteQueFallaSoloOcupaSuPestana) {
    TiendaCaja t;
    t.venta();
    auto* r = abrirPaginaReportes(t);
    ASSERT_TRUE(r);
    t.e.bd(
        [](Servicios&, db::BaseDatos& datos) { datos.ejecutar(u"ALTER TABLE compras RENAME TO compras_fuera"_s, {}); });
    auto* impuestos = irA(r, Tab::impuestos);
    ASSERT_TRUE(impuestos);
    EXPECT_EQ(impuestos->cargador()->vista(), CargadorReporte::Vista::error);
    EXPECT_FALSE(impuestos->cargador()->error().isEmpty());
    capturar(&t.r->raiz, u"reportes_error"_s);

    auto* ventas = irA(r, Tab::ventas);
    EXPECT_EQ(ventas->cargador()->vista(), CargadorReporte::Vista::contenido);
    EXPECT_EQ(textoDe(hijo<QWidget>(ventas, u"dato_vendido"_s), u"valor"_s), u"$32.00"_s);

    // The next drawing asks again.
    t.e.bd(
        [](Servicios&, db::BaseDatos& datos) { datos.ejecutar(u"ALTER TABLE compras_fuera RENAME TO compras"_s, {}); });
    impuestos = irA(r, Tab::impuestos);
    EXPECT_EQ(impuestos->cargador()->vista(), CargadorReporte::Vista::contenido);
}

TEST(Reportes, SinVerReportesCadaPestanaDiceElPermiso) {
    TiendaCaja t(EntornoPrueba::kPinCajero, 500, 720);
    auto* r = abrirPaginaReportes(t);
    ASSERT_TRUE(r);
    for (const Tab tab : {Tab::ventas, Tab::inventario, Tab::caducidades, Tab::bitacora}) {
        auto* p = irA(r, tab);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->cargador()->vista(), CargadorReporte::Vista::error);
        EXPECT_EQ(p->cargador()->error(), u"Carla no tiene permiso para verReportes"_s);
    }
    capturar(&t.r->raiz, u"reportes_sin_permiso_500"_s);
}

// A row's text breaks between words: a patient's name or a date is never cut in two where it fits whole on a line,
// and a code wider than the line still breaks inside it rather than run past the edge.
TEST(ListaReporte, ElTextoSeCortaEntrePalabras) {
    const QFont fuente = QApplication::font();
    const QFontMetrics medida(fuente);
    const QString texto = u"Dra. Ana Gómez · céd. 12345678 · paciente Juan López"_s;
    for (const QString& hasta :
         {u"Dra. Ana Gómez · céd. 12345678 · paciente Juan L"_s, u"Dra. Ana Gó"_s, u"Dra. Ana Gómez · céd. 1234"_s}) {
        const QStringList lineas = lineasDeTexto(texto, fuente, medida.horizontalAdvance(hasta));
        EXPECT_GT(lineas.size(), 1) << hasta.toStdString();
        EXPECT_EQ(lineas.join(QString()), texto);
        for (const QString& palabra : texto.split(u' ')) {
            EXPECT_TRUE(
                std::any_of(lineas.begin(), lineas.end(), [&](const QString& l) { return l.contains(palabra); }))
                << palabra.toStdString() << " | " << lineas.join(u" | "_s).toStdString();
        }
    }
    const QString codigo(60, u'7');
    const int ancho = medida.horizontalAdvance(QString(20, u'7'));
    const QStringList partes = lineasDeTexto(codigo, fuente, ancho);
    EXPECT_GE(partes.size(), 3);
    EXPECT_EQ(partes.join(QString()), codigo);
    for (const QString& parte : partes) {
        EXPECT_LE(medida.horizontalAdvance(parte), ancho);
    }
}

// A scan with the period menu open by keys and an entry marked («Mes anterior»): nothing is chosen, the menu stays open
// with its entry marked, and the window says so naming the menu. A person's Enter then chooses the entry.
TEST(Reportes, UnEscaneoEnElMenuDelPeriodoNoEligeYLoDice) {
    TiendaCaja t;
    fijarHora(t, QDate(2025, 3, 1), QTime(12, 0));
    auto* r = abrirPaginaReportes(t);
    ASSERT_TRUE(r);
    r->botonPeriodo()->setFocus();
    QTest::keyClick(r->botonPeriodo(), Qt::Key_Return);
    QMenu* menu = r->menuPeriodo();
    ASSERT_TRUE(esperarQue([menu] { return menu->isVisible(); }));
    auto* anterior = menu->findChild<QAction*>(u"periodo_anterior"_s);
    for (int i = 0; i < 8 && menu->activeAction() != anterior; ++i) {
        QTest::keyClick(menu, Qt::Key_Down);
    }
    ASSERT_EQ(menu->activeAction(), anterior);
    TeclasConTiempo teclas;
    teclas.escanear(u"7501055363018"_s);
    vaciarEventos();
    EXPECT_EQ(r->periodo().descripcion(), u"Hoy (2025-03-01)"_s);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->activeAction(), anterior);
    EXPECT_EQ(t.r->mensaje().toStdString(), "«Periodo» no acepta códigos de barras: se ignoró el código 7501055363018");
    teclas.tecla(Qt::Key_Return, u"\r"_s, 300);
    ASSERT_TRUE(esperarCarga(qobject_cast<PestanaReporte*>(r->pestanas()->currentWidget())));
    EXPECT_EQ(r->periodo().descripcion(), u"Mes anterior (2025-02-01 a 2025-02-28)"_s);
}
