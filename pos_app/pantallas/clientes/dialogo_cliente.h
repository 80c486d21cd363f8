#pragma once

#include "servicios/clientes.h"

#include <QDialog>

#include <functional>
#include <optional>

class QAction;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace pos::app {

class Campo;
class CampoDinero;
class CampoLargo;
class EleccionSegmentada;
class EstadoApp;

// Called once when a customer dialog or the chooser closes: the saved or chosen customer, or none.
using AlElegirCliente = std::function<void(std::optional<db::Cliente>)>;

// The dialog that registers a new customer (without `cliente`) or edits one, over `desde`. Nothing is stored until
// its save button succeeds; a failure stays in the dialog with everything typed.
class DialogoCliente : public QDialog {
    Q_OBJECT
public:
    DialogoCliente(QWidget* desde, EstadoApp& estado, std::optional<db::Cliente> cliente);

    void guardar();
    QString tipo() const;
    bool domicilioVisible() const;
    bool facturacionAbierta() const;
    // The error line of the last failed save; empty while there is none.
    QString error() const;

signals:
    // A save finished (well or not).
    void guardado();

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void armarDatos(const db::Cliente& base, bool nuevo);
    void armarFactura(const db::Cliente& base);
    QWidget* armarFormulario();
    QHBoxLayout* armarBotones(bool nuevo);
    void ponerTipo(const QString& tipo);
    void mostrarDomicilio();
    void abrirFacturacion(bool abierta);
    // A refused save: the message line, and the field it names marked, scrolled into view and focused.
    void mostrarError(const QString& error);
    Campo* campoDelError(const QString& error) const;

    EstadoApp& m_estado;
    std::optional<db::Cliente> m_cliente;
    EleccionSegmentada* m_tipo;
    Campo* m_nombre;
    QAction* m_iconoNombre;
    Campo* m_telefono;
    Campo* m_correo;
    CampoLargo* m_domicilio;
    QPushButton* m_agregarDomicilio;
    CampoLargo* m_notas;
    CampoDinero* m_limite = nullptr;
    Campo* m_dias;
    QToolButton* m_facturar;
    QWidget* m_datosFactura;
    Campo* m_rfc;
    Campo* m_razonSocial;
    Campo* m_regimen;
    Campo* m_codigoPostal;
    Campo* m_usoCfdi;
    QLabel* m_error;
    QScrollArea* m_desplazable = nullptr;

    friend DialogoCliente* mostrarDialogoCliente(QWidget*, EstadoApp&, std::optional<db::Cliente>, AlElegirCliente);
    std::optional<db::Cliente> m_guardado;
};

// Opens the customer dialog; `alTerminar` gets the customer as stored, or none when the dialog was cancelled.
DialogoCliente* mostrarDialogoCliente(QWidget* desde, EstadoApp& estado, std::optional<db::Cliente> cliente,
                                      AlElegirCliente alTerminar);

} // namespace pos::app
