#pragma once

#include <QString>

#include <string>

// The few web pages of the cloud account: what the links of its mails open. Plain HTML of their own, no script;
// every text that comes from outside is escaped.
namespace pos::servidor {

// The page "cuenta": the account is run from the app.
std::string paginaCuenta();
// After a verification link: confirmed, or a link that is not good.
std::string paginaVerificacion(bool confirmada);
// The form of a reset link (the link's token goes back in a hidden field), with an error line when there is one.
std::string paginaRestablecer(const std::string& enlace, const QString& error = {});
// The end of a reset, and a reset link that is not good.
std::string paginaClaveCambiada();
std::string paginaEnlaceInvalido();

// "&", "<", ">", '"' and "'" as entities.
QString escaparHtml(const QString& texto);

} // namespace pos::servidor
