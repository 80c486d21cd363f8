#pragma once

#include "pantallas/ayuda_caja.h"

#include "pantallas/reportes/cargador_reporte.h"
#include "pantallas/reportes/lista_reporte.h"
#include "pantallas/reportes/pantalla_reportes.h"
#include "pantallas/reportes/periodo_reportes.h"
#include "pantallas/reportes/pestana_reporte.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QTabWidget>

// The tabs of the reports page, in their order.
enum class Tab { ventas, productos, inventario, caducidades, antibioticos, cortes, bitacora, impuestos };

// Moves the till's clock to a local date and time (the tests run in Mexico City).
inline void fijarHora(TiendaCaja& t, const QDate& dia, const QTime& hora = QTime(10, 0)) {
    t.e.reloj().fijar(pos::instanteDe(QDateTime(dia, hora, Qt::LocalTime)));
}

// Whether the newest load of the tab has answered (its content or its failure shows).
inline bool esperarCarga(pos::app::PestanaReporte* p) {
    return p && esperarQue([p] { return p->cargador()->listo(); });
}

// The reports page opened over the till's window, its "Ventas" tab answered.
inline pos::app::PantallaReportes* abrirPaginaReportes(TiendaCaja& t) {
    pos::app::abrirReportes(&t.r->raiz, t.e.estado());
    auto* r = t.pagina<pos::app::PantallaReportes>();
    EXPECT_TRUE(r);
    EXPECT_TRUE(r && esperarCarga(r->pestana(0)));
    return r;
}

// Shows a tab and waits for its report.
template <class P = pos::app::PestanaReporte> P* irA(pos::app::PantallaReportes* r, Tab tab) {
    r->pestanas()->setCurrentIndex(static_cast<int>(tab));
    auto* p = qobject_cast<P*>(r->pestana(static_cast<int>(tab)));
    EXPECT_TRUE(p);
    EXPECT_TRUE(esperarCarga(p));
    return p;
}

// Chooses a period of the menu and waits for the shown tab.
inline void elegir(pos::app::PantallaReportes* r, const QString& valor) {
    r->elegirPeriodo(valor);
    EXPECT_TRUE(esperarCarga(qobject_cast<pos::app::PestanaReporte*>(r->pestanas()->currentWidget())));
}

// Opens the range picker and, as a window manager does, makes it the active window (keys reach it, not the screens
// under it).
inline pos::app::DialogoFechas* abrirRango(pos::app::PantallaReportes* r) {
    r->elegirPeriodo(QStringLiteral("rango"));
    auto* dialogo = r->dialogoFechas();
    if (dialogo) {
        QApplication::setActiveWindow(dialogo);
        EXPECT_TRUE(esperarQue([dialogo] { return dialogo->isActiveWindow(); }));
    }
    return dialogo;
}

// Chooses the days of the range picker and confirms with Enter in the last field.
inline void elegirRango(pos::app::PantallaReportes* r, const QDate& desde, const QDate& hasta) {
    auto* dialogo = abrirRango(r);
    ASSERT_TRUE(dialogo);
    dialogo->desde()->setDate(desde);
    dialogo->hasta()->setDate(hasta);
    QTest::keyClick(dialogo->hasta(), Qt::Key_Return);
    ASSERT_TRUE(esperarQue([r] { return !r->dialogoFechas(); }));
    ASSERT_TRUE(esperarCarga(qobject_cast<pos::app::PestanaReporte*>(r->pestanas()->currentWidget())));
}

// A list's rows as "title | line | line | right".
inline QStringList textos(const pos::app::ListaReporte* lista) {
    QStringList t;
    if (!lista) {
        return {QStringLiteral("(sin lista)")};
    }
    for (const auto& r : lista->renglones()) {
        QStringList partes{r.titulo};
        partes << r.lineas;
        if (!r.derecha.isEmpty()) {
            partes << r.derecha;
        }
        t << partes.join(QStringLiteral(" | "));
    }
    return t;
}

inline pos::app::ListaReporte* listaDe(const QWidget* pestana) {
    return hijo<pos::app::ListaReporte>(pestana, QStringLiteral("lista"));
}

// The reports folder of the till's test Documents folder.
inline QString carpetaReportes(TiendaCaja& t) {
    return QDir(t.e.carpetaDocumentos()).filePath(QStringLiteral("Reportes POS"));
}
