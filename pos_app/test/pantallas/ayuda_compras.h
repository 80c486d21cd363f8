#pragma once

#include "estado/servicios.h"
#include "pantallas/ayuda_pantallas.h"

#include "pantallas/compras/pantalla_compras.h"
#include "pantallas/compras/pantalla_nueva_compra.h"
#include "pantallas/compras/renglon_lista.h"
#include "pantallas/inventario/pantalla_inventario.h"
#include "pantallas/principal/pantalla_principal.h"
#include "widgets/paginas.h"

#include <QSignalSpy>

// A till with its users, the owner's shift open (unless told otherwise), logged in with the PIN given, in a window of
// the size given; products, suppliers, sales and purchases are made through the services by the owner.
struct TiendaCompras {
    explicit TiendaCompras(const QString& pin = EntornoPrueba::kPinDueno, int ancho = 1280, int alto = 720,
                           bool conTurno = true) {
        e.crearUsuarios();
        e.cargar();
        r.emplace(e, ancho, alto);
        EXPECT_TRUE(e.entrar(EntornoPrueba::kPinDueno));
        dueno = *e.estado().sesion();
        if (conTurno) {
            EXPECT_TRUE(aguardar(e.estado().abrirCaja(100000)));
        }
        if (pin != EntornoPrueba::kPinDueno) {
            e.estado().salir();
            EXPECT_TRUE(e.entrar(pin));
        }
        e.asentar();
    }

    pos::db::Producto producto(const QString& nombre, qint64 precio = 1000, pos::OpcionesProducto opciones = {}) {
        return e.bd([&](pos::app::Servicios& s) { return s.catalogo.crearProducto(dueno, nombre, precio, opciones); });
    }
    pos::db::Proveedor proveedor(const QString& nombre, qint64 dias = 0) {
        return e.bd([&](pos::app::Servicios& s) {
            return s.compras.crearProveedor(dueno, nombre, std::nullopt, std::nullopt, std::nullopt, dias);
        });
    }
    pos::db::Compra compra(const QString& proveedorId, const std::vector<pos::LineaCompra>& lineas,
                           const QString& forma, const QString& folio = {}, bool deCaja = false) {
        return e.bd([&](pos::app::Servicios& s) {
            return s.compras.registrar(dueno, proveedorId, lineas, forma, folio, deCaja);
        });
    }
    // A cash sale of that many units at the product's price, now.
    void vender(const pos::db::Producto& p, qint64 unidades) {
        e.bd([&](pos::app::Servicios& s) {
            s.ventas.registrar({{.productoId = p.id, .cantidad = unidades * 1000}}, std::nullopt,
                               {{QStringLiteral("efectivo"), unidades * p.precio}}, std::nullopt, dueno);
        });
    }
    // Brings the product's stock to that many units with a count.
    void existencia(const QString& productoId, qint64 unidades) {
        e.bd([&](pos::app::Servicios& s) { s.inventario.ajustarAConteo(dueno, productoId, unidades * 1000); });
    }
    qint64 contar(const QString& sql, const pos::db::Parametros& parametros = {}) {
        return e.bd([&](pos::app::Servicios&, pos::db::BaseDatos& datos) {
            return datos.seleccionarUna(sql, parametros).valor(0).aEntero();
        });
    }

    pos::app::PantallaPrincipal* principal() { return qobject_cast<pos::app::PantallaPrincipal*>(r->pantalla()); }
    pos::app::PilaPaginas& paginas() { return r->raiz.paginas(); }
    template <class P> P* pagina() { return qobject_cast<P*>(paginas().arriba()); }

    // The section "Inventario", once its first read is shown.
    pos::app::PantallaInventario* inventario() {
        auto* p = principal();
        EXPECT_TRUE(p);
        if (!p) {
            return nullptr;
        }
        p->ir(static_cast<int>(p->nombresSecciones().indexOf(QStringLiteral("Inventario"))));
        auto* pantalla = qobject_cast<pos::app::PantallaInventario*>(p->pantallaActual());
        EXPECT_TRUE(pantalla);
        EXPECT_TRUE(pantalla && esperarQue([pantalla] { return pantalla->leida() && !pantalla->cargando(); }));
        return pantalla;
    }
    // The purchases page opened from the entry of "Más", its tabs read.
    pos::app::PantallaCompras* compras() {
        auto* p = principal();
        EXPECT_TRUE(p);
        if (!p) {
            return nullptr;
        }
        p->ir(static_cast<int>(p->nombresSecciones().size()) - 1);
        pulsar(p->pantallaActual(), QStringLiteral("entrada_compras"));
        auto* pantalla = pagina<pos::app::PantallaCompras>();
        EXPECT_TRUE(pantalla);
        asentar(pantalla);
        return pantalla;
    }
    static void asentar(pos::app::PantallaCompras* pantalla) {
        EXPECT_TRUE(pantalla && esperarQue([pantalla] { return !pantalla->cargando(); }));
    }

    // What the message bar shows, once it shows something.
    QString mensaje() {
        esperarQue([this] { return r->raiz.mensajes().mostrando(); }, 5000);
        return r->mensaje();
    }

    pos::app::EstadoApp& estado() { return e.estado(); }

    EntornoPrueba e;
    std::optional<RaizPrueba> r;
    pos::Sesion dueno;
};

// The visible dialog of that type over the window of `dentro`, once one shows; null when none does.
template <class D> D* dialogoSobre(const QWidget* dentro, int limite = 5000) {
    D* hallado = nullptr;
    esperarQue(
        [&] {
            hallado = nullptr;
            for (D* d : dentro->window()->findChildren<D*>()) {
                if (d->isVisible()) {
                    hallado = d;
                }
            }
            return hallado != nullptr;
        },
        limite);
    return hallado;
}

// Whether no dialog of that type shows over the window of `dentro` (after the events waiting have run).
template <class D> bool sinDialogo(const QWidget* dentro) {
    vaciarEventos();
    for (D* d : dentro->window()->findChildren<D*>()) {
        if (d->isVisible()) {
            return false;
        }
    }
    return true;
}

// The titles of the rows of a list, in order.
template <class L> QStringList titulos(const L& renglones) {
    QStringList t;
    for (auto* r : renglones) {
        if (auto* renglon = qobject_cast<pos::app::RenglonLista*>(r); renglon && !renglon->isHidden()) {
            t << renglon->titulo();
        }
    }
    return t;
}
