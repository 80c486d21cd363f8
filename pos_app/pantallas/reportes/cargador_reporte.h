#pragma once

#include "dominio/errores.h"
#include "estado/estado.h"
#include "widgets/entregar.h"
#include "widgets/formato.h"

#include <QFuture>
#include <QString>
#include <QWidget>

#include <exception>
#include <optional>
#include <type_traits>

class QLabel;
class QStackedLayout;

namespace pos::app {

// Runs the report f(Servicios&, const Sesion&) on the database thread with the logged-in user's session; without a
// login it fails at once with "Inicia sesión primero".
template <class F> auto reporteConSesion(EstadoApp& estado, F f) {
    using R = std::invoke_result_t<F, Servicios&, const Sesion&>;
    const auto& sesion = estado.sesion();
    if (!sesion) {
        return fallido<R>(ErrorEstado(QStringLiteral("Inicia sesión primero")));
    }
    return estado.bd([f = std::move(f), s = *sesion](Servicios& servicios) { return f(servicios, s); });
}

// What a report tab shows while its report is computed: the turning indicator while there is nothing to show, the
// failure's sentence in the middle when the report failed, and otherwise the tab's content, which the tab fills from
// each result. Each load carries a key: with the key of the load before, what is shown stays until the new result
// arrives; with a new key the indicator shows at once. Only the newest load is shown; older results are dropped.
// Inside: "indicadorProgreso", "error" (the failure's label) and the content.
class CargadorReporte : public QWidget {
    Q_OBJECT
public:
    enum class Vista { espera, error, contenido };

    explicit CargadorReporte(QWidget* contenido, QWidget* padre = nullptr);

    // Waits for `futuro`; its result goes to mostrar(const T&), which fills the content, then the content shows.
    template <class T, class Mostrar> void cargar(QFuture<T> futuro, const QString& clave, Mostrar mostrar) {
        const quint64 vuelta = empezar(clave);
        entregar(
            std::move(futuro), this,
            [this, vuelta, mostrar = std::move(mostrar)](T resultado) mutable {
                if (vuelta == m_vuelta) {
                    mostrar(resultado);
                    terminar(Vista::contenido, {});
                }
            },
            [this, vuelta](std::exception_ptr error) {
                if (vuelta == m_vuelta) {
                    terminar(Vista::error, mensajeError(error));
                }
            });
    }

    QWidget* contenido() const { return m_contenido; }
    Vista vista() const { return m_vista; }
    QString error() const;
    // Whether the newest load has answered.
    bool listo() const { return m_listo; }

signals:
    // The newest load answered: its content or its failure shows.
    void terminado();

private:
    quint64 empezar(const QString& clave);
    void terminar(Vista vista, const QString& error);
    void mostrarVista(Vista vista);

    QStackedLayout* m_pila;
    QWidget* m_espera;
    QLabel* m_error;
    QWidget* m_contenido;
    Vista m_vista = Vista::espera;
    std::optional<QString> m_clave;
    quint64 m_vuelta = 0;
    bool m_listo = false;
};

} // namespace pos::app
