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

// A write refused by the table layer's check before any statement ran. Its text form is the layer's technical one;
// `paraPersona` is the sentence a person reads, naming the field ("El nombre no puede pasar de 200 caracteres").
class ErrorDatosInvalidos : public Error {
public:
    using Error::Error;
    ErrorDatosInvalidos(QString mensaje, QString paraPersona)
        : Error(std::move(mensaje)), m_paraPersona(std::move(paraPersona)) {}

    const QString& paraPersona() const noexcept { return m_paraPersona; }

protected:
    QString prefijo() const override;

private:
    QString m_paraPersona;
};

// A failure reported by SQLite itself (a constraint, a full disk, an unreadable file...). For the failures a till
// can meet (full disk, I/O, read-only file, busy or locked, corrupt file, not a database, cannot open) the message
// is a Spanish sentence for the user; otherwise it is SQLite's own text. The text form always keeps SQLite's code
// and text: "SqliteException(13): database or disk is full", after the Spanish sentence when there is one.
class ErrorBaseDatos : public Error {
public:
    // SQLite's extended result code and its own text; the message follows from the code.
    ErrorBaseDatos(int codigo, QString textoSqlite);
    // With a message of the caller's own (one that names the file, say).
    ErrorBaseDatos(int codigo, QString textoSqlite, QString mensaje);

    int codigo() const noexcept { return m_codigo; }
    const QString& textoSqlite() const noexcept { return m_textoSqlite; }
    QString aTexto() const override;

    // The Spanish sentence for an SQLite result code, or empty when the code has none.
    static QString mensajeDeCodigo(int codigo);

protected:
    QString prefijo() const override;

private:
    int m_codigo;
    QString m_textoSqlite;
};

// A failure of the scale or of its port; its text is the message alone.
class ErrorBascula : public Error {
public:
    using Error::Error;
};

} // namespace pos
