#pragma once

#include "estado/servicios.h"
#include "pantallas/ayuda_pantallas.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <gtest/gtest.h>

// The last visible dialog of that type among the children of `sobre`, once one shows; null when none does.
template <class D> D* dialogoVisible(const QWidget* sobre) {
    D* d = nullptr;
    esperarQue([&] {
        d = nullptr;
        for (auto* candidato : sobre->findChildren<D*>()) {
            if (candidato->isVisible()) {
                d = candidato;
            }
        }
        return d != nullptr;
    });
    return d;
}

// A till with an open shift and the owner logged in, and a window with a message bar and a screen for the dialogs
// to open over.
class PruebaDialogos : public ::testing::Test {
protected:
    void SetUp() override {
        e.crearUsuarios();
        e.cargar();
        ASSERT_TRUE(e.entrar(EntornoPrueba::kPinDueno));
        ASSERT_TRUE(aguardar(e.estado().abrirCaja(10000)));
        m_ventana.resize(1280, 720);
        m_pantalla = new QWidget(&m_ventana);
        m_pantalla->setGeometry(m_ventana.rect());
        m_barra = new pos::app::BarraMensajes(&m_ventana);
        m_ventana.show();
    }
    void TearDown() override {
        m_ventana.hide();
        delete m_pantalla;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    pos::app::EstadoApp& estado() { return e.estado(); }
    pos::Sesion sesion() { return *e.estado().sesion(); }

    pos::db::Producto producto(const QString& nombre, qint64 precio, pos::OpcionesProducto opciones = {}) {
        return e.bd([sesion = sesion(), nombre, precio, opciones](pos::app::Servicios& s) {
            return s.catalogo.crearProducto(sesion, nombre, precio, opciones);
        });
    }

    // The visible dialog of that type over the window, once it shows.
    template <class D> D* dialogo() { return dialogoVisible<D>(&m_ventana); }
    template <class D> bool ningunDialogo() {
        vaciarEventos();
        for (auto* candidato : m_ventana.findChildren<D*>()) {
            if (candidato->isVisible()) {
                return false;
            }
        }
        return true;
    }
    // What the message bar shows, once it shows something.
    QString mensaje() {
        esperarQue([&] { return m_barra->mostrando(); }, 5000);
        return m_barra->mostrando() ? m_barra->texto() : QStringLiteral("(sin mensaje)");
    }

    EntornoPrueba e;
    QWidget m_ventana;
    QWidget* m_pantalla = nullptr;
    pos::app::BarraMensajes* m_barra = nullptr;
};
