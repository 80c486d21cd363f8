#include "estado/servicios.h"
#include "pantallas/ayuda_compras.h"

#include "pantallas/inventario/dialogo_conteo.h"
#include "widgets/estilo.h"

#include <QLineEdit>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

// The row of the product of that name among those drawn.
RenglonLista* renglon(PantallaInventario* p, const QString& nombre) {
    for (RenglonLista* r : p->renglones()) {
        if (r->titulo() == nombre) {
            return r;
        }
    }
    ADD_FAILURE() << "sin renglón " << nombre.toStdString();
    return nullptr;
}

// Reads again and waits for the answer.
void recargar(PantallaInventario* p) {
    QSignalSpy cargada(p, &PantallaInventario::cargada);
    p->recargar();
    ASSERT_TRUE(esperarQue([&] { return cargada.count() > 0 && !p->cargando(); }));
}

void filtrar(PantallaInventario* p, const QString& opcion) {
    QSignalSpy cargada(p, &PantallaInventario::cargada);
    pulsar(p, u"opcion_"_s + opcion);
    ASSERT_TRUE(esperarQue([&] { return cargada.count() > 0 && !p->cargando(); }));
}

// Types the search and waits until the read for it is shown.
void buscar(PantallaInventario* p, const QString& texto) {
    auto* campo = hijo<QLineEdit>(p, u"buscar"_s);
    ASSERT_TRUE(campo);
    QSignalSpy cargada(p, &PantallaInventario::cargada);
    campo->selectAll();
    QTest::keyClick(campo, Qt::Key_Delete);
    // The test's keyboard knows ASCII only: other characters arrive as an input method would bring them.
    for (QChar ch : texto) {
        if (ch.unicode() < 128) {
            QTest::keyClick(campo, ch.toLatin1());
        } else {
            campo->insert(QString(ch));
        }
    }
    ASSERT_TRUE(esperarQue([&] { return cargada.count() > 0 && !p->cargando(); }));
}

} // namespace

