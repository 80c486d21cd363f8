/*
 * Leads a new business through the setup steps and saves all the answers together at the end. The
 * pages are built once in the constructor and stay in m_pasos, so what was typed survives going
 * back and forth. siguiente validates the step on screen, then moves on through irAPaso or, on the
 * last step, calls guardar. The buttons are derived from m_paso and m_guardando, so
 * actualizarBotones must run after either changes. The giro chosen in the first step fills in the
 * product defaults of the last.
 */
#include "pantallas/primer_uso/pantalla_primer_uso.h"

#include "estado/estado.h"
#include "pantallas/enlace/unirse.h"
#include "servicios/negocio.h"
#include "tema.h"
#include "widgets/campos.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/iconos.h"
#include "widgets/mensajes.h"
#include "widgets/paginas.h"
#include "widgets/segmentos.h"
#include "widgets/teclado.h"
#include "widgets/texto_decimal.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace pos::app {

// ---- PantallaPrimerUso ----

namespace {

QLabel* titulo(const QString& texto, QWidget* padre) {
    auto* etiqueta = new QLabel(texto, padre);
    etiqueta->setObjectName(QStringLiteral("tituloPaso"));
    hacerTitulo(etiqueta, 1.5);
    return etiqueta;
}

QLabel* parrafo(const QString& texto, QWidget* padre) {
    auto* etiqueta = new QLabel(texto, padre);
    etiqueta->setWordWrap(true);
    return etiqueta;
}

// A step: its widgets one under another, at the top of a scrollable area.
QWidget* pagina(QWidget* contenido, QVBoxLayout* capa) {
    // Each step calls this last, because the stretch must come after its widgets to push them to
    // the top.
    capa->setContentsMargins(0, 4, 12, 12);
    capa->setSpacing(12);
    capa->addStretch();
    auto* desplazable = nuevoDesplazable(contenido);
    // The scroll area itself takes no focus, so Tab goes straight between the fields inside it.
    desplazable->setFocusPolicy(Qt::NoFocus);
    return desplazable;
}

// A rule answers with the message to show, or with none when the text is fine. "123" is refused
// and "0042" passes: the PIN is handled as text, so leading zeros count.
std::optional<QString> pinValido(const QString& texto) {
    static const QRegularExpression patron(QStringLiteral("^[0-9]{4,8}$"));
    if (!patron.match(texto).hasMatch()) {
        return QStringLiteral("De 4 a 8 dígitos");
    }
    return std::nullopt;
}

} // namespace

// Works in hundredths of a percent, so "30" becomes 3000. Text that can't be read, a negative
// value or one above kGananciaMaximaPb gives none; the maximum itself is accepted.
std::optional<int> PantallaPrimerUso::leerGanancia(const QString& texto) {
    const std::optional<qint64> puntos = centesimasDeCampo(texto);
    if (!puntos || *puntos < 0 || *puntos > kGananciaMaximaPb) {
        return std::nullopt;
    }
    return static_cast<int>(*puntos);
}

