#pragma once

#include "pantallas/ayuda_dialogos.h"

#include "pantallas/ajustes/pantalla_ajustes.h"
#include "pantallas/principal/pantalla_principal.h"
#include "widgets/paginas.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

// A till with its three users and an open shift, logged in with a PIN, and a page of the settings menu opened from
// "Más" › "Configuración" by keys.
struct PaginaDeAjustes {
    explicit PaginaDeAjustes(const QString& pin = EntornoPrueba::kPinDueno,
                             std::function<void(EntornoPrueba&)> antes = {}) {
        e.crearUsuarios();
        e.guardarConfig(QStringLiteral("nombre_negocio"), QStringLiteral("Abarrotes Lupita"));
        if (antes) {
            antes(e);
        }
        e.cargar();
        r.emplace(e, 1280, 720);
        EXPECT_TRUE(e.entrar(pin));
        EXPECT_TRUE(aguardar(e.estado().abrirCaja(0)));
        auto* principal = qobject_cast<pos::app::PantallaPrincipal*>(r->pantalla());
        EXPECT_TRUE(principal);
        principal->ir(static_cast<int>(principal->nombresSecciones().size()) - 1);
        auto* entrada = hijo(principal->pantallaActual(), QStringLiteral("entrada_configuracion"));
        entrada->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(entrada, Qt::Key_Return);
        EXPECT_TRUE(esperarQue([&] { return menu() != nullptr; }));
    }

    QWidget* arriba() { return pos::app::PilaPaginas::de(r->pantalla())->arriba(); }
    pos::app::PantallaAjustes* menu() { return qobject_cast<pos::app::PantallaAjustes*>(arriba()); }
    // Chooses a row of the menu by keys and waits for the page of type P it opens.
    template <class P> P* abrir(const QString& id) {
        QWidget* fila = hijo(menu(), QStringLiteral("entrada_") + id);
        if (!fila) {
            return nullptr;
        }
        fila->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(fila, Qt::Key_Return);
        esperarQue([&] { return qobject_cast<P*>(arriba()) != nullptr; });
        return qobject_cast<P*>(arriba());
    }
    // The window at that width (and 720 high), laid out again.
    void ancho(int pixeles) {
        r->raiz.resize(pixeles, 720);
        vaciarEventos();
    }
    void capturas(QWidget* w, const QString& nombre) {
        ancho(1280);
        capturar(w, nombre + QStringLiteral("_1280"));
        ancho(500);
        capturar(w, nombre + QStringLiteral("_500"));
        ancho(1280);
    }

    EntornoPrueba e;
    std::optional<RaizPrueba> r;
};

// Types where the keyboard is; the test's keyboard knows ASCII only, so other characters arrive in a line edit as an
// input method would bring them.
inline void teclear(const QString& texto) {
    for (QChar ch : texto) {
        auto* linea = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (ch.unicode() >= 128 && linea) {
            linea->insert(QString(ch));
        } else {
            QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
        }
    }
}
inline void tecla(Qt::Key k, Qt::KeyboardModifiers modificadores = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), k, modificadores);
}

// Whether the page's scroll area shows its content in one column: nothing scrolls sideways, and what is taller than
// the window scrolls up and down.
inline bool enUnaColumna(const QWidget* pagina) {
    auto* desplazable = pagina->findChild<QScrollArea*>();
    if (!desplazable || !desplazable->widget()) {
        return false;
    }
    const bool cabe = desplazable->widget()->width() <= desplazable->viewport()->width();
    const bool deLado = desplazable->horizontalScrollBar()->maximum() > 0;
    return cabe && !deLado;
}