// How long the stock lasts, as each row says it and colours it: what sold in 30 days, rounded down to whole days.
TEST(Inventario, DiasDeExistenciaYAlerta) {
    struct Caso {
        qint64 existencia;
        qint64 vendido30Dias;
        qint64 minimo;
        QString texto;
        bool alerta;
    };
    const Caso casos[] = {
        {10000, 60000, 0, u"Se agota en 5 días"_s, false},
        {10000, 240000, 0, u"Se agota en 1 día"_s, true},
        {10000, 600000, 0, u"Se agota hoy"_s, true},
        {0, 30000, 0, u"Agotado"_s, true},
        {-3000, 30000, 0, u"Agotado"_s, true},
        {10000, 0, 0, u"Sin ventas recientes"_s, false},
        {9000, 90000, 0, u"Se agota en 3 días"_s, true},
        {9001, 90000, 0, u"Se agota en 3 días"_s, false},
        {10000, 60000, 10000, u"Se agota en 5 días"_s, true},
        {0, 0, 0, u"Sin ventas recientes"_s, true},
        {4000, 0, 5000, u"Sin ventas recientes"_s, true},
        {12000, 90000, 0, u"Se agota en 4 días"_s, false},
        // Paces that are no whole number of thousandths a day: 8 pieces sold once in 30 days last 240 days exactly.
        {8000, 1000, 0, u"Se agota en 240 días"_s, false},
        {7999, 1000, 0, u"Se agota en 239 días"_s, false},
        {1000, 1000, 0, u"Se agota en 30 días"_s, false},
        {1000, 2000, 0, u"Se agota en 15 días"_s, false},
        {1000, 30000, 0, u"Se agota en 1 día"_s, true},
        {999, 30000, 0, u"Se agota hoy"_s, true},
    };
    for (const Caso& c : casos) {
        FilaInventario fila;
        fila.existencia = c.existencia;
        fila.vendido30Dias = c.vendido30Dias;
        fila.producto.stockMinimo = c.minimo;
        SCOPED_TRACE(c.texto.toStdString() + " " + std::to_string(c.existencia));
        EXPECT_EQ(textoDias(fila), c.texto);
        EXPECT_EQ(enAlerta(fila), c.alerta);
    }
    // The order compares the exact days: 30 days at two paces are a tie (the rows keep their order by name), a
    // thousandth less comes first, and a row without sales comes after all.
    const auto fila = [](qint64 existencia, qint64 vendido) {
        FilaInventario f;
        f.existencia = existencia;
        f.vendido30Dias = vendido;
        return f;
    };
    EXPECT_FALSE(seAgotaAntes(fila(1000, 1000), fila(3000, 3000)));
    EXPECT_FALSE(seAgotaAntes(fila(3000, 3000), fila(1000, 1000)));
    EXPECT_TRUE(seAgotaAntes(fila(7999, 1000), fila(8000, 1000)));
    EXPECT_FALSE(seAgotaAntes(fila(8000, 1000), fila(7999, 1000)));
    EXPECT_TRUE(seAgotaAntes(fila(-5000, 1000), fila(1, 1000000)));
    EXPECT_TRUE(seAgotaAntes(fila(900000000, 1), fila(0, 0)));
    EXPECT_FALSE(seAgotaAntes(fila(0, 0), fila(900000000, 1)));
    EXPECT_EQ(textoAjuste(0, u"pieza"_s), u"Coincide con el sistema"_s);
    // The piece takes its plural, as every quantity with its unit.
    EXPECT_EQ(textoAjuste(-2000, u"pieza"_s), u"Ajuste de -2 piezas (queda en la bitácora)"_s);
    EXPECT_EQ(textoAjuste(-1000, u"pieza"_s), u"Ajuste de -1 pieza (queda en la bitácora)"_s);
    EXPECT_EQ(textoAjuste(3000, u"pieza"_s), u"Ajuste de +3 piezas (queda en la bitácora)"_s);
    EXPECT_EQ(textoAjuste(1500, u"kg"_s), u"Ajuste de +1.5 kg (queda en la bitácora)"_s);
}

