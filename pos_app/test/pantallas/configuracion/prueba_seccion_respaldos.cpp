// The block "Respaldos" of the settings page: folder and last backup, backing up now, choosing the folder, and the
// restore with its checks, its confirmation and the end of the program; the till keeps working after any refusal.
#include "db/descriptores.h"
#include "pantallas/ayuda_configuracion.h"
#include "pantallas/ayuda_dialogos.h"

#include "db/conexion.h"
#include "servicios/dispositivo.h"
#include "servicios/respaldos.h"
#include "widgets/estilo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <functional>
#include <system_error>

using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

// A till whose first backup could not be made (its backup folder is a file), its owner logged in, the settings
// page open.
struct SinRespaldo {
    SinRespaldo() {
        QFile estorbo(carpeta());
        EXPECT_TRUE(estorbo.open(QIODevice::WriteOnly));
        e.crearUsuarios();
        e.cargar();
        r.emplace(e);
        EXPECT_TRUE(e.entrar(EntornoPrueba::kPinDueno));
        e.asentar();
        p = abrirConfiguracionPrueba(*r, e.estado());
    }
    QString carpeta() const { return e.carpetaDocumentos() + u"/Respaldos POS"_s; }
    QString mensaje() { return r->mensaje(); }
    // Presses a button of the block by keys and waits until its action ended.
    void pulsarYEsperar(const QString& boton) {
        QSignalSpy terminada(p->respaldos(), &SeccionRespaldos::terminada);
        auto* b = hijo<QAbstractButton>(p, boton);
        ASSERT_TRUE(b);
        b->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(b, Qt::Key_Return);
        EXPECT_TRUE(esperarQue([&] { return terminada.count() > 0; }));
    }

    EntornoPrueba e;
    std::optional<RaizPrueba> r;
    PantallaConfiguracion* p = nullptr;
};

// A till with the owner logged in, one sale, a backup holding it, then a second sale; the settings page open.
// `opciones` change its environment before it opens.
struct ConRespaldo {
    explicit ConRespaldo(OpcionesEntorno opciones = {})
        : t(EntornoPrueba::kPinDueno, 1280, 720, 50000, std::move(opciones)) {
        t.venta();
        // A second after the one made at start-up: its own file.
        t.e.reloj().avanzar(std::chrono::seconds(2));
        respaldo = *aguardarValor(t.e.estado().respaldar(true));
        t.venta();
        p = abrirConfiguracionPrueba(*t.r, t.e.estado());
    }
    template <class T> static std::optional<T> aguardarValor(const QFuture<std::optional<T>>& f) {
        EXPECT_TRUE(aguardar(f));
        return f.result();
    }
    QString viva() { return t.e.estado().archivoBaseDatos(); }
    qint64 ventas() { return t.contar(u"SELECT COUNT(*) FROM ventas"_s); }
    // Chooses the file in the restore's chooser, answers the confirmation (when one comes) and waits for the end.
    QString restaurar(const QString& archivo, std::optional<bool> confirmar = std::nullopt) {
        t.r->raiz.mensajes().ocultar();
        t.e.plataforma().siguienteArchivo(archivo);
        if (confirmar) {
            Confirmacion::siguienteRespuesta(*confirmar);
        }
        QSignalSpy terminada(p->respaldos(), &SeccionRespaldos::terminada);
        pulsar(p, u"restaurar"_s);
        EXPECT_TRUE(esperarQue([&] { return terminada.count() > 0; }));
        return t.r->raiz.mensajes().mostrando() ? t.mensaje() : QString();
    }

    TiendaCaja t;
    QString respaldo;
    PantallaConfiguracion* p = nullptr;
};

// The file that keeps the highest folios, beside the secrets of the till whose database is at `ruta`.
QString archivoFolios(const QString& ruta) {
    return QFileInfo(ruta).absolutePath() + u"/secretos/folios.json"_s;
}

// The environment of a till whose folio file `preparar` writes before the till first opens: it gets the file's
// path and the till's device id (its database is made for that).
OpcionesEntorno conArchivoDeFolios(std::function<void(const QString& archivo, const QString& dispositivo)> preparar) {
    OpcionesEntorno o;
    o.antesDeAbrir = [preparar = std::move(preparar)](const QString& ruta) {
        QString dispositivo;
        {
            db::BaseDatos datos(ruta);
            dispositivo = inicializarDispositivo(datos);
            datos.cerrar();
        }
        QDir().mkpath(QFileInfo(archivoFolios(ruta)).absolutePath());
        preparar(archivoFolios(ruta), dispositivo);
    };
    return o;
}

} // namespace

