#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace pos::db {

// One value bound to or read from a statement: NULL, integer, real, text or bytes.
class ValorSql {
public:
    using Variante = std::variant<std::monostate, qint64, double, QString, QByteArray>;

    ValorSql() = default;
    ValorSql(std::nullopt_t) {}
    ValorSql(int v) : m_v(qint64{v}) {}
    ValorSql(long v) : m_v(qint64{v}) {}
    ValorSql(long long v) : m_v(qint64{v}) {}
    ValorSql(bool v) : m_v(qint64{v ? 1 : 0}) {}
    ValorSql(double v) : m_v(v) {}
    ValorSql(QString v) : m_v(std::move(v)) {}
    ValorSql(const char* v) : m_v(QString::fromUtf8(v)) {}
    ValorSql(QByteArray v) : m_v(std::move(v)) {}
    template <class T> ValorSql(const std::optional<T>& v) {
        if (v) {
            *this = ValorSql(*v);
        }
    }

    bool esNulo() const { return std::holds_alternative<std::monostate>(m_v); }
    bool esEntero() const { return std::holds_alternative<qint64>(m_v); }
    bool esReal() const { return std::holds_alternative<double>(m_v); }
    bool esTexto() const { return std::holds_alternative<QString>(m_v); }
    bool esBytes() const { return std::holds_alternative<QByteArray>(m_v); }

    const Variante& variante() const { return m_v; }

    // Conversions used by raw selects; a NULL gives the empty value of the kind.
    qint64 aEntero() const;
    double aReal() const;
    QString aTexto() const;
    QByteArray aBytes() const;

    bool operator==(const ValorSql&) const = default;

private:
    Variante m_v;
};

using Parametros = std::vector<ValorSql>;

// One result row of a query: values labelled by the names the statement gave its columns.
class FilaResultado {
public:
    FilaResultado(std::shared_ptr<const std::vector<QString>> nombres, std::vector<ValorSql> valores)
        : m_nombres(std::move(nombres)), m_valores(std::move(valores)) {}

    // Index of a label, trying the given position first (readers usually know it); -1 when missing.
    int indice(const QString& etiqueta, int pista = -1) const;
    // The value of a label; NULL when the label is missing.
    const ValorSql& valor(const QString& etiqueta, int pista = -1) const;
    const ValorSql& valor(int i) const { return m_valores.at(static_cast<size_t>(i)); }
    int columnas() const { return static_cast<int>(m_valores.size()); }
    const std::vector<QString>& nombres() const { return *m_nombres; }

    qint64 entero(const QString& etiqueta) const { return valor(etiqueta).aEntero(); }
    QString texto(const QString& etiqueta) const { return valor(etiqueta).aTexto(); }
    std::optional<qint64> enteroONulo(const QString& etiqueta) const;
    std::optional<QString> textoONulo(const QString& etiqueta) const;

private:
    std::shared_ptr<const std::vector<QString>> m_nombres;
    std::vector<ValorSql> m_valores;
};

} // namespace pos::db
