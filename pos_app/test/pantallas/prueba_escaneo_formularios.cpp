// A barcode scanner types into whatever field has the keyboard. Every form of the back office, walked field by
// field: a scan ended with Enter in a field that takes no codes is refused there and goes nowhere; only code fields
// take it; and Enter moves from field to field, saving only from the last one. A scanner is told from a person by
// its pace: the same digits typed by a person stay.
#include "estado/servicios.h"
#include "pantallas/ayuda_dialogos.h"
#include "pantallas/ayuda_pantallas.h"

#include "dialogos/alta_catalogo_base.h"
#include "dialogos/buscar_producto.h"
#include "pantallas/ajustes/dialogo_impuesto.h"
#include "pantallas/ajustes/dialogo_tema.h"
#include "pantallas/ajustes/dialogo_usuario.h"
#include "pantallas/ajustes/pantalla_mi_negocio.h"
#include "pantallas/caja/dialogo_monto.h"
#include "pantallas/clientes/dialogo_abono.h"
#include "pantallas/clientes/dialogo_cliente.h"
#include "pantallas/clientes/dialogo_limite.h"
#include "pantallas/clientes/selector_cliente.h"
#include "pantallas/compras/dialogo_proveedor.h"
#include "pantallas/compras/dialogo_renglon_compra.h"
#include "pantallas/compras/dialogo_texto.h"
#include "pantallas/configuracion/pantalla_configuracion.h"
#include "pantallas/inventario/dialogo_conteo.h"
#include "pantallas/productos/dialogo_kit.h"
#include "pantallas/productos/dialogo_modelo.h"
#include "pantallas/productos/dialogo_producto.h"
#include "pantallas/productos/dialogos_modelo.h"
#include "pantallas/productos/editar_producto.h"
#include "pantallas/promociones/dialogo_promocion.h"
#include "pantallas/venta/movimiento_caja.h"
#include "widgets/campos.h"
#include "widgets/mensajes.h"
#include "widgets/paginas.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QTextEdit>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

const QString kEscaneo = u"7501055300079"_s;

// The fields that hold codes or digits of their own, where a scan is what belongs.
const QStringList kCamposDeCodigo{u"codigo"_s,   u"plu"_s,      u"lote"_s, u"factura"_s,
                                  u"telefono"_s, u"busqueda"_s, u"rfc"_s};

// A till with its users, the owner logged in with the shift open, its window shown.
struct Oficina {
    Oficina() {
        e.crearUsuarios();
        e.cargar();
        r.emplace(e);
        EXPECT_TRUE(e.entrar(EntornoPrueba::kPinDueno));
        EXPECT_TRUE(aguardar(e.estado().abrirCaja(0)));
        dueno = *e.estado().sesion();
        pepsi = e.bd([&](Servicios& s) { return s.catalogo.crearProducto(dueno, u"Pepsi"_s, 1700, {}); });
        jarabe = e.bd(
            [&](Servicios& s) { return s.catalogo.crearProducto(dueno, u"Jarabe"_s, 9000, {.manejaLotes = true}); });
    }

    // The back office's forms, each opened over the window: the dialogs that save, then the pages.
    std::vector<std::pair<QString, std::function<QWidget*()>>> formularios() {
        EstadoApp& estado = e.estado();
        QWidget* w = &r->raiz;
        const auto dialogo = [](QDialog* d) -> QWidget* {
            d->open();
            return d;
        };
        const auto pagina = [w](QWidget* p) -> QWidget* {
            abrirPagina(w, p);
            return p;
        };
        db::EntradaCatalogoBase entrada;
        entrada.codigo = u"7501000000003"_s;
        entrada.nombre = u"Frijoles bayos"_s;
        entrada.ivaSugerido = u"0"_s;
        return {
            {u"nuevoProducto"_s, [=, &estado] { return dialogo(new DialogoProducto(estado, w)); }},
            {u"editarProducto"_s,
             [=, this, &estado] { return dialogo(new DialogoEditarProducto(estado, pepsi, std::nullopt, w)); }},
            {u"nuevoKit"_s, [=, &estado] { return dialogo(new DialogoKit(estado, w)); }},
            {u"nuevoModelo"_s, [=, &estado] { return dialogo(new DialogoModelo(estado, w)); }},
            {u"promocion"_s, [=, &estado] { return dialogo(new DialogoPromocion(estado, w)); }},
            {u"altaCatalogo"_s, [=, &estado] { return dialogo(new DialogoAltaCatalogo(estado, entrada, w)); }},
            {u"precioModelo"_s, [=] { return dialogo(new DialogoPrecioModelo(u"Playera"_s, w)); }},
            {u"agregarOpcion"_s, [=] { return dialogo(new DialogoAgregarOpcion({u"Talla"_s}, w)); }},
            {u"cliente"_s, [=, &estado] { return dialogo(new DialogoCliente(w, estado, std::nullopt)); }},
            {u"abono"_s, [=] { return dialogo(new DialogoAbono(w, 50000, [](auto) {})); }},
            {u"limite"_s, [=] { return dialogo(new DialogoLimite(w, 0, [](auto) {})); }},
            {u"proveedor"_s, [=, &estado] { return dialogo(new DialogoProveedor(estado, w)); }},
            {u"renglonCompra"_s,
             [=, this] {
                 RenglonCompra renglon;
                 renglon.producto = jarabe;
                 return dialogo(new DialogoRenglonCompra(renglon, w));
             }},
            {u"texto"_s, [=] { return dialogo(new DialogoTexto(u"Cancelar compra"_s, u"Motivo"_s, w)); }},
            {u"conteo"_s, [=] { return dialogo(new DialogoConteo(u"Pepsi"_s, u"pieza"_s, 0, w)); }},
            {u"usuario"_s, [=, &estado] { return dialogo(new DialogoUsuario(w, estado, std::nullopt)); }},
            {u"impuesto"_s, [=, &estado] { return dialogo(new DialogoImpuesto(w, estado)); }},
            {u"miNegocio"_s, [=, &estado] { return pagina(new PantallaMiNegocio(estado)); }},
            {u"ticketHardware"_s, [=, &estado] { return pagina(new PantallaConfiguracion(estado)); }},
        };
    }

    // The form shown and active, as a window manager leaves it.
    // The form of that name, opened; null when there is none.
    QWidget* abrir(const QString& nombre) {
        const auto lista = formularios();
        const auto f = std::ranges::find(lista, nombre, [](const auto& par) { return par.first; });
        return f == lista.end() ? nullptr : f->second();
    }

