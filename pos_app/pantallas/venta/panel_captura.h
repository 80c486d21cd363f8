#pragma once

#include "catalogo/catalogo_base.h"
#include "servicios/catalogo.h"

#include <QList>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <vector>

class QKeyEvent;
class QLineEdit;

namespace pos::app {

class Campo;
class ContadorPasos;
class EstadoApp;
class PanelSugerencias;
class Sugerencia;

// The capture field of the sale screen and its suggestions. The field ("captura": "Código de barras o nombre",
// "3*código agrega varias piezas") has a search icon before the text and the scan button after it; submitting it, or a
// scan, hands the text on (enviado). While a name is typed, 150 ms after the last key it asks for up to 8 suggestions
// (catalogue products first, then base-catalogue entries not yet in the catalogue) and shows them in a card over the
// lines area `zona`; a search that answers after the field changed is dropped, a failed one changes nothing.
//
// The suggestions by keys, the keyboard staying in the field as with a completer (teclaDeSugerencias, which the sale
// screen's filter of the field's keys asks first): while they show, Down marks the first and then the next, Up the one
// before, and Up from the first marks none again; Enter picks the marked one as a tap does, and with none marked
// submits the text. Any change of the text drops the mark, so whatever is typed or scanned after it is submitted as
// typed.
class PanelCaptura : public QWidget {
    Q_OBJECT
public:
    PanelCaptura(EstadoApp& estado, ContadorPasos& pasos, QWidget* zona, QWidget* padre = nullptr);

    QLineEdit* edicion() const;
    PanelSugerencias* panelSugerencias() const { return m_panel; }
    const std::vector<db::Producto>& sugerenciasProductos() const { return m_productos; }
    const std::vector<db::EntradaCatalogoBase>& sugerenciasCatalogo() const { return m_entradas; }
    QList<Sugerencia*> sugerencias() const;
    // Whether a search for suggestions waits for the typing to pause.
    bool busquedaEnEspera() const { return m_temporizador.isActive(); }

    // Every change of the text: schedules the suggestions, or clears them for a text that asks for none.
    void escribiendo(const QString& texto);
    // A suggestion was tapped: the quantity prefix the field held, the field and the suggestions cleared.
    std::optional<qint64> tomarPrefijo();
    // A capture took the text: the field and the suggestions cleared.
    void vaciar();
    // The hint under the field: with lines in the sale it names the keys that choose one.
    void mostrarAyuda(bool conRenglones);
    // Up, Down and Enter of the field while suggestions show; whether the key was taken.
    bool teclaDeSugerencias(const QKeyEvent& tecla);

signals:
    void enviado(const QString& texto);
    // The suggestions shown changed.
    void sugerenciasCambiadas();

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void buscar(const QString& textoCampo, const QString& busqueda);
    void limpiarSugerencias();
    void mostrarSugerencias();

    EstadoApp& m_estado;
    ContadorPasos& m_pasos;
    Campo* m_campo;
    PanelSugerencias* m_panel;
    QTimer m_temporizador;
    std::vector<db::Producto> m_productos;
    std::vector<db::EntradaCatalogoBase> m_entradas;
};

} // namespace pos::app
