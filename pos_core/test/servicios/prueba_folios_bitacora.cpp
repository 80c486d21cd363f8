#include "servicios/fixture_servicios.h"

#include "servicios/bandeja.h"
#include "servicios/bitacora.h"
#include "servicios/folios.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <thread>
#include <vector>

using namespace pos;
using namespace pos::db;

TEST_F(ServiciosPrueba, InicializarDispositivoEscribeUnaVez) {
    EXPECT_EQ(m_dispositivo.size(), 36);
    EXPECT_EQ(db().leerConfig(QStringLiteral("serie")), QStringLiteral("A"));
    db().guardarConfig(QStringLiteral("serie"), QStringLiteral("B"));
    EXPECT_EQ(inicializarDispositivo(db()), m_dispositivo);
    EXPECT_EQ(db().leerConfig(QStringLiteral("serie")), QStringLiteral("B"));
}

TEST_F(BaseTemporal, InicializarDispositivoGuardaIdYSerieJuntos) {
    // A failure between the two writes must leave neither: otherwise the till would keep an id and never a series.
    db().ejecutar(QStringLiteral("CREATE TRIGGER sin_serie BEFORE INSERT ON configuracion WHEN NEW.clave = 'serie' "
                                 "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END"));
    EXPECT_THROW(inicializarDispositivo(db()), ErrorBaseDatos);
    EXPECT_EQ(db().leerConfig(QStringLiteral("dispositivo_id")), std::nullopt);
    db().ejecutar(QStringLiteral("DROP TRIGGER sin_serie"));
    const QString id = inicializarDispositivo(db());
    EXPECT_EQ(db().leerConfig(QStringLiteral("dispositivo_id")), id);
    EXPECT_EQ(db().leerConfig(QStringLiteral("serie")), QStringLiteral("A"));
}

TEST_F(ServiciosPrueba, FoliosConsecutivosPorSerieYDocumento) {
    ServicioFolios folios(db());
    auto venta = [&] { return folios.siguiente(DocumentoFolio::venta).aTexto(); };
    EXPECT_EQ(venta(), QStringLiteral("A-1"));
    EXPECT_EQ(venta(), QStringLiteral("A-2"));
    EXPECT_EQ(folios.siguiente(DocumentoFolio::abono).aTexto(), QStringLiteral("A-1"));
    EXPECT_EQ(venta(), QStringLiteral("A-3"));

    // A folio taken inside a failed transaction is given again.
    EXPECT_THROW(db().transaccion([&] {
        EXPECT_EQ(venta(), QStringLiteral("A-4"));
        throw ErrorEstado(QStringLiteral("la venta falló"));
    }),
                 ErrorEstado);

    // Sales A-1..A-3 exist for this till; a change of series restarts, a return continues after them.
    db().ejecutar(QStringLiteral("PRAGMA foreign_keys = OFF"));
    for (int n = 1; n <= 3; ++n) {
        db().ejecutar(
            QStringLiteral("INSERT INTO ventas (id, dispositivo_id, turno_id, usuario_id, serie, folio, "
                           "fecha, subtotal, ieps, iva, total) VALUES (?, ?, ?, ?, 'A', ?, ?, 0, 0, 0, 0)"),
            {nuevoId(), m_dispositivo, QString(36, QLatin1Char('t')), QString(36, QLatin1Char('u')), n, ahoraIso()});
    }
    db().ejecutar(QStringLiteral("PRAGMA foreign_keys = ON"));
    db().guardarConfig(QStringLiteral("serie"), QStringLiteral("B"));
    EXPECT_EQ(venta(), QStringLiteral("B-1"));
    db().guardarConfig(QStringLiteral("serie"), QStringLiteral("A"));
    EXPECT_EQ(venta(), QStringLiteral("A-4"));
    EXPECT_EQ(venta(), QStringLiteral("A-5"));
    // A series never used for a document starts at 1.
    db().guardarConfig(QStringLiteral("serie"), QStringLiteral("B"));
    EXPECT_EQ(folios.siguiente(DocumentoFolio::abono).aTexto(), QStringLiteral("B-1"));
}

