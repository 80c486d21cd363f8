#pragma once

#include "estado/estado.h"
#include "widgets/indicador_progreso.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pos::app {

class BarraMensajes;
class PilaPaginas;

// The top-level screens, chosen from the state: the first rule that holds wins.
enum class Regla { cargando, primerUso, entrar, abrirCaja, principal };
Regla reglaDe(bool cargando, bool hayUsuarios, bool haySesion, bool hayTurno);
Regla reglaDe(const EstadoApp& estado);

// The page of the loading rule: the indicator and nothing else; when the load failed, its reason and
// "Reintentar", which loads again.
class PaginaCarga : public QWidget {
    Q_OBJECT
public:
    explicit PaginaCarga(EstadoApp& estado, QWidget* padre = nullptr);

private:
    void actualizar();

    EstadoApp& m_estado;
    IndicadorProgreso* m_indicador;
    QLabel* m_titulo;
    QLabel* m_error;
    QPushButton* m_reintentar;
};

// The root router: after every change of the state it shows the screen of the first rule that holds, and keeps the
// very same screen object while the rule stays, so a screen keeps what it holds across changes.
class Inicio : public QWidget {
    Q_OBJECT
public:
    explicit Inicio(EstadoApp& estado, QWidget* padre = nullptr);

    Regla regla() const { return m_regla; }
    // The screen of the rule that holds (inside its double-back wrapper, when it has one).
    QWidget* pantalla() const;

private:
    void elegir();
    QWidget* crear(Regla regla);

    EstadoApp& m_estado;
    QVBoxLayout* m_capa;
    Regla m_regla = Regla::cargando;
    QPointer<QWidget> m_pantalla;
};

// The root of the interface: the palette of the chosen theme (restyling every open window when "tema" changes) over
// the router. Closing its window while the sale screen holds lines not charged asks first ("Seguir vendiendo", the
// default, or "Cerrar"); with none, the window closes without a word.
class PosApp : public QWidget {
    Q_OBJECT
public:
    explicit PosApp(EstadoApp& estado, QWidget* padre = nullptr);

    Inicio& inicio() const { return *m_inicio; }
    PilaPaginas& paginas() const { return *m_paginas; }
    BarraMensajes& mensajes() const { return *m_mensajes; }

protected:
    bool event(QEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void aplicarTema();
    // Asks before the window closes on a sale with this total; "Cerrar" closes it.
    void preguntarCierre(qint64 total);

    EstadoApp& m_estado;
    Inicio* m_inicio = nullptr;
    PilaPaginas* m_paginas = nullptr;
    BarraMensajes* m_mensajes = nullptr;
    std::optional<bool> m_oscuro; // the palette applied last
    QPointer<QWidget> m_preguntaCierre;
    bool m_cerrarYa = false; // "Cerrar" was chosen: the next close goes through
};

} // namespace pos::app
