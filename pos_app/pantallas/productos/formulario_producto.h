#pragma once

#include "dialogos/alta_catalogo_base.h"
#include "dominio/codigo.h"
#include "dominio/sesion.h"
#include "widgets/entregar.h"

#include <QComboBox>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;

namespace pos::app {

class Campo;
class CamposFarmacia;
class EstadoApp;

// What the new-product and edit-product dialogs share: the dialog frame (title, scrolling content, "Cancelar" and
// "Guardar"), the error line at the end of the form, the barcode field and a labelled choice. Enter in a field moves
// on to the next one and saves from the last one (enterAvanzaHastaElUltimo). Inside: "error", "cancelar", "guardar".
class FormularioProducto : public DialogoCatalogo {
    Q_OBJECT
public:
    // The error line; empty while there is none.
    QString error() const;

signals:
    // A save ended, well or not.
    void guardado();

protected:
    FormularioProducto(EstadoApp& estado, QWidget* padre, const QString& nombre, const QString& titulo, int ancho);

    // Adds the error line and the buttons; the action ("Guardar" unless given) runs guardar().
    void terminarFormulario(const QString& nombreAccion = QStringLiteral("guardar"),
                            const QString& textoAccion = QStringLiteral("Guardar"));
    virtual void guardar() = 0;
    void mostrarError(const QString& error);
    void ocultarError();
    // The action is off while a save runs, so that one press saves once.
    void ponerGuardando(bool guardando);
    bool guardando() const { return m_guardando; }
    // The logged-in session; none, with "Inicia sesión primero" in the error line, while nobody is logged in.
    const Sesion* sesionOError();
    // Runs a creation that ends the form: the action is off meanwhile; success closes the dialog, a failure shows
    // its sentence in the error line with everything kept.
    template <class T> void crearYCerrar(QFuture<T> alta) {
        ponerGuardando(true);
        entregar(
            alta, this, [this](auto&&...) { terminarCreacion(nullptr); },
            [this](std::exception_ptr error) { terminarCreacion(error); });
    }

    // The barcode field "codigo", which takes codes. A scanner ends the code with Enter, which goes on to the next
    // field as in every field of these forms (saving only from the last one).
    Campo* nuevoCampoCodigo(const QString& etiqueta);
    // The pharmacy block over the form's flags, added to the form when `mostrar` (none otherwise: the registration
    // field is then kept hidden). A change sets the flag and runs `alCambiar`.
    CamposFarmacia* agregarFarmacia(bool mostrar, bool& antibiotico, bool& receta, Campo* registro,
                                    std::function<void()> alCambiar);
    // A choice under its label, as one widget named `nombre` (the list inside is "lista").
    QWidget* conEtiqueta(const QString& nombre, const QString& etiqueta, QComboBox* lista);

    EstadoApp& m_estado;

private:
    void terminarCreacion(std::exception_ptr error);

    QLabel* m_error;
    QPushButton* m_guardar = nullptr;
    bool m_guardando = false;
};

// The stored code when it is one of the values the forms offer; the fallback otherwise.
template <ConEtiquetas E> QString codigoOfrecido(const QString& guardado, E porOmision) {
    for (const E valor : todos<E>()) {
        if (codigo(valor) == guardado) {
            return guardado;
        }
    }
    return codigo(porOmision);
}

// A list of every value by its label, each holding its code, on `elegido`.
template <ConEtiquetas E> QComboBox* listaDe(const QString& elegido) {
    auto* lista = new QComboBox;
    for (const E valor : todos<E>()) {
        lista->addItem(etiqueta(valor), codigo(valor));
    }
    lista->setCurrentIndex(lista->findData(elegido));
    return lista;
}

// Opens the form `D` (built with the state and the screen) over the screen; the future ends when it closes.
template <class D> QFuture<void> abrirFormulario(QWidget* desde, EstadoApp& estado) {
    auto promesa = nuevaPromesa<void>();
    auto* dialogo = new D(estado, desde);
    QObject::connect(dialogo, &QDialog::finished, dialogo, [promesa] { cumplir(*promesa); });
    dialogo->open();
    return promesa->future();
}

} // namespace pos::app
