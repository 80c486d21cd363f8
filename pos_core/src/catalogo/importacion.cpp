#include "catalogo/importacion.h"

#include "catalogo/csv_lector.h"
#include "db/de_esta_tienda.h"
#include "db/tabla_bd.h"
#include "db/tablas_catalogo.h"
#include "db/tablas_inventario.h"
#include "dominio/dinero.h"
#include "dominio/errores.h"
#include "servicios/catalogo.h"
#include "servicios/dispositivo.h"
#include "servicios/inventario.h"

#include <QRegularExpression>
#include <QSet>

#include <array>
#include <limits>

namespace pos {

namespace {

constexpr qint64 kMaxEntero = std::numeric_limits<qint64>::max();
// The largest IEPS rate the import takes (1,000,000 %): far above any real rate, and small enough that the tax
// arithmetic over it stays within its integers.
constexpr qint64 kMaxIepsPb = 100'000'000;

// A run of ASCII digits as a number no larger than `maximo`; none when it is larger.
std::optional<qint64> digitos(const QString& texto, qint64 maximo) {
    bool ok = false;
    const qint64 v = texto.toLongLong(&ok);
    if (!ok || v > maximo) {
        return std::nullopt;
    }
    return v;
}

// A decimal fraction written with up to `cifras` digits, as a count of 10^-cifras ("5" of 2 is 50).
qint64 fraccion(const QString& texto, int cifras) {
    return texto.isEmpty() ? 0 : texto.leftJustified(cifras, QLatin1Char('0')).toLongLong();
}

QString entreComillas(const QString& texto) {
    return QLatin1Char('"') + texto + QLatin1Char('"');
}

// The columns of the file, in the order of `kNombres`.
enum Col { cNombre, cPrecio, cCodigo, cCosto, cIva, cIeps, cUnidad, cMinimo, cExistencia, kColumnas };

// The heading spellings of each column.
const std::array<std::vector<const char*>, kColumnas> kNombres{{
    {"nombre", "descripcion", "descripción", "producto"},
    {"precio", "precio venta", "precio_venta"},
    {"codigo", "código", "codigo de barras", "código de barras", "codigo_barras"},
    {"costo", "precio compra", "precio_compra"},
    {"iva"},
    {"ieps"},
    {"unidad"},
    {"minimo", "mínimo", "stock minimo", "stock_minimo"},
    {"existencia", "stock", "inventario"},
}};

using Posiciones = std::array<qsizetype, kColumnas>;
static_assert(kColumnas == 9, "ImportacionProductos keeps one position per column");

// The position of each column in the heading row (-1 when absent): the first cell that, trimmed and lower-cased,
// equals one of its spellings.
Posiciones posiciones(const QStringList& encabezado) {
    Posiciones pos{};
    pos.fill(-1);
    for (int c = 0; c < kColumnas; ++c) {
        for (qsizetype i = 0; i < encabezado.size() && pos[c] < 0; ++i) {
            const QString celda = encabezado.at(i).trimmed().toLower();
            for (const char* nombre : kNombres[c]) {
                if (celda == QString::fromUtf8(nombre)) {
                    pos[c] = i;
                    break;
                }
            }
        }
    }
    return pos;
}

[[noreturn]] void rechazar(const QString& mensaje) {
    throw ErrorArgumento(mensaje);
}

QString celda(const QStringList& fila, qsizetype i) {
    return i >= 0 && i < fila.size() ? fila.at(i).trimmed() : QString();
}

} // namespace

QString ResultadoImportacion::aTexto() const {
    QString t =
        QStringLiteral("%1 creados, %2 actualizados, %3 sin cambios").arg(creados).arg(actualizados).arg(sinCambios);
    if (!errores.empty()) {
        t += QStringLiteral(", %1 con error").arg(errores.size());
    }
    return t;
}

std::optional<qint64> leerDinero(const QString& entrada) {
    // A comma between a digit and exactly three more digits is a thousands separator.
    static const QRegularExpression kMiles(QStringLiteral("(?<=[0-9]),(?=[0-9]{3}(?![\\p{L}\\p{N}_]))"));
    static const QRegularExpression kDinero(QStringLiteral("^\\$?\\s*([0-9]+)(?:[.,]([0-9]{1,2}))?$"));
    const QString texto = QString(entrada.trimmed()).remove(kMiles);
    const auto m = kDinero.match(texto);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const auto pesos = digitos(m.captured(1), (kMaxEntero - 99) / 100);
    if (!pesos) {
        return std::nullopt;
    }
    return *pesos * 100 + fraccion(m.captured(2), 2);
}

std::optional<qint64> leerCantidad(const QString& entrada) {
    static const QRegularExpression kCantidad(QStringLiteral("^(-?)([0-9]+)(?:[.,]([0-9]{1,3}))?$"));
    const auto m = kCantidad.match(entrada.trimmed());
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const auto unidades = digitos(m.captured(2), (kMaxEntero - 999) / 1000);
    if (!unidades) {
        return std::nullopt;
    }
    const qint64 v = *unidades * 1000 + fraccion(m.captured(3), 3);
    return m.captured(1).isEmpty() ? v : -v;
}

std::optional<int> leerIeps(const QString& entrada) {
    QString t = entrada.trimmed();
    if (t.isEmpty()) {
        return 0;
    }
    t.remove(QLatin1Char('%'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    static const QRegularExpression kDecimal(QStringLiteral("^\\+?([0-9]*)(?:\\.([0-9]*))?$"));
    const auto m = kDecimal.match(t.trimmed());
    if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(2).isEmpty())) {
        return std::nullopt; // not a number, or a negative one
    }
    // Basis points straight from the digits: whole × 100, two decimals, and the third rounds half up.
    const QString decimales = m.captured(2);
    const auto entero = m.captured(1).isEmpty() ? std::optional<qint64>(0) : digitos(m.captured(1), kMaxIepsPb / 100);
    if (!entero) {
        return std::nullopt;
    }
    qint64 pb = *entero * 100 + fraccion(decimales.left(2), 2);
    if (decimales.size() > 2 && decimales.at(2) >= QLatin1Char('5')) {
        ++pb;
    }
    if (pb > kMaxIepsPb) {
        return std::nullopt;
    }
    return static_cast<int>(pb);
}

std::optional<QString> leerIva(const QString& entrada) {
    QString t = entrada.trimmed().toLower();
    t.remove(QLatin1Char('%'));
    t = t.trimmed();
    if (t.isEmpty() || t == QLatin1String("16") || t == QLatin1String("0.16")) {
        return QStringLiteral("16");
    }
    if (t == QLatin1String("8") || t == QLatin1String("0.08")) {
        return QStringLiteral("8");
    }
    if (t == QLatin1String("0")) {
        return QStringLiteral("0");
    }
    if (t == QLatin1String("exento") || t == QLatin1String("e")) {
        return QStringLiteral("exento");
    }
    return std::nullopt;
}

std::optional<QString> leerUnidad(const QString& entrada) {
    const QString t = entrada.trimmed().toLower();
    static const std::array<std::pair<const char*, std::vector<const char*>>, 4> kUnidades{{
        {"pieza", {"", "pieza", "pza", "pz"}},
        {"kg", {"kg", "kilo"}},
        {"l", {"l", "litro", "lt"}},
        {"m", {"m", "metro"}},
    }};
    for (const auto& [codigo, nombres] : kUnidades) {
        for (const char* n : nombres) {
            if (t == QLatin1String(n)) {
                return QString::fromLatin1(codigo);
            }
        }
    }
    return std::nullopt;
}

// A row checked whole: what is written for it.
struct ImportacionProductos::Fila {
    QString nombre;
    qint64 precio = 0;
    QString codigo;
    std::optional<qint64> costo;
    QString iva;
    int ieps = 0;
    QString unidad;
    std::optional<qint64> minimo;
    qint64 existencia = 0;
};

namespace {

// What stops the import while keeping the rows before it: a text longer than its column takes, a barcode that two
// products share.
class Detencion : public ErrorArgumento {
public:
    using ErrorArgumento::ErrorArgumento;
};

int largoMaximo(db::ColumnaRef columna) {
    const auto& d = db::ProductosTable::descriptor();
    return d.columnas[static_cast<size_t>(d.indice(QString::fromUtf8(columna.columna)))].largoMaximo;
}

} // namespace

std::chrono::nanoseconds cronometroDelSistema() {
    return std::chrono::steady_clock::now().time_since_epoch();
}

ImportacionProductos::ImportacionProductos(const Sesion& sesion, const QString& texto, bool actualizarExistentes,
                                           int filasPorPaso, Cronometro cronometro)
    : m_sesion(sesion), m_actualizar(actualizarExistentes), m_filasPorPaso(filasPorPaso),
      m_cronometro(std::move(cronometro)) {
    sesion.exigir(Permiso::administrarCatalogo);
    m_lector = std::make_unique<LectorCsv>(texto);
    auto encabezado = m_lector->siguiente();
    if (!encabezado) {
        m_terminada = true;
        return;
    }
    m_numero = 1;
    m_encabezado = *encabezado;
    m_columnas = posiciones(m_encabezado);
    if (m_columnas[cNombre] < 0 || m_columnas[cPrecio] < 0) {
        m_resultado.errores.emplace_back(1, QStringLiteral("El archivo necesita las columnas \"nombre\" y \"precio\""));
        m_terminada = true;
    }
}

ImportacionProductos::~ImportacionProductos() = default;

double ImportacionProductos::avance() const {
    return m_terminada ? 1.0 : m_lector->avance();
}

ImportacionProductos::Fila ImportacionProductos::leer(const QStringList& fila) const {
    const Posiciones& p = m_columnas;
    Fila f;
    f.nombre = celda(fila, p[cNombre]);
    if (f.nombre.isEmpty()) {
        rechazar(QStringLiteral("falta el nombre"));
    }
    const QString textoPrecio = celda(fila, p[cPrecio]);
    const auto precio = leerDinero(textoPrecio);
    if (!precio || *precio <= 0) {
        rechazar(QStringLiteral("precio inválido ") + entreComillas(textoPrecio));
    }
    f.precio = *precio;
    f.codigo = celda(fila, p[cCodigo]);
    if (p[cCosto] >= 0) {
        const QString t = celda(fila, p[cCosto]);
        f.costo = t.isEmpty() ? std::optional<qint64>(0) : leerDinero(t);
        if (!f.costo) {
            rechazar(QStringLiteral("costo inválido"));
        }
    }
    const auto iva = leerIva(celda(fila, p[cIva]));
    if (!iva) {
        QString limpio = celda(fila, p[cIva]).toLower();
        limpio.remove(QLatin1Char('%'));
        rechazar(QStringLiteral("IVA desconocido ") + entreComillas(limpio.trimmed()));
    }
    f.iva = *iva;
    const auto ieps = leerIeps(celda(fila, p[cIeps]));
    if (!ieps) {
        rechazar(QStringLiteral("IEPS inválido"));
    }
    f.ieps = *ieps;
    const auto unidad = leerUnidad(celda(fila, p[cUnidad]));
    if (!unidad) {
        rechazar(QStringLiteral("unidad desconocida ") + entreComillas(celda(fila, p[cUnidad]).toLower()));
    }
    f.unidad = *unidad;
    if (p[cMinimo] >= 0) {
        const QString t = celda(fila, p[cMinimo]);
        f.minimo = t.isEmpty() ? std::optional<qint64>(0) : leerCantidad(t);
        if (!f.minimo) {
            rechazar(QStringLiteral("mínimo inválido"));
        }
    }
    const QString textoExistencia = celda(fila, p[cExistencia]);
    const auto existencia = textoExistencia.isEmpty() ? std::optional<qint64>(0) : leerCantidad(textoExistencia);
    if (!existencia) {
        rechazar(QStringLiteral("existencia inválida"));
    }
    f.existencia = *existencia;

    const auto exigirLargo = [&](const QString& texto, Col col, db::ColumnaRef columna) {
        const int maximo = largoMaximo(columna);
        if (texto.size() > maximo) {
            throw Detencion(QStringLiteral("Se detuvo la importación en la fila %1: el texto de la columna \"%2\" "
                                           "tiene %3 caracteres y caben %4. Las filas anteriores quedaron guardadas.")
                                .arg(m_numero)
                                .arg(m_encabezado.at(p[col]).trimmed())
                                .arg(texto.size())
                                .arg(maximo));
        }
    };
    exigirLargo(f.nombre, cNombre, db::ProductosTable::c::nombre);
    exigirLargo(f.codigo, cCodigo, db::ProductosTable::c::codigoBarras);
    return f;
}

// What every row of one step shares: the services, the till's device, the step's time, and the new products not
// written yet, which go to the database many at a time.
struct ImportacionProductos::Paso {
    static constexpr size_t kNuevosPorEscritura = 64;

