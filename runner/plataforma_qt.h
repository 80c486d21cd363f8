#pragma once

#include "quorvel_app.h"

#include <QString>
#include <QUrl>

class QWidget;

namespace quorvel::runner {

// The platform table the runner hands to the application: the toolkit's file dialogs (window-modal, over
// `ventana`), the default browser and a new e-mail for sharing.
QuorvelPlataforma plataformaQt(QWidget* ventana);

// Only web addresses are opened: any other scheme (a file, a program's handler) is refused.
bool urlPermitida(const QUrl& url);
// The "mailto:" address of a new e-mail with the text as its body and the subject, when there is one.
QUrl urlCorreo(const QString& texto, const QString* asunto);
// The file-dialog filter of the type groups: "Respaldos (*.sqlite *.db)", one group a line.
QString filtroDeTipos(const QuorvelGrupoTipos* grupos, int cuantos);

} // namespace quorvel::runner
