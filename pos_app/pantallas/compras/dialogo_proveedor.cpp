/*
 * Takes the data of a new supplier and has it stored. guardar copies the fields and the session
 * into a task for the services, and the answer comes back to one of two handlers: success keeps
 * the supplier and accepts the dialog, failure shows the message and leaves the fields for another
 * try. mostrarDialogoProveedor opens the dialog and delivers the stored supplier, or none, when it
 * finishes.
 */
#include "pantallas/compras/dialogo_proveedor.h"

#include "estado/estado.h"
#include "estado/servicios.h"
#include "widgets/campos.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos::app {

DialogoProveedor::DialogoProveedor(EstadoApp& estado, QWidget* padre)
    : DialogoCatalogo(padre, QStringLiteral("dialogoProveedor"), QStringLiteral("Nuevo proveedor"), 400),
      m_estado(estado), m_nombre(new Campo(QStringLiteral("nombre"), QStringLiteral("Nombre"))),
      m_rfc(new Campo(QStringLiteral("rfc"), QStringLiteral("RFC (opcional)"))),
      m_telefono(new Campo(QStringLiteral("telefono"), QStringLiteral("Teléfono"))),
      m_contacto(new Campo(QStringLiteral("contacto"), QStringLiteral("Contacto o agente"))),
      m_dias(new Campo(QStringLiteral("dias"), QStringLiteral("Días de crédito"))), m_error(new QLabel) {
    enterAvanzaHastaElUltimo(this);
    // Nothing longer than the supplier's columns take can be typed or pasted.
    limitarAColumna<db::ProveedoresTable>(m_nombre, "nombre");
    // The length comes from the table's column named here, so the name must match a column of the
    // suppliers table.
    limitarAColumna<db::ProveedoresTable>(m_rfc, "rfc");
    limitarAColumna<db::ProveedoresTable>(m_telefono, "telefono");
    limitarAColumna<db::ProveedoresTable>(m_contacto, "contacto");
    m_telefono->edicion()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_telefono->aceptarCodigos(); // ten digits of its own
    m_rfc->aceptarCodigos();      // a code that may end in nine digits
    // Starts with the value that guardar also uses when the text is not a whole number.
    m_dias->ponerTexto(QStringLiteral("0"));
    m_dias->edicion()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_error->setObjectName(QStringLiteral("error"));
    hacerTextoError(m_error);
    m_error->hide();
    for (QWidget* w :
         {static_cast<QWidget*>(m_nombre), static_cast<QWidget*>(m_rfc), static_cast<QWidget*>(m_telefono),
          static_cast<QWidget*>(m_contacto), static_cast<QWidget*>(m_dias), static_cast<QWidget*>(m_error)}) {
        contenido()->addWidget(w);
    }
    contenido()->addStretch(1);
    connect(agregarBoton(QStringLiteral("cancelar"), QStringLiteral("Cancelar"), false), &QPushButton::clicked, this,
            &QDialog::reject);
    // The default button: Enter in any field saves.
    m_guardar = agregarBoton(QStringLiteral("guardar"), QStringLiteral("Guardar"), true);
    hacerBotonPrincipal(m_guardar);
    connect(m_guardar, &QPushButton::clicked, this, [this] { guardar(); });
    m_nombre->edicion()->setFocus();
}

QString DialogoProveedor::error() const {
    // Asks whether the label itself was hidden, not whether it is on screen, so the message can be
    // read even while the dialog is not shown.
    return m_error->isHidden() ? QString() : m_error->text();
}

void DialogoProveedor::guardar() {
    // Without a session there is no user to store the supplier for, so nothing is sent. The signal
    // still goes out, because whoever waits for the end of the save needs it in this case too.
    const auto sesion = m_estado.sesion();
    if (!sesion) {
        m_error->setText(QStringLiteral("Inicia sesión primero"));
        m_error->show();
        emit guardado();
        return;
    }
    bool esNumero = false;
    // "30" gives 30; an empty text or "7.5" fails to convert and counts as 0, so a badly typed
    // term does not stop the save here.
    const qint64 leidos = m_dias->texto().toLongLong(&esNumero);
    const qint64 dias = esNumero ? leidos : 0;
    // While it is stored, a second Enter saves nothing twice.
    m_guardar->setEnabled(false);
    entregar(
        m_estado.bd([s = *sesion, nombre = m_nombre->texto(), contacto = m_contacto->texto(),
                     telefono = m_telefono->texto(), rfc = m_rfc->texto(), dias](Servicios& sv) {
            return sv.compras.crearProveedor(s, nombre, contacto, telefono, rfc, dias);
        }),
        this,
        [this](db::Proveedor proveedor) {
            if (!isVisible()) {
                return; // cancelled meanwhile: it already answered none
            }
            // Stored before the signal and before accept, because listeners of either may call
            // proveedor() at once.
            m_proveedor = std::move(proveedor);
            emit guardado();
            accept();
        },
        [this](std::exception_ptr fallo) {
            // After a failure the button has to work again, or the corrected data could not be
            // sent. After a success it stays disabled, as the dialog closes.
            m_guardar->setEnabled(true);
            m_error->setText(mensajeError(fallo));
            m_error->show();
            emit guardado();
        });
}

DialogoProveedor* mostrarDialogoProveedor(QWidget* desde, EstadoApp& estado,
                                          std::function<void(std::optional<db::Proveedor>)> alTerminar) {
    auto* dialogo = new DialogoProveedor(estado, desde);
    // Gives the supplier after a save and an empty optional after a cancel. The callback is called
    // without a check, so it must hold a function.
    QObject::connect(dialogo, &QDialog::finished, dialogo,
                     [dialogo, alTerminar = std::move(alTerminar)] { alTerminar(dialogo->proveedor()); });
    dialogo->open();
    return dialogo;
}

} // namespace pos::app
