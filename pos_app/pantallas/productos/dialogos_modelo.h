#pragma once

#include "dialogos/alta_catalogo_base.h"
#include "servicios/variantes.h"

#include <QFuture>

#include <optional>

class QComboBox;
class QTableWidget;

namespace pos::app {

class Campo;
class CampoDinero;

// "Existencias de " and the model's name: the stock table, the first dimension's options in bold down the side, the
// second one's (or "Existencia") across; it scrolls sideways when it is wider than the window. Inside: "tabla",
// "cerrar".
class DialogoTablaExistencias : public DialogoCatalogo {
    Q_OBJECT
public:
    DialogoTablaExistencias(const QString& modelo, const TablaExistencias& tabla, QWidget* padre);
    QTableWidget* tabla() const { return m_tabla; }

private:
    QTableWidget* m_tabla;
};

// "Precio de todo \"…\"": one money field, focused; "Aplicar" gives the amount, none when it does not read as one.
// Inside: "precio", "cancelar", "aplicar".
class DialogoPrecioModelo : public DialogoCatalogo {
    Q_OBJECT
public:
    DialogoPrecioModelo(const QString& modelo, QWidget* padre);
    CampoDinero* campo() const { return m_precio; }

protected:
    void showEvent(QShowEvent* evento) override;

private:
    CampoDinero* m_precio;
};

// "Agregar opción": the dimension (the first one chosen) and the new option. Inside: "dimension", "opcion",
// "cancelar", "agregar".
class DialogoAgregarOpcion : public DialogoCatalogo {
    Q_OBJECT
public:
    DialogoAgregarOpcion(const QStringList& dimensiones, QWidget* padre);
    QString dimension() const;
    QString opcion() const;

protected:
    void showEvent(QShowEvent* evento) override;

private:
    QComboBox* m_dimension;
    Campo* m_opcion;
};

} // namespace pos::app