// A till whose folio file holds a number it cannot have given (here the largest a counter holds, which wrapped the
// next folio to a negative one and then made every sale clash) sells on from its own counters; the file is set
// aside, and the backup block says so in the error colour.
TEST(SeccionRespaldos, UnArchivoDeFoliosImposibleSeApartaYSeAvisaAqui) {
    ConRespaldo c(conArchivoDeFolios([](const QString& archivo, const QString& dispositivo) {
        QFile f(archivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"" + dispositivo.toUtf8() + "/venta/A\": 9223372036854775807}");
    }));
    ASSERT_TRUE(c.p);
    EXPECT_EQ(c.t.contar(u"SELECT MIN(folio) FROM ventas"_s), 1);
    EXPECT_EQ(c.t.contar(u"SELECT MAX(folio) FROM ventas"_s), 2);
    EXPECT_EQ(c.t.venta().venta.folio, 3);
    const QString archivo = archivoFolios(c.viva());
    auto* aviso = hijo<QLabel>(c.p, u"avisoFolios"_s);
    ASSERT_TRUE(aviso);
    EXPECT_TRUE(aviso->isVisibleTo(c.p));
    EXPECT_EQ(aviso->text(), u"El archivo con el último folio de la caja ("_s + QDir::toNativeSeparators(archivo) +
                                 u") tenía un número que esta caja no pudo dar: quedó aparte como "_s +
                                 QDir::toNativeSeparators(archivo + u".dañado"_s) +
                                 u", y la caja sigue con los folios de su base de datos."_s);
    EXPECT_EQ(aviso->palette().color(QPalette::WindowText), colorError(aviso->palette()));
    EXPECT_TRUE(QFileInfo::exists(archivo + u".dañado"_s));
    capturar(hijo(c.p, u"seccionRespaldos"_s), u"respaldos_folios_apartados"_s);
}

// A folio file that cannot be written (here a folder stands in its place) is not left in silence: the backup block
// says so and the till keeps selling; a restore is refused, since the restored till would give those folios again.
// Once the way is clear, the next sale writes it and the notice goes.
TEST(SeccionRespaldos, UnArchivoDeFoliosQueNoSeEscribeSeAvisaYNoDejaRestaurar) {
    ConRespaldo c(conArchivoDeFolios(
        [](const QString& archivo, const QString&) { ASSERT_TRUE(QDir().mkpath(archivo + u"/estorbo"_s)); }));
    ASSERT_TRUE(c.p);
    const QString archivo = archivoFolios(c.viva());
    auto* aviso = hijo<QLabel>(c.p, u"avisoFolios"_s);
    ASSERT_TRUE(aviso);
    const QString error = u"No se pudo guardar el último folio de la caja: "_s + QDir::toNativeSeparators(archivo) +
                          u" es una carpeta, no un archivo."_s;
    ASSERT_TRUE(esperarQue([&] { return aviso->isVisibleTo(c.p); }));
    EXPECT_EQ(aviso->text(), error + u" La caja lo vuelve a intentar, y no restaura un respaldo hasta lograrlo: sin "
                                     u"ese número volvería a dar folios que ya dio."_s);
    EXPECT_EQ(aviso->palette().color(QPalette::WindowText), colorError(aviso->palette()));
    capturar(hijo(c.p, u"seccionRespaldos"_s), u"respaldos_folios_sin_escribir"_s);

    EXPECT_EQ(c.restaurar(c.respaldo, true), u"No se pudo restaurar: "_s + error);
    EXPECT_TRUE(c.t.e.terminaciones().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(c.viva() + u".antes_de_restaurar"_s));
    EXPECT_EQ(c.t.venta().venta.folio, 3);

    ASSERT_TRUE(QDir(archivo).removeRecursively());
    EXPECT_EQ(c.t.venta().venta.folio, 4);
    ASSERT_TRUE(esperarQue([&] { return !aviso->isVisibleTo(c.p); }));
    // The next try may have come before the last sale handed its folio over: the file holds it a moment later.
    EXPECT_TRUE(esperarQue([&] {
        QFile f(archivo);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("/venta/A\":4");
    })) << archivo.toStdString();
}