    // The supplier form opened in front (into `forma`), and its «Contacto o agente», a field that takes no codes; null
    // when either is missing.
    Campo* contactoDelProveedor(QPointer<QWidget>& forma) {
        forma = abrir(QStringLiteral("proveedor"));
        if (!forma) {
            return nullptr;
        }
        activar(forma->window());
        return forma->findChild<Campo*>(QStringLiteral("contacto"));
    }

    static void activar(QWidget* forma) {
        vaciarEventos();
        if (forma->isWindow()) {
            QApplication::setActiveWindow(forma);
        }
        vaciarEventos();
    }
    // Closes a dialog or a page.
    static void cerrar(QWidget* forma) {
        if (auto* d = qobject_cast<QDialog*>(forma)) {
            d->reject();
        } else {
            cerrarPagina(forma);
        }
        vaciarEventos();
    }

    EntornoPrueba e;
    std::optional<RaizPrueba> r;
    Sesion dueno;
    db::Producto pepsi;
    db::Producto jarabe;
};

// The fields of the form a person types into: shown, enabled, not hiding what is typed.
QList<Campo*> camposVisibles(QWidget* forma) {
    QList<Campo*> lista;
    for (Campo* c : forma->findChildren<Campo*>()) {
        if (c->isVisibleTo(forma) && c->isEnabled() && !c->edicion()->isReadOnly() &&
            c->edicion()->echoMode() == QLineEdit::Normal) {
            lista << c;
        }
    }
    return lista;
}

// Keys sent with their events' times, as a keyboard or a scanner sends them: each key `pausa` milliseconds after the
// one before. A scanner's keys come a few milliseconds apart, a person's tens to hundreds.
struct TeclasConTiempo {
    static constexpr quint64 kLector = 3;
    static constexpr quint64 kPersona = 80;

    void tecla(QWidget* w, Qt::Key k, quint64 pausa, Qt::KeyboardModifiers modificadores = Qt::NoModifier,
               const QString& texto = QString()) {
        ahora += pausa;
        // As QTest does: a shortcut takes the key first; the widget may close with it.
        if (qt_sendShortcutOverrideEvent(w, ahora, k, modificadores, texto)) {
            return;
        }
        QPointer<QWidget> destino(w);
        QKeyEvent presion(QEvent::KeyPress, k, modificadores, texto);
        presion.setTimestamp(ahora);
        QSpontaneKeyEvent::setSpontaneous(&presion);
        QApplication::sendEvent(w, &presion);
        if (destino) {
            QKeyEvent suelta(QEvent::KeyRelease, k, modificadores, texto);
            suelta.setTimestamp(ahora + 1);
            QSpontaneKeyEvent::setSpontaneous(&suelta);
            QApplication::sendEvent(destino, &suelta);
        }
    }
    // Each character of the text as its key (a letter beyond ASCII, as the key of its capital).
    void teclear(QWidget* w, const QString& texto, quint64 pausa) {
        for (const QChar ch : texto) {
            const auto k = ch.unicode() < 128 ? QTest::asciiToKey(ch.toLatin1()) : Qt::Key(ch.toUpper().unicode());
            tecla(w, k, pausa, ch.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(ch));
        }
    }

    quint64 ahora = 1'000'000;
};

// What a field that refused a scan says: the code it took out and what it kept (the lines of a text of many, on one).
QString rechazo(const QString& nombre, const QString& codigo, QString queda) {
    queda.replace(u'\n', u' ');
    return u"«"_s + nombre + u"» no acepta códigos de barras: se quitó el código "_s + codigo +
           (queda.isEmpty() ? u" y quedó vacío"_s : u" y quedó «"_s + queda + u"»"_s);
}
QString rechazo(const CampoFormulario* c, const QString& codigo, const QString& queda) {
    return rechazo(c->nombreVisible(), codigo, queda);
}

// The text of a field of one line or many.
QString textoDeCampo(const QWidget* edicion) {
    if (const auto* linea = qobject_cast<const QLineEdit*>(edicion)) {
        return linea->text();
    }
    return qobject_cast<const QPlainTextEdit*>(edicion)->toPlainText();
}
// Whether the widget shows whole within the area that scrolls it.
bool seVeEnSuArea(const QWidget* w) {
    for (const QWidget* padre = w->parentWidget(); padre; padre = padre->parentWidget()) {
        if (const auto* area = qobject_cast<const QScrollArea*>(padre)) {
            const QRect donde(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
            return area->viewport()->rect().contains(donde);
        }
    }
    return w->isVisible();
}
// The error line of a field, as shown ("" while none shows).
QString errorMostrado(const QWidget* campo) {
    const auto* linea = campo->findChild<QLabel*>(u"error"_s);
    return linea && linea->isVisibleTo(campo) ? linea->text() : QString();
}

} // namespace

// A scan into each field of each form, over its whole text and after text already typed: a field that takes no codes
// keeps what it had, says why under it naming itself, keeps the keyboard, and the form stays open with nothing saved;
// the fields that take codes are code fields. QTest's keys carry no time: they come all at once, as from the fastest
// scanner.
TEST(EscaneoEnFormularios, CadaCampoQueNoEsDeCodigoLoRechazaEnSuLugar) {
    Oficina o;
    for (const auto& [nombre, abrir] : o.formularios()) {
        SCOPED_TRACE(nombre.toStdString());
        QPointer<QWidget> forma = abrir();
        ASSERT_TRUE(forma);
        Oficina::activar(forma->window());
        int rechazos = 0;
        for (Campo* c : camposVisibles(forma)) {
            SCOPED_TRACE(c->objectName().toStdString());
            if (c->aceptaCodigos()) {
                EXPECT_TRUE(kCamposDeCodigo.contains(c->objectName()));
                continue;
            }
            QLineEdit* edicion = c->edicion();
            edicion->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(esperarQue([&] { return edicion->hasFocus(); }));
            const QString antes = c->texto();
            edicion->selectAll();
            QTest::keyClicks(edicion, kEscaneo);
            QTest::keyClick(edicion, Qt::Key_Return);
            vaciarEventos();
            ASSERT_TRUE(forma && forma->isVisible());
            EXPECT_EQ(c->texto(), antes);
            EXPECT_EQ(c->error(), rechazo(c, kEscaneo, antes));
            EXPECT_FALSE(c->nombreVisible().isEmpty());
            EXPECT_TRUE(edicion->hasFocus());

            // After text already in the field, with the cursor at its end: the burst of digits is refused just the
            // same, and what was there stays, the cursor where it was.
            QTest::keyClick(edicion, Qt::Key_End);
            QTest::keyClicks(edicion, u"Ab"_s);
            const QString escrito = c->texto();
            const int cursor = edicion->cursorPosition();
            QTest::keyClicks(edicion, kEscaneo);
            QTest::keyClick(edicion, Qt::Key_Return);
            vaciarEventos();
            ASSERT_TRUE(forma && forma->isVisible());
            EXPECT_EQ(c->texto(), escrito);
            EXPECT_EQ(edicion->cursorPosition(), cursor);
            EXPECT_EQ(c->error(), rechazo(c, kEscaneo, escrito));
            EXPECT_TRUE(edicion->hasFocus());
            ++rechazos;
        }
        EXPECT_GT(rechazos, 0);
        Oficina::cerrar(forma);
    }
}

