#include "idioma.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace pos::app {

bool cargarTraduccionesQt() {
    static QTranslator* traductor = nullptr;
    if (traductor) {
        return true;
    }
    auto* nuevo = new QTranslator(QCoreApplication::instance());
    // qtbase holds the widgets' texts (file dialog, line edit menu, dialog buttons).
    if (!nuevo->load(QStringLiteral("qtbase_es"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(nuevo)) {
        delete nuevo;
        return false;
    }
    traductor = nuevo;
    return true;
}

} // namespace pos::app