// Real sales of the last 30 days give the days of stock; those that run out first come first, those without sales
// last; switched off, the list is by name.
TEST(Inventario, LosQueSeAgotanPrimero) {
    TiendaCompras t;
    struct Producto {
        QString nombre;
        qint64 vendidas; // over the last 30 days
        qint64 quedan;
    };
    const Producto productos[] = {
        {u"A cinco días"_s, 60, 10}, {u"B sin ventas"_s, 0, 10}, {u"C un día"_s, 240, 10}, {u"D agotado"_s, 30, 0},
        {u"E hoy"_s, 600, 10},       {u"F tres días"_s, 90, 9},  {u"G sin nada"_s, 0, 0},
    };
    for (const Producto& p : productos) {
        const db::Producto creado = t.producto(p.nombre);
        if (p.vendidas > 0) {
            t.vender(creado, p.vendidas);
        }
        t.existencia(creado.id, p.quedan);
    }
    // A sale older than 30 days does not count.
    const db::Producto viejo = t.producto(u"H venta vieja"_s);
    t.e.reloj().fijar(EntornoPrueba::inicio() - std::chrono::hours(24 * 31));
    t.vender(viejo, 100);
    t.e.reloj().fijar(EntornoPrueba::inicio());
    t.existencia(viejo.id, 5);

    PantallaInventario* p = t.inventario();
    ASSERT_TRUE(p);
    EXPECT_EQ(titulos(p->renglones()),
              QStringList({u"D agotado"_s, u"E hoy"_s, u"C un día"_s, u"F tres días"_s, u"A cinco días"_s,
                           u"B sin ventas"_s, u"G sin nada"_s, u"H venta vieja"_s}));
    const std::vector<std::pair<QString, QString>> textos{{u"D agotado"_s, u"Agotado"_s},
                                                          {u"E hoy"_s, u"Se agota hoy"_s},
                                                          {u"C un día"_s, u"Se agota en 1 día"_s},
                                                          {u"F tres días"_s, u"Se agota en 3 días"_s},
                                                          {u"A cinco días"_s, u"Se agota en 5 días"_s},
                                                          {u"B sin ventas"_s, u"Sin ventas recientes"_s},
                                                          {u"H venta vieja"_s, u"Sin ventas recientes"_s}};
    for (const auto& [nombre, texto] : textos) {
        ASSERT_TRUE(renglon(p, nombre));
        EXPECT_EQ(renglon(p, nombre)->detalle(), texto) << nombre.toStdString();
    }
    // The alert colour is readable: 3 days and fewer, or at the minimum (0 of 0 included).
    EXPECT_TRUE(renglon(p, u"F tres días"_s)->property("resaltado").toBool());
    EXPECT_FALSE(renglon(p, u"A cinco días"_s)->property("resaltado").toBool());
    EXPECT_FALSE(renglon(p, u"B sin ventas"_s)->property("resaltado").toBool());
    EXPECT_TRUE(renglon(p, u"G sin nada"_s)->property("resaltado").toBool());
    // ...and it is the colour the text is drawn in.
    const auto tinta = [&](const QString& nombre) {
        auto* detalle = hijo<QWidget>(renglon(p, nombre), u"detalle"_s);
        return detalle->palette().color(detalle->foregroundRole());
    };
    EXPECT_EQ(tinta(u"F tres días"_s), colorError(QApplication::palette()));
    EXPECT_EQ(tinta(u"A cinco días"_s), colorTextoSecundario(QApplication::palette()));
    EXPECT_EQ(textoDe(renglon(p, u"F tres días"_s), u"existencia"_s), u"9 piezas"_s);
    capturar(&t.r->raiz, u"inventario_ancho"_s);

    QSignalSpy cargada(p, &PantallaInventario::cargada);
    pulsar(p, u"opcion_primero"_s);
    ASSERT_TRUE(esperarQue([&] { return cargada.count() > 0 && !p->cargando(); }));
    EXPECT_EQ(titulos(p->renglones()).first(), u"A cinco días"_s);
    EXPECT_EQ(titulos(p->renglones()).last(), u"H venta vieja"_s);
}

// Who is listed: active products that carry stock and are no kit; without search only those with a price; a search
// by name or by the exact barcode; "%" and "_" do not search.
TEST(Inventario, QueProductosSeListan) {
    TiendaCompras t;
    t.producto(u"Arroz"_s, 2500, {.codigoBarras = u"7500000000011"_s, .stockMinimo = 5000});
    t.producto(u"Bolsa regalo"_s, 0, {.codigoBarras = u"7500000000028"_s});
    const auto frijol = t.producto(u"Frijol"_s, 3000, {.stockMinimo = 0});
    t.existencia(frijol.id, 4);
    const auto sal = t.producto(u"Sal"_s, 1200, {.stockMinimo = 0});
    t.vender(sal, 2); // stock -2
    t.producto(u"Servicio de envío"_s, 5000, {.sinInventario = true});
    const auto retirado = t.producto(u"Arroz viejo"_s, 2000);
    t.e.bd([&](Servicios& s) {
        s.catalogo.actualizar(t.dueno, retirado.id, 2000, {.activo = false});
        s.kits.crear(t.dueno, u"Arroz y frijol"_s, 5000, QString(), {{frijol.id, 1000}});
    });

    PantallaInventario* p = t.inventario();
    ASSERT_TRUE(p);
    pulsar(p, u"opcion_primero"_s); // by name
    recargar(p);
    EXPECT_EQ(titulos(p->renglones()), QStringList({u"Arroz"_s, u"Frijol"_s, u"Sal"_s}));
    const std::vector<std::pair<QString, QStringList>> busquedas{
        {u"bolsa"_s, {u"Bolsa regalo"_s}},
        {u"7500000000028"_s, {u"Bolsa regalo"_s}},
        {u"750000000002"_s, {}}, // a barcode only matches whole
        {u"arroz"_s, {u"Arroz"_s}},
        {u"envío"_s, {}},
        {u"%_"_s, {}}, // searched as typed: no name holds it
        {u" %fri_%"_s, {}},
    };
    for (const auto& [texto, esperados] : busquedas) {
        buscar(p, texto);
        EXPECT_EQ(titulos(p->renglones()), esperados) << texto.toStdString();
    }
    buscar(p, u"zz"_s);
    EXPECT_EQ(textoDe(p, u"vacio"_s), u"Sin productos"_s);
    EXPECT_TRUE(hijo<QWidget>(p, u"vacio"_s)->isVisible());
    buscar(p, QString());

    // "Por surtir": at or below the minimum, a minimum of 0 included; "Agotados": 0 or below.
    filtrar(p, u"porSurtir"_s);
    EXPECT_EQ(titulos(p->renglones()), QStringList({u"Arroz"_s, u"Sal"_s}));
    filtrar(p, u"agotados"_s);
    EXPECT_EQ(titulos(p->renglones()), QStringList({u"Arroz"_s, u"Sal"_s}));
    EXPECT_EQ(textoDe(renglon(p, u"Sal"_s), u"existencia"_s), u"-2 piezas"_s);
    t.existencia(frijol.id, 0);
    filtrar(p, u"agotados"_s); // choosing the chosen filter reads again
    EXPECT_EQ(titulos(p->renglones()), QStringList({u"Arroz"_s, u"Frijol"_s, u"Sal"_s}));
    filtrar(p, u"todos"_s);
    EXPECT_EQ(titulos(p->renglones()), QStringList({u"Arroz"_s, u"Frijol"_s, u"Sal"_s}));
}