// Enter walks a form's fields in order and never saves before the last one; from the last one it presses the
// form's action.
TEST(EscaneoEnFormularios, EnterPasaAlSiguienteCampoYGuardaSoloDesdeElUltimo) {
    Oficina o;
    for (const auto& [nombre, abrir] : o.formularios()) {
        QPointer<QWidget> forma = abrir();
        auto* dialogo = qobject_cast<QDialog*>(forma.data());
        if (!dialogo) {
            Oficina::cerrar(forma);
            continue; // a page saves with its own button
        }
        SCOPED_TRACE(nombre.toStdString());
        Oficina::activar(dialogo);
        QPushButton* accion = nullptr;
        for (auto* b : dialogo->findChildren<QPushButton*>()) {
            if (b->isDefault()) {
                accion = b;
            }
        }
        // Without one (the purchase line), the dialog takes Enter in its last field itself.
        // The fields' line edits, by name: the dialog may be gone at the end.
        QList<std::pair<QString, const QWidget*>> campos;
        for (Campo* c : camposVisibles(dialogo)) {
            campos.append({c->objectName(), c->edicion()});
        }
        ASSERT_FALSE(campos.isEmpty());
        auto* primero = const_cast<QWidget*>(campos.first().second);
        primero->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(esperarQue([&] { return primero->hasFocus(); }));
        QPushButton ninguno;
        QSignalSpy pulsada(accion ? accion : &ninguno, &QAbstractButton::clicked);
        QList<QWidget*> visitados;
        while (QApplication::focusWidget() && !visitados.contains(QApplication::focusWidget()) &&
               visitados.size() < 60) {
            QWidget* aqui = QApplication::focusWidget();
            visitados << aqui;
            QTest::keyClick(aqui, Qt::Key_Return);
            vaciarEventos();
            if (pulsada.count() > 0 || !forma || !forma->isVisible() || QApplication::focusWidget() == aqui) {
                break;
            }
            // Moved on, down the form (or right along its row).
            QWidget* siguiente = QApplication::focusWidget();
            ASSERT_TRUE(siguiente);
            const QPoint antes = aqui->mapTo(dialogo, QPoint(0, 0));
            const QPoint despues = siguiente->mapTo(dialogo, QPoint(0, 0));
            EXPECT_TRUE(despues.y() > antes.y() || (despues.y() == antes.y() && despues.x() > antes.x()))
                << siguiente->objectName().toStdString();
        }
        // Every field was passed through before the action was pressed, once.
        EXPECT_EQ(pulsada.count(), accion ? 1 : 0);
        for (const auto& [nombreCampo, edicion] : campos) {
            EXPECT_TRUE(visitados.contains(edicion)) << nombreCampo.toStdString();
        }
        if (forma) {
            Oficina::cerrar(forma);
        }
    }
}

// A scanner is told from a person by its pace, not by what it types. The same digits at the end of a text typed into
// a field that takes no codes: at a person's pace (80 ms a key; 300 ms, and a second before Tab; even 40 ms, faster
// than anyone types for long) they stay and Tab
// moves on, also over the same text the field already held; at a scanner's (3 ms a key, and Tab or Enter 3 ms
// after) the field takes back what it held before them, says which code it took out and what it kept, and keeps the
// keyboard, its form open. Enter at a person's pace does what it always did: moves on, or confirms the dialog.
TEST(EscaneoEnFormularios, UnaPersonaTecleaLosMismosDigitosQueElLectorYSeQuedan) {
    Oficina o;
    std::optional<QString> aceptado; // the reason a cash dialog was confirmed with
    const auto lista = o.formularios();
    std::map<QString, std::function<QWidget*()>> formas(lista.begin(), lista.end());
    QWidget* w = &o.r->raiz;
    formas[u"entradaEfectivo"_s] = [w, &aceptado] {
        auto* d = new DialogoMonto(w, u"Entrada de efectivo"_s, true, [&aceptado](DialogoMonto::Resultado r) {
            if (r) {
                aceptado = r->second;
            }
        });
        d->open();
        return d;
    };
    formas[u"movimientoCaja"_s] = [w, &aceptado] {
        auto* d = new DialogoMovimientoCaja(false, w);
        QObject::connect(d, &QDialog::accepted, d, [d, &aceptado] { aceptado = d->motivo(); });
        d->open();
        return d;
    };
    struct Caso {
        QString forma;
        QString campo;
        QString texto;
        QString digitos;
    };
    const Caso casos[] = {
        {u"miNegocio"_s, u"pie"_s, u"Pedidos al "_s, u"5512345678"_s},
        {u"entradaEfectivo"_s, u"motivo"_s, u"Depósito ref "_s, u"12345678"_s},
        {u"movimientoCaja"_s, u"motivo"_s, u"Depósito ref "_s, u"12345678"_s},
        {u"proveedor"_s, u"contacto"_s, u"Luis "_s, u"5587654321"_s},
        {u"nuevoProducto"_s, u"nombre"_s, u"PAN BLANCO "_s, u"7501055300079"_s},
    };
    TeclasConTiempo teclas;
    constexpr quint64 kLector = TeclasConTiempo::kLector;
    constexpr quint64 kPersona = TeclasConTiempo::kPersona;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.forma.toStdString());
        QPointer<QWidget> forma = formas.at(caso.forma)();
        ASSERT_TRUE(forma);
        Oficina::activar(forma->window());
        QPointer<Campo> c = forma->findChild<Campo*>(caso.campo);
        ASSERT_TRUE(c);
        if (auto* monto = forma->findChild<Campo*>(u"monto"_s)) {
            monto->ponerTexto(u"100"_s);
        }
        // Over the whole field: the text at the given pace, then its digits at theirs, then the last key.
        const auto escribir = [&](quint64 pausaTexto, quint64 pausaDigitos, quint64 pausaFin, Qt::Key fin) {
            c->edicion()->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(esperarQue([&] { return c->edicion()->hasFocus(); }));
            teclas.tecla(c->edicion(), Qt::Key_A, kPersona, Qt::ControlModifier);
            teclas.teclear(c->edicion(), caso.texto, pausaTexto);
            teclas.teclear(c->edicion(), caso.digitos, pausaDigitos);
            teclas.tecla(c->edicion(), fin, pausaFin);
            vaciarEventos();
        };
        for (const quint64 pausa : {kPersona, quint64{300}, quint64{40}}) {
            SCOPED_TRACE(pausa);
            escribir(pausa, pausa, pausa == 300 ? 1000 : pausa, Qt::Key_Tab);
            ASSERT_TRUE(forma && forma->isVisible());
            EXPECT_EQ(c->texto(), caso.texto + caso.digitos);
            EXPECT_EQ(c->error(), std::nullopt);
            EXPECT_FALSE(c->edicion()->hasFocus());
        }
        for (const Qt::Key fin : {Qt::Key_Tab, Qt::Key_Return}) {
            SCOPED_TRACE(fin);
            escribir(kPersona, kLector, kLector, fin);
            ASSERT_TRUE(forma && forma->isVisible());
            EXPECT_EQ(c->texto(), caso.texto);
            EXPECT_EQ(c->error(), rechazo(c, caso.digitos, caso.texto));
            EXPECT_EQ(c->edicion()->cursorPosition(), caso.texto.size());
            EXPECT_TRUE(c->edicion()->hasFocus());
        }
        EXPECT_EQ(aceptado, std::nullopt);
        // Enter at a person's pace: a cash dialog takes the reason as typed; a form moves on with it.
        escribir(kPersona, kPersona, kPersona, Qt::Key_Return);
        vaciarEventos();
        if (caso.campo == u"motivo"_s) {
            EXPECT_EQ(aceptado, caso.texto + caso.digitos);
            EXPECT_TRUE(!forma || !forma->isVisible());
            aceptado.reset();
        } else {
            ASSERT_TRUE(c && forma && forma->isVisible());
            EXPECT_EQ(c->texto(), caso.texto + caso.digitos);
            EXPECT_EQ(c->error(), std::nullopt);
            EXPECT_FALSE(c->edicion()->hasFocus());
        }
        if (forma && forma->isVisible()) {
            Oficina::cerrar(forma);
        }
    }
}