// The highest folios are kept outside the database: a file put back older (a restore) goes on past them, for its own
// device and series only; the kept file is its owner's alone.
TEST_F(ServiciosPrueba, LosFoliosSiguenDespuesDeLosGuardadosFueraDeLaBase) {
    const QString archivo = m_dir.filePath(QStringLiteral("secretos/folios.json"));
    ServicioFolios folios(db());
    MarcasFolios marcas(archivo);
    // Every folio given is kept, here written at once as a restore writes it.
    const auto dar = [&](DocumentoFolio documento) {
        const QString folio = folios.siguiente(documento).aTexto();
        marcas.asegurar(db());
        return folio;
    };
    for (int n = 0; n < 3; ++n) {
        dar(DocumentoFolio::venta);
    }
    dar(DocumentoFolio::abono);
#ifndef _WIN32
    EXPECT_EQ(QFile::permissions(archivo) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::ReadOwner | QFile::WriteOwner);
#endif

    // The counters as a backup taken after A-1 holds them.
    db().ejecutar(QStringLiteral("UPDATE folios SET ultimo = 1 WHERE documento = 'venta'"));
    db().ejecutar(QStringLiteral("DELETE FROM folios WHERE documento = 'abono'"));
    MarcasFolios(archivo).continuar(db());
    EXPECT_EQ(dar(DocumentoFolio::venta), QStringLiteral("A-4"));
    EXPECT_EQ(dar(DocumentoFolio::abono), QStringLiteral("A-2"));

    // Another series has nothing kept; back in the first one, the numbers go on past what was kept for it.
    db().guardarConfig(QStringLiteral("serie"), QStringLiteral("B"));
    MarcasFolios(archivo).continuar(db());
    EXPECT_EQ(dar(DocumentoFolio::venta), QStringLiteral("B-1"));
    db().guardarConfig(QStringLiteral("serie"), QStringLiteral("A"));
    MarcasFolios(archivo).continuar(db());
    EXPECT_EQ(dar(DocumentoFolio::venta), QStringLiteral("A-5"));
    EXPECT_EQ(MarcasFolios(archivo).marca(m_dispositivo, DocumentoFolio::venta, QStringLiteral("A")), 5);
    EXPECT_EQ(MarcasFolios(archivo).marca(m_dispositivo, DocumentoFolio::venta, QStringLiteral("B")), 1);
    // Another till's numbers are not this one's.
    EXPECT_EQ(MarcasFolios(archivo).marca(nuevoId(), DocumentoFolio::venta, QStringLiteral("A")), 0);
    // A counter already past the kept number is left alone.
    db().ejecutar(QStringLiteral("UPDATE folios SET ultimo = 9 WHERE documento = 'venta'"));
    MarcasFolios(archivo).continuar(db());
    EXPECT_EQ(folios.siguiente(DocumentoFolio::venta).aTexto(), QStringLiteral("A-10"));
    EXPECT_FALSE(QFileInfo::exists(archivo + QStringLiteral(".dañado")));
}

// A kept file whose content cannot be what this till wrote (a number that wraps the counter, one below 1 or past what
// a folio holds, one that is not whole, text that is no list of numbers) is set aside under a name not used yet,
// never over one set aside before, with a sentence that says so; the till goes on from its database's counters, and
// after the next start too, where the huge number made every sale clash with the one before.
TEST_F(ServiciosPrueba, UnArchivoDeFoliosImposibleQuedaAparteYLaCajaSigueConSuBase) {
    const QString archivo = m_dir.filePath(QStringLiteral("secretos/folios.json"));
    const QString clave = m_dispositivo + QStringLiteral("/venta/A");
    const QList<QByteArray> valores{"9223372036854775807",
                                    "9223372036854775806",
                                    "18446744073709551615",
                                    "1000000000000",
                                    "-4",
                                    "0",
                                    "3.5",
                                    "7.0",
                                    "1e3",
                                    "\"8\"",
                                    "true",
                                    "null"};
    QList<QByteArray> contenidos;
    for (const auto& v : valores) {
        contenidos << "{\"" + clave.toUtf8() + "\": " + v + "}";
    }
    contenidos << "{roto"
               << ""
               << "[5]";
    ServicioFolios folios(db());
    folios.siguiente(DocumentoFolio::venta);
    folios.siguiente(DocumentoFolio::venta);
    QDir().mkpath(QFileInfo(archivo).absolutePath());
    int apartados = 0;
    for (const auto& contenido : contenidos) {
        SCOPED_TRACE(contenido.toStdString());
        {
            QFile f(archivo);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(contenido);
        }
        // Two starts: each goes on from the database's own counter.
        for (int inicio = 0; inicio < 2; ++inicio) {
            const qint64 ultimo = db().folios().unica(igual(FoliosTable::c::documento, QStringLiteral("venta"))).ultimo;
            MarcasFolios marcas(archivo);
            marcas.continuar(db());
            EXPECT_EQ(folios.siguiente(DocumentoFolio::venta).numero, ultimo + 1);
            marcas.asegurar(db());
            EXPECT_EQ(marcas.marca(m_dispositivo, DocumentoFolio::venta, QStringLiteral("A")), ultimo + 1);
            EXPECT_EQ(marcas.archivoApartado().has_value(), inicio == 0);
        }
        ++apartados;
        const QString aparte =
            archivo + QStringLiteral(".dañado") + (apartados == 1 ? QString() : QStringLiteral("-%1").arg(apartados));
        QFile f(aparte);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << aparte.toStdString();
        EXPECT_EQ(f.readAll(), contenido);
    }
    // The first one set aside is still the first content.
    QFile primero(archivo + QStringLiteral(".dañado"));
    ASSERT_TRUE(primero.open(QIODevice::ReadOnly));
    EXPECT_EQ(primero.readAll(), contenidos.first());

    {
        QFile f(archivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"" + clave.toUtf8() + "\": -1}");
    }
    MarcasFolios marcas(archivo);
    marcas.continuar(db());
    const QString aparte = archivo + QStringLiteral(".dañado-%1").arg(apartados + 1);
    EXPECT_EQ(marcas.archivoApartado(),
              QStringLiteral("El archivo con el último folio de la caja (") + QDir::toNativeSeparators(archivo) +
                  QStringLiteral(") tenía un número que esta caja no pudo dar: quedó aparte como ") +
                  QDir::toNativeSeparators(aparte) +
                  QStringLiteral(", y la caja sigue con los folios de su base de datos."));
}

