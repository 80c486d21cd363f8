/*
 * Registers an entry of the base catalogue as a product of the store. The dialog starts from the
 * entry's suggested name and VAT, and its price calculator reads the VAT and IEPS through
 * callbacks, so a change to either must be stored before recalculating. Saving runs on the
 * database side with copies of the typed values; success closes the dialog with the product,
 * failure leaves it open with a message. The two openers wrap this in a future, one directly and
 * the other after a search dialog whose chosen entry leads into the first.
 */
#include "dialogos/alta_catalogo_base.h"

#include "dialogos/buscar_catalogo_base.h"

#include "estado/estado.h"
#include "estado/servicios.h"
#include "tema.h"
#include "widgets/campos.h"
#include "widgets/casilla.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/iconos.h"
#include "widgets/mensajes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace pos::app {

namespace {

// The largest picture of an entry in the register dialog.
constexpr QSize kFotoMaxima(200, 128);

} // namespace

QLabel* lineaAtribucion(QWidget* padre) {
    auto* etiqueta = new QLabel(atribucionCatalogoBase(), padre);
    etiqueta->setObjectName(QStringLiteral("atribucion"));
    hacerTextoSecundario(etiqueta);
    etiqueta->setFont(fuenteEscalada(etiqueta, 0.9));
    return etiqueta;
}

QString atribucionCatalogoBase() {
    return QStringLiteral("Catálogo base con datos de Open Food Facts (https://world.openfoodfacts.org), licencia "
                          "ODbL; fotos de sus colaboradores, licencia CC BY-SA.");
}

// ---- DialogoAltaCatalogo ----

namespace {

// The entry's suggested VAT code when it is one the till knows; the store's default otherwise.
QString ivaInicial(const db::EntradaCatalogoBase& entrada, const PreferenciasNegocio& preferencias) {
    for (const TasaIva tasa : tasasIva) {
        if (codigo(tasa) == entrada.ivaSugerido) {
            return entrada.ivaSugerido;
        }
    }
    // The store's default is checked against the same list, so a code the till does not know is
    // not used from there either; the general rate is the last resort.
    for (const TasaIva tasa : tasasIva) {
        if (codigo(tasa) == preferencias.ivaPorOmision) {
            return preferencias.ivaPorOmision;
        }
    }
    return codigo(TasaIva::general);
}

} // namespace

// The order of the members matters: m_entrada is filled before m_iva, which is worked out from it,
// since the parameter has already been moved from. The calculator's callbacks read m_iva and
// m_ieps at each call rather than a copy. The IEPS rate is in hundredths of a percent: 800 is the
// 8 % of the checkbox.
DialogoAltaCatalogo::DialogoAltaCatalogo(EstadoApp& estado, db::EntradaCatalogoBase entrada, QWidget* padre)
    : DialogoCatalogo(padre, QStringLiteral("altaCatalogoBase"), QStringLiteral("Producto nuevo"), 420),
      m_estado(estado), m_entrada(std::move(entrada)), m_iva(ivaInicial(m_entrada, estado.preferencias())),
      m_calculadora([this] { return tasaIvaDesdeCodigo(m_iva); }, [this] { return m_ieps ? 800 : 0; },
                    OpcionesCalculadora{.gananciaPb = estado.preferencias().gananciaPb}) {
    enterAvanzaHastaElUltimo(this);
    m_foto = new QLabel;
    m_foto->setObjectName(QStringLiteral("foto"));
    m_foto->setAlignment(Qt::AlignCenter);
    // Stays hidden until a picture has been decoded, so an entry without one leaves no gap.
    m_foto->hide();

    QString lineaCodigo = QStringLiteral("Código ") + m_entrada.codigo;
    // A missing brand or category is skipped along with its separator: with a category alone the
    // line reads "Código … · category".
    for (const auto& parte : {m_entrada.marca, m_entrada.categoria}) {
        if (parte) {
            lineaCodigo += QStringLiteral(" · ") + *parte;
        }
    }
    auto* codigoEntrada = new QLabel(lineaCodigo);
    codigoEntrada->setObjectName(QStringLiteral("codigo"));
    codigoEntrada->setWordWrap(true);

    m_nombre = new Campo(QStringLiteral("nombre"), QStringLiteral("Nombre"));
    limitarAColumna<db::ProductosTable>(m_nombre, "nombre");
    m_nombre->ponerTexto(ServicioCatalogoBase::nombreSugerido(m_entrada));

    m_casillaIeps = new CasillaAjustable(QStringLiteral("Lleva IEPS 8 % (alimentos de alta densidad calórica)"));
    m_casillaIeps->setObjectName(QStringLiteral("ieps"));

    m_campos = new CamposPrecio(m_calculadora);
    m_mensaje = new QLabel;
    m_mensaje->setObjectName(QStringLiteral("mensaje"));
    hacerTextoError(m_mensaje);
    m_mensaje->hide();

    contenido()->addWidget(m_foto);
    contenido()->addWidget(codigoEntrada);
    contenido()->addWidget(m_nombre);
    // armarIva creates m_listaIva, so it must run before the connection to that list below. It
    // also sets the initial rate before that connection exists, which keeps the preselection from
    // setting off a recalculation.
    contenido()->addLayout(armarIva());
    contenido()->addWidget(m_casillaIeps);
    contenido()->addWidget(m_campos);
    contenido()->addWidget(m_mensaje);
    contenido()->addWidget(lineaAtribucion(this));
    contenido()->addStretch(1);

    connect(agregarBoton(QStringLiteral("cancelar"), QStringLiteral("Cancelar"), false), &QPushButton::clicked, this,
            &QDialog::reject);
    connect(agregarBoton(QStringLiteral("darDeAlta"), QStringLiteral("Dar de alta"), true), &QPushButton::clicked, this,
            &DialogoAltaCatalogo::darDeAlta);

    connect(m_listaIva, &QComboBox::currentIndexChanged, this, [this] {
        // Stored first, because the calculator asks for the rate through its callback while
        // recalculating.
        m_iva = m_listaIva->currentData().toString();
        recalcular();
    });
    connect(m_casillaIeps, &QCheckBox::toggled, this, [this](bool marcada) {
        m_ieps = marcada;
        recalcular();
    });

    // The picture comes through the state's capped downloader, and only while photo downloads are on.
    entregar(
        m_estado.fotoDeCatalogo(m_entrada), this,
        [this](std::optional<QByteArray> bytes) {
            // No bytes leave the label hidden. A failed download is ignored as well, since the
            // product can be registered without its picture.
            if (bytes) {
                mostrarFoto(*bytes);
            }
        },
        [](std::exception_ptr) {});
    // The name and the VAT already have a value, so typing starts at the cost.
    m_campos->campoCosto()->setFocus();
}

