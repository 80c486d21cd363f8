#pragma once

#include "dialogos/alta_catalogo_base.h"

#include <QString>

#include <functional>
#include <optional>

class QPushButton;

namespace pos::app {

class Campo;

// A question of one line of text: the title, one field with its label, "Cancelar" and "Aceptar". Enter does not
// accept unless asked to: the answer is only what "Aceptar" takes, as typed, blanks included. A text the field's check
// (Campo::ponerRegla) refuses keeps the dialog open with the check's sentence under the field. Inside: "texto",
// "cancelar", "aceptar".
class DialogoTexto : public DialogoCatalogo {
    Q_OBJECT
public:
    DialogoTexto(const QString& titulo, const QString& etiqueta, QWidget* padre);

    Campo* campo() const { return m_campo; }
    // Enter in the field accepts as "Aceptar" does: for an answer no scanned code could give by mistake (an amount).
    void aceptarConEnter();
    // The text accepted, or none.
    const std::optional<QString>& respuesta() const { return m_respuesta; }

protected:
    void showEvent(QShowEvent* evento) override;

private:
    Campo* m_campo;
    QPushButton* m_aceptar;
    bool m_conEnter = false;
    std::optional<QString> m_respuesta;
};

// Opens the question over `desde`; `alTerminar` gets the text as typed when "Aceptar" was pressed, none otherwise.
DialogoTexto* pedirTexto(QWidget* desde, const QString& titulo, const QString& etiqueta,
                         std::function<void(std::optional<QString>)> alTerminar);

} // namespace pos::app