TEST(Inventario, MasDeDoscientosSeCortanConAviso) {
    TiendaCompras t;
    t.e.bd([&](Servicios& s) {
        for (int i = 0; i < 250; ++i) {
            s.catalogo.crearProducto(t.dueno, u"Producto %1"_s.arg(i, 3, 10, QLatin1Char('0')), 1000);
        }
    });
    PantallaInventario* p = t.inventario();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->filas().size(), 250u);
    EXPECT_EQ(p->renglones().size(), 200);
    EXPECT_TRUE(hijo<QWidget>(p, u"aviso"_s)->isVisible());
    EXPECT_EQ(textoDe(p, u"aviso"_s), u"Se muestran 200 de 250. Escribe para buscar los demás."_s);
    buscar(p, u"Producto 24"_s);
    EXPECT_EQ(p->renglones().size(), 10);
    EXPECT_FALSE(p->findChild<QWidget*>(u"aviso"_s));
}

// Typing waits for a pause; of reads that overlap, only the latest one started is shown.
TEST(Inventario, LaBusquedaEsperaYGanaLaUltima) {
    TiendaCompras t;
    t.producto(u"Atún"_s);
    t.producto(u"Avena"_s);
    PantallaInventario* p = t.inventario();
    ASSERT_TRUE(p);
    auto* campo = hijo<QLineEdit>(p, u"buscar"_s);
    QSignalSpy cargada(p, &PantallaInventario::cargada);
    QTest::keyClicks(campo, u"av"_s);
    // Nothing is read while the keys come: a read starts only after the pause.
    EXPECT_FALSE(p->cargando());
    EXPECT_TRUE(p->esperando());
    ASSERT_TRUE(esperarQue([&] { return cargada.count() == 1 && !p->cargando(); }));
    EXPECT_EQ(titulos(p->renglones()), QStringList({u"Avena"_s}));

    // Two reads in a row: the first one's answer is dropped.
    cargada.clear();
    campo->setText(QString());
    p->recargar();
    campo->setText(u"atú"_s);
    p->recargar();
    ASSERT_TRUE(esperarQue([&] { return !p->cargando(); }));
    vaciarEventos();
    EXPECT_EQ(cargada.count(), 1);
    EXPECT_EQ(titulos(p->renglones()), QStringList({u"Atún"_s}));
}

