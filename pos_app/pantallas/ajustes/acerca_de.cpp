/*
 * Builds the "Acerca de" dialog and holds the table of components and licences that it shows. The
 * constructor turns the table into one text label that starts hidden, and the "Licencias" button
 * reveals it. mostrarAcercaDe opens the dialog without blocking, and the dialog deletes itself
 * when closed.
 */
#include "pantallas/ajustes/acerca_de.h"

#include "actualizaciones/actualizaciones.h"
#include "dialogos/alta_catalogo_base.h"
#include "widgets/estilo.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos::app {

// The licences label is built from this list in this order, one line for each entry, so adding a
// component here is enough to show it.
QList<Componente> componentesConLicencia() {
    return {
        {QStringLiteral("Qt 6"), QStringLiteral("GNU LGPL versión 3")},
        {QStringLiteral("SQLite"), QStringLiteral("dominio público")},
        {QStringLiteral("OpenSSL"), QStringLiteral("Apache License 2.0")},
        {QStringLiteral("libcurl"), QStringLiteral("licencia de curl (tipo MIT)")},
        {QStringLiteral("zlib"), QStringLiteral("licencia zlib")},
        {QStringLiteral("JSON for Modern C++ (nlohmann/json)"), QStringLiteral("MIT")},
        {QStringLiteral("Catálogo base (Open Food Facts)"),
         QStringLiteral("ODbL 1.0; fotos de sus colaboradores, CC BY-SA 3.0")},
    };
}

DialogoAcercaDe::DialogoAcercaDe(QWidget* padre) : QDialog(padre) {
    setObjectName(QStringLiteral("dialogoAcercaDe"));
    setWindowTitle(QStringLiteral("Acerca de"));
    // Nobody keeps a pointer to the dialog after mostrarAcercaDe, so closing it has to free it. It
    // must therefore be created with new, not on the stack.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* nombre = new QLabel(QStringLiteral("Quorvel POS"));
    nombre->setObjectName(QStringLiteral("nombre"));
    nombre->setFont(fuenteEscalada(nombre, 1.4, true));
    auto* version = new QLabel(versionActual());
    version->setObjectName(QStringLiteral("version"));
    hacerTextoSecundario(version);
    auto* atribucion = new QLabel(atribucionCatalogoBase());
    atribucion->setObjectName(QStringLiteral("atribucion"));
    atribucion->setWordWrap(true);

    QStringList renglones;
    // Each entry becomes one line, such as "SQLite: dominio público".
    for (const Componente& c : componentesConLicencia()) {
        renglones << c.nombre + QStringLiteral(": ") + c.licencia;
    }
    auto* licencias = new QLabel(renglones.join(QLatin1Char('\n')));
    licencias->setObjectName(QStringLiteral("licencias"));
    licencias->setWordWrap(true);
    licencias->setTextInteractionFlags(Qt::TextSelectableByMouse);
    licencias->hide();

    auto* botones = nuevaCajaBotones(this);
    auto* verLicencias = botones->addButton(QStringLiteral("Licencias"), QDialogButtonBox::ActionRole);
    verLicencias->setObjectName(QStringLiteral("verLicencias"));
    auto* cerrar = botones->addButton(QStringLiteral("Cerrar"), QDialogButtonBox::AcceptRole);
    cerrar->setObjectName(QStringLiteral("cerrar"));
    cerrar->setDefault(true);
    connect(cerrar, &QPushButton::clicked, this, &QDialog::accept);
    // Works one way: once the list is visible the button is disabled, and the list stays until the
    // dialog closes. adjustSize() makes the dialog grow to fit the label that has just appeared.
    connect(verLicencias, &QPushButton::clicked, this, [this, licencias, verLicencias] {
        licencias->show();
        verLicencias->setEnabled(false);
        adjustSize();
    });

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(20, 16, 20, 16);
    capa->setSpacing(10);
    capa->addWidget(nombre);
    capa->addWidget(version);
    capa->addWidget(atribucion);
    capa->addWidget(licencias);
    capa->addWidget(botones);
    // Keeps the dialog narrower than a small parent window: over one 400 pixels wide the minimum
    // is 376, while from 464 upwards, or without a parent, it is 440.
    setMinimumWidth(std::min(440, padre ? padre->window()->width() - 24 : 440));
}

void mostrarAcercaDe(QWidget* desde) {
    auto* dialogo = new DialogoAcercaDe(desde);
    // Returns at once, with the dialog modal to its window.
    dialogo->open();
}

} // namespace pos::app
