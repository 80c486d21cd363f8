#include "widgets/campos.h"

#include "dominio/dinero.h"
#include "widgets/escaner.h"
#include "widgets/estilo.h"
#include "widgets/filtro_campos.h"
#include "widgets/formato.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace pos::app {

namespace {

// What a field that refused a scan says under it: which code it took out and what it kept.
QString mensajeEscaneoRechazado(const QString& campo, const QString& codigo, const QString& queda) {
    // A long text is shown by its start: the field above shows it whole.
    constexpr qsizetype kLargoMostrado = 40;
    // The lines of a text of many are shown on one.
    QString seguido = queda;
    seguido.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString mostrado =
        seguido.size() > kLargoMostrado ? seguido.left(kLargoMostrado - 1) + QStringLiteral("…") : seguido;
    return noAceptaCodigos(campo) + QStringLiteral(": se quitó el código ") + codigo +
           (queda.isEmpty() ? QStringLiteral(" y quedó vacío")
                            : QStringLiteral(" y quedó «") + mostrado + QStringLiteral("»"));
}

} // namespace

std::optional<QString> requerido(const QString& texto) {
    if (texto.trimmed().isEmpty()) {
        return QStringLiteral("Obligatorio");
    }
    return std::nullopt;
}

CampoFormulario::CampoFormulario(const QString& nombre, const QString& etiqueta, QWidget* editor, QWidget* padre)
    : QWidget(padre), m_etiqueta(new QLabel(etiqueta, this)), m_editor(editor), m_ayuda(new QLabel(this)),
      m_error(new QLabel(this)) {
    setObjectName(nombre);
    m_editor->setParent(this);
    m_etiqueta->setObjectName(QStringLiteral("etiqueta"));
    m_etiqueta->setWordWrap(true);
    m_etiqueta->setBuddy(m_editor);
    m_editor->setObjectName(QStringLiteral("edicion"));
    m_ayuda->setObjectName(QStringLiteral("ayuda"));
    hacerTextoSecundario(m_ayuda);
    m_error->setObjectName(QStringLiteral("error"));
    hacerTextoError(m_error);
    // A long sentence takes more lines, never more width.
    m_error->setWordWrap(true);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(4);
    capa->addWidget(m_etiqueta);
    capa->addWidget(m_editor);
    capa->addWidget(m_ayuda);
    capa->addWidget(m_error);
    setFocusProxy(m_editor);
    actualizarLineas();
    m_editor->installEventFilter(this);
    instalarFiltroCampos();
}

void CampoFormulario::editado(bool puesto, bool deshecho) {
    ponerError(std::nullopt);
    const QString texto = posicion().texto;
    if (puesto) {
        m_textosPuestos.append(texto);
    }
    const bool dePegado = puesto || (deshecho && m_textosPuestos.contains(texto));
    m_textoPuesto = dePegado ? std::optional(texto) : std::nullopt;
    if (puesto) {
        m_rafaga = {}; // the text no longer stands where the digits found it
    }
}

void CampoFormulario::empezarCon(const QString& texto) {
    m_textoAntes = texto;
    m_textoPuesto.reset();
    m_textosPuestos.clear();
    m_rafaga = {};
}

bool CampoFormulario::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == m_editor) {
        // Only the keyboard arriving in the field (Tab, a click, the program's choice, the window's first activation)
        // starts it anew. A menu or a list that pops up over the field gives the keyboard back, and so does the window
        // coming back to the front after another one: the field had it all along.
        if (evento->type() == QEvent::FocusOut) {
            m_alFondo = static_cast<const QFocusEvent*>(evento)->reason() == Qt::ActiveWindowFocusReason;
        } else if (evento->type() == QEvent::FocusIn) {
            const Qt::FocusReason razon = static_cast<const QFocusEvent*>(evento)->reason();
            const bool vuelve = razon == Qt::PopupFocusReason || (razon == Qt::ActiveWindowFocusReason && m_alFondo);
            m_alFondo = false;
            if (!vuelve) {
                empezarCon(posicion().texto);
            }
        } else if (evento->type() == QEvent::KeyPress) {
            anotarTecla(static_cast<const QKeyEvent*>(evento));
        }
    }
    return QWidget::eventFilter(objeto, evento);
}

void CampoFormulario::anotarTecla(const QKeyEvent* tecla) {
    // Before the field takes the key: where the text stands is where it stood before the first digit.
    if (m_rafaga.digitos.anotar(teclaEscaneo(*tecla))) {
        m_rafaga.antes = posicion();
    }
}

QString CampoFormulario::nombreVisible() const {
    if (!m_nombreVisible.isEmpty()) {
        return m_nombreVisible;
    }
    QString nombre = m_etiqueta->text();
    if (const qsizetype parentesis = nombre.indexOf(QLatin1Char('(')); parentesis > 0) {
        nombre.truncate(parentesis);
    }
    return nombre.trimmed();
}

