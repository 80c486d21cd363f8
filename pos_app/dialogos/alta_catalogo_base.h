#pragma once

#include "catalogo/catalogo_base.h"
#include "widgets/campos_precio.h"
#include "widgets/dialogo_catalogo.h"

#include <QDialog>
#include <QFuture>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace pos::app {

class Campo;
class EstadoApp;

// "Catálogo base con datos de Open Food Facts (…), licencia ODbL; fotos de sus colaboradores, licencia CC BY-SA."
QString atribucionCatalogoBase();
// That sentence as the small line at the foot of the catalogue's dialogs ("atribucion").
QLabel* lineaAtribucion(QWidget* padre);

// "Producto nuevo": registers one entry as a store product with the name, the VAT, the IEPS and the price fields
// typed; a failure stays in its message line with everything kept. Inside: "foto", "codigo", "nombre", "iva",
// "ieps", the price fields (CamposPrecio), "mensaje", "atribucion", "cancelar", "darDeAlta".
class DialogoAltaCatalogo : public DialogoCatalogo {
    Q_OBJECT
public:
    DialogoAltaCatalogo(EstadoApp& estado, db::EntradaCatalogoBase entrada, QWidget* padre);

    const std::optional<db::Producto>& producto() const { return m_producto; }
    CalculadoraPrecio& calculadora() { return m_calculadora; }

private:
    void recalcular();
    QVBoxLayout* armarIva();
    void darDeAlta();
    void mostrarFoto(const QByteArray& bytes);
    void mostrarMensaje(const std::optional<QString>& mensaje);

    EstadoApp& m_estado;
    db::EntradaCatalogoBase m_entrada;
    QString m_iva;
    bool m_ieps = false;
    CalculadoraPrecio m_calculadora;
    QLabel* m_foto;
    Campo* m_nombre;
    QComboBox* m_listaIva;
    QCheckBox* m_casillaIeps;
    CamposPrecio* m_campos;
    QLabel* m_mensaje;
    bool m_guardando = false;
    std::optional<db::Producto> m_producto;
};

// Opens "Catálogo base" over the screen; when an entry is chosen and the screen is still shown, "Producto nuevo"
// for it. The future gives the new product, or none (closed, cancelled, or the screen went away).
QFuture<std::optional<db::Producto>> buscarEnCatalogoBase(QWidget* padre, EstadoApp& estado);
// Opens "Producto nuevo" for the entry over the screen; the future gives the new product, or none when cancelled.
QFuture<std::optional<db::Producto>> altaDesdeCatalogoBase(QWidget* padre, EstadoApp& estado,
                                                           const db::EntradaCatalogoBase& entrada);

} // namespace pos::app
