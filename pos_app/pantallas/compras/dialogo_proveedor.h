#pragma once

#include "dialogos/alta_catalogo_base.h"
#include "servicios/compras.h"

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace pos::app {

class Campo;
class EstadoApp;

// "Nuevo proveedor": "Nombre", "RFC (opcional)", "Teléfono", "Contacto o agente" and "Días de crédito" (0 to start;
// a text that is no whole number counts as 0). "Guardar" stores the supplier and closes with it; a refusal stays
// under the fields, with everything typed. Inside: "nombre", "rfc", "telefono", "contacto", "dias", "error",
// "cancelar", "guardar".
class DialogoProveedor : public DialogoCatalogo {
    Q_OBJECT
public:
    DialogoProveedor(EstadoApp& estado, QWidget* padre);

    void guardar();
    // The failure of the last save; empty while there is none.
    QString error() const;
    const std::optional<db::Proveedor>& proveedor() const { return m_proveedor; }

signals:
    // A save ended, well or not.
    void guardado();

private:
    EstadoApp& m_estado;
    Campo* m_nombre;
    Campo* m_rfc;
    Campo* m_telefono;
    Campo* m_contacto;
    Campo* m_dias;
    QLabel* m_error;
    QPushButton* m_guardar;
    std::optional<db::Proveedor> m_proveedor;
};

// Opens the supplier dialog over `desde`; `alTerminar` gets the supplier created, or none when it was cancelled.
DialogoProveedor* mostrarDialogoProveedor(QWidget* desde, EstadoApp& estado,
                                          std::function<void(std::optional<db::Proveedor>)> alTerminar);

} // namespace pos::app
