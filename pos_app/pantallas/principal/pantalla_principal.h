#pragma once

#include "dominio/sesion.h"
#include "pantallas/principal/barra_navegacion.h"
#include "pantallas/principal/destino.h"
#include "pantallas/principal/seccion.h"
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

// The sections a user may use, in order: "Ventas", "Clientes", "Productos" (administrarCatalogo), "Inventario"
// (administrarCatalogo or verReportes), "Más".
QList<Seccion> secciones(const std::function<bool(Permiso)>& puede);

// The main screen of a till in use: the sections the logged-in user may use, with a rail on wide windows and a
// bottom bar on narrow ones, and the slot of the new-version bar above the content. A section's screen is built the
// first time it is chosen and kept from then on, with whatever is typed in it. A back action on another section
// returns to "Ventas"; on "Ventas" it shows the exit hint, and a second one within 2 seconds ends the program. While
// "Ventas" is shown, a letter or a digit typed with the keyboard on the rail goes to the sale's capture field.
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
    // Where the warnings go (the new-version bar, a damaged database file), above the sections' content.
    QWidget* ranuraAviso() const { return m_ranuraAviso; }

protected:
    void keyPressEvent(QKeyEvent* evento) override;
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
