#pragma once

#include "pantallas/enlace/piezas_enlace.h"

class QPushButton;

namespace pos {
struct VinculoPedido;
}

namespace pos::app {

class Campo;
class EstadoApp;

// Where the owner gets the server's address and a link code: the server program's `codigo` command.
QString textoDondeCodigo();

// The one sentence that says what linking to the store that answered does, before anything moves (a link to the store
// made again at the till's address, or to another store there).
QString textoCambioDeTienda(const VinculoPedido& pedido);

// The first groups of a certificate's fingerprint, for a line on screen: "AB:CD:EF:01…".
QString huellaCorta(const QString& huella);

// "Servidor (varias cajas)": links a till that works alone to the store server with the address and the code the
// server shows, or, once linked, shows how the link stands (the status line, the folio series, what waits to be
// uploaded, what waits for other stores, named, the sales of this till that stay with another store, the pinned
// certificate) with "Sincronizar ahora", and
// "Volver a enviar lo apartado" while the server has rows set aside. While the server no longer knows the till (its
// last pass got 401), a new code links it again to the same address. There is no way to unlink here. The view follows
// the state's link on every change.
class PantallaServidor : public PaginaEnlace {
    Q_OBJECT
public:
    explicit PantallaServidor(EstadoApp& estado, QWidget* padre = nullptr);

    // "Conectar": links with the code, address and name as typed.
    void conectar();
    // "Volver a conectar": links again, with the new code typed, to the address the till is linked to. When another
    // store answers there (the store made again, or another one), a box says in one sentence what the link does, and
    // only its "Conectar" links; "Cancelar" (Esc) leaves the till linked as it was, with nothing stored.
    void reconectar();

protected:
    void refrescar() override;

private:
    QWidget* vistaVinculada();
    QWidget* vistaReconectar();
    QWidget* vistaSola();
    // Asks the person about the link waiting for a change of store, if one waits.
    void preguntarCambioDeTienda();

    EstadoApp& m_estado;
    // Linked view.
    FilaEstado* m_filaEstado = nullptr;
    QLabel* m_huella = nullptr;
    QLabel* m_serie = nullptr;
    QLabel* m_pendientes = nullptr;
    QLabel* m_esperanEnOtras = nullptr; // shown while rows of this till wait for other stores
    QLabel* m_deOtrasTiendas = nullptr; // shown while sales of this till stay with other stores
    // Shown while products whose opening stock this till gave a store made again differ from the store's figure.
    QLabel* m_existenciasDistintas = nullptr;
    QPushButton* m_sincronizar = nullptr;
    QPushButton* m_reenviar = nullptr; // shown while the server has rows set aside
    QLabel* m_errorReenvio = nullptr;
    QWidget* m_reconectar = nullptr; // shown while the server no longer knows the till, or another certificate answers
    QLabel* m_ayudaReconectar = nullptr;
    Campo* m_codigoNuevo = nullptr;
    QLabel* m_errorReconectar = nullptr;
    // Unlinked view.
    Campo* m_direccion = nullptr;
    Campo* m_codigo = nullptr;
    Campo* m_nombre = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_conectar = nullptr;
};

// Opens "Servidor (varias cajas)" over the window of `desde`.
void abrirPantallaServidor(QWidget* desde, EstadoApp& estado);

} // namespace pos::app
