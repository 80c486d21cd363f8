#pragma once

#include "pantallas/ayuda_caja.h"

#include "impresion/impresora_bluetooth.h"
#include "pantallas/configuracion/bloque_bascula.h"
#include "pantallas/configuracion/bloque_ticket.h"
#include "pantallas/configuracion/pantalla_configuracion.h"
#include "pantallas/configuracion/rejilla_bloques.h"
#include "pantallas/configuracion/seccion_respaldos.h"
#include "pantallas/configuracion/vista_previa.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

// A network printer on loopback: every connection's bytes, gathered by the event loop of the test.
class ImpresoraEscucha {
public:
    ImpresoraEscucha() {
        EXPECT_TRUE(m_servidor.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_servidor, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = m_servidor.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] { m_recibido += s->readAll(); });
                QObject::connect(s, &QTcpSocket::disconnected, [this, s] {
                    m_recibido += s->readAll();
                    ++m_cerradas;
                    s->deleteLater();
                });
            }
        });
    }
    QString direccion() const { return QStringLiteral("127.0.0.1:%1").arg(m_servidor.serverPort()); }
    const QByteArray& recibido() const { return m_recibido; }
    int cerradas() const { return m_cerradas; }

private:
    QTcpServer m_servidor;
    QByteArray m_recibido;
    int m_cerradas = 0;
};

// Opens the settings page over the main screen as "Ticket y hardware" does, with the computer's printers and ports
// given, and waits until it read them and its backups; the page, or null.
inline pos::app::PantallaConfiguracion*
abrirConfiguracionPrueba(RaizPrueba& r, pos::app::EstadoApp& estado, pos::app::EquiposLocales equipos = {},
                         std::shared_ptr<pos::app::CanalBluetooth> canal = nullptr) {
    auto* p = new pos::app::PantallaConfiguracion(estado, nullptr, std::move(canal), [equipos] { return equipos; });
    if (!pos::app::abrirPagina(r.pantalla(), p)) {
        return nullptr;
    }
    EXPECT_TRUE(esperarQue([&] { return p->listasLeidas(); }));
    EXPECT_TRUE(esperarQue([&] { return !textoDe(p, QStringLiteral("carpeta")).endsWith(QStringLiteral("…")); }));
    return p;
}

// The item of a choice that the keyboard reaches: the choice takes the keyboard and Down or Up move to the item.
inline void elegirPorTeclas(QComboBox* lista, const QString& texto) {
    ASSERT_TRUE(lista);
    const int destino = lista->findText(texto);
    ASSERT_GE(destino, 0) << texto.toStdString();
    lista->setFocus(Qt::OtherFocusReason);
    if (lista->currentIndex() < 0) {
        QTest::keyClick(lista, Qt::Key_Home);
    }
    while (lista->currentIndex() < destino) {
        QTest::keyClick(lista, Qt::Key_Down);
    }
    while (lista->currentIndex() > destino) {
        QTest::keyClick(lista, Qt::Key_Up);
    }
}

// The settings page over a till with its users and an open shift, logged in with the PIN given, in a window of the
// size given, with the computer's printers and ports given.
struct PaginaConfiguracion {
    explicit PaginaConfiguracion(const QString& pin = EntornoPrueba::kPinDueno, int ancho = 1280, int alto = 720,
                                 pos::app::EquiposLocales equipos = {})
        : t(pin, ancho, alto) {
        p = abrirConfiguracionPrueba(*t.r, t.e.estado(), std::move(equipos));
    }

    // Stores settings as a restored or synced file brings them, has the state read them, and opens the page again.
    void reabrirCon(std::initializer_list<std::pair<QString, QString>> ajustes) {
        for (const auto& [clave, valor] : ajustes) {
            t.e.guardarConfig(clave, valor);
        }
        t.e.cargar();
        pos::app::cerrarPagina(p);
        EXPECT_TRUE(esperarQue([&] { return !t.pagina<pos::app::PantallaConfiguracion>(); }));
        p = abrirConfiguracionPrueba(*t.r, t.e.estado());
    }
    QComboBox* lista(const QString& nombre) { return hijo<QComboBox>(p, nombre); }
    void elegir(const QString& nombre, const QString& texto) { elegirPorTeclas(lista(nombre), texto); }
    pos::app::Campo* destino() { return p->findChild<pos::app::Campo*>(QStringLiteral("destino")); }
    // Types into a field of the page as a user would, then Enter.
    void teclear(const QString& nombre, const QString& texto) {
        pos::app::Campo* c = campo(p, nombre);
        ASSERT_TRUE(c);
        c->edicion()->setFocus(Qt::OtherFocusReason);
        escribir(c, texto);
        QTest::keyClick(c->edicion(), Qt::Key_Return);
    }
    // Every line of the preview, blank ones included (the last line break ends the last line).
    QStringList lineasVista() {
        QStringList lineas = p->vistaPrevia()->texto().split(QLatin1Char('\n'));
        if (!lineas.isEmpty() && lineas.constLast().isEmpty()) {
            lineas.removeLast();
        }
        return lineas;
    }
    // Presses "Guardar" by keys and waits for the answer on the bar.
    QString guardar() {
        QSignalSpy guardada(p, &pos::app::PantallaConfiguracion::guardada);
        auto* boton = hijo<QAbstractButton>(p, QStringLiteral("guardar"));
        boton->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(boton, Qt::Key_Return);
        EXPECT_TRUE(esperarQue([&] { return guardada.count() > 0; }));
        return t.mensaje();
    }
    // Presses a button of the page by keys and waits for the message it leaves on the bar.
    QString probar(const QString& boton) {
        t.r->raiz.mensajes().ocultar();
        auto* b = hijo<QAbstractButton>(p, boton);
        b->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(b, Qt::Key_Return);
        EXPECT_TRUE(esperarQue([&] { return t.r->raiz.mensajes().mostrando(); }, 15000));
        return t.mensaje();
    }

    TiendaCaja t;
    pos::app::PantallaConfiguracion* p = nullptr;
};
