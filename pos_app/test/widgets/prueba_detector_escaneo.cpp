// The scan rule as tables of keys: each row a run of keys with their times and the control that has the keyboard, the
// shapes scanners and people make, and what becomes of each key: it goes on to its control ("P"), it is held back
// ("R"), the keys held back go on first ("S …"), it ends a scan of that code ("E code"; "E/ code" when its digits came
// into two windows), or it is the scan's second end key and goes nowhere ("D"). A pause long enough for the hold to
// end is a step of its own: the keys held back go on ("S"), a scan with no end key is known ("E code"), or nothing
// ("-"). A thread busy when the hold should end is a step too: the timer that says so rings late, and the rule looks
// again ("O") before it decides. The same tables run through the program's filter on real widgets, in two windows.
#include "pantallas/ayuda_teclas.h"

#include "pantallas/configuracion/interruptor.h"
#include "widgets/casilla.h"
#include "widgets/detector_escaneo.h"
#include "widgets/escaner.h"
#include "widgets/filtro_campos.h"
#include "widgets/mensajes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace pos::app;
using namespace Qt::StringLiterals;

// Named: the program's files are compiled together.
namespace escaneo_en_tablas {

constexpr quint64 kLector = 3;
constexpr quint64 kPersona = 300;
const QString kCodigo = u"7501055363018"_s;

// Where the key lands: a number (a digit changes it at once), a button, a text field, a search field or a setting's
// tick box (Space and Enter switch it), in the first window or in the second.
enum class Donde { numeroA, botonA, campoA, busquedaA, casillaA, numeroB, botonB, campoB, busquedaB, casillaB };
constexpr int kControles = 5; // in each window

bool esBoton(Donde d) {
    return static_cast<int>(d) % kControles == 1 || static_cast<int>(d) % kControles == 4;
}

enum class Tipo {
    digito,
    digitoTeclado, // a digit of the number pad
    enter,
    enterTeclado, // the number pad's Enter
    tab,
    control, // Ctrl alone, before a Ctrl+J
    ctrlJ,   // a line feed typed as a control key
    letra,
    espacio,
    mayus,      // Shift alone
    repeticion, // a repeat of the digit held down
    tapada,     // a digit typed into the first window while a dialog covers it, before the dialog has the keyboard
    silencio,   // no key for longer than the hold
    ocupado,    // the thread was busy when the hold should end: its timer rings `pausa` ms late
    cierraA,    // the first window goes
};

struct Paso {
    Tipo tipo;
    quint64 pausa = 0; // after the key before
    Donde donde = Donde::numeroA;
    std::string espera;
    QChar digito;
};
using Pasos = std::vector<Paso>;

Pasos operator+(Pasos a, const Pasos& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each digit `pausa` after the key before, each with its own answer (the last one given for the rest).
Pasos digitos(const QString& cifras, quint64 pausa, Donde donde, std::vector<std::string> esperas,
              Tipo tipo = Tipo::digito) {
    Pasos pasos;
    for (qsizetype i = 0; i < cifras.size(); ++i) {
        const auto j = std::min<std::size_t>(static_cast<std::size_t>(i), esperas.size() - 1);
        pasos.push_back({tipo, pausa, donde, esperas[j], cifras.at(i)});
    }
    return pasos;
}

// The same, with a pause of its own before each digit.
Pasos digitos(const QString& cifras, const std::vector<quint64>& pausas, Donde donde,
              std::vector<std::string> esperas) {
    Pasos pasos = digitos(cifras, 0, donde, std::move(esperas));
    for (std::size_t i = 0; i < pasos.size(); ++i) {
        pasos[i].pausa = pausas.at(i);
    }
    return pasos;
}

Pasos tecla(Tipo tipo, quint64 pausa, Donde donde, const std::string& espera) {
    return {{tipo, pausa, donde, espera, QChar(u'9')}};
}

Pasos sinMasTeclas(const std::string& espera) {
    return {{Tipo::silencio, 0, Donde::numeroA, espera, {}}};
}

Pasos hiloOcupado(quint64 retraso, const std::string& espera) {
    return {{Tipo::ocupado, retraso, Donde::numeroA, espera, {}}};
}

struct Caso {
    const char* nombre;
    Pasos pasos;
};

const std::string kE = "E " + kCodigo.toStdString();

std::vector<Caso> casos() {
    const auto R = std::vector<std::string>{"R"};
    const auto P = std::vector<std::string>{"P"};
    using enum Donde;
    using enum Tipo;
    return {
        {"lector sobre un número, con Enter",
         digitos(kCodigo, kLector, numeroA, R) + tecla(enter, kLector, numeroA, kE)},
        {"lector sobre un número, sin tecla final", digitos(kCodigo, kLector, numeroA, R) + sinMasTeclas(kE)},
        {"lector sobre un botón", digitos(kCodigo, kLector, botonA, P) + tecla(enter, kLector, botonA, kE)},
        {"lector sobre un botón, sin tecla final", digitos(kCodigo, kLector, botonA, P) + sinMasTeclas(kE)},
        {"lector en una búsqueda", digitos(kCodigo, kLector, busquedaA, P) + tecla(enter, kLector, busquedaA, kE)},
        {"lector en una búsqueda, sin tecla final", digitos(kCodigo, kLector, busquedaA, P) + sinMasTeclas(kE)},
        {"lector que termina con Tab", digitos(kCodigo, kLector, botonA, P) + tecla(tab, kLector, botonA, kE)},
        {"lector por el teclado numérico, con su Enter",
         digitos(kCodigo, kLector, numeroA, R, digitoTeclado) + tecla(enterTeclado, kLector, numeroA, kE)},
        {"lector de 20 ms", digitos(kCodigo, 20, numeroA, R) + tecla(enter, 20, numeroA, kE)},
        {"lector que reenvía una tecla 45 ms tarde",
         digitos(kCodigo, {0, 10, 10, 10, 10, 10, 10, 45, 10, 10, 10, 10, 10}, numeroA, R) +
             tecla(enter, 10, numeroA, kE)},
        {"lector con su Enter 60 ms tarde", digitos(kCodigo, 10, numeroA, R) + tecla(enter, 60, numeroA, kE)},
        {"lector con su Enter 150 ms tarde: no es un escaneo",
         digitos(kCodigo, kLector, numeroA, R) + tecla(enter, 150, numeroA, "S P")},
        {"lector que pulsa Mayúsculas en medio",
         digitos(u"750105"_s, kLector, numeroA, R) + tecla(mayus, 1, numeroA, "P") +
             digitos(u"5363018"_s, {2, 3, 3, 3, 3, 3, 3}, numeroA, R) + tecla(enter, kLector, numeroA, kE)},
        {"15 cifras a ritmo de lector: ningún código",
         digitos(u"750105536301899"_s, kLector, numeroA,
                 {"R", "R", "R", "R", "R", "R", "R", "R", "R", "R", "R", "R", "R", "R", "S P"}) +
             tecla(enter, kLector, numeroA, "P")},
        {"CR LF", digitos(kCodigo, kLector, botonA, P) + tecla(enter, kLector, botonA, kE) +
                      tecla(control, 1, botonA, "P") + tecla(ctrlJ, kLector, botonA, "D")},
        {"CR Tab",
         digitos(kCodigo, kLector, botonA, P) + tecla(enter, kLector, botonA, kE) + tecla(tab, kLector, botonA, "D")},
        {"CR CR", digitos(kCodigo, kLector, numeroA, R) + tecla(enter, kLector, numeroA, kE) +
                      tecla(enter, kLector, numeroA, "D")},
        {"un Enter con el mismo tiempo que el del escaneo no es del lector",
         digitos(kCodigo, kLector, botonA, P) + tecla(enter, kLector, botonA, kE) + tecla(enter, 0, botonA, "P")},
        {"un Enter de una persona tras el escaneo", digitos(kCodigo, kLector, botonA, P) +
                                                        tecla(enter, kLector, botonA, kE) +
                                                        tecla(enter, kPersona, botonA, "P")},
        {"una letra tras el escaneo y luego Enter",
         digitos(kCodigo, kLector, botonA, P) + tecla(enter, kLector, botonA, kE) + tecla(letra, kLector, botonA, "P") +
             tecla(enter, kLector, botonA, "P")},
        {"una persona rápida, a 40 ms",
         digitos(u"55123456"_s, 40, numeroA, {"R", "R", "S P", "P"}) + tecla(enter, 40, numeroA, "P")},
        {"una persona a 40 ms con dos teclas a 5 ms",
         digitos(u"55123456"_s, {0, 40, 5, 40, 40, 40, 40, 40}, numeroA, {"R", "R", "R", "S P", "P"}) +
             tecla(enter, 40, numeroA, "P")},
        {"un código entero a 80 ms sobre un botón, donde un dígito no hace nada: un escaneo",
         digitos(kCodigo, 80, botonA, P) + tecla(enter, 80, botonA, kE)},
        {"un dígito de una persona y luego una letra",
         tecla(digito, kPersona, numeroA, "R") + tecla(letra, kPersona, numeroA, "S P")},
        {"un dígito de una persona y nada más", tecla(digito, kPersona, numeroA, "R") + sinMasTeclas("S")},
        {"dos dígitos de una persona", digitos(u"48"_s, kPersona, numeroA, {"R", "S R"}) + sinMasTeclas("S")},
        {"un dígito sostenido", tecla(digito, kPersona, numeroA, "R") + tecla(repeticion, 400, numeroA, "S P") +
                                    tecla(repeticion, 33, numeroA, "P") + tecla(repeticion, 33, numeroA, "P")},
        {"un dígito en un número y el siguiente en un botón",
         tecla(digito, kPersona, numeroA, "R") + tecla(digito, kLector, botonA, "S P")},
        {"un dígito en un número y el siguiente en el de otra ventana",
         tecla(digito, kPersona, numeroA, "R") + tecla(digito, kLector, numeroB, "S R") + sinMasTeclas("S")},
        {"un escaneo partido por una ventana", digitos(u"750105"_s, kLector, campoA, P) +
                                                   digitos(u"5363018"_s, kLector, botonB, P) +
                                                   tecla(enter, kLector, botonB, "E/ " + kCodigo.toStdString())},
        {"lo que queda de un escaneo partido, desde 4 cifras", digitos(u"750"_s, kLector, campoA, P) +
                                                                   digitos(u"1055"_s, kLector, botonB, P) +
                                                                   tecla(enter, kLector, botonB, "E/ 7501055")},
        {"las mismas 7 cifras en una sola ventana",
         digitos(u"7501055"_s, kLector, botonA, P) + tecla(enter, kLector, botonA, "P")},
        {"un escaneo cuya ventana se cerró en medio",
         digitos(u"750105"_s, kLector, campoA, P) + Pasos{{cierraA, 0, campoA, "-", {}}} +
             digitos(u"5363018"_s, kLector, botonB, P) + tecla(enter, kLector, botonB, "P")},
        {"un escaneo cuyas cifras llegaron a una ventana tapada",
         digitos(u"750105"_s, kLector, campoA, P) + digitos(u"536"_s, kLector, campoA, {"-"}, tapada) +
             digitos(u"3018"_s, kLector, botonB, P) + tecla(enter, kLector, botonB, "E/ " + kCodigo.toStdString())},
        // A busy machine: the keys of a scan far apart, on a setting's tick box.
        {"lector de una máquina ocupada, de 30 a 60 ms, sobre una casilla",
         digitos(kCodigo, {0, 45, 30, 60, 35, 50, 40, 55, 30, 60, 45, 35, 50}, casillaA, P) +
             tecla(enter, 40, casillaA, kE)},
        {"lector con un atasco a media lectura sobre una casilla",
         digitos(kCodigo, {0, 3, 3, 3, 3, 3, 400, 3, 3, 3, 3, 3, 3}, casillaA, P) + tecla(enter, 3, casillaA, kE)},
        {"lector cuyo Enter llega tras un atasco, sobre una casilla",
         digitos(kCodigo, 40, casillaA, P) + tecla(enter, 700, casillaA, kE)},
        {"lector sin tecla final sobre una casilla, y su Enter que llega tarde",
         digitos(kCodigo, kLector, casillaA, P) + sinMasTeclas(kE) + tecla(enter, 300, casillaA, "D")},
        {"el Espacio de una persona sobre la casilla", tecla(espacio, kPersona, casillaA, "P")},
        {"el Enter de una persona sobre la casilla", tecla(enter, kPersona, casillaA, "P")},
        {"una persona teclea tres dígitos sobre la casilla, luego Enter y Espacio",
         digitos(u"123"_s, kPersona, casillaA, P) + tecla(enter, kPersona, casillaA, "P") +
             tecla(espacio, kPersona, casillaA, "P")},
        {"el Enter de una persona un rato después de un escaneo sin tecla final sobre la casilla",
         digitos(kCodigo, kLector, casillaA, P) + sinMasTeclas(kE) + tecla(enter, 1500, casillaA, "P")},
        {"un código con más de un segundo entre dígitos sobre la casilla: de una persona",
         digitos(kCodigo, 1200, casillaA, P) + tecla(enter, 1200, casillaA, "P")},
        // A thread busy when the hold should end: the keys that came meanwhile are read before it decides.
        {"un hilo ocupado a media lectura", digitos(u"750105"_s, kLector, numeroA, R) + hiloOcupado(180, "O") +
                                                digitos(u"5363018"_s, kLector, numeroA, R) +
                                                tecla(enter, kLector, numeroA, kE)},
        {"un hilo ocupado en cada mirada: decide tras la última",
         tecla(digito, kPersona, numeroA, "R") + hiloOcupado(50, "O") + hiloOcupado(50, "O") + hiloOcupado(50, "O") +
             hiloOcupado(50, "O") + hiloOcupado(50, "O") + hiloOcupado(50, "S")},
    };
}

// The Qt key of a step.
struct TeclaQt {
    Qt::Key k;
    QString texto;
    Qt::KeyboardModifiers modificadores;
    bool repetida = false;
};

TeclaQt teclaQt(const Paso& p) {
    switch (p.tipo) {
    case Tipo::digito:
    case Tipo::tapada:
        return {Qt::Key(Qt::Key_0 + p.digito.digitValue()), QString(p.digito), Qt::NoModifier};
    case Tipo::digitoTeclado:
        return {Qt::Key(Qt::Key_0 + p.digito.digitValue()), QString(p.digito), Qt::KeypadModifier};
    case Tipo::repeticion:
        return {Qt::Key(Qt::Key_0 + p.digito.digitValue()), QString(p.digito), Qt::NoModifier, true};
    case Tipo::enter:
        return {Qt::Key_Return, u"\r"_s, Qt::NoModifier};
    case Tipo::enterTeclado:
        return {Qt::Key_Enter, u"\r"_s, Qt::KeypadModifier};
    case Tipo::tab:
        return {Qt::Key_Tab, u"\t"_s, Qt::NoModifier};
    case Tipo::control:
        return {Qt::Key_Control, QString(), Qt::ControlModifier};
    case Tipo::ctrlJ:
        return {Qt::Key_J, u"\n"_s, Qt::ControlModifier};
    case Tipo::letra:
        return {Qt::Key_X, u"x"_s, Qt::NoModifier};
    case Tipo::espacio:
        return {Qt::Key_Space, u" "_s, Qt::NoModifier};
    case Tipo::mayus:
        return {Qt::Key_Shift, QString(), Qt::ShiftModifier};
    case Tipo::silencio:
    case Tipo::ocupado:
    case Tipo::cierraA:
        break;
    }
    return {Qt::Key_unknown, QString(), Qt::NoModifier};
}

bool esDigitoDeTabla(Tipo t) {
    return t == Tipo::digito || t == Tipo::digitoTeclado;
}

// The two windows of a row and what reaches their controls.
class Banco : public QObject {
public:
    explicit Banco(bool tapada) {
        for (int i = 0; i < 2; ++i) {
            auto* ventana = new QWidget;
            ventana->setWindowTitle(i == 0 ? u"A"_s : u"B"_s);
            auto* capa = new QVBoxLayout(ventana);
            auto* numero = new QSpinBox;
            numero->setRange(0, 99);
            auto* boton = new QPushButton(u"Listo"_s);
            boton->setAutoDefault(false);
            auto* campo = new QLineEdit;
            auto* busqueda = new QLineEdit(u"parac"_s);
            campoDeBusqueda(busqueda);
            connect(busqueda, &QLineEdit::textEdited, this, [this](const QString& t) { m_buscados << t; });
            auto* ajuste = new Interruptor(u"conectada"_s, u"Báscula conectada a esta caja"_s);
            QWidget* casilla = ajuste->casilla();
            for (QWidget* w : std::initializer_list<QWidget*>{numero, boton, campo, busqueda, ajuste}) {
                capa->addWidget(w);
            }
            for (QWidget* w : std::initializer_list<QWidget*>{numero, boton, campo, busqueda, casilla}) {
                w->setFocusPolicy(Qt::StrongFocus);
                w->installEventFilter(this);
            }
            ventana->resize(360, 320);
            m_ventanas[i].reset(ventana);
            m_controles[i] = {numero, boton, campo, busqueda, casilla};
        }
        if (tapada) {
            m_ventanas[1]->setWindowModality(Qt::ApplicationModal);
        } else {
            m_ventanas[1]->show();
        }
        m_ventanas[0]->show();
        // The window system's answers to the windows shown come now, not in the middle of the row.
        vaciarEventos();
        QApplication::setActiveWindow(m_ventanas[0].get());
        vaciarEventos();
    }

    QWidget* control(Donde d) const {
        const int i = static_cast<int>(d);
        return m_controles[i / kControles][i % kControles];
    }
    QWidget* ventana(int i) const { return m_ventanas[i].get(); }

    // What became of the step, as the tables write it.
    std::string dar(const Paso& paso, TeclasConTiempo& teclas) {
        const qsizetype llegadas = m_llegadas.size();
        const qsizetype buscados = m_buscados.size();
        std::array<QString, 2> campos;
        for (int i = 0; i < 2; ++i) {
            if (QWidget* v = ventana(i)) {
                campos[i] = static_cast<QLineEdit*>(m_controles[i][2])->text();
                if (auto* barra = v->findChild<BarraMensajes*>(QString(), Qt::FindDirectChildrenOnly)) {
                    barra->ocultar();
                }
            }
        }
        const TeclaQt t = teclaQt(paso);
        std::pair<quint64, int> esta{0, 0};
        if (paso.tipo == Tipo::cierraA) {
            m_ventanas[0].reset();
            return "-";
        }
        std::optional<bool> marcada; // the tick box a Space or an Enter landed on, before it
        if (paso.tipo == Tipo::ocupado) {
            // The thread was busy past the end of the hold; then the event loop turns once.
            std::this_thread::sleep_for(std::chrono::milliseconds(kPausaMaximaReenvio + paso.pausa));
            QCoreApplication::processEvents();
        } else if (paso.tipo == Tipo::silencio) {
            if (paso.espera != "-") {
                EXPECT_TRUE(esperarQue(
                    [&] { return m_llegadas.size() > llegadas || m_buscados.size() > buscados || !mensaje().empty(); },
                    3000));
            }
        } else if (paso.tipo == Tipo::tapada) {
            // The dialog shows over the first window; the keyboard is still where it was.
            if (!ventana(1)->isVisible()) {
                ventana(1)->show();
            }
            teclas.tecla(t.k, t.texto, paso.pausa, t.modificadores, t.repetida);
            return m_llegadas.size() > llegadas ? "llegó" : "-";
        } else {
            QWidget* destino = control(paso.donde);
            if (QApplication::focusWidget() != destino) {
                QApplication::setActiveWindow(destino->window());
                destino->setFocus(Qt::OtherFocusReason);
            }
            EXPECT_EQ(QApplication::focusWidget(), destino);
            auto* casilla = qobject_cast<CasillaAjustable*>(destino);
            if (casilla && (paso.tipo == Tipo::espacio || paso.tipo == Tipo::enter)) {
                marcada = casilla->isChecked();
            }
            teclas.tecla(t.k, t.texto, paso.pausa, t.modificadores, t.repetida);
            esta = {teclas.ahora, t.k};
        }
        bool llego = false;
        bool soltadas = false;
        for (qsizetype i = llegadas; i < m_llegadas.size(); ++i) {
            (m_llegadas[i] == esta ? llego : soltadas) = true;
        }
        std::string codigo = mensaje();
        if (codigo.empty() && m_buscados.size() > buscados && esCodigoEscaneado(m_buscados.last())) {
            codigo = m_buscados.last().toStdString();
        }
        bool partido = false;
        for (int i = 0; i < 2; ++i) {
            if (ventana(i) && ventana(i) != control(paso.donde)->window() &&
                static_cast<QLineEdit*>(m_controles[i][2])->text() != campos[i]) {
                partido = true;
            }
        }
        // A key that went on to the tick box switched it; one that did not, did not.
        if (marcada) {
            EXPECT_EQ(qobject_cast<CasillaAjustable*>(control(paso.donde))->isChecked(), *marcada != llego);
        }
        std::string dicho = soltadas ? "S" : "";
        if (paso.tipo == Tipo::silencio) {
            return !codigo.empty() ? "E " + codigo : soltadas ? "S" : "-";
        }
        if (paso.tipo == Tipo::ocupado) {
            return !codigo.empty() ? "E " + codigo : soltadas ? "S" : "O";
        }
        if (!dicho.empty()) {
            dicho += " ";
        }
        if (!codigo.empty()) {
            return dicho + (partido ? "E/ " : "E ") + codigo;
        }
        return dicho + (llego ? "P" : esDigitoDeTabla(paso.tipo) ? "R" : "D");
    }

protected:
    bool eventFilter(QObject*, QEvent* evento) override {
        if (evento->type() == QEvent::KeyPress) {
            const auto* t = static_cast<QKeyEvent*>(evento);
            m_llegadas.append({t->timestamp(), t->key()});
        }
        return false;
    }

private:
    // The code the message of either window names.
    std::string mensaje() const {
        const QString ignorado = u"se ignoró el código "_s;
        for (int i = 0; i < 2; ++i) {
            const QWidget* v = ventana(i);
            const auto* barra = v ? v->findChild<BarraMensajes*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
            if (barra && barra->mostrando() && barra->texto().contains(ignorado)) {
                return barra->texto().mid(barra->texto().indexOf(ignorado) + ignorado.size()).toStdString();
            }
        }
        return {};
    }

    std::array<std::unique_ptr<QWidget>, 2> m_ventanas;
    std::array<std::array<QWidget*, kControles>, 2> m_controles{};
    QList<std::pair<quint64, int>> m_llegadas; // the keys that reached a control: their times and keys
    QStringList m_buscados;
};

// What the rule answers, as the tables write it.
std::string escrito(const RespuestaEscaneo& r) {
    using Accion = RespuestaEscaneo::Accion;
    const std::string antes = r.soltar ? "S " : "";
    switch (r.accion) {
    case Accion::pasar:
        return antes + "P";
    case Accion::retener:
        return antes + "R";
    case Accion::descartar:
        return antes + "D";
    case Accion::escaneo:
        break;
    }
    return antes + (r.partido ? "E/ " : "E ") + r.codigo.toStdString();
}

std::string escrito(const RespuestaSilencio& r) {
    if (r.mirarOtraVezEn > 0) {
        return "O";
    }
    return r.escaneo ? (r.partido ? "E/ " : "E ") + r.codigo.toStdString() : r.soltar ? "S" : "-";
}

// Every row through the rule alone: each key's facts as the program takes them from its event, with its window, its
// control and whether a digit changes that control at once (the numbers).
TEST(TablasDeEscaneo, LaReglaDaLoQueDicenLasTablas) {
    for (const Caso& caso : casos()) {
        SCOPED_TRACE(caso.nombre);
        DetectorEscaneo regla;
        quint64 ahora = 1'000'000;
        for (std::size_t i = 0; i < caso.pasos.size(); ++i) {
            SCOPED_TRACE(i);
            const Paso& paso = caso.pasos[i];
            std::string dicho = "-";
            if (paso.tipo == Tipo::silencio) {
                dicho = escrito(regla.silencio());
            } else if (paso.tipo == Tipo::ocupado) {
                dicho = escrito(regla.silencio(paso.pausa));
            } else if (paso.tipo == Tipo::cierraA) {
                if (regla.ventana() == 1) {
                    regla.ventanaCerrada();
                }
            } else {
                ahora += paso.pausa;
                const TeclaQt t = teclaQt(paso);
                QKeyEvent evento(QEvent::KeyPress, t.k, t.modificadores, t.texto, t.repetida);
                evento.setTimestamp(ahora);
                TeclaEscaneo hechos = teclaEscaneo(evento);
                const int donde = static_cast<int>(paso.donde);
                hechos.ventana = 1 + donde / kControles;
                hechos.control = 1 + donde;
                hechos.actuaConDigito = donde % kControles == 0;
                hechos.boton = esBoton(paso.donde);
                if (paso.tipo == Tipo::tapada) {
                    regla.tapada(hechos);
                } else {
                    dicho = escrito(regla.tecla(hechos));
                }
            }
            EXPECT_EQ(dicho, paso.espera);
        }
    }
}

// Every row through the program's filter, on real widgets: each key is sent as the window system sends it, to the
// control that has the keyboard, and what reaches each control, the message each window shows and what each search
// looks for tell what became of it.
TEST(TablasDeEscaneo, ElFiltroDelProgramaHaceLoQueDicenLasTablas) {
    instalarFiltroCampos();
    TeclasConTiempo teclas;
    for (const Caso& caso : casos()) {
        SCOPED_TRACE(caso.nombre);
        bool tapada = false;
        for (const Paso& p : caso.pasos) {
            tapada = tapada || p.tipo == Tipo::tapada;
        }
        Banco banco(tapada);
        // Long after the row before.
        teclas.ahora += 10'000;
        for (std::size_t i = 0; i < caso.pasos.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(banco.dar(caso.pasos[i], teclas), caso.pasos[i].espera);
        }
    }
}

} // namespace escaneo_en_tablas
