#pragma once

#include <QString>

#include <filesystem>
#include <system_error>

// How many descriptors of this process are open on a file: one per SQLite connection to it (Linux only).
inline int descriptoresSobre(const QString& ruta) {
    namespace fs = std::filesystem;
    const fs::path archivo = fs::canonical(fs::path(ruta.toStdString()));
    int n = 0;
    std::error_code ec;
    for (const auto& entrada : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code ec2;
        if (fs::read_symlink(entrada.path(), ec2) == archivo) {
            ++n;
        }
    }
    return n;
}
