/*
 * Runs a price lookup dialog and hands the chosen product back through a future. Text from the
 * field or the scanner enters buscar, which queries the catalogue and the stock inside
 * m_estado.bd; entregar then passes the answer to mostrar or the error to mostrarFallo. Those two
 * keep m_producto, the card and the add button in step. verificarPrecios opens the dialog and
 * reads m_producto once it finishes. m_ultimaBusqueda numbers the searches so that a late answer
 * cannot replace a newer one.
 */
#include "pantallas/venta/verificador_precios.h"

#include "dialogos/miniatura_producto.h"
#include "dominio/dinero.h"
#include "estado/estado.h"
#include "estado/servicios.h"
#include "widgets/campos.h"
#include "widgets/entregar.h"
#include "widgets/escaner.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos::app {

DialogoVerificadorPrecios::DialogoVerificadorPrecios(EstadoApp& estado, QWidget* padre)
    : DialogoCatalogo(padre, QStringLiteral("verificadorPrecios"), QStringLiteral("Verificador de precios"), 420),
      m_estado(estado) {
    m_codigo = new Campo(QStringLiteral("codigo"), QStringLiteral("Escanea o escribe"));
    m_codigo->aceptarCodigos();
    // A scanned code goes straight to buscar without passing through the field, so scanning and
    // typing share one path from there on.
    auto* escanear = new BotonEscanear([this](const QString& codigo) { buscar(codigo); });
    auto* filaCodigo = new QHBoxLayout;
    filaCodigo->setContentsMargins(0, 0, 0, 0);
    filaCodigo->addWidget(m_codigo, 1);
    filaCodigo->addWidget(escanear, 0, Qt::AlignBottom);

    m_mensaje = new QLabel(this);
    m_mensaje->setObjectName(QStringLiteral("mensaje"));
    m_mensaje->setWordWrap(true);
    m_mensaje->hide();

    // The product's card: the photo (once there is a product), its name, price and stock.
    m_ficha = new QWidget(this);
    m_ficha->setObjectName(QStringLiteral("producto"));
    // Kept as a member because mostrar later inserts the thumbnail at position 0, to the left of
    // the text column added here.
    m_filaFicha = new QHBoxLayout(m_ficha);
    m_filaFicha->setContentsMargins(0, 4, 0, 0);
    m_filaFicha->setSpacing(14);
    auto* datos = new QVBoxLayout;
    datos->setSpacing(4);
    m_nombre = new QLabel(m_ficha);
    m_nombre->setObjectName(QStringLiteral("nombre"));
    m_nombre->setWordWrap(true);
    m_nombre->setFont(fuenteEscalada(m_nombre, 1.1, true));
    m_precio = new QLabel(m_ficha);
    m_precio->setObjectName(QStringLiteral("precio"));
    m_precio->setFont(fuenteEscalada(m_precio, 1.8, true));
    m_existencia = new QLabel(m_ficha);
    m_existencia->setObjectName(QStringLiteral("existencia"));
    hacerTextoSecundario(m_existencia);
    datos->addWidget(m_nombre);
    datos->addWidget(m_precio);
    datos->addWidget(m_existencia);
    m_filaFicha->addLayout(datos, 1);
    m_ficha->hide();

    contenido()->addLayout(filaCodigo);
    contenido()->addWidget(m_mensaje);
    contenido()->addWidget(m_ficha);
    contenido()->addStretch(1);

    connect(agregarBoton(QStringLiteral("cerrar"), QStringLiteral("Cerrar"), false), &QPushButton::clicked, this,
            &QDialog::reject);
    // Not the default button: Enter belongs to the field, where the next scan arrives.
    m_agregar = botones()->addButton(QStringLiteral("Agregar a la venta"), QDialogButtonBox::ActionRole);
    m_agregar->setObjectName(QStringLiteral("agregar"));
    m_agregar->setMinimumSize(112, 36);
    m_agregar->setAutoDefault(false);
    hacerBotonPrincipal(m_agregar);
    m_agregar->hide();
    // Accepting emits finished, where verificarPrecios reads the product on show.
    connect(m_agregar, &QPushButton::clicked, this, &QDialog::accept);

    connect(m_codigo->edicion(), &QLineEdit::returnPressed, this, [this] { buscar(m_codigo->texto()); });
    m_codigo->edicion()->setFocus();
}

