/*
 * Checks the removal of products that nothing has used, on a till that works alone and on one
 * linked to a store. Alone, the till finds and deletes them by itself. Linked, it sends their
 * identifiers to the server and deletes after a good answer, so the tests play the server's part
 * with TiendaFalsa. The outcome is judged mostly by the names left in the product table, where the
 * product with a price and the one with a movement must remain.
 */
#include "entorno_prueba.h"
#include "estado/servicios.h"
#include "sync/rutas_prueba.h"

#include "db/condicion.h"
#include "db/tabla_bd.h"
#include "db/tablas_catalogo.h"
#include "dominio/errores.h"
#include "sync/tienda_falsa.h"

#include <QSignalSpy>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

// A till with its users, the owner logged in, three products that nothing has used, one with a price and one that
// had a stock movement.
class SinUsar : public ::testing::Test {
protected:
    void SetUp() override {
        e.crearUsuarios();
        e.cargar();
        ASSERT_TRUE(e.entrar(EntornoPrueba::kPinDueno));
        for (const QString& nombre : {u"Uno"_s, u"Dos"_s, u"Tres"_s}) {
            sinUsar << producto(nombre, 0);
        }
        producto(u"Con precio"_s, 1500);
        movido = producto(u"Movido"_s, 0);
        movimiento(movido);
    }

    QString producto(const QString& nombre, qint64 precio) {
        // Needs somebody logged in: the product is created under the current session, which is
        // copied into the lambda.
        return e.bd([sesion = *e.estado().sesion(), nombre, precio](Servicios& s) {
            return s.catalogo.crearProducto(sesion, nombre, precio).id;
        });
    }
    // A purchase is enough to make a product count as used. The product in movido has price 0 like
    // the unused ones and differs from them only in this.
    void movimiento(const QString& id) {
        e.bd([id](Servicios& s, db::BaseDatos& datos) {
            datos.transaccion([&] { s.inventario.registrar(1000, id, db::TipoMovimiento::compra); });
        });
    }
    QStringList nombres() {
        QStringList n;
        for (const auto& p : e.bd([](Servicios&, db::BaseDatos& datos) {
                 // Sorted by name, so the results can be compared with fixed lists whatever the
                 // order of creation.
                 return datos.productos().lista({}, {db::asc(db::ProductosTable::c::nombre)});
             })) {
            n << p.nombre;
        }
        return n;
    }
    // Links the till to the fake store.
    void vincular() {
        tienda = std::make_unique<TiendaFalsa>();
        const QString codigo = QString::fromStdString(tienda->nuevoCodigo());
        const QString base = tienda->base();
        Sincronizador* sync = &e.estado().sincronizador();
        // Linking talks to the server, so it runs on the worker. The code and the address are
        // captured by value and do not depend on this function's variables.
        auto vinculo =
            e.estado().enTrabajador([sync, codigo, base] { sync->vincular(codigo, QStringLiteral("Caja 1"), base); });
        ASSERT_TRUE(aguardar(vinculo));
        // aguardar only tells that the work has finished; this call throws again if the linking
        // failed.
        vinculo.waitForFinished();
        // Loads again so the state learns about the link, then logs the owner in, because the
        // removal and the product helper need a session.
        e.cargar();
        ASSERT_TRUE(e.estado().servidorUrl());
        ASSERT_TRUE(e.entrar(EntornoPrueba::kPinDueno));
    }

    EntornoPrueba e;
    // Empty until vincular is called. Resetting it shuts the server down, which is how a test
    // loses the connection.
    std::unique_ptr<TiendaFalsa> tienda;
    QStringList sinUsar;
    QString movido;
};

// The whole catalogue in the order nombres gives it, which means that nothing was deleted.
const QStringList kTodos{u"Con precio"_s, u"Dos"_s, u"Movido"_s, u"Tres"_s, u"Uno"_s};

} // namespace

TEST_F(SinUsar, UnaCajaSolaLosBorraSinPreguntarANadie) {
    auto cuenta = e.estado().productosSinUsarEnEsteEquipo();
    ASSERT_TRUE(aguardar(cuenta));
    const QStringList contados = cuenta.result();
    // Compared as sets, because the order of the identifiers does not matter.
    EXPECT_EQ(QSet<QString>(contados.begin(), contados.end()), QSet<QString>(sinUsar.begin(), sinUsar.end()));

    QSignalSpy avisos(&e.estado(), &EstadoApp::cambio);
    auto quitar = e.estado().quitarProductosSinUsar();
    ASSERT_TRUE(aguardar(quitar));
    EXPECT_EQ(quitar.result(), 3);
    EXPECT_EQ(nombres(), QStringList({u"Con precio"_s, u"Movido"_s}));
    // The screens have to hear of the change at least once; the exact number of notices is left
    // open.
    EXPECT_GE(avisos.count(), 1);

    // Nothing left: 0, and nothing else happens.
    auto otra = e.estado().quitarProductosSinUsar();
    ASSERT_TRUE(aguardar(otra));
    EXPECT_EQ(otra.result(), 0);
}

