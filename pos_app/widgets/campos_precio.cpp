/*
 * Keeps the cost, margin and sale price fields in step with a calculator that holds their state.
 * An edit by the user is stored in the calculator, one of its operations may run, and its texts
 * are then copied back to the widgets before the form is told. The only result kept here is
 * whether the summary speaks of a loss, so that the colour can be worked out again when the theme
 * changes. The calculator is held by reference and must outlive this widget.
 */
#include "widgets/campos_precio.h"

#include "dominio/dinero.h"
#include "dominio/errores.h"
#include "widgets/campos.h"
#include "widgets/casilla.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/segmentos.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace pos::app {

namespace {

// The value of the "$" option: the same text adds the option, selects it and recognises the user's
// choice.
const QString kModoEnPesos = QStringLiteral("pesos");

} // namespace

CamposPrecio::CamposPrecio(CalculadoraPrecio& calculadora, std::function<void()> alCambiar, const QString& unidad,
                           QWidget* padre)
    : QWidget(padre), m_calculadora(calculadora), m_alCambiar(std::move(alCambiar)), m_unidad(unidad) {
    setObjectName(QStringLiteral("camposPrecio"));
    // The unit only changes wording here: "kilo" gives "Precio de venta por kilo (con impuestos)",
    // while "pieza" leaves the unit out of the price's label.
    const bool pieza = unidad == QStringLiteral("pieza");

    m_costo = new CampoDinero(QStringLiteral("costo"),
                              pieza ? QStringLiteral("Costo: lo que te cuesta cada pieza (opcional)")
                                    : QStringLiteral("Costo: lo que te cuesta cada ") + unidad +
                                          QStringLiteral(" (opcional)"),
                              this);
    // A note under the cost (a form's own) takes more lines, never more width.
    m_costo->findChild<QLabel*>(QStringLiteral("ayuda"))->setWordWrap(true);
    // A plain QCheckBox keeps its text on one line, and a text this long would then set the form's
    // least width.
    m_incluye =
        new CasillaAjustable(QStringLiteral("El costo ya incluye impuestos (como en la nota del proveedor)"), this);
    m_incluye->setObjectName(QStringLiteral("incluyeImpuestos"));

    // The label's text depends on the mode, so mostrarModo() writes it, through the actualizar()
    // that ends the constructor.
    m_ganancia = new Campo(QStringLiteral("ganancia"), QString(), this);
    m_ganancia->ponerNombreVisible(QStringLiteral("Ganancia"));
    m_ganancia->edicion()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_modo = new EleccionSegmentada(QStringLiteral("modoGanancia"), this);
    m_modo->agregar(QStringLiteral("pct"), QStringLiteral("%"));
    m_modo->agregar(kModoEnPesos, QStringLiteral("$"));
    // The options are read by position, in the order of the agregar() calls above: 0 is "%" and 1
    // is "$".
    m_modo->opciones().at(0)->setToolTip(QStringLiteral("Ganancia en porcentaje"));
    m_modo->opciones().at(1)->setToolTip(QStringLiteral("Ganancia en pesos por pieza"));

    m_precio =
        new CampoDinero(QStringLiteral("precio"),
                        pieza ? QStringLiteral("Precio de venta (con impuestos)")
                              : QStringLiteral("Precio de venta por ") + unidad + QStringLiteral(" (con impuestos)"),
                        this);
    m_precio->ponerAyuda(QStringLiteral("Se calcula solo; puedes redondearlo"));
    // Returns the message to show, or nothing when the price is good. A text that reads as 0
    // centavos is refused like one that does not read at all; 1 centavo passes.
    m_precio->ponerRegla([](const QString& texto) -> std::optional<QString> {
        const auto centavos = pesosACentavos(texto);
        if (!centavos || *centavos < 1) {
            return QStringLiteral("Precio inválido");
        }
        return std::nullopt;
    });

    m_resumen = new QLabel(this);
    m_resumen->setObjectName(QStringLiteral("resumen"));
    m_resumen->setWordWrap(true);
    QFont fuente = m_resumen->font();
    fuente.setWeight(QFont::DemiBold);
    m_resumen->setFont(fuente);

    auto* filaGanancia = new QHBoxLayout;
    filaGanancia->setSpacing(8);
    filaGanancia->addWidget(m_ganancia, 1);
    filaGanancia->addWidget(m_modo, 0, Qt::AlignBottom);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(10);
    capa->addWidget(m_costo);
    capa->addWidget(m_incluye);
    capa->addLayout(filaGanancia);
    capa->addWidget(m_precio);
    capa->addWidget(m_resumen);

    conectar();
    seguirTema(m_resumen, [this] { colorearResumen(); });
    // Shows what the calculator already holds; the form's callback is not called, as only
    // alEditar() does that.
    actualizar();
}

