#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace pos::app {

class Campo;
class OpcionProducto;

// The pharmacy block of the product forms: the heading "Farmacia", "Antibiótico", "Requiere receta" (shown on and
// fixed while the product is an antibiotic, which always requires a prescription) and the sanitary registration,
// the form's own field. Each choice goes to its callback; the form answers with mostrar. Inside: "antibiotico",
// "requiereReceta".
class CamposFarmacia : public QWidget {
    Q_OBJECT
public:
    CamposFarmacia(std::function<void(bool)> alAntibiotico, std::function<void(bool)> alReceta, bool antibiotico,
                   bool receta, Campo* registroSanitario, QWidget* padre = nullptr);

    // Shows the two values.
    void mostrar(bool antibiotico, bool receta);

private:
    OpcionProducto* m_antibiotico;
    OpcionProducto* m_receta;
};

} // namespace pos::app
