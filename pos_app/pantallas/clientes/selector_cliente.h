#pragma once

#include "pantallas/clientes/dialogo_cliente.h"
#include "pantallas/clientes/renglon_cliente.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class QLineEdit;
class QVBoxLayout;

namespace pos::app {

class EstadoApp;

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