// A whole field that became a code is refused whatever its last key's pace when its digits came at a scanner's
// pace (a scanner set to send no last key, Tab pressed a second later) or when it was pasted: the field takes back
// what it held before, and says so. The same code typed by a person over the whole field stays.
TEST(EscaneoEnFormularios, UnCampoEnteroQueSeVolvioCodigoSinUnaPersonaSeRechaza) {
    Oficina o;
    QPointer<QWidget> forma;
    Campo* c = o.contactoDelProveedor(forma);
    ASSERT_TRUE(c);
    const QString codigo = u"5587654321"_s;
    QGuiApplication::clipboard()->setText(codigo);
    TeclasConTiempo teclas;
    const auto entrarAlCampo = [&] {
        c->edicion()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(esperarQue([&] { return c->edicion()->hasFocus(); }));
        teclas.tecla(c->edicion(), Qt::Key_A, TeclasConTiempo::kPersona, Qt::ControlModifier);
    };
    c->ponerTexto(u"Luis"_s);
    for (const bool pegado : {false, true}) {
        SCOPED_TRACE(pegado);
        entrarAlCampo();
        if (pegado) {
            teclas.tecla(c->edicion(), Qt::Key_V, TeclasConTiempo::kPersona, Qt::ControlModifier);
        } else {
            teclas.teclear(c->edicion(), codigo, TeclasConTiempo::kLector);
        }
        ASSERT_EQ(c->texto(), codigo);
        teclas.tecla(c->edicion(), Qt::Key_Tab, 1000);
        vaciarEventos();
        ASSERT_TRUE(forma && forma->isVisible());
        EXPECT_EQ(c->texto(), u"Luis"_s);
        EXPECT_EQ(c->error(), rechazo(c, codigo, u"Luis"_s));
        EXPECT_TRUE(c->edicion()->hasFocus());
    }
    entrarAlCampo();
    teclas.teclear(c->edicion(), codigo, TeclasConTiempo::kPersona);
    teclas.tecla(c->edicion(), Qt::Key_Tab, TeclasConTiempo::kPersona);
    vaciarEventos();
    EXPECT_EQ(c->texto(), codigo);
    EXPECT_EQ(c->error(), std::nullopt);
    EXPECT_FALSE(c->edicion()->hasFocus());
    Oficina::cerrar(forma);
}

// Every text of many lines a person types into, in every form, is a field that refuses a scan just as those of one
// line do: its scan's Enter breaks no line, its Tab moves nowhere, the text and the cursor stay where they were, and
// the message names the field. QTest's keys come all at once, as from the fastest scanner.
TEST(EscaneoEnFormularios, CadaTextoDeVariasLineasLoRechazaComoLosDeUna) {
    Oficina o;
    int textos = 0;
    for (const auto& [nombre, abrir] : o.formularios()) {
        SCOPED_TRACE(nombre.toStdString());
        QPointer<QWidget> forma = abrir();
        ASSERT_TRUE(forma);
        Oficina::activar(forma->window());
        // "Agregar domicilio" shows the customer's address.
        if (auto* agregar = forma->findChild<QAbstractButton*>(u"agregarDomicilio"_s)) {
            agregar->click();
        }
        QList<QAbstractScrollArea*> editores;
        for (auto* e : forma->findChildren<QPlainTextEdit*>()) {
            editores << e;
        }
        for (auto* e : forma->findChildren<QTextEdit*>()) {
            editores << e;
        }
        for (QAbstractScrollArea* edicion : editores) {
            const bool soloLectura = qobject_cast<QPlainTextEdit*>(edicion)
                                         ? qobject_cast<QPlainTextEdit*>(edicion)->isReadOnly()
                                         : qobject_cast<QTextEdit*>(edicion)->isReadOnly();
            if (!edicion->isVisibleTo(forma) || !edicion->isEnabled() || soloLectura) {
                continue;
            }
            auto* c = qobject_cast<CampoLargo*>(edicion->parentWidget());
            ASSERT_TRUE(c && c->edicion() == edicion) << edicion->objectName().toStdString();
            SCOPED_TRACE(c->objectName().toStdString());
            ASSERT_FALSE(c->aceptaCodigos());
            ++textos;
            c->edicion()->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(esperarQue([&] { return c->edicion()->hasFocus(); }));
            QTest::keyClicks(c->edicion(), u"Calle 5"_s);
            QTest::keyClick(c->edicion(), Qt::Key_Return);
            QTest::keyClicks(c->edicion(), u"Centro"_s);
            const QString escrito = c->texto();
            ASSERT_EQ(escrito, u"Calle 5\nCentro"_s);
            for (const Qt::Key fin : {Qt::Key_Return, Qt::Key_Tab}) {
                SCOPED_TRACE(fin);
                QTest::keyClicks(c->edicion(), kEscaneo);
                QTest::keyClick(c->edicion(), fin);
                vaciarEventos();
                ASSERT_TRUE(forma && forma->isVisible());
                EXPECT_EQ(c->texto(), escrito);
                EXPECT_EQ(c->edicion()->textCursor().position(), escrito.size());
                EXPECT_EQ(c->error(), rechazo(c, kEscaneo, escrito));
                EXPECT_TRUE(c->edicion()->hasFocus());
            }
        }
        Oficina::cerrar(forma);
    }
    // The customer's address and notes.
    EXPECT_EQ(textos, 2);
}

