#pragma once

#include "dominio/sesion.h"
#include "widgets/iconos.h"

#include <QAbstractButton>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QFrame;
class QStackedWidget;

namespace pos::app {

class EstadoApp;
class SalirConDobleAtras;

// One section of the main screen: its name (the label), its picture (drawn filled while chosen) and the screen it
// shows, built the first time the section is chosen.
struct Seccion {
    QString id;
    QString nombre;
    Icono icono;
    std::function<QWidget*(EstadoApp&)> crear;
};

// The sections a user may use, in order: "Ventas", "Clientes", "Productos" (administrarCatalogo), "Inventario"
// (administrarCatalogo or verReportes), "Más".
QList<Seccion> secciones(const std::function<bool(Permiso)>& puede);

// One destination of the navigation: the picture over a rounded mark while chosen, the label under it.
class Destino : public QAbstractButton {
    Q_OBJECT
public:
    Destino(const Seccion& seccion, QWidget* padre = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    Icono m_icono;
};

// The destinations of the sections: a rail down the left side of a wide window, or a bar along the bottom of a
// narrow one.
class BarraNavegacion : public QWidget {
    Q_OBJECT
public:
    BarraNavegacion(Qt::Orientation orientacion, QWidget* padre = nullptr);

    void ponerSecciones(const QList<Seccion>& secciones);
    void ponerElegida(int indice);
    QStringList nombres() const;
    QList<Destino*> destinos() const { return m_destinos; }

signals:
    void elegida(int indice);

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    Qt::Orientation m_orientacion;
    QList<Destino*> m_destinos;
};

// The main screen of a till in use: the sections the logged-in user may use, with a rail on wide windows and a
// bottom bar on narrow ones, and the slot of the new-version bar above the content. A section's screen is built the
// first time it is chosen and kept from then on, with whatever is typed in it. A back action on another section
// returns to "Ventas"; on "Ventas" it shows the exit hint, and a second one within 2 seconds ends the program.
class PantallaPrincipal : public QWidget {
    Q_OBJECT
public:
    explicit PantallaPrincipal(EstadoApp& estado, QWidget* padre = nullptr);

    void ir(int indice);
    // The back action: true when it took it (by returning to the first section).
    bool alVentas();

    int indice() const { return m_indice; }
    QStringList nombresSecciones() const;
    // The screen of the chosen section.
    QWidget* pantallaActual() const;
    // Where the new-version bar goes, above the sections' content.
    QWidget* ranuraAviso() const { return m_ranuraAviso; }

protected:
    void resizeEvent(QResizeEvent* evento) override;
    void showEvent(QShowEvent* evento) override;

private:
    void redibujar();
    void acomodar();

    EstadoApp& m_estado;
    int m_indice = 0;
    QList<Seccion> m_secciones;
    // The screens of the sections visited so far, by name; the others are not built yet.
    QMap<QString, QPointer<QWidget>> m_pantallas;

    SalirConDobleAtras* m_marco;
    BarraNavegacion* m_riel;
    QFrame* m_divisor;
    BarraNavegacion* m_barraInferior;
    QWidget* m_ranuraAviso;
    QStackedWidget* m_contenido;
};

} // namespace pos::app
