#pragma once

#include "pantallas/productos/lista_productos.h"

#include <QAbstractButton>
#include <QFuture>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace pos::app {

class EtiquetaAjustada;
class RenglonProducto;

// The card's head: the model icon, the name, the line under it and an arrow; a click, Enter or Space opens or
// closes the card; Up and Down move the keyboard like Tab and Shift+Tab (in the product list, the list walks its
// heads and rows itself). Inside: "titulo", "subtitulo".
class CabezaTarjeta : public QAbstractButton {
    Q_OBJECT
public:
    CabezaTarjeta(const QString& titulo, const QString& subtitulo, QWidget* padre = nullptr);
    QString subtitulo() const;
    void ponerTextos(const QString& titulo, const QString& subtitulo);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;
    void ponerAbierta(bool abierta);

protected:
    void keyPressEvent(QKeyEvent* evento) override;
    void paintEvent(QPaintEvent* evento) override;

private:
    EtiquetaAjustada* m_titulo;
    EtiquetaAjustada* m_subtitulo;
    QLabel* m_flecha;
    bool m_abierta = false;
};

// "6 variantes · Talla y Color · existencia 14": how many variants are given, the model's dimensions and their
// stock in all.
QString subtituloModelo(const db::GrupoVariantes& modelo, const std::vector<ProductoConExistencia>& variantes);

// A variant model in the product list: a card, closed at first, with the model's name and the line of
// subtituloModelo. Open, it shows "Tabla de existencias", "Precio de todo el modelo" and "Agregar opción", and one
// product row per variant given, titled by its options in their stored order ("M / Rojo"). The two changes go
// through the variants service and act on the model, whatever happens to the card while their dialog is open; a
// refusal shows in the message bar; what they store reaches the list through its watched query, which updates the
// card in place (actualizar). Inside: "cabeza", "cuerpo", "tabla", "precioModelo", "agregarOpcion".
class TarjetaModeloProductos : public QWidget {
    Q_OBJECT
public:
    TarjetaModeloProductos(EstadoApp& estado, const db::GrupoVariantes& modelo,
                           const std::vector<ProductoConExistencia>& variantes, bool abierta = false,
                           QWidget* padre = nullptr);

    const db::GrupoVariantes& modelo() const { return m_modelo; }
    // New data of the same model from a reread list: the head's texts and the rows, each variant keeping its row.
    void actualizar(const db::GrupoVariantes& modelo, const std::vector<ProductoConExistencia>& variantes);
    bool abierta() const;
    void abrir(bool abierta);
    QString subtitulo() const;
    QList<RenglonProducto*> renglones() const;

    void tabla();
    void precio();
    void agregarOpcion();

signals:
    void abiertaCambio(bool abierta);
    // A change of the card's dialogs ended, well or not.
    void terminado();

private:
    void fallo(std::exception_ptr error);
    void ponerRenglones(const std::vector<ProductoConExistencia>& variantes);

    EstadoApp& m_estado;
    db::GrupoVariantes m_modelo;
    CabezaTarjeta* m_cabeza;
    QWidget* m_cuerpo;
    QVBoxLayout* m_capaCuerpo = nullptr;
};

// The factory the product list takes: a reread updates the card it had (which keeps its place, whether it is open
// and the keyboard); a new card opens if the model's card was open before (a search that hid it, say).
TarjetaModelo fabricaTarjetasModelo();

} // namespace pos::app
