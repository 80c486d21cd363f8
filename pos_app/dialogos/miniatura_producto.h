#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>

namespace pos::app {

class EstadoApp;

// A product's photo in a square with rounded corners, or, without one, the square in a muted colour with a picture
// icon at 55 % of its side. It shows the photo cached in the state at once, then asks the state (EstadoApp::foto:
// the database, else a queued catalogue download) and asks again after every change the state announces. New bytes
// are decoded on a worker while the old picture stays.
class MiniaturaProducto : public QWidget {
    Q_OBJECT
public:
    MiniaturaProducto(EstadoApp& estado, const QString& productoId, int lado = 40, QWidget* padre = nullptr);

    // Another product in the same place (a reused row).
    void mostrarProducto(const QString& productoId);
    const QString& productoId() const { return m_productoId; }
    // Whether a photo is shown (false: the placeholder).
    bool conFoto() const { return !m_imagen.isNull(); }
    const QImage& imagen() const { return m_imagen; }

    QSize sizeHint() const override { return {m_lado, m_lado}; }

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    void pedir();
    void recibir(const std::optional<QByteArray>& bytes);
    QSize tamanoDecodificado() const;

    EstadoApp& m_estado;
    QString m_productoId;
    int m_lado;
    QByteArray m_bytes; // the bytes shown, or being decoded
    QImage m_imagen;
    quint64 m_vuelta = 0; // drops decodings of bytes that were replaced meanwhile
};

// The picture the bytes hold, cropped to a square and decoded at `lado` pixels; null when they hold none.
QImage decodificarMiniatura(const QByteArray& bytes, int lado);

} // namespace pos::app
