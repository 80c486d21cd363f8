#include "servidor/fusion.h"

#include "dominio/ids.h"
#include "servidor/errores.h"
#include "sync/json.h"

#include <algorithm>
#include <map>

namespace pos::servidor {

namespace {

using namespace std::chrono;

const std::string kPagada = "pagada";
const std::string kCredito = "credito";

std::optional<std::string> texto(const Json& o, std::string_view clave) {
    const auto it = o.find(clave);
    if (it == o.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

// An integer column; booleans count as 0 and 1, anything else as `otro`.
qint64 entero(const Json& o, std::string_view clave, qint64 otro = 0) {
    const auto it = o.find(clave);
    if (it == o.end()) {
        return otro;
    }
    if (it->is_boolean()) {
        return it->get<bool>() ? 1 : 0;
    }
    if (json::esEntero(*it)) {
        return it->is_number_unsigned() ? static_cast<qint64>(it->get<std::uint64_t>()) : it->get<qint64>();
    }
    return otro;
}

size_t caracteres(const std::string& t) {
    return static_cast<size_t>(
        std::count_if(t.begin(), t.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

QString q(std::string_view t) {
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

[[noreturn]] void invalida(std::string_view tabla, const std::string& id, const QString& detalle) {
    throw ErrorContenido(QStringLiteral("La fila %1 de \"%2\" no es válida: %3").arg(q(id), q(tabla), detalle));
}

// A text the store looks rows up by: no NUL character, which no key of the tills holds and a database may cut at.
void exigirTextoOpcional(std::string_view tabla, const std::string& id, const Json& fila, std::string_view clave) {
    const auto it = fila.find(clave);
    if (it != fila.end() && !it->is_null() &&
        (!it->is_string() || it->get_ref<const std::string&>().find('\0') != std::string::npos)) {
        invalida(tabla, id, QStringLiteral("\"%1\" debe ser un texto o null.").arg(q(clave)));
    }
}

void exigirTexto(std::string_view tabla, const std::string& id, const Json& fila, std::string_view clave) {
    const auto it = fila.find(clave);
    if (it == fila.end() || !it->is_string() || it->get_ref<const std::string&>().find('\0') != std::string::npos) {
        invalida(tabla, id, QStringLiteral("\"%1\" debe ser un texto.").arg(q(clave)));
    }
}

void exigirEntero(std::string_view tabla, const std::string& id, const Json& fila, std::string_view clave) {
    const auto it = fila.find(clave);
    if (it == fila.end() || !json::esEntero(*it)) {
        invalida(tabla, id, QStringLiteral("\"%1\" debe ser un número entero.").arg(q(clave)));
    }
}

void validarFila(const DefTabla& t, const Json& fila) {
    const std::string nombre(t.nombre);
    if (!fila.is_object()) {
        throw ErrorContenido(QStringLiteral("Cada fila de \"%1\" debe ser un objeto.").arg(q(nombre)));
    }
    const auto id = texto(fila, "id");
    if (!id || caracteres(*id) != 36 || id->find('\0') != std::string::npos) {
        throw ErrorContenido(QStringLiteral("Una fila de \"%1\" no tiene un \"id\" de 36 caracteres.").arg(q(nombre)));
    }
    // A row holds a column's value under each key: text, a number, a boolean or null, never a nested value.
    for (const auto& [clave, valor] : fila.items()) {
        if (valor.is_structured()) {
            invalida(nombre, *id,
                     QStringLiteral("\"%1\" debe ser un texto, un número, un booleano o null.").arg(q(clave).left(64)));
        }
    }
    if (t.clase == Clase::catalogo) {
        exigirTextoOpcional(nombre, *id, fila, "actualizado_en");
    }
    if (t.clase == Clase::documento) {
        exigirTextoOpcional(nombre, *id, fila, "estado");
    }
    for (const auto& p : t.padres) {
        exigirTextoOpcional(nombre, *id, fila, p.columna);
    }
    for (const auto c : t.referencias) {
        exigirTextoOpcional(nombre, *id, fila, c);
    }
    if (t.nombre == kPagos) {
        exigirTexto(nombre, *id, fila, "venta_id");
        exigirTexto(nombre, *id, fila, "forma");
        exigirEntero(nombre, *id, fila, "monto");
    } else if (t.nombre == kAbonos) {
        exigirTexto(nombre, *id, fila, "cliente_id");
        exigirEntero(nombre, *id, fila, "monto");
    } else if (t.nombre == kMovimientos) {
        exigirTexto(nombre, *id, fila, "producto_id");
        exigirEntero(nombre, *id, fila, "cantidad");
        exigirTexto(nombre, *id, fila, "fecha");
    }
}

// Two versions of a ledger row are the same when they hold the same columns with the same values, in any order.
bool mismoContenido(const Json& a, const Json& b) {
    return nlohmann::json(a) == nlohmann::json(b);
}

} // namespace

std::vector<std::string> referenciasDe(const DefTabla& t, const Json& datos) {
    std::vector<std::string> r;
    for (const auto c : t.referencias) {
        if (auto v = texto(datos, c)) {
            r.push_back(std::move(*v));
        }
    }
    return r;
}

qint64 microsegundosDesde2020(Instante t) {
    constexpr sys_days k2020 = 2020y / January / 1;
    return duration_cast<microseconds>(t - k2020).count();
}

void validarSubida(const Json& registros) {
    if (!registros.is_object()) {
        throw ErrorSolicitud(400, QStringLiteral("\"registros\" debe ser un objeto."));
    }
    for (const auto& [nombre, filas] : registros.items()) {
        const DefTabla* t = tablaSubida(nombre);
        if (!t) {
            throw ErrorContenido(QStringLiteral("Tabla desconocida: \"%1\".").arg(q(nombre).left(64)),
                                 nombre.size() <= 64 ? std::optional(nombre) : std::nullopt);
        }
        if (!filas.is_array()) {
            throw ErrorContenido(QStringLiteral("\"%1\" debe ser una lista.").arg(q(nombre)));
        }
        for (const auto& fila : filas) {
            validarFila(*t, fila);
        }
    }
}

Fusion::Fusion(TransaccionTienda& t, Reloj reloj) : m_t(t), m_reloj(std::move(reloj)) {}

qint64 Fusion::siguienteNumero() {
    const qint64 n = std::max(m_t.ultimoNumero() + 1, microsegundosDesde2020(m_reloj()));
    m_t.fijarUltimoNumero(n);
    return n;
}

ResultadoSubida Fusion::aplicarSubida(const Json& registros) {
    ResultadoSubida r;
    m_apartadas = 0;
    m_noTomadas.clear();
    precargar(registros);
    // In upload order whatever the order of the keys: parents before the rows that name them.
    for (const DefTabla* t : tablasSubida()) {
        const auto it = registros.find(t->nombre);
        if (it == registros.end()) {
            continue;
        }
        for (const auto& fila : *it) {
            switch (t->clase) {
            case Clase::catalogo:
                catalogo(*t, fila);
                break;
            case Clase::documento:
                documento(*t, fila);
                break;
            case Clase::libro:
            case Clase::derivada:
                libro(*t, fila);
                break;
            }
            ++r.filas;
        }
    }
    recalcularSaldos();
    for (const auto& [dispositivo, evento] : m_inicios) {
        m_t.fijarUltimoInicio(dispositivo, evento);
    }
    r.apartadas = m_apartadas;
    r.existenciasNoTomadas = std::move(m_noTomadas);
    return r;
}

void Fusion::precargar(const Json& registros) {
    std::map<std::string, std::set<std::string>, std::less<>> porTabla;
    for (const auto& [nombre, filas] : registros.items()) {
        for (const auto& fila : filas) {
            porTabla[nombre].insert(fila["id"].get<std::string>());
            for (const auto columna : columnasDeProducto(nombre)) {
                if (auto p = texto(fila, columna)) {
                    porTabla[std::string(kProductos)].insert(*p);
                }
            }
            if (nombre == kMovimientos) {
                const auto lote = texto(fila, "lote_id");
                porTabla[std::string(kExistencias)].insert(
                    idExistencia(QString::fromStdString(*texto(fila, "producto_id")),
                                 lote ? std::optional(QString::fromStdString(*lote)) : std::nullopt)
                        .toStdString());
            } else if (nombre == kPagos) {
                porTabla[std::string(kVentas)].insert(*texto(fila, "venta_id"));
            }
            if (nombre == kVentas || nombre == kAbonos) {
                if (auto c = texto(fila, "cliente_id")) {
                    porTabla[std::string(kClientes)].insert(*c);
                }
            }
        }
    }
    for (const auto& [tabla, ids] : porTabla) {
        precargar(tabla, ids);
    }
}

void Fusion::precargar(std::string_view tabla, const std::set<std::string>& ids) {
    std::vector<std::string> faltan;
    for (const auto& id : ids) {
        if (!m_leidas.contains(std::pair(std::string(tabla), id))) {
            faltan.push_back(id);
        }
    }
    if (faltan.empty()) {
        return;
    }
    for (auto& [id, f] : m_t.filasPorId(tabla, faltan)) {
        m_leidas[std::pair(std::string(tabla), id)] = std::move(f);
    }
    for (const auto& id : faltan) {
        m_leidas.try_emplace(std::pair(std::string(tabla), id), std::nullopt); // the store lacks it
    }
}

bool Fusion::hayEnEspera() {
    if (!m_hayEnEspera) {
        m_hayEnEspera = m_t.hayEnEspera();
    }
    return *m_hayEnEspera;
}

std::optional<Fila> Fusion::leer(std::string_view tabla, const std::string& id) {
    auto clave = std::pair(std::string(tabla), id);
    const auto it = m_leidas.find(clave);
    if (it != m_leidas.end()) {
        return it->second;
    }
    auto f = m_t.fila(tabla, id);
    m_leidas.emplace(std::move(clave), f);
    return f;
}

void Fusion::guardar(const DefTabla& t, const std::string& id, const Fila& f, const std::optional<Fila>& previa) {
    const auto referencias = referenciasDe(t, f.datos);
    const bool iguales = previa && referenciasDe(t, previa->datos) == referencias;
    m_t.guardar(t.nombre, id, f, iguales ? nullptr : &referencias);
    m_leidas[std::pair(std::string(t.nombre), id)] = f;
}

void Fusion::guardarMarca(const DefTabla& t, const std::string& id, const Fila& f) {
    m_t.guardar(t.nombre, id, f, nullptr);
    m_leidas[std::pair(std::string(t.nombre), id)] = f;
}

bool Fusion::padresOfrecidos(const DefTabla& t, const Json& datos) {
    for (const auto& p : t.padres) {
        const auto v = texto(datos, p.columna);
        if (!v) {
            continue;
        }
        const auto padre = leer(p.tabla, *v);
        if (!padre || padre->borrado || padre->espera || !padre->numero) {
            return false;
        }
    }
    return true;
}

// Stores a changed row. A downloaded row gets the next number when the store holds every parent it needs, and then
// the rows that waited for it are offered too; otherwise it waits. A removed product is numbered as removed and
// the rows that need it wait.
void Fusion::ofrecer(const DefTabla& t, const std::string& id, Fila f, const std::optional<Fila>& previa) {
    if (!t.bajada) {
        f.numero.reset();
        f.espera = false;
        guardar(t, id, f, previa);
        return;
    }
    if (f.borrado) {
        f.espera = false;
        f.numero = siguienteNumero();
        guardar(t, id, f, previa);
        for (const DefTabla* h : hijasDe(t.nombre)) {
            for (auto& [hijaId, hija] : m_t.referentes(id, h->nombre)) {
                if (hija.numero && !hija.borrado) {
                    retener(*h, hijaId, hija, hija);
                }
            }
        }
        return;
    }
    if (!padresOfrecidos(t, f.datos)) {
        retener(t, id, std::move(f), previa);
        return;
    }
    f.espera = false;
    f.numero = siguienteNumero();
    guardar(t, id, f, previa);
    if (!previa || previa->espera || previa->borrado || !previa->numero) {
        liberarHijas(t, id);
    }
}

// The row waits, and so does every offered row that needs it (a fresh till could not apply them without it).
void Fusion::retener(const DefTabla& t, const std::string& id, Fila f, const std::optional<Fila>& previa) {
    const bool estabaOfrecida = previa && previa->numero && !previa->borrado;
    m_hayEnEspera = true;
    f.espera = true;
    f.numero.reset();
    guardar(t, id, f, previa);
    if (!estabaOfrecida) {
        return;
    }
    for (const DefTabla* h : hijasDe(t.nombre)) {
        for (auto& [hijaId, hija] : m_t.referentes(id, h->nombre)) {
            if (hija.numero && !hija.borrado) {
                retener(*h, hijaId, hija, hija);
            }
        }
    }
}

void Fusion::liberarHijas(const DefTabla& t, const std::string& id) {
    if (hijasDe(t.nombre).empty() || !hayEnEspera()) {
        return; // only a row that waits is released
    }
    for (const DefTabla* h : hijasDe(t.nombre)) {
        for (auto& [hijaId, hija] : m_t.referentes(id, h->nombre)) {
            if (!hija.espera || hija.borrado || !padresOfrecidos(*h, hija.datos)) {
                continue;
            }
            hija.espera = false;
            hija.numero = siguienteNumero();
            guardarMarca(*h, hijaId, hija);
            liberarHijas(*h, hijaId);
        }
    }
}

// A row that uses a removed product brings the product back for every till.
void Fusion::restaurarProductosUsados(const DefTabla& t, const Json& fila) {
    for (const auto columna : columnasDeProducto(t.nombre)) {
        const auto producto = texto(fila, columna);
        if (!producto) {
            continue;
        }
        const auto previa = leer(kProductos, *producto);
        if (previa && previa->borrado) {
            Fila f = *previa;
            f.borrado = false;
            ofrecer(*tabla(kProductos), *producto, std::move(f), previa);
        }
    }
}

void Fusion::catalogo(const DefTabla& t, Json nueva) {
    const std::string id = nueva["id"].get<std::string>();
    const bool esCliente = t.nombre == kClientes;
    if (esCliente) {
        nueva.erase("saldo"); // the balance is the server's to compute
    }
    restaurarProductosUsados(t, nueva);
    const auto previa = leer(t.nombre, id);
    if (!previa) {
        Fila f;
        f.datos = std::move(nueva);
        if (esCliente) {
            f.datos["saldo"] = saldoCalculado(id);
        }
        ofrecer(t, id, std::move(f), previa);
        return;
    }
    Fila f = *previa;
    const auto entrante = texto(nueva, "actualizado_en");
    const auto guardado = texto(previa->datos, "actualizado_en");
    // The newer edit wins, compared as text; a tie takes this, the later upload. Keys it lacks keep their value.
    if (!(entrante && guardado && *guardado > *entrante)) {
        for (auto& [clave, valor] : nueva.items()) {
            f.datos[clave] = std::move(valor);
        }
    }
    // An upload of a removed product brings it back, even an older version.
    const bool vuelve = previa->borrado;
    f.borrado = false;
    if (!vuelve && f.datos == previa->datos) {
        return; // nothing changed: no new number
    }
    ofrecer(t, id, std::move(f), previa);
}

void Fusion::documento(const DefTabla& t, const Json& nueva) {
    const std::string id = nueva["id"].get<std::string>();
    const auto previa = leer(t.nombre, id);
    Fila f;
    if (previa) {
        const auto estadoGuardado = texto(previa->datos, "estado");
        const auto estadoNuevo = texto(nueva, "estado");
        // A cancelled sale or purchase, a closed shift, never goes back (a late upload of an older version).
        if (estadoGuardado == t.estadoFinal && estadoNuevo && *estadoNuevo != t.estadoFinal) {
            return;
        }
        f = *previa;
        for (const auto& [clave, valor] : nueva.items()) {
            f.datos[clave] = valor;
        }
        if (f.datos == previa->datos) {
            return;
        }
    } else {
        f.datos = nueva;
    }
    if (t.nombre == kVentas) {
        f.cargo = cargoDeVenta(id, f.datos);
    }
    guardar(t, id, f, previa);
    if (t.nombre == kVentas) {
        if (previa) {
            if (auto c = texto(previa->datos, "cliente_id")) {
                m_clientes.insert(*c);
            }
        }
        if (auto c = texto(f.datos, "cliente_id")) {
            m_clientes.insert(*c);
        }
    }
}

void Fusion::libro(const DefTabla& t, const Json& nueva) {
    const std::string id = nueva["id"].get<std::string>();
    restaurarProductosUsados(t, nueva);
    const auto previa = leer(t.nombre, id);
    if (previa) {
        // The first version stays: a ledger row is never rewritten. Another version is kept aside and counted.
        if (!mismoContenido(previa->datos, nueva) && !mismaExistenciaInicial(t, previa->datos, nueva)) {
            m_t.apartar(t.nombre, id, nueva, m_reloj());
            ++m_apartadas;
        }
        return;
    }
    Fila f;
    f.datos = nueva;
    if (t.nombre == kAbonos) {
        f.cargo = -entero(nueva, "monto");
    }
    guardar(t, id, f, previa);
    if (t.nombre == kMovimientos) {
        sumarExistencia(nueva);
    } else if (t.nombre == kPagos) {
        // The sale's part of its customer's balance, now with this payment.
        const std::string ventaId = *texto(nueva, "venta_id");
        const auto venta = leer(kVentas, ventaId);
        if (venta) {
            Fila v = *venta;
            v.cargo = cargoDeVenta(ventaId, v.datos);
            if (v.cargo != venta->cargo) {
                guardarMarca(*tabla(kVentas), ventaId, v);
                if (auto c = texto(v.datos, "cliente_id")) {
                    m_clientes.insert(*c);
                }
            }
        }
    } else if (t.nombre == kAbonos) {
        m_clientes.insert(*texto(nueva, "cliente_id"));
    } else if (t.nombre == kBitacora && texto(nueva, "accion") == "inicio_sesion" && texto(nueva, "usuario_id")) {
        // A login as the store receives it: its till's last login is the one received last (in a later upload, or
        // later in the same list: a till sends its rows in the order it stored them), not the one whose time or id
        // says latest (both come from the till's clock, which may run ahead for months).
        if (const auto dispositivo = texto(nueva, "dispositivo_id")) {
            m_inicios[*dispositivo] = id;
        }
    }
}

// The opening stock of a store made again is queued by every till that relinks, under one id made from the two
// stores and the stock row, dated when that till relinked: the same opening when product, batch and type agree.
// The first quantity received is the store's; a till that gave another one is told, so it can show the product.
bool Fusion::mismaExistenciaInicial(const DefTabla& t, const Json& guardada, const Json& nueva) {
    if (t.nombre != kMovimientos || texto(guardada, "tipo") != "inicial" || texto(nueva, "tipo") != "inicial") {
        return false;
    }
    Json a = guardada;
    Json b = nueva;
    for (Json* m : {&a, &b}) {
        m->erase("fecha");
        m->erase("cantidad");
    }
    if (!mismoContenido(a, b)) {
        return false;
    }
    if (entero(guardada, "cantidad") != entero(nueva, "cantidad")) {
        m_noTomadas.push_back(*texto(nueva, "id"));
    }
    return true;
}

// A movement stored for the first time adds its quantity to the stock row of its product and batch.
void Fusion::sumarExistencia(const Json& movimiento) {
    const std::string producto = *texto(movimiento, "producto_id");
    const auto lote = texto(movimiento, "lote_id");
    const std::string fecha = *texto(movimiento, "fecha");
    const std::string id = idExistencia(QString::fromStdString(producto),
                                        lote ? std::optional(QString::fromStdString(*lote)) : std::nullopt)
                               .toStdString();
    const auto previa = leer(kExistencias, id);
    Fila f;
    if (previa) {
        f = *previa;
    } else {
        f.datos = Json{{"id", id},
                       {"producto_id", producto},
                       {"lote_id", lote ? Json(*lote) : Json()},
                       {"cantidad", 0},
                       {"actualizado_en", fecha}};
    }
    qint64 suma = 0;
    if (__builtin_add_overflow(entero(f.datos, "cantidad"), entero(movimiento, "cantidad"), &suma)) {
        throw ErrorContenido(QStringLiteral("La existencia del producto %1 se sale de rango.").arg(q(producto)));
    }
    f.datos["cantidad"] = suma;
    if (texto(f.datos, "actualizado_en").value_or(std::string()) < fecha) {
        f.datos["actualizado_en"] = fecha;
    }
    ofrecer(*tabla(kExistencias), id, std::move(f), previa);
}

// A paid sale with a customer adds its stored "credito" payments to the customer's balance; any other sale nothing.
std::optional<qint64> Fusion::cargoDeVenta(const std::string& ventaId, const Json& venta) {
    if (!texto(venta, "cliente_id")) {
        return std::nullopt;
    }
    if (texto(venta, "estado").value_or(kPagada) != kPagada) {
        return 0;
    }
    qint64 cargo = 0;
    for (const auto& [pagoId, pago] : m_t.referentes(ventaId, kPagos)) {
        if (texto(pago.datos, "forma") == kCredito) {
            cargo += entero(pago.datos, "monto");
        }
    }
    return cargo;
}

// "credito" payments of the customer's paid sales less its payments on account: the sum of what each of those
// rows adds, each part computed from the rows stored.
qint64 Fusion::saldoCalculado(const std::string& clienteId) {
    return m_t.sumaCargos(clienteId);
}

// Recomputed from the stored rows, never incremented, so a repeat or a late upload cannot count twice. A new
// balance renumbers the customer so the tills download it; its actualizado_en stays.
void Fusion::recalcularSaldos() {
    for (const auto& clienteId : m_clientes) {
        const auto previa = leer(kClientes, clienteId);
        if (!previa) {
            continue; // computed when the customer arrives
        }
        const qint64 saldo = saldoCalculado(clienteId);
        if (previa->datos.contains("saldo") && entero(previa->datos, "saldo", saldo + 1) == saldo) {
            continue;
        }
        Fila f = *previa;
        f.datos["saldo"] = saldo;
        ofrecer(*tabla(kClientes), clienteId, std::move(f), previa);
    }
    m_clientes.clear();
}

// The till's own test, over the rows of every till: no price, not free-price, not a kit, not a variant, and no
// sale, purchase, movement, batch, promotion or kit names it, and its stock without batch is 0 or absent.
bool Fusion::removible(const std::string& id, const Json& producto) {
    const auto grupo = producto.find("grupo_id");
    if (entero(producto, "precio") != 0 || entero(producto, "precio_libre") != 0 || entero(producto, "es_kit") != 0 ||
        (grupo != producto.end() && !grupo->is_null())) {
        return false;
    }
    if (m_t.referido(id, tablasQueUsanProducto())) {
        return false;
    }
    for (const auto& [existenciaId, existencia] : m_t.referentes(id, kExistencias)) {
        if (entero(existencia.datos, "cantidad") != 0) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> Fusion::quitarProductos(const std::vector<std::string>& ids) {
    std::vector<std::string> quitados;
    const DefTabla& productos = *tabla(kProductos);
    for (const auto& id : ids) {
        const auto previa = leer(kProductos, id);
        if (!previa || previa->borrado) {
            quitados.push_back(id); // never received, or already removed
            continue;
        }
        if (!removible(id, previa->datos)) {
            continue;
        }
        Fila f = *previa;
        f.borrado = true;
        ofrecer(productos, id, std::move(f), previa);
        quitados.push_back(id);
    }
    return quitados;
}

Json leerPagina(TransaccionTienda& t, qint64 desde, int limite) {
    if (desde > t.ultimoNumero()) {
        desde = 0; // the store was restored from an older copy: the till gets everything again
    }
    auto filas = t.numeradas(desde, limite + 1);
    const bool hayMas = static_cast<int>(filas.size()) > limite;
    if (hayMas) {
        filas.resize(static_cast<size_t>(limite));
    }
    const qint64 cursor = filas.empty() ? desde : filas.back().numero;

    std::map<std::string, std::vector<Json>, std::less<>> porTabla;
    std::set<std::pair<std::string, std::string>, std::less<>> incluidas;
    Json borrados = Json::array();
    for (const auto& f : filas) {
        incluidas.emplace(f.tabla, f.id);
    }
    // A parent numbered after this page is added to it (and its own parents), so the page applies on a till that
    // has nothing newer than this page.
    const std::function<void(const std::string&, const Json&)> agregarPadres = [&](const std::string& nombre,
                                                                                   const Json& datos) {
        const DefTabla* def = tabla(nombre);
        if (!def) {
            return;
        }
        for (const auto& p : def->padres) {
            const auto v = texto(datos, p.columna);
            if (!v || incluidas.contains(std::pair(std::string(p.tabla), *v))) {
                continue;
            }
            const auto padre = t.fila(p.tabla, *v);
            if (!padre || padre->borrado || !padre->numero || *padre->numero <= cursor) {
                continue;
            }
            incluidas.emplace(std::string(p.tabla), *v);
            porTabla[std::string(p.tabla)].push_back(padre->datos);
            agregarPadres(std::string(p.tabla), padre->datos);
        }
    };
    for (auto& f : filas) {
        if (f.borrado) {
            borrados.push_back(f.id);
            continue;
        }
        agregarPadres(f.tabla, f.datos);
        porTabla[f.tabla].push_back(std::move(f.datos));
    }

    Json registros = Json::object();
    for (const DefTabla* d : tablasBajada()) {
        const auto it = porTabla.find(d->nombre);
        if (it != porTabla.end()) {
            registros[std::string(d->nombre)] = std::move(it->second);
        }
    }
    Json pagina{{"registros", std::move(registros)}, {"cursor", cursor}, {"hay_mas", hayMas}};
    if (!borrados.empty()) {
        pagina["borrados"] = Json{{"productos", std::move(borrados)}};
    }
    return pagina;
}

} // namespace pos::servidor
