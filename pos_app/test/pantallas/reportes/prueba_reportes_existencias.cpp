#include "estado/servicios.h"
#include "pantallas/ayuda_reportes.h"

#include "db/condicion.h"
#include "db/tabla_bd.h"
#include "db/tablas_inventario.h"
#include "dominio/codigos_tienda.h"
#include "dominio/ids.h"
#include "pantallas/reportes/pantalla_kardex.h"
#include "pantallas/reportes/pestana_antibioticos.h"
#include "pantallas/reportes/pestana_bitacora.h"
#include "pantallas/reportes/pestana_caducidades.h"
#include "pantallas/reportes/pestana_inventario.h"
#include "pantallas/reportes/renglon_caducidad.h"
#include "widgets/estilo.h"
#include "widgets/segmentos.h"

#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

QString producto(TiendaCaja& t, const QString& nombre, qint64 precio, const OpcionesProducto& opciones = {}) {
    return t.e.bd([&](Servicios& s) { return s.catalogo.crearProducto(t.dueno, nombre, precio, opciones).id; });
}

QString lote(TiendaCaja& t, const QString& productoId, const QString& codigo, const QString& caducidad) {
    return t.e.bd([&](Servicios&, db::BaseDatos& datos) {
        const QString id = nuevoId();
        datos.lotes().insertar(db::LotesCompanion{.id = id,
                                                  .productoId = productoId,
                                                  .codigo = codigo,
                                                  .caducidad = caducidad,
                                                  .actualizadoEn = fechaHoraIso(t.e.reloj().ahora())});
        return id;
    });
}

void entrada(TiendaCaja& t, const QString& productoId, qint64 cantidad, const std::optional<QString>& loteId = {},
             db::TipoMovimiento tipo = db::TipoMovimiento::compra) {
    t.e.bd([&](Servicios& s, db::BaseDatos& datos) {
        datos.transaccion([&] { s.inventario.registrar(cantidad, productoId, tipo, {.loteId = loteId}); });
    });
}

QByteArray contenido(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(sin archivo)");
}

// Presses "Exportar CSV" from the keyboard (Enter on the button) and waits for the message it leaves.
QString exportar(TiendaCaja& t, QWidget* dentro) {
    t.r->raiz.mensajes().ocultar();
    auto* boton = hijo<QPushButton>(dentro, u"exportar"_s);
    EXPECT_TRUE(boton && boton->isVisible());
    if (!boton) {
        return {};
    }
    boton->setFocus();
    QTest::keyClick(boton, Qt::Key_Return);
    EXPECT_TRUE(esperarQue([&] { return t.r->raiz.mensajes().mostrando(); }));
    return t.mensaje();
}

} // namespace

