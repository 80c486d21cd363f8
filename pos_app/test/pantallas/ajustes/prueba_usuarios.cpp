// "Usuarios y permisos": the list by role, the user dialog and "Dar de baja", by keys over a real till whose PINs are
// checked by logging in with them.
#include "pantallas/ayuda_ajustes.h"

#include "pantallas/ajustes/dialogo_usuario.h"
#include "pantallas/ajustes/pantalla_usuarios.h"
#include "pantallas/ajustes/renglon_usuario.h"
#include "widgets/confirmacion.h"
#include "widgets/estilo.h"
#include "widgets/segmentos.h"

#include <QPointer>
#include <QPushButton>
#include <QToolButton>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

struct Usuarios : PaginaDeAjustes {
    explicit Usuarios(const QString& pin = EntornoPrueba::kPinDueno) : PaginaDeAjustes(pin) {
        Confirmacion::olvidarRegistradas();
        pagina = abrir<PantallaUsuarios>(u"usuarios"_s);
        EXPECT_TRUE(pagina);
        esperarCarga();
    }
    void esperarCarga() {
        EXPECT_TRUE(esperarQue([&] { return pagina && !pagina->cargando(); }));
    }
    // The names the rows show, in order.
    QStringList nombres() {
        QStringList n;
        for (RenglonUsuario* fila : pagina->renglones()) {
            n << textoDe(fila, u"nombre"_s);
        }
        return n;
    }
    RenglonUsuario* renglon(const QString& nombre) {
        for (RenglonUsuario* fila : pagina->renglones()) {
            if (fila->usuario().nombre == nombre) {
                return fila;
            }
        }
        ADD_FAILURE() << "sin renglón " << nombre.toStdString();
        return nullptr;
    }
    bool conBaja(const QString& nombre) {
        RenglonUsuario* fila = renglon(nombre);
        return fila && fila->findChild<QWidget*>(u"darDeBaja"_s) != nullptr;
    }
    // Enter on a user's row, and the dialog it opens.
    DialogoUsuario* editar(const QString& nombre) {
        RenglonUsuario* fila = renglon(nombre);
        if (!fila) {
            return nullptr;
        }
        fila->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(fila, Qt::Key_Return);
        return dialogo();
    }
    DialogoUsuario* dialogo() { return dialogoVisible<DialogoUsuario>(pagina); }
    // Types the name and the PIN by keys (Enter passes from the name to the PIN) and saves with Enter. The dialog
    // opens with the keyboard in the name; after a refusal it goes back there as a person would take it.
    void llenarYGuardar(DialogoUsuario* d, const QString& nombre, const QString& pin) {
        ASSERT_TRUE(d);
        ASSERT_TRUE(esperarQue([&] { return d->isActiveWindow(); }));
        campo(d, u"nombre"_s)->edicion()->setFocus(Qt::OtherFocusReason);
        tecla(Qt::Key_A, Qt::ControlModifier);
        tecla(Qt::Key_Delete);
        teclear(nombre);
        tecla(Qt::Key_Return);
        ASSERT_TRUE(campo(d, u"pin"_s)->edicion()->hasFocus());
        tecla(Qt::Key_A, Qt::ControlModifier);
        tecla(Qt::Key_Delete);
        teclear(pin);
        QSignalSpy fin(d, &DialogoUsuario::guardado);
        tecla(Qt::Key_Return);
        EXPECT_TRUE(esperarQue([&] { return !fin.isEmpty(); }));
    }
    // The id of the user whose PIN this is, logging in with it on the service; empty when it opens nobody.
    QString quienEntraCon(const QString& pin) {
        const auto sesion = e.bd([pin](Servicios& s) { return s.usuarios.entrar(pin); });
        return sesion ? sesion->usuario.nombre : QString();
    }
    QString mensaje() {
        esperarQue([&] { return r->raiz.mensajes().mostrando(); }, 5000);
        return r->mensaje();
    }

    QPointer<PantallaUsuarios> pagina;
};

} // namespace

