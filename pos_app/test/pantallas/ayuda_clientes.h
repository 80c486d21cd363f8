#pragma once

#include "estado/servicios.h"
#include "pantallas/ayuda_pantallas.h"

#include "pantallas/clientes/dialogo_cliente.h"
#include "pantallas/clientes/dialogo_limite.h"
#include "pantallas/clientes/pantalla_clientes.h"
#include "pantallas/clientes/pantalla_cuenta_cliente.h"
#include "pantallas/clientes/selector_cliente.h"
#include "pantallas/principal/pantalla_principal.h"

#include "db/condicion.h"
#include "db/tabla_bd.h"
#include "db/tablas_clientes.h"
#include "dominio/dinero.h"
#include "widgets/cabecera.h"
#include "widgets/paginas.h"
#include "widgets/segmentos.h"

#include <QLineEdit>

// A till with its users and an open shift, logged in with the PIN given, on the "Clientes" section of the main
// screen, and a product to sell on credit.
struct TiendaClientes {
    explicit TiendaClientes(const QString& pin = EntornoPrueba::kPinDueno, int ancho = 1280, int alto = 720) {
        e.crearUsuarios();
        e.cargar();
        r.emplace(e, ancho, alto);
        EXPECT_TRUE(e.entrar(EntornoPrueba::kPinDueno));
        EXPECT_TRUE(aguardar(e.estado().abrirCaja(0)));
        dueno = *e.estado().sesion();
        productoId = e.bd([this](pos::app::Servicios& s) {
            return s.catalogo.crearProducto(dueno, QStringLiteral("Frijol"), 5000).id;
        });
        if (pin != EntornoPrueba::kPinDueno) {
            e.estado().salir();
            EXPECT_TRUE(e.entrar(pin));
        }
        auto* principal = qobject_cast<pos::app::PantallaPrincipal*>(r->pantalla());
        EXPECT_TRUE(principal);
        if (principal) {
            principal->ir(1);
            lista = qobject_cast<pos::app::PantallaClientes*>(principal->pantallaActual());
        }
        EXPECT_TRUE(lista);
        asentar();
    }

    // A customer made through the service by the owner.
    pos::db::Cliente cliente(const QString& nombre, qint64 limite = 0, pos::DatosCliente datos = {}) {
        datos.nombre = nombre;
        return e.bd([&](pos::app::Servicios& s) { return s.clientes.crear(dueno, datos, limite); });
    }
    // A sale on the customer's credit at the clock's time, of $50.00 pieces: `monto` is a multiple of 5000.
    void ventaACredito(const QString& clienteId, qint64 monto) {
        e.bd([&](pos::app::Servicios& s) {
            s.ventas.registrar({{.productoId = productoId, .cantidad = monto / 5000 * 1000}}, clienteId,
                               {{QStringLiteral("credito"), monto}}, std::nullopt, dueno);
        });
    }
    void cambiarLimite(const QString& clienteId, qint64 limite) {
        e.bd([&](pos::app::Servicios& s) { s.clientes.cambiarLimite(dueno, clienteId, limite); });
    }
    void desactivar(const QString& clienteId) {
        e.bd([&](pos::app::Servicios&, pos::db::BaseDatos& datos) {
            datos.ejecutar(QStringLiteral("UPDATE clientes SET activo = 0 WHERE id = ?"), {clienteId});
        });
    }

    // Waits until the state's work and every load of the list and of an open account are shown.
    void asentar() {
        e.asentar();
        esperarQue([this] {
            auto* c = cuenta();
            return (!lista || !lista->cargando()) && (!c || !c->cargando());
        });
    }
    void recargar() {
        lista->recargar();
        asentar();
    }

    QStringList nombres() {
        QStringList n;
        for (auto* renglon : lista->renglones()) {
            n << textoDe(renglon, QStringLiteral("nombre"));
        }
        return n;
    }
    pos::app::RenglonCliente* renglon(const QString& nombre) {
        for (auto* fila : lista->renglones()) {
            if (fila->cliente().nombre == nombre) {
                return fila;
            }
        }
        ADD_FAILURE() << "sin renglón " << nombre.toStdString();
        return nullptr;
    }
    void filtrar(const QString& valor) { pulsar(lista, QStringLiteral("opcion_") + valor); }
    QLineEdit* buscar() { return hijo<QLineEdit>(lista, QStringLiteral("buscar")); }

    // The account page on top of the window, if any.
    pos::app::PantallaCuentaCliente* cuenta() {
        return r ? qobject_cast<pos::app::PantallaCuentaCliente*>(r->raiz.paginas().arriba()) : nullptr;
    }
    pos::app::PantallaCuentaCliente* abrirCuenta(const QString& clienteId) {
        lista->abrirCuenta(clienteId);
        asentar();
        return cuenta();
    }

    EntornoPrueba e;
    std::optional<RaizPrueba> r;
    pos::Sesion dueno;
    QString productoId;
    QPointer<pos::app::PantallaClientes> lista;
};

// The dialog of that type opened last over the widget.
template <class D> D* dialogoDe(const QWidget* padre) {
    D* ultimo = nullptr;
    for (D* d : padre->findChildren<D*>()) {
        if (d->isVisible()) {
            ultimo = d;
        }
    }
    EXPECT_TRUE(ultimo) << "sin diálogo";
    return ultimo;
}