TEST(ReporteInventario, ValorYKardexConTeclasYSuExportacion) {
    TiendaCaja t;
    const QString arroz = producto(t, u"Arroz"_s, 3000, {.unidad = u"kg"_s, .costo = 2000});
    entrada(t, arroz, 2500);
    t.venta(); // without stock: marked for review
    fijarHora(t, QDate(2026, 12, 14), QTime(11, 0));
    entrada(t, t.productoId, 10000);

    auto* r = abrirPaginaReportes(t);
    ASSERT_TRUE(r);
    auto* inventario = irA<PestanaInventario>(r, Tab::inventario);
    ASSERT_TRUE(inventario);
    EXPECT_EQ(textoDe(inventario, u"encabezado"_s), u"Valor a costo $50.00 · a precio de venta $363.00"_s);
    EXPECT_EQ(textoDe(inventario, u"pista"_s), u"Toca un producto para ver su kárdex"_s);
    EXPECT_EQ(textos(listaDe(inventario)), QStringList({u"Arroz | Existencia 2.5 kg · costo $20.00 | $50.00"_s,
                                                        u"Jabón | Existencia 9 piezas · costo $0.00 | $0.00"_s}));
    capturar(&t.r->raiz, u"reportes_inventario"_s);
    t.r->raiz.resize(500, 720);
    capturar(&t.r->raiz, u"reportes_inventario_500"_s);
    t.r->raiz.resize(1280, 720);

    // Down to "Jabón", Enter: its kárdex over the reports.
    auto* lista = listaDe(inventario);
    lista->setFocus();
    for (int i = 0; i < 3 && lista->currentIndex().row() != 1; ++i) {
        QTest::keyClick(lista, Qt::Key_Down);
    }
    ASSERT_EQ(lista->currentIndex().row(), 1);
    QTest::keyClick(lista, Qt::Key_Return);
    auto* kardex = t.pagina<PantallaKardex>();
    ASSERT_TRUE(kardex);
    ASSERT_TRUE(esperarQue([&] { return kardex->cargador()->listo(); }));
    EXPECT_EQ(textoDe(hijo<QWidget>(kardex, u"cabecera"_s), u"titulo"_s), u"Kárdex: Jabón"_s);
    EXPECT_EQ(textoDe(kardex, u"encabezado"_s), u"2 movimientos"_s);
    // Newest first; the top balance is the sum of the movements.
    EXPECT_EQ(textos(listaDe(kardex)),
              QStringList({u"Compra | 2026-12-14 11:00 | +10   saldo 9"_s,
                           u"Venta (vendido sin existencia) | 2026-12-14 10:00 | -1   saldo -1"_s}));
    EXPECT_TRUE(listaDe(kardex)->renglones()[0].derechaMonoespaciada);
    // The keyboard came with the page: on the newest movement, ringed; Down goes on to the next.
    vaciarEventos();
    EXPECT_EQ(kardex->window()->focusWidget()->objectName().toStdString(), "lista");
    EXPECT_EQ(listaDe(kardex)->currentIndex().row(), 0);
    QTest::keyClick(listaDe(kardex), Qt::Key_Down);
    EXPECT_EQ(listaDe(kardex)->currentIndex().row(), 1);
    capturar(&t.r->raiz, u"reportes_kardex"_s);

    // The export: the builder's bytes, in the reports folder, under today's local date.
    fijarHora(t, QDate(2026, 3, 5), QTime(22, 30));
    const QString ruta = carpetaReportes(t) + u"/kardex_2026-03-05.csv"_s;
    const auto renglones = t.e.bd([&](Servicios& s) { return s.reportes.kardex(t.dueno, t.productoId); });
    const QString csv = ServicioReportes::csvKardex(renglones);
    EXPECT_FALSE(QDir(carpetaReportes(t)).exists());
    EXPECT_EQ(exportar(t, kardex), u"Guardado en "_s + QDir::toNativeSeparators(ruta));
    EXPECT_EQ(contenido(ruta), csv.toUtf8());
    // The bar stays with "Copiar", which copies the text, not the path.
    EXPECT_EQ(t.r->raiz.mensajes().duracion(), std::nullopt);
    QGuiApplication::clipboard()->clear();
    pulsar(&t.r->raiz.mensajes(), u"accionMensaje"_s);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), csv);

    // A second export that day replaces the first.
    entrada(t, t.productoId, -2000, {}, db::TipoMovimiento::merma);
    emit t.e.estado().cambio();
    ASSERT_TRUE(esperarQue([&] { return textoDe(kardex, u"encabezado"_s) == u"3 movimientos"_s; }));
    exportar(t, kardex);
    const auto despues = t.e.bd([&](Servicios& s) { return s.reportes.kardex(t.dueno, t.productoId); });
    EXPECT_EQ(contenido(ruta), ServicioReportes::csvKardex(despues).toUtf8());
    EXPECT_EQ(QDir(carpetaReportes(t)).entryList(QDir::Files), QStringList({u"kardex_2026-03-05.csv"_s}));

    t.r->raiz.resize(500, 720);
    capturar(&t.r->raiz, u"reportes_kardex_500"_s);
    // The bar with "Copiar" belongs to the kárdex: it does not follow the person back to the reports.
    ASSERT_TRUE(t.r->raiz.mensajes().mostrando());
    atras(kardex);
    ASSERT_TRUE(esperarQue([&] { return t.pagina<PantallaReportes>() == r; }));
    EXPECT_FALSE(t.r->raiz.mensajes().mostrando());
}

