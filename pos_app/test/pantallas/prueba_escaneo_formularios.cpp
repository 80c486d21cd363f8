// A barcode scanner types into whatever field has the keyboard. Every form of the back office, walked field by
// field: a scan ended with Enter in a field that takes no codes is refused there and goes nowhere; only code fields
// take it; and Enter moves from field to field, saving only from the last one.
#include "estado/servicios.h"
#include "pantallas/ayuda_dialogos.h"
#include "pantallas/ayuda_pantallas.h"

#include "dialogos/alta_catalogo_base.h"
#include "pantallas/ajustes/dialogo_impuesto.h"
#include "pantallas/ajustes/dialogo_usuario.h"
#include "pantallas/ajustes/pantalla_mi_negocio.h"
#include "pantallas/clientes/dialogo_abono.h"
#include "pantallas/clientes/dialogo_cliente.h"
#include "pantallas/clientes/dialogo_limite.h"
#include "pantallas/compras/dialogo_proveedor.h"
#include "pantallas/compras/dialogo_renglon_compra.h"
#include "pantallas/compras/dialogo_texto.h"
#include "pantallas/configuracion/pantalla_configuracion.h"
#include "pantallas/inventario/dialogo_conteo.h"
#include "pantallas/productos/dialogo_kit.h"
#include "pantallas/productos/dialogo_modelo.h"
#include "pantallas/productos/dialogo_producto.h"
#include "pantallas/productos/dialogos_modelo.h"
#include "pantallas/productos/editar_producto.h"
#include "pantallas/promociones/dialogo_promocion.h"
#include "widgets/campos.h"
#include "widgets/paginas.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>

#include <functional>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

const QString kEscaneo = u"7501055300079"_s;

// The fields that hold codes or digits of their own, where a scan is what belongs.
const QStringList kCamposDeCodigo{u"codigo"_s,   u"plu"_s,      u"lote"_s, u"factura"_s,
                                  u"telefono"_s, u"busqueda"_s, u"rfc"_s};

// A till with its users, the owner logged in with the shift open, its window shown.
struct Oficina {
    Oficina() {
        e.crearUsuarios();
        e.cargar();
        r.emplace(e);
        EXPECT_TRUE(e.entrar(EntornoPrueba::kPinDueno));
        EXPECT_TRUE(aguardar(e.estado().abrirCaja(0)));
        dueno = *e.estado().sesion();
        pepsi = e.bd([&](Servicios& s) { return s.catalogo.crearProducto(dueno, u"Pepsi"_s, 1700, {}); });
        jarabe = e.bd(
            [&](Servicios& s) { return s.catalogo.crearProducto(dueno, u"Jarabe"_s, 9000, {.manejaLotes = true}); });
    }

