#pragma once

#include "catalogo/importacion.h"
#include "dialogos/alta_catalogo_base.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace pos::app {

class EstadoApp;

// The strip of a running import: "Importando productos: 1200 filas (35 %)" over a bar of the part of the file read.
// Hidden while no import runs. Inside: "textoAvance", "barraAvance".
class AvanceImportacion : public QWidget {
    Q_OBJECT
public:
    explicit AvanceImportacion(QWidget* padre = nullptr);

    void empezar();
    void mostrar(double avance, int filas);
    void terminar();
    bool enCurso() const { return m_enCurso; }
    QString texto() const;

private:
    QLabel* m_texto;
    QProgressBar* m_barra;
    bool m_enCurso = false;
};

// The lines of an import's row errors: "Línea " + row + ": " + message for the first 50, then "… y N errores más"
// when there are more.
QStringList lineasDeErrores(const ResultadoImportacion& resultado);

// "Importación: " + the result, its error lines and "Listo". Inside: "lineaError" (one label a line), "listo".
class DialogoResultadoImportacion : public DialogoCatalogo {
    Q_OBJECT
public:
    DialogoResultadoImportacion(const ResultadoImportacion& resultado, QWidget* padre);
    QStringList lineas() const { return m_lineas; }

private:
    QStringList m_lineas;
};

// "Importar CSV" of the products section `pantalla`: the file chooser (type group "CSV (Excel)": csv, txt), the
// question of what to do with the codes that already exist, the import in steps with its progress on `avance` while
// the till stays usable, and the result. A file that cannot be read, is not UTF-8 or cannot be imported as a whole
// shows "No se pudo leer el archivo: " and why, and imports nothing more. Nothing is shown once the screen is gone.
void importarCsv(QWidget* pantalla, EstadoApp& estado, AvanceImportacion* avance);

} // namespace pos::app
