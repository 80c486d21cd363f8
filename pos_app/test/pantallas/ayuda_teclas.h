#pragma once

#include "estado/servicios.h"
#include "pantallas/ayuda_pantallas.h"
#include "pantallas/teclas_con_tiempo.h"

#include "db/tabla_bd.h"
#include "db/tablas_usuarios.h"
#include "pantallas/principal/pantalla_principal.h"
#include "widgets/paginas.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpontaneKeyEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

// A till with something behind every page and dialog a shopkeeper reaches from the main screen: its users, the
// owner's shift open with a cash sale, a product with a barcode and stock, a customer who owes on credit, a supplier
// owed for a purchase on credit. Logged in as the owner, in a window of the size given.
//
// Its file is a copy of one prepared once per test program (see archivoTiendaTeclas): the till then starts, shows its
// window and logs in as any till does. The PINs of that file are hashed in one round, so a login costs nothing, and
// its backup of the day is made, so a start does not make another: what these tills are for is their screens.
struct TiendaTeclas {
    static inline const QString kCodigo = QStringLiteral("7501234567895");

    explicit TiendaTeclas(int ancho = 1280, int alto = 720) : e(desdeArchivo()) {
        e.cargar();
        r.emplace(e, ancho, alto);
        EXPECT_TRUE(e.entrar(EntornoPrueba::kPinDueno));
        dueno = *e.estado().sesion();
        EXPECT_TRUE(e.estado().turno());
        e.asentar();
    }

    // The prepared file: made by a till of its own through the services, then written whole to a file of its own
    // (the copy is consistent: the log's pages are in it).
    static const QString& archivoTiendaTeclas() {
        static QTemporaryDir carpeta;
        static const QString archivo = [] {
            const QString destino = carpeta.filePath(QStringLiteral("tienda.sqlite"));
            EntornoPrueba e;
            e.crearUsuarios(1);
            e.guardarConfig(QStringLiteral("nombre_negocio"), QStringLiteral("Abarrotes Lupita"));
            e.bd([&destino](pos::app::Servicios& s, pos::db::BaseDatos& datos) {
                const auto ana =
                    datos.usuarios().unica(pos::db::igual(pos::db::UsuariosTable::c::nombre, QStringLiteral("Ana")));
                const pos::Sesion dueno{ana, pos::Rol::dueno};
                s.caja.abrir(dueno, 100000);
                const auto arroz =
                    s.catalogo.crearProducto(dueno, QStringLiteral("Arroz"), 2500,
                                             {.codigoBarras = kCodigo, .costo = 1800, .stockMinimo = 5000});
                s.inventario.ajustarAConteo(dueno, arroz.id, 3000);
                s.ventas.registrar({{.productoId = arroz.id, .cantidad = 1000}}, std::nullopt,
                                   {{QStringLiteral("efectivo"), 2500}}, std::nullopt, dueno);
                const auto rosa = s.clientes.crear(dueno, pos::DatosCliente{.nombre = QStringLiteral("Rosa")}, 100000);
                s.ventas.registrar({{.productoId = arroz.id, .cantidad = 1000}}, rosa.id,
                                   {{QStringLiteral("credito"), 2500}}, std::nullopt, dueno);
                const auto lala = s.compras.crearProveedor(dueno, QStringLiteral("Lala"), std::nullopt, std::nullopt,
                                                           std::nullopt, 15);
                s.compras.registrar(dueno, lala.id, {{.productoId = arroz.id, .cantidad = 2000, .costo = 1800}},
                                    QStringLiteral("credito"), QStringLiteral("F-1"), false);
                s.respaldos.respaldar(carpeta.path());
                datos.ejecutar(QStringLiteral("VACUUM INTO ?"), {destino});
            });
            return destino;
        }();
        return archivo;
    }

    pos::app::PantallaPrincipal* principal() { return qobject_cast<pos::app::PantallaPrincipal*>(r->pantalla()); }
    pos::app::PilaPaginas& paginas() { return r->raiz.paginas(); }
    // The screen shown: the page on top, else the section of the main screen.
    QWidget* visible() {
        QWidget* arriba = paginas().arriba();
        return arriba ? arriba : principal()->pantallaActual();
    }
    void seccion(const QString& nombre) {
        auto* p = principal();
        ASSERT_TRUE(p);
        const auto i = p->nombresSecciones().indexOf(nombre);
        ASSERT_GE(i, 0) << nombre.toStdString();
        p->ir(static_cast<int>(i));
        e.asentar();
    }

    EntornoPrueba e;
    std::optional<RaizPrueba> r;
    pos::Sesion dueno;

private:
    static OpcionesEntorno desdeArchivo() {
        OpcionesEntorno opciones;
        opciones.antesDeAbrir = [](const QString& ruta) { EXPECT_TRUE(QFile::copy(archivoTiendaTeclas(), ruta)); };
        return opciones;
    }
};

