#pragma once

#include "proceso_servidor.h"

#include "db/conexion.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The real store server, quorvel_servidor, over a data folder of its own on 127.0.0.1, its store made with `crear`:
// over https with its own certificate (the program's default) or plain http (--sin-tls). `codigo` asks the program
// for a new link code, as the shopkeeper does at the server's computer.
class ServidorReal {
public:
    // On `puerto` (0: a free one).
    explicit ServidorReal(bool tls = false, int puerto = 0)
        : m_tls(tls),
          m_proceso(tls ? QStringList{QStringLiteral("--datos"), m_dir.path()}
                        : QStringList{QStringLiteral("--datos"), m_dir.path(), QStringLiteral("--sin-tls")}) {
        instalarTienda({QStringLiteral("--datos"), m_dir.path()});
        m_puerto = m_proceso.iniciar(puerto);
    }

    int puerto() const { return m_puerto; }
    // "127.0.0.1:<port>", as a shopkeeper types it.
    QString direccion() const { return QStringLiteral("127.0.0.1:%1").arg(m_puerto); }
    // The address with its scheme and the final "/".
    QString base() const {
        return QStringLiteral("%1://127.0.0.1:%2/")
            .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(m_puerto);
    }

    // A new link code; the certificate's fingerprint that the program prints with it is kept in huella().
    QString codigo() {
        QProcess p;
        p.start(QStringLiteral(QUORVEL_SERVIDOR), {QStringLiteral("codigo"), QStringLiteral("--datos"), m_dir.path()});
        p.waitForFinished(20000);
        const QString salida = QString::fromUtf8(p.readAllStandardOutput());
        m_huella = QRegularExpression(QStringLiteral("Huella del certificado \\(SHA-256\\): ([0-9A-F:]+)"))
                       .match(salida)
                       .captured(1);
        const QString codigo =
            QRegularExpression(QStringLiteral("Código de vinculación: (\\w+)")).match(salida).captured(1);
        m_direcciones.clear();
        auto direcciones = QRegularExpression(QStringLiteral("Dirección del servidor: (\\S+)\n")).globalMatch(salida);
        while (direcciones.hasNext()) {
            m_direcciones << direcciones.next().captured(1);
        }
        EXPECT_FALSE(codigo.isEmpty()) << salida.toStdString();
        return codigo;
    }
    const QString& huella() const { return m_huella; }

    // Shuts out the till of that series with `quitar-caja`, as the technician does.
    void quitarCaja(const QString& serie) {
        QProcess p;
        p.start(QStringLiteral(QUORVEL_SERVIDOR),
                {QStringLiteral("quitar-caja"), serie, QStringLiteral("--datos"), m_dir.path()});
        p.waitForFinished(20000);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    // Stops the server; its data stays.
    void detener() { m_proceso.detener(); }
    // Starts it on `puerto`, where another server, stopped, answered: another store at that address.
    void iniciarEn(int puerto) {
        m_puerto = m_proceso.iniciar(puerto);
        ASSERT_EQ(m_puerto, puerto);
    }
    // Stops the server, copies its folder aside (a backup as a technician makes one) and starts it again on its port.
    void respaldar() {
        m_proceso.detener();
        copiarArchivos(m_dir.path(), m_respaldo.path());
        m_puerto = m_proceso.iniciar(m_puerto);
    }
    // Stops the server, puts that backup back in place of its folder and starts it again on its port.
    void restaurar() {
        m_proceso.detener();
        vaciarCarpeta();
        copiarArchivos(m_respaldo.path(), m_dir.path());
        m_puerto = m_proceso.iniciar(m_puerto);
    }
    // Stops the server, empties its folder and makes a new store there with `crear` (a new installation: a new store,
    // key and certificate), and starts it again on its port.
    void reinstalar() {
        m_proceso.detener();
        vaciarCarpeta();
        instalarTienda({QStringLiteral("--datos"), m_dir.path()});
        m_puerto = m_proceso.iniciar(m_puerto);
    }
    // The ids of the sales its store holds, read from its file beside the running server.
    QStringList ventas() const {
        pos::db::Conexion c(QDir(m_dir.path()).filePath(QStringLiteral("servidor.sqlite")),
                            pos::db::ModoApertura::soloLectura);
        QStringList r;
        for (const auto& f :
             c.consultar(QStringLiteral("SELECT id FROM registros WHERE tabla = 'ventas' ORDER BY id"))) {
            r << f.valor(0).aTexto();
        }
        return r;
    }
    // The addresses that `codigo` printed for the tills, as it printed them.
    const QStringList& direccionesImpresas() const { return m_direcciones; }

private:
    void vaciarCarpeta() {
        for (const QString& nombre : QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden)) {
            QFile::remove(QDir(m_dir.path()).filePath(nombre));
        }
    }
    static void copiarArchivos(const QString& desde, const QString& hacia) {
        for (const QString& nombre : QDir(desde).entryList(QDir::Files | QDir::Hidden)) {
            QFile::remove(QDir(hacia).filePath(nombre));
            ASSERT_TRUE(QFile::copy(QDir(desde).filePath(nombre), QDir(hacia).filePath(nombre)))
                << nombre.toStdString();
        }
    }

    QTemporaryDir m_dir;
    QTemporaryDir m_respaldo;
    bool m_tls;
    ProcesoServidor m_proceso;
    int m_puerto = 0;
    QString m_huella;
    QStringList m_direcciones;
};