TEST(ReporteInventario, KardexVacioYExportacionQueFalla) {
    TiendaCaja t;
    const QString sal = producto(t, u"Sal"_s, 1500);
    auto* r = abrirPaginaReportes(t);
    ASSERT_TRUE(r);
    const auto productoSal = t.e.bd([&](Servicios&, db::BaseDatos& datos) {
        return *datos.productos().unicaONinguna(db::igual(db::ProductosTable::c::id, sal));
    });
    abrirPagina(r, new PantallaKardex(t.e.estado(), productoSal));
    auto* kardex = t.pagina<PantallaKardex>();
    ASSERT_TRUE(kardex);
    ASSERT_TRUE(esperarQue([&] { return kardex->cargador()->listo(); }));
    EXPECT_EQ(textoDe(kardex, u"encabezado"_s), u"0 movimientos"_s);
    EXPECT_TRUE(textos(listaDe(kardex)).isEmpty());
    // No movement to put the keyboard on: the back arrow has it.
    vaciarEventos();
    ASSERT_TRUE(kardex->window()->focusWidget());
    EXPECT_EQ(kardex->window()->focusWidget()->objectName().toStdString(), "atras");
    // Nothing to list: the header line alone.
    exportar(t, kardex);
    const QString ruta = carpetaReportes(t) + u"/kardex_2026-12-14.csv"_s;
    EXPECT_EQ(contenido(ruta), (QChar(0xFEFF) + u"Fecha,Tipo,Documento,Entrada,Salida,Saldo,Revisar\n"_s).toUtf8());

    // A file where the folder should be: the sentence, for 4 seconds, and the screen as it was.
    ASSERT_TRUE(QDir(carpetaReportes(t)).removeRecursively());
    QFile estorbo(carpetaReportes(t));
    ASSERT_TRUE(estorbo.open(QIODevice::WriteOnly));
    estorbo.close();
    const QString mensaje = exportar(t, kardex);
    EXPECT_TRUE(mensaje.startsWith(u"No se pudo guardar: No se pudo crear la carpeta "_s)) << mensaje.toStdString();
    EXPECT_TRUE(mensaje.contains(u"es un archivo, no una carpeta"_s)) << mensaje.toStdString();
    EXPECT_EQ(t.r->raiz.mensajes().duracion(), kDuracionMensaje);
    EXPECT_EQ(textoDe(kardex, u"encabezado"_s), u"0 movimientos"_s);

    // Esc leaves the kárdex only: the reports stay open under it.
    listaDe(kardex)->setFocus();
    QTest::keyClick(listaDe(kardex), Qt::Key_Escape);
    ASSERT_TRUE(esperarQue([&] { return t.pagina<PantallaReportes>() == r; }));
}

