/*
 * Lays out the pharmacy options and keeps their look consistent, without storing either choice. A
 * change goes out through the callbacks given to the constructor, and the owner sends the
 * resulting values back through mostrar.
 */
#include "pantallas/productos/campos_farmacia.h"

#include "pantallas/productos/opcion_producto.h"
#include "tema.h"
#include "widgets/campos.h"

#include <QLabel>
#include <QVBoxLayout>

namespace pos::app {

CamposFarmacia::CamposFarmacia(std::function<void(bool)> alAntibiotico, std::function<void(bool)> alReceta,
                               bool antibiotico, bool receta, Campo* registroSanitario, QWidget* padre)
    : QWidget(padre),
      m_antibiotico(new OpcionProducto(QStringLiteral("antibiotico"), QStringLiteral("Antibiótico"),
                                       QStringLiteral("Pide receta con paciente y entra al libro de antibióticos"))),
      m_receta(new OpcionProducto(QStringLiteral("requiereReceta"), QStringLiteral("Requiere receta"),
                                  QStringLiteral("Al cobrar se capturan médico y cédula"))) {
    setObjectName(QStringLiteral("farmacia"));
    auto* titulo = new QLabel(QStringLiteral("Farmacia"));
    titulo->setObjectName(QStringLiteral("tituloFarmacia"));
    hacerTitulo(titulo, 1.1);
    connect(m_antibiotico, &OpcionProducto::cambiada, this, std::move(alAntibiotico));
    connect(m_receta, &OpcionProducto::cambiada, this, std::move(alReceta));

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 4, 0, 0);
    capa->setSpacing(12);
    capa->addWidget(titulo);
    capa->addWidget(m_antibiotico);
    capa->addWidget(m_receta);
    // The field is created by the caller; adding it to this layout makes it a child of this
    // widget, which then deletes it.
    capa->addWidget(registroSanitario);
    mostrar(antibiotico, receta);
}

// Changes only what is shown. With antibiotico true and receta false the prescription option
// appears marked and disabled; a later call with both false unmarks it and enables it again,
// because the caller's own receta value was not touched by the first call.
void CamposFarmacia::mostrar(bool antibiotico, bool receta) {
    m_antibiotico->marcar(antibiotico);
    m_receta->marcar(receta || antibiotico);
    m_receta->setEnabled(!antibiotico);
}

} // namespace pos::app
