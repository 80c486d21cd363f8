#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace pos {

// Every failure the system raises carries a complete sentence for the user (mensaje) and the text form that
// screens show for kinds that are not argument or state errors (aTexto).
class Error : public std::exception {
public:
    explicit Error(QString mensaje);
    ~Error() override = default;

    const QString& mensaje() const noexcept { return m_mensaje; }
    // The error's text form: its kind's prefix followed by the message.
    virtual QString aTexto() const;
    const char* what() const noexcept override;

protected:
    virtual QString prefijo() const { return {}; }

private:
    QString m_mensaje;
    mutable QByteArray m_what;
};

// Invalid input from the caller or the user.
class ErrorArgumento : public Error {
public:
    using Error::Error;

protected:
    QString prefijo() const override;
};

// An operation that the current state forbids ("No hay un turno abierto: abre la caja primero").
class ErrorEstado : public Error {
public:
    using Error::Error;

protected:
    QString prefijo() const override;
};

// An unreadable file or text.
class ErrorFormato : public Error {
public:
    using Error::Error;

protected:
    QString prefijo() const override;
};

// A write refused by the table layer's check before any statement ran.
class ErrorDatosInvalidos : public Error {
public:
    using Error::Error;

protected:
    QString prefijo() const override;
};

// A failure reported by SQLite itself (a constraint, a full disk, an unreadable file...).
class ErrorBaseDatos : public Error {
public:
    ErrorBaseDatos(int codigo, QString mensaje);
    int codigo() const noexcept { return m_codigo; }

protected:
    QString prefijo() const override;

private:
    int m_codigo;
};

// A failure of the scale or of its port; its text is the message alone.
class ErrorBascula : public Error {
public:
    using Error::Error;
};

} // namespace pos