namespace {

// A pharmacy on 2025-03-01 with batches of one product that expire today, yesterday, on an impossible day, in 29, 30
// and 100 days, on an unreadable date, and an expired one without stock.
struct Caducidades {
    explicit Caducidades(TiendaCaja& t) {
        fijarHora(t, QDate(2025, 3, 1));
        amoxi = producto(t, u"Amoxicilina"_s, 8000, {.manejaLotes = true});
        const auto conExistencia = [&](const QString& codigo, const QString& caducidad, qint64 cantidad = 1000) {
            const QString id = lote(t, amoxi, codigo, caducidad);
            entrada(t, amoxi, cantidad, id);
            return id;
        };
        conExistencia(u"HOY"_s, u"2025-03-01"_s, 2000);
        ayer = conExistencia(u"AYER"_s, u"2025-02-28"_s);
        conExistencia(u"F30"_s, u"2025-02-30"_s); // no such day: read as March 2, as a calendar counts
        conExistencia(u"D29"_s, u"2025-03-30"_s);
        conExistencia(u"D30"_s, u"2025-03-31"_s);
        conExistencia(u"D100"_s, u"2025-06-09"_s);
        ilegible = conExistencia(u"X"_s, u"pronto"_s);
        const QString agotado = conExistencia(u"AGOT"_s, u"2025-02-01"_s);
        entrada(t, amoxi, -1000, agotado, db::TipoMovimiento::ajuste);
    }
    QString amoxi;
    QString ayer;
    QString ilegible;
};

// The reports page opened on its "Caducidades" tab, answered.
PestanaCaducidades* abrirCaducidades(TiendaCaja& t) {
    auto* r = abrirPaginaReportes(t);
    return r ? irA<PestanaCaducidades>(r, Tab::caducidades) : nullptr;
}

// Each batch's row: its title, its detail, "[rojo]" when the detail reads in the error colour and "[Dar de baja]"
// when it offers the write-off.
QStringList filasDe(const PestanaCaducidades* c) {
    QStringList f;
    for (RenglonCaducidad* renglon : c->renglones()) {
        const auto* detalle = renglon->findChild<QLabel*>(u"detalle"_s);
        f << textoDe(renglon, u"titulo"_s) + u" | "_s + detalle->text() +
                 (detalle->palette().color(detalle->foregroundRole()) == colorError(detalle->palette()) ? u" [rojo]"_s
                                                                                                        : QString()) +
                 (renglon->findChild<QPushButton*>(u"darDeBaja"_s) ? u" [Dar de baja]"_s : QString());
    }
    return f;
}

} // namespace

TEST(ReporteCaducidades, PlazosColoresYQuienPuedeDarDeBaja) {
    TiendaCaja t;
    const Caducidades lotes(t);
    auto* c = abrirCaducidades(t);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->dias(), 90);
    EXPECT_EQ(filasDe(c),
              QStringList({
                  u"Amoxicilina · lote X | Caduca pronto · existencia 1 · fecha no válida [rojo] [Dar de baja]"_s,
                  u"Amoxicilina · lote AYER | Caduca 2025-02-28 · existencia 1 · caducado hace 1 día [rojo] "
                  u"[Dar de baja]"_s,
                  u"Amoxicilina · lote HOY | Caduca 2025-03-01 · existencia 2 · faltan 0 días [rojo]"_s,
                  u"Amoxicilina · lote F30 | Caduca 2025-02-30 · existencia 1 · falta 1 día [rojo]"_s,
                  u"Amoxicilina · lote D29 | Caduca 2025-03-30 · existencia 1 · faltan 29 días [rojo]"_s,
                  u"Amoxicilina · lote D30 | Caduca 2025-03-31 · existencia 1 · faltan 30 días"_s,
              }));
    capturar(&t.r->raiz, u"reportes_caducidades"_s);

    // "6 meses" looks 180 days ahead: a new key, the indicator first.
    pulsar(c, u"opcion_180"_s);
    EXPECT_EQ(c->cargador()->vista(), CargadorReporte::Vista::espera);
    ASSERT_TRUE(esperarCarga(c));
    EXPECT_EQ(c->dias(), 180);
    EXPECT_EQ(filasDe(c).size(), 7);
    EXPECT_TRUE(filasDe(c).last().startsWith(u"Amoxicilina · lote D100 | Caduca 2025-06-09"_s));

    // Who may not manage the catalogue sees no button.
    auto* r = t.pagina<PantallaReportes>();
    ASSERT_TRUE(r);
    r->usarPermisos([](Permiso p) { return p != Permiso::administrarCatalogo; });
    emit t.e.estado().cambio();
    ASSERT_TRUE(esperarCarga(c));
    EXPECT_FALSE(filasDe(c).join(u"\n"_s).contains(u"[Dar de baja]"_s));

    // The product's kárdex reads as any other, the batch with an impossible date included.
    const auto producto = t.e.bd([&](Servicios&, db::BaseDatos& datos) {
        return *datos.productos().unicaONinguna(db::igual(db::ProductosTable::c::id, lotes.amoxi));
    });
    abrirPagina(r, new PantallaKardex(t.e.estado(), producto));
    auto* kardex = t.pagina<PantallaKardex>();
    ASSERT_TRUE(kardex);
    ASSERT_TRUE(esperarQue([&] { return kardex->cargador()->listo(); }));
    EXPECT_EQ(kardex->cargador()->vista(), CargadorReporte::Vista::contenido);
    EXPECT_EQ(textoDe(kardex, u"encabezado"_s), u"9 movimientos"_s);
}