// The count by keys alone: a scanned code and Enter open the count of the product found, the count and Enter; or Down
// to a row and Enter.
TEST(Inventario, ConteoConElTeclado) {
    TiendaCompras t;
    const auto jabon = t.producto(u"Jabón"_s, 2200, {.codigoBarras = u"7501000000017"_s});
    t.producto(u"Cloro"_s);
    t.existencia(jabon.id, 12);
    PantallaInventario* p = t.inventario();
    ASSERT_TRUE(p);
    auto* busqueda = hijo<QLineEdit>(p, u"buscar"_s);
    busqueda->setFocus();
    QSignalSpy cargada(p, &PantallaInventario::cargada);
    QSignalSpy contado(p, &PantallaInventario::contado);
    QTest::keyClicks(busqueda, u"7501000000017"_s);
    QTest::keyClick(busqueda, Qt::Key_Return);
    ASSERT_TRUE(esperarQue([&] { return cargada.count() > 0 && !p->cargando(); }));
    ASSERT_EQ(titulos(p->renglones()), QStringList({u"Jabón"_s}));

    // Equal to the stock: nothing is booked.
    auto* dialogo = dialogoSobre<DialogoConteo>(p);
    ASSERT_TRUE(dialogo);
    EXPECT_EQ(dialogo->windowTitle(), u"Conteo físico"_s);
    EXPECT_EQ(textoDe(dialogo, u"nombre"_s), u"Jabón"_s);
    EXPECT_EQ(textoDe(dialogo, u"enSistema"_s), u"En sistema: 12 piezas"_s);
    EXPECT_EQ(campo(dialogo, u"contada"_s)->texto(), u"12"_s);
    EXPECT_EQ(textoDe(campo(dialogo, u"contada"_s), u"etiqueta"_s), u"Existencia contada (pieza)"_s);
    QTest::keyClick(campo(dialogo, u"contada"_s)->edicion(), Qt::Key_Return);
    ASSERT_TRUE(esperarQue([&] { return contado.count() == 1; }));
    EXPECT_EQ(t.mensaje(), u"Coincide con el sistema"_s);
    const QString sqlAjustes = u"SELECT COUNT(*) FROM movimientos WHERE tipo = 'ajuste' AND documento_tipo = 'conteo' "
                               "AND producto_id = ?"_s;
    EXPECT_EQ(t.contar(sqlAjustes, {jabon.id}), 1); // the one that set it to 12
    const qint64 bitacora = eventosBitacora(t.e, u"ajuste_inventario"_s);

    // 10 counted of 12: one movement of -2 and its audit row. Down from the search reaches the row.
    ASSERT_TRUE(esperarQue([&] { return !p->cargando(); }));
    QApplication::setActiveWindow(p->window()); // as a window manager does once the dialog has closed
    busqueda->setFocus();
    QTest::keyClick(busqueda, Qt::Key_Down);
    EXPECT_TRUE(p->renglones().first()->hasFocus());
    QTest::keyClick(p->renglones().first(), Qt::Key_Return);
    dialogo = dialogoSobre<DialogoConteo>(p);
    ASSERT_TRUE(dialogo);
    escribir(campo(dialogo, u"contada"_s), u"10"_s);
    QTest::keyClick(campo(dialogo, u"contada"_s)->edicion(), Qt::Key_Return);
    ASSERT_TRUE(esperarQue([&] { return contado.count() == 2; }));
    EXPECT_EQ(t.mensaje(), u"Ajuste de -2 piezas (queda en la bitácora)"_s);
    EXPECT_EQ(t.contar(sqlAjustes, {jabon.id}), 2);
    EXPECT_EQ(
        t.contar(u"SELECT cantidad FROM movimientos WHERE producto_id = ? ORDER BY rowid DESC LIMIT 1"_s, {jabon.id}),
        -2000);
    EXPECT_EQ(eventosBitacora(t.e, u"ajuste_inventario"_s), bitacora + 1);
    // The list reads again after the count.
    ASSERT_TRUE(esperarQue([&] { return !p->cargando() && !p->renglones().isEmpty(); }));
    EXPECT_EQ(textoDe(p->renglones().first(), u"existencia"_s), u"10 piezas"_s);
}

