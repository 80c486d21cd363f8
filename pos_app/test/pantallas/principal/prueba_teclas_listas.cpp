#include "pantallas/ayuda_teclas.h"

#include <QImage>

#include <algorithm>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

// Two rows or more in every list walked here: a second customer, a product below its minimum stock (so that two are
// to be bought), and a cash purchase of a medicine in two batches that have already expired.
void dosFilasOMas(TiendaTeclas& t) {
    t.e.bd([&t](Servicios& s) {
        s.clientes.crear(t.dueno, DatosCliente{.nombre = u"Sofía"_s}, 50000);
        s.catalogo.crearProducto(t.dueno, u"Frijol"_s, 3000, {.stockMinimo = 5000});
        const auto amoxi = s.catalogo.crearProducto(t.dueno, u"Amoxicilina"_s, 8000, {.manejaLotes = true});
        const QString lala = s.compras.proveedores().at(0).id;
        s.compras.registrar(
            t.dueno, lala,
            {{.productoId = amoxi.id, .cantidad = 1000, .costo = 5000, .lote = u"L1"_s, .caducidad = u"2026-11-30"_s},
             {.productoId = amoxi.id, .cantidad = 2000, .costo = 5000, .lote = u"L2"_s, .caducidad = u"2026-12-01"_s}},
            u"contado"_s, u"F-2"_s, false);
    });
}

// A list of rows on a screen a shopkeeper reaches from the main screen: the way there, the rows' name, and the
// search field over them or a button inside them (by name; empty where there is none).
struct Lista {
    const char* nombre;
    std::function<void(TiendaTeclas&)> abrir;
    QString fila;
    QString campo;
    QString boton;
};

const std::vector<Lista>& listas() {
    static const std::vector<Lista> todas{
        {"Clientes", [](TiendaTeclas& t) { t.seccion(u"Clientes"_s); }, u"renglonCliente"_s, u"buscar"_s, {}},
        {"Productos", [](TiendaTeclas& t) { t.seccion(u"Productos"_s); }, u"renglonProducto"_s, u"buscar"_s, {}},
        {"Inventario", [](TiendaTeclas& t) { t.seccion(u"Inventario"_s); }, u"renglon"_s, u"buscar"_s, {}},
        {"Nueva compra",
         [](TiendaTeclas& t) {
             enMas(t, u"compras"_s);
             pestana(t, u"Por surtir"_s);
             pulsarTecla(t.visible(), u"comprarTodos"_s);
             t.e.asentar();
         },
         u"linea"_s, u"captura"_s, u"quitar"_s},
        {"Compras", [](TiendaTeclas& t) { enMas(t, u"compras"_s); }, u"renglon"_s, {}, u"cancelar"_s},
        {"Usuarios", [](TiendaTeclas& t) { enAjustes(t, u"usuarios"_s); }, u"renglonUsuario"_s, {}, u"darDeBaja"_s},
        {"Caducidades",
         [](TiendaTeclas& t) {
             enMas(t, u"reportes"_s);
             pestana(t, u"Caducidades"_s);
         },
         u"renglonCaducidad"_s,
         {},
         u"darDeBaja"_s},
    };
    return todas;
}

// The rows of that name on the screen shown, top to bottom; once there are two of them.
QList<QAbstractButton*> filasDe(TiendaTeclas& t, const QString& nombre) {
    QList<QAbstractButton*> filas;
    esperarQue([&] {
        filas.clear();
        for (QAbstractButton* f : t.visible()->findChildren<QAbstractButton*>(nombre)) {
            if (f->isVisible()) {
                filas << f;
            }
        }
        return filas.size() >= 2;
    });
    std::stable_sort(filas.begin(), filas.end(), [](const QAbstractButton* a, const QAbstractButton* b) {
        return a->mapTo(a->window(), QPoint(0, 0)).y() < b->mapTo(b->window(), QPoint(0, 0)).y();
    });
    return filas;
}