// "IVA (sugerido; revísalo)" over the list of rates, the suggested one chosen.
QVBoxLayout* DialogoAltaCatalogo::armarIva() {
    auto* etiquetaIva = new QLabel(QStringLiteral("IVA (sugerido; revísalo)"));
    etiquetaIva->setObjectName(QStringLiteral("etiquetaIva"));
    m_listaIva = new QComboBox;
    m_listaIva->setObjectName(QStringLiteral("iva"));
    m_listaIva->setMinimumHeight(36);
    for (const TasaIva tasa : tasasIva) {
        // The label is what the user sees; the code travels as item data, and it is what m_iva
        // holds and what findData looks for.
        m_listaIva->addItem(etiqueta(tasa), codigo(tasa));
    }
    m_listaIva->setCurrentIndex(m_listaIva->findData(m_iva));
    etiquetaIva->setBuddy(m_listaIva);
    auto* capaIva = new QVBoxLayout;
    capaIva->setSpacing(4);
    capaIva->addWidget(etiquetaIva);
    capaIva->addWidget(m_listaIva);
    return capaIva;
}

void DialogoAltaCatalogo::recalcular() {
    // The calculator goes first; the fields are then refreshed from its new values.
    m_calculadora.desdeGanancia();
    m_campos->actualizar();
}

void DialogoAltaCatalogo::mostrarFoto(const QByteArray& bytes) {
    const QImage imagen = QImage::fromData(bytes);
    // Bytes that are not a readable image leave the label as it was.
    if (imagen.isNull()) {
        return;
    }
    const qreal escala = devicePixelRatioF();
    // Fits the picture within 200 x 128 without enlarging it: 800 x 400 becomes 200 x 100, while
    // 100 x 50 would scale up to 200 x 100 and is held at 100 x 50.
    const QSize lado = imagen.size().scaled(kFotoMaxima, Qt::KeepAspectRatio).boundedTo(imagen.size());
    // The pixmap has the screen's real pixels, while drawing stays in logical units: at a scale of
    // 2, a side of 200 x 100 makes 400 x 200 pixels and keeps its size on screen.
    QPixmap foto(lado * escala);
    foto.setDevicePixelRatio(escala);
    foto.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label; a pixmap
        // should not be copied while it is being painted on.
        QPainter p(&foto);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath forma;
        forma.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(lado)), 8, 8);
        // The clip must be set before drawing, as it is what rounds the picture's corners.
        p.setClipPath(forma);
        p.drawImage(QRectF(QPointF(0, 0), QSizeF(lado)), imagen);
    }
    m_foto->setPixmap(foto);
    m_foto->show();
}