// A customer's «Domicilio» and «Notas»: a scanner's code and its Enter (or Tab), 3 ms a key, are taken out and go
// nowhere, after lines already typed and over the whole text; a person typing the same digits at 80 ms a key keeps
// them and breaks the line with Enter; a code pasted over the whole text is taken out on Tab, a second later, back to
// what the field held when it got the keyboard.
TEST(EscaneoEnFormularios, ElDomicilioYLasNotasRechazanElEscaneoYGuardanLosRenglones) {
    Oficina o;
    const QString codigo = u"7501055363018"_s;
    QGuiApplication::clipboard()->setText(codigo);
    auto* d = new DialogoCliente(&o.r->raiz, o.e.estado(), std::nullopt);
    d->open();
    // Short enough for the notes to lie at the bottom of what shows.
    d->resize(440, 520);
    QPointer<QDialog> forma(d);
    Oficina::activar(d);
    pulsar(d, u"agregarDomicilio"_s);
    auto* area = d->findChild<QScrollArea*>();
    ASSERT_TRUE(area);
    TeclasConTiempo teclas;
    constexpr quint64 kLector = TeclasConTiempo::kLector;
    constexpr quint64 kPersona = TeclasConTiempo::kPersona;
    for (const auto& [nombre, visible] : {std::pair{u"domicilio"_s, u"Domicilio"_s}, {u"notas"_s, u"Notas"_s}}) {
        SCOPED_TRACE(nombre.toStdString());
        QWidget* campo = hijo(d, nombre);
        ASSERT_TRUE(campo);
        auto* edicion = campo->findChild<QPlainTextEdit*>(u"edicion"_s);
        ASSERT_TRUE(edicion);
        // The field gets the keyboard and comes into view at the edge of the form, as Tab leaves it.
        const auto entrar = [&] {
            hijo<Campo>(d, u"nombre"_s)->edicion()->setFocus(Qt::TabFocusReason);
            edicion->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(esperarQue([&] { return edicion->hasFocus(); }));
            area->verticalScrollBar()->setValue(0);
            area->ensureWidgetVisible(edicion, 8, 16);
        };
        entrar();
        teclas.teclear(edicion, u"Calle 5"_s, kPersona);
        teclas.tecla(edicion, Qt::Key_Return, kPersona);
        teclas.teclear(edicion, u"Centro "_s, kPersona);
        const QString escrito = u"Calle 5\nCentro "_s;
        ASSERT_EQ(edicion->toPlainText(), escrito);
        for (const Qt::Key fin : {Qt::Key_Return, Qt::Key_Tab}) {
            SCOPED_TRACE(fin);
            teclas.teclear(edicion, codigo, kLector);
            teclas.tecla(edicion, fin, kLector);
            vaciarEventos();
            ASSERT_TRUE(forma && forma->isVisible());
            EXPECT_EQ(edicion->toPlainText(), escrito);
            EXPECT_EQ(edicion->textCursor().position(), escrito.size());
            EXPECT_EQ(errorMostrado(campo), rechazo(visible, codigo, escrito));
            EXPECT_TRUE(edicion->hasFocus());
            // The message is read where it shows, whole.
            EXPECT_TRUE(seVeEnSuArea(campo->findChild<QLabel*>(u"error"_s)));
            entrar();
        }
        // Over the whole text: it comes back whole, selected as it was.
        teclas.tecla(edicion, Qt::Key_A, kPersona, Qt::ControlModifier);
        teclas.teclear(edicion, codigo, kLector);
        teclas.tecla(edicion, Qt::Key_Return, kLector);
        vaciarEventos();
        EXPECT_EQ(edicion->toPlainText(), escrito);
        EXPECT_EQ(edicion->textCursor().selectionStart(), 0);
        EXPECT_EQ(edicion->textCursor().selectionEnd(), escrito.size());
        EXPECT_EQ(errorMostrado(campo), rechazo(visible, codigo, escrito));
        // A person's digits stay, and Enter breaks the line.
        teclas.tecla(edicion, Qt::Key_End, kPersona, Qt::ControlModifier);
        teclas.teclear(edicion, codigo, kPersona);
        teclas.tecla(edicion, Qt::Key_Return, kPersona);
        vaciarEventos();
        EXPECT_EQ(edicion->toPlainText(), escrito + codigo + u"\n"_s);
        EXPECT_EQ(errorMostrado(campo), QString());
        EXPECT_TRUE(edicion->hasFocus());
        // A paste over the whole text.
        entrar();
        const QString alEntrar = edicion->toPlainText();
        teclas.tecla(edicion, Qt::Key_A, kPersona, Qt::ControlModifier);
        teclas.tecla(edicion, Qt::Key_V, kPersona, Qt::ControlModifier);
        ASSERT_EQ(edicion->toPlainText(), codigo);
        teclas.tecla(edicion, Qt::Key_Tab, 1000);
        vaciarEventos();
        ASSERT_TRUE(forma && forma->isVisible());
        EXPECT_EQ(edicion->toPlainText(), alEntrar);
        EXPECT_EQ(errorMostrado(campo), rechazo(visible, codigo, alEntrar));
        EXPECT_TRUE(edicion->hasFocus());
    }
    Oficina::cerrar(forma);
}

