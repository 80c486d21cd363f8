#pragma once

#include "entorno_prueba.h"
#include "estado/servicios.h"

#include "raiz.h"
#include "tickets/config_ticket.h"
#include "tickets/servicio_tickets.h"
#include "widgets/campos.h"
#include "widgets/mensajes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>

// The child of that name and type; a failure of the test when there is none.
template <class T = QWidget> T* hijo(const QObject* padre, const QString& nombre) {
    T* h = padre ? padre->findChild<T*>(nombre) : nullptr;
    EXPECT_TRUE(h) << "sin " << nombre.toStdString();
    return h;
}

inline QString textoDe(const QObject* padre, const QString& nombre) {
    auto* etiqueta = hijo<QLabel>(padre, nombre);
    return etiqueta ? etiqueta->text() : QStringLiteral("(sin etiqueta)");
}

inline pos::app::Campo* campo(const QObject* padre, const QString& nombre) {
    return hijo<pos::app::Campo>(padre, nombre);
}

// Replaces the field's text as a user would: select everything and type.
inline void escribir(pos::app::Campo* c, const QString& texto) {
    ASSERT_TRUE(c);
    c->edicion()->selectAll();
    QTest::keyClick(c->edicion(), Qt::Key_Delete);
    // The test's keyboard knows ASCII only: other characters arrive as an input method would bring them.
    for (QChar ch : texto) {
        if (ch.unicode() < 128) {
            QTest::keyClick(c->edicion(), ch.toLatin1());
        } else {
            c->edicion()->insert(QString(ch));
        }
    }
}

inline QString errorDe(const pos::app::Campo* c) {
    return c ? c->error().value_or(QString()) : QStringLiteral("(sin campo)");
}

inline void pulsar(const QObject* padre, const QString& nombre) {
    auto* boton = hijo<QAbstractButton>(padre, nombre);
    ASSERT_TRUE(boton);
    ASSERT_TRUE(boton->isEnabled()) << nombre.toStdString();
    boton->click();
}

// A back action (Alt+Left) where the keyboard is, or on the widget given.
inline void atras(QWidget* donde) {
    QTest::keyClick(donde, Qt::Key_Left, Qt::AltModifier);
}

inline qint64 eventosBitacora(EntornoPrueba& e, const QString& accion) {
    return e.bd([accion](pos::app::Servicios&, pos::db::BaseDatos& datos) {
        return datos.seleccionarUna(QStringLiteral("SELECT COUNT(*) FROM bitacora WHERE accion = ?"), {accion})
            .valor(0)
            .aEntero();
    });
}

// Puts a network printer at that address (":9100" has no host) in the ticket settings as a restored or synced file
// brings it, past the save's checks, and has the state read its settings again.
inline void guardarImpresoraDeRed(EntornoPrueba& e, const QString& destino, bool alCobrar = false) {
    e.guardarConfig(pos::clave_ticket::tipoImpresora, pos::kImpresoraRed);
    e.guardarConfig(pos::clave_ticket::destino, destino);
    e.guardarConfig(pos::clave_ticket::imprimirAlCobrar, alCobrar ? QStringLiteral("1") : QStringLiteral("0"));
    e.cargar();
}

// The root of the interface over the test's state, shown at a size, its window active so that focus can be asked.
struct RaizPrueba {
    explicit RaizPrueba(EntornoPrueba& e, int ancho = 1280, int alto = 720) : raiz(e.estado()) {
        raiz.resize(ancho, alto);
        raiz.show();
        raiz.activateWindow();
        QApplication::setActiveWindow(&raiz);
    }
    pos::app::Inicio& inicio() { return raiz.inicio(); }
    QWidget* pantalla() { return raiz.inicio().pantalla(); }
    bool esperarRegla(pos::app::Regla regla) {
        return esperarQue([&] { return raiz.inicio().regla() == regla; });
    }
    QString mensaje() { return raiz.mensajes().texto(); }

    pos::app::PosApp raiz;
};