// A restore queued between two steps of a product import waits for the import's own connection to the file (its
// log copies) to end, as it waits for the start-up check: the live file is let go by every connection, so the copy
// kept aside is whole without a log beside it, and nothing of this run holds the file the restore replaces.
TEST(SeccionRespaldos, UnaRestauracionEntrePasosDeUnaImportacionEsperaSuConexion) {
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "cuenta las conexiones por los descriptores de Linux";
#else
    ConRespaldo c;
    const QString viva = c.viva();
    QByteArray csv("nombre,precio,existencia\n");
    for (int i = 0; i < 20000; ++i) {
        csv += QStringLiteral("Producto %1,%2,1\n").arg(i).arg(10 + i % 9).toUtf8();
    }
    std::optional<QFuture<void>> restauracion;
    auto importacion = c.t.e.estado().importarProductos(csv, false, [&](double, int) {
        // Once the import's own connection is open beside the till's.
        if (!restauracion && descriptoresSobre(viva) >= 2) {
            restauracion = c.t.e.estado().restaurar(c.respaldo);
        }
    });
    ASSERT_TRUE(esperarQue(
        [&] { return (restauracion && restauracion->isFinished()) || (!restauracion && importacion.isFinished()); },
        120000));
    ASSERT_TRUE(restauracion) << "la importación terminó antes de abrir su conexión propia";
    EXPECT_EQ(falloDe<Error>(*restauracion), u"(sin error)"_s);
    aguardar(importacion);
    EXPECT_TRUE(QFileInfo::exists(viva + u".antes_de_restaurar"_s));
    EXPECT_FALSE(QFileInfo::exists(viva + u".antes_de_restaurar-wal"_s));
    db::Conexion x(viva, db::ModoApertura::soloLectura);
    EXPECT_EQ(x.consultar(u"SELECT COUNT(*) FROM ventas"_s).front().valor(0).aEntero(), 1);
#endif
}

// A till without a backup shows "nunca" and the default folder in Documents, with the failure in the error colour;
// "Respaldar ahora" twice makes two files (the second is not skipped for not being due) and the last time shows.
TEST(SeccionRespaldos, MuestraLaCarpetaYRespaldaCadaVez) {
    SinRespaldo s;
    ASSERT_TRUE(s.p);
    EXPECT_EQ(textoDe(s.p, u"ultimoRespaldo"_s), u"Último respaldo: nunca"_s);
    EXPECT_EQ(textoDe(s.p, u"carpeta"_s), u"Carpeta: "_s + QDir::toNativeSeparators(s.carpeta()));
    auto* error = hijo<QLabel>(s.p, u"errorRespaldo"_s);
    EXPECT_TRUE(error->isVisibleTo(s.p));
    EXPECT_TRUE(error->text().startsWith(u"No se pudo respaldar: "_s)) << error->text().toStdString();
    EXPECT_EQ(error->palette().color(QPalette::WindowText), colorError(error->palette()));
    capturar(hijo(s.p, u"seccionRespaldos"_s), u"respaldos_error"_s);

    s.pulsarYEsperar(u"respaldarAhora"_s);
    EXPECT_TRUE(s.mensaje().startsWith(u"No se pudo respaldar: "_s)) << s.mensaje().toStdString();

    ASSERT_TRUE(QFile::remove(s.carpeta()));
    s.pulsarYEsperar(u"respaldarAhora"_s);
    const QStringList primeros = ServicioRespaldos::respaldos(s.carpeta());
    ASSERT_EQ(primeros.size(), 1);
    EXPECT_EQ(s.mensaje(), u"Respaldo guardado en "_s + QDir::toNativeSeparators(primeros.first()));
    s.e.reloj().avanzar(std::chrono::seconds(3));
    s.pulsarYEsperar(u"respaldarAhora"_s);
    EXPECT_EQ(ServicioRespaldos::respaldos(s.carpeta()).size(), 2);
    // 16:00:03 UTC is 10:00 in Mexico City.
    ASSERT_TRUE(esperarQue([&] { return textoDe(s.p, u"ultimoRespaldo"_s) != u"Último respaldo: nunca"_s; }));
    EXPECT_EQ(textoDe(s.p, u"ultimoRespaldo"_s), u"Último respaldo: 2026-12-14 10:00"_s);
    EXPECT_FALSE(error->isVisibleTo(s.p));
}

