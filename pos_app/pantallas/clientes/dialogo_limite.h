#pragma once

#include <QDialog>

#include <functional>
#include <optional>

namespace pos::app {

class CampoDinero;

// The dialog "Límite de crédito": one money field prefilled with the current limit. "Guardar" closes with the amount
// typed; a text that does not read as money counts as a cancel.
class DialogoLimite : public QDialog {
    Q_OBJECT
public:
    DialogoLimite(QWidget* padre, qint64 limite, std::function<void(std::optional<qint64>)> alTerminar);
    CampoDinero* campo() const { return m_campo; }

protected:
    void showEvent(QShowEvent* evento) override;

private:
    CampoDinero* m_campo;
    std::optional<qint64> m_resultado;
};

} // namespace pos::app
