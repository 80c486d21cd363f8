// Serial ports on Linux and other POSIX systems: termios, an exclusive open, and the serial devices that sysfs
// lists.

#include "bascula/puerto_serie.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>

namespace pos::app::serie {

namespace {

bool bajoDev(const std::string& ruta) {
    return ruta.rfind("/dev/", 0) == 0;
}

// Whether the device number belongs to a terminal driver, as the kernel lists them in /proc/tty/drivers
// ("serial  /dev/ttyS  4  64-111  serial"); none when the list cannot be read.
std::optional<bool> esTerminalSegunKernel(dev_t dispositivo) {
    std::ifstream lista("/proc/tty/drivers");
    if (!lista) {
        return std::nullopt;
    }
    std::string linea;
    while (std::getline(lista, linea)) {
        std::istringstream campos(linea);
        std::string nombre, nodo, menores;
        unsigned long mayor = 0;
        if (!(campos >> nombre >> nodo >> mayor >> menores) || mayor != major(dispositivo)) {
            continue;
        }
        unsigned long desde = 0;
        unsigned long hasta = 0;
        const auto guion = menores.find('-');
        try {
            desde = std::stoul(menores.substr(0, guion));
            hasta = guion == std::string::npos ? desde : std::stoul(menores.substr(guion + 1));
        } catch (...) {
            continue;
        }
        if (minor(dispositivo) >= desde && minor(dispositivo) <= hasta) {
            return true;
        }
    }
    return false;
}

std::optional<speed_t> velocidad(int baudios) {
    static constexpr std::array<std::pair<int, speed_t>, 30> kVelocidades{{
        {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
        {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
        {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
        {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
        {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
    }};
    for (const auto& [b, v] : kVelocidades) {
        if (b == baudios) {
            return v;
        }
    }
    return std::nullopt;
}

class PuertoPosix final : public PuertoSerie {
public:
    explicit PuertoPosix(int fd) : m_fd(fd) {}
    ~PuertoPosix() override {
        if (m_exclusivo) {
            ioctl(m_fd, TIOCNXCL);
        }
        close(m_fd); // also drops the flock
    }
    PuertoPosix(const PuertoPosix&) = delete;
    PuertoPosix& operator=(const PuertoPosix&) = delete;

    int fd() const { return m_fd; }
    void marcarExclusivo() { m_exclusivo = true; }

    std::size_t leer(std::uint8_t* destino, std::size_t maximo) override {
        // Non-blocking descriptor with VMIN = VTIME = 0: returns at once with whatever has arrived.
        const ssize_t n = ::read(m_fd, destino, maximo);
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }

    void escribir(const std::uint8_t* datos, std::size_t cuantos) override {
        using namespace std::chrono;
        const auto limite = steady_clock::now() + milliseconds(500);
        while (cuantos > 0) {
            const ssize_t n = ::write(m_fd, datos, cuantos);
            if (n > 0) {
                datos += n;
                cuantos -= static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                const auto resta = duration_cast<milliseconds>(limite - steady_clock::now()).count();
                if (resta <= 0) {
                    return;
                }
                pollfd p{m_fd, POLLOUT, 0};
                poll(&p, 1, static_cast<int>(resta));
                continue;
            }
            return;
        }
    }

private:
    int m_fd;
    bool m_exclusivo = false;
};

} // namespace

std::unique_ptr<PuertoSerie> abrirPuertoSerie(const std::string& nombre, int baudios) {
    // A bare name is a device name ("ttyUSB0"). Whatever is typed, only a terminal device under /dev opens: the
    // name and what it leads to must both lie there, and the device must belong to a terminal driver, checked before
    // the open (opening some devices acts by itself) and again on the open descriptor.
    const std::string ruta = nombre.find('/') == std::string::npos ? "/dev/" + nombre : nombre;
    if (!bajoDev(ruta)) {
        throw ErrorPuerto(FalloApertura::abrir, ENOTTY);
    }
    char* resuelta = realpath(ruta.c_str(), nullptr);
    if (!resuelta) {
        throw ErrorPuerto(FalloApertura::abrir, static_cast<unsigned long>(errno));
    }
    const std::string real(resuelta);
    std::free(resuelta);
    struct stat antes {};
    if (!bajoDev(real) || stat(real.c_str(), &antes) != 0 || !S_ISCHR(antes.st_mode) ||
        esTerminalSegunKernel(antes.st_rdev) == false) {
        throw ErrorPuerto(FalloApertura::abrir, ENOTTY);
    }
    const int fd = open(real.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw ErrorPuerto(FalloApertura::abrir, static_cast<unsigned long>(errno));
    }
    // From here the port is closed again on every failure.
    auto puerto = std::make_unique<PuertoPosix>(fd);
    struct stat despues {};
    if (fstat(fd, &despues) != 0 || !S_ISCHR(despues.st_mode) || despues.st_rdev != antes.st_rdev || !isatty(fd)) {
        throw ErrorPuerto(FalloApertura::abrir, ENOTTY);
    }
    // Held by this process alone, like a port opened without sharing: a second opening that takes the lock fails,
    // and TIOCEXCL makes any later open of the device fail.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        throw ErrorPuerto(FalloApertura::abrir, static_cast<unsigned long>(errno));
    }
    if (ioctl(fd, TIOCEXCL) != 0) {
        throw ErrorPuerto(FalloApertura::abrir, static_cast<unsigned long>(errno));
    }
    puerto->marcarExclusivo();

    const auto v = velocidad(baudios);
    if (!v) {
        throw ErrorPuerto(FalloApertura::velocidad, EINVAL);
    }
    termios t{};
    if (tcgetattr(fd, &t) != 0) {
        throw ErrorPuerto(FalloApertura::configurar, static_cast<unsigned long>(errno));
    }
    // Raw bytes, 8 data bits, no parity, 1 stop bit, no flow control; a read never waits.
    cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (cfsetispeed(&t, *v) != 0 || cfsetospeed(&t, *v) != 0 || tcsetattr(fd, TCSANOW, &t) != 0) {
        throw ErrorPuerto(FalloApertura::configurar, static_cast<unsigned long>(errno));
    }
    return puerto;
}

std::vector<std::string> listarPuertosSerieEn(const std::string& clasesTty, const std::string& dispositivos) {
    // A serial device has a "device" link in its tty class entry (virtual consoles and pseudo-terminals have none);
    // a serial-core port whose "type" is 0 has no UART behind it (the legacy ttyS ports of most machines).
    namespace fs = std::filesystem;
    std::vector<std::string> puertos;
    try {
        std::error_code ec;
        for (const auto& entrada : fs::directory_iterator(clasesTty, ec)) {
            const fs::path clase = entrada.path();
            if (!fs::exists(clase / "device", ec)) {
                continue;
            }
            if (std::ifstream tipo(clase / "type"); tipo) {
                int valor = -1;
                if (tipo >> valor && valor == 0) {
                    continue;
                }
            }
            const fs::path nodo = fs::path(dispositivos) / clase.filename();
            if (fs::exists(nodo, ec)) {
                puertos.push_back(nodo.string());
            }
        }
    } catch (...) {
        return {};
    }
    return puertos;
}

std::vector<std::string> listarPuertosSerie() {
    return listarPuertosSerieEn("/sys/class/tty", "/dev");
}

} // namespace pos::app::serie
