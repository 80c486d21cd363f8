#pragma once

#include "pantallas/enlace/piezas_enlace.h"
#include "servicios/negocio.h"
#include "tickets/config_ticket.h"

#include <QString>

#include <optional>

class QComboBox;
class QLabel;

namespace pos::app {

class Campo;
class EleccionSegmentada;
class EstadoApp;
class Interruptor;

// The default margin of new products as typed, in hundredths of its kind (basis points for a percentage, centavos
// for an amount), read as decimal text: every "," reads as ".", every "%" and "$" goes, blanks around are trimmed;
// halves go away from zero. None when what is left is no number (an empty text included).
std::optional<qint64> gananciaDeTexto(const QString& texto);
// The stored margin of the kind asked for, as the field shows it: an amount in pesos with two decimals (350 gives
// "3.50"), a percentage whole when it is (3000 gives "30"), else with one decimal (2550 gives "25.5", 1225 "12.3").
QString textoGanancia(const PreferenciasNegocio& preferencias, bool enPesos);

// "Mi negocio", a page over the main screen for users who may configure: the ticket's head and foot texts, the
// business type, this till's name, the defaults of new products, and the switch of the catalogue photo downloads.
// It edits a working copy taken when it opens and stores it only with the save icon of the header ("Guardar
// cambios") or "Guardar": the preferences first, then the ticket's texts over the ticket settings the state holds
// at that moment; then the page closes. A refusal stays on the error line with everything typed. The photo switch is
// no part of the copy: it is stored the moment it changes. Esc or the back arrow leave without saving.
// Inside: the fields "negocio", "sucursal", "direccion", "telefono", "rfc", "pie", "dispositivo" and "ganancia", the
// choices "giro", "iva" and "unidad", the margin's kind "modoGanancia" (options "opcion_pct", "opcion_pesos"), the
// switch "fotos", the error line "error", and the buttons "guardarCambios" (the header's) and "guardar".
class PantallaMiNegocio : public PaginaEnlace {
    Q_OBJECT
public:
    explicit PantallaMiNegocio(EstadoApp& estado, QWidget* padre = nullptr);

    void guardar();
    // The preferences being edited: the stored ones with the business type, VAT code and unit chosen here.
    const PreferenciasNegocio& preferencias() const { return m_p; }
    bool gananciaEnPesos() const { return m_enPesos; }

signals:
    // A save ended, stored or refused (a stored one also closes the page).
    void guardado();

private:
    QWidget* armarDatos();
    QWidget* armarProductos();
    void ponerModoGanancia(bool enPesos);
    void fallar(const QString& error, QWidget* campo = nullptr);

    EstadoApp& m_estado;
    ConfigTicket m_c;
    PreferenciasNegocio m_p;
    bool m_enPesos = false;
    bool m_guardando = false;
    Campo* m_negocio;
    Campo* m_sucursal;
    QComboBox* m_giro;
    Campo* m_direccion;
    Campo* m_telefono;
    Campo* m_rfc;
    Campo* m_pie;
    Campo* m_dispositivo;
    Campo* m_ganancia;
    EleccionSegmentada* m_modo;
    Interruptor* m_fotos;
    QComboBox* m_iva;
    QComboBox* m_unidad;
    QLabel* m_error;
};

// Opens "Mi negocio" over the window of `desde` (the settings menu's row).
void abrirMiNegocio(QWidget* desde, EstadoApp& estado);

} // namespace pos::app
