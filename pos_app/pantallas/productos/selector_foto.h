#pragma once

#include <QByteArray>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace pos::app {

class EstadoApp;

// The photo row of the product forms: a 72-pixel preview (the photo with rounded corners, or a tinted square with a
// picture icon) and beside it "Agregar foto (opcional)", or "Cambiar foto" once there is one. The button opens the
// photo picker (obtenerFoto); a chosen picture, or its removal ("Quitar foto"), goes to `alCambiar`, which decides
// what the row shows next (ponerFoto). A picture that cannot be read leaves the photo as it was and shows why on the
// window's message bar. Inside: "vistaFoto", "elegirFoto".
class SelectorFoto : public QWidget {
    Q_OBJECT
public:
    SelectorFoto(EstadoApp& estado, std::optional<QByteArray> foto,
                 std::function<void(std::optional<QByteArray>)> alCambiar, QWidget* padre = nullptr);

    void ponerFoto(std::optional<QByteArray> foto);
    bool conFoto() const { return m_foto.has_value(); }
    // The button: opens the picker.
    void elegir();

private:
    void dibujar();

    EstadoApp& m_estado;
    std::optional<QByteArray> m_foto;
    std::function<void(std::optional<QByteArray>)> m_alCambiar;
    QLabel* m_vista;
    QPushButton* m_boton;
};

} // namespace pos::app