TEST(ReporteCaducidades, BajaDeUnLoteCaducado) {
    TiendaCaja t;
    const Caducidades lotes(t);
    auto* c = abrirCaducidades(t);
    ASSERT_TRUE(c);

    // Enter on the expired batch, "Cancelar": nothing changes.
    QSignalSpy terminada(c, &PestanaCaducidades::bajaTerminada);
    Confirmacion::siguienteRespuesta(false);
    c->renglones()[1]->setFocus();
    QTest::keyClick(c->renglones()[1], Qt::Key_Return);
    ASSERT_TRUE(esperarQue([&] { return terminada.count() == 1; }));
    EXPECT_EQ(eventosBitacora(t.e, u"merma_caducidad"_s), 0);

    // "Dar de baja": the whole stock goes as waste, it is logged, and the batch leaves the list with no message.
    Confirmacion::siguienteRespuesta(true);
    auto* boton = hijo<QPushButton>(c->renglones()[1], u"darDeBaja"_s);
    ASSERT_TRUE(boton);
    boton->setFocus();
    QTest::keyClick(boton, Qt::Key_Return);
    ASSERT_TRUE(esperarQue([&] { return terminada.count() == 2; }));
    const auto ultima = Confirmacion::registradas().last();
    EXPECT_EQ(ultima.titulo, u"Dar de baja lote caducado"_s);
    EXPECT_EQ(ultima.texto,
              u"Amoxicilina, lote AYER: 1 pieza salen del inventario como merma. Queda en la bitácora."_s);
    EXPECT_EQ(ultima.accion, u"Dar de baja"_s);
    EXPECT_EQ(t.contar(u"SELECT COUNT(*) FROM movimientos WHERE tipo = 'merma' AND documento_tipo = 'caducidad' "
                       u"AND cantidad = -1000 AND lote_id = '"_s +
                       lotes.ayer + u"'"_s),
              1);
    EXPECT_EQ(eventosBitacora(t.e, u"merma_caducidad"_s), 1);
    ASSERT_TRUE(esperarCarga(c));
    EXPECT_EQ(filasDe(c).size(), 5);
    EXPECT_FALSE(filasDe(c).join(u"\n"_s).contains(u"lote AYER"_s));
    EXPECT_EQ(t.mensaje(), QString());

    // A refused write-off shows its sentence and leaves the list as it was.
    t.e.bd([&](Servicios&, db::BaseDatos& datos) {
        datos.ejecutar(u"DELETE FROM lotes WHERE id = ?"_s, {lotes.ilegible});
    });
    Confirmacion::siguienteRespuesta(true);
    pulsar(c->renglones()[0], u"darDeBaja"_s);
    ASSERT_TRUE(esperarQue([&] { return terminada.count() == 3; }));
    EXPECT_EQ(t.mensaje(), u"Lote inexistente"_s);
    EXPECT_EQ(filasDe(c).size(), 5);
    t.r->raiz.resize(500, 720);
    capturar(&t.r->raiz, u"reportes_caducidades_500"_s);
}

TEST(ReporteCaducidades, VaciaConSuAviso) {
    TiendaCaja t;
    auto* c = abrirCaducidades(t);
    ASSERT_TRUE(c);
    EXPECT_EQ(textoDe(c, u"vacio"_s), u"Ningún lote con existencia caduca en ese plazo"_s);
    EXPECT_TRUE(hijo<QWidget>(c, u"vacio"_s)->isVisible());
    capturar(&t.r->raiz, u"reportes_caducidades_vacio"_s);
}