// The file is written by a thread of its own: handing it a folio returns at once, and a write that fails reaches
// the owner from that thread (a sentence naming the file and why) and is tried again until it goes through, with
// the newest numbers; a write that must be on the disk before it returns fails with the same sentence.
TEST_F(ServiciosPrueba, LasMarcasSeEscribenAparteYUnaEscrituraFallidaSeAvisaYSeReintenta) {
    const QString archivo = m_dir.filePath(QStringLiteral("secretos/folios.json"));
    // A folder where the file goes: it cannot be written.
    ASSERT_TRUE(QDir().mkpath(archivo + QStringLiteral("/estorbo")));
    ServicioFolios folios(db());
    MarcasFolios marcas(archivo, std::chrono::milliseconds(20));
    std::mutex mutex;
    std::vector<std::thread::id> hilos;
    marcas.alCambiar([&] {
        std::lock_guard bloqueo(mutex);
        hilos.push_back(std::this_thread::get_id());
    });
    const auto avisos = [&] {
        std::lock_guard bloqueo(mutex);
        return hilos.size();
    };
    const auto esperar = [](auto condicion) {
        for (int i = 0; i < 2000 && !condicion(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return condicion();
    };

    folios.siguiente(DocumentoFolio::venta);
    marcas.anotar(db());
    ASSERT_TRUE(esperar([&] { return marcas.errorEscritura().has_value(); }));
    const QString mensaje = QStringLiteral("No se pudo guardar el último folio de la caja: ") +
                            QDir::toNativeSeparators(archivo) + QStringLiteral(" es una carpeta, no un archivo.");
    EXPECT_EQ(marcas.errorEscritura(), mensaje);
    EXPECT_EQ(avisos(), 1U);
    {
        std::lock_guard bloqueo(mutex);
        EXPECT_NE(hilos.front(), std::this_thread::get_id());
    }
    folios.siguiente(DocumentoFolio::venta);
    esperarError<ErrorEstado>([&] { marcas.asegurar(db()); }, mensaje);
    // Still failing: the owner is not told again.
    EXPECT_EQ(avisos(), 1U);

    // Once the folder is gone the next try writes the newest number, with nobody selling meanwhile.
    ASSERT_TRUE(QDir(archivo).removeRecursively());
    ASSERT_TRUE(esperar([&] { return !marcas.errorEscritura().has_value(); }));
    EXPECT_EQ(avisos(), 2U);
    EXPECT_EQ(MarcasFolios(archivo).marca(m_dispositivo, DocumentoFolio::venta, QStringLiteral("A")), 2);
}

TEST_F(BaseTemporal, FoliosYEventosSinDispositivoFallan) {
    ServicioFolios folios(db());
    try {
        folios.siguiente(DocumentoFolio::venta);
        FAIL();
    } catch (const ErrorEstado& e) {
        EXPECT_EQ(e.mensaje(), QStringLiteral("El dispositivo no tiene serie: llama a inicializarDispositivo()"));
    }
    try {
        registrarEvento(db(), AccionBitacora::inicioSesion, relojDelSistema(), std::nullopt);
        FAIL();
    } catch (const ErrorEstado& e) {
        EXPECT_EQ(e.mensaje(), QStringLiteral("El dispositivo no está inicializado"));
    }
}

TEST_F(ServiciosPrueba, EventoConSuEntradaDeBandeja) {
    registrarEvento(db(), AccionBitacora::pinFallido, m_reloj.ahora(), std::nullopt);
    const auto evento = db().bitacora().unica({});
    EXPECT_EQ(evento.accion, QStringLiteral("pin_fallido"));
    EXPECT_EQ(evento.dispositivoId, m_dispositivo);
    EXPECT_EQ(evento.usuarioId, std::nullopt);
    EXPECT_EQ(evento.detalle, std::nullopt);
    EXPECT_EQ(evento.referenciaId, std::nullopt);
    EXPECT_EQ(evento.fecha, QStringLiteral("2026-12-14T16:00:00.000Z"));
    const auto salida = db().bandejaSalida().unica({});
    EXPECT_EQ(salida.tabla, QStringLiteral("bitacora"));
    EXPECT_EQ(salida.registroId, evento.id);
    EXPECT_EQ(salida.creadoEn, evento.fecha);
    EXPECT_EQ(salida.enviadoEn, std::nullopt);
}
