#pragma once

#include "widgets/detector_escaneo.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

class QAbstractItemView;
class QKeyEvent;
class QLineEdit;
class QWidget;

namespace pos::app {

// The scan rule applied to the program's widgets: every key typed anywhere goes to the DetectorEscaneo with where it
// landed, and its answer is carried out on the widget with the keyboard. A scan ended on a control that takes no text
// (a button, a row, a list, a chip, a closed list, a number, a date, a tick box, a tab) presses, chooses and changes
// nothing: the key goes nowhere, a list gets back the row it had marked, and the window says so (avisoDeEscaneoEn). One
// ended in a field that takes no codes, of one line or many, is refused there (CampoFormulario); one ended in a search
// field searches for its code alone (campoDeBusqueda). Digits held back go to their control as they came. A scan whose
// first digits went into a field of the window under the one it ended in leaves that field as it was. Digits held back
// are never overtaken by a shortcut, a click or the keyboard moving away.
class FiltroEscaneo : public QObject {
public:
    explicit FiltroEscaneo(QObject* padre);

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    // The key at the widget with the keyboard; whether it goes no further.
    bool tecla(QWidget* w, QKeyEvent& tecla);
    void tapada(QWidget* w, const QKeyEvent& tecla);
    // The digits held back go on before the event acts, when it is a click, the keyboard leaving their control, or a
    // shortcut's key that would let them go.
    void antesDeActuar(QObject* objeto, QEvent* evento);
    // The facts of a key that landed on `w`.
    TeclaEscaneo hechos(const QWidget* w, const QKeyEvent& tecla) const;
    // Tells the rule when the window of the last key it followed is gone, and follows the one it follows now.
    void antesDeLaRegla();
    void despuesDeLaRegla(QWidget* w);
    void rechazar(QWidget* control, const QString& codigo);
    void soltar();
    // Rings alSilencio `ms` from now.
    void esperarSilencio(int ms);
    // Carries out what the rule answered of when to look at the silence.
    void mirarSilencio(const RespuestaEscaneo& r);
    void alSilencio();
    void devolverComienzo(const QWidget* fin, bool partido);

    DetectorEscaneo m_regla;
    QPointer<QWidget> m_ventana; // the window the rule follows, while it follows one
    // The field of the window a run of digits began in, its text before the first digit and the digits it got.
    struct Comienzo {
        QPointer<QLineEdit> campo;
        QString antes;
        QString digitos;
    } m_comienzo;
    QTimer m_silencio; // since the last digit
    QElapsedTimer m_desdeUltima;
    // The digits held back from a control that a digit changes, and the control.
    std::vector<std::unique_ptr<QKeyEvent>> m_retenidas;
    QPointer<QWidget> m_retenidasEn;
    const QEvent* m_eventoFin = nullptr; // the key that ended the last scan, and its code
    QString m_codigoFin;
    QPointer<QAbstractItemView> m_lista; // the list the digits came to, and the row it had marked then
    QPersistentModelIndex m_marcada;
};

} // namespace pos::app