// Whether the widget takes typed text or a choice: the inputs Tab must reach.
inline bool esEntrada(const QWidget* w) {
    if (const auto* linea = qobject_cast<const QLineEdit*>(w)) {
        return !linea->isReadOnly();
    }
    if (const auto* texto = qobject_cast<const QPlainTextEdit*>(w)) {
        return !texto->isReadOnly();
    }
    if (const auto* texto = qobject_cast<const QTextEdit*>(w)) {
        return !texto->isReadOnly();
    }
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

// A short name of a widget for failure messages: its class, its name and its text.
inline QString describir(const QWidget* w) {
    if (!w) {
        return QStringLiteral("(nada)");
    }
    QString texto;
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
        texto = b->text();
    } else if (const auto* l = qobject_cast<const QLineEdit*>(w)) {
        texto = l->placeholderText();
    }
    QString nombre = w->objectName();
    for (const QWidget* p = w->parentWidget(); nombre.isEmpty() && p; p = p->parentWidget()) {
        if (!p->objectName().isEmpty()) {
            nombre = p->objectName() + QStringLiteral(">");
        }
    }
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('#') + nombre +
           (texto.isEmpty() ? QString() : QStringLiteral(" «") + texto + QStringLiteral("»"));
}

// A key where the keyboard is; a failure when nothing has it.
inline void tecla(int k, Qt::KeyboardModifiers modificadores = Qt::NoModifier) {
    QWidget* foco = QApplication::focusWidget();
    ASSERT_TRUE(foco) << "nada tiene el teclado";
    QTest::keyClick(foco, static_cast<Qt::Key>(k), modificadores);
}

inline void teclear(const QString& texto) {
    QWidget* foco = QApplication::focusWidget();
    ASSERT_TRUE(foco) << "nada tiene el teclado";
    QTest::keyClicks(foco, texto);
}

// Presses a button of the screen shown by keys: it takes the keyboard and Space presses it.
inline void pulsarTecla(QWidget* dentro, const QString& nombre) {
    QAbstractButton* boton = nullptr;
    esperarQue([&] {
        for (auto* b : dentro->findChildren<QAbstractButton*>(nombre)) {
            if (b->isVisible() && b->isEnabled()) {
                boton = b;
                return true;
            }
        }
        return false;
    });
    ASSERT_TRUE(boton) << "sin " << nombre.toStdString();
    boton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(boton, Qt::Key_Space);
}

// The first row of that class on the screen shown.
template <class R> void abrirFila(TiendaTeclas& t) {
    R* fila = nullptr;
    ASSERT_TRUE(esperarQue([&] {
        const auto filas = t.visible()->findChildren<R*>();
        fila = filas.isEmpty() ? nullptr : filas.first();
        return fila && fila->isVisible();
    })) << "sin filas";
    fila->setFocus(Qt::TabFocusReason);
    QTest::keyClick(fila, Qt::Key_Return);
}

inline void enMas(TiendaTeclas& t, const QString& entrada) {
    t.seccion(QStringLiteral("Más"));
    pulsarTecla(t.visible(), QStringLiteral("entrada_") + entrada);
    t.e.asentar();
}

inline void enAjustes(TiendaTeclas& t, const QString& entrada) {
    enMas(t, QStringLiteral("configuracion"));
    pulsarTecla(t.visible(), QStringLiteral("entrada_") + entrada);
    t.e.asentar();
}

inline void pestana(TiendaTeclas& t, const QString& titulo) {
    auto* pestanas = t.visible()->findChild<QTabWidget*>();
    ASSERT_TRUE(pestanas);
    for (int i = 0; i < pestanas->count(); ++i) {
        if (pestanas->tabText(i) == titulo) {
            pestanas->tabBar()->setFocus(Qt::TabFocusReason);
            while (pestanas->currentIndex() != i) {
                QTest::keyClick(pestanas->tabBar(), i > pestanas->currentIndex() ? Qt::Key_Right : Qt::Key_Left);
            }
            t.e.asentar();
            return;
        }
    }
    ADD_FAILURE() << "sin pestaña " << titulo.toStdString();
}

// The name of what has the keyboard: a field's line edit goes by its field's name.
inline QString conFoco() {
    QWidget* w = QApplication::focusWidget();
    if (w && w->objectName() == QStringLiteral("edicion") && w->parentWidget()) {
        return w->parentWidget()->objectName();
    }
    return w ? w->objectName() : QString();
}

// Tab until the widget of that name has the keyboard, at most `veces` times; whether it got there.
inline bool tabHasta(const QString& nombre, int veces = 40) {
    QStringList paso;
    for (int i = 0; i < veces && conFoco() != nombre; ++i) {
        tecla(Qt::Key_Tab);
        paso << describir(QApplication::focusWidget());
    }
    if (conFoco() != nombre) {
        ADD_FAILURE() << "Tab no llega a " << nombre.toStdString() << ":\n  "
                      << paso.join(QStringLiteral("\n  ")).toStdString();
    }
    return conFoco() == nombre;
}

// The dialog in front, once one shows, made the active window as a window manager does.
template <class D = QDialog> D* alFrente() {
    D* d = nullptr;
    esperarQue([&] {
        d = qobject_cast<D*>(QApplication::activeModalWidget());
        return d && d->isVisible();
    });
    if (d && !d->isActiveWindow()) {
        QApplication::setActiveWindow(d);
        vaciarEventos();
    }
    return d;
}

inline void volverAVentana(TiendaTeclas& t) {
    vaciarEventos();
    if (!QApplication::activeWindow() || !QApplication::activeWindow()->isVisible()) {
        QApplication::setActiveWindow(t.r->raiz.window());
    }
    t.e.asentar();
    vaciarEventos();
}
