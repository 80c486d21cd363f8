/*
 * Asks for the counted stock of one product and answers with a quantity in thousandths, or with
 * nothing if the dialog is cancelled. The dialog shows the figure the system holds, checks the
 * typed one when the person confirms, and stays open until it is valid. It changes no stock
 * itself: the count is kept in the dialog and passed to the caller's callback when the dialog
 * finishes.
 */
#include "pantallas/inventario/dialogo_conteo.h"

#include "dominio/dinero.h"
#include "widgets/campos.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos::app {

DialogoConteo::DialogoConteo(const QString& nombre, const QString& unidad, qint64 existencia, QWidget* padre)
    : DialogoCatalogo(padre, QStringLiteral("dialogoConteo"), QStringLiteral("Conteo físico"), 380),
      m_campo(
          new Campo(QStringLiteral("contada"), QStringLiteral("Existencia contada (") + unidad + QLatin1Char(')'))) {
    enterAvanzaHastaElUltimo(this);
    auto* producto = new QLabel(nombre);
    producto->setObjectName(QStringLiteral("nombre"));
    producto->setWordWrap(true);
    producto->setFont(fuenteEscalada(producto, 1.05, true));
    auto* enSistema =
        new QLabel(QStringLiteral("En sistema: ") + formatearCantidad(existencia) + QLatin1Char(' ') + unidad);
    enSistema->setObjectName(QStringLiteral("enSistema"));
    enSistema->setWordWrap(true);
    m_campo->ponerTexto(formatearCantidad(existencia));
    m_campo->edicion()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The current figure is selected, so the first key typed replaces it, while confirming at once
    // returns the same quantity.
    m_campo->edicion()->selectAll();
    contenido()->addWidget(producto);
    contenido()->addWidget(enSistema);
    contenido()->addWidget(m_campo);
    contenido()->addStretch(1);
    connect(agregarBoton(QStringLiteral("cancelar"), QStringLiteral("Cancelar"), false), &QPushButton::clicked, this,
            &QDialog::reject);
    // The default button: Enter in the field adjusts too.
    auto* boton = agregarBoton(QStringLiteral("ajustar"), QStringLiteral("Ajustar"), true);
    hacerBotonPrincipal(boton);
    connect(boton, &QPushButton::clicked, this, [this] { ajustar(); });
    m_campo->edicion()->setFocus();
}

void DialogoConteo::ajustar() {
    // A count that does not read as a quantity of 0 or more (a sign, letters, a decimal comma, four decimals) leaves
    // the dialog open, saying why under the field, for the user to correct or cancel.
    const auto cantidad = cantidadAMilesimas(m_campo->texto());
    // An empty result means the text could not be read, and a value below 0 was read but is
    // refused; each has its own message. Zero is a valid count, and "3.5" gives 3500.
    if (!cantidad || *cantidad < 0) {
        m_campo->ponerError(cantidad ? QStringLiteral("La existencia contada no puede ser negativa")
                                     : QStringLiteral("Escribe la cantidad contada con punto decimal y hasta tres "
                                                      "decimales, por ejemplo 3.5"));
        m_campo->edicion()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Stored before accept(), because accept() emits finished and the listener set in pedirConteo
    // reads the count right then.
    m_contada = cantidad;
    accept();
}

// Returns at once with the dialog open; the answer comes later through alTerminar, which is called
// without a check and so must not be empty. Accepting and cancelling both emit finished, so the
// callback hears either outcome.
DialogoConteo* pedirConteo(QWidget* desde, const QString& nombre, const QString& unidad, qint64 existencia,
                           std::function<void(std::optional<qint64>)> alTerminar) {
    auto* dialogo = new DialogoConteo(nombre, unidad, existencia, desde);
    QObject::connect(dialogo, &QDialog::finished, dialogo,
                     [dialogo, alTerminar = std::move(alTerminar)] { alTerminar(dialogo->contada()); });
    dialogo->open();
    return dialogo;
}

} // namespace pos::app