    // The back office's forms, each opened over the window: the dialogs that save, then the pages.
    std::vector<std::pair<QString, std::function<QWidget*()>>> formularios() {
        EstadoApp& estado = e.estado();
        QWidget* w = &r->raiz;
        const auto dialogo = [](QDialog* d) -> QWidget* {
            d->open();
            return d;
        };
        const auto pagina = [w](QWidget* p) -> QWidget* {
            abrirPagina(w, p);
            return p;
        };
        db::EntradaCatalogoBase entrada;
        entrada.codigo = u"7501000000003"_s;
        entrada.nombre = u"Frijoles bayos"_s;
        entrada.ivaSugerido = u"0"_s;
        return {
            {u"nuevoProducto"_s, [=, &estado] { return dialogo(new DialogoProducto(estado, w)); }},
            {u"editarProducto"_s,
             [=, this, &estado] { return dialogo(new DialogoEditarProducto(estado, pepsi, std::nullopt, w)); }},
            {u"nuevoKit"_s, [=, &estado] { return dialogo(new DialogoKit(estado, w)); }},
            {u"nuevoModelo"_s, [=, &estado] { return dialogo(new DialogoModelo(estado, w)); }},
            {u"promocion"_s, [=, &estado] { return dialogo(new DialogoPromocion(estado, w)); }},
            {u"altaCatalogo"_s, [=, &estado] { return dialogo(new DialogoAltaCatalogo(estado, entrada, w)); }},
            {u"precioModelo"_s, [=] { return dialogo(new DialogoPrecioModelo(u"Playera"_s, w)); }},
            {u"agregarOpcion"_s, [=] { return dialogo(new DialogoAgregarOpcion({u"Talla"_s}, w)); }},
            {u"cliente"_s, [=, &estado] { return dialogo(new DialogoCliente(w, estado, std::nullopt)); }},
            {u"abono"_s, [=] { return dialogo(new DialogoAbono(w, 50000, [](auto) {})); }},
            {u"limite"_s, [=] { return dialogo(new DialogoLimite(w, 0, [](auto) {})); }},
            {u"proveedor"_s, [=, &estado] { return dialogo(new DialogoProveedor(estado, w)); }},
            {u"renglonCompra"_s,
             [=, this] {
                 RenglonCompra renglon;
                 renglon.producto = jarabe;
                 return dialogo(new DialogoRenglonCompra(renglon, w));
             }},
            {u"texto"_s, [=] { return dialogo(new DialogoTexto(u"Cancelar compra"_s, u"Motivo"_s, w)); }},
            {u"conteo"_s, [=] { return dialogo(new DialogoConteo(u"Pepsi"_s, u"pieza"_s, 0, w)); }},
            {u"usuario"_s, [=, &estado] { return dialogo(new DialogoUsuario(w, estado, std::nullopt)); }},
            {u"impuesto"_s, [=, &estado] { return dialogo(new DialogoImpuesto(w, estado)); }},
            {u"miNegocio"_s, [=, &estado] { return pagina(new PantallaMiNegocio(estado)); }},
            {u"ticketHardware"_s, [=, &estado] { return pagina(new PantallaConfiguracion(estado)); }},
        };
    }

    // The form shown and active, as a window manager leaves it.
    static void activar(QWidget* forma) {
        vaciarEventos();
        if (forma->isWindow()) {
            QApplication::setActiveWindow(forma);
        }
        vaciarEventos();
    }
    // Closes a dialog or a page.
    static void cerrar(QWidget* forma) {
        if (auto* d = qobject_cast<QDialog*>(forma)) {
            d->reject();
        } else {
            cerrarPagina(forma);
        }
        vaciarEventos();
    }

    EntornoPrueba e;
    std::optional<RaizPrueba> r;
    Sesion dueno;
    db::Producto pepsi;
    db::Producto jarabe;
};

// The fields of the form a person types into: shown, enabled, not hiding what is typed.
QList<Campo*> camposVisibles(QWidget* forma) {
    QList<Campo*> lista;
    for (Campo* c : forma->findChildren<Campo*>()) {
        if (c->isVisibleTo(forma) && c->isEnabled() && !c->edicion()->isReadOnly() &&
            c->edicion()->echoMode() == QLineEdit::Normal) {
            lista << c;
        }
    }
    return lista;
}

} // namespace

