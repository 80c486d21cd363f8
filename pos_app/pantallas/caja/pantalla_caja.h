#pragma once

#include "pantallas/caja/dialogo_monto.h"
#include "servicios/caja.h"

#include <QDialog>
#include <QFuture>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace pos::app {

class BarraCabecera;
class Campo;
class CampoDinero;
class EstadoApp;

// The cut's text as the "Corte Z" dialog shows it: the summary, then "Contado: " and "Diferencia: " (a missing
// figure counts as zero).
QString textoCorteZ(const CorteCaja& corte);

// The cash page "Caja", over the main screen: the running cut ("Corte X") of the open shift, "Imprimir corte X", cash
// entries and withdrawals (movimientoCaja) and "Cerrar caja (corte Z)" (cerrarCaja). The amount dialog of an entry or
// a withdrawal closes once the movement is recorded; a refusal is said in the dialog, which stays. The cut is read
// when the page is built and after every cash movement; a failed read shows its message where the cut goes. Closing the
// shift prints the final cut when there is a printer, shows "Corte Z" and then closes the page, uncovering the
// open-shift screen.
class PantallaCaja : public QWidget {
    Q_OBJECT
public:
    explicit PantallaCaja(EstadoApp& estado, QWidget* padre = nullptr);

    // Reads the cut again.
    void recargar();
    bool cargando() const { return m_cargando; }
    void movimiento(bool retiro);
    // Prints a cut on the configured printer; ends when done, a failure already shown on the bar. Never fails.
    QFuture<void> imprimirCorte(const CorteCaja& corte);
    void cerrar();
    const std::optional<CorteCaja>& corte() const { return m_corte; }

signals:
    // A read of the cut was shown (or its failure).
    void cargada();
    // An operation started from a button ended (its message, if any, is on the bar): for an entry or a withdrawal,
    // when its dialog closed.
    void terminada();

private:
    void avisar(const QString& texto);
    void actualizarPermisos();
    void armarZona();
    QWidget* armarBotones();

    EstadoApp& m_estado;
    BarraCabecera* m_cabecera;
    QStackedWidget* m_zona;
    QLabel* m_textoCorte;
    QLabel* m_errorCorte;
    QPushButton* m_imprimir;
    QPushButton* m_entrada;
    QPushButton* m_retiro;
    QPushButton* m_cerrar;
    std::optional<CorteCaja> m_corte;
    int m_carga = 0;
    bool m_cargando = false;
};

// Opens the cash page over the window of `desde`.
void abrirPantallaCaja(QWidget* desde, EstadoApp& estado);

} // namespace pos::app
