#pragma once

#include "dominio/sesion.h"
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

// One entry of the "Más" menu. Without `abrir` the entry shows but does nothing yet.
struct EntradaMas {
    QString id;
    QString titulo;
    QString subtitulo;
    Icono icono;
    std::function<void(QWidget* desde, EstadoApp& estado)> abrir;
};

// The entries a user may use, in order: "Ventas del turno", "Caja y corte", "Compras" (compras), "Reportes"
// (verReportes), "Promociones" (administrarCatalogo), "Abrir cajón" (abrirCajon), "Configuración".
QList<EntradaMas> entradasMas(const std::function<bool(Permiso)>& puede);

// A circle with a person's initials.
class Insignia : public QLabel {
    Q_OBJECT
public:
    explicit Insignia(int radio, QWidget* padre = nullptr);

protected:
    void paintEvent(QPaintEvent* evento) override;
};

// One row of the "Más" menu: the picture, the title with the subtitle under it, and a chevron. Inside: "titulo",
// "subtitulo".
class RenglonMenu : public QAbstractButton {
    Q_OBJECT
public:
    RenglonMenu(const EntradaMas& entrada, QWidget* padre = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* evento) override;
    void changeEvent(QEvent* evento) override;

private:
    void pintarIconos();

    Icono m_icono;
    QLabel* m_imagen;
    QLabel* m_chevron;
};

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
