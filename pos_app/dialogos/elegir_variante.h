#pragma once

#include "servicios/catalogo.h"
#include "servicios/variantes.h"
#include "widgets/dialogo_catalogo.h"

#include <QFuture>
#include <QHash>
#include <QString>

#include <map>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace pos::app {

class EstadoApp;
struct Servicios;

// What the variant chooser shows, read before it opens: the model, its dimensions, its active variants in
// combination order and the stock of each (thousandths, by product id).
struct DatosModelo {
    db::GrupoVariantes modelo;
    Dimensiones dimensiones;
    std::vector<db::Producto> variantes;
    QHash<QString, qint64> existencias;
};

// The model's data on the database thread's services; an argument error "Modelo inexistente" for an unknown id.
DatosModelo leerDatosModelo(Servicios& s, const QString& modeloId);

// The variant chooser: one row of chips per dimension, starting on every dimension's first value; under them the
// matching variant's price and stock, or "Esa combinación no está disponible". "Agregar" closes with the variant. By
// keys: each dimension is one stop for Tab, entered on its chosen chip, where the arrows choose along its chips;
// Return on a chip adds what is chosen. It opens with the keyboard on the first dimension.
// Inside: "dimension_" + the dimension's name (its chips "opcion_" + value), "detalle", "cancelar", "agregar".
class DialogoVariante : public DialogoCatalogo {
    Q_OBJECT
public:
    DialogoVariante(DatosModelo datos, QWidget* padre);

    // The variant matching the selection, or none.
    const db::Producto* coincidente() const;
    const std::optional<db::Producto>& elegida() const { return m_elegida; }
    // Chooses a value of a dimension as a tap on its chip does.
    void seleccionar(const QString& dimension, const QString& valor);

private:
    void redibujar();
    void colorearDetalle();

    DatosModelo m_datos;
    std::map<QString, QString> m_seleccion;
    QLabel* m_detalle;
    QPushButton* m_agregar;
    std::optional<db::Producto> m_elegida;
};

// Reads the model `modeloId` (its id in grupos_variantes) and, while `desde` is still shown, opens its variant
// chooser. The future gives the variant chosen, or none when closed (or the screen went away); a failure to read the
// model is shown in the message bar and gives none. It never fails.
QFuture<std::optional<db::Producto>> elegirVariante(QWidget* desde, EstadoApp& estado, const QString& modeloId);

} // namespace pos::app
