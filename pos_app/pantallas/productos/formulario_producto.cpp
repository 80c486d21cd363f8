/*
 * Builds what the product forms have in common on top of the catalogue dialog: an error line, the
 * cancel and save buttons, a barcode field, the pharmacy block and labelled lists. A derived form
 * adds its own fields first and then calls terminarFormulario(), which places the error line and
 * wires the action button to guardar(). While a save runs, ponerGuardando() keeps that button off.
 * A creation ends in terminarCreacion(), which either shows the failure or closes the dialog.
 */
#include "pantallas/productos/formulario_producto.h"

#include "estado/estado.h"
#include "pantallas/productos/campos_farmacia.h"
#include "widgets/campos.h"
#include "widgets/escaner.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pos::app {

// The error label is created here without a parent or a place; it joins the layout, and gets its
// owner, in terminarFormulario().
FormularioProducto::FormularioProducto(EstadoApp& estado, QWidget* padre, const QString& nombre, const QString& titulo,
                                       int ancho)
    : DialogoCatalogo(padre, nombre, titulo, ancho), m_estado(estado), m_error(new QLabel) {
    enterAvanzaHastaElUltimo(this);
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setWordWrap(true);
    hacerTextoError(m_error);
    m_error->hide();
}

// Call it after the form's own fields are in contenido(), since the error line and the stretch go
// in at the current end.
void FormularioProducto::terminarFormulario(const QString& nombreAccion, const QString& textoAccion) {
    contenido()->addWidget(m_error);
    contenido()->addStretch(1);
    connect(agregarBoton(QStringLiteral("cancelar"), QStringLiteral("Cancelar"), false), &QPushButton::clicked, this,
            &QDialog::reject);
    m_guardar = agregarBoton(nombreAccion, textoAccion, true);
    // The lambda calls the virtual guardar() at click time, so the derived form's version runs.
    connect(m_guardar, &QPushButton::clicked, this, [this] { guardar(); });
}

QString FormularioProducto::error() const {
    return m_error->isHidden() ? QString() : m_error->text();
}

void FormularioProducto::mostrarError(const QString& error) {
    m_error->setText(error);
    m_error->show();
    // The label has just been shown or has changed height; laying out now gives it its real
    // position, which the scroll on the next line depends on.
    desplazamiento()->widget()->layout()->activate();
    desplazamiento()->ensureWidgetVisible(m_error);
}

void FormularioProducto::ocultarError() {
    m_error->hide();
    m_error->clear();
}

void FormularioProducto::ponerGuardando(bool guardando) {
    m_guardando = guardando;
    // The button is null until terminarFormulario() has run; the flag is kept either way.
    if (m_guardar) {
        m_guardar->setEnabled(!guardando);
    }
}

const Sesion* FormularioProducto::sesionOError() {
    const auto& sesion = m_estado.sesion();
    if (!sesion) {
        mostrarError(QStringLiteral("Inicia sesión primero"));
        return nullptr;
    }
    // Points into what sesion() returned, with no copy made here, so the caller does not own it.
    return &*sesion;
}

void FormularioProducto::terminarCreacion(std::exception_ptr error) {
    // The button comes back before anything else, so that after a failure the user can correct the
    // form and press again.
    ponerGuardando(false);
    if (error) {
        mostrarError(mensajeError(error));
    }
    emit guardado();
    if (!error) {
        accept();
    }
}

Campo* FormularioProducto::nuevoCampoCodigo(const QString& etiqueta) {
    auto* campo = new Campo(QStringLiteral("codigo"), etiqueta);
    limitarAColumna<db::ProductosTable>(campo, "codigoBarras");
    campo->aceptarCodigos();
    // A scanned code replaces what the field holds.
    new BotonEscanear([campo](const QString& codigo) { campo->ponerTexto(codigo); }, true, campo);
    return campo;
}

CamposFarmacia* FormularioProducto::agregarFarmacia(bool mostrar, bool& antibiotico, bool& receta, Campo* registro,
                                                    std::function<void()> alCambiar) {
    if (!mostrar) {
        // The form takes the hidden field as its child, so it is still owned and its pointer stays
        // usable without the block.
        registro->setParent(this);
        registro->hide();
        return nullptr;
    }
    // The block's callbacks hold references to both flags, so these must outlive it, as members of
    // the form do. Each flag is set before alCambiar runs, so the callback reads the new value.
    auto* bloque = new CamposFarmacia(
        [&antibiotico, alCambiar](bool si) {
            antibiotico = si;
            alCambiar();
        },
        [&receta, alCambiar](bool si) {
            receta = si;
            alCambiar();
        },
        antibiotico, receta, registro);
    contenido()->addWidget(bloque);
    return bloque;
}

QWidget* FormularioProducto::conEtiqueta(const QString& nombre, const QString& etiqueta, QComboBox* lista) {
    auto* caja = new QWidget;
    caja->setObjectName(nombre);
    auto* texto = new QLabel(etiqueta, caja);
    texto->setObjectName(QStringLiteral("etiqueta"));
    lista->setParent(caja);
    lista->setObjectName(QStringLiteral("lista"));
    lista->setMinimumHeight(36);
    // A long entry never makes the form wider than the dialog (its right side would be cut off on a narrow window):
    // the box takes the width it is given, and its open list widens to show every entry whole.
    lista->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    lista->setMinimumContentsLength(10);
    texto->setBuddy(lista);
    auto* capa = new QVBoxLayout(caja);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(4);
    capa->addWidget(texto);
    capa->addWidget(lista);
    // Giving the focus to the box hands it to the list inside.
    caja->setFocusProxy(lista);
    return caja;
}

} // namespace pos::app
