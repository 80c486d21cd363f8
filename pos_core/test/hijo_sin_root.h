#pragma once

// Permissions do not bind root, so a test of a refused permission runs its work in a child process that gives its
// privileges up (user and group "nobody" when the tests run as root).

#include <QByteArray>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <sys/wait.h>
#include <unistd.h>

// Runs `hacer` in a forked child that is not root and gives back the text it returned; none when root could not be
// given up. A child that ends otherwise fails the calling test.
inline std::optional<QByteArray> enHijoSinRoot(const std::function<QByteArray()>& hacer) {
    int tubo[2];
    if (pipe(tubo) != 0) {
        ADD_FAILURE() << "no se pudo crear el tubo";
        return QByteArray();
    }
    const pid_t hijo = fork();
    if (hijo < 0) {
        ADD_FAILURE() << "no se pudo crear el proceso";
        return QByteArray();
    }
    if (hijo == 0) {
        close(tubo[0]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(77);
        }
        const QByteArray texto = hacer();
        const bool escrito = write(tubo[1], texto.constData(), static_cast<size_t>(texto.size())) == texto.size();
        _exit(escrito ? 0 : 2);
    }
    close(tubo[1]);
    QByteArray texto;
    char bloque[512];
    for (ssize_t n; (n = read(tubo[0], bloque, sizeof bloque)) > 0;) {
        texto.append(bloque, static_cast<qsizetype>(n));
    }
    close(tubo[0]);
    int estado = 0;
    waitpid(hijo, &estado, 0);
    if (WIFEXITED(estado) && WEXITSTATUS(estado) == 77) {
        return std::nullopt;
    }
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << "el proceso hijo terminó mal";
    return texto;
}
