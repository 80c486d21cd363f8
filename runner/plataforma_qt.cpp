/*
 * Implements the platform table as plain C callbacks over Qt, turning UTF-8 C strings into Qt
 * values and Qt results into integers or a later callback. The two choosers configure a dialog on
 * the heap and share one function that shows it and reports the choice. Web addresses pass a
 * scheme and host check before the desktop opens them, while sharing builds a mail address and
 * opens it directly. The window put in the table comes back as the context of each call and
 * becomes the parent of the dialogs.
 */
#include "plataforma_qt.h"

#include "sistema.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QStringList>

namespace quorvel::runner {

namespace {

QString texto(const char* t) {
    return t ? QString::fromUtf8(t) : QString();
}

// Opens the dialog without a loop of its own and answers once, when it closes.
void abrirDialogo(QFileDialog* dialogo, QuorvelAlElegir alElegir, void* datos) {
    dialogo->setAttribute(Qt::WA_DeleteOnClose);
    dialogo->setWindowModality(Qt::WindowModal);
    QObject::connect(dialogo, &QFileDialog::finished, dialogo, [dialogo, alElegir, datos](int resultado) {
        // Read here because the dialog deletes itself once closed.
        const QStringList elegidos = dialogo->selectedFiles();
        if (resultado == QDialog::Accepted && !elegidos.isEmpty()) {
            // These bytes last only until the callback returns, so a receiver that keeps the path
            // must copy it.
            const QByteArray ruta = QDir::toNativeSeparators(elegidos.first()).toUtf8();
            alElegir(datos, ruta.constData());
        } else {
            alElegir(datos, nullptr);
        }
    });
    dialogo->open();
}

void elegirArchivo(void* contexto, const char* titulo, const char* carpetaInicial, const QuorvelGrupoTipos* grupos,
                   int cuantos, QuorvelAlElegir alElegir, void* datos) {
    auto* dialogo = new QFileDialog(static_cast<QWidget*>(contexto), texto(titulo), texto(carpetaInicial),
                                    filtroDeTipos(grupos, cuantos));
    dialogo->setFileMode(QFileDialog::ExistingFile);
    dialogo->setAcceptMode(QFileDialog::AcceptOpen);
    abrirDialogo(dialogo, alElegir, datos);
}

void elegirCarpeta(void* contexto, const char* titulo, const char* carpetaInicial, const char* textoBoton,
                   QuorvelAlElegir alElegir, void* datos) {
    auto* dialogo = new QFileDialog(static_cast<QWidget*>(contexto), texto(titulo), texto(carpetaInicial));
    dialogo->setFileMode(QFileDialog::Directory);
    dialogo->setOption(QFileDialog::ShowDirsOnly);
    if (textoBoton && *textoBoton) {
        dialogo->setLabelText(QFileDialog::Accept, texto(textoBoton));
    }
    abrirDialogo(dialogo, alElegir, datos);
}

int abrirUrl(void*, const char* url) {
    const QUrl u(texto(url), QUrl::StrictMode);
    return urlPermitida(u) && QDesktopServices::openUrl(u) ? 1 : 0;
}

int compartir(void*, const char* cuerpo, const char* asunto) {
    const QString a = texto(asunto);
    // Skips urlPermitida, which would refuse the mailto scheme.
    return QDesktopServices::openUrl(urlCorreo(texto(cuerpo), asunto ? &a : nullptr)) ? 1 : 0;
}

int iniciar(void*, const char* programa, const char* const* argumentos, int cuantos) {
    if (!programa || !*programa) {
        return 0;
    }
    QStringList lista;
    // A null list or a count of zero starts the program without arguments.
    for (int i = 0; argumentos && i < cuantos; ++i) {
        lista << texto(argumentos[i]);
    }
    return quorvel::runner::iniciarPrograma(texto(programa), lista);
}

} // namespace

bool urlPermitida(const QUrl& url) {
    const QString esquema = url.scheme().toLower();
    return url.isValid() && (esquema == QStringLiteral("http") || esquema == QStringLiteral("https")) &&
           !url.host().isEmpty();
}

QUrl urlCorreo(const QString& cuerpo, const QString* asunto) {
    // Mail programs expect CR LF between the lines of a body.
    QString lineas = cuerpo;
    // Going through a bare LF first keeps existing CR LF pairs from gaining a second CR:
    // "a\r\nb\nc" becomes "a\nb\nc", then "a\r\nb\r\nc".
    lineas.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    QByteArray direccion("mailto:?");
    if (asunto) {
        // Encoding turns an "&" in the text into "%26", so it cannot end the field early. An empty
        // subject still writes "subject=&"; only a null one leaves the field out.
        direccion += "subject=" + QUrl::toPercentEncoding(*asunto) + '&';
    }
    direccion += "body=" + QUrl::toPercentEncoding(lineas);
    return QUrl::fromEncoded(direccion, QUrl::StrictMode);
}

QString filtroDeTipos(const QuorvelGrupoTipos* grupos, int cuantos) {
    QStringList lineas;
    for (int i = 0; grupos && i < cuantos; ++i) {
        QStringList patrones;
        for (int j = 0; j < grupos[i].cuantas; ++j) {
            patrones << QStringLiteral("*.") + texto(grupos[i].extensiones[j]);
        }
        // Both values go into a single arg call, so a "%2" inside a label is not taken for a
        // placeholder.
        lineas << QStringLiteral("%1 (%2)").arg(texto(grupos[i].etiqueta), patrones.join(QLatin1Char(' ')));
    }
    return lineas.join(QStringLiteral(";;"));
}

QuorvelPlataforma plataformaQt(QWidget* ventana) {
    QuorvelPlataforma p{};
    // Stored as a QWidget pointer, the same type the choosers cast it back to; the table does not
    // own the window.
    p.contexto = ventana;
    p.elegirArchivo = &elegirArchivo;
    p.elegirCarpeta = &elegirCarpeta;
    p.abrirUrl = &abrirUrl;
    p.compartir = &compartir;
    p.iniciarPrograma = &iniciar;
    return p;
}

} // namespace quorvel::runner
