#include "servicios/fixture_servicios.h"

#include "servicios/bandeja.h"
#include "servicios/bitacora.h"
#include "servicios/folios.h"

#include <QFile>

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
// device and series only; the kept file is its owner's alone, and an unreadable one keeps nothing.
TEST_F(ServiciosPrueba, LosFoliosSiguenDespuesDeLosGuardadosFueraDeLaBase) {
    const QString archivo = m_dir.filePath(QStringLiteral("secretos/folios.json"));
    ServicioFolios folios(db());
    MarcasFolios marcas(archivo);
    // Every folio given is noted, as the till notes it after each commit.
    const auto dar = [&](DocumentoFolio documento) {
        const QString folio = folios.siguiente(documento).aTexto();
        marcas.anotar(db());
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
    const auto comoRespaldo = [&] {
        db().ejecutar(QStringLiteral("UPDATE folios SET ultimo = 1 WHERE documento = 'venta'"));
        db().ejecutar(QStringLiteral("DELETE FROM folios WHERE documento = 'abono'"));
    };
    comoRespaldo();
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

    // An unreadable file keeps nothing, and the next note writes it anew.
    {
        QFile f(archivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{roto");
    }
    comoRespaldo();
    MarcasFolios(archivo).continuar(db());
    EXPECT_EQ(folios.siguiente(DocumentoFolio::venta).aTexto(), QStringLiteral("A-2"));
    MarcasFolios(archivo).anotar(db());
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