PantallaPrimerUso::PantallaPrimerUso(EstadoApp& estado, QWidget* padre)
    : QWidget(padre), m_estado(estado), m_progreso(new ProgresoPasos(kPasos, this)), m_numeroPaso(new QLabel(this)),
      m_pasos(new QStackedWidget(this)), m_error(new QLabel(this)) {
    setObjectName(QStringLiteral("primerUso"));

    m_numeroPaso->setObjectName(QStringLiteral("numeroPaso"));
    hacerTextoSecundario(m_numeroPaso);
    m_pasos->setObjectName(QStringLiteral("pasos"));
    // The order of the pages is the step number used by camposDelPaso and paradasDelPaso. They
    // must be built before the Enter loop below, which connects the fields they create.
    m_pasos->addWidget(paso1());
    m_pasos->addWidget(paso2());
    m_pasos->addWidget(paso3());
    m_pasos->addWidget(paso4());
    m_error->setObjectName(QStringLiteral("errorPaso"));
    hacerTextoError(m_error);
    m_error->hide();

    // The buttons are made after the steps, so that they follow the steps' fields for Tab.
    m_atras = new QPushButton(QStringLiteral("Atrás"), this);
    m_siguiente = new QPushButton(this);
    m_atras->setObjectName(QStringLiteral("atras"));
    m_atras->setMinimumHeight(40);
    m_atras->setIconSize(QSize(20, 20));
    m_atras->setAutoDefault(false);
    seguirTema(m_atras,
               [this] { m_atras->setIcon(icono(Icono::atras, m_atras->palette().color(QPalette::ButtonText))); });
    connect(m_atras, &QPushButton::clicked, this, &PantallaPrimerUso::anterior);
    m_siguiente->setObjectName(QStringLiteral("siguiente"));
    m_siguiente->setMinimumHeight(40);
    m_siguiente->setMinimumWidth(150);
    m_siguiente->setIconSize(QSize(20, 20));
    m_siguiente->setAutoDefault(false);
    hacerBotonPrincipal(m_siguiente);
    connect(m_siguiente, &QPushButton::clicked, this, &PantallaPrimerUso::siguiente);
    // The icon's colour depends on the theme, so it is rebuilt with it. actualizarBotones also
    // touches m_atras, so both buttons are made before this point.
    seguirTema(m_siguiente, [this] { actualizarBotones(); });

    auto* botones = new QHBoxLayout;
    botones->setSpacing(12);
    botones->addWidget(m_atras);
    botones->addStretch();
    botones->addWidget(m_siguiente);

    // A column of at most 520 logical pixels in the middle.
    auto* columna = new QWidget(this);
    columna->setMaximumWidth(520);
    columna->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* capaColumna = new QVBoxLayout(columna);
    capaColumna->setContentsMargins(0, 0, 0, 0);
    capaColumna->setSpacing(10);
    capaColumna->addWidget(m_progreso);
    capaColumna->addWidget(m_numeroPaso);
    capaColumna->addWidget(m_pasos, 1);
    capaColumna->addWidget(m_error);
    capaColumna->addLayout(botones);
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(16, 20, 16, 16);
    capa->addStretch(1);
    // The large stretch gives the column nearly all the width until it reaches its maximum. Beyond
    // that, the two equal stretches at its sides share what is left and keep it centred.
    capa->addWidget(columna, 100);
    capa->addStretch(1);

    // Enter goes from field to field of a step, a choice among them (Enter on an option chooses it); in its last
    // field it is "Continuar" (on the last step, "Empezar").
    for (int paso = 0; paso < kPasos; ++paso) {
        const QList<QWidget*> paradas = paradasDelPaso(paso);
        for (qsizetype i = 0; i < paradas.size(); ++i) {
            // The last stop keeps this action; earlier ones get the focus change instead. In the
            // user step, Enter goes from name to PIN, to the repeated PIN, and then to siguiente.
            std::function<void()> seguir = [this] { siguiente(); };
            if (i + 1 < paradas.size()) {
                seguir = [destino = paradas[i + 1]] { destino->setFocus(Qt::TabFocusReason); };
            }
            if (auto* campo = qobject_cast<Campo*>(paradas[i])) {
                connect(campo->edicion(), &QLineEdit::returnPressed, this, seguir);
            } else if (auto* eleccion = qobject_cast<EleccionSegmentada*>(paradas[i])) {
                // A choice is a single stop made of several buttons, so each of its options gets
                // the same way onward.
                for (Segmento* opcion : eleccion->opciones()) {
                    enterEligeYSigue(opcion, seguir);
                }
            }
        }
    }

    // Comes last, as it needs the pages, the fields and both buttons. It also sets the focus proxy
    // that showEvent uses without a check.
    irAPaso(0);
}

