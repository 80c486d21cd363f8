/*
 * Searches products through the database and hands the one chosen to the caller as a future.
 * buscarProducto opens the dialog without blocking; the dialog's finished signal then fulfils the
 * shared promise, with the product on acceptance and with none on any other result.
 */
#include "dialogos/buscar_producto.h"

#include "dominio/dinero.h"
#include "estado/estado.h"
#include "estado/servicios.h"

#include <QPushButton>

namespace pos::app {

namespace {

constexpr int kAnchoBuscarProducto = 420;
constexpr int kAltoBuscarProducto = 360;

} // namespace

DialogoBuscarProducto::DialogoBuscarProducto(EstadoApp& estado, bool sinKits, QWidget* padre)
    : DialogoBusqueda(
          padre, QStringLiteral("buscarProducto"), QStringLiteral("Producto"), kAnchoBuscarProducto,
          QStringLiteral("Nombre o código"),
          [&estado, sinKits](const QString& texto) {
              return estado.bd([texto, sinKits](Servicios& s) {
                  std::vector<db::Producto> productos;
                  // An exact code wins: its product is the whole list, and the text search runs
                  // only when no product has that code. Only the code lookup trims the text.
                  if (auto porCodigo = s.catalogo.buscarPorCodigo(texto.trimmed())) {
                      productos.push_back(std::move(*porCodigo));
                  } else {
                      productos = s.catalogo.buscar(texto);
                  }
                  // Kits are dropped after either lookup, so the exact code of a kit gives an
                  // empty list and does not fall back to the text search.
                  if (sinKits) {
                      std::erase_if(productos, [](const db::Producto& p) { return p.esKit; });
                  }
                  return productos;
              });
          },
          [](const db::Producto& p) { return std::pair(p.nombre, formatearPesos(p.precio)); }) {
    m_altoContenido = kAltoBuscarProducto;
    connect(agregarBoton(QStringLiteral("cancelar"), QStringLiteral("Cancelar"), false), &QPushButton::clicked, this,
            &QDialog::reject);
}

QFuture<std::optional<db::Producto>> buscarProducto(QWidget* desde, EstadoApp& estado, bool sinKits) {
    auto promesa = nuevaPromesa<std::optional<db::Producto>>();
    auto* dialogo = new DialogoBuscarProducto(estado, sinKits, desde);
    QObject::connect(dialogo, &QDialog::finished, dialogo, [promesa, dialogo](int resultado) {
        cumplir(*promesa, resultado == QDialog::Accepted ? dialogo->elegido() : std::optional<db::Producto>());
    });
    dialogo->open();
    return promesa->future();
}

} // namespace pos::app
