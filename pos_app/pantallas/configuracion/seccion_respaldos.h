#pragma once

#include "dominio/fechas.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace pos::app {

class EstadoApp;

// The block "Respaldos" of the settings page: where the backups go, when the last one was made and the last
// failure, and the trouble of the file that keeps the highest folios; "Cambiar carpeta", "Respaldar ahora" and, for
// a user who may manage users, "Restaurar…", which checks the chosen file, asks for confirmation with its number of
// sales, puts it in place of the till's database and ends the program. It reads again after every change the state
// announces. Inside: "carpeta", "ultimoRespaldo", "errorRespaldo", "avisoFolios", and the buttons
// "cambiarCarpeta", "respaldarAhora" and "restaurar".
class SeccionRespaldos : public QWidget {
    Q_OBJECT
public:
    explicit SeccionRespaldos(EstadoApp& estado, QWidget* padre = nullptr);

    // "2026-12-08 17:30" in local time, or "nunca".
    static QString textoUltimo(const std::optional<Instante>& ultimo);

    void cambiarCarpeta();
    void respaldarAhora();
    void restaurar();

signals:
    // A read of the folder and the last backup was shown.
    void cargada();
    // An action ended: with its message shown, or with nothing to do.
    void terminada();

private:
    void cargar();
    void actualizar();
    // After the confirmation: the restore itself.
    void restaurarArchivo(const QString& archivo);
    void avisar(const QString& texto);

    EstadoApp& m_estado;
    QLabel* m_carpeta;
    QLabel* m_ultimo;
    QLabel* m_error;
    QLabel* m_avisoFolios;
    QPushButton* m_restaurar;
    int m_lectura = 0; // the last read started: an older answer is dropped
};

} // namespace pos::app
