#pragma once

#include "tickets/config_ticket.h"
#include "tickets/documento.h"

#include <QWidget>

class QVBoxLayout;

namespace pos::app {

class TextoTicket;

// The sample ticket of the settings being edited: the head every ticket prints (the lines that are filled in, a
// field counting as empty only when it holds no character at all, the branch among them), a fixed sale, and the
// footer.
DocumentoTicket documentoVistaPrevia(const ConfigTicket& config);

// The block "Vista previa": the sample ticket laid out at the chosen paper width, on a white sheet in either theme.
// Inside: "ticket" (the TextoTicket).
class VistaPrevia : public QWidget {
    Q_OBJECT
public:
    explicit VistaPrevia(QWidget* padre = nullptr);

    void mostrar(const ConfigTicket& config);
    // The text shown.
    QString texto() const;

private:
    QWidget* m_hoja;
    QVBoxLayout* m_capaHoja;
    TextoTicket* m_ticket = nullptr;
};

} // namespace pos::app