// What keeps the count dialog open, and who gets no count at all.
TEST(Inventario, ConteoRechazadoOSinPermiso) {
    TiendaCompras t;
    const auto cera = t.producto(u"Cera"_s);
    t.vender(cera, 3); // stock -3
    const auto jarabe = t.producto(u"Jarabe"_s, 8000, {.manejaLotes = true});
    PantallaInventario* p = t.inventario();
    ASSERT_TRUE(p);
    pulsar(p, u"opcion_primero"_s);
    recargar(p);
    ASSERT_EQ(titulos(p->renglones()), QStringList({u"Cera"_s, u"Jarabe"_s}));

    // Products with batches are entered through purchases.
    QSignalSpy contado(p, &PantallaInventario::contado);
    renglon(p, u"Jarabe"_s)->click();
    EXPECT_EQ(t.mensaje(), u"Jarabe maneja lotes: sus entradas se capturan en Compras con su lote"_s);
    EXPECT_TRUE(sinDialogo<DialogoConteo>(p));

    renglon(p, u"Cera"_s)->click();
    auto* dialogo = dialogoSobre<DialogoConteo>(p);
    ASSERT_TRUE(dialogo);
    EXPECT_EQ(campo(dialogo, u"contada"_s)->texto(), u"-3"_s); // a negative stock is not a count
    for (const QString& texto : {u"-3"_s, u"abc"_s, u""_s, u"1.2345"_s}) {
        escribir(campo(dialogo, u"contada"_s), texto);
        pulsar(dialogo, u"ajustar"_s);
        vaciarEventos();
        EXPECT_TRUE(dialogo->isVisible()) << texto.toStdString();
    }
    capturar(dialogo, u"inventario_conteo"_s);
    pulsar(dialogo, u"cancelar"_s);
    ASSERT_TRUE(esperarQue([&] { return contado.count() == 2; }));
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM movimientos WHERE producto_id = ? AND tipo = 'ajuste'"_s, {cera.id}), 0);

    // A user who does not manage the catalogue: no reaction at all.
    t.e.estado().salir();
    ASSERT_TRUE(t.e.entrar(EntornoPrueba::kPinCajero));
    PantallaInventario pantalla(t.estado());
    t.r->raiz.mensajes().ocultar();
    FilaInventario fila{.producto = cera, .existencia = -3000};
    pantalla.contar(fila);
    fila.producto = jarabe;
    pantalla.contar(fila);
    EXPECT_TRUE(sinDialogo<DialogoConteo>(t.r->pantalla()));
    EXPECT_FALSE(t.r->raiz.mensajes().mostrando());
}

// At 500 pixels the chips wrap, the rows cut long names on two lines, and nothing widens the window.
TEST(Inventario, VentanaAngosta) {
    TiendaCompras t(EntornoPrueba::kPinDueno, 500, 720);
    t.producto(u"Detergente en polvo para ropa blanca y de color con suavizante aroma lavanda 5 kg"_s);
    t.producto(u"Sal"_s);
    PantallaInventario* p = t.inventario();
    ASSERT_TRUE(p);
    EXPECT_EQ(t.r->raiz.width(), 500);
    for (RenglonLista* r : p->renglones()) {
        EXPECT_LE(r->width(), 500);
    }
    for (const QString& chip : {u"opcion_todos"_s, u"opcion_porSurtir"_s, u"opcion_agotados"_s, u"opcion_primero"_s}) {
        auto* w = hijo<QWidget>(p, chip);
        ASSERT_TRUE(w);
        EXPECT_TRUE(w->isVisible());
        EXPECT_LE(w->mapTo(p, QPoint(w->width(), 0)).x(), p->width()) << chip.toStdString();
    }
    capturar(&t.r->raiz, u"inventario_500"_s);
}