    ServicioCatalogo catalogo;
    ServicioInventario inventario;
    std::optional<QString> dispositivo;
    QString fecha;
    ResultadoImportacion cuenta;
    std::vector<db::ProductosCompanion> nuevos;
    std::vector<std::pair<QString, qint64>> existencias; // the opening stock of those of `nuevos` that have one
    QSet<QString> codigos;                               // the barcodes of `nuevos`

    void escribirNuevos(db::BaseDatos& datos) {
        if (nuevos.empty()) {
            return;
        }
        datos.productos().insertarVarios(nuevos);
        inventario.registrarIniciales(existencias, dispositivo, fecha);
        nuevos.clear();
        existencias.clear();
        codigos.clear();
    }
};

void ImportacionProductos::escribir(db::BaseDatos& datos, const Fila& f, Paso& paso) {
    if (!f.codigo.isEmpty() && paso.codigos.contains(f.codigo)) {
        if (!m_actualizar) {
            ++paso.cuenta.sinCambios;
            return;
        }
        // The update must find the product an earlier row of the step created.
        escribirNuevos(datos, paso);
    }
    std::optional<QString> existente;
    if (!f.codigo.isEmpty()) {
        const auto filas =
            datos.seleccionar(QStringLiteral("SELECT id FROM productos WHERE codigo_barras = ? AND ") +
                                  db::sqlDeEstaTienda(QStringLiteral("productos.id")) + QStringLiteral(" LIMIT 2"),
                              {f.codigo});
        if (filas.size() > 1) {
            throw Detencion(QStringLiteral("Se detuvo la importación en la fila %1: dos productos tienen el código %2; "
                                           "deja el código en uno solo. Las filas anteriores quedaron guardadas.")
                                .arg(m_numero)
                                .arg(f.codigo));
        }
        if (!filas.empty()) {
            existente = filas.front().valor(0).aTexto();
        }
    }
    if (existente && !m_actualizar) {
        ++paso.cuenta.sinCambios;
        return;
    }
    if (existente) {
        // Cost and minimum are written only when the file has their columns: a file of names and prices must not
        // wipe them.
        paso.catalogo.actualizar(m_sesion, *existente, f.precio,
                                 {.nombre = f.nombre, .costo = f.costo, .stockMinimo = f.minimo});
        ++paso.cuenta.actualizados;
        return;
    }
    // Every check of the new product and of its opening stock, before anything of it is kept for writing.
    exigirCantidad(f.existencia);
    auto fila = paso.catalogo.productoNuevoComprobado(
        m_sesion, f.nombre, f.precio,
        {.codigoBarras = f.codigo.isEmpty() ? std::nullopt : std::optional(f.codigo),
         .unidad = f.unidad,
         .costo = f.costo.value_or(0),
         .tasaIva = f.iva,
         .tasaIepsPb = f.ieps,
         .stockMinimo = f.minimo.value_or(0)},
        paso.fecha);
    if (f.existencia != 0) {
        paso.existencias.emplace_back(fila.id.valor(), f.existencia);
    }
    if (!f.codigo.isEmpty()) {
        paso.codigos.insert(f.codigo);
    }
    paso.nuevos.push_back(std::move(fila));
    ++paso.cuenta.creados;
    if (paso.nuevos.size() >= Paso::kNuevosPorEscritura) {
        escribirNuevos(datos, paso);
    }
}

namespace {

// A running estimate of a cost that varies (a write, a commit): each new measure weighs a third.
void medir(double& estimado, double medido) {
    estimado = estimado == 0 ? medido : (2 * estimado + medido) / 3;
}

} // namespace

void ImportacionProductos::escribirNuevos(db::BaseDatos& datos, Paso& paso) {
    if (paso.nuevos.empty()) {
        return;
    }
    const auto inicio = m_cronometro();
    const auto filas = static_cast<double>(paso.nuevos.size());
    paso.escribirNuevos(datos);
    medir(m_nsPorNuevo, static_cast<double>((m_cronometro() - inicio).count()) / filas);
}

void ImportacionProductos::antesDelPaso(db::BaseDatos& datos) {
    // The log grows by every step: its copies into the file run on a thread of their own while the import lasts,
    // never inside a step's commit, where they took hundreds of milliseconds now and then.
    m_copias.empezar(datos);
    // A step commits without waiting for the disk; the sales committed between steps still wait for it, and with
    // the write-ahead log that wait takes every step written before along. The import's end waits for all of them,
    // so a result is never reported before its rows are on the disk.
    datos.ejecutar(QStringLiteral("PRAGMA synchronous = NORMAL"));
}

void ImportacionProductos::despuesDelPaso(db::BaseDatos& datos) {
    try {
        datos.ejecutar(QStringLiteral("PRAGMA synchronous = FULL"));
    } catch (...) {
        if (m_terminada) {
            // The import ends all the same: its hold on the copies is given back (a closed database's connection
            // is not touched).
            try {
                m_copias.terminar();
            } catch (...) {
                // The first failure is the one to tell.
            }
        }
        throw;
    }
    if (!m_terminada) {
        m_copias.pedir();
        return;
    }
    m_copias.terminar();
}

bool ImportacionProductos::avanzar(db::BaseDatos& datos) {
    if (m_terminada) {
        return false;
    }
    Paso paso{ServicioCatalogo(datos), ServicioInventario(datos), std::nullopt, {}, {}, {}, {}, {}};
    std::exception_ptr parada;
    const auto inicio = m_cronometro();
    const auto transcurrido = [&] { return static_cast<double>((m_cronometro() - inicio).count()); };
    double antesDeConfirmar = 0;
    try {
        antesDelPaso(datos);
        // The step is one transaction: its rows are stored together with their products' opening stock, or, when
        // the database fails, none of them.
        datos.transaccion([&] {
            paso.dispositivo = datos.leerConfig(kClaveDispositivo);
            paso.fecha = fechaHoraIso(relojDelSistema());
            // The rows read so far, the writing of the new products not yet written and the commit, each as long as
            // it took in the steps before, fit in the step's time.
            const auto cabe = [&] {
                const double pendiente = static_cast<double>(paso.nuevos.size()) * m_nsPorNuevo + m_nsConfirmar;
                return transcurrido() + pendiente < kMilisegundosPorPaso * 1e6;
            };
            for (int n = 0; n < m_filasPorPaso && (n == 0 || cabe()); ++n) {
                auto celdas = m_lector->siguiente();
                if (!celdas) {
                    m_terminada = true;
                    break;
                }
                ++m_numero;
                try {
                    escribir(datos, leer(*celdas), paso);
                } catch (const Detencion&) {
                    // The rows before it are stored all the same.
                    parada = std::current_exception();
                    m_terminada = true;
                    break;
                } catch (const ErrorArgumento& e) {
                    paso.cuenta.errores.emplace_back(m_numero, e.mensaje());
                }
            }
            escribirNuevos(datos, paso);
            antesDeConfirmar = transcurrido();
        });
        medir(m_nsConfirmar, transcurrido() - antesDeConfirmar);
    } catch (...) {
        m_terminada = true;
        try {
            despuesDelPaso(datos);
        } catch (...) {
            // The failure that stopped the step is the one to tell.
        }
        throw;
    }
    despuesDelPaso(datos);
    const auto& cuenta = paso.cuenta;
    m_resultado.creados += cuenta.creados;
    m_resultado.actualizados += cuenta.actualizados;
    m_resultado.sinCambios += cuenta.sinCambios;
    m_resultado.errores.insert(m_resultado.errores.end(), cuenta.errores.begin(), cuenta.errores.end());
    if (parada) {
        m_terminada = true;
        std::rethrow_exception(parada);
    }
    return !m_terminada;
}

ResultadoImportacion importarProductos(db::BaseDatos& datos, const Sesion& sesion, const QString& texto,
                                       bool actualizarExistentes) {
    ImportacionProductos importacion(sesion, texto, actualizarExistentes);
    while (importacion.avanzar(datos)) {
    }
    return importacion.resultado();
}

ResultadoImportacion importarProductos(db::BaseDatos& datos, const Sesion& sesion, const QByteArray& archivo,
                                       bool actualizarExistentes) {
    sesion.exigir(Permiso::administrarCatalogo);
    return importarProductos(datos, sesion, textoUtf8(archivo), actualizarExistentes);
}

} // namespace pos
