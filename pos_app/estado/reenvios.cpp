// The state's public calls that belong to one room, passed on to it as they are.
#include "estado/enlace.h"
#include "estado/estado.h"
#include "estado/fotos.h"
#include "estado/impresion_bascula.h"
#include "estado/productos.h"
#include "estado/respaldos.h"
#include "estado/sesion_turno.h"

namespace pos::app {

// Gives the screens one object to talk to: calls on EstadoApp go straight to the room that holds
// the data, and that room's answer or future comes back unchanged. The rooms are reached through
// m_sesion, m_impresion, m_enlace, m_productos, m_respaldos and m_fotos, so all six must exist
// before a call that uses them. No check, cache or lock is added here: refusals, such as a missing
// session, come from the room. Getters that return a reference show the room's current value and
// not a snapshot. Two functions do more than forward to a room: puede combines two questions about
// the session, and mensajeDelServidor asks only the error it is given.
bool EstadoApp::hayUsuarios() const {
    return m_sesion->ajustes().hayUsuarios;
}

// ajustes() has to hand out settings that outlive the call: if it returned them by value, this
// reference and the ones below taken from it would dangle.
const QString& EstadoApp::nombreNegocio() const {
    return m_sesion->ajustes().nombreNegocio;
}

// Test the optional before reading through it. A caller that needs the same shift across a later
// change must copy it, since the reference follows the settings.
const std::optional<db::Turno>& EstadoApp::turno() const {
    return m_sesion->ajustes().turno;
}

const ConfigTicket& EstadoApp::configTicket() const {
    return m_sesion->ajustes().configTicket;
}

const ConfigBascula& EstadoApp::configBascula() const {
    return m_sesion->ajustes().configBascula;
}

const PreferenciasNegocio& EstadoApp::preferencias() const {
    return m_sesion->ajustes().preferencias;
}

const ImpuestoAdicional& EstadoApp::impuestoAdicional() const {
    return m_sesion->ajustes().impuestoAdicional;
}

ModoTema EstadoApp::tema() const {
    return m_sesion->ajustes().tema;
}

// Empty while nobody is signed in; the backup room refuses a restore or a change of folder in that
// case.
const std::optional<Sesion>& EstadoApp::sesion() const {
    return m_sesion->sesion();
}

bool puede(const EstadoApp& estado, Permiso permiso) {
    // The order matters: && stops at an empty session, so the second half dereferences only one
    // that exists. With nobody signed in the answer is false for every permission.
    return estado.sesion() && estado.sesion()->puede(permiso);
}

QFuture<bool> EstadoApp::entrar(const QString& pin) {
    return m_sesion->entrar(pin);
}

void EstadoApp::salir() {
    m_sesion->salir();
}

QFuture<void> EstadoApp::recargarSesion() {
    return m_sesion->recargarSesion();
}

QFuture<void> EstadoApp::abrirCaja(qint64 fondoInicial) {
    return m_sesion->abrirCaja(fondoInicial);
}

QFuture<void> EstadoApp::guardarConfigTicket(const ConfigTicket& config) {
    return m_sesion->guardarConfigTicket(config);
}

QFuture<void> EstadoApp::guardarPreferencias(const PreferenciasNegocio& preferencias) {
    return m_sesion->guardarPreferencias(preferencias);
}

QFuture<void> EstadoApp::guardarConfigBascula(const ConfigBascula& config) {
    return m_sesion->guardarConfigBascula(config);
}

QFuture<void> EstadoApp::guardarImpuestoAdicional(const ImpuestoAdicional& impuesto) {
    return m_sesion->guardarImpuestoAdicional(impuesto);
}

QFuture<void> EstadoApp::cambiarTema(ModoTema tema) {
    return m_sesion->cambiarTema(tema);
}

// The caller gets a share of the ownership, so the printer object lives for as long as it is held,
// even if the room lets go of its own.
std::shared_ptr<Impresora> EstadoApp::impresora() const {
    return m_impresion->impresora();
}

std::shared_ptr<Impresora> EstadoApp::exigirImpresora() const {
    return m_impresion->exigirImpresora();
}

QFuture<std::optional<QString>> EstadoApp::imprimirAlCobrar(const QString& ventaId) {
    return m_impresion->imprimirAlCobrar(ventaId);
}

QFuture<std::optional<QString>> EstadoApp::imprimirAbono(const QString& abonoId) {
    return m_impresion->imprimirAbono(abonoId);
}

QFuture<void> EstadoApp::enviarAImpresora(std::shared_ptr<Impresora> impresora, QByteArray bytes) {
    // Both parameters were taken by value and are moved on, so they must not be read after this
    // line.
    return m_impresion->enviarAImpresora(std::move(impresora), std::move(bytes));
}

QFuture<LecturaPeso> EstadoApp::leerPeso(std::optional<ConfigBascula> config) {
    return m_impresion->leerPeso(std::move(config));
}

const std::optional<QString>& EstadoApp::servidorUrl() const {
    return m_enlace->servidorUrl();
}

const std::optional<QString>& EstadoApp::huellaServidor() const {
    return m_enlace->huellaServidor();
}

const QString& EstadoApp::serie() const {
    return m_enlace->serie();
}

const std::optional<QDateTime>& EstadoApp::ultimaSincronizacion() const {
    return m_enlace->ultimaSincronizacion();
}

const std::optional<QString>& EstadoApp::errorSincronizacion() const {
    return m_enlace->errorSincronizacion();
}

const std::optional<QString>& EstadoApp::huellaErrorSincronizacion() const {
    return m_enlace->huellaErrorSincronizacion();
}

const HistorialSincronizacion& EstadoApp::historialSincronizacion() const {
    return m_enlace->historialSincronizacion();
}

qint64 EstadoApp::pendientes() const {
    return m_enlace->pendientes();
}

qint64 EstadoApp::apartadas() const {
    return m_enlace->apartadas();
}

const std::optional<QString>& EstadoApp::motivoApartadas() const {
    return m_enlace->motivoApartadas();
}

qint64 EstadoApp::reenviosPorRespaldo() const {
    return m_enlace->reenviosPorRespaldo();
}

const VentasDeOtrasTiendas& EstadoApp::ventasDeOtrasTiendas() const {
    return m_enlace->ventasDeOtrasTiendas();
}

// A reference to the room's own list: copy it before going back to the event loop in the middle of
// a loop over it, since a change there could invalidate the iterators.
const std::vector<EsperaEnOtraTienda>& EstadoApp::esperanEnOtrasTiendas() const {
    return m_enlace->esperanEnOtrasTiendas();
}

const QStringList& EstadoApp::existenciasDistintas() const {
    return m_enlace->existenciasDistintas();
}

const std::optional<RecibidasPorLaVinculada>& EstadoApp::recibidasSinReconocer() const {
    return m_enlace->recibidasSinReconocer();
}

bool EstadoApp::sincronizando() const {
    return m_enlace->sincronizando();
}

// Pointer to const: a caller can read the timer, such as its remaining time, but cannot start or
// stop it.
const QTimer* EstadoApp::temporizadorSincronizacion() const {
    return m_enlace->temporizadorSincronizacion();
}

bool EstadoApp::tieneCuenta() const {
    return m_enlace->tieneCuenta();
}

const std::optional<QString>& EstadoApp::correo() const {
    return m_enlace->correo();
}

bool EstadoApp::enLaNube() const {
    return m_enlace->enLaNube();
}

QFuture<void> EstadoApp::sincronizarAhora() {
    return m_enlace->sincronizarAhora();
}

QFuture<void> EstadoApp::reenviarApartadas() {
    return m_enlace->reenviarApartadas();
}

// Uses the error alone and touches no room, so the answer does not depend on the state at that
// moment.
std::optional<QString> EstadoApp::mensajeDelServidor(const ErrorSincronizacion& error) {
    return error.mensajeDelServidor();
}

QFuture<void> EstadoApp::conectarServidor(const QString& codigo, const QString& direccion, const QString& nombre,
                                          const std::optional<QString>& huella) {
    return m_enlace->conectarServidor(codigo, direccion, nombre, huella);
}

const std::optional<VinculoPedido>& EstadoApp::vinculoPorConfirmar() const {
    return m_enlace->vinculoPorConfirmar();
}

QFuture<void> EstadoApp::confirmarVinculo() {
    return m_enlace->confirmarVinculo();
}

void EstadoApp::descartarVinculo() {
    m_enlace->descartarVinculo();
}

QFuture<void> EstadoApp::pasarALaNube(const QString& codigo) {
    return m_enlace->pasarALaNube(codigo);
}

QFuture<void> EstadoApp::registrarCuenta(const QString& email, const QString& nombre, const QString& password) {
    return m_enlace->registrarCuenta(email, nombre, password);
}

QFuture<void> EstadoApp::entrarCuenta(const QString& email, const QString& password) {
    return m_enlace->entrarCuenta(email, password);
}

QFuture<void> EstadoApp::olvideContrasena(const QString& email) {
    return m_enlace->olvideContrasena(email);
}

QFuture<void> EstadoApp::reenviarVerificacion() {
    return m_enlace->reenviarVerificacion();
}

QFuture<CuentaCliente> EstadoApp::perfilCuenta() {
    return m_enlace->perfilCuenta();
}

QFuture<void> EstadoApp::salirDeCuenta() {
    return m_enlace->salirDeCuenta();
}

QFuture<void> EstadoApp::borrarCuenta(const QString& password) {
    return m_enlace->borrarCuenta(password);
}

// Not const, because it gives out a reference that can change the object; calls made through it
// bypass the forwarding functions here.
Sincronizador& EstadoApp::sincronizador() {
    return m_enlace->sincronizador();
}

ServicioCuenta& EstadoApp::cuenta() {
    return m_enlace->cuenta();
}

QFuture<QStringList> EstadoApp::productosSinUsarEnEsteEquipo() {
    return m_productos->productosSinUsarEnEsteEquipo();
}

QFuture<int> EstadoApp::quitarProductosSinUsar() {
    return m_productos->quitarProductosSinUsar();
}

QFuture<ResultadoImportacion> EstadoApp::importarProductos(QByteArray archivo, bool actualizarExistentes,
                                                           std::function<void(double, int)> alAvanzar) {
    // The file's bytes and the callback are moved, so this frame keeps no second hold on them
    // while the import runs.
    return m_productos->importarProductos(std::move(archivo), actualizarExistentes, std::move(alAvanzar));
}

// Set when a backup fails and cleared only by one that produced a file. A call that found no
// backup due leaves the earlier error standing.
const std::optional<QString>& EstadoApp::errorRespaldo() const {
    return m_respaldos->errorRespaldo();
}

// Starts false and changes only when the check of the file ends, so false can also mean that the
// check is still running or could not run.
bool EstadoApp::baseDanada() const {
    return m_respaldos->baseDanada();
}

// Returned by value because the text is put together on each call: the failed write first, then
// the file set aside, joined by a space, or nothing when there is neither.
std::optional<QString> EstadoApp::avisoFolios() const {
    return m_respaldos->avisoFolios();
}

// Each search that ends replaces it, so a later one that finds nothing empties it again.
const std::optional<VersionPublicada>& EstadoApp::versionNueva() const {
    return m_respaldos->versionNueva();
}

// Kept in memory only, so a new run starts with false.
bool EstadoApp::actualizacionPospuesta() const {
    return m_respaldos->actualizacionPospuesta();
}

// Only builds the path "Reportes POS" under the documents folder, without creating it. It needs no
// database, hence a plain string where carpetaRespaldos gives a future.
QString EstadoApp::carpetaReportes() const {
    return m_respaldos->carpetaReportes();
}

// With forzar the copy is made even if none is due. An empty result has two meanings, none was due
// or the copy failed: a failed copy does not fail the future, it sets errorRespaldo before the
// result arrives.
QFuture<std::optional<QString>> EstadoApp::respaldar(bool forzar) {
    return m_respaldos->respaldar(forzar);
}

QFuture<QString> EstadoApp::carpetaRespaldos() {
    return m_respaldos->carpetaRespaldos();
}

// Fails at once without a session; the permission to configure is demanded on the database thread,
// ahead of the write. Saving an empty path brings back the default folder, because an empty stored
// value counts as none.
QFuture<void> EstadoApp::elegirCarpetaRespaldos(const QString& carpeta) {
    return m_respaldos->elegirCarpetaRespaldos(carpeta);
}

QFuture<std::optional<Instante>> EstadoApp::ultimoRespaldo() {
    return m_respaldos->ultimoRespaldo();
}

// Runs on a worker, so checking a large backup does not hold up the database thread and the sales
// that wait on it.
QFuture<qint64> EstadoApp::verificarRespaldo(const QString& archivo) {
    return m_respaldos->verificarRespaldo(archivo);
}

// The search runs on a worker. versionNueva is already updated when the future gives its bool, and
// actualizacionCambio is emitted even if nothing newer was found.
QFuture<bool> EstadoApp::revisarActualizacion() {
    return m_respaldos->revisarActualizacion();
}

// Leaves versionNueva as it is: the update stays known, and only the flag changes.
void EstadoApp::posponerActualizacion() {
    m_respaldos->posponerActualizacion();
}

bool EstadoApp::descargarFotos() const {
    return m_fotos->descargarFotos();
}

int EstadoApp::descargasActivas() const {
    return m_fotos->descargasActivas();
}

std::optional<QByteArray> EstadoApp::fotoEnMemoria(const QString& productoId) const {
    return m_fotos->fotoEnMemoria(productoId);
}

QFuture<std::optional<QByteArray>> EstadoApp::foto(const QString& productoId) {
    return m_fotos->foto(productoId);
}

QFuture<void> EstadoApp::guardarFoto(const QString& productoId, std::optional<QByteArray> imagen) {
    // Moving the optional passes the picture on without another copy of it; imagen must not be
    // used afterwards.
    return m_fotos->guardarFoto(productoId, std::move(imagen));
}

QFuture<void> EstadoApp::cambiarDescargaFotos(bool descargar) {
    return m_fotos->cambiarDescargaFotos(descargar);
}

QFuture<std::optional<QByteArray>> EstadoApp::fotoDeCatalogo(const db::EntradaCatalogoBase& entrada) {
    return m_fotos->fotoDeCatalogo(entrada);
}

} // namespace pos::app