// "Cambiar carpeta" asks for a folder with "Usar esta carpeta" and stores it; the block shows it at once.
TEST(SeccionRespaldos, CambiarCarpeta) {
    SinRespaldo s;
    ASSERT_TRUE(s.p);
    const QString usb = s.e.carpeta() + u"/USB"_s;
    s.e.plataforma().siguienteCarpeta(usb);
    s.pulsarYEsperar(u"cambiarCarpeta"_s);
    ASSERT_FALSE(s.e.plataforma().llamadas().isEmpty());
    const auto& llamada = s.e.plataforma().llamadas().last();
    EXPECT_EQ(llamada.tipo, u"carpeta"_s);
    EXPECT_TRUE(llamada.datos.contains(u"Usar esta carpeta"_s));
    EXPECT_EQ(s.e.config(kClaveCarpetaRespaldos), usb);
    EXPECT_TRUE(
        esperarQue([&] { return textoDe(s.p, u"carpeta"_s) == u"Carpeta: "_s + QDir::toNativeSeparators(usb); }));
    // Nothing chosen: nothing changes.
    s.pulsarYEsperar(u"cambiarCarpeta"_s);
    EXPECT_EQ(s.e.config(kClaveCarpetaRespaldos), usb);
}

// Only a user who may manage users sees "Restaurar…".
TEST(SeccionRespaldos, SoloQuienAdministraUsuariosVeRestaurar) {
    for (const auto& [pin, ve] : {std::pair{EntornoPrueba::kPinDueno, true},
                                  {EntornoPrueba::kPinEncargado, false},
                                  {EntornoPrueba::kPinCajero, false}}) {
        SCOPED_TRACE(pin.toStdString());
        TiendaCaja t(pin);
        auto* p = abrirConfiguracionPrueba(*t.r, t.e.estado());
        ASSERT_TRUE(p);
        EXPECT_EQ(hijo(p, u"restaurar"_s)->isVisibleTo(p), ve);
    }
}

// A file that is no backup of this system, or a backup that carries a trigger this system does not have, is refused
// with its cause before anything is closed; the till goes on with its own file.
TEST(SeccionRespaldos, UnArchivoAjenoSeRechazaYLaCajaSigue) {
    ConRespaldo c;
    ASSERT_TRUE(c.p);
    const QString texto = c.t.e.carpeta() + u"/notas.sqlite"_s;
    {
        QFile f(texto);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("esto no es una base de datos\n");
    }
    const QString conDisparador = c.t.e.carpeta() + u"/respaldo_con_disparador.sqlite"_s;
    ASSERT_TRUE(QFile::copy(c.respaldo, conDisparador));
    {
        db::Conexion x(conDisparador, db::ModoApertura::lecturaEscritura);
        x.ejecutarVarias(u"CREATE TRIGGER espia AFTER INSERT ON ventas BEGIN DELETE FROM ventas; END;"_s);
    }
    for (const QString& archivo : {texto, conDisparador}) {
        SCOPED_TRACE(archivo.toStdString());
        const QString mensaje = c.restaurar(archivo);
        EXPECT_TRUE(mensaje.startsWith(u"No es un respaldo de esta app ("_s)) << mensaje.toStdString();
        EXPECT_TRUE(mensaje.endsWith(u")"_s));
        EXPECT_TRUE(Confirmacion::registradas().isEmpty());
        EXPECT_TRUE(c.t.e.terminaciones().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(c.viva() + u".antes_de_restaurar"_s));
        // Still the till's database, open and written.
        c.t.venta();
        EXPECT_GE(c.ventas(), 3);
    }
    const auto& llamada = c.t.e.plataforma().llamadas().last();
    EXPECT_EQ(llamada.tipo, u"archivo"_s);
    EXPECT_EQ(llamada.datos.value(1), QFileInfo(c.respaldo).absolutePath());
    EXPECT_EQ(llamada.datos.value(2), u"Respaldo: sqlite"_s);
}

