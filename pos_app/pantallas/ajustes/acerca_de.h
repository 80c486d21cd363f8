#pragma once

#include <QDialog>
#include <QList>
#include <QString>

namespace pos::app {

// A software component the program carries, with the licence it comes under.
struct Componente {
    QString nombre;
    QString licencia;
};
// The components of the program, in the order the licences list shows them.
QList<Componente> componentesConLicencia();

// The dialog "Acerca de": "Quorvel POS", its version and the catalogue's attribution, with "Licencias" (the list of
// the components and their licences, "licencias") and "Cerrar". Inside: "nombre", "version", "atribucion".
class DialogoAcercaDe : public QDialog {
    Q_OBJECT
public:
    explicit DialogoAcercaDe(QWidget* padre);
};

// Opens "Acerca de" over `desde`.
void mostrarAcercaDe(QWidget* desde);

} // namespace pos::app