bool CampoFormulario::rechazarEscaneo(const QKeyEvent& fin, const QString& escaneo) {
    if (m_largoCodigos == std::numeric_limits<int>::max() || tomaLoQueSeTeclee()) {
        return false;
    }
    // A code the field does not take: any, or one longer than its own.
    const auto ajeno = [this](const QString& codigo) {
        return esCodigoEscaneado(codigo) && codigo.trimmed().size() > m_largoCodigos;
    };
    Rafaga rafaga = std::exchange(m_rafaga, {});
    const QString& digitos = rafaga.digitos.digitos();
    const QString tecleado = posicion().texto;
    // A code whose digits came at a scanner's pace with the key that ends them; or the whole field, whenever it was
    // ended.
    // Or the last digits of a scan whose first ones went to the window under this one (which the scan made open).
    const bool conOtraVentana = escaneo.size() > m_largoCodigos && !digitos.isEmpty() &&
                                escaneo.size() > digitos.size() && escaneo.endsWith(digitos) &&
                                tecleado != rafaga.antes.texto;
    const bool deRafaga =
        conOtraVentana ||
        (ajeno(digitos) && tecleado != rafaga.antes.texto &&
         ((tecleado == digitos && rafaga.digitos.alRitmo()) || rafaga.digitos.alRitmoCon(fin.timestamp())));
    // A code put whole into the field by a paste, a drop or a middle-click paste.
    const bool puesto = !deRafaga && m_textoPuesto == tecleado && tecleado != m_textoAntes && ajeno(tecleado);
    if (!deRafaga && !puesto) {
        return false;
    }
    const PosicionTexto devuelta =
        deRafaga ? rafaga.antes : PosicionTexto{m_textoAntes, 0, static_cast<int>(m_textoAntes.size())};
    devolver(devuelta);
    m_textoPuesto.reset();
    const QString codigo = conOtraVentana ? escaneo : deRafaga ? digitos : tecleado.trimmed();
    ponerError(mensajeEscaneoRechazado(nombreVisible(), codigo, devuelta.texto));
    // In a form that scrolls, the field may lie at the edge of what shows: its message comes into view with it, laid
    // out first.
    for (QWidget* w = parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget()) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            area->ensureWidgetVisible(this, 0, 8);
            break;
        }
    }
    return true;
}

void CampoFormulario::ponerAyuda(const QString& ayuda) {
    if (ayuda == m_ayuda->text()) {
        return;
    }
    m_ayuda->setText(ayuda);
    actualizarLineas();
}

void CampoFormulario::ponerError(const std::optional<QString>& error) {
    // Every edit clears the error: only a line that appears, goes or says something else changes the layout.
    const QString texto = error.value_or(QString());
    if (texto == m_error->text()) {
        return;
    }
    m_error->setText(texto);
    actualizarLineas();
}

std::optional<QString> CampoFormulario::error() const {
    if (m_error->text().isEmpty()) {
        return std::nullopt;
    }
    return m_error->text();
}

void CampoFormulario::actualizarLineas() {
    // Showing a line lays out the window at once, and may already grow it to its new minimum: measured before.
    const int altoVentana = window()->height();
    const bool hayError = !m_error->text().isEmpty();
    m_error->setVisible(hayError);
    m_ayuda->setVisible(!hayError && !m_ayuda->text().isEmpty());
    hacerSitio(altoVentana);
}

void CampoFormulario::hacerSitio(int antes) {
    // A dialog laid out around its fields is kept by the toolkit at least as tall as its content's minimum, which
    // counts a wrapped line once: a message on two lines would be squeezed into the room of one and drawn over the
    // field's edge. The dialog grows to its content's height at its width instead, and gives that height back once
    // the line goes. A field in an area that scrolls is never squeezed (the area grows with it and the dialog fits
    // itself), and the main window is never resized by a field.
    auto* dialogo = qobject_cast<QDialog*>(window());
    if (!dialogo || !dialogo->isVisible() || !dialogo->layout()) {
        return;
    }
    for (QWidget* w = parentWidget(); w && w != dialogo; w = w->parentWidget()) {
        if (qobject_cast<QAbstractScrollArea*>(w)) {
            return;
        }
    }
    // The layouts up to the dialog hear of the line now, not once the events queued for them run.
    for (QWidget* w = this; w && w != dialogo; w = w->parentWidget()) {
        w->updateGeometry();
    }
    dialogo->layout()->activate();
    const int necesita = dialogo->heightForWidth(dialogo->width());
    if (necesita > antes) {
        const int alto = std::min(necesita, dialogo->maximumHeight());
        m_altoDado += alto - antes;
        dialogo->resize(dialogo->width(), alto);
    } else if (m_altoDado > 0 && necesita >= 0) {
        const int alto = std::max({necesita, dialogo->minimumHeight(), dialogo->height() - m_altoDado});
        m_altoDado -= dialogo->height() - alto;
        dialogo->resize(dialogo->width(), alto);
    }
}