TEST(ReporteAntibioticos, FechaLocalLoteYReceta) {
    TiendaCaja t;
    const QString amoxi = producto(t, u"Amoxicilina 500 mg"_s, 8000, {.requiereReceta = true, .antibiotico = true});
    entrada(t, amoxi, 5000);
    const QString azitro =
        producto(t, u"Azitromicina"_s, 9000, {.manejaLotes = true, .requiereReceta = true, .antibiotico = true});
    entrada(t, azitro, 3000, lote(t, azitro, u"L1"_s, u"2027-01-31"_s));
    const Receta receta{u"Dra. Ruiz"_s, u"1234567"_s, {}, u"Juan Pérez"_s};
    const auto vender = [&](const QString& id, qint64 precio) {
        return t.e.bd([&](Servicios& s) {
            return s.ventas.registrar({{.productoId = id, .cantidad = 1000}}, std::nullopt, {{u"efectivo"_s, precio}},
                                      receta, t.dueno);
        });
    };
    // 21:00 in Mexico City is 03:00 of the next day in UTC: the register shows the shop's day.
    fijarHora(t, QDate(2026, 12, 14), QTime(21, 0));
    vender(amoxi, 8000);
    const auto sinReceta = vender(amoxi, 8000);
    vender(azitro, 9000);
    // A sale that reached this till without its prescription data.
    t.e.bd([&](Servicios&, db::BaseDatos& datos) {
        datos.ejecutar(u"UPDATE ventas SET receta_medico = NULL, receta_cedula = NULL, receta_paciente = NULL "
                       u"WHERE id = ?"_s,
                       {sinReceta.venta.id});
    });

    auto* r = abrirPaginaReportes(t);
    ASSERT_TRUE(r);
    auto* a = irA<PestanaAntibioticos>(r, Tab::antibioticos);
    ASSERT_TRUE(a);
    EXPECT_EQ(textoDe(a, u"encabezado"_s), u"3 ventas de antibióticos"_s);
    EXPECT_EQ(textos(listaDe(a)),
              QStringList({u"Amoxicilina 500 mg · 1 | 2026-12-14 · folio A-1 | Dra. Ruiz · céd. 1234567 · paciente "
                           u"Juan Pérez | Quedan 4"_s,
                           u"Amoxicilina 500 mg · 1 | 2026-12-14 · folio A-2 | Sin médico · céd. — · paciente — | "
                           u"Quedan 3"_s,
                           u"Azitromicina · 1 | 2026-12-14 · folio A-3 · lote L1 (cad. 2027-01-31) | Dra. Ruiz · céd. "
                           u"1234567 · paciente Juan Pérez | Quedan 2"_s}));
    EXPECT_TRUE(hijo<QWidget>(a, u"exportar"_s)->isVisible());
    capturar(&t.r->raiz, u"reportes_antibioticos"_s);
    t.r->raiz.resize(500, 720);
    capturar(&t.r->raiz, u"reportes_antibioticos_500"_s);

    // The export is the register's own CSV of the rows on screen.
    const QString mensaje = exportar(t, a);
    const QString ruta = carpetaReportes(t) + u"/libro_antibioticos_2026-12-14.csv"_s;
    EXPECT_EQ(mensaje, u"Guardado en "_s + QDir::toNativeSeparators(ruta));
    const auto libro = t.e.bd([&](Servicios& s) { return s.reportes.libroAntibioticos(t.dueno, r->periodo()); });
    EXPECT_EQ(contenido(ruta), ServicioReportes::csvLibroAntibioticos(libro).toUtf8());

    elegir(r, u"ayer"_s);
    EXPECT_EQ(textoDe(a, u"vacio"_s), u"Sin ventas de antibióticos en el periodo"_s);
    EXPECT_TRUE(hijo<QWidget>(a, u"vacio"_s)->isVisible());
    EXPECT_FALSE(hijo<QWidget>(a, u"exportar"_s)->isVisible());
    capturar(&t.r->raiz, u"reportes_antibioticos_vacio_500"_s);
}

