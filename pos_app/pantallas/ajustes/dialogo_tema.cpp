/*
 * Lets the user pick how the application looks and passes the choice to the application state.
 * elegirTema opens the dialog without blocking. A click on a row records its mode and accepts the
 * dialog, and the handler of "finished" then reads that mode and asks the state to store it. The
 * dialog itself stores nothing, so closing it with no row chosen leaves the theme alone.
 */
#include "pantallas/ajustes/dialogo_tema.h"

#include "widgets/entregar.h"
#include "widgets/estilo.h"
#include "widgets/formato.h"
#include "widgets/iconos.h"
#include "widgets/mensajes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos::app {

namespace {

// What one row needs to draw itself. "Claro" and "Oscuro" share an icon, so `relleno` is what
// tells their pictures apart.
struct OpcionTema {
    ModoTema modo;
    QString texto;
    Icono icono;
    bool relleno;
};

// One row: the mode's icon, its label and, for the current mode, a check mark at the end.
QPushButton* renglonTema(const OpcionTema& opcion, bool actual) {
    auto* boton = new QPushButton;
    boton->setObjectName(QStringLiteral("tema_") + codigo(opcion.modo));
    boton->setFlat(true);
    boton->setCursor(Qt::PointingHandCursor);
    // The visible label is a child widget and the button's own text stays empty, so the name for
    // screen readers has to be given here.
    boton->setAccessibleName(opcion.texto);
    auto* imagen = new QLabel;
    auto* texto = new QLabel(opcion.texto);
    texto->setObjectName(QStringLiteral("texto"));
    auto* marca = new QLabel;
    marca->setObjectName(QStringLiteral("marca"));
    marca->setVisible(actual);
    // `opcion` is captured by copy: the array it comes from ends with the dialog's constructor,
    // while this drawing may run again later.
    seguirTema(boton, [boton, imagen, marca, opcion] {
        const QColor color = colorPrimario(boton->palette());
        imagen->setPixmap(icono(opcion.icono, color, opcion.relleno).pixmap(22, 22));
        marca->setPixmap(icono(Icono::listo, color).pixmap(22, 22));
    });
    auto* capa = new QHBoxLayout(boton);
    capa->setContentsMargins(12, 8, 12, 8);
    capa->setSpacing(16);
    capa->addWidget(imagen);
    capa->addWidget(texto, 1);
    capa->addWidget(marca);
    boton->setMinimumHeight(48);
    // A push button sizes itself by its own text and icon and ignores the layout inside it, so the
    // width the labels need is passed on by hand.
    boton->setMinimumWidth(capa->minimumSize().width());
    return boton;
}

} // namespace

DialogoTema::DialogoTema(QWidget* padre, ModoTema actual) : QDialog(padre) {
    setObjectName(QStringLiteral("dialogoTema"));
    setWindowTitle(QStringLiteral("Apariencia"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* titulo = new QLabel(windowTitle());
    titulo->setObjectName(QStringLiteral("titulo"));
    titulo->setFont(fuenteEscalada(titulo, 1.3, true));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(12, 16, 12, 12);
    capa->setSpacing(2);
    capa->addWidget(titulo);
    capa->addSpacing(8);
    // The modes are one group of options, named by the heading.
    auto* modos = new QWidget;
    modos->setObjectName(QStringLiteral("modos"));
    auto* capaModos = new QVBoxLayout(modos);
    capaModos->setContentsMargins(0, 0, 0, 0);
    capaModos->setSpacing(capa->spacing());
    titulo->setBuddy(modos);
    capa->addWidget(modos);
    const OpcionTema opciones[] = {
        {ModoTema::sistema, QStringLiteral("Como el sistema"), Icono::ajustes, false},
        {ModoTema::claro, QStringLiteral("Claro"), Icono::imagen, false},
        {ModoTema::oscuro, QStringLiteral("Oscuro"), Icono::imagen, true},
    };
    for (const OpcionTema& opcion : opciones) {
        QPushButton* renglon = renglonTema(opcion, opcion.modo == actual);
        // The mode is noted before accept(), because accept() emits "finished" and elegirTema
        // reads elegido() right there.
        connect(renglon, &QPushButton::clicked, this, [this, modo = opcion.modo] {
            m_elegido = modo;
            accept();
        });
        capaModos->addWidget(renglon);
        if (opcion.modo == actual) {
            // Focus given to the dialog lands on the current mode's row; elegirTema relies on this
            // when it calls setFocus.
            setFocusProxy(renglon);
        }
    }
    // 320 wide, or less in a narrow window: over a window of 300 the minimum is 276.
    setMinimumWidth(std::min(320, padre ? padre->window()->width() - 24 : 320));
}

void elegirTema(QWidget* desde, EstadoApp& estado) {
    auto* dialogo = new DialogoTema(desde, estado.tema());
    // The store may end after the widget that opened the dialog is gone, so it is held weakly and
    // checked before each use.
    QPointer<QWidget> origen(desde);
    QObject::connect(dialogo, &QDialog::finished, &estado, [dialogo, origen, &estado] {
        // Empty when the dialog was closed without a choice. The dialog can still be read here,
        // since WA_DeleteOnClose defers its deletion to the event loop.
        if (const std::optional<ModoTema> modo = dialogo->elegido()) {
            // Storing the theme has no failure of its own; one that reaches here shows on the message bar.
            entregar(
                estado.cambiarTema(*modo), origen ? origen.data() : static_cast<QObject*>(&estado), [] {},
                [origen](std::exception_ptr fallo) {
                    if (origen) {
                        mostrarMensaje(origen, mensajeError(fallo));
                    }
                });
        }
    });
    dialogo->open();
    dialogo->setFocus(Qt::OtherFocusReason);
}

} // namespace pos::app