// The owner sees every active user: the own row with a pencil, the others with "Dar de baja"; the arrows move
// between them. "Nuevo usuario" by keys: the service's refusals stay in the dialog, a saved user shows in the list
// with "Usuario creado" and logs in with its PIN.
TEST(Usuarios, ElDuenoCreaUsuariosPorTeclas) {
    Usuarios u;
    ASSERT_TRUE(u.pagina);
    EXPECT_EQ(u.nombres(), (QStringList{u"Ana (tú)"_s, u"Beto"_s, u"Carla"_s}));
    EXPECT_EQ(textoDe(u.renglon(u"Ana"_s), u"rol"_s), u"Dueño"_s);
    EXPECT_EQ(textoDe(u.renglon(u"Beto"_s), u"rol"_s), u"Encargado"_s);
    EXPECT_EQ(textoDe(u.renglon(u"Carla"_s), u"rol"_s), u"Cajero"_s);
    EXPECT_FALSE(u.conBaja(u"Ana"_s));
    EXPECT_TRUE(hijo(u.renglon(u"Ana"_s), u"lapiz"_s));
    EXPECT_TRUE(u.conBaja(u"Beto"_s));
    EXPECT_TRUE(u.conBaja(u"Carla"_s));
    EXPECT_EQ(hijo<QToolButton>(u.renglon(u"Beto"_s), u"darDeBaja"_s)->toolTip(), u"Dar de baja"_s);
    EXPECT_TRUE(hijo(u.pagina, u"nuevoUsuario"_s)->isVisible());
    EXPECT_TRUE(esperarQue([&] { return u.renglon(u"Ana"_s)->hasFocus(); }));
    tecla(Qt::Key_Down);
    EXPECT_TRUE(u.renglon(u"Beto"_s)->hasFocus());
    tecla(Qt::Key_Down);
    tecla(Qt::Key_Up);
    EXPECT_TRUE(u.renglon(u"Beto"_s)->hasFocus());
    u.capturas(u.pagina, u"usuarios_dueno"_s);

    hijo(u.pagina, u"nuevoUsuario"_s)->setFocus(Qt::OtherFocusReason);
    tecla(Qt::Key_Return);
    QPointer<DialogoUsuario> d = u.dialogo();
    ASSERT_TRUE(d);
    EXPECT_TRUE(esperarQue([&] { return campo(d, u"nombre"_s)->edicion()->hasFocus(); }));
    EXPECT_EQ(d->windowTitle(), u"Nuevo usuario"_s);
    EXPECT_EQ(textoDe(campo(d, u"pin"_s), u"etiqueta"_s), u"PIN (4 a 8 dígitos)"_s);
    EXPECT_EQ(campo(d, u"pin"_s)->edicion()->echoMode(), QLineEdit::Password);
    auto* rol = hijo<EleccionSegmentada>(d, u"rol"_s);
    EXPECT_EQ(rol->valor(), u"cajero"_s);
    EXPECT_EQ(textoDe(d, u"descripcionRol"_s), u"Vende y cobra. No da descuentos, no cancela ni ve reportes."_s);
    pulsar(rol, u"opcion_encargado"_s);
    EXPECT_EQ(
        textoDe(d, u"descripcionRol"_s),
        u"Además: descuentos, cancelaciones, catálogo, compras, clientes, reportes, entradas y retiros de caja."_s);
    pulsar(rol, u"opcion_dueno"_s);
    EXPECT_EQ(textoDe(d, u"descripcionRol"_s), u"Todo, incluidos usuarios y configuración."_s);
    pulsar(rol, u"opcion_encargado"_s);
    u.capturas(d, u"usuarios_nuevo"_s);

    const std::vector<std::pair<std::pair<QString, QString>, QString>> rechazos{
        {{u"   "_s, u"5678"_s}, u"El usuario necesita nombre"_s},
        {{u"Dani"_s, u"123"_s}, u"El PIN debe tener de 4 a 8 dígitos"_s},
        {{u"Dani"_s, u"12a45"_s}, u"El PIN debe tener de 4 a 8 dígitos"_s},
        {{u"Dani"_s, EntornoPrueba::kPinCajero}, u"Ese PIN ya lo usa otro usuario"_s},
    };
    for (const auto& [datos, error] : rechazos) {
        u.llenarYGuardar(d, datos.first, datos.second);
        ASSERT_TRUE(d && d->isVisible());
        EXPECT_EQ(d->error(), error);
    }
    EXPECT_EQ(u.e.bd([](Servicios& s) { return s.usuarios.activos().size(); }), 3u);
    u.llenarYGuardar(d, u"Dani"_s, u"5678"_s);
    EXPECT_TRUE(esperarQue([&] { return !d; }));
    EXPECT_EQ(u.mensaje(), u"Usuario creado"_s);
    u.esperarCarga();
    EXPECT_EQ(u.nombres(), (QStringList{u"Ana (tú)"_s, u"Beto"_s, u"Carla"_s, u"Dani"_s}));
    EXPECT_EQ(textoDe(u.renglon(u"Dani"_s), u"rol"_s), u"Encargado"_s);
    EXPECT_EQ(u.quienEntraCon(u"5678"_s), u"Dani"_s);
}

