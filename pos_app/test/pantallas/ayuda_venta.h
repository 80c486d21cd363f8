#pragma once

#include "estado/servicios.h"
#include "pantallas/ayuda_clientes.h"

#include "pantallas/principal/pantalla_principal.h"
#include "pantallas/venta/pantalla_venta.h"
#include "pantallas/venta/renglon_venta.h"
#include "pantallas/venta/sugerencia.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>

#include <functional>

// A till with its users and an open shift, logged in with the PIN given, on the sale screen of the main screen.
// `preparar` runs on the loaded till before its window is built. Products are made through the catalogue service by
// the owner.
struct TiendaEnVenta {
    TiendaEnVenta(const QString& negocio, const QString& pin, int ancho, int alto,
                  const std::function<void(pos::app::Servicios&, pos::db::BaseDatos&)>& preparar = {},
                  OpcionesEntorno opciones = {})
        : e(std::move(opciones)) {
        e.crearUsuarios();
        e.guardarConfig(QStringLiteral("nombre_negocio"), negocio);
        e.cargar();
        if (preparar) {
            e.bd([&preparar](pos::app::Servicios& s, pos::db::BaseDatos& datos) { preparar(s, datos); });
        }
        r.emplace(e, ancho, alto);
        EXPECT_TRUE(e.entrar(EntornoPrueba::kPinDueno));
        EXPECT_TRUE(aguardar(e.estado().abrirCaja(0)));
        dueno = *e.estado().sesion();
        if (pin != EntornoPrueba::kPinDueno) {
            e.estado().salir();
            EXPECT_TRUE(e.entrar(pin));
        }
        auto* principal = qobject_cast<pos::app::PantallaPrincipal*>(r->pantalla());
        EXPECT_TRUE(principal);
        if (principal) {
            venta = qobject_cast<pos::app::PantallaVenta*>(principal->pantallaActual());
        }
        EXPECT_TRUE(venta);
        asentar();
    }

    pos::db::Producto producto(const QString& nombre, qint64 precio, pos::OpcionesProducto o = {}) {
        return e.bd([&](pos::app::Servicios& s) { return s.catalogo.crearProducto(dueno, nombre, precio, o); });
    }

    // Waits until the screen's captures and look-ups are done, or one of them waits for a dialog.
    void asentar() {
        e.asentar();
        esperarQue([this] { return !venta || venta->enCurso() == 0 || dialogoAbierto(); });
        vaciarEventos();
        // As a window manager does: a dialog that opened is the active window, and once it has closed the window
        // under it is active again.
        if (QDialog* d = dialogoAbierto(); d && !d->isActiveWindow()) {
            QApplication::setActiveWindow(d);
            vaciarEventos();
        } else if (!QApplication::activeWindow() && !dialogoAbierto()) {
            QApplication::setActiveWindow(&r->raiz);
            vaciarEventos();
        }
    }
    QDialog* dialogoAbierto() {
        QDialog* ultimo = nullptr;
        if (venta) {
            for (QDialog* d : venta->findChildren<QDialog*>()) {
                if (d->isVisible()) {
                    ultimo = d;
                }
            }
        }
        return ultimo;
    }
    QDialog* dialogo(const QString& nombre) {
        QDialog* d = dialogoAbierto();
        EXPECT_TRUE(d && d->objectName() == nombre)
            << "se esperaba " << nombre.toStdString() << ", hay " << (d ? d->objectName().toStdString() : "nada");
        return d && d->objectName() == nombre ? d : nullptr;
    }

    QLineEdit* captura() { return venta->campoCaptura(); }
    // Types into the capture field as a scanner would, Enter included.
    void capturar(const QString& texto) {
        captura()->setFocus();
        QTest::keyClicks(captura(), texto);
        QTest::keyClick(captura(), Qt::Key_Return);
        asentar();
    }
    QString aviso() { return venta->aviso().value_or(QString()); }

    EntornoPrueba e;
    std::optional<RaizPrueba> r;
    pos::Sesion dueno;
    QPointer<pos::app::PantallaVenta> venta;
};