// "Cancelar" in the confirmation changes nothing; "Restaurar" puts the backup in place, keeps the former file beside
// it, says why the program ends and ends it with 0 once that is read. The next run goes on past the folios this
// till issued after the backup: none is given twice.
TEST(SeccionRespaldos, RestaurarConfirmadoTerminaElProgramaYLosFoliosNoSeRepiten) {
    ConRespaldo c;
    ASSERT_TRUE(c.p);
    EXPECT_EQ(c.restaurar(c.respaldo, false), QString());
    ASSERT_EQ(Confirmacion::registradas().size(), 1);
    const auto pregunta = Confirmacion::registradas().first();
    EXPECT_EQ(pregunta.titulo, u"Restaurar respaldo"_s);
    EXPECT_EQ(pregunta.accion, u"Restaurar"_s);
    EXPECT_EQ(pregunta.texto, u"El respaldo tiene 1 venta. Las ventas hechas después de ese respaldo ya no estarán "
                              "en esta caja, y todo lo demás que se registró después también se perderá (la base "
                              "actual se guarda aparte por si acaso). La app se cerrará y hay que volver a abrirla."_s);
    EXPECT_TRUE(c.t.e.terminaciones().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(c.viva() + u".antes_de_restaurar"_s));
    EXPECT_EQ(c.ventas(), 2);
    const qint64 ultimoFolio = c.t.contar(u"SELECT MAX(folio) FROM ventas"_s);

    c.restaurar(c.respaldo, true);
    QPointer<Confirmacion> aviso = dialogoVisible<Confirmacion>(&c.t.r->raiz);
    ASSERT_TRUE(aviso);
    EXPECT_EQ(Confirmacion::registradas().last().titulo, u"Respaldo restaurado"_s);
    EXPECT_EQ(Confirmacion::registradas().last().texto,
              u"Se restauró el respaldo. Quorvel POS se cierra para terminar la restauración: vuelve a abrirlo para "
              "seguir."_s);
    EXPECT_TRUE(c.t.e.terminaciones().isEmpty());
    capturar(aviso, u"respaldo_restaurado"_s);
    pulsar(aviso, u"aceptar"_s);
    ASSERT_TRUE(esperarQue([&] { return !c.t.e.terminaciones().isEmpty(); }));
    EXPECT_EQ(c.t.e.terminaciones(), QList<int>{0});
    EXPECT_TRUE(QFileInfo::exists(c.viva() + u".antes_de_restaurar"_s));
    const auto ventasEn = [](const QString& archivo) {
        db::Conexion x(archivo, db::ModoApertura::soloLectura);
        return x.consultar(u"SELECT COUNT(*) FROM ventas"_s).front().valor(0).aEntero();
    };
    EXPECT_EQ(ventasEn(c.viva()), 1);
    EXPECT_EQ(ventasEn(c.viva() + u".antes_de_restaurar"_s), 2);

    // The next run, on the restored file: its first sale comes after the last folio this till gave.
    AlmacenSecretos secretos(c.t.e.carpeta() + u"/secretos"_s);
    auto base = abrirBaseDeLaCaja(c.viva(), secretos);
    const auto venta =
        base.hilo
            ->ejecutar([&](db::BaseDatos& d) {
                Servicios s(d, c.t.e.reloj().reloj());
                return s.ventas.registrar({{.productoId = c.t.productoId, .cantidad = 1000}}, std::nullopt,
                                          {{u"efectivo"_s, 3200}}, std::nullopt, c.t.dueno);
            })
            .result();
    EXPECT_EQ(venta.venta.folio, ultimoFolio + 1);
    base.hilo->detener();
}

// A restore that fails once the database was let go (the side copy cannot be written) takes the database back: the
// message says why and the till keeps recording.
TEST(SeccionRespaldos, UnaRestauracionFallidaDejaLaBaseAbierta) {
    ConRespaldo c;
    ASSERT_TRUE(c.p);
    // A folder with something inside where the side copy must go: it cannot be replaced.
    ASSERT_TRUE(QDir().mkpath(c.viva() + u".antes_de_restaurar/dentro"_s));
    const QString mensaje = c.restaurar(c.respaldo, true);
    EXPECT_TRUE(mensaje.startsWith(u"No se pudo restaurar: "_s)) << mensaje.toStdString();
    EXPECT_TRUE(c.t.e.terminaciones().isEmpty());
    c.t.venta();
    EXPECT_EQ(c.ventas(), 3);
}

// The state checks the permission before it lets the database go: a manager's restore is refused and the till's
// database stays open.
TEST(SeccionRespaldos, SinPermisoLaBaseSigueAbierta) {
    ConRespaldo c;
    c.t.e.estado().salir();
    ASSERT_TRUE(c.t.e.entrar(EntornoPrueba::kPinEncargado));
    const QString error = falloDe<SinPermiso>(c.t.e.estado().restaurar(c.respaldo));
    EXPECT_NE(error, u"(sin error)"_s);
    EXPECT_TRUE(c.t.e.terminaciones().isEmpty());
    c.t.venta();
    EXPECT_EQ(c.ventas(), 3);
}