QWidget* PantallaPrimerUso::paso1() {
    auto* contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("paso1"));
    auto* capa = new QVBoxLayout(contenido);
    capa->addWidget(titulo(QStringLiteral("Empecemos con tu negocio"), contenido));
    auto* unirseBoton = new QPushButton(QStringLiteral("¿Tu negocio ya tiene servidor? Conectar esta caja"), contenido);
    unirseBoton->setObjectName(QStringLiteral("unirse"));
    unirseBoton->setFlat(true);
    unirseBoton->setAutoDefault(false);
    unirseBoton->setCursor(Qt::PointingHandCursor);
    unirseBoton->setIconSize(QSize(20, 20));
    seguirTema(unirseBoton,
               [unirseBoton] { unirseBoton->setIcon(icono(Icono::servidor, colorPrimario(unirseBoton->palette()))); });
    connect(unirseBoton, &QPushButton::clicked, this, &PantallaPrimerUso::unirse);
    capa->addWidget(unirseBoton, 0, Qt::AlignLeft);
    capa->addWidget(parrafo(QStringLiteral("El nombre sale en la pantalla de entrada y en el ticket."), contenido));
    m_nombreNegocio = new Campo(QStringLiteral("nombreNegocio"), QStringLiteral("Nombre del negocio"), contenido);
    m_nombreNegocio->ponerRegla(&requerido);
    capa->addWidget(m_nombreNegocio);
    auto* encabezado = new QLabel(QStringLiteral("Giro"), contenido);
    encabezado->setObjectName(QStringLiteral("encabezadoGiro"));
    encabezado->setFont(fuenteEscalada(encabezado, 1.15, true));
    capa->addSpacing(4);
    capa->addWidget(encabezado);
    capa->addWidget(
        parrafo(QStringLiteral("Sirve para sugerir cómo nacen tus productos (impuestos, unidad, lotes)."), contenido));
    // A group of choices: Tab comes in on the giro chosen and goes on to "Continuar", the arrows choose along it. The
    // heading names it.
    auto* filas = new QWidget(contenido);
    filas->setObjectName(QStringLiteral("giros"));
    encabezado->setBuddy(filas);
    auto* lista = new QVBoxLayout(filas);
    lista->setContentsMargins(0, 0, 0, 0);
    lista->setSpacing(0);
    auto* grupo = new GrupoOpciones(contenido);
    for (Giro giro : giros) {
        auto* fila = new FilaOpcion(QStringLiteral("giro_") + codigo(giro), etiqueta(giro), contenido);
        // clicked is not emitted by setChecked, so elegirGiro can update the marks of the rows
        // without being called again.
        connect(fila, &QAbstractButton::clicked, this, [this, giro] { elegirGiro(giro); });
        // The giro is the step's last choice: Enter on it is "Continuar", as in the last field of every step.
        enterEligeYSigue(fila, [this] { siguiente(); });
        grupo->agregar(fila);
        lista->addWidget(fila);
        // Appended in the order of `giros`; elegirGiro relies on both lists having the same
        // positions.
        m_filasGiro.append(fila);
    }
    capa->addWidget(filas);
    return pagina(contenido, capa);
}

QWidget* PantallaPrimerUso::paso2() {
    auto* contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("paso2"));
    auto* capa = new QVBoxLayout(contenido);
    capa->addWidget(titulo(QStringLiteral("Sucursal y este equipo"), contenido));
    capa->addWidget(parrafo(QStringLiteral("Todo se puede cambiar después en Configuración › Mi negocio."), contenido));
    m_sucursal = new Campo(QStringLiteral("sucursal"), QStringLiteral("Nombre de la sucursal"), contenido);
    // Branch and device start with usable names, so a shop with one till can go on without typing
    // anything here.
    m_sucursal->ponerTexto(QStringLiteral("Matriz"));
    m_direccion =
        new Campo(QStringLiteral("direccion"), QStringLiteral("Dirección (opcional, sale en el ticket)"), contenido);
    m_telefono = new Campo(QStringLiteral("telefono"), QStringLiteral("Teléfono (opcional)"), contenido);
    m_telefono->edicion()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_telefono->aceptarCodigos(); // ten digits of its own
    m_nombreDispositivo =
        new Campo(QStringLiteral("nombreDispositivo"), QStringLiteral("Nombre de este equipo"), contenido);
    m_nombreDispositivo->ponerTexto(QStringLiteral("Caja 1"));
    m_nombreDispositivo->ponerAyuda(QStringLiteral("Por ejemplo: Caja 2, Mostrador o Celular de Luis"));
    m_nombreDispositivo->ponerRegla(&requerido);
    for (Campo* campo : {m_sucursal, m_direccion, m_telefono, m_nombreDispositivo}) {
        capa->addWidget(campo);
    }
    return pagina(contenido, capa);
}

