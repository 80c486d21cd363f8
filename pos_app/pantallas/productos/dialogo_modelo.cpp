/*
 * Gathers a model's data and turns three rows of text into the dimensions its variants are made
 * from. The same parsing feeds the running count and the saved data, so the number shown matches
 * the dimensions sent to the service. Prices live in a calculator that asks the dialog for the
 * current VAT and IEPS whenever it needs them; a tax change must therefore update the member first
 * and recalculate afterwards.
 */
#include "pantallas/productos/dialogo_modelo.h"

#include "dominio/impuestos.h"
#include "estado/estado.h"
#include "estado/servicios.h"
#include "pantallas/productos/opcion_producto.h"
#include "widgets/campos.h"
#include "widgets/entregar.h"
#include "widgets/formato.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace pos::app {

// For example, "Talla" with "CH, M, G" gives one dimension with three options, and "Color" with an
// empty text is skipped. Names are compared trimmed but with their case, so "Talla" and "talla"
// are two dimensions.
Dimensiones dimensionesDeRenglones(const std::vector<std::pair<QString, QString>>& renglones) {
    Dimensiones r;
    for (const auto& [nombre, texto] : renglones) {
        const QString clave = nombre.trimmed();
        // A text made only of commas passes this test and gives a dimension with an empty list,
        // which makes cuantasVariantes return 0.
        if (clave.isEmpty() || texto.trimmed().isEmpty()) {
            continue;
        }
        QStringList opciones;
        for (const QString& pieza : texto.split(QLatin1Char(','))) {
            if (!pieza.trimmed().isEmpty()) {
                opciones << pieza.trimmed();
            }
        }
        const auto it = std::find_if(r.begin(), r.end(), [&](const auto& d) { return d.first == clave; });
        if (it != r.end()) {
            it->second = opciones;
        } else {
            r.emplace_back(clave, opciones);
        }
    }
    return r;
}

// Three sizes and two colours give 1 × 3 × 2 = 6. The early return is needed because the product
// starts at 1, which would announce one variant when there are no dimensions.
qint64 cuantasVariantes(const Dimensiones& dimensiones) {
    if (dimensiones.empty()) {
        return 0;
    }
    qint64 total = 1;
    for (const auto& [nombre, opciones] : dimensiones) {
        total *= opciones.size();
    }
    return total;
}

// The calculator receives functions instead of fixed rates, so it sees later changes of m_iva and
// m_ieps. Both are declared before it and are therefore initialised by the time it is built. The
// 800 is the 8 % of the option's label, in hundredths of a percent.
DialogoModelo::DialogoModelo(EstadoApp& estado, QWidget* padre)
    : FormularioProducto(estado, padre, QStringLiteral("dialogoModelo"), QStringLiteral("Nuevo modelo con variantes"),
                         460),
      m_iva(estado.preferencias().ivaPorOmision),
      m_calculadora([this] { return tasaIvaDesdeCodigo(m_iva); }, [this] { return m_ieps ? 800 : 0; },
                    {.gananciaPb = estado.preferencias().gananciaPb,
                     .gananciaCentavos = estado.preferencias().gananciaCentavos,
                     .gananciaEn = codigo(estado.preferencias().gananciaEn)}),
      m_nombre(new Campo(QStringLiteral("nombre"), QStringLiteral("Nombre del modelo (por ejemplo Playera básica)"))),
      m_listaIva(new QComboBox),
      m_casillaIeps(new OpcionProducto(QStringLiteral("ieps"),
                                       QStringLiteral("Lleva IEPS 8 % (alimentos de alta densidad calórica)"))),
      m_adicional(new OpcionProducto(QStringLiteral("adicional"),
                                     QStringLiteral("Lleva ") + estado.impuestoAdicional().etiqueta(),
                                     QStringLiteral("Se suma encima del precio al cobrar"))),
      m_precios(new CamposPrecio(m_calculadora, [this] { redibujar(); })), m_cuantas(new QLabel) {
    limitarAColumna<db::GruposVariantesTable>(m_nombre, "nombre");
    for (const TasaIva tasa : tasasIva) {
        m_listaIva->addItem(etiqueta(tasa), codigo(tasa));
    }
    // A preference the list does not offer shows the general rate, and that is what is stored.
    if (m_listaIva->findData(m_iva) < 0) {
        m_iva = codigo(TasaIva::general);
    }
    // The list is filled and placed before its signal is connected, so the starting rate does not
    // set off a recalculation.
    m_listaIva->setCurrentIndex(m_listaIva->findData(m_iva));

    auto* indicacion = new QLabel(QStringLiteral("Dimensiones (hasta 3) y sus opciones separadas por comas:"));
    indicacion->setObjectName(QStringLiteral("indicacion"));
    indicacion->setWordWrap(true);
    m_cuantas->setObjectName(QStringLiteral("cuantas"));
    m_cuantas->setWordWrap(true);

    contenido()->addWidget(m_nombre);
    contenido()->addWidget(conEtiqueta(QStringLiteral("iva"), QStringLiteral("IVA"), m_listaIva));
    contenido()->addWidget(m_casillaIeps);
    contenido()->addWidget(m_adicional);
    contenido()->addWidget(m_precios);
    contenido()->addWidget(indicacion);
    // With these starting texts only the first row counts, so the dialog opens announcing three
    // variants.
    const std::pair<QString, QString> iniciales[] = {
        {QStringLiteral("Talla"), QStringLiteral("CH, M, G")}, {QStringLiteral("Color"), {}}, {{}, {}}};
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i + 1);
        auto* dimension = new Campo(QStringLiteral("dimension_") + n, QStringLiteral("Dimensión"));
        auto* opciones = new Campo(QStringLiteral("opciones_") + n, QStringLiteral("Opciones"));
        dimension->ponerTexto(iniciales[i].first);
        opciones->ponerTexto(iniciales[i].second);
        auto* fila = new QHBoxLayout;
        fila->setSpacing(12);
        fila->addWidget(dimension, 1);
        fila->addWidget(opciones, 2);
        contenido()->addLayout(fila);
        // Connected after the starting texts are set. redibujar reads all three rows through
        // m_renglones, and the ones not built yet are still null pointers, so a signal during this
        // loop would follow them.
        for (Campo* c : {dimension, opciones}) {
            connect(c->edicion(), &QLineEdit::textChanged, this, [this] { redibujar(); });
        }
        m_renglones[i] = {dimension, opciones};
    }
    contenido()->addWidget(m_cuantas);
    terminarFormulario(QStringLiteral("crear"), QStringLiteral("Crear"));

    connect(m_listaIva, &QComboBox::currentIndexChanged, this, [this] {
        // The member changes before the recalculation because the calculator reads the rate from
        // it.
        m_iva = m_listaIva->currentData().toString();
        recalcular();
    });
    connect(m_casillaIeps, &OpcionProducto::cambiada, this, [this](bool si) {
        m_ieps = si;
        recalcular();
    });
    redibujar();
}

