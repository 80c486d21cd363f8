#pragma once

#include "servidor/conexiones.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

// The store server's own TLS identity: a key and a self-signed certificate made on its first start. Tills that do
// not trust it through the system pin its fingerprint when they link (trust on first use).
namespace pos::servidor {

class Almacen;

// Where the identity is kept: two texts read and written by name ("certificado", "clave").
struct GuardaIdentidad {
    std::function<std::optional<std::string>(const char* nombre)> leer;
    std::function<void(const char* nombre, const std::string& pem)> guardar;
};

// A new P-256 key and a certificate for it, valid 20 years, naming this computer by `nombres` (host names and IP
// addresses, for clients that check names; the tills pin the fingerprint instead).
IdentidadTls crearIdentidad(const QStringList& nombres);
// The kept identity, or a new one made and kept when there is none. ErrorEstado when only half of it is there or it
// does not read: a new one would change the fingerprint that the tills know.
IdentidadTls identidadGuardada(const GuardaIdentidad& guarda, const QStringList& nombres);
// The files "certificado.pem" and "clave.pem" of the server's folder, both readable by their owner only.
GuardaIdentidad guardaEnCarpeta(const QString& carpeta);
// The settings "tls_certificado" and "tls_clave" of a store on PostgreSQL (no folder there: the database is the
// server's own).
GuardaIdentidad guardaEnAjustes(Almacen& almacen);

// The SHA-256 fingerprint of the certificate ("AB:CD:…"); ErrorEstado when the text holds none.
QString huellaDe(const IdentidadTls& identidad);

} // namespace pos::servidor
