#pragma once

#include <QList>
#include <QWidget>

class QAction;
class QAbstractButton;
class QMenu;
class QPushButton;

namespace pos::app {

class AvanceImportacion;
class BarraCabecera;
class EstadoApp;
class ListaProductos;

// The "Productos" section: the catalogue's tools and its product list. On a wide window the top bar holds "Catálogo
// base", "Promociones" and the menu "Más opciones" ("Importar CSV", "Quitar productos sin usar"), and three floating
// buttons create a kit, a model with variants or a product; below 600 pixels the menu holds all four tools and one
// "Nuevo" offers the three in a sheet. Every write goes through the dialogs it opens. Inside: "catalogoBase",
// "promociones", "masOpciones", "nuevoKit", "nuevoModelo", "nuevoProducto", "nuevo"; the menu's actions
// "menuCatalogoBase", "menuPromociones", "importarCsv", "quitarSinUsar".
class PantallaProductos : public QWidget {
    Q_OBJECT
public:
    explicit PantallaProductos(EstadoApp& estado, QWidget* padre = nullptr);

    ListaProductos* lista() const { return m_lista; }
    QMenu* menuOpciones() const { return m_menu; }
    AvanceImportacion* avanceImportacion() const { return m_avance; }

    void nuevo();
    void nuevoModelo();
    void nuevoKit();
    void catalogoBase();
    void promociones();
    void importar();
    void quitarSinUsar();
    // The narrow window's "Nuevo": the sheet with the three kinds.
    void elegirNuevo();

protected:
    void resizeEvent(QResizeEvent* evento) override;
    void showEvent(QShowEvent* evento) override;

private:
    QPushButton* botonFlotante(const QString& nombre, const QString& texto);
    void acomodar();
    void colocarBotones();

    EstadoApp& m_estado;
    BarraCabecera* m_cabecera;
    QAbstractButton* m_catalogoBase;
    QAbstractButton* m_promociones;
    QAbstractButton* m_masOpciones;
    QMenu* m_menu;
    QAction* m_menuCatalogoBase;
    QAction* m_menuPromociones;
    QAction* m_importar;
    AvanceImportacion* m_avance;
    ListaProductos* m_lista;
    QList<QPushButton*> m_creacion; // kit, model, product: right to left from the product
    QPushButton* m_nuevo;
};

} // namespace pos::app
