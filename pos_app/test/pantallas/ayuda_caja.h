#pragma once

#include "estado/servicios.h"
#include "pantallas/ayuda_pantallas.h"

#include "dominio/dinero.h"
#include "widgets/confirmacion.h"
#include "widgets/paginas.h"

#include <QFile>
#include <QLineEdit>

// A till with its users and a shift opened by the owner with a float, shown in a window of the size given, logged in
// with the PIN given, and a $32.00 piece product with a barcode; `opciones` change its environment before it opens.
struct TiendaCaja {
    explicit TiendaCaja(const QString& pin = EntornoPrueba::kPinDueno, int ancho = 1280, int alto = 720,
                        qint64 fondo = 50000, OpcionesEntorno opciones = {})
        : e(std::move(opciones)) {
        e.crearUsuarios();
        e.cargar();
        r.emplace(e, ancho, alto);
        EXPECT_TRUE(e.entrar(EntornoPrueba::kPinDueno));
        EXPECT_TRUE(aguardar(e.estado().abrirCaja(fondo)));
        dueno = *e.estado().sesion();
        productoId = e.bd([this](pos::app::Servicios& s) {
            return s.catalogo
                .crearProducto(dueno, QStringLiteral("Jabón"), 3200, {.codigoBarras = QStringLiteral("7501000000017")})
                .id;
        });
        if (pin != EntornoPrueba::kPinDueno) {
            e.estado().salir();
            EXPECT_TRUE(e.entrar(pin));
        }
        e.asentar();
        pos::app::Confirmacion::olvidarRegistradas();
    }

    // A cash sale of `piezas` pieces recorded by the owner, paid exactly.
    pos::VentaRegistrada venta(qint64 piezas = 1) {
        return e.bd([&](pos::app::Servicios& s) {
            return s.ventas.registrar({{.productoId = productoId, .cantidad = piezas * 1000}}, std::nullopt,
                                      {{QStringLiteral("efectivo"), piezas * 3200}}, std::nullopt, dueno);
        });
    }
    // A customer made by the owner.
    pos::db::Cliente cliente(const QString& nombre, qint64 limite) {
        return e.bd([&](pos::app::Servicios& s) {
            return s.clientes.crear(dueno, pos::DatosCliente{.nombre = nombre}, limite);
        });
    }
    // Prints to a file of the test's folder through the stored ticket settings.
    void impresoraArchivo() {
        pos::ConfigTicket c = e.estado().configTicket();
        c.tipoImpresora = pos::kImpresoraArchivo;
        c.destino = archivo;
        EXPECT_TRUE(aguardar(e.estado().guardarConfigTicket(c)));
    }
    QByteArray impreso() const {
        QFile f(archivo);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    qint64 contar(const QString& sql) {
        return e.bd([sql](pos::app::Servicios&, pos::db::BaseDatos& datos) {
            return datos.seleccionarUna(sql, {}).valor(0).aEntero();
        });
    }

    pos::app::PilaPaginas& paginas() { return r->raiz.paginas(); }
    template <class P> P* pagina() { return qobject_cast<P*>(paginas().arriba()); }
    QString mensaje() { return r->mensaje(); }

    EntornoPrueba e;
    std::optional<RaizPrueba> r;
    pos::Sesion dueno;
    QString productoId;
    QString archivo = e.carpeta() + QStringLiteral("/impresora.bin");
};

// The visible dialog of that type opened last over the widget's window.
template <class D> D* dialogoAbierto(const QWidget* dentro) {
    D* ultimo = nullptr;
    for (D* d : dentro->window()->findChildren<D*>()) {
        if (d->isVisible()) {
            ultimo = d;
        }
    }
    return ultimo;
}