// The pace is judged over the whole burst, from the first digit to the key that ends it, the same in a field of one
// line and in one of many: a scanner is refused at 2 to 20 ms a key, with a key sent again 45 ms late or its Enter
// 60 ms late; a person is kept at 40 ms a key and slower, even with keys that happened to come 5 ms apart.
TEST(EscaneoEnFormularios, ElRitmoSeJuzgaPorTodaLaRafaga) {
    Oficina o;
    const QString codigo = u"7501055363018"_s;
    auto* d = new DialogoCliente(&o.r->raiz, o.e.estado(), std::nullopt);
    d->open();
    QPointer<QDialog> forma(d);
    Oficina::activar(d);
    // The pause before each key of the code (0 to 12) and before the key that ends it (13).
    using Pausas = std::function<quint64(int)>;
    const auto parejo = [](quint64 pausa) { return Pausas([pausa](int) { return pausa; }); };
    const auto con = [](quint64 pausa, std::map<int, quint64> otras) {
        return Pausas([pausa, otras](int tecla) { return otras.contains(tecla) ? otras.at(tecla) : pausa; });
    };
    struct Ritmo {
        std::string quien;
        Pausas pausa;
        bool rechazado;
    };
    const Ritmo ritmos[] = {
        {"lector a 2 ms", parejo(2), true},
        {"lector a 3 ms", parejo(3), true},
        {"lector a 10 ms con una tecla reenviada 45 ms tarde", con(10, {{7, 45}}), true},
        {"lector a 10 ms con su Enter 60 ms tarde", con(10, {{13, 60}}), true},
        {"lector a 20 ms", parejo(20), true},
        {"persona a 40 ms", parejo(40), false},
        {"persona a 40 ms con dos teclas a 5 ms", con(40, {{6, 5}}), false},
        {"persona a 40 ms con dos pares a 5 ms", con(40, {{3, 5}, {9, 5}}), false},
        {"persona a 80 ms", parejo(80), false},
        {"persona a 150 ms", parejo(150), false},
    };
    TeclasConTiempo teclas;
    for (const auto& [nombre, antes] : {std::pair{u"nombre"_s, u"Ana "_s}, {u"notas"_s, u"Paga en "_s}}) {
        auto* campo = hijo<CampoFormulario>(d, nombre);
        ASSERT_TRUE(campo);
        QWidget* edicion = campo->editor();
        const bool largo = qobject_cast<QPlainTextEdit*>(edicion);
        for (const Ritmo& ritmo : ritmos) {
            for (const Qt::Key fin : {Qt::Key_Return, Qt::Key_Tab}) {
                SCOPED_TRACE(nombre.toStdString() + ", " + ritmo.quien + (fin == Qt::Key_Tab ? ", Tab" : ", Enter"));
                edicion->setFocus(Qt::TabFocusReason);
                ASSERT_TRUE(esperarQue([&] { return edicion->hasFocus(); }));
                teclas.tecla(edicion, Qt::Key_A, 1000, Qt::ControlModifier);
                teclas.teclear(edicion, antes, 150);
                for (int i = 0; i < codigo.size(); ++i) {
                    teclas.teclear(edicion, codigo.mid(i, 1), i == 0 ? 1000 : ritmo.pausa(i));
                }
                teclas.tecla(edicion, fin, ritmo.pausa(codigo.size()));
                vaciarEventos();
                ASSERT_TRUE(forma && forma->isVisible());
                if (ritmo.rechazado) {
                    EXPECT_EQ(textoDeCampo(edicion), antes);
                    EXPECT_EQ(campo->error(), rechazo(campo, codigo, antes));
                    EXPECT_TRUE(edicion->hasFocus());
                } else {
                    // A person's Enter breaks the line of a text of many lines, and moves on from one of one line.
                    const bool renglon = largo && fin == Qt::Key_Return;
                    EXPECT_EQ(textoDeCampo(edicion), antes + codigo + (renglon ? u"\n"_s : QString()));
                    EXPECT_EQ(campo->error(), std::nullopt);
                    EXPECT_EQ(edicion->hasFocus(), renglon);
                }
            }
        }
    }
    Oficina::cerrar(forma);
}