QWidget* PantallaPrimerUso::paso3() {
    auto* contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("paso3"));
    auto* capa = new QVBoxLayout(contenido);
    capa->addWidget(titulo(QStringLiteral("Tu usuario"), contenido));
    capa->addWidget(parrafo(
        QStringLiteral("Eres el dueño. Con tu PIN entras a la caja y das de alta a los demás usuarios."), contenido));
    m_nombreDueno = new Campo(QStringLiteral("nombreDueno"), QStringLiteral("Tu nombre"), contenido);
    limitarAColumna<db::UsuariosTable>(m_nombreDueno, "nombre");
    m_nombreDueno->ponerRegla(&requerido);
    m_pin = new Campo(QStringLiteral("pin"), QStringLiteral("PIN (4 a 8 dígitos)"), contenido);
    m_pin->ponerRegla(&pinValido);
    m_pinRepetido = new Campo(QStringLiteral("pinRepetido"), QStringLiteral("Repite el PIN"), contenido);
    // The rule reads m_pin when it runs, not when it is set. If the PIN is changed after it was
    // repeated, siguiente checks both fields again and finds the mismatch.
    m_pinRepetido->ponerRegla([this](const QString& texto) -> std::optional<QString> {
        if (texto != m_pin->texto()) {
            return QStringLiteral("No coincide");
        }
        return std::nullopt;
    });
    for (Campo* campo : {m_pin, m_pinRepetido}) {
        campo->edicion()->setEchoMode(QLineEdit::Password);
        // The hints only advise an on-screen keyboard: digits, nothing remembered, no suggestions.
        // A physical keyboard can still type letters, which pinValido then refuses.
        campo->edicion()->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        campo->edicion()->setContextMenuPolicy(Qt::NoContextMenu);
    }
    for (Campo* campo : {m_nombreDueno, m_pin, m_pinRepetido}) {
        capa->addWidget(campo);
    }
    return pagina(contenido, capa);
}

QWidget* PantallaPrimerUso::paso4() {
    auto* contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("paso4"));
    auto* capa = new QVBoxLayout(contenido);
    capa->addWidget(titulo(QStringLiteral("Tus productos"), contenido));
    capa->addWidget(
        parrafo(QStringLiteral("Así nacen los productos nuevos. En cada producto lo puedes cambiar."), contenido));

    auto* etiquetaIva = new QLabel(QStringLiteral("IVA"), contenido);
    m_iva = new EleccionSegmentada(QStringLiteral("iva"), contenido);
    // The first text of each option is its code: guardar stores it through valor(), and elegirGiro
    // picks options by the codes of the giro's defaults. Changing one here means changing it there
    // too.
    m_iva->agregar(QStringLiteral("16"), QStringLiteral("16 %"));
    m_iva->agregar(QStringLiteral("8"), QStringLiteral("8 % (región fronteriza)"));
    m_iva->agregar(QStringLiteral("0"), QStringLiteral("Tasa 0 % (alimentos básicos, medicinas)"));
    m_iva->agregar(QStringLiteral("exento"), QStringLiteral("Exento"));
    m_iva->elegir(QStringLiteral("16"));
    etiquetaIva->setBuddy(m_iva);

    auto* etiquetaUnidad = new QLabel(QStringLiteral("Se venden por"), contenido);
    m_unidad = new EleccionSegmentada(QStringLiteral("unidad"), contenido);
    m_unidad->agregar(QStringLiteral("pieza"), QStringLiteral("Pieza"));
    m_unidad->agregar(QStringLiteral("kg"), QStringLiteral("Kilo (granel)"));
    m_unidad->agregar(QStringLiteral("l"), QStringLiteral("Litro"));
    m_unidad->agregar(QStringLiteral("m"), QStringLiteral("Metro"));
    m_unidad->elegir(QStringLiteral("pieza"));
    etiquetaUnidad->setBuddy(m_unidad);

    m_ganancia = new Campo(QStringLiteral("ganancia"), QStringLiteral("Ganancia sobre lo que te cuesta"), contenido);
    // Only a starting value; choosing a giro replaces it, as it does the two choices above.
    m_ganancia->ponerTexto(QStringLiteral("30"));
    m_ganancia->ponerAyuda(QStringLiteral("Con el costo de cada producto se calcula su precio de venta"));
    m_ganancia->edicion()->ponerSufijo(QStringLiteral("%"));
    m_ganancia->edicion()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Uses the same reader as guardar, so a text accepted here can also be read when saving.
    m_ganancia->ponerRegla([](const QString& texto) -> std::optional<QString> {
        if (!leerGanancia(texto)) {
            return QStringLiteral("Escribe un porcentaje, por ejemplo 30");
        }
        return std::nullopt;
    });

    capa->addWidget(etiquetaIva);
    capa->addWidget(m_iva);
    capa->addSpacing(4);
    capa->addWidget(etiquetaUnidad);
    capa->addWidget(m_unidad);
    capa->addSpacing(4);
    capa->addWidget(m_ganancia);
    return pagina(contenido, capa);
}