void DialogoVerificadorPrecios::buscar(const QString& texto) {
    const QString buscado = texto.trimmed();
    if (buscado.isEmpty()) {
        return;
    }
    // The field is emptied before the answer arrives, ready for the next scan; buscado keeps its
    // own copy for the query and for the not-found message.
    m_codigo->ponerTexto(QString());
    const quint64 numero = ++m_ultimaBusqueda;
    // The work captures the text alone and uses no widget. An exact code wins; failing that, the
    // name search is asked for one result and its first entry is taken.
    auto encontrado = m_estado.bd([buscado](Servicios& s) {
        std::optional<db::Producto> producto = s.catalogo.buscarPorCodigo(buscado);
        if (!producto) {
            if (auto porNombre = s.catalogo.buscar(buscado, 1); !porNombre.empty()) {
                producto = porNombre.front();
            }
        }
        // Without a product there is no id to ask about; the 0 is a filler that mostrar drops
        // together with the empty product.
        const qint64 existencia = producto ? s.inventario.existencia(producto->id) : 0;
        return std::make_pair(producto, existencia);
    });
    entregar(
        encontrado, this,
        [this, numero, buscado](std::pair<std::optional<db::Producto>, qint64> r) {
            // Scan A takes number 1 and scan B number 2: if A answers last, 1 no longer equals 2
            // and its result is dropped. Errors go through the same test.
            if (numero == m_ultimaBusqueda) {
                mostrar(buscado, std::move(r.first), r.second);
            }
        },
        [this, numero](std::exception_ptr error) {
            if (numero == m_ultimaBusqueda) {
                mostrarFallo(mensajeError(error));
            }
        });
}

// Also used for "not found". Resetting m_producto along with the card and the button keeps a
// product no longer on show from being handed over.
void DialogoVerificadorPrecios::mostrarFallo(const QString& mensaje) {
    m_producto.reset();
    m_ficha->hide();
    m_agregar->hide();
    m_mensaje->setText(mensaje);
    m_mensaje->show();
}

void DialogoVerificadorPrecios::mostrar(const QString& texto, std::optional<db::Producto> producto, qint64 existencia) {
    if (!producto) {
        mostrarFallo(QStringLiteral("No se encontró \"") + texto + QLatin1Char('"'));
        return;
    }
    m_producto = std::move(producto);
    m_mensaje->hide();
    // The thumbnail needs a product id to be built, so it is created on the first hit and
    // afterwards only switched to the new id.
    if (!m_miniatura) {
        m_miniatura = new MiniaturaProducto(m_estado, m_producto->id, 72, m_ficha);
        m_miniatura->setObjectName(QStringLiteral("miniatura"));
        m_filaFicha->insertWidget(0, m_miniatura, 0, Qt::AlignTop);
    } else {
        m_miniatura->mostrarProducto(m_producto->id);
    }
    m_nombre->setText(m_producto->nombre);
    m_precio->setText(m_producto->precio > 0 ? formatearPesos(m_producto->precio) : QStringLiteral("Sin precio"));
    m_existencia->setText(QStringLiteral("Existencia: ") + cantidadConUnidad(existencia, m_producto->unidad));
    m_ficha->show();
    // A product at 0 with precioLibre reads "Sin precio" and can still be added; at 0 without it,
    // the button stays hidden.
    m_agregar->setVisible(m_producto->precio > 0 || m_producto->precioLibre);
    m_codigo->edicion()->setFocus();
}

QFuture<std::optional<db::Producto>> verificarPrecios(QWidget* desde, EstadoApp& estado) {
    auto promesa = nuevaPromesa<std::optional<db::Producto>>();
    auto* dialogo = new DialogoVerificadorPrecios(estado, desde);
    // finished comes for both accept and reject, so closing the dialog also completes the future,
    // with an empty optional.
    QObject::connect(dialogo, &QDialog::finished, dialogo, [promesa, dialogo](int resultado) {
        cumplir(*promesa, resultado == QDialog::Accepted ? dialogo->producto() : std::optional<db::Producto>());
    });
    dialogo->open();
    return promesa->future();
}

} // namespace pos::app