// "Dar de baja" asks through the shared confirmation; yes retires the user without a message, the row goes and the
// PIN no longer logs in, and it may then be given to somebody else. "Cancelar" changes nothing.
TEST(Usuarios, DarDeBaja) {
    Usuarios u;
    ASSERT_TRUE(u.pagina);
    Confirmacion::siguienteRespuesta(false);
    pulsar(u.renglon(u"Beto"_s), u"darDeBaja"_s);
    ASSERT_TRUE(esperarQue([&] { return Confirmacion::registradas().size() == 1; }));
    vaciarEventos();
    EXPECT_EQ(u.nombres(), (QStringList{u"Ana (tú)"_s, u"Beto"_s, u"Carla"_s}));

    // By keys: Delete on the row.
    Confirmacion::siguienteRespuesta(true);
    u.renglon(u"Beto"_s)->setFocus(Qt::OtherFocusReason);
    tecla(Qt::Key_Delete);
    ASSERT_TRUE(esperarQue([&] { return Confirmacion::registradas().size() == 2; }));
    const Confirmacion::Registro caja = Confirmacion::registradas().last();
    EXPECT_EQ(caja.titulo, u"¿Dar de baja a Beto?"_s);
    EXPECT_EQ(caja.texto, u"Ya no podrá entrar con su PIN. Sus ventas y movimientos se conservan."_s);
    EXPECT_EQ(caja.accion, u"Dar de baja"_s);
    EXPECT_TRUE(caja.pregunta);
    EXPECT_TRUE(esperarQue([&] { return u.nombres() == QStringList{u"Ana (tú)"_s, u"Carla"_s}; }));
    vaciarEventos();
    EXPECT_FALSE(u.r->raiz.mensajes().mostrando());
    EXPECT_TRUE(u.quienEntraCon(EntornoPrueba::kPinEncargado).isEmpty());

    // The retired user's PIN is free again.
    hijo(u.pagina, u"nuevoUsuario"_s)->setFocus(Qt::OtherFocusReason);
    tecla(Qt::Key_Return);
    QPointer<DialogoUsuario> d = u.dialogo();
    u.llenarYGuardar(d, u"Eli"_s, EntornoPrueba::kPinEncargado);
    EXPECT_TRUE(esperarQue([&] { return !d; }));
    EXPECT_EQ(u.quienEntraCon(EntornoPrueba::kPinEncargado), u"Eli"_s);
}

// Editing: an empty PIN keeps the old one and "Cambios guardados" shows; the only owner cannot be lowered; Esc closes
// the dialog with nothing stored.
TEST(Usuarios, EditarSinPinYElUnicoDueno) {
    Usuarios u;
    ASSERT_TRUE(u.pagina);
    QPointer<DialogoUsuario> d = u.editar(u"Beto"_s);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), u"Editar usuario"_s);
    EXPECT_EQ(campo(d, u"nombre"_s)->texto(), u"Beto"_s);
    EXPECT_TRUE(campo(d, u"pin"_s)->texto().isEmpty());
    EXPECT_EQ(textoDe(campo(d, u"pin"_s), u"etiqueta"_s), u"PIN nuevo (vacío para no cambiarlo)"_s);
    EXPECT_EQ(hijo<EleccionSegmentada>(d, u"rol"_s)->valor(), u"encargado"_s);
    u.llenarYGuardar(d, u"Beto Ruiz"_s, QString());
    EXPECT_TRUE(esperarQue([&] { return !d; }));
    EXPECT_EQ(u.mensaje(), u"Cambios guardados"_s);
    u.esperarCarga();
    EXPECT_EQ(u.nombres(), (QStringList{u"Ana (tú)"_s, u"Beto Ruiz"_s, u"Carla"_s}));
    // The keyboard is back on the edited row once the window is active again (a window manager's part).
    QApplication::setActiveWindow(&u.r->raiz);
    EXPECT_TRUE(esperarQue([&] { return u.renglon(u"Beto Ruiz"_s)->hasFocus(); }));
    EXPECT_EQ(u.quienEntraCon(EntornoPrueba::kPinEncargado), u"Beto Ruiz"_s);

    d = u.editar(u"Ana"_s);
    ASSERT_TRUE(d);
    pulsar(hijo(d, u"rol"_s), u"opcion_encargado"_s);
    u.llenarYGuardar(d, u"Ana"_s, QString());
    ASSERT_TRUE(d && d->isVisible());
    EXPECT_EQ(d->error(), u"Debe quedar al menos un dueño"_s);
    QTest::keyClick(campo(d, u"pin"_s)->edicion(), Qt::Key_Escape);
    EXPECT_TRUE(esperarQue([&] { return !d || !d->isVisible(); }));
    EXPECT_EQ(u.e.estado().sesion()->rol, Rol::dueno);
    EXPECT_EQ(u.nombres(), (QStringList{u"Ana (tú)"_s, u"Beto Ruiz"_s, u"Carla"_s}));
}

