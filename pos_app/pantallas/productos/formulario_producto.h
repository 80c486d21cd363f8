#pragma once

#include "comun/alta_catalogo_base.h"

#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace pos::app {

class Campo;
class CamposFarmacia;
class EstadoApp;

// What the new-product and edit-product dialogs share: the dialog frame (title, scrolling content, "Cancelar" and
// "Guardar"), the error line at the end of the form, the barcode field and a labelled choice. Inside: "error",
// "cancelar", "guardar".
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

    // The barcode field "codigo". A scanner ends the code with Enter, which goes on to the next field instead of
    // saving the form half-filled.
    Campo* nuevoCampoCodigo(const QString& etiqueta);
    // The pharmacy block over the form's flags, added to the form when `mostrar` (none otherwise: the registration
    // field is then kept hidden). A change sets the flag and runs `alCambiar`.
    CamposFarmacia* agregarFarmacia(bool mostrar, bool& antibiotico, bool& receta, Campo* registro,
                                    std::function<void()> alCambiar);
    // A choice under its label, as one widget named `nombre` (the list inside is "lista").
    QWidget* conEtiqueta(const QString& nombre, const QString& etiqueta, QComboBox* lista);

    EstadoApp& m_estado;

private:
    QLabel* m_error;
    QPushButton* m_guardar = nullptr;
    bool m_guardando = false;
};

} // namespace pos::app
