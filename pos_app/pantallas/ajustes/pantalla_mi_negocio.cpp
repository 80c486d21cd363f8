#include "pantallas/ajustes/pantalla_mi_negocio.h"

#include "dominio/dinero.h"
#include "estado/estado.h"
#include "pantallas/clientes/piezas_clientes.h"
#include "pantallas/configuracion/interruptor.h"
#include "pantallas/configuracion/partes.h"
#include "pantallas/configuracion/teclas.h"
#include "widgets/cabecera.h"
#include "widgets/calculadora_precio.h"
#include "widgets/campos.h"
#include "widgets/casilla.h"
#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/mensajes.h"
#include "widgets/paginas.h"
#include "widgets/segmentos.h"
#include "widgets/teclado.h"
#include "widgets/texto_decimal.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace pos::app {

namespace {

const QString kPct = QStringLiteral("pct");
const QString kModoPesos = QStringLiteral("pesos");

// The VAT codes in their order, as this page words them.
const std::pair<QString, QString> kTasas[] = {{QStringLiteral("16"), QStringLiteral("16 %")},
                                              {QStringLiteral("8"), QStringLiteral("8 % (región fronteriza)")},
                                              {QStringLiteral("0"), QStringLiteral("Tasa 0 %")},
                                              {QStringLiteral("exento"), QStringLiteral("Exento")}};

// A text field of the page with its icon at the start; Enter passes the keyboard on.
Campo* campoConIcono(const QString& nombre, const QString& etiqueta, Icono cual, const QString& texto) {
    auto* c = new Campo(nombre, etiqueta);
    c->ponerTexto(texto);
    ponerIcono(c->edicion(), cual);
    enterConfirma(c->edicion());
    return c;
}

// Enter in the margin passes the keyboard over its kind and the photo switch (which Enter would switch) to the VAT.
class EnterSalta : public QObject {
public:
    EnterSalta(QWidget* campo, QWidget* destino) : QObject(campo), m_destino(destino) {
        campo->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* evento) override {
        if (evento->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* tecla = static_cast<QKeyEvent*>(evento);
        if ((tecla->key() != Qt::Key_Return && tecla->key() != Qt::Key_Enter) ||
            (tecla->modifiers() & ~Qt::KeypadModifier)) {
            return false;
        }
        m_destino->setFocus(Qt::TabFocusReason);
        return true;
    }

private:
    QWidget* m_destino;
};

// Chooses the item whose data is `codigo`; none shows for a code the list does not have.
void elegirCodigo(QComboBox* lista, const QString& codigo) {
    lista->setCurrentIndex(lista->findData(codigo));
}

} // namespace

std::optional<qint64> gananciaDeTexto(const QString& texto) {
    QString t = texto;
    t.remove(QLatin1Char('$'));
    return centesimasDeCampo(t);
}

QString textoGanancia(const PreferenciasNegocio& preferencias, bool enPesos) {
    return enPesos ? textoPesos(preferencias.gananciaCentavos) : CalculadoraPrecio::porcentaje(preferencias.gananciaPb);
}

PantallaMiNegocio::PantallaMiNegocio(EstadoApp& estado, QWidget* padre)
    : PaginaEnlace(QStringLiteral("miNegocio"), QStringLiteral("Mi negocio"), 520, padre), m_estado(estado),
      m_c(estado.configTicket()), m_p(estado.preferencias()), m_enPesos(m_p.gananciaEn == GananciaEn::pesos),
      m_giro(new QComboBox), m_modo(new EleccionSegmentada(QStringLiteral("modoGanancia"))),
      m_fotos(new Interruptor(QStringLiteral("fotos"), QStringLiteral("Fotos del catálogo por internet"),
                              QStringLiteral("Baja la foto de los productos del catálogo base (Open Food Facts) al "
                                             "mostrarlos"))),
      m_iva(new QComboBox), m_unidad(new QComboBox), m_error(lineaError(QStringLiteral("error"))) {
    auto* accion = cabecera()->agregarAccion(QStringLiteral("guardarCambios"), QString(), QIcon());
    accion->setToolTip(QStringLiteral("Guardar cambios"));
    seguirTema(accion,
               [accion] { accion->setIcon(icono(Icono::guardar, accion->palette().color(QPalette::WindowText))); });
    connect(accion, &QAbstractButton::clicked, this, [this] { guardar(); });

    auto* guardarBoton = new QPushButton(QStringLiteral("Guardar"));
    guardarBoton->setObjectName(QStringLiteral("guardar"));
    guardarBoton->setCursor(Qt::PointingHandCursor);
    guardarBoton->setMinimumHeight(44);
    guardarBoton->setIconSize(QSize(20, 20));
    guardarBoton->setAutoDefault(true);
    hacerBotonPrincipal(guardarBoton);
    seguirTema(guardarBoton, [guardarBoton] {
        guardarBoton->setIcon(icono(Icono::guardar, QApplication::palette().color(QPalette::HighlightedText)));
    });
    connect(guardarBoton, &QPushButton::clicked, this, [this] { guardar(); });
    atajoGuardar(this, [this] { guardar(); });
    enterConfirma(guardarBoton);

    columna()->addWidget(armarDatos());
    columna()->addWidget(armarProductos());
    columna()->addWidget(m_error);
    columna()->addWidget(guardarBoton);
    setFocusProxy(m_negocio);
    // The keyboard goes down the page in the order it reads.
    QList<QWidget*> orden{m_negocio->edicion(),   m_sucursal->edicion(),    m_giro,
                          m_direccion->edicion(), m_telefono->edicion(),    m_rfc->edicion(),
                          m_pie->edicion(),       m_dispositivo->edicion(), m_ganancia->edicion()};
    for (Segmento* s : m_modo->opciones()) {
        orden << s;
    }
    orden << m_fotos->casilla() << m_iva << m_unidad << guardarBoton;
    for (qsizetype i = 1; i < orden.size(); ++i) {
        setTabOrder(orden[i - 1], orden[i]);
    }

    // The switch shows the state's flag, whoever changed it; the rest of the page is the copy taken here.
    m_fotos->ponerActivo(m_estado.descargarFotos());
    connect(&m_estado, &EstadoApp::cambio, m_fotos, [this] { m_fotos->ponerActivo(m_estado.descargarFotos()); });
    connect(m_fotos, &Interruptor::cambiado, this, [this](bool activo) {
        entregar(
            m_estado.cambiarDescargaFotos(activo), this, [] {},
            [this](std::exception_ptr fallo) {
                m_fotos->ponerActivo(m_estado.descargarFotos());
                mostrarMensaje(this, mensajeError(fallo));
            });
    });
}

// The ticket's texts, the business type and this till's name, prefilled from the copies.
QWidget* PantallaMiNegocio::armarDatos() {
    m_negocio =
        campoConIcono(QStringLiteral("negocio"), QStringLiteral("Nombre del negocio"), Icono::empresa, m_c.negocio);
    m_sucursal = campoConIcono(QStringLiteral("sucursal"), QStringLiteral("Sucursal (sale en el ticket)"), Icono::lugar,
                               m_c.sucursal);
    for (Giro g : giros) {
        m_giro->addItem(etiqueta(g), codigo(g));
    }
    elegirCodigo(m_giro, codigo(m_p.giro));
    // The business type alone: the VAT, unit and margin on the page stay as they are.
    connect(m_giro, &QComboBox::activated, this,
            [this](int i) { m_p.giro = giroDesdeCodigo(m_giro->itemData(i).toString()); });
    m_direccion = campoConIcono(QStringLiteral("direccion"), QStringLiteral("Dirección"), Icono::lugar, m_c.direccion);
    m_telefono = campoConIcono(QStringLiteral("telefono"), QStringLiteral("Teléfono"), Icono::telefono, m_c.telefono);
    m_telefono->edicion()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_telefono->aceptarCodigos(); // ten digits of its own
    m_rfc = campoConIcono(QStringLiteral("rfc"), QStringLiteral("RFC (opcional)"), Icono::notas, m_c.rfc);
    m_rfc->edicion()->setInputMethodHints(Qt::ImhUppercaseOnly);
    m_rfc->aceptarCodigos(); // a code that may end in nine digits
    // The RFC is written in capitals as it is typed (it is stored so too).
    connect(m_rfc->edicion(), &QLineEdit::textEdited, this, [this](const QString& texto) {
        const int cursor = m_rfc->edicion()->cursorPosition();
        m_rfc->edicion()->setText(texto.toUpper());
        m_rfc->edicion()->setCursorPosition(cursor);
    });
    m_pie = campoConIcono(QStringLiteral("pie"), QStringLiteral("Mensaje al pie del ticket"), Icono::recibo, m_c.pie);
    m_dispositivo = campoConIcono(QStringLiteral("dispositivo"), QStringLiteral("Nombre de este equipo"), Icono::ventas,
                                  m_p.nombreDispositivo);

    auto* datos = new QWidget;
    auto* capa = new QVBoxLayout(datos);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(12);
    capa->addWidget(m_negocio);
    capa->addWidget(m_sucursal);
    capa->addWidget(eleccion(m_giro, QStringLiteral("giro"), QStringLiteral("Giro")));
    capa->addWidget(m_direccion);
    capa->addWidget(m_telefono);
    capa->addWidget(m_rfc);
    capa->addWidget(m_pie);
    capa->addWidget(encabezado(QStringLiteral("tituloEquipo"), QStringLiteral("Este equipo")));
    capa->addWidget(m_dispositivo);
    return datos;
}

// "Productos nuevos": the margin with its kind, the photo switch, the VAT and the unit.
QWidget* PantallaMiNegocio::armarProductos() {
    m_ganancia = new Campo(QStringLiteral("ganancia"), QString());
    m_ganancia->ponerNombreVisible(QStringLiteral("Ganancia"));
    m_ganancia->ponerAyuda(QStringLiteral("Se precarga al dar de alta un producto; en cada uno la puedes cambiar"));
    if (auto* ayuda = m_ganancia->findChild<QLabel*>(QStringLiteral("ayuda"))) {
        ayuda->setWordWrap(true);
    }
    m_ganancia->edicion()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_ganancia->edicion()->setMaxLength(24);
    ponerIcono(m_ganancia->edicion(), Icono::grafica);
    new EnterSalta(m_ganancia->edicion(), m_iva);
    m_modo->agregar(kPct, etiqueta(GananciaEn::pct));
    m_modo->agregar(kModoPesos, etiqueta(GananciaEn::pesos));
    connect(m_modo, &EleccionSegmentada::elegido, this, [this](const QString& valor) {
        ponerModoGanancia(valor == kModoPesos);
        m_ganancia->ponerTexto(textoGanancia(m_p, m_enPesos));
    });
    ponerModoGanancia(m_enPesos);
    m_ganancia->ponerTexto(textoGanancia(m_p, m_enPesos));

    for (const auto& [codigoTasa, texto] : kTasas) {
        m_iva->addItem(texto, codigoTasa);
    }
    elegirCodigo(m_iva, m_p.ivaPorOmision);
    connect(m_iva, &QComboBox::activated, this, [this](int i) { m_p.ivaPorOmision = m_iva->itemData(i).toString(); });
    for (Unidad u : todos<Unidad>()) {
        m_unidad->addItem(etiqueta(u), codigo(u));
    }
    elegirCodigo(m_unidad, m_p.unidadPorOmision);
    connect(m_unidad, &QComboBox::activated, this,
            [this](int i) { m_p.unidadPorOmision = m_unidad->itemData(i).toString(); });

    // The kind's two options stand beside the field, level with its box (under its label).
    auto* lado = new QVBoxLayout;
    lado->setContentsMargins(0, 0, 0, 0);
    lado->addSpacing(m_ganancia->findChild<QLabel*>(QStringLiteral("etiqueta"))->sizeHint().height() + 4);
    lado->addWidget(m_modo);
    lado->addStretch();
    auto* margen = new QHBoxLayout;
    margen->setContentsMargins(0, 0, 0, 0);
    margen->setSpacing(12);
    margen->addWidget(m_ganancia, 1);
    margen->addLayout(lado);

    auto* productos = new QWidget;
    auto* capa = new QVBoxLayout(productos);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(12);
    capa->addWidget(encabezado(QStringLiteral("tituloProductos"), QStringLiteral("Productos nuevos")));
    capa->addLayout(margen);
    capa->addWidget(m_fotos);
    capa->addWidget(eleccion(m_iva, QStringLiteral("iva"), QStringLiteral("IVA")));
    capa->addWidget(eleccion(m_unidad, QStringLiteral("unidad"), QStringLiteral("Se venden por")));
    return productos;
}

void PantallaMiNegocio::ponerModoGanancia(bool enPesos) {
    m_enPesos = enPesos;
    m_modo->elegir(enPesos ? kModoPesos : kPct);
    const QString etiquetaGanancia =
        enPesos ? QStringLiteral("Ganancia por pieza") : QStringLiteral("Ganancia sobre lo que te cuesta");
    m_ganancia->findChild<QLabel*>(QStringLiteral("etiqueta"))->setText(etiquetaGanancia);
    // The kind's options stand beside the field, under no label of their own: they go by the field's.
    m_modo->setAccessibleName(etiquetaGanancia);
    m_ganancia->edicion()->ponerPrefijo(enPesos ? QStringLiteral("$ ") : QString());
    m_ganancia->edicion()->ponerSufijo(enPesos ? QString() : QStringLiteral("%"));
    m_ganancia->ponerError(std::nullopt);
}

void PantallaMiNegocio::fallar(const QString& error, QWidget* campo) {
    ponerTextoOpcional(m_error, error);
    if (campo) {
        campo->setFocus(Qt::OtherFocusReason);
    }
    emit guardado();
}

void PantallaMiNegocio::guardar() {
    // The buttons stay enabled while a save runs; a second press meanwhile starts nothing.
    if (m_guardando) {
        return;
    }
    if (m_negocio->texto().trimmed().isEmpty()) {
        fallar(QStringLiteral("El negocio necesita nombre"), m_negocio);
        return;
    }
    const std::optional<qint64> ganancia = gananciaDeTexto(m_ganancia->texto());
    if (!ganancia) {
        fallar(m_enPesos ? QStringLiteral("Escribe la ganancia en pesos, por ejemplo 5")
                         : QStringLiteral("Escribe la ganancia en porcentaje, por ejemplo 30"),
               m_ganancia);
        return;
    }
    PreferenciasNegocio p = m_p;
    p.nombreDispositivo = m_dispositivo->texto().trimmed();
    p.gananciaEn = m_enPesos ? GananciaEn::pesos : GananciaEn::pct;
    // The field shows the stored margin rounded (115 basis points read "1.2"): left as shown, it keeps the stored
    // value exactly.
    if (m_ganancia->texto() == textoGanancia(m_p, m_enPesos)) {
        // nothing to take from the field
    } else if (m_enPesos) {
        // An amount past the till's range is refused here: nothing could be priced with it.
        if (*ganancia > kMaximoImporte) {
            fallar(mensajeImporteFueraDeRango(), m_ganancia);
            return;
        }
        p.gananciaCentavos = *ganancia;
    } else {
        // Far out of range stays far out (the preferences refuse it), never wrapped around.
        constexpr qint64 kFuera = 100'000'000;
        p.gananciaPb = static_cast<int>(std::clamp(*ganancia, -kFuera, kFuera));
    }
    m_guardando = true;
    ponerTextoOpcional(m_error, std::nullopt);
    // The ticket's texts go over the ticket settings as the state holds them once the preferences are stored.
    auto textos = [this] {
        ConfigTicket c = m_estado.configTicket();
        c.negocio = m_negocio->texto().trimmed();
        c.sucursal = m_sucursal->texto().trimmed();
        c.direccion = m_direccion->texto().trimmed();
        c.telefono = m_telefono->texto().trimmed();
        c.rfc = m_rfc->texto().trimmed();
        c.pie = m_pie->texto().trimmed();
        return c;
    };
    auto futuro = continuar(m_estado.guardarPreferencias(p), this,
                            [this, textos] { return m_estado.guardarConfigTicket(textos()); });
    entregar(
        futuro, this,
        [this] {
            m_guardando = false;
            emit guardado();
            cerrar(); // last: the page goes
        },
        [this](std::exception_ptr fallo) {
            m_guardando = false;
            fallar(mensajeError(fallo));
        });
}

void abrirMiNegocio(QWidget* desde, EstadoApp& estado) {
    abrirPagina(desde, new PantallaMiNegocio(estado));
}

} // namespace pos::app