// The fields siguiente validates, with steps counted from 0. The tax and unit choices are left out
// because they are not text fields and start with an option chosen.
QList<Campo*> PantallaPrimerUso::camposDelPaso(int paso) const {
    switch (paso) {
    case 0:
        return {m_nombreNegocio};
    case 1:
        return {m_sucursal, m_direccion, m_telefono, m_nombreDispositivo};
    case 2:
        return {m_nombreDueno, m_pin, m_pinRepetido};
    default:
        return {m_ganancia};
    }
}

// The stops for Enter, in the order they are visited. They match the step's fields, except that
// the last step puts its two choices before its field. The giro rows are not among them; paso1
// connects their Enter itself.
QList<QWidget*> PantallaPrimerUso::paradasDelPaso(int paso) const {
    if (paso == kPasos - 1) {
        return {m_iva, m_unidad, m_ganancia};
    }
    QList<QWidget*> paradas;
    for (Campo* campo : camposDelPaso(paso)) {
        paradas.append(campo);
    }
    return paradas;
}

void PantallaPrimerUso::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    // irAPaso has set the proxy since the constructor, so there is one even at the first showing.
    focusProxy()->setFocus(Qt::OtherFocusReason);
}

// Shows a step without validating anything; the callers keep `paso` between 0 and kPasos - 1.
// m_paso must be set before actualizarBotones, which reads it.
void PantallaPrimerUso::irAPaso(int paso) {
    m_paso = paso;
    m_pasos->setCurrentIndex(paso);
    m_progreso->ponerPaso(paso);
    // Steps count from 0 inside and from 1 on the screen, so step 0 reads "Paso 1".
    m_numeroPaso->setText(QStringLiteral("Paso %1 de %2").arg(paso + 1).arg(kPasos));
    actualizarBotones();
    // The step's first field takes the keyboard, also when the router hands it to the wizard.
    QWidget* primero = paso < kPasos - 1 ? static_cast<QWidget*>(camposDelPaso(paso).first()) : m_iva;
    // The proxy changes with every step, so focus given to the wizard as a whole lands on the step
    // being shown. The last step starts at the tax choice, which stands above its only text field.
    setFocusProxy(primero);
    primero->setFocus(Qt::OtherFocusReason);
}

