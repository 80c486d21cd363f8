#include "db/copias_registro.h"

#include "db/base_datos.h"
#include "db/puntos_de_control.h"

namespace pos::db {

CopiasDelRegistro::CopiasDelRegistro(BaseDatos& datos) : m_datos(datos) {}

CopiasDelRegistro::~CopiasDelRegistro() = default;

void CopiasDelRegistro::tomar() {
    ++m_usuarios;
}

void CopiasDelRegistro::asegurar() {
    if (m_usuarios == 0) {
        return;
    }
    if (!m_apagada) {
        m_automatica = m_datos.seleccionarUna(QStringLiteral("PRAGMA wal_autocheckpoint")).valor(0).aEntero();
        m_datos.ejecutar(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
        m_apagada = true;
    }
    if (!m_copias) {
        m_copias = std::make_unique<PuntosDeControl>(m_datos.ruta());
    }
}

void CopiasDelRegistro::pedir() {
    if (m_copias) {
        m_copias->pedir();
    }
}

void CopiasDelRegistro::soltar() {
    --m_usuarios;
    // Its copy, if one runs, stops: the one below needs the log alone.
    m_copias.reset();
    if (!m_apagada) {
        // The connection closed since it was turned off: the one open now (if any) is as it opened.
        return;
    }
    if (m_usuarios == 0) {
        m_datos.ejecutar(QStringLiteral("PRAGMA wal_autocheckpoint = %1").arg(m_automatica));
        m_apagada = false;
    }
    // Syncs the log, with every write made while the copies ran, before it copies what is left of it.
    m_datos.ejecutar(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
}

void CopiasDelRegistro::terminar() {
    m_copias.reset();
    m_apagada = false;
}

void UsoCopiasDelRegistro::empezar(BaseDatos& datos) {
    if (!m_copias) {
        m_copias = &datos.copiasDelRegistro();
        m_copias->tomar();
    }
    m_copias->asegurar();
}

void UsoCopiasDelRegistro::pedir() {
    if (m_copias) {
        m_copias->pedir();
    }
}

void UsoCopiasDelRegistro::terminar() {
    if (auto* copias = std::exchange(m_copias, nullptr)) {
        copias->soltar();
    }
}

} // namespace pos::db
