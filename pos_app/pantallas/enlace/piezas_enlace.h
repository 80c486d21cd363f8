#pragma once

#include "widgets/iconos.h"

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <QFuture>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace pos::app {

class BarraCabecera;
class Campo;
class EstadoApp;

// The frame of the link and account pages: a header bar with the title and a back arrow (and Esc) that close the
// page, over a scrollable column of at most `ancho` logical pixels in the middle. Pages build their content into
// columna().
class PaginaEnlace : public QWidget {
    Q_OBJECT
public:
    PaginaEnlace(const QString& nombre, const QString& titulo, int ancho = 560, QWidget* padre = nullptr);

    BarraCabecera* cabecera() const { return m_cabecera; }
    QVBoxLayout* columna() const { return m_columna; }
    // Leaves the page (the back arrow, Esc).
    virtual void volver();
    // An action of the user runs (link, move, sign-in…).
    bool ocupada() const { return m_ocupada; }

signals:
    // An action of the user ended (its failure, if any, on the error line).
    void terminada();

protected:
    // Runs the user's action that `empezar` starts: busy while it runs, the error line cleared first; then its
    // failure's sentence on the error line, or `alLograr` on success. refrescar() follows each change. Nothing while
    // busy.
    void correr(const std::function<QFuture<void>()>& empezar, QLabel* error, std::function<void()> alLograr = {});
    // Shows the page's state again (busy included).
    virtual void refrescar() {}
    // The page's two views, one under the other with one of them hidden, so that the page takes the height of the
    // one shown: before the link (or the move) and after it.
    void ponerVistas(QWidget* antes, QWidget* despues);
    void mostrarDespues(bool despues);
    void keyPressEvent(QKeyEvent* evento) override;
    // Closes the page, once.
    void cerrar();

    // A page without a header bar (the account page has none).
    void quitarCabecera();

private:
    BarraCabecera* m_cabecera;
    QVBoxLayout* m_columna;
    bool m_cerrada = false;
    bool m_ocupada = false;
    QWidget* m_antes = nullptr;
    QWidget* m_despues = nullptr;
};

// "Sincronizar ahora": one sync pass of the state; while any pass runs, whoever started it, it reads
// "Sincronizando…" and pressing it does nothing. It stays enabled meanwhile, so that it keeps the keyboard: a disabled
// button hands it on to the next one (the back arrow), where the next Space would leave the page.
class BotonSincronizar : public QPushButton {
    Q_OBJECT
public:
    explicit BotonSincronizar(EstadoApp& estado, QWidget* padre = nullptr);

private:
    void refrescar();
    EstadoApp& m_estado;
};

// Whether the link's status row shows a failed pass (its icon crossed out in the error colour).
bool pasadaFallida(const EstadoApp& estado);

// A paragraph that wraps.
QLabel* parrafoEnlace(const QString& nombre, const QString& texto);
// A heading.
QLabel* encabezadoEnlace(const QString& nombre, const QString& texto, qreal escala = 1.3);
// The error line: the theme's error colour, hidden while empty. ponerTextoOpcional shows or hides it.
QLabel* lineaError(const QString& nombre);
void ponerTextoOpcional(QLabel* etiqueta, const std::optional<QString>& texto);

// The fields of a link form, top to bottom, and what sends it: Enter in a field before the last moves the keyboard on
// to the next one and sends nothing (a scanned code ends with it, and what is typed next belongs to the next field);
// Enter in the last one sends, as the form's button does. Editing any of them takes the error line away: it spoke of
// what was typed before.
void encadenarCampos(const QList<Campo*>& campos, QLabel* error, const std::function<void()>& enviar);

// A highlighted card: a tinted rounded surface with an icon and a text that wraps. Inside: "texto".
class AvisoDestacado : public QWidget {
    Q_OBJECT
public:
    AvisoDestacado(const QString& nombre, Icono cual, const QString& texto, QWidget* padre = nullptr);

protected:
    void paintEvent(QPaintEvent* evento) override;
};

// A row of an icon, a title and a subtitle under it, both wrapping. Inside: "titulo", "subtitulo".
class FilaEstado : public QWidget {
    Q_OBJECT
public:
    explicit FilaEstado(const QString& nombre, QWidget* padre = nullptr);
    // The icon in the primary colour, or in the error colour when `error`.
    void poner(Icono cual, bool error, const QString& titulo, const QString& subtitulo);

private:
    void pintarIcono();

    QLabel* m_icono;
    QLabel* m_titulo;
    QLabel* m_subtitulo;
    Icono m_cual = Icono::nube;
    bool m_error = false;
};

} // namespace pos::app