// A scan into each field of each form, over its whole text and after text already typed: a field that takes no codes
// keeps what it had, says why under it naming itself, keeps the keyboard, and the form stays open with nothing saved;
// the fields that take codes are code fields.
TEST(EscaneoEnFormularios, CadaCampoQueNoEsDeCodigoLoRechazaEnSuLugar) {
    Oficina o;
    for (const auto& [nombre, abrir] : o.formularios()) {
        SCOPED_TRACE(nombre.toStdString());
        QPointer<QWidget> forma = abrir();
        ASSERT_TRUE(forma);
        Oficina::activar(forma->window());
        int rechazos = 0;
        for (Campo* c : camposVisibles(forma)) {
            SCOPED_TRACE(c->objectName().toStdString());
            if (c->aceptaCodigos()) {
                EXPECT_TRUE(kCamposDeCodigo.contains(c->objectName()));
                continue;
            }
            QLineEdit* edicion = c->edicion();
            edicion->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(esperarQue([&] { return edicion->hasFocus(); }));
            const QString antes = c->texto();
            edicion->selectAll();
            QTest::keyClicks(edicion, kEscaneo);
            QTest::keyClick(edicion, Qt::Key_Return);
            vaciarEventos();
            ASSERT_TRUE(forma && forma->isVisible());
            EXPECT_EQ(c->texto(), antes);
            const QString error = c->error().value_or(QString());
            EXPECT_TRUE(error.endsWith(u" no acepta códigos de barras: se dejó como estaba"_s)) << error.toStdString();
            EXPECT_FALSE(error.startsWith(u"«»"_s));
            EXPECT_TRUE(edicion->hasFocus());

            // After text already in the field, with the cursor at its end: the burst of digits is refused just the
            // same, and what was there stays, the cursor where it was.
            QTest::keyClick(edicion, Qt::Key_End);
            QTest::keyClicks(edicion, u"Ab"_s);
            const QString escrito = c->texto();
            const int cursor = edicion->cursorPosition();
            QTest::keyClicks(edicion, kEscaneo);
            QTest::keyClick(edicion, Qt::Key_Return);
            vaciarEventos();
            ASSERT_TRUE(forma && forma->isVisible());
            EXPECT_EQ(c->texto(), escrito);
            EXPECT_EQ(edicion->cursorPosition(), cursor);
            EXPECT_TRUE(
                c->error().value_or(QString()).endsWith(u" no acepta códigos de barras: se dejó como estaba"_s));
            EXPECT_TRUE(edicion->hasFocus());
            ++rechazos;
        }
        EXPECT_GT(rechazos, 0);
        Oficina::cerrar(forma);
    }
}

// Enter walks a form's fields in order and never saves before the last one; from the last one it presses the
// form's action.
TEST(EscaneoEnFormularios, EnterPasaAlSiguienteCampoYGuardaSoloDesdeElUltimo) {
    Oficina o;
    for (const auto& [nombre, abrir] : o.formularios()) {
        QPointer<QWidget> forma = abrir();
        auto* dialogo = qobject_cast<QDialog*>(forma.data());
        if (!dialogo) {
            Oficina::cerrar(forma);
            continue; // a page saves with its own button
        }
        SCOPED_TRACE(nombre.toStdString());
        Oficina::activar(dialogo);
        QPushButton* accion = nullptr;
        for (auto* b : dialogo->findChildren<QPushButton*>()) {
            if (b->isDefault()) {
                accion = b;
            }
        }
        // Without one (the purchase line), the dialog takes Enter in its last field itself.
        // The fields' line edits, by name: the dialog may be gone at the end.
        QList<std::pair<QString, const QWidget*>> campos;
        for (Campo* c : camposVisibles(dialogo)) {
            campos.append({c->objectName(), c->edicion()});
        }
        ASSERT_FALSE(campos.isEmpty());
        auto* primero = const_cast<QWidget*>(campos.first().second);
        primero->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(esperarQue([&] { return primero->hasFocus(); }));
        QPushButton ninguno;
        QSignalSpy pulsada(accion ? accion : &ninguno, &QAbstractButton::clicked);
        QList<QWidget*> visitados;
        while (QApplication::focusWidget() && !visitados.contains(QApplication::focusWidget()) &&
               visitados.size() < 60) {
            QWidget* aqui = QApplication::focusWidget();
            visitados << aqui;
            QTest::keyClick(aqui, Qt::Key_Return);
            vaciarEventos();
            if (pulsada.count() > 0 || !forma || !forma->isVisible() || QApplication::focusWidget() == aqui) {
                break;
            }
            // Moved on, down the form (or right along its row).
            QWidget* siguiente = QApplication::focusWidget();
            ASSERT_TRUE(siguiente);
            const QPoint antes = aqui->mapTo(dialogo, QPoint(0, 0));
            const QPoint despues = siguiente->mapTo(dialogo, QPoint(0, 0));
            EXPECT_TRUE(despues.y() > antes.y() || (despues.y() == antes.y() && despues.x() > antes.x()))
                << siguiente->objectName().toStdString();
        }
        // Every field was passed through before the action was pressed, once.
        EXPECT_EQ(pulsada.count(), accion ? 1 : 0);
        for (const auto& [nombreCampo, edicion] : campos) {
            EXPECT_TRUE(visitados.contains(edicion)) << nombreCampo.toStdString();
        }
        if (forma) {
            Oficina::cerrar(forma);
        }
    }
}