// Without an error the line is emptied and hidden, so it takes no room in the column.
void PantallaPrimerUso::ponerError(const std::optional<QString>& error) {
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

void PantallaPrimerUso::actualizarBotones() {
    const bool ultimo = m_paso == kPasos - 1;
    m_atras->setVisible(m_paso > 0);
    m_atras->setEnabled(!m_guardando);
    m_siguiente->setEnabled(!m_guardando);
    // Saving takes precedence over the last step's label, since guardar runs while that step is
    // still showing.
    m_siguiente->setText(m_guardando ? QStringLiteral("Guardando…")
                         : ultimo    ? QStringLiteral("Empezar")
                                     : QStringLiteral("Continuar"));
    const QColor tinta = m_siguiente->palette().color(QPalette::ButtonText);
    m_siguiente->setIcon(m_guardando ? QIcon() : icono(ultimo ? Icono::listo : Icono::adelante, tinta));
}

// Besides marking the row, this overwrites tax, unit and profit in the last step. Choosing a giro
// again after editing them there replaces those edits.
void PantallaPrimerUso::elegirGiro(Giro giro) {
    m_giro = giro;
    for (std::size_t i = 0; i < giros.size(); ++i) {
        // Sets every row, not just the new one: the others lose their mark, and a click on the row
        // already chosen can't leave it unmarked.
        m_filasGiro[static_cast<qsizetype>(i)]->setChecked(giros[i] == giro);
    }
    // The message under the steps may be the one asking for a giro, which has now been answered.
    ponerError(std::nullopt);
    m_iva->elegir(codigo(ivaPorOmision(giro)));
    m_unidad->elegir(codigo(unidadPorOmision(giro)));
    // The default comes in hundredths of a percent and the field shows percent: 3000 becomes "30",
    // which leerGanancia reads back as 3000.
    m_ganancia->ponerTexto(QString::number(gananciaPb(giro) / 100));
    // An earlier complaint about the percentage no longer fits the value just written.
    m_ganancia->ponerError(std::nullopt);
}

void PantallaPrimerUso::unirse() {
    // The joining screen answers later, when the wizard may already have been destroyed.
    QPointer<PantallaPrimerUso> yo(this);
    abrirPantallaUnirse(this, m_estado, [yo](std::optional<bool> conUsuarios) {
        // Linked, but the store has nobody yet: the wizard goes on, and its owner goes up with the next uploads.
        if (yo && conUsuarios == false) {
            mostrarMensaje(yo, QStringLiteral("Caja conectada. El servidor aún no tiene usuarios: termina la "
                                              "configuración y el dueño se subirá al servidor."));
        }
    });
}

void PantallaPrimerUso::siguiente() {
    // Enter in a field calls this directly, so disabling the button is not enough to prevent a
    // second save.
    if (m_guardando) {
        return;
    }
    // Every field of the step shows its own message.
    bool valido = true;
    for (Campo* campo : camposDelPaso(m_paso)) {
        // validar() stands on the left so that it runs even after an earlier field has failed; the
        // other way round, && would skip it.
        valido = campo->validar() && valido;
    }
    if (!valido) {
        return;
    }
    // The giro is not a text field, so it is checked apart, once the name above it has passed.
    if (m_paso == 0 && !m_giro) {
        ponerError(QStringLiteral("Elige el giro de tu negocio"));
        return;
    }
    if (m_paso == kPasos - 1) {
        guardar();
        return;
    }
    ponerError(std::nullopt);
    irAPaso(m_paso + 1);
}

// Going back validates nothing, so a half-filled step can be left and finished later.
void PantallaPrimerUso::anterior() {
    if (m_guardando || m_paso == 0) {
        return;
    }
    ponerError(std::nullopt);
    irAPaso(m_paso - 1);
}

void PantallaPrimerUso::guardar() {
    // Set before the buttons are updated, since they take their disabled state and the
    // "Guardando…" label from it.
    m_guardando = true;
    ponerError(std::nullopt);
    actualizarBotones();
    // "Guardando…" is on the screen before the work starts.
    m_siguiente->repaint();

    // The fallbacks only supply a value where none can be read: 3000 is 30 %. On the way through
    // siguiente, the giro was required in the first step and the percentage has just passed its
    // rule.
    const int gananciaPb = leerGanancia(m_ganancia->texto()).value_or(3000);
    PreferenciasNegocio preferencias;
    preferencias.giro = m_giro.value_or(Giro::otro);
    preferencias.nombreDispositivo = m_nombreDispositivo->texto();
    preferencias.ivaPorOmision = m_iva->valor();
    preferencias.unidadPorOmision = m_unidad->valor();
    preferencias.gananciaPb = gananciaPb;
    // The profit is stored as a percentage, so the amount in centavos next to it is 0.
    preferencias.gananciaEn = db::GananciaEn::pct;
    preferencias.gananciaCentavos = 0;

    // Apart from the preferences the arguments are all texts, so swapping two would still compile.
    // Their order is address, owner, business, PIN, preferences, branch and phone.
    entregar(
        m_estado.configurarNegocio(m_direccion->texto(), m_nombreDueno->texto(), m_nombreNegocio->texto(),
                                   m_pin->texto(), preferencias, m_sucursal->texto(), m_telefono->texto()),
        this,
        // The router replaces the wizard: nothing to clear.
        [] {},
        [this](std::exception_ptr error) {
            // Cleared before actualizarBotones, which then enables both buttons again. The answers
            // are still in their fields, so the user can correct them and retry. After a success
            // the flag stays set, and no second save can start.
            m_guardando = false;
            ponerError(mensajeError(error));
            actualizarBotones();
        });
}

} // namespace pos::app
