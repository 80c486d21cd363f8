#pragma once

#include "tickets/config_ticket.h"

#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pos::app {

class Campo;
class CanalBluetooth;
class EstadoApp;
class Interruptor;

// The block "Datos del ticket" and "Impresora" of the settings page: the five texts of the ticket's head and foot,
// the printer's kind and where it is, the paper, the three switches, and the tests of the printer and the drawer,
// which use the values on screen. It edits a working copy and stores nothing. Inside: the fields "negocio",
// "direccion", "telefono", "rfc" and "pie", the choices "conexion" and "papel", the destination ("destino", the
// choice "impresoraWindows" or the row "bluetooth"), the switches "acentos", "imprimirAlCobrar" and "cajon", and the
// buttons "imprimirPrueba" and "probarCajon".
class BloqueTicket : public QWidget {
    Q_OBJECT
public:
    // `inicial` is the copy to edit; the Bluetooth kind is offered when the platform prints over Bluetooth or when
    // it is the kind of `inicial`. Paired printers are asked of `canal`.
    BloqueTicket(EstadoApp& estado, const ConfigTicket& inicial, std::shared_ptr<CanalBluetooth> canal,
                 QWidget* padre = nullptr);

    // The working copy with the six texts as typed.
    ConfigTicket actual() const;
    // The printers installed in the system: with some, the Windows kind chooses among them.
    void ponerInstaladas(const QStringList& instaladas);
    // Shows a refusal of the printer's settings under the destination.
    void marcarDestino(const QString& error);

    // The tests: the test page, or the drawer's pulse alone, on the printer of the values on screen.
    void probar(bool cajon);
    // Asks the Bluetooth side for the paired printers and lets the user pick one.
    void elegirBluetooth();

signals:
    // Something that the preview shows changed.
    void cambiado();

private:
    QWidget* seccionDatos();
    QWidget* seccionImpresora();
    void cambiarTipo(const QString& tipo);
    // The input of the destination that belongs to the kind.
    void armarDestino();
    QWidget* destinoBluetooth();
    void usarBluetooth(const QString& direccion, const QString& nombre);
    void avisar(const QString& texto);

    EstadoApp& m_estado;
    std::shared_ptr<CanalBluetooth> m_canal;
    ConfigTicket m_c;
    QString m_destino;
    QStringList m_instaladas;
    std::optional<QString> m_nombreBluetooth;
    Campo* m_negocio;
    Campo* m_direccion;
    Campo* m_telefono;
    Campo* m_rfc;
    Campo* m_pie;
    QComboBox* m_conexion;
    QWidget* m_zonaDestino;
    QVBoxLayout* m_capaDestino;
    Campo* m_campoDestino = nullptr;
    QComboBox* m_papel;
    Interruptor* m_acentos;
    Interruptor* m_alCobrar;
    Interruptor* m_cajon;
};

} // namespace pos::app
