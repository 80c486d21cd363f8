#pragma once

#include "impresion/impresora_bluetooth.h"

#include <QDialog>

#include <functional>
#include <vector>

class QListWidget;

namespace pos::app {

// "Impresoras emparejadas": one row per paired printer, its name over its address, in the order given (or a text
// saying none is paired). Enter or a click on a row chooses it and closes the dialog; "Cancelar" and Esc choose
// nothing. Inside: "impresoras", "ninguna".
class DialogoBluetooth : public QDialog {
    Q_OBJECT
public:
    // Opens it over the window of `padre`; `alElegir` gets the printer chosen, once, after the dialog closed.
    static DialogoBluetooth* abrir(QWidget* padre, const std::vector<ImpresoraEmparejada>& impresoras,
                                   std::function<void(const ImpresoraEmparejada&)> alElegir);

    QListWidget* lista() const { return m_lista; }

private:
    DialogoBluetooth(QWidget* padre, const std::vector<ImpresoraEmparejada>& impresoras);

    std::vector<ImpresoraEmparejada> m_impresoras;
    QListWidget* m_lista;
};

} // namespace pos::app
