// A whole sale at the counter with the keyboard only, through the real window, against a till whose database
// already holds 100,000 sales: "3*" and a barcode, Enter, F12, "100" over the prefilled cash, Enter, until the status
// line reports the sale. Each iteration's time runs from the first key to that text; the median and the slowest go
// to the counters "mediana_ms" and "maxima_ms".
#include "estado/estado.h"
#include "estado/servicios.h"
#include "pantallas/venta/pantalla_venta.h"
#include "raiz.h"
#include "sync/almacen_secretos.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace pos;
using namespace pos::app;

namespace {

constexpr int kVentasPrevias = 100'000;
const QString kCodigo = QStringLiteral("7501000111112");
const QString kPin = QStringLiteral("1234");

// Runs the event loop until the condition holds; false after `limite` milliseconds.
template <class F> bool esperar(F condicion, int limite = 30000) {
    QElapsedTimer reloj;
    reloj.start();
    while (!condicion()) {
        if (reloj.elapsed() > limite) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

template <class T> T resultado(QFuture<T> futuro) {
    esperar([&] { return futuro.isFinished(); }, 600000);
    if constexpr (!std::is_void_v<T>) {
        return futuro.result();
    } else {
        futuro.waitForFinished();
    }
}

// The till: its state over a file in a temporary folder (nothing leaves the machine), the owner logged in, a shift
// open, a $32.00 product and 100,000 earlier sales of that shift, each with a line and a cash payment, written in
// one transaction; the window at 1280 × 720 on the sale screen.
struct Caja {
    QTemporaryDir dir;
    std::unique_ptr<AlmacenSecretos> secretos;
    std::unique_ptr<EstadoApp> estado;
    std::unique_ptr<PosApp> ventana;
    PantallaVenta* venta = nullptr;
    qint64 previas = 0;
    db::HiloBaseDatos* base = nullptr;

    Caja() {
        secretos = std::make_unique<AlmacenSecretos>(dir.filePath(QStringLiteral("secretos")));
        const QString ruta = dir.filePath(QStringLiteral("pos.sqlite"));
        OpcionesEstado o;
        o.lectorCatalogo = [] { return std::optional<QString>(); };
        o.carpetaDocumentos = dir.path();
        o.actualizacion.urlDescargas = QStringLiteral("http://127.0.0.1:1/");
        o.cuenta.urlNube = QStringLiteral("http://127.0.0.1:1/");
        o.servidorImagenes = QStringLiteral("http://127.0.0.1:1");
        auto abierta = abrirBaseDeLaCaja(ruta, *secretos);
        // The bench fills the tables itself, past the services, on the state's database thread.
        base = abierta.hilo.get();
        estado = std::make_unique<EstadoApp>(std::move(abierta), ruta, *secretos, std::move(o));
        resultado(estado->bd([](Servicios& s) { s.usuarios.crear(QStringLiteral("Ana"), kPin, Rol::dueno); }));
        resultado(estado->cargar());
        ventana = std::make_unique<PosApp>(*estado);
        ventana->resize(1280, 720);
        ventana->show();
        QApplication::setActiveWindow(ventana.get());
        resultado(estado->entrar(kPin));
        resultado(estado->abrirCaja(0));
        const Sesion sesion = *estado->sesion();
        const db::Turno turno = *estado->turno();
        const auto producto = resultado(estado->bd([sesion](Servicios& s) {
            return s.catalogo.crearProducto(sesion, QStringLiteral("Galletas"), 3200, {.codigoBarras = kCodigo});
        }));
        resultado(base->ejecutar([sesion, turno, producto](db::BaseDatos& datos) {
            datos.transaccion([&] {
                // Series "Z", so that the folios of the sales timed here start at A-1.
                datos.ejecutar(
                    QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                   "INSERT INTO ventas (id, dispositivo_id, turno_id, usuario_id, serie, folio, fecha, "
                                   "subtotal, ieps, iva, total) SELECT 'previa-' || i, ?, ?, ?, 'Z', i, "
                                   "'2026-12-14T16:00:00.000Z', 2759, 0, 441, 3200 FROM n"),
                    {kVentasPrevias, turno.dispositivoId, turno.id, sesion.usuario.id});
                datos.ejecutar(
                    QStringLiteral("INSERT INTO venta_lineas (id, venta_id, producto_id, cantidad, precio, base, ieps, "
                                   "iva, importe) SELECT 'linea-' || folio, id, ?, 1000, 3200, 2759, 0, 441, 3200 "
                                   "FROM ventas WHERE serie = 'Z'"),
                    {producto.id});
                datos.ejecutar(
                    QStringLiteral("INSERT INTO pagos (id, venta_id, forma, monto, recibido) SELECT 'pago-' || folio, "
                                   "id, 'efectivo', 3200, 3200 FROM ventas WHERE serie = 'Z'"));
            });
        }));
        previas = resultado(base->ejecutar([](db::BaseDatos& datos) {
            return datos.seleccionarUna(QStringLiteral("SELECT COUNT(*) FROM ventas")).valor(0).aEntero();
        }));
        venta = ventana->findChild<PantallaVenta*>();
        esperar([this] { return venta && venta->isVisible() && venta->enCurso() == 0; });
    }
    ~Caja() {
        ventana.reset();
        estado.reset();
        QCoreApplication::sendPostedEvents();
    }

    QDialog* dialogoCobro() const {
        for (QDialog* d : venta->findChildren<QDialog*>()) {
            if (d->isVisible() && d->objectName() == QStringLiteral("dialogoCobro")) {
                return d;
            }
        }
        return nullptr;
    }
};

void BM_VentaConTeclado(benchmark::State& state) {
    Caja caja;
    if (!caja.venta || caja.previas != kVentasPrevias) {
        state.SkipWithError("no se preparó la caja");
        return;
    }
    std::vector<double> tiempos;
    for (auto _ : state) {
        QLineEdit* captura = caja.venta->campoCaptura();
        captura->setFocus();
        QElapsedTimer reloj;
        reloj.start();
        QTest::keyClicks(captura, QStringLiteral("3*") + kCodigo);
        QTest::keyClick(captura, Qt::Key_Return);
        bool bien = esperar([&] { return caja.venta->venta().cantidadRenglones() == 1; });
        QTest::keyClick(captura, Qt::Key_F12);
        bien = bien && esperar([&] { return caja.dialogoCobro() && QApplication::focusWidget(); });
        if (bien) {
            QWidget* efectivo = QApplication::focusWidget();
            QTest::keyClicks(efectivo, QStringLiteral("100"));
            QTest::keyClick(efectivo, Qt::Key_Return);
            bien = esperar([&] {
                return caja.venta->aviso() && caja.venta->aviso()->startsWith(QStringLiteral("Venta ")) &&
                       caja.venta->venta().vacia();
            });
        }
        const double ms = static_cast<double>(reloj.nsecsElapsed()) / 1e6;
        if (!bien || !caja.venta->aviso()->endsWith(QStringLiteral("Cambio: $4.00"))) {
            const QString visto = QStringLiteral("la venta no se registró: ") +
                                  caja.venta->aviso().value_or(QStringLiteral("(sin aviso)")) + QStringLiteral(" (") +
                                  QString::number(caja.venta->venta().cantidadRenglones()) + QStringLiteral(")");
            QString error;
            if (QDialog* d = caja.dialogoCobro()) {
                if (auto* l = d->findChild<QLabel*>(QStringLiteral("error"))) {
                    error = l->text();
                }
            }
            const std::string texto = (visto + QStringLiteral(" ") + error).toStdString();
            state.SkipWithError(texto.c_str());
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        tiempos.push_back(ms);
        // Ready for the next one: the status line cleared, nothing pending.
        caja.venta->avisar(std::nullopt);
        esperar([&] { return caja.venta->enCurso() == 0; });
        // As a window manager does once a dialog has closed (the headless platform does not): the window is active
        // again, so that its keys reach it.
        if (!QApplication::activeWindow()) {
            QApplication::setActiveWindow(caja.ventana.get());
        }
    }
    std::sort(tiempos.begin(), tiempos.end());
    if (!tiempos.empty()) {
        state.counters["mediana_ms"] = tiempos[tiempos.size() / 2];
        state.counters["maxima_ms"] = tiempos.back();
    }
}
BENCHMARK(BM_VentaConTeclado)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char** argv) {
    // The window is driven headless unless a platform was asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
