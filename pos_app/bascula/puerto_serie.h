#pragma once

// The serial port of the scale as the operating system gives it: Win32 communications on Windows, termios
// elsewhere. The C++ standard library only, so that the Windows file builds with nothing but the Windows headers.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace pos::app::serie {

// The step of the opening that failed; each has its own sentence for the user.
enum class FalloApertura {
    abrir,      // the port does not exist, is held by another program, or is not a serial device
    velocidad,  // the speed is not one the port can take
    configurar, // the port refused 8N1 at that speed or its time limits
};

// A failed opening, with the system's error code (GetLastError on Windows, errno elsewhere; 0 when none applies).
// The port is closed again before this is thrown.
class ErrorPuerto : public std::exception {
public:
    ErrorPuerto(FalloApertura fallo, unsigned long codigo) : m_fallo(fallo), m_codigo(codigo) {}
    FalloApertura fallo() const noexcept { return m_fallo; }
    unsigned long codigo() const noexcept { return m_codigo; }
    const char* what() const noexcept override { return "no se pudo abrir el puerto serie"; }

private:
    FalloApertura m_fallo;
    unsigned long m_codigo;
};

// An open port, held by this process alone; closed when destroyed.
class PuertoSerie {
public:
    virtual ~PuertoSerie() = default;
    // What has arrived, at most `maximo` bytes, without waiting; 0 when nothing has arrived or the read failed.
    virtual std::size_t leer(std::uint8_t* destino, std::size_t maximo) = 0;
    // Sends the bytes, giving up after 500 ms; a failure is not reported (the scale then does not answer).
    virtual void escribir(const std::uint8_t* datos, std::size_t cuantos) = 0;
};

// Opens the port named by the user (UTF-8: "COM3", "/dev/ttyUSB0", "ttyUSB0") for this process alone, raw, 8 data
// bits, no parity, 1 stop bit at `baudios`. Only a serial device opens: a name that leads to a file, a disk or any
// other device fails with FalloApertura::abrir before anything is written. Throws ErrorPuerto.
std::unique_ptr<PuertoSerie> abrirPuertoSerie(const std::string& nombre, int baudios);

// The serial ports of this computer (UTF-8, in no particular order); empty on any failure.
std::vector<std::string> listarPuertosSerie();

#ifndef _WIN32
// The list above taken from a tty class folder and a device folder ("/sys/class/tty" and "/dev").
std::vector<std::string> listarPuertosSerieEn(const std::string& clasesTty, const std::string& dispositivos);
#endif

} // namespace pos::app::serie