// Each field, the box and the choice of mode recompute what the edit changed.
void CamposPrecio::conectar() {
    // textEdited comes from the user only: a text written here never runs a handler.
    connect(m_costo->edicion(), &QLineEdit::textEdited, this, [this](const QString& texto) {
        // The text goes in before the operation runs: operations take no argument and work from
        // what the calculator has stored.
        m_calculadora.ponerTextoCosto(texto);
        alEditar(&CalculadoraPrecio::cambioCosto);
    });
    connect(m_ganancia->edicion(), &QLineEdit::textEdited, this, [this](const QString& texto) {
        m_calculadora.ponerTextoGanancia(texto);
        alEditar(&CalculadoraPrecio::desdeGanancia);
    });
    connect(m_precio->edicion(), &QLineEdit::textEdited, this, [this](const QString& texto) {
        m_calculadora.ponerTextoPrecio(texto);
        alEditar(&CalculadoraPrecio::desdePrecio);
    });
    // clicked comes from the user only. toggled would also fire for the setChecked() in
    // actualizar() and run this handler again.
    connect(m_incluye, &QCheckBox::clicked, this, [this](bool marcado) {
        m_calculadora.cambiarIncluyeImpuestos(marcado);
        alEditar(nullptr);
    });
    connect(m_modo, &EleccionSegmentada::elegido, this, [this](const QString& valor) {
        // Two modes only: a value other than kModoEnPesos counts as a percentage.
        m_calculadora.cambiarEnPesos(valor == kModoEnPesos);
        alEditar(nullptr);
    });
}

// Gives the handlers one order: calculate, refresh, notify. The form's callback comes last, so it
// finds the fields already up to date. A null operation skips the first step, for the handlers
// whose change is complete with the call they made before.
void CamposPrecio::alEditar(void (CalculadoraPrecio::*operacion)()) {
    if (operacion) {
        (m_calculadora.*operacion)();
    }
    actualizar();
    if (m_alCambiar) {
        m_alCambiar();
    }
}

void CamposPrecio::actualizar() {
    // Only texts that changed are written, so the field being typed keeps its cursor.
    const auto escribir = [](Campo* campo, const QString& texto) {
        // The exact texts are compared: were the calculator to hand back "5.00" for a typed "5",
        // the field would be rewritten in the middle of the edit.
        if (campo->texto() != texto) {
            campo->ponerTexto(texto);
        }
    };
    escribir(m_costo, m_calculadora.textoCosto());
    escribir(m_ganancia, m_calculadora.textoGanancia());
    escribir(m_precio, m_calculadora.textoPrecio());
    m_incluye->setChecked(m_calculadora.costoIncluyeImpuestos());
    mostrarModo();

    const auto resumen = m_calculadora.resumen(m_unidad);
    // Without a summary the label is hidden and emptied, so no old text stays behind.
    m_resumen->setVisible(resumen.has_value());
    m_resumen->setText(resumen.value_or(QString()));
    // A loss is recognised by the summary's first word, so this prefix and the calculator's
    // wording must change together.
    m_pierde = resumen && resumen->startsWith(QStringLiteral("Pierdes"));
    colorearResumen();
}

// Reads the application's palette anew on each call, which lets it serve both a new summary and a
// change of theme.
void CamposPrecio::colorearResumen() {
    QPalette paleta = m_resumen->palette();
    paleta.setColor(QPalette::WindowText, m_pierde ? colorError(QApplication::palette())
                                                   : QApplication::palette().color(QPalette::WindowText));
    m_resumen->setPalette(paleta);
}

void CamposPrecio::mostrarModo() {
    const bool enPesos = m_calculadora.enPesos();
    m_modo->elegir(enPesos ? kModoEnPesos : QStringLiteral("pct"));
    // Found by object name: the field must keep a QLabel child called "etiqueta".
    auto* etiqueta = m_ganancia->findChild<QLabel*>(QStringLiteral("etiqueta"));
    if (enPesos) {
        etiqueta->setText(m_unidad == QStringLiteral("pieza") ? QStringLiteral("Ganancia por pieza")
                                                              : QStringLiteral("Ganancia por ") + m_unidad);
        // Each branch sets both prefix and suffix, because the other mode may have left its own:
        // going from "%" to "$" has to clear the "%".
        m_ganancia->edicion()->ponerPrefijo(QStringLiteral("$ "));
        m_ganancia->edicion()->ponerSufijo(QString());
    } else {
        etiqueta->setText(QStringLiteral("Ganancia sobre lo que te cuesta"));
        m_ganancia->edicion()->ponerPrefijo(QString());
        m_ganancia->edicion()->ponerSufijo(QStringLiteral("%"));
    }
}

// The cost and the margin are not checked here.
bool CamposPrecio::validar() {
    return m_precio->validar();
}

} // namespace pos::app
