#pragma once

#include <QList>
#include <QWidget>

#include <optional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pos::app {

class EstadoApp;

// The login's PIN field "pin": digits only, at most 8, each shown as "•" (not even the last one for a moment), large
// and widely spaced, ringed like any field while it has the keyboard.
QLineEdit* nuevoCampoPin(QWidget* padre = nullptr);

// The PIN login: the business name, "Escribe tu PIN", the PIN field (digits only, at most 8, each shown as "•") and
// a keypad. A correct PIN logs the user in and the router moves on; a wrong one shows "PIN incorrecto". The PIN lives
// in the field only while it is typed: it is emptied after every attempt and never stored, logged or shown.
class PantallaEntrar : public QWidget {
    Q_OBJECT
public:
    explicit PantallaEntrar(EstadoApp& estado, QWidget* padre = nullptr);

    // One key of the keypad: a digit, "⌫" or "OK".
    void tecla(const QString& tecla);
    // Tries to log in with the PIN typed; nothing with fewer than 4 digits or while an attempt runs.
    void entrar();
    bool ocupado() const { return m_ocupado; }

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void actualizar();
    QGridLayout* armarTeclado();
    void terminarIntento(const std::optional<QString>& error);
    void ponerOcupado(bool ocupado);

    EstadoApp& m_estado;
    QLabel* m_negocio;
    QLineEdit* m_pin;
    QLabel* m_error;
    QList<QPushButton*> m_teclas;
    bool m_ocupado = false;
};

} // namespace pos::app
