#pragma once

#include <QList>
#include <QStackedWidget>
#include <QString>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace pos::app {

// The content of one tab of a back-office screen: a progress indicator, a centred empty-state text, or the rows in a
// list that scrolls. Each read of the tab gets a number: only the answer of the latest one started is shown.
// Inside: "vacio", "lista".
class ListaPestana : public QStackedWidget {
    Q_OBJECT
public:
    // `margenFinal`: room under the last row (for a button that floats over the list).
    ListaPestana(const QString& nombre, const QString& textoVacio, int margenFinal, QWidget* padre = nullptr);

    // Starts a read and answers its number; `desdeCero` drops the rows shown behind the progress indicator,
    // otherwise they stay until the answer.
    int empezar(bool desdeCero);
    // Whether `lectura` is the latest read started (and so its answer is shown).
    bool vigente(int lectura) const { return lectura == m_lectura; }
    bool cargando() const { return m_cargando; }
    // Ends the read: the rows (none: the empty-state text). The list keeps where it was scrolled to.
    void mostrar(const QList<QWidget*>& filas);
    // Ends a read that failed: the rows shown stay; with `alVacio`, the empty-state text takes the progress
    // indicator's place, else that stays too.
    void terminar(bool alVacio);
    QList<QWidget*> filas() const { return m_filas; }
    QScrollArea* desplazable() const { return m_desplazable; }

private:
    void quitarFilas();
    void devolverFoco();

    QLabel* m_vacio;
    QScrollArea* m_desplazable;
    QVBoxLayout* m_capaFilas;
    QList<QWidget*> m_filas;
    int m_lectura = 0;
    int m_filaEnfocada = -1;
    bool m_cargando = false;
};

} // namespace pos::app
