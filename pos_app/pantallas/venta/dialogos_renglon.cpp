/*
 * Asks the cashier for a price, a free-price line, a discount or a percentage, each in its own
 * non-blocking dialog. Every function opens its dialog and returns at once, before there is an
 * answer. A shared holder that starts empty carries the result: the accept handler fills it, and
 * the handler of the dialog's end passes it to the callback. Cancelling leaves the holder
 * untouched, so the callback then gets none.
 */
#include "pantallas/venta/dialogos_renglon.h"

#include "dominio/dinero.h"
#include "pantallas/venta/dialogo_venta.h"
#include "pantallas/venta/piezas_venta.h"
#include "servicios/ventas.h"
#include "widgets/campos.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace pos::app {

namespace {

// "Cancelar" and the dialog's action, which does what Enter in any of `campos` does.
void botones(DialogoVenta* dialogo, const QString& nombre, const QString& texto, std::function<void()> aceptar,
             std::initializer_list<QLineEdit*> campos) {
    // Rejecting also ends in finished, so a cancelled dialog still reaches the callback, with the
    // holder empty.
    QObject::connect(dialogo->boton(QStringLiteral("cancelar"), QStringLiteral("Cancelar"), false),
                     &QPushButton::clicked, dialogo, &QDialog::reject);
    QObject::connect(dialogo->boton(nombre, texto, true), &QPushButton::clicked, dialogo, aceptar);
    // The dialog's buttons ignore Enter, so a field left out of `campos` would not submit the
    // dialog.
    for (QLineEdit* campo : campos) {
        QObject::connect(campo, &QLineEdit::returnPressed, dialogo, aceptar);
    }
}

// Hands the dialog's answer on once it has closed, while `desde` lives.
template <class T>
void alCerrar(DialogoVenta* dialogo, QWidget* desde, std::shared_ptr<T> respuesta, std::function<void(T)> alTerminar) {
    // finished is emitted after accept and reject alike. With `desde` as context, Qt drops the
    // connection when that widget is destroyed, so the callback cannot run for a screen that is
    // gone.
    QObject::connect(dialogo, &QDialog::finished, desde,
                     [respuesta, alTerminar = std::move(alTerminar)] { alTerminar(*respuesta); });
}

} // namespace

void pedirPrecio(QWidget* desde, const QString& producto, const QString& unidad,
                 std::function<void(std::optional<qint64>)> alTerminar) {
    auto* dialogo = new DialogoVenta(desde, QStringLiteral("dialogoSinPrecio"), QStringLiteral("Producto sin precio"));
    auto* nombre = etiqueta(QStringLiteral("producto"), producto);
    nombre->setWordWrap(true);
    // With the unit "kg" the label reads "Precio por kg con impuestos"; only "pieza" gets the
    // other wording.
    const QString texto = unidad == QStringLiteral("pieza")
                              ? QStringLiteral("Precio al público con impuestos")
                              : QStringLiteral("Precio por ") + unidad + QStringLiteral(" con impuestos");
    auto* precio = new CampoDinero(QStringLiteral("precio"), texto);
    dialogo->contenido()->addWidget(nombre);
    dialogo->contenido()->addWidget(precio);
    auto monto = std::make_shared<std::optional<qint64>>();
    // Everything is captured by value because this function returns while the dialog is still
    // open.
    const auto aceptar = [dialogo, precio, monto] {
        // Only an amount above 0 closes the dialog; anything else leaves it open as it is.
        const auto centavos = precio->centavos();
        // Text that is not an amount gives an empty optional, so it is tested before it is
        // dereferenced.
        if (centavos && *centavos > 0) {
            *monto = centavos;
            // accept() emits finished before it returns, so the holder must be filled first or the
            // callback would read none.
            dialogo->accept();
        }
    };
    botones(dialogo, QStringLiteral("guardar"), QStringLiteral("Guardar y agregar"), aceptar, {precio->edicion()});
    alCerrar(dialogo, desde, monto, std::move(alTerminar));
    dialogo->abrir(precio->edicion());
}