TEST_F(SinUsar, SoloQuienAdministraElCatalogo) {
    e.estado().salir();
    ASSERT_TRUE(e.entrar(EntornoPrueba::kPinCajero));
    // falloDe gives "(sin error)" when nothing is thrown, so a different text proves the refusal
    // without fixing its wording.
    EXPECT_NE(falloDe<SinPermiso>(e.estado().quitarProductosSinUsar()), u"(sin error)"_s);
    e.estado().salir();
    EXPECT_EQ(falloDe<ErrorEstado>(e.estado().quitarProductosSinUsar()), u"Inicia sesión primero"_s);
    EXPECT_EQ(nombres(), kTodos);
}

TEST_F(SinUsar, UnaCajaVinculadaPideAlServidorYSinElNoBorraNada) {
    vincular();
    ASSERT_TRUE(aguardar(e.estado().sincronizarAhora())); // the store gets this till's products
    // A synchronization may finish and still have left an error in the state, so this is checked
    // separately.
    ASSERT_FALSE(e.estado().errorSincronizacion());
    // The store's own answer: it removes what it was sent, where nothing uses it.
    auto quitar = e.estado().quitarProductosSinUsar();
    ASSERT_TRUE(aguardar(quitar));
    EXPECT_EQ(quitar.result(), 3);
    const auto peticiones = tienda->servidor().peticionesA(kQuitar);
    ASSERT_EQ(peticiones.size(), 1u);
    // The three identifiers travel together in one request.
    EXPECT_EQ(peticiones[0].json()["ids"].size(), 3u);
    EXPECT_EQ(nombres(), QStringList({u"Con precio"_s, u"Movido"_s}));
}

TEST_F(SinUsar, LosFallosDelServidorSonFrasesYNoSeBorraNada) {
    vincular();
    struct Caso {
        RespuestaPrueba respuesta;
        QString texto;
    };
    RespuestaPrueba sinMensaje;
    sinMensaje.estado = 500;
    sinMensaje.cuerpo = "<html>error</html>";
    // With a message in the answer, that message is shown without its outer spaces; with a body
    // that holds none, a general sentence gives the status code, here 500.
    const std::vector<Caso> casos{
        {RespuestaPrueba::json({{"mensaje", " Tu plan venció "}}, 402), u"Tu plan venció"_s},
        {sinMensaje, u"El servidor respondió con un error (500)"_s},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        tienda->servidor().encolar(kQuitar, c.respuesta);
        EXPECT_EQ(falloDe<ErrorArgumento>(e.estado().quitarProductosSinUsar()), c.texto);
        // The catalogue must be whole after each failure, which also gives the next case the same
        // three products to ask about.
        EXPECT_EQ(nombres(), kTodos);
    }
    tienda.reset(); // nobody listens on its port any more
    EXPECT_EQ(falloDe<ErrorArgumento>(e.estado().quitarProductosSinUsar()),
              u"Se necesita conexión con el servidor para quitarlos en todas las cajas. Inténtalo con internet."_s);
    EXPECT_EQ(nombres(), kTodos);
}

TEST_F(SinUsar, SoloSeBorraLoQueSeEnvioYSigueSinUsarse) {
    vincular();
    // While the server works: a purchase of "Uno" reaches this till, and so does a new product without use, which
    // the server then answers among the removed ones although it was never asked about it.
    const QString uno = sinUsar[0];
    // Takes over the server's answers: only the removal route gets a real one, and the rest get
    // 404. The changes made inside happen after the till has sent its list and before it sees the
    // answer.
    tienda->servidor().alRecibir([this, uno](const PeticionRecibida& p) {
        RespuestaPrueba r;
        r.estado = 404;
        if (p.ruta != kQuitar) {
            return r;
        }
        movimiento(uno);
        const QString nuevo = producto(u"Llegó después"_s, 0);
        auto quitados = p.json()["ids"];
        quitados.push_back(nuevo.toStdString());
        return RespuestaPrueba::json({{"quitados", quitados}});
    });
    auto quitar = e.estado().quitarProductosSinUsar();
    ASSERT_TRUE(aguardar(quitar));
    // Of the four identifiers answered, "Uno" now has a movement and the new product was not in
    // the request, so 4 - 1 - 1 = 2 are deleted.
    EXPECT_EQ(quitar.result(), 2);
    EXPECT_EQ(nombres(), QStringList({u"Con precio"_s, u"Llegó después"_s, u"Movido"_s, u"Uno"_s}));
}
