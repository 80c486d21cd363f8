#pragma once

#include "estado/servicios.h"
#include "pantallas/ayuda_dialogos.h"

#include "pantallas/principal/pantalla_principal.h"
#include "pantallas/productos/dialogo_producto.h"
#include "pantallas/productos/editar_producto.h"
#include "pantallas/productos/lista_productos.h"
#include "pantallas/productos/pantalla_productos.h"
#include "pantallas/productos/renglon_producto.h"

#include "db/condicion.h"
#include "db/tabla_bd.h"
#include "db/tablas_catalogo.h"
#include "db/tablas_inventario.h"

#include <QLineEdit>
#include <QSignalSpy>

// Whether the dialog closed (it deletes itself when it does), once it does.
template <class D> bool cerrado(const QPointer<D>& dialogo) {
    return esperarQue([&] { return !dialogo || !dialogo->isVisible(); });
}

// A till with its users and an open shift, the owner logged in, on the "Productos" section of the main screen.
struct TiendaProductos {
    explicit TiendaProductos(int ancho = 1280, int alto = 720) {
        e.crearUsuarios();
        e.cargar();
        r.emplace(e, ancho, alto);
        EXPECT_TRUE(e.entrar(EntornoPrueba::kPinDueno));
        EXPECT_TRUE(aguardar(e.estado().abrirCaja(0)));
        dueno = *e.estado().sesion();
        principal = qobject_cast<pos::app::PantallaPrincipal*>(r->pantalla());
        EXPECT_TRUE(principal);
        if (principal) {
            principal->ir(static_cast<int>(principal->nombresSecciones().indexOf(QStringLiteral("Productos"))));
            pantalla = qobject_cast<pos::app::PantallaProductos*>(principal->pantallaActual());
        }
        EXPECT_TRUE(pantalla);
        asentar();
    }

    pos::db::Producto producto(const QString& nombre, qint64 precio, pos::OpcionesProducto opciones = {}) {
        return e.bd([this, nombre, precio, opciones](pos::app::Servicios& s) {
            return s.catalogo.crearProducto(dueno, nombre, precio, opciones);
        });
    }
    pos::db::Producto leer(const QString& id) {
        return e.bd([id](pos::app::Servicios&, pos::db::BaseDatos& datos) {
            return datos.productos().unica(pos::db::igual(pos::db::ProductosTable::c::id, id));
        });
    }
    std::vector<pos::db::Producto> llamados(const QString& nombre) {
        return e.bd([nombre](pos::app::Servicios&, pos::db::BaseDatos& datos) {
            return datos.productos().lista(pos::db::igual(pos::db::ProductosTable::c::nombre, nombre));
        });
    }
    std::vector<pos::db::Movimiento> movimientos(const QString& productoId) {
        return e.bd([productoId](pos::app::Servicios&, pos::db::BaseDatos& datos) {
            return datos.movimientos().lista(pos::db::igual(pos::db::MovimientosTable::c::productoId, productoId));
        });
    }

    pos::app::ListaProductos* lista() { return pantalla->lista(); }
    // Waits until the state's work is done and the list shows a result.
    void asentar() {
        e.asentar();
        esperarQue([this] { return !lista()->cargando(); });
        vaciarEventos();
    }
    // Types the text into the search field by keys and waits until the list shows its result.
    void buscar(const QString& texto) {
        QLineEdit* campo = lista()->buscador();
        campo->setFocus();
        campo->selectAll();
        QTest::keyClick(campo, Qt::Key_Delete);
        QTest::keyClicks(campo, texto);
        // One query, 250 ms after the last key.
        EXPECT_TRUE(esperarQue([&] { return lista()->alDia(); })) << texto.toStdString();
    }
    QStringList nombres() {
        QStringList n;
        for (auto* renglon : lista()->renglones()) {
            n << renglon->titulo();
        }
        return n;
    }
    pos::app::RenglonProducto* renglon(const QString& nombre) {
        for (auto* fila : lista()->renglones()) {
            if (fila->titulo() == nombre) {
                return fila;
            }
        }
        ADD_FAILURE() << "sin renglón " << nombre.toStdString();
        return nullptr;
    }
    template <class D> D* dialogo() { return dialogoVisible<D>(&r->raiz); }
    // What the dialog's own message bar shows, once it shows something.
    static QString mensajeDe(const QWidget* dialogo) {
        auto* barra = dialogo ? dialogo->findChild<pos::app::BarraMensajes*>() : nullptr;
        esperarQue([&] { return barra && barra->mostrando(); }, 5000);
        return barra && barra->mostrando() ? barra->texto() : QStringLiteral("(sin mensaje)");
    }

    EntornoPrueba e;
    std::optional<RaizPrueba> r;
    pos::Sesion dueno;
    pos::app::PantallaPrincipal* principal = nullptr;
    QPointer<pos::app::PantallaProductos> pantalla;
};
