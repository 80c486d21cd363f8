#pragma once

#include <QFrame>
#include <QLayout>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace pos::app {

// How long a transient message stays: most of them, the exit hint, an export's path, a long operation's notice.
inline constexpr std::chrono::milliseconds kDuracionMensaje{4000};
inline constexpr std::chrono::milliseconds kDuracionSalir{2000};
inline constexpr std::chrono::milliseconds kDuracionExportar{8000};
inline constexpr std::chrono::milliseconds kDuracionLarga{120000};

// A widget with this property set to true stands at the bottom of the window (a navigation bar): while it shows,
// messages go above it.
inline constexpr char kPropiedadPie[] = "ocupaElPie";

// A button on the message ("Copiar"); pressing it also closes the message.
struct AccionMensaje {
    QString texto;
    std::function<void()> alPulsar;
};

// The transient message bar of the main window: one line of text over the bottom of the window, above every
// screen and page, and above a bottom bar that a screen marks with the property kPropiedadPie. In a dialog it covers
// nothing: it shows in a band of its own at the dialog's foot, under the buttons, which the dialog grows by while it
// shows. A new message first
// hides the one shown. A message with an action stays, with a close button, until it is closed or replaced, or until
// the screen it came from is hidden or closed (it never follows the person elsewhere); any other goes away after its
// time, or sooner when the screen or page it came from is left. While a message shows, the control with the keyboard
// stays in sight: the scrolled area that holds it brings it up above a bar floating over the window, or into the part
// a dialog's band leaves of its content.
class BarraMensajes : public QFrame {
    Q_OBJECT
public:
    // Floats over `anfitrion` (its parent), following its size.
    explicit BarraMensajes(QWidget* anfitrion);

    // `origen`: the screen (or a control of it) the message belongs to; the message goes when it is hidden or
    // deleted. A message with an action whose `origen` is not on screen any more goes as any other, after its time,
    // without the action.
    void mostrar(const QString& texto, std::chrono::milliseconds duracion = kDuracionMensaje,
                 std::optional<AccionMensaje> accion = std::nullopt, const QWidget* origen = nullptr);
    void ocultar();
    bool mostrando() const { return m_mostrando; }
    QString texto() const;
    // How long the message shown stays; none while it waits to be closed (or nothing shows).
    std::optional<std::chrono::milliseconds> duracion() const;

    // The bar of the window that holds the widget (a dialog finds its opener's), or none.
    static BarraMensajes* de(const QWidget* widget);

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void paintEvent(QPaintEvent* evento) override;

private:
    void colocar();
    void colorear();
    // Brings the control with the keyboard out from under the bar, or from below the part of its scrolled area that
    // shows (a dialog's band makes that part shorter).
    void descubrirFoco();
    void subirFoco();
    // Gives a dialog's message its band, `banda` high (none with 0).
    void ponerBanda(int banda);

    QLabel* m_texto;
    QPushButton* m_accion;
    QToolButton* m_cerrar;
    QTimer m_tiempo;
    std::function<void()> m_alPulsar;
    QPointer<QWidget> m_origen;
    QMetaObject::Connection m_finOrigen;
    bool m_mostrando = false;
    bool m_enBanda = false; // the bar of a dialog
    int m_banda = 0;        // the band at its foot
    // The dialog without the band: its height, its margins and its layout's rule.
    int m_altoBase = 0;
    QMargins m_margenesBase;
    QLayout::SizeConstraint m_restriccionBase = QLayout::SetDefaultConstraint;
    int m_subido = 0;         // how far it went up to keep within its window
    bool m_ajustando = false; // the band is being made or taken away
    bool m_descubrirPendiente = false;
};

// Shows a message on the bar of the widget's window (on the bar of a modal dialog that covers that window, when the
// dialog has one); false when there is no bar (nothing is shown then).
bool mostrarMensaje(const QWidget* desde, const QString& texto, std::chrono::milliseconds duracion = kDuracionMensaje,
                    std::optional<AccionMensaje> accion = std::nullopt);

// Shows a message on the bar of the window the widget lies in, itself: a dialog or a sheet without a bar of its own
// gets one (over its content, above a bottom bar it marks with kPropiedadPie).
void avisarEnVentana(QWidget* desde, const QString& texto, std::chrono::milliseconds duracion = kDuracionMensaje);

} // namespace pos::app
