/*
 * Builds the complete HTML documents that the account links open, as UTF-8 strings. Each public
 * page function picks its Spanish text and passes it through one shared template, which adds the
 * head, the styles and the heading. Nothing here keeps state or checks a link: the caller decides
 * the outcome and picks the page or passes the flag, token or error to show. Text from outside has
 * to be escaped before it joins a body, because the template inserts bodies as they are.
 */
#include "servidor/paginas_cuenta.h"

namespace pos::servidor {

namespace {

// Escapes titulo but not cuerpo, which is markup already, so callers escape any outside value
// inside it. The two-argument arg() fills both places in one pass; with chained calls, a "%2"
// inside the title would be taken for the body's place.
std::string pagina(const QString& titulo, const QString& cuerpo) {
    const QString html =
        QStringLiteral("<!doctype html>\n<html lang=\"es\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                       "<title>%1 · Quorvel POS</title><style>"
                       "body{font-family:system-ui,sans-serif;max-width:32rem;margin:3rem auto;padding:0 1rem;"
                       "color:#1b1b1f;line-height:1.5}h1{color:#1565c0;font-size:1.4rem}"
                       "label{display:block;margin-top:1rem}"
                       "input,button{font-size:1rem;padding:.6rem;width:100%;box-sizing:border-box}"
                       "button{margin-top:1.2rem;background:#1565c0;color:#fff;border:0;border-radius:.4rem}"
                       ".error{color:#b3261e}</style></head><body><h1>%1</h1>%2</body></html>\n")
            .arg(escaparHtml(titulo), cuerpo);
    return html.toStdString();
}

} // namespace

QString escaparHtml(const QString& texto) {
    QString r = texto.toHtmlEscaped(); // & < > "
    // Runs after toHtmlEscaped(); the other way round, the "&" of "&#39;" would be escaped again
    // and the entity would show as text.
    r.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return r;
}

std::string paginaCuenta() {
    return pagina(QStringLiteral("Tu cuenta de Quorvel POS"),
                  QStringLiteral("<p>Tu cuenta se maneja desde la app: en Configuración, «Mi cuenta». Ahí confirmas "
                                 "tu correo, cierras la sesión del equipo o borras la cuenta, y desde «Pasar a la "
                                 "nube» subes tu negocio.</p>"));
}

// A false covers invalid and expired links alike, so the page names both and points to «Reenviar».
std::string paginaVerificacion(bool confirmada) {
    if (confirmada) {
        return pagina(QStringLiteral("¡Listo!"),
                      QStringLiteral("<p>Tu correo quedó confirmado. Ya puedes cerrar esta página.</p>"));
    }
    return pagina(QStringLiteral("La liga no sirve"),
                  QStringLiteral("<p>La liga no es válida o ya venció. En la app, en «Mi cuenta», toca «Reenviar» "
                                 "para recibir otra.</p>"));
}

std::string paginaRestablecer(const std::string& enlace, const QString& error) {
    QString cuerpo = QStringLiteral("<p>Escribe tu contraseña nueva (mínimo 8 caracteres).</p>");
    if (!error.isEmpty()) {
        cuerpo += QStringLiteral("<p class=\"error\">%1</p>").arg(escaparHtml(error));
    }
    // arg() works on this literal alone, before it is appended, so a "%1" in the error text stays
    // untouched. Escaping keeps the token inside its attribute: a"b becomes a&quot;b, and the
    // browser posts back a"b. The action is relative, so it resolves against the address of the
    // page showing the form.
    cuerpo += QStringLiteral("<form method=\"post\" action=\"restablecer\">"
                             "<input type=\"hidden\" name=\"t\" value=\"%1\">"
                             "<label for=\"password\">Contraseña nueva</label>"
                             "<input id=\"password\" name=\"password\" type=\"password\" minlength=\"8\" required "
                             "autocomplete=\"new-password\">"
                             "<label for=\"confirmacion\">Escríbela otra vez</label>"
                             "<input id=\"confirmacion\" name=\"confirmacion\" type=\"password\" minlength=\"8\" "
                             "required autocomplete=\"new-password\">"
                             "<button type=\"submit\">Cambiar contraseña</button></form>")
                  .arg(escaparHtml(QString::fromStdString(enlace)));
    return pagina(QStringLiteral("Elige una contraseña nueva"), cuerpo);
}

std::string paginaClaveCambiada() {
    return pagina(QStringLiteral("Tu contraseña cambió"),
                  QStringLiteral("<p>Listo. Entra en Quorvel POS con tu contraseña nueva; los equipos que tenían tu "
                                 "cuenta abierta te la pedirán otra vez.</p>"));
}

// Shares its heading with the failed verification but sends the reader to «Olvidé mi contraseña»,
// where reset links are requested.
std::string paginaEnlaceInvalido() {
    return pagina(QStringLiteral("La liga no sirve"),
                  QStringLiteral("<p>La liga no es válida o ya venció. En la app, toca «Olvidé mi contraseña» para "
                                 "recibir otra.</p>"));
}

} // namespace pos::servidor
