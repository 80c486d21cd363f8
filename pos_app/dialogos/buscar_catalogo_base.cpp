/*
 * Builds the search of the base catalogue by handing DialogoBusqueda two functions: one that runs
 * the lookup through EstadoApp::bd, and one that turns an entry into the two texts of its row. The
 * constructor body then only sets the height and adds the attribution line and the close button,
 * which rejects the dialog.
 */
#include "dialogos/buscar_catalogo_base.h"

#include "dialogos/alta_catalogo_base.h"
#include "estado/estado.h"
#include "estado/servicios.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos::app {

namespace {

constexpr int kAnchoBusqueda = 480;
constexpr int kAltoBusqueda = 420;

} // namespace

DialogoBuscarCatalogo::DialogoBuscarCatalogo(EstadoApp& estado, QWidget* padre)
    : DialogoBusqueda(
          padre, QStringLiteral("buscarCatalogoBase"), QStringLiteral("Catálogo base"), kAnchoBusqueda,
          QStringLiteral("Nombre, marca o código"),
          [&estado](const QString& texto) {
              return estado.bd([texto](Servicios& s) {
                  if (auto entrada = s.catalogoBase.buscar(texto)) {
                      return std::vector<db::EntradaCatalogoBase>{*entrada};
                  }
                  // The length is counted without the blanks at the ends, so " ab " counts as 2
                  // and gives no rows, while buscarTexto still gets the text as typed.
                  if (texto.trimmed().size() >= 3) {
                      return s.catalogoBase.buscarTexto(texto);
                  }
                  return std::vector<db::EntradaCatalogoBase>{};
              });
          },
          [](const db::EntradaCatalogoBase& e) {
              return std::pair(ServicioCatalogoBase::nombreSugerido(e),
                               e.codigo + (e.marca ? QStringLiteral(" · ") + *e.marca : QString()));
          }) {
    m_altoContenido = kAltoBusqueda;
    contenido()->addWidget(lineaAtribucion(this));
    connect(agregarBoton(QStringLiteral("cerrar"), QStringLiteral("Cerrar"), false), &QPushButton::clicked, this,
            &QDialog::reject);
}

} // namespace pos::app