// With two owners, the owner who lowers their own role loses the management at once: the page redraws with only the
// own row, without "Nuevo usuario", and the settings menu under it follows.
TEST(Usuarios, ElDuenoQueSeBajaVeSoloSuRenglon) {
    Usuarios u;
    ASSERT_TRUE(u.pagina);
    QPointer<DialogoUsuario> d = u.editar(u"Beto"_s);
    pulsar(hijo(d, u"rol"_s), u"opcion_dueno"_s);
    u.llenarYGuardar(d, u"Beto"_s, QString());
    EXPECT_TRUE(esperarQue([&] { return !d; }));
    u.esperarCarga();
    EXPECT_EQ(textoDe(u.renglon(u"Beto"_s), u"rol"_s), u"Dueño"_s);

    d = u.editar(u"Ana"_s);
    pulsar(hijo(d, u"rol"_s), u"opcion_encargado"_s);
    u.llenarYGuardar(d, u"Ana"_s, QString());
    EXPECT_TRUE(esperarQue([&] { return !d; }));
    EXPECT_TRUE(esperarQue([&] { return u.e.estado().sesion()->rol == Rol::encargado; }));
    // The rows are read again after the session: the own row shows the new role once they arrive.
    EXPECT_TRUE(esperarQue([&] {
        return !u.pagina->cargando() && u.nombres() == QStringList{u"Ana (tú)"_s} &&
               u.pagina->renglones().first()->usuario().rol == u"encargado"_s;
    }));
    EXPECT_EQ(textoDe(u.renglon(u"Ana"_s), u"rol"_s), u"Encargado"_s);
    EXPECT_TRUE(hijo(u.renglon(u"Ana"_s), u"lapiz"_s));
    EXPECT_FALSE(hijo(u.pagina, u"nuevoUsuario"_s)->isVisible());
    EXPECT_EQ(u.mensaje(), u"Cambios guardados"_s);
    EXPECT_EQ(textoDe(hijo(u.r->raiz.findChild<PantallaAjustes*>(), u"entrada_usuarios"_s), u"subtitulo"_s),
              u"Tu nombre y tu PIN"_s);
}

// A cashier sees only the own row, with a pencil, no "Nuevo usuario" and no role in the dialog, and changes the own
// PIN: the old one stops working.
TEST(Usuarios, ElCajeroCambiaSuPin) {
    Usuarios u(EntornoPrueba::kPinCajero);
    ASSERT_TRUE(u.pagina);
    EXPECT_EQ(u.nombres(), QStringList{u"Carla (tú)"_s});
    EXPECT_TRUE(hijo(u.renglon(u"Carla"_s), u"lapiz"_s));
    EXPECT_FALSE(u.conBaja(u"Carla"_s));
    EXPECT_FALSE(hijo(u.pagina, u"nuevoUsuario"_s)->isVisible());
    u.capturas(u.pagina, u"usuarios_cajero"_s);

    QPointer<DialogoUsuario> d = u.editar(u"Carla"_s);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->findChild<QWidget*>(u"rol"_s), nullptr);
    u.llenarYGuardar(d, u"Carla"_s, u"7777"_s);
    EXPECT_TRUE(esperarQue([&] { return !d; }));
    EXPECT_EQ(u.mensaje(), u"Cambios guardados"_s);
    EXPECT_EQ(u.quienEntraCon(u"7777"_s), u"Carla"_s);
    EXPECT_TRUE(u.quienEntraCon(EntornoPrueba::kPinCajero).isEmpty());
    EXPECT_EQ(u.e.estado().sesion()->rol, Rol::cajero);
}