void DialogoModelo::showEvent(QShowEvent* evento) {
    FormularioProducto::showEvent(evento);
    m_nombre->edicion()->setFocus(Qt::OtherFocusReason);
}

// Reads the fields afresh on each call; no parsed copy is kept that could fall behind the typing.
Dimensiones DialogoModelo::dimensiones() const {
    std::vector<std::pair<QString, QString>> textos;
    for (const auto& [dimension, opciones] : m_renglones) {
        textos.emplace_back(dimension->texto(), opciones->texto());
    }
    return dimensionesDeRenglones(textos);
}

QString DialogoModelo::cuantas() const {
    return m_cuantas->text();
}

// The calculator goes first and the fields second; the other way round, the fields would show the
// figures of the previous rate.
void DialogoModelo::recalcular() {
    m_calculadora.desdeGanancia();
    m_precios->actualizar();
}

// Runs when a dimension or option text changes and as the callback of the price fields, and takes
// both the extra tax's visibility and the count from current values.
void DialogoModelo::redibujar() {
    m_adicional->setVisible(m_estado.impuestoAdicional().aplica());
    m_cuantas->setText(QStringLiteral("Se crearán %1 variantes. Después puedes ponerle a cada una su código de barras.")
                           .arg(cuantasVariantes(dimensiones())));
}

void DialogoModelo::guardar() {
    if (guardando()) {
        return;
    }
    const Sesion* sesion = sesionOError();
    if (!sesion) {
        return;
    }
    // The mark counts only while the extra tax applies, since the option is hidden otherwise.
    const bool adicional = m_estado.impuestoAdicional().aplica() && m_adicional->marcada();
    // The captures are evaluated here, in the dialog, so the work receives the parsed dimensions
    // and the prices as they stand now. A missing price or cost is sent as 0, and the profit mode
    // as "pesos" or "pct".
    auto alta = m_estado.bd(
        [sesion = *sesion, nombre = m_nombre->texto(), dimensiones = dimensiones(),
         precio = m_calculadora.precio().value_or(0), costo = m_calculadora.costoSinImpuestos().value_or(0),
         iva = m_iva, ieps = m_ieps ? 800 : 0, adicional,
         ganancia = m_calculadora.enPesos() ? QStringLiteral("pesos") : QStringLiteral("pct")](Servicios& s) {
            s.variantes.crear(sesion, nombre, dimensiones, precio, costo, iva, ieps, adicional, ganancia);
        });
    crearYCerrar(alta);
}

QFuture<void> nuevoModelo(QWidget* desde, EstadoApp& estado) {
    return abrirFormulario<DialogoModelo>(desde, estado);
}

} // namespace pos::app
