// The sale screen's capture: what the field, a scan or a suggestion hands in becomes a product and a quantity, or a
// sentence in the status line that says why nothing was added.
#include "dialogos/alta_catalogo_base.h"
#include "dialogos/elegir_variante.h"
#include "estado/estado.h"
#include "estado/servicios.h"
#include "pantallas/venta/eleccion_producto.h"
#include "pantallas/venta/lista_renglones.h"
#include "pantallas/venta/panel_captura.h"
#include "pantallas/venta/pantalla_venta.h"
#include "widgets/entregar.h"
#include "widgets/formato.h"

#include <QLineEdit>

#include <set>

namespace pos::app {

void PantallaVenta::elegirSugerencia(const db::Producto& producto) {
    const auto cantidad = m_captura->tomarPrefijo();
    enfocarCaptura();
    agregarElegido(producto, cantidad);
}

void PantallaVenta::elegirDelCatalogo(const db::EntradaCatalogoBase& entrada) {
    const auto cantidad = m_captura->tomarPrefijo();
    if (!puede(m_estado, Permiso::administrarCatalogo)) {
        enfocarCaptura();
        avisar(noEstaEnTuCatalogo(entrada));
        return;
    }
    darDeAlta(entrada, cantidad, paso());
}

// "Producto nuevo" from the base catalogue; the product it registers is added like any other.
void PantallaVenta::darDeAlta(const db::EntradaCatalogoBase& entrada, std::optional<qint64> cantidad,
                              const std::shared_ptr<void>& token) {
    entregar(
        altaDesdeCatalogoBase(this, m_estado, entrada), this,
        [this, cantidad, token](std::optional<db::Producto> producto) {
            enfocarCaptura();
            if (producto && vigente()) {
                agregarElegido(*producto, cantidad);
            }
        },
        [this, token](std::exception_ptr error) {
            enfocarCaptura();
            avisar(mensajeError(error));
        });
}

void PantallaVenta::capturar(const QString& texto) {
    const QString t = texto.trimmed();
    m_captura->vaciar();
    enfocarCaptura();
    if (t.isEmpty()) {
        return;
    }
    m_lista->elegir(std::nullopt);
    const Prefijo prefijo = leerCaptura(t);
    const std::optional<qint64> cantidad = prefijo.cantidad;
    const QString codigo = prefijo.resto;
    const FormatoEtiqueta formato = m_estado.configBascula().etiquetas;
    entregar(
        m_estado.bd([codigo, formato](Servicios& s) { return buscarCaptura(s, codigo, formato); }), this,
        [this, codigo, cantidad, token = paso()](Hallazgo h) {
            if (vigente()) {
                usarHallazgo(std::move(h), codigo, cantidad, token);
            }
        },
        [this, token = paso()](std::exception_ptr error) {
            // A failed look-up (a price label of a product without price, a barcode two products share) adds
            // nothing and says why.
            if (vigente()) {
                avisar(mensajeError(error));
            }
        });
}

void PantallaVenta::usarHallazgo(Hallazgo h, const QString& codigo, std::optional<qint64> cantidad,
                                 const std::shared_ptr<void>& token) {
    switch (h.tipo) {
    case Hallazgo::producto:
        agregarElegido(*h.encontrado, cantidad);
        return;
    case Hallazgo::etiqueta:
        // A label carries its own quantity and never opens a dialog.
        agregar(*h.encontrado, h.cantidadEtiqueta);
        return;
    case Hallazgo::pluDesconocido:
        avisar(QStringLiteral("La etiqueta es del PLU ") + h.plu + QStringLiteral(", que no está en el catálogo"));
        return;
    case Hallazgo::catalogoBase:
        if (!puede(m_estado, Permiso::administrarCatalogo)) {
            avisar(noEstaEnTuCatalogo(*h.entrada));
            return;
        }
        darDeAlta(*h.entrada, cantidad, token);
        return;
    case Hallazgo::busqueda:
        break;
    }
    if (h.productos.empty()) {
        avisar(QStringLiteral("No se encontró ") + entreComillas(codigo));
    } else if (h.productos.size() == 1) {
        agregarElegido(h.productos.front(), cantidad);
    } else {
        elegirEntre(std::move(h.productos), cantidad, token);
    }
}

// Several products match the text: the variant chooser when they are all variants of one model, else the list.
void PantallaVenta::elegirEntre(std::vector<db::Producto> productos, std::optional<qint64> cantidad,
                                const std::shared_ptr<void>& token) {
    std::set<std::optional<QString>> modelos;
    for (const db::Producto& p : productos) {
        modelos.insert(p.grupoId);
    }
    const auto seguir = [this, cantidad, token](std::optional<db::Producto> producto) {
        enfocarCaptura();
        if (producto && vigente()) {
            agregarElegido(*producto, cantidad);
        }
    };
    if (modelos.size() == 1 && modelos.begin()->has_value()) {
        entregar(elegirVariante(this, m_estado, **modelos.begin()), this, seguir,
                 [this, token](std::exception_ptr error) {
                     enfocarCaptura();
                     avisar(mensajeError(error));
                 });
        return;
    }
    elegirProductoEntre(this, productos, seguir);
}

} // namespace pos::app
