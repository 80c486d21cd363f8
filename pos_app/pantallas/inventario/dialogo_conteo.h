#pragma once

#include "dialogos/alta_catalogo_base.h"

#include <QString>

#include <functional>
#include <optional>

namespace pos::app {

class Campo;

// "Conteo físico": the product's name, "En sistema: 12 pieza" and the field "Existencia contada (pieza)", prefilled
// with the stock. "Ajustar" (or Enter) closes with the quantity counted, in thousandths, only when it reads as a
// quantity of 0 or more; otherwise the dialog stays open as it is. Inside: "nombre", "enSistema", "contada",
// "cancelar", "ajustar".
class DialogoConteo : public DialogoCatalogo {
    Q_OBJECT
public:
    DialogoConteo(const QString& nombre, const QString& unidad, qint64 existencia, QWidget* padre);

    const std::optional<qint64>& contada() const { return m_contada; }
    // What "Ajustar" does.
    void ajustar();

private:
    Campo* m_campo;
    std::optional<qint64> m_contada;
};

// Opens the count dialog over `desde`; `alTerminar` gets the quantity counted, or none when it was cancelled.
DialogoConteo* pedirConteo(QWidget* desde, const QString& nombre, const QString& unidad, qint64 existencia,
                           std::function<void(std::optional<qint64>)> alTerminar);

} // namespace pos::app
