#pragma once

#include "widgets/dialogo_catalogo.h"
#include <QString>

namespace pos::app {

class Campo;

// "Abrir cajón": the one field "motivo" ("Motivo (queda registrado)"), "cancelar" and "abrir"; Enter in the field is
// "Abrir". It checks nothing itself: the reason and the permission are the drawer service's to check.
class DialogoAbrirCajon : public DialogoCatalogo {
    Q_OBJECT
public:
    explicit DialogoAbrirCajon(QWidget* padre);

    QString motivo() const;

private:
    Campo* m_motivo;
};

} // namespace pos::app