// Opens each list over a fresh till and runs `probar` on its rows.
void enCadaLista(bool conCampo,
                 const std::function<void(TiendaTeclas&, const Lista&, QList<QAbstractButton*>)>& probar) {
    for (const Lista& lista : listas()) {
        if ((conCampo ? lista.campo : lista.boton).isEmpty()) {
            continue;
        }
        SCOPED_TRACE(lista.nombre);
        TiendaTeclas t;
        dosFilasOMas(t);
        lista.abrir(t);
        t.e.asentar();
        vaciarEventos();
        const QList<QAbstractButton*> filas = filasDe(t, lista.fila);
        ASSERT_GE(filas.size(), 2) << "sin dos filas";
        probar(t, lista, filas);
    }
}

// What has the keyboard: a row by its place in the list, else the widget.
std::string donde(const QList<QAbstractButton*>& filas) {
    QWidget* foco = QApplication::focusWidget();
    const auto i = filas.indexOf(qobject_cast<QAbstractButton*>(foco));
    return (i >= 0 ? u"fila %1"_s.arg(i + 1) : describir(foco)).toStdString();
}

} // namespace

// Up and Down on a button inside a row go to the row above or below, as on the row itself: not along the toolkit's
// chain of controls (to the button's own row, or to whatever was made next). Tab from a row reaches its buttons.
TEST(Teclas, LasFlechasDesdeElBotonDeUnaFilaVanDeFilaEnFila) {
    enCadaLista(false, [](TiendaTeclas&, const Lista& lista, QList<QAbstractButton*> filas) {
        int probadas = 0;
        for (qsizetype i = 0; i < filas.size(); ++i) {
            auto* boton = filas[i]->findChild<QAbstractButton*>(lista.boton);
            if (!boton || !boton->isVisible()) {
                continue;
            }
            for (const auto& [k, destino] : {std::pair{Qt::Key_Down, i + 1}, std::pair{Qt::Key_Up, i - 1}}) {
                if (destino < 0 || destino >= filas.size()) {
                    continue;
                }
                // Tab walks the row's own buttons (a purchase on credit has «Abonar» before «Cancelar»).
                filas[i]->setFocus(Qt::TabFocusReason);
                tecla(Qt::Key_Tab);
                for (int n = 0; n < 3 && QApplication::focusWidget() != boton &&
                                filas[i]->isAncestorOf(QApplication::focusWidget());
                     ++n) {
                    tecla(Qt::Key_Tab);
                }
                ASSERT_EQ(QApplication::focusWidget(), boton)
                    << "Tab desde la fila " << i + 1 << " llega a " << donde(filas);
                tecla(k);
                EXPECT_EQ(donde(filas), u"fila %1"_s.arg(destino + 1).toStdString())
                    << QKeySequence(k).toString().toStdString() << " desde el botón de la fila " << i + 1;
                ++probadas;
            }
        }
        EXPECT_GE(probadas, 2);
    });
}

// Down from a list's search field goes to its first row, ringed; Up from that row, or from a button inside it, goes
// back to the field.
TEST(Teclas, AbajoDesdeLaBusquedaLlegaALaPrimeraFilaYArribaVuelve) {
    enCadaLista(true, [](TiendaTeclas& t, const Lista& lista, QList<QAbstractButton*> filas) {
        QWidget* campo = hijo<QWidget>(t.visible(), lista.campo);
        ASSERT_TRUE(campo);
        campo->setFocus(Qt::TabFocusReason);
        tecla(Qt::Key_Down);
        ASSERT_EQ(donde(filas), "fila 1") << "Abajo desde la búsqueda";
        const QImage conTeclado = filas[0]->grab().toImage();
        tecla(Qt::Key_Down);
        EXPECT_EQ(donde(filas), "fila 2");
        EXPECT_NE(filas[0]->grab().toImage(), conTeclado) << "la primera fila con el teclado no se ve marcada";
        tecla(Qt::Key_Up);
        EXPECT_EQ(donde(filas), "fila 1");
        tecla(Qt::Key_Up);
        EXPECT_EQ(QApplication::focusWidget(), campo) << "Arriba desde la primera fila llega a " << donde(filas);
        if (auto* boton = filas[0]->findChild<QAbstractButton*>(lista.boton); boton && !lista.boton.isEmpty()) {
            filas[0]->setFocus(Qt::TabFocusReason);
            tecla(Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), boton);
            tecla(Qt::Key_Up);
            EXPECT_EQ(QApplication::focusWidget(), campo)
                << "Arriba desde el botón de la primera fila llega a " << donde(filas);
        }
    });
}
