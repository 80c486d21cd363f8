#include "catalogo/csv_lector.h"

#include "dominio/errores.h"

#include <QStringDecoder>

namespace pos {

namespace {

constexpr char16_t kBom = 0xFEFF;

QChar separadorDe(const QString& texto) {
    const qsizetype fin = texto.indexOf(QLatin1Char('\n'));
    const QStringView linea = fin < 0 ? QStringView(texto) : QStringView(texto).left(fin);
    return linea.count(QLatin1Char(';')) > linea.count(QLatin1Char(',')) ? QLatin1Char(';') : QLatin1Char(',');
}

bool tieneContenido(const QStringList& fila) {
    for (const auto& campo : fila) {
        if (!campo.isEmpty()) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<QStringList> leerCsv(const QString& entrada) {
    const QString texto = entrada.startsWith(QChar(kBom)) ? entrada.mid(1) : entrada;
    const QChar separador = separadorDe(texto);
    const QChar comillas = QLatin1Char('"');
    const QChar cr = QLatin1Char('\r');
    const QChar lf = QLatin1Char('\n');

    std::vector<QStringList> filas;
    QStringList fila;
    QString campo;
    bool entreComillas = false;
    const auto terminarFila = [&] {
        fila.append(campo);
        campo.clear();
        if (tieneContenido(fila)) {
            filas.push_back(fila);
        }
        fila.clear();
    };

    const qsizetype n = texto.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = texto.at(i);
        if (entreComillas) {
            if (c == comillas) {
                if (i + 1 < n && texto.at(i + 1) == comillas) {
                    campo.append(comillas);
                    ++i;
                } else {
                    entreComillas = false;
                }
            } else {
                campo.append(c);
            }
        } else if (c == comillas) {
            entreComillas = true;
        } else if (c == separador) {
            fila.append(campo);
            campo.clear();
        } else if (c == lf || c == cr) {
            if (c == cr && i + 1 < n && texto.at(i + 1) == lf) {
                ++i;
            }
            terminarFila();
        } else {
            campo.append(c);
        }
    }
    // The text's end closes the last row; after a final line end that row is one empty field and is dropped.
    terminarFila();
    return filas;
}

QString textoUtf8(const QByteArray& bytes) {
    QStringDecoder decodificador(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString texto = decodificador.decode(bytes);
    if (decodificador.hasError()) {
        throw ErrorFormato(QStringLiteral("El archivo no está en UTF-8: guárdalo como CSV UTF-8 e inténtalo de nuevo"));
    }
    if (texto.startsWith(QChar(kBom))) {
        texto.remove(0, 1);
    }
    return texto;
}

} // namespace pos