Campo::Campo(const QString& nombre, const QString& etiqueta, QWidget* padre)
    : CampoFormulario(nombre, etiqueta, new CampoTexto, padre), m_edicion(static_cast<CampoTexto*>(editor())) {
    m_edicion->setMinimumHeight(36);
    connect(m_edicion, &QLineEdit::textEdited, this,
            [this] { editado(m_edicion->poniendo(), m_edicion->deshaciendo()); });
}

QString Campo::texto() const {
    return m_edicion->text();
}

void Campo::ponerTexto(const QString& texto) {
    m_edicion->setText(texto);
    empezarCon(texto);
}

bool Campo::validar() {
    const auto mensaje = m_regla ? m_regla(texto()) : std::nullopt;
    ponerError(mensaje);
    return !mensaje;
}

PosicionTexto Campo::posicion() const {
    const int cursor = m_edicion->cursorPosition();
    if (!m_edicion->hasSelectedText()) {
        return {m_edicion->text(), cursor, cursor};
    }
    const int inicio = m_edicion->selectionStart();
    return {m_edicion->text(), cursor == inicio ? m_edicion->selectionEnd() : inicio, cursor};
}

void Campo::devolver(const PosicionTexto& posicion) {
    m_edicion->setText(posicion.texto);
    emit m_edicion->textEdited(posicion.texto);
    if (posicion.ancla != posicion.cursor) {
        m_edicion->setSelection(posicion.ancla, posicion.cursor - posicion.ancla);
    } else {
        m_edicion->setCursorPosition(posicion.cursor);
    }
}

bool Campo::tomaLoQueSeTeclee() const {
    // A PIN or a password is digits of its own, and never shown.
    return m_edicion->echoMode() != QLineEdit::Normal || m_edicion->isReadOnly();
}

CampoLargo::CampoLargo(const QString& nombre, const QString& etiqueta, QWidget* padre)
    : CampoFormulario(nombre, etiqueta, new TextoLargo, padre), m_edicion(static_cast<TextoLargo*>(editor())) {
    m_edicion->setTabChangesFocus(true);
    const int linea = m_edicion->fontMetrics().lineSpacing();
    m_edicion->setFixedHeight(3 * linea + 2 * static_cast<int>(m_edicion->document()->documentMargin()) + 8);
    connect(m_edicion, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_poniendoTexto) {
            editado(m_edicion->poniendo(), m_edicion->deshaciendo());
        }
    });
}

QString CampoLargo::texto() const {
    return m_edicion->toPlainText();
}

void CampoLargo::ponerTexto(const QString& texto) {
    const bool antes = std::exchange(m_poniendoTexto, true);
    m_edicion->setPlainText(texto);
    m_poniendoTexto = antes;
    empezarCon(texto);
}

PosicionTexto CampoLargo::posicion() const {
    const QTextCursor cursor = m_edicion->textCursor();
    return {m_edicion->toPlainText(), cursor.anchor(), cursor.position()};
}

void CampoLargo::devolver(const PosicionTexto& posicion) {
    m_edicion->setPlainText(posicion.texto);
    QTextCursor cursor(m_edicion->document());
    cursor.setPosition(posicion.ancla);
    cursor.setPosition(posicion.cursor, QTextCursor::KeepAnchor);
    m_edicion->setTextCursor(cursor);
}

bool CampoLargo::tomaLoQueSeTeclee() const {
    return m_edicion->isReadOnly();
}

CampoDinero::CampoDinero(const QString& nombre, const QString& etiqueta, QWidget* padre)
    : Campo(nombre, etiqueta, padre) {
    edicion()->ponerPrefijo(QStringLiteral("$ "));
    edicion()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
}

std::optional<qint64> CampoDinero::centavos() const {
    return pesosACentavos(texto());
}

bool CampoDinero::pasaDelMaximo() const {
    if (const auto c = centavos()) {
        return *c > kMaximoImporte;
    }
    // Not read: still an amount when only its size (past 64 bits) is wrong.
    QString limpio = texto();
    limpio.remove(QRegularExpression(QStringLiteral("[$,\\s]")));
    static const QRegularExpression forma(QStringLiteral("^[0-9]+(\\.[0-9]{1,2})?$"));
    return forma.match(limpio).hasMatch();
}

void enterAvanzaHastaElUltimo(QWidget* ventana) {
    ventana->setProperty(kPropiedadEnterAvanza, true);
    instalarFiltroCampos();
}

} // namespace pos::app
