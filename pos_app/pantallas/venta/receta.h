#pragma once

#include "dominio/venta_en_captura.h"
#include "servicios/ventas.h"
#include "widgets/dialogo_catalogo.h"

#include <QFuture>

#include <optional>
#include <vector>

class QLabel;

namespace pos::app {

class Campo;

// Which prescription a sale needs: none, the plain one (a product requires a prescription), or the antibiotics'
// one (an antibiotic among the lines), which also needs the patient.
enum class FormaReceta { ninguna, simple, antibiotico };
FormaReceta formaReceta(const std::vector<ProductoEnVenta>& productos);

// "Receta" or "Receta (antibiótico)": "Médico", "Cédula profesional", "Especialidad (opcional)" and "Paciente" (or
// "Paciente (opcional)"), the error under them, "Cancelar" and "Continuar al cobro". Inside: "aviso" (antibiotics
// only), "medico", "cedula", "especialidad", "paciente", "error", "cancelar", "continuar".
class DialogoReceta : public DialogoCatalogo {
    Q_OBJECT
public:
    DialogoReceta(bool antibiotico, QWidget* padre);

    const std::optional<Receta>& receta() const { return m_receta; }
    // What "Continuar al cobro" does: the checks in order, the first failure shown, else closing with the data.
    void continuar();

private:
    bool m_antibiotico;
    Campo* m_medico;
    Campo* m_cedula;
    Campo* m_especialidad;
    Campo* m_paciente;
    QLabel* m_error;
    std::optional<Receta> m_receta;
};

// The prescription a sale needs before charging: with FormaReceta::ninguna an empty Receta (no doctor) at once and
// no dialog; otherwise the dialog's Receta (texts as typed), or none when cancelled. It never fails.
QFuture<std::optional<Receta>> pedirReceta(QWidget* desde, FormaReceta forma);

} // namespace pos::app
