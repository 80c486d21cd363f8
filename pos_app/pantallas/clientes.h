#pragma once

#include "servicios/clientes.h"

#include <QAbstractButton>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace pos::app {

class BarraCabecera;
class Campo;
class CampoDinero;
class EleccionSegmentada;
class EstadoApp;

// One row of the customers list: the customer, the line under the name (may be empty) and the balance at the right
// (none: no amount shown).
struct FilaCliente {
    db::Cliente cliente;
    QString detalle;
    std::optional<qint64> saldo;
};

// The rows of the list, read on the database thread. Only customers with a balance: every one of them, inactive ones
// too, largest balance first, whatever the text says. Otherwise the first 200 active customers whose name, phone or
// e-mail holds the text, by name, with their balance when they owe something.
std::vector<FilaCliente> filasClientes(ServicioClientes& clientes, bool soloConSaldo, const QString& texto);

// A customer's row: a round picture (a building for a company, a person otherwise), the name, the detail under it and
// the balance at the right. Inside: "nombre", "detalle", "saldo".
class RenglonCliente : public QAbstractButton {
    Q_OBJECT
public:
    RenglonCliente(const FilaCliente& fila, QWidget* padre = nullptr);
    const db::Cliente& cliente() const { return m_cliente; }
    QSize sizeHint() const override;
    // Drawn as the chosen row (the one Enter takes from a search field) without having the keyboard.
    void ponerMarcado(bool marcado);
    bool marcado() const { return m_marcado; }

protected:
    void keyPressEvent(QKeyEvent* evento) override;
    void paintEvent(QPaintEvent* evento) override;
    void enterEvent(QEnterEvent* evento) override;
    void leaveEvent(QEvent* evento) override;

private:
    db::Cliente m_cliente;
    QLabel* m_avatar;
    bool m_encima = false;
    bool m_marcado = false;
};

// The "Clientes" section: search, the filters "Todos" and "Con saldo", the customers, and "Nuevo cliente" for users
// who manage customers. A row opens the customer's account as a page; the list reads again when it closes.
// Of overlapping loads only the last one started is shown. A notice of the state reads again keeping the rows shown;
// a change made here (filter, text, a new customer, back from an account) drops them behind a progress indicator.
class PantallaClientes : public QWidget {
    Q_OBJECT
public:
    explicit PantallaClientes(EstadoApp& estado, QWidget* padre = nullptr);

    // Reads the list from scratch.
    void recargar();
    bool cargando() const { return m_cargando; }
    QList<RenglonCliente*> renglones() const { return m_renglones; }
    // Opens the account of a customer as a page over the window.
    void abrirCuenta(const QString& clienteId);

signals:
    // A load was shown (rows, an empty list or its failure).
    void cargada();

protected:
    void resizeEvent(QResizeEvent* evento) override;

private:
    void cargar(bool desdeCero);
    void mostrar(const std::vector<FilaCliente>& filas);
    void mostrarVacio(const QString& texto);
    void colocarBoton();
    void actualizarPermisos();

    EstadoApp& m_estado;
    BarraCabecera* m_cabecera;
    QLineEdit* m_buscar;
    EleccionSegmentada* m_filtro;
    QStackedWidget* m_zona;
    QLabel* m_vacio;
    QScrollArea* m_desplazable;
    QVBoxLayout* m_capaFilas;
    QPushButton* m_nuevo;
    QList<RenglonCliente*> m_renglones;
    int m_carga = 0; // the last load started
    bool m_cargando = false;
};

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
    QWidget* m_domicilio;
    QPlainTextEdit* m_textoDomicilio;
    QPushButton* m_agregarDomicilio;
    QPlainTextEdit* m_notas;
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

// The customer chooser "Cliente": a search on every keystroke (at most 30 active customers, none before the first
// key), a row per customer, and "Nuevo" for users who manage customers, which closes the chooser with the customer
// it saved.
class SelectorCliente : public QDialog {
    Q_OBJECT
public:
    SelectorCliente(QWidget* desde, EstadoApp& estado);

    QList<RenglonCliente*> renglones() const { return m_renglones; }
    // The customer dialog opened by "Nuevo", while it is open.
    DialogoCliente* dialogoNuevo() const { return m_dialogo; }
    void terminar(std::optional<db::Cliente> cliente);

signals:
    // A search result replaced the rows.
    void buscado();

protected:
    void showEvent(QShowEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void buscar(const QString& texto);
    void nuevo();
    // Enter in the search: the first row of the newest search, once its answer is in.
    void elegirPrimero();

    EstadoApp& m_estado;
    QLineEdit* m_buscar;
    int m_busquedas = 0;
    int m_respondidas = 0;
    bool m_elegirAlResponder = false;
    QVBoxLayout* m_capaFilas;
    QList<RenglonCliente*> m_renglones;
    QPointer<DialogoCliente> m_dialogo;
    friend SelectorCliente* elegirCliente(QWidget*, EstadoApp&, AlElegirCliente);
    std::optional<db::Cliente> m_elegido;
};

// Opens the chooser; `alTerminar` gets the chosen customer, or none.
SelectorCliente* elegirCliente(QWidget* desde, EstadoApp& estado, AlElegirCliente alTerminar);

} // namespace pos::app