// Only a paste (Ctrl+V, Shift+Insert, the context menu's), a drop or a middle-click paste puts a text in. An undo or a
// redo brings back what was typed: a person's own number, typed at 150 ms a key, with one key more taken back by
// Ctrl+Z, stays when Tab moves on; so does one brought back by a redo. A pasted code brought back by a redo is refused
// as the paste is.
TEST(EscaneoEnFormularios, DeshacerYRehacerNoSonPegar) {
    Oficina o;
    QPointer<QWidget> forma;
    Campo* c = o.contactoDelProveedor(forma);
    ASSERT_TRUE(c);
    QLineEdit* edicion = c->edicion();
    const QString numero = u"5587654321"_s;
    TeclasConTiempo teclas;
    const auto entrar = [&] {
        forma->findChild<Campo*>(u"nombre"_s)->edicion()->setFocus(Qt::TabFocusReason);
        edicion->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(esperarQue([&] { return edicion->hasFocus(); }));
    };
    const auto salirConTab = [&](const QString& queda) {
        teclas.tecla(edicion, Qt::Key_Tab, 150);
        vaciarEventos();
        ASSERT_TRUE(forma && forma->isVisible());
        EXPECT_EQ(c->texto(), queda);
        EXPECT_EQ(c->error(), std::nullopt);
        EXPECT_FALSE(edicion->hasFocus());
    };
    // Each over an empty field (its undo history cleared), its number typed at 150 ms a key.
    const auto ctrl = [&](Qt::Key k, Qt::KeyboardModifiers mas = Qt::NoModifier) {
        teclas.tecla(edicion, k, 150, Qt::ControlModifier | mas);
    };
    const std::pair<std::string, std::function<void()>> deshechos[] = {
        {"una tecla de más, deshecha",
         [&] {
             // The cursor moved between: the undo takes back the last key alone, not the whole run typed.
             teclas.tecla(edicion, Qt::Key_Left, 150);
             teclas.tecla(edicion, Qt::Key_Right, 150);
             teclas.teclear(edicion, u"1"_s, 150);
             ASSERT_EQ(c->texto(), numero + u"1"_s);
             ctrl(Qt::Key_Z);
         }},
        {"el número borrado, deshecho",
         [&] {
             ctrl(Qt::Key_A);
             teclas.tecla(edicion, Qt::Key_Backspace, 150);
             ctrl(Qt::Key_Z);
         }},
        {"el número deshecho y rehecho",
         [&] {
             ctrl(Qt::Key_Z);
             ctrl(Qt::Key_Z, Qt::ShiftModifier);
         }},
    };
    for (const auto& [caso, deshacer] : deshechos) {
        SCOPED_TRACE(caso);
        c->ponerTexto(QString());
        entrar();
        teclas.teclear(edicion, numero, 150);
        deshacer();
        ASSERT_EQ(c->texto(), numero);
        salirConTab(numero);
    }
    // Each way of putting a text in, over an emptied field: the code is taken out on Tab, a second later. A paste
    // undone and brought back by a redo is a paste still.
    QGuiApplication::clipboard()->setText(numero);
    const std::pair<std::string, std::function<void()>> maneras[] = {
        {"Ctrl+V", [&] { teclas.tecla(edicion, Qt::Key_V, 150, Qt::ControlModifier); }},
        {"Ctrl+V, deshecho y rehecho",
         [&] {
             teclas.tecla(edicion, Qt::Key_V, 150, Qt::ControlModifier);
             ctrl(Qt::Key_Z);
             ASSERT_EQ(c->texto(), QString());
             ctrl(Qt::Key_Z, Qt::ShiftModifier);
         }},
        {"Mayúsculas+Insertar", [&] { teclas.tecla(edicion, Qt::Key_Insert, 150, Qt::ShiftModifier); }},
        {"menú",
         [&] {
             QContextMenuEvent menu(QContextMenuEvent::Keyboard, edicion->rect().center(),
                                    edicion->mapToGlobal(edicion->rect().center()));
             QApplication::sendEvent(edicion, &menu);
             auto* abierto = qobject_cast<QMenu*>(QApplication::activePopupWidget());
             ASSERT_TRUE(abierto);
             const auto acciones = abierto->actions();
             const auto pegar =
                 std::ranges::find_if(acciones, [](const QAction* a) { return a->text().startsWith(u"&Paste"_s); });
             ASSERT_NE(pegar, acciones.end());
             // As a click on it: the menu closes, giving the keyboard back, and its action runs.
             abierto->hide();
             (*pegar)->trigger();
         }},
        {"soltar",
         [&] {
             QMimeData datos;
             datos.setText(numero);
             const QPoint punto = edicion->rect().center();
             QDragEnterEvent entra(punto, Qt::CopyAction, &datos, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(edicion, &entra);
             QDropEvent suelta(punto, Qt::CopyAction, &datos, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(edicion, &suelta);
         }},
    };
    for (const auto& [manera, poner] : maneras) {
        SCOPED_TRACE(manera);
        c->ponerTexto(u"Luis"_s);
        Oficina::activar(forma->window());
        entrar();
        teclas.tecla(edicion, Qt::Key_A, 150, Qt::ControlModifier);
        teclas.tecla(edicion, Qt::Key_Backspace, 150);
        poner();
        ASSERT_EQ(c->texto(), numero);
        teclas.tecla(edicion, Qt::Key_Tab, 1000);
        vaciarEventos();
        ASSERT_TRUE(forma && forma->isVisible());
        EXPECT_EQ(c->texto(), u"Luis"_s);
        EXPECT_EQ(c->error(), rechazo(c, numero, u"Luis"_s));
        // The field keeps the keyboard (its window's, which a closed menu may leave inactive here).
        EXPECT_EQ(forma->window()->focusWidget(), edicion);
    }
    Oficina::cerrar(forma);
}

// A window coming back to the front gives the keyboard back to the field that had it: the field did not get it anew.
// A code pasted, then another window in front and this one back, is still refused on Tab or Enter, and the field takes
// back what it held before the paste.
TEST(EscaneoEnFormularios, VolverALaVentanaNoEsRecibirElTeclado) {
    Oficina o;
    QPointer<QWidget> forma = o.abrir(u"proveedor"_s);
    ASSERT_TRUE(forma);
    Campo* c = forma->findChild<Campo*>(u"contacto"_s);
    ASSERT_TRUE(c);
    QLineEdit* edicion = c->edicion();
    const QString codigo = u"5587654321"_s;
    QGuiApplication::clipboard()->setText(codigo);
    QWidget otra;
    otra.resize(200, 100);
    TeclasConTiempo teclas;
    for (const Qt::Key fin : {Qt::Key_Tab, Qt::Key_Return}) {
        SCOPED_TRACE(fin == Qt::Key_Tab ? "Tab" : "Enter");
        c->ponerTexto(u"Luis"_s);
        Oficina::activar(forma->window());
        edicion->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(esperarQue([&] { return edicion->hasFocus(); }));
        teclas.tecla(edicion, Qt::Key_A, 150, Qt::ControlModifier);
        teclas.tecla(edicion, Qt::Key_V, 150, Qt::ControlModifier);
        ASSERT_EQ(c->texto(), codigo);
        // Another window in front, then this one again: the field gets the keyboard back as the window's.
        otra.show();
        QApplication::setActiveWindow(&otra);
        ASSERT_TRUE(esperarQue([&] { return otra.isActiveWindow() && !edicion->hasFocus(); }));
        otra.hide();
        QApplication::setActiveWindow(forma->window());
        ASSERT_TRUE(esperarQue([&] { return forma->window()->isActiveWindow() && edicion->hasFocus(); }));
        teclas.tecla(edicion, fin, 1000);
        vaciarEventos();
        ASSERT_TRUE(forma && forma->isVisible());
        EXPECT_EQ(c->texto(), u"Luis"_s);
        EXPECT_EQ(c->error(), rechazo(c, codigo, u"Luis"_s));
        EXPECT_EQ(forma->window()->focusWidget(), edicion);
    }
    Oficina::cerrar(forma);
}

// A scan with the keyboard on a closed list chooses nothing in it: «IVA» of «Editar producto» stays at 16 % (the list's
// type-ahead took the code's first digit and chose 8 %), and «Giro» of «Mi negocio» keeps its business; each window
// says so naming the list by its label. A person's digit on the same list still chooses.
TEST(EscaneoEnFormularios, UnEscaneoNoEligeEnUnaListaCerrada) {
    Oficina o;
    const QString codigo = u"8000000000019"_s;
    struct Caso {
        QString forma;
        QString lista; // the list inside the form
        QString nombre;
        Qt::Key tecla; // a person's key, and what the list then shows first
        QString tecleado;
        QString empieza;
    };
    const Caso casos[] = {
        {u"editarProducto"_s, u"iva"_s, u"IVA"_s, Qt::Key_8, u"8"_s, u"8"_s},
        {u"miNegocio"_s, u"giro"_s, u"Giro"_s, Qt::Key_F, u"f"_s, u"F"_s},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.forma.toStdString());
        QPointer<QWidget> forma = o.abrir(caso.forma);
        ASSERT_TRUE(forma);
        Oficina::activar(forma->window());
        QComboBox* lista = nullptr;
        for (auto* l : forma->findChildren<QComboBox*>()) {
            if (l->objectName() == caso.lista || (l->parentWidget() && l->parentWidget()->objectName() == caso.lista)) {
                lista = l;
            }
        }
        ASSERT_TRUE(lista);
        lista->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(esperarQue([&] { return lista->hasFocus(); }));
        const QString antes = lista->currentText();
        TeclasConTiempo teclas;
        teclas.teclear(lista, codigo, TeclasConTiempo::kLector);
        teclas.tecla(lista, Qt::Key_Return, TeclasConTiempo::kLector);
        vaciarEventos();
        ASSERT_TRUE(forma && forma->isVisible());
        EXPECT_EQ(lista->currentText().toStdString(), antes.toStdString());
        EXPECT_TRUE(lista->hasFocus());
        const auto* barra = BarraMensajes::de(lista);
        ASSERT_TRUE(barra);
        EXPECT_EQ(
            barra->texto().toStdString(),
            (u"«"_s + caso.nombre + u"» no acepta códigos de barras: se ignoró el código "_s + codigo).toStdString());
        teclas.tecla(lista, caso.tecla, TeclasConTiempo::kPersona, Qt::NoModifier, caso.tecleado);
        EXPECT_TRUE(esperarQue([&] { return lista->currentText().startsWith(caso.empieza); }))
            << lista->currentText().toStdString();
        Oficina::cerrar(forma);
    }
}

// A scan into a search field searches for that code alone, whatever the search held: the customer chooser after a
// first scan, and the product search after a name typed.
TEST(EscaneoEnFormularios, UnEscaneoEnUnaBusquedaBuscaSoloEseCodigo) {
    Oficina o;
    QWidget* w = &o.r->raiz;
    struct Caso {
        const char* nombre;
        std::function<QDialog*()> abrir;
        QString campo;
    };
    const Caso casos[] = {
        {"cliente", [&] { return static_cast<QDialog*>(new SelectorCliente(w, o.e.estado())); }, u"buscar"_s},
        {"producto", [&] { return static_cast<QDialog*>(new DialogoBuscarProducto(o.e.estado(), false, w)); },
         u"busqueda"_s},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        QPointer<QDialog> d = caso.abrir();
        d->open();
        Oficina::activar(d);
        QLineEdit* busqueda = nullptr;
        for (auto* l : d->findChildren<QLineEdit*>()) {
            if (l->objectName() == caso.campo || (l->parentWidget() && l->parentWidget()->objectName() == caso.campo)) {
                busqueda = l;
            }
        }
        ASSERT_TRUE(busqueda);
        busqueda->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(esperarQue([&] { return busqueda->hasFocus(); }));
        TeclasConTiempo teclas;
        teclas.teclear(busqueda, u"parac"_s, TeclasConTiempo::kPersona);
        ASSERT_EQ(busqueda->text(), u"parac"_s);
        for (const QString& codigo : {u"7893000000025"_s, u"7899999999999"_s}) {
            teclas.teclear(busqueda, codigo, TeclasConTiempo::kLector);
            teclas.tecla(busqueda, Qt::Key_Return, TeclasConTiempo::kLector);
            vaciarEventos();
            ASSERT_TRUE(d && d->isVisible());
            EXPECT_EQ(busqueda->text().toStdString(), codigo.toStdString());
            teclas.ahora += 1000;
        }
        d->reject();
        vaciarEventos();
    }
}

// A scan on an option of a group (a segmented choice, a row of day chips, the rows of a list of modes, radio buttons in
// a box) is named by the group's label, never by the option that has the keyboard: «Rol» of a new user (on «Cajero»),
// «Días» of a promotion (on «L»), «Apariencia» (on «Claro»), a box of payment forms (on «Efectivo»). Nothing is chosen.
TEST(EscaneoEnFormularios, UnGrupoDeOpcionesSeNombraPorSuEtiqueta) {
    Oficina o;
    QWidget* w = &o.r->raiz;
    struct Caso {
        const char* nombre;
        std::function<QDialog*()> abrir;
        QString opcion; // the option with the keyboard
        QString grupo;  // as the message names it
        std::function<QString(QDialog*)> estado;
    };
    const auto marcada = [](const QString& nombre) {
        return [nombre](QDialog* d) { return QString::number(hijo<QAbstractButton>(d, nombre)->isChecked()); };
    };
    const Caso casos[] = {
        {"rol", [&] { return static_cast<QDialog*>(new DialogoUsuario(w, o.e.estado(), std::nullopt)); },
         u"opcion_cajero"_s, u"Rol"_s, marcada(u"opcion_cajero"_s)},
        {"días", [&] { return static_cast<QDialog*>(new DialogoPromocion(o.e.estado(), w)); }, u"dia_1"_s, u"Días"_s,
         marcada(u"dia_1"_s)},
        {"apariencia", [&] { return static_cast<QDialog*>(new DialogoTema(w, ModoTema::claro)); }, u"tema_claro"_s,
         u"Apariencia"_s,
         [](QDialog* d) { return QString::number(static_cast<DialogoTema*>(d)->elegido().has_value()); }},
        {"opciones en una caja",
         [&] {
             auto* d = new QDialog(w);
             d->setWindowTitle(u"Cobro"_s);
             auto* caja = new QGroupBox(u"Forma de pago"_s);
             auto* capaCaja = new QVBoxLayout(caja);
             auto* efectivo = new QRadioButton(u"Efectivo"_s);
             efectivo->setObjectName(u"efectivo"_s);
             efectivo->setChecked(true);
             auto* tarjeta = new QRadioButton(u"Tarjeta"_s);
             tarjeta->setObjectName(u"tarjeta"_s);
             capaCaja->addWidget(efectivo);
             capaCaja->addWidget(tarjeta);
             (new QVBoxLayout(d))->addWidget(caja);
             return d;
         },
         u"efectivo"_s, u"Forma de pago"_s, marcada(u"tarjeta"_s)},
    };
    TeclasConTiempo teclas;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        QPointer<QDialog> d = caso.abrir();
        d->open();
        Oficina::activar(d);
        auto* opcion = hijo<QAbstractButton>(d, caso.opcion);
        ASSERT_TRUE(opcion);
        opcion->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(esperarQue([&] { return opcion->hasFocus(); }));
        const QString antes = caso.estado(d);
        teclas.teclear(opcion, kEscaneo, TeclasConTiempo::kLector);
        teclas.tecla(opcion, Qt::Key_Return, TeclasConTiempo::kLector);
        vaciarEventos();
        ASSERT_TRUE(d && d->isVisible());
        EXPECT_EQ(caso.estado(d).toStdString(), antes.toStdString());
        const auto* barra = d->findChild<BarraMensajes*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_TRUE(barra && barra->mostrando());
        EXPECT_EQ(
            barra->texto().toStdString(),
            (u"«"_s + caso.grupo + u"» no acepta códigos de barras: se ignoró el código "_s + kEscaneo).toStdString());
        d->reject();
        vaciarEventos();
        teclas.ahora += 1000;
    }
}
