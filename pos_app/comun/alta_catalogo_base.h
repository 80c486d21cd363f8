#pragma once

#include "catalogo/catalogo_base.h"
#include "comun/campos_precio.h"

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

// A dialog of the base catalogue: the title, its content in a scroll area, the buttons under it. It keeps within the
// window that opened it (narrower and shorter when the window is), and the content scrolls when it does not fit.
class DialogoCatalogo : public QDialog {
    Q_OBJECT
public:
    QScrollArea* desplazamiento() const { return m_desplazamiento; }

protected:
    DialogoCatalogo(QWidget* padre, const QString& nombre, const QString& titulo, int anchoContenido);
    // The content's own layout, to fill.
    QVBoxLayout* contenido() const { return m_contenido; }
    QDialogButtonBox* botones() const { return m_botones; }
    QPushButton* agregarBoton(const QString& nombre, const QString& texto, bool principal);
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void showEvent(QShowEvent* evento) override;
    // Fits the dialog to the window again (after the content grew).
    void ajustarAVentana();

    // The content's height when it is taller than what it holds asks for.
    int m_altoContenido = 0;

private:
    int m_anchoContenido;
    QPointer<QWidget> m_ventana;
    bool m_ajustePendiente = false;
    QScrollArea* m_desplazamiento;
    QVBoxLayout* m_contenido;
    QDialogButtonBox* m_botones;
};

// "Catálogo base": looks entries up by code, name or brand as the text changes and closes with the entry chosen
// (a tap on a row). Inside: "busqueda" (the field), "resultados" (the list, one "resultado" widget a row, with
// "nombre" and "detalle"), "atribucion", "cerrar".
class DialogoBuscarCatalogo : public DialogoCatalogo {
    Q_OBJECT
public:
    DialogoBuscarCatalogo(EstadoApp& estado, QWidget* padre);

    const std::vector<db::EntradaCatalogoBase>& resultados() const { return m_resultados; }
    const std::optional<db::EntradaCatalogoBase>& elegida() const { return m_elegida; }

private:
    void buscar(const QString& texto);
    void mostrar(std::vector<db::EntradaCatalogoBase> entradas);
    void elegir(int fila);

    EstadoApp& m_estado;
    Campo* m_busqueda;
    QListWidget* m_lista;
    std::vector<db::EntradaCatalogoBase> m_resultados;
    std::optional<db::EntradaCatalogoBase> m_elegida;
};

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
