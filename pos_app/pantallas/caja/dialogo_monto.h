#pragma once

#include <QDialog>

#include <functional>
#include <optional>
#include <utility>

namespace pos::app {

class Campo;
class CampoDinero;

// The amount dialog of the cash screen (entry, withdrawal and the cash counted at the close): a title, "Monto" and,
// when asked, "Motivo". "Aceptar", or Enter in either field, closes with the amount and the reason as typed only when
// the amount reads as money; otherwise "Monto inválido" shows under the amount and the dialog stays open.
class DialogoMonto : public QDialog {
    Q_OBJECT
public:
    using Resultado = std::optional<std::pair<qint64, QString>>;

    DialogoMonto(QWidget* padre, const QString& titulo, bool conMotivo, std::function<void(Resultado)> alTerminar);
    void aceptar();

protected:
    void showEvent(QShowEvent* evento) override;

private:
    CampoDinero* m_monto;
    Campo* m_motivo = nullptr;
    Resultado m_resultado;
};

} // namespace pos::app