// At 599 pixels the list is one column that fits the window.
TEST(Usuarios, UnaColumnaEnVentanaAngosta) {
    Usuarios u;
    ASSERT_TRUE(u.pagina);
    u.ancho(599);
    EXPECT_TRUE(enUnaColumna(u.pagina));
    for (RenglonUsuario* r : u.pagina->renglones()) {
        EXPECT_LE(r->mapTo(u.pagina, QPoint(r->width(), 0)).x(), u.pagina->width());
    }
    QWidget* nuevo = hijo(u.pagina, u"nuevoUsuario"_s);
    EXPECT_LE(nuevo->geometry().right(), u.pagina->width());
    EXPECT_LE(nuevo->geometry().bottom(), u.pagina->height());
}

// A name is shown as it was typed: markup in it is text, never a large red "CAJA CERRADA" in the list or the dialog.
TEST(Usuarios, UnNombreConMarcasSeMuestraTalCual) {
    Usuarios u;
    ASSERT_TRUE(u.pagina);
    const QString nombre = u"<b>Eva</b> <font color=red size=7>CAJA CERRADA</font>"_s;
    ASSERT_TRUE(esperarQue([&] { return u.renglon(u"Ana"_s)->hasFocus(); }));
    hijo(u.pagina, u"nuevoUsuario"_s)->setFocus(Qt::OtherFocusReason);
    tecla(Qt::Key_Return);
    u.llenarYGuardar(u.dialogo(), nombre, u"4071"_s);
    ASSERT_TRUE(esperarQue([&] { return u.nombres().contains(nombre); })) << u.nombres().join(u", "_s).toStdString();
    const auto comoMarcado = [](const QLabel* l) {
        return l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
    };
    const auto revisar = [&](const QWidget* donde) {
        int vistas = 0;
        for (const QLabel* l : donde->findChildren<QLabel*>()) {
            if (l->text().contains(u"CAJA CERRADA"_s) && l->isVisible()) {
                ++vistas;
                EXPECT_FALSE(comoMarcado(l)) << l->objectName().toStdString();
                EXPECT_EQ(l->text(), nombre);
            }
        }
        EXPECT_GE(vistas, 1);
    };
    revisar(u.renglon(nombre));
    QPointer<DialogoUsuario> d = u.editar(nombre);
    ASSERT_TRUE(d);
    EXPECT_EQ(campo(d, u"nombre"_s)->edicion()->text(), nombre);
    d->reject();
}

// "Nuevo usuario" has the buttons of every dialog: "Cancelar" left of "Guardar", at the one size of dialog buttons.
TEST(Usuarios, LosBotonesDelDialogoComoEnTodos) {
    Usuarios u;
    ASSERT_TRUE(u.pagina);
    ASSERT_TRUE(esperarQue([&] { return u.renglon(u"Ana"_s)->hasFocus(); }));
    hijo(u.pagina, u"nuevoUsuario"_s)->setFocus(Qt::OtherFocusReason);
    tecla(Qt::Key_Return);
    QPointer<DialogoUsuario> d = u.dialogo();
    ASSERT_TRUE(d);
    auto* cancelar = hijo<QPushButton>(d, u"cancelar"_s);
    auto* guardar = hijo<QPushButton>(d, u"guardar"_s);
    ASSERT_TRUE(cancelar && guardar);
    EXPECT_LT(cancelar->mapTo(d, QPoint()).x(), guardar->mapTo(d, QPoint()).x());
    for (const QPushButton* b : {cancelar, guardar}) {
        EXPECT_GE(b->width(), kAnchoBotonDialogo) << b->text().toStdString();
        EXPECT_GE(b->height(), kAltoBotonDialogo) << b->text().toStdString();
    }
    EXPECT_EQ(cancelar->height(), guardar->height());
    d->reject();
}
