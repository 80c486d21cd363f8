/*
 * Gets a product's photo from the user: a panel at the bottom of the window offers the choices,
 * and its result code decides what follows. Choosing an image goes on to the platform's file
 * picker and then to a job that reads and shrinks the file, whose bytes end in the future.
 * Removing the photo calls alQuitar and, like a cancel, gives none. A file that cannot be read
 * fails the future instead.
 */
#include "dialogos/foto_producto.h"

#include "dominio/errores.h"
#include "estado/estado.h"
#include "estado/servicios.h"
#include "widgets/estilo.h"
#include "widgets/iconos.h"
#include "widgets/reduccion_foto.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pos::app {

namespace {

// The values start at 1 because closing the panel without a choice gives QDialog::Rejected, which
// is 0.
enum EleccionFoto { kElegir = 1, kQuitar = 2 };

// The panel of the photo picker: a strip along the bottom of the window with one row for each choice. A click
// outside it closes it with no choice.
class PanelFoto : public QDialog {
public:
    PanelFoto(QWidget* ventana, bool tieneFoto) : QDialog(ventana, Qt::Popup | Qt::FramelessWindowHint) {
        setObjectName(QStringLiteral("panelFoto"));
        setAttribute(Qt::WA_DeleteOnClose);
        // A frameless strip: a line along its edges sets it apart from the window under it.
        setStyleSheet(QStringLiteral("#panelFoto { border: 1px solid palette(mid); }"));
        auto* capa = new QVBoxLayout(this);
        capa->setContentsMargins(8, 12, 8, 12);
        capa->setSpacing(2);
        const QColor color = colorTextoSecundario(palette());
        agregar(capa, QStringLiteral("elegirImagen"), QStringLiteral("Elegir imagen"), icono(Icono::galeria, color),
                kElegir);
        if (tieneFoto) {
            agregar(capa, QStringLiteral("quitarFoto"), QStringLiteral("Quitar foto"), icono(Icono::borrar, color),
                    kQuitar);
        }
        const QRect zona = ventana ? ventana->geometry() : QRect(0, 0, 480, 360);
        const int ancho = std::min(zona.width(), 640);
        // The rows are in place by now, so this gives height() the value that the next line uses
        // to set the strip against the bottom edge.
        adjustSize();
        // Centred and at most 640 wide: a window 1000 wide at x = 100 gives a strip at 100 + (1000
        // - 640) / 2 = 280. QRect::bottom() is one less than y plus the height, hence the + 1 that
        // makes both lower edges meet.
        setGeometry(zona.x() + (zona.width() - ancho) / 2, zona.bottom() + 1 - height(), ancho, height());
    }

private:
    void agregar(QVBoxLayout* capa, const QString& nombre, const QString& texto, const QIcon& icono, int eleccion) {
        auto* boton = new QPushButton(icono, texto, this);
        boton->setObjectName(nombre);
        boton->setFlat(true);
        boton->setIconSize(QSize(24, 24));
        boton->setMinimumHeight(48);
        boton->setStyleSheet(QStringLiteral("text-align: left; padding-left: 16px;"));
        // done() closes the panel with the choice as its result, and the finished signal carries
        // that number to obtenerFoto().
        connect(boton, &QPushButton::clicked, this, [this, eleccion] { done(eleccion); });
        capa->addWidget(boton);
    }
};

// The file's bytes; a file that is gone or cannot be read is told in Spanish by its name (the system's own text
// is English).
QByteArray leerArchivo(const QString& ruta) {
    const QFileInfo info(ruta);
    if (!info.exists()) {
        throw ErrorArgumento(QStringLiteral("El archivo ") + info.fileName() + QStringLiteral(" ya no existe"));
    }
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::ReadOnly)) {
        throw ErrorArgumento(QStringLiteral("No se pudo leer el archivo ") + info.fileName());
    }
    return archivo.readAll();
}

} // namespace

QFuture<std::optional<QByteArray>> obtenerFoto(QWidget* padre, EstadoApp& estado, std::function<void()> alQuitar,
                                               bool tieneFoto) {
    using Respuesta = std::optional<QByteArray>;
    auto promesa = nuevaPromesa<Respuesta>();
    auto* panel = new PanelFoto(padre ? padre->window() : nullptr, tieneFoto);
    // The context is estado and not the panel, which deletes itself on closing, while the work
    // started here goes on after that.
    QObject::connect(panel, &QDialog::finished, &estado, [promesa, &estado, alQuitar](int eleccion) {
        // Removing and cancelling both give none, so the caller can tell a removal only by
        // alQuitar, which runs before the promise is fulfilled.
        if (eleccion == kQuitar) {
            if (alQuitar) {
                alQuitar();
            }
            cumplir(*promesa, Respuesta());
            return;
        }
        // Covers the panel closed without a choice: the promise must still end, or the caller
        // would wait on it for good.
        if (eleccion != kElegir) {
            cumplir(*promesa, Respuesta());
            return;
        }
        const QList<GrupoTipos> tipos{{QStringLiteral("Imágenes"),
                                       {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                        QStringLiteral("gif"), QStringLiteral("bmp")}}};
        estado.plataforma().elegirArchivo(
            QStringLiteral("Elegir imagen"), QString(), tipos, [promesa, &estado](std::optional<QString> ruta) {
                if (!ruta) {
                    cumplir(*promesa, Respuesta());
                    return;
                }
                // Reading and shrinking never hold the screen.
                auto reducida = estado.enTrabajador([ruta = *ruta] { return reducirFoto(leerArchivo(ruta)); });
                entregar(
                    reducida, &estado, [promesa](QByteArray bytes) { cumplir(*promesa, Respuesta(std::move(bytes))); },
                    [promesa](std::exception_ptr error) { rechazar(*promesa, error); });
            });
    });
    panel->open();
    return promesa->future();
}

} // namespace pos::app