// The concept never blocks the answer: left blank, it arrives as an empty string beside the
// amount.
void pedirPrecioLibre(QWidget* desde, const QString& titulo,
                      std::function<void(std::optional<std::pair<qint64, QString>>)> alTerminar) {
    auto* dialogo = new DialogoVenta(desde, QStringLiteral("dialogoPrecioLibre"), titulo);
    auto* importe = new CampoDinero(QStringLiteral("importe"), QStringLiteral("Importe con impuestos"));
    auto* concepto = new Campo(QStringLiteral("concepto"), QStringLiteral("Concepto (opcional, sale en el ticket)"));
    limitarAColumna<db::VentaLineasTable>(concepto, "descripcion");
    dialogo->contenido()->addWidget(importe);
    dialogo->contenido()->addWidget(concepto);
    auto resultado = std::make_shared<std::optional<std::pair<qint64, QString>>>();
    const auto aceptar = [dialogo, importe, concepto, resultado] {
        const auto centavos = importe->centavos();
        // The range is tested first so that an amount too large gets its own message, whatever
        // centavos() returns for it.
        if (importe->pasaDelMaximo()) {
            importe->ponerError(mensajeImporteFueraDeRango());
            return;
        }
        // A zero and a text that is not an amount share this message; 1 centavo is the smallest
        // amount that passes.
        if (!centavos || *centavos < 1) {
            importe->ponerError(QStringLiteral("Escribe el importe"));
            return;
        }
        *resultado = std::make_pair(*centavos, concepto->texto().trimmed());
        dialogo->accept();
    };
    botones(dialogo, QStringLiteral("agregar"), QStringLiteral("Agregar"), aceptar,
            {importe->edicion(), concepto->edicion()});
    alCerrar(dialogo, desde, resultado, std::move(alTerminar));
    dialogo->abrir(importe->edicion());
}

// Nothing typed is refused here, so the callback must handle both an unreadable text and an amount
// that does not suit the line.
void pedirDescuento(QWidget* desde, const QString& renglon,
                    std::function<void(std::optional<std::optional<qint64>>)> alTerminar) {
    auto* dialogo =
        new DialogoVenta(desde, QStringLiteral("dialogoDescuento"), QStringLiteral("Descuento a ") + renglon);
    auto* monto = new CampoDinero(QStringLiteral("monto"), QStringLiteral("Monto del descuento"));
    dialogo->contenido()->addWidget(monto);
    // "Aplicar" closes the dialog with what was typed: none when it is not an amount.
    auto aplicado = std::make_shared<std::optional<std::optional<qint64>>>();
    // The assignment always fills the outer optional. An amount of 500 centavos arrives as 500
    // inside it, unreadable text as a filled outer with none inside, and only cancelling leaves
    // the outer one empty.
    const auto aplicar = [dialogo, monto, aplicado] {
        *aplicado = monto->centavos();
        dialogo->accept();
    };
    botones(dialogo, QStringLiteral("aplicar"), QStringLiteral("Aplicar"), aplicar, {monto->edicion()});
    alCerrar(dialogo, desde, aplicado, std::move(alTerminar));
    dialogo->abrir(monto->edicion());
}

// One optional is enough here, unlike in pedirDescuento: unreadable text cannot close the dialog,
// so none can only mean that it was cancelled.
void pedirPorcentaje(QWidget* desde, std::function<void(std::optional<Porcentaje>)> alTerminar) {
    auto* dialogo =
        new DialogoVenta(desde, QStringLiteral("dialogoDescuentoGeneral"), QStringLiteral("Descuento a toda la venta"));
    auto* campo = new Campo(QStringLiteral("porcentaje"), QStringLiteral("Porcentaje"));
    campo->edicion()->ponerSufijo(QStringLiteral("%"));
    dialogo->contenido()->addWidget(campo);
    auto porcentaje = std::make_shared<std::optional<Porcentaje>>();
    const auto aplicar = [dialogo, campo, porcentaje] {
        // Only a number from 0 to 100 closes the dialog; anything else leaves it open as it is.
        if (auto p = leerPorcentaje(campo->texto())) {
            *porcentaje = p;
            dialogo->accept();
        }
    };
    botones(dialogo, QStringLiteral("aplicar"), QStringLiteral("Aplicar"), aplicar, {campo->edicion()});
    alCerrar(dialogo, desde, porcentaje, std::move(alTerminar));
    dialogo->abrir(campo->edicion());
}

} // namespace pos::app
