#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QPushButton;

namespace pos::app {

class BarraCabecera;
class BloqueBascula;
class BloqueTicket;
class CanalBluetooth;
class EstadoApp;
class RejillaBloques;
class SeccionRespaldos;
class VistaPrevia;

// What this computer offers the settings page: the printers installed in the system's print queue and the serial
// ports, each empty when it cannot be read.
struct EquiposLocales {
    QStringList impresoras;
    QStringList puertos;
};
using LectorEquipos = std::function<EquiposLocales()>;
// This computer's own, asked of the system (it may take a while: never on the UI thread).
EquiposLocales equiposDelSistema();

// "Ticket, impresora, báscula y respaldos", a page over the main screen: the ticket's texts and printer, the scale
// and its labels, the backups, and the preview of a ticket with the values on screen. It edits working copies of the
// ticket and scale settings, taken when it opens, and stores them only with "Guardar" (the ticket's first, then the
// scale's); leaving it drops the edits. Installed printers and serial ports are read once, off the screen. Esc or a
// back action leaves it.
class PantallaConfiguracion : public QWidget {
    Q_OBJECT
public:
    explicit PantallaConfiguracion(EstadoApp& estado, QWidget* padre = nullptr,
                                   std::shared_ptr<CanalBluetooth> canal = nullptr,
                                   LectorEquipos lector = equiposDelSistema);

    // Stores the ticket settings, then the scale's; the message bar says how it went.
    void guardar();

    BloqueTicket* ticket() const { return m_ticket; }
    BloqueBascula* bascula() const { return m_bascula; }
    SeccionRespaldos* respaldos() const { return m_respaldos; }
    VistaPrevia* vistaPrevia() const { return m_vista; }
    RejillaBloques* rejilla() const { return m_rejilla; }
    // The installed printers and the serial ports were read.
    bool listasLeidas() const { return m_listasLeidas; }

signals:
    // A save ended, stored or not.
    void guardada();
    void listasCargadas();

protected:
    void keyPressEvent(QKeyEvent* evento) override;

private:
    void leerListas(LectorEquipos lector);

    EstadoApp& m_estado;
    BarraCabecera* m_cabecera;
    RejillaBloques* m_rejilla;
    BloqueTicket* m_ticket;
    BloqueBascula* m_bascula;
    SeccionRespaldos* m_respaldos;
    VistaPrevia* m_vista;
    bool m_listasLeidas = false;
};

// Opens the page over the window of `desde` (the settings menu's "Ticket y hardware").
void abrirConfiguracion(QWidget* desde, EstadoApp& estado);

} // namespace pos::app