TEST(ReporteBitacora, CadaAccionConSuNombreYElFiltroConTeclas) {
    TiendaCaja t;
    fijarHora(t, QDate(2026, 12, 14), QTime(10, 30));
    EXPECT_FALSE(t.e.bd([](Servicios& s) { return s.usuarios.entrar(u"9999"_s).has_value(); }));
    auto* r = abrirPaginaReportes(t);
    ASSERT_TRUE(r);
    auto* b = irA<PestanaBitacora>(r, Tab::bitacora);
    ASSERT_TRUE(b);
    const QStringList todas = textos(listaDe(b));
    // A failed PIN has no user; the login, which the filter does not offer, still shows by name.
    EXPECT_EQ(todas.value(0), u"PIN fallidos | 2026-12-14 10:30"_s);
    EXPECT_TRUE(todas.contains(u"Inicios de sesión · Ana | 2026-12-14 10:00"_s)) << todas.join(u"\n"_s).toStdString();
    EXPECT_EQ(textoDe(b, u"encabezado"_s), QString::number(todas.size()) + u" eventos"_s);
    capturar(&t.r->raiz, u"reportes_bitacora"_s);
    t.r->raiz.resize(500, 720);
    capturar(&t.r->raiz, u"reportes_bitacora_500"_s);

    QStringList opciones;
    for (int i = 0; i < b->filtro()->count(); ++i) {
        opciones << b->filtro()->itemText(i);
    }
    EXPECT_EQ(opciones,
              QStringList({u"Todas las acciones"_s, u"Cancelaciones"_s, u"Descuentos"_s, u"Cajón abierto sin venta"_s,
                           u"Retiros"_s, u"Reimpresiones"_s, u"PIN fallidos"_s, u"Cierres de caja"_s,
                           u"Cambios de límite de crédito"_s, u"Ajustes por conteo físico"_s}));

    b->filtro()->setFocus();
    while (b->filtro()->currentText() != u"PIN fallidos"_s && b->filtro()->currentIndex() < 9) {
        QTest::keyClick(b->filtro(), Qt::Key_Down);
    }
    ASSERT_TRUE(esperarCarga(b));
    EXPECT_EQ(textos(listaDe(b)), QStringList({u"PIN fallidos | 2026-12-14 10:30"_s}));
    EXPECT_EQ(textoDe(b, u"encabezado"_s), u"1 evento"_s);

    // None of that action: the header still offers the export.
    QTest::keyClick(b->filtro(), Qt::Key_Up);
    ASSERT_TRUE(esperarCarga(b));
    EXPECT_EQ(textoDe(b, u"encabezado"_s), u"0 eventos"_s);
    EXPECT_TRUE(hijo<QWidget>(b, u"exportar"_s)->isVisible());
    exportar(t, b);
    EXPECT_EQ(contenido(carpetaReportes(t) + u"/bitacora_2026-12-14.csv"_s),
              (QChar(0xFEFF) + u"Fecha,Usuario,Acción,Detalle\n"_s).toUtf8());
}

// Every action the till writes to the audit log is named in Spanish in its rows, never by its stored code.
TEST(ReporteBitacora, NingunaAccionSeMuestraConSuCodigo) {
    for (AccionBitacora accion : todos<AccionBitacora>()) {
        const QString nombre = etiquetaAccionBitacora(codigo(accion));
        EXPECT_NE(nombre, codigo(accion));
        EXPECT_FALSE(nombre.contains(u'_')) << nombre.toStdString();
    }
}

// The kárdex names each kind of movement in Spanish, never by its stored code.
TEST(Kardex, CadaTipoDeMovimientoConSuNombre) {
    const std::pair<db::TipoMovimiento, QString> casos[] = {
        {db::TipoMovimiento::venta, u"Venta"_s},   {db::TipoMovimiento::devolucion, u"Devolución"_s},
        {db::TipoMovimiento::compra, u"Compra"_s}, {db::TipoMovimiento::ajuste, u"Ajuste"_s},
        {db::TipoMovimiento::merma, u"Merma"_s},   {db::TipoMovimiento::inicial, u"Existencia inicial"_s},
    };
    for (const auto& [tipo, nombre] : casos) {
        EXPECT_EQ(tipoKardex(db::codigo(tipo)), nombre);
    }
    EXPECT_EQ(std::size(casos), db::todos<db::TipoMovimiento>().size());
    EXPECT_EQ(tipoKardex(u"traspaso"_s), u"traspaso"_s);
}