void DialogoAltaCatalogo::mostrarMensaje(const std::optional<QString>& mensaje) {
    m_mensaje->setText(mensaje.value_or(QString()));
    m_mensaje->setVisible(mensaje.has_value());
    if (mensaje) {
        // The line sits near the end of the scrolled content, so it may be out of view when the
        // message appears. No message hides the line instead.
        desplazamiento()->ensureWidgetVisible(m_mensaje);
    }
}

void DialogoAltaCatalogo::darDeAlta() {
    // The button stays enabled; a click while the last one is being saved is the same save.
    if (m_guardando) {
        return;
    }
    const auto& sesion = m_estado.sesion();
    if (!sesion) {
        mostrarMensaje(QStringLiteral("Inicia sesión primero"));
        return;
    }
    // The price field's own check does not run here: a missing price is the service's "Indica el precio".
    const qint64 precio = m_calculadora.precio().value_or(0);
    // A cost left empty is sent as 0, like the price.
    const qint64 costo = m_calculadora.costoSinImpuestos().value_or(0);
    const int ieps = m_ieps ? 800 : 0;
    // Everything is captured by value, so the task does not touch the dialog or its fields, which
    // may change or close while it runs.
    auto alta = m_estado.bd([sesion = *sesion, entrada = m_entrada, costo, nombre = m_nombre->texto(), precio, ieps,
                             iva = m_iva](Servicios& s) {
        return s.catalogoBase.darDeAlta(sesion, entrada, costo, nombre, precio, ieps, iva);
    });
    // Set before the handlers are attached, since both of them clear it; from here until the
    // answer further clicks return at once.
    m_guardando = true;
    entregar(
        alta, this,
        [this](db::Producto producto) {
            m_guardando = false;
            // A dialog cancelled during the save has already answered its opener with none, so the
            // late product is not kept here.
            if (isVisible()) {
                // The product must be in place before accept, because the opener's finished
                // handler reads it from there.
                m_producto = std::move(producto);
                accept();
            }
        },
        [this](std::exception_ptr error) {
            // Cleared on failure too, so the user can correct the fields and try again.
            m_guardando = false;
            if (isVisible()) {
                mostrarMensaje(mensajeError(error));
            }
        });
}

// ---- Openers ----

QFuture<std::optional<db::Producto>> altaDesdeCatalogoBase(QWidget* padre, EstadoApp& estado,
                                                           const db::EntradaCatalogoBase& entrada) {
    auto promesa = nuevaPromesa<std::optional<db::Producto>>();
    auto* dialogo = new DialogoAltaCatalogo(estado, entrada, padre);
    // finished comes for accepting and rejecting alike, so either way of closing fulfils the
    // promise. The lambda holds the promise after this function has returned.
    QObject::connect(dialogo, &QDialog::finished, dialogo, [promesa, dialogo](int resultado) {
        cumplir(*promesa, resultado == QDialog::Accepted ? dialogo->producto() : std::nullopt);
    });
    // open does not block: the future is returned while the dialog is still showing.
    dialogo->open();
    return promesa->future();
}

QFuture<std::optional<db::Producto>> buscarEnCatalogoBase(QWidget* padre, EstadoApp& estado) {
    auto promesa = nuevaPromesa<std::optional<db::Producto>>();
    auto* dialogo = new DialogoBuscarCatalogo(estado, padre);
    QObject::connect(dialogo, &QDialog::finished, dialogo,
                     [promesa, dialogo, pantalla = QPointer<QWidget>(padre), &estado](int resultado) {
                         const auto entrada = resultado == QDialog::Accepted ? dialogo->elegido() : std::nullopt;
                         // The search ends with none when no entry was chosen, and also when the
                         // screen was closed or hidden meanwhile, since the next dialog would open
                         // over it.
                         if (!entrada || !pantalla || !pantalla->isVisible()) {
                             cumplir(*promesa, std::optional<db::Producto>());
                             return;
                         }
                         // The register dialog's answer is the answer (none when it is cancelled).
                         cuandoTermine(
                             altaDesdeCatalogoBase(pantalla, estado, *entrada),
                             [promesa](const QFuture<std::optional<db::Producto>>& f) { detalle::pasar(f, *promesa); });
                     });
    dialogo->open();
    return promesa->future();
}

} // namespace pos::app
