#pragma once

// The sale screen driven by keys: a till with products to correct a sale with, and keys sent with their times, as a
// keyboard or a scanner sends them.
#include "pantallas/ayuda_teclas.h"
#include "pantallas/venta/tienda_venta.h"

#include "pantallas/clientes/selector_cliente.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QSpontaneKeyEvent>
#include <QTest>

namespace {

// The sale screen of a till with a product with two lots in stock, a product sold by the kilogram, two sold by the
// piece, and a customer without credit.
struct VentaPorTeclas : TiendaVenta {
    explicit VentaPorTeclas(int ancho = 1280) : TiendaVenta(EntornoPrueba::kPinDueno, ancho) {
        const auto amoxicilina = producto(u"Amoxicilina"_s, 9000, {.codigoBarras = u"888"_s, .manejaLotes = true});
        producto(u"Galletas"_s, 3333, {.codigoBarras = u"333"_s});
        producto(u"Queso"_s, 16000, {.codigoBarras = u"222"_s, .unidad = u"kg"_s});
        producto(u"Refresco"_s, 1800, {.codigoBarras = u"7501055363018"_s});
        e.bd([&](Servicios& s, db::BaseDatos& datos) {
            for (const auto& [id, codigo, caducidad] :
                 {std::tuple{u"00000000-0000-0000-0000-000000000001"_s, u"L-1"_s, u"2027-01-01"_s},
                  std::tuple{u"00000000-0000-0000-0000-000000000002"_s, u"L-2"_s, u"2027-06-30"_s}}) {
                datos.lotes().insertar(db::LotesCompanion{.id = id,
                                                          .productoId = amoxicilina.id,
                                                          .codigo = codigo,
                                                          .caducidad = caducidad,
                                                          .actualizadoEn = u"2026-12-01"_s});
                s.inventario.registrar(5000, amoxicilina.id, db::TipoMovimiento::compra, {.loteId = id});
            }
            s.clientes.crear(dueno, DatosCliente{.nombre = u"Rosa Méndez"_s}, 0);
        });
    }

    // Where the keyboard is: in the dialog open (made active or not yet), else in the window.
    QWidget* foco() {
        QDialog* d = dialogoAbierto();
        return d && d->focusWidget() ? d->focusWidget() : QApplication::focusWidget();
    }
    // A key where the keyboard is, and what it started run to its end (or to a dialog).
    void pulsa(int k, Qt::KeyboardModifiers modificadores = Qt::NoModifier) {
        ASSERT_TRUE(foco()) << "nada tiene el teclado";
        QTest::keyClick(foco(), static_cast<Qt::Key>(k), modificadores);
        asentar();
    }
    void escribe(const QString& texto) {
        ASSERT_TRUE(foco()) << "nada tiene el teclado";
        QTest::keyClicks(foco(), texto);
    }
    // A product captured by keys: its code and Enter.
    void captura(const QString& codigo) {
        escribe(codigo);
        pulsa(Qt::Key_Return);
    }
    using TiendaVenta::captura;
    // A sale of one product charged by keys: "Ticket A-1" then shows beside the status line whenever it has a message.
    void cobrarUna() {
        captura(u"333"_s);
        pulsa(Qt::Key_F12);
        ASSERT_TRUE(dialogo(u"dialogoCobro"_s));
        escribe(u"50"_s);
        pulsa(Qt::Key_Return);
    }
    // The customer Rosa chosen by keys: F3, her name in the chooser's search, Enter.
    void eligeARosa() {
        pulsa(Qt::Key_F3);
        ASSERT_TRUE(qobject_cast<SelectorCliente*>(dialogoAbierto()));
        escribe(u"Rosa"_s);
        pulsa(Qt::Key_Return);
        ASSERT_TRUE(esperarQue([&] { return venta->cliente().has_value(); }));
        asentar();
    }
    // The name of the dialog or page open over the sale; empty for none.
    QString abierto() {
        if (QDialog* d = dialogoAbierto()) {
            return d->objectName();
        }
        QWidget* pagina = pila()->arriba();
        return pagina ? pagina->objectName() : QString();
    }

    // The keys Up or Down until the line at `posicion` is the one chosen.
    void elige(int posicion) {
        for (int i = 0; i < 10 && !elegida(posicion); ++i) {
            const auto filas = venta->filas();
            int actual = -1;
            for (int j = 0; j < filas.size(); ++j) {
                actual = filas[j]->elegido() ? j : actual;
            }
            pulsa(actual < 0 || actual > posicion ? Qt::Key_Up : Qt::Key_Down);
        }
        ASSERT_TRUE(elegida(posicion)) << "el renglón " << posicion << " no quedó elegido";
    }
    bool elegida(int posicion) {
        const auto filas = venta->filas();
        for (int j = 0; j < filas.size(); ++j) {
            if (filas[j]->elegido() != (j == posicion)) {
                return false;
            }
        }
        return posicion < filas.size();
    }

    // The place of the suggestion marked by the keys (ringed), -1 for none.
    int marcada() {
        const auto lista = venta->sugerencias();
        for (int i = 0; i < lista.size(); ++i) {
            if (lista[i]->marcada()) {
                return i;
            }
        }
        return -1;
    }
    // Types a text into the capture field and waits until its suggestions show, that many.
    bool sugiere(const QString& texto, int cuantas) {
        escribe(texto);
        return esperarQue([&] { return venta->sugerencias().size() == cuantas; });
    }

    QString chip() { return hijo<QAbstractButton>(venta, u"cliente"_s)->text(); }
    PilaPaginas* pila() { return PilaPaginas::de(r->pantalla()); }
    PantallaPrincipal* principal() { return qobject_cast<PantallaPrincipal*>(r->pantalla()); }
};

} // namespace
