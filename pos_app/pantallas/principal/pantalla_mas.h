#pragma once

#include "dominio/sesion.h"
#include "pantallas/principal/entrada_mas.h"
#include "pantallas/principal/insignia.h"
#include "pantallas/principal/renglon_menu.h"
#include "widgets/iconos.h"

#include <QAbstractButton>
#include <QLabel>
#include <QList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace pos::app {

class BarraCabecera;
class EstadoApp;

// Up to two initials of a name in capitals: the first two characters of a single word, the first character of each of
// the first two words; "?" for a blank name.
QString iniciales(const QString& nombre);

// The label of a stored role code: "Dueño", "Encargado", and "Cajero" for any other code.
QString etiquetaRol(const QString& codigoRol);

// The entries a user may use, in order: "Ventas del turno", "Caja y corte", "Compras" (compras), "Reportes"
// (verReportes), "Promociones" (administrarCatalogo), "Abrir cajón" (abrirCajon), "Configuración".
QList<EntradaMas> entradasMas(const std::function<bool(Permiso)>& puede);

// The last section of the main screen: who is logged in, "Cerrar sesión" (the shift stays open) and the entries to
// the shift's sales, the cash screen, purchases, reports, promotions, the drawer and the settings.
class PantallaMas : public QWidget {
    Q_OBJECT
public:
    explicit PantallaMas(EstadoApp& estado, QWidget* padre = nullptr);

    QStringList titulosEntradas() const;

private:
    void actualizar();

    EstadoApp& m_estado;
    BarraCabecera* m_cabecera;
    Insignia* m_insignia;
    QLabel* m_nombre;
    QLabel* m_rol;
    QWidget* m_tarjeta;
    QVBoxLayout* m_capaTarjeta;
    QList<RenglonMenu*> m_renglones;
    QStringList m_ids; // the entries shown, to rebuild them only when they change
};

} // namespace pos::app
