#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QPushButton;

namespace pos::app {

class Campo;
class EstadoApp;
class Interruptor;

// The percentage typed, in basis points, read as decimal text (never through a binary fraction): every "," reads as
// ".", every "%" is dropped, blanks are trimmed; halves of a basis point go away from zero ("2.675" gives 268). An
// empty text gives 0; a text that is no number gives none.
std::optional<int> puntosBaseDeTexto(const QString& texto);
// The rate as the field shows it: empty for 0, else the shortest decimal text of the percentage (250 gives "2.5").
QString textoDePuntosBase(int puntosBase);

// The dialog "Impuesto adicional": the switch "Cobrarlo", the name and the percentage, prefilled from the state.
// "Guardar" stores them through the state and closes; a refusal stays on the error line "error" with the dialog open.
// Inside: "cobrar", "nombre", "porcentaje", "guardar", "cancelar".
class DialogoImpuesto : public QDialog {
    Q_OBJECT
public:
    DialogoImpuesto(QWidget* padre, EstadoApp& estado);

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void guardar();

    EstadoApp& m_estado;
    Interruptor* m_cobrar;
    Campo* m_nombre;
    Campo* m_porcentaje;
    QLabel* m_error;
    QPushButton* m_guardar;
};

// Opens "Impuesto adicional" over `desde`.
void editarImpuestoAdicional(QWidget* desde, EstadoApp& estado);

} // namespace pos::app
