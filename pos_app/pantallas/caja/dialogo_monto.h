#pragma once

#include <QDialog>
#include <QFuture>
#include <QPointer>

#include <functional>
#include <optional>
#include <utility>

class QPushButton;

namespace pos::app {

class Campo;
class CampoDinero;

// The amount dialog of the cash screen (entry, withdrawal and the cash counted at the close): a title, "Monto" and,
// when asked, "Motivo". "Aceptar", or Enter in either field, closes with the amount and the reason as typed only when
// the amount reads as money; otherwise "Monto inválido" shows under the amount and the dialog stays open. While what
// was accepted is being recorded, «Aceptar» is disabled and the bar says «Registrando…»; Esc then says that the
// movement is being recorded.
class DialogoMonto : public QDialog {
    Q_OBJECT
public:
    using Resultado = std::optional<std::pair<qint64, QString>>;
    // What records the amount and the reason accepted, while the dialog waits open for its answer.
    using Registro = std::function<QFuture<void>(qint64 centavos, const QString& motivo)>;

    DialogoMonto(QWidget* padre, const QString& titulo, bool conMotivo, std::function<void(Resultado)> alTerminar);
    // The dialog closes only once `registro` has taken what was accepted. A refusal (or a failure thrown before any
    // answer) is said on the dialog's own message bar, and the dialog stays as it was, with the keyboard where it
    // was, to be mended and accepted again, or cancelled.
    void registrarAntesDeCerrar(Registro registro);
    void aceptar();
    void reject() override;
    // Whether an amount accepted is being recorded: the dialog neither accepts again nor closes meanwhile.
    bool registrando() const { return m_registrando; }

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void esperarRegistro(bool esperando);

    CampoDinero* m_monto;
    QPushButton* m_aceptar;
    QPointer<QWidget> m_focoAntes;
    Campo* m_motivo = nullptr;
    Registro m_registro;
    bool m_registrando = false;
    Resultado m_resultado;
};

} // namespace pos::app
