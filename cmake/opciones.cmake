# One INTERFACE target carries the settings every target of the project compiles with.
add_library(pos_opciones INTERFACE)
target_compile_features(pos_opciones INTERFACE cxx_std_20)
target_compile_options(pos_opciones INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough)
# GCC looks for null dereferences only along the paths its optimiser isolates (-O1 and up), and in the optimised build
# it takes every guarded pointer that is tested and then used (a QPointer, a QWeakPointer: Qt's inline code reads the
# pointer anew at each use) for one that may be null: hundreds of false alarms in Qt's headers, and a few in the
# standard library's. So no GCC build of ours checks it: the optimised build does not ask for the warning, and the
# debug build, which asks, is not optimised, where GCC never raises it. The flag there serves Clang, whose front end
# warns of a plain null dereference at any level; with GCC, a real one is caught as it happens by the debug build's
# sanitizers, which the tests run under.
target_compile_options(pos_opciones INTERFACE $<$<CONFIG:Debug>:-Wnull-dereference>)
# GCC 12's optimiser (-O3) also sees an overlapping copy in libstdc++'s inline code where a literal is put before a
# temporary std::string ("P" + std::to_string(i)): a false alarm of that version.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(pos_opciones INTERFACE $<$<NOT:$<CONFIG:Debug>>:-Wno-restrict>)
endif()
# Every Spanish text is given an explicit encoding (QStringLiteral, u""_s, QString::fromUtf8).
target_compile_definitions(pos_opciones INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_DISABLE_DEPRECATED_BEFORE=0x060400)
set(CMAKE_CXX_EXTENSIONS OFF)

# Line tables are all a sanitizer report or a debugger's backtrace needs; full debug information made every object
# and the test library several times larger and slower to write, link and load.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_CXX_FLAGS_DEBUG "${CMAKE_CXX_FLAGS_DEBUG}")
endif()

# LLVM's linker, when the compiler can use it, links the large test library and the programs in a fraction of the
# time GNU ld takes.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld POS_LLD)
if(POS_LLD AND NOT WIN32)
    add_link_options(-fuse-ld=lld)
endif()

# The debug build (the one the tests run on) carries AddressSanitizer and UBSan; any report stops the test.
option(POS_SANITIZADORES "Compila con AddressSanitizer y UndefinedBehaviorSanitizer" OFF)
if(POS_SANITIZADORES)
    target_compile_options(pos_opciones INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(pos_opciones INTERFACE -fsanitize=address,undefined)
    # Its programs (the tests, and the programs they start) are not position independent: the checks' data holds
    # millions of addresses, which a position independent program rewrites page by page at every start, and ctest
    # starts a program for each group of tests. The optimised build, the one shipped, keeps them position independent.
    if(NOT WIN32)
        add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
    endif()
endif()

# Unity builds: a target compiles its files in batches, so the headers every file includes are parsed, and their
# inline code compiled, once per batch instead of once per file. -DCMAKE_UNITY_BUILD=OFF builds file by file. The
# files of a target share most of their templates (Qt, GoogleTest, JSON, the services' calls): batches of up to 24
# files compile a test program in about a quarter less time than batches of 8, and there are still more batches
# than cores to keep busy.
if(NOT DEFINED CMAKE_UNITY_BUILD)
    set(CMAKE_UNITY_BUILD ON)
endif()
set(CMAKE_UNITY_BUILD_BATCH_SIZE 24)
# In a batch a source file is included by another, and GCC then warns about each class of it that holds a type of
# its unnamed namespace, as it would for a header: meaningless for a batch.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(pos_opciones INTERFACE -Wno-subobject-linkage)
endif()

# Precompiled headers: the library headers most files include, parsed once for a group of targets that compile with
# the same flags (one target builds them, the others reuse them). -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON turns them off.
set(POS_PCH_NUCLEO
    <QByteArray> <QDateTime> <QDir> <QFile> <QHash> <QList> <QRegularExpression> <QSet> <QString> <QStringList>
    <nlohmann/json.hpp> <algorithm> <chrono> <functional> <map> <memory> <optional> <vector>)
set(POS_PCH_APP ${POS_PCH_NUCLEO}
    <QAbstractButton> <QApplication> <QComboBox> <QDialog> <QDialogButtonBox> <QFuture> <QHBoxLayout> <QKeyEvent>
    <QLabel> <QLineEdit> <QListWidget> <QPainter> <QPointer> <QPushButton> <QScrollArea> <QScrollBar>
    <QStackedWidget> <QTimer> <QToolButton> <QVBoxLayout> <QWidget>)
set(POS_PCH_PRUEBAS ${POS_PCH_NUCLEO} <QTemporaryDir> <gtest/gtest.h>)
set(POS_PCH_PRUEBAS_APP ${POS_PCH_APP} <QSignalSpy> <QTemporaryDir> <QTest> <gtest/gtest.h>)

# Static libraries as thin archives: they list their objects instead of copying them, so the build folder does not
# hold every object twice.
if(NOT WIN32)
    set(CMAKE_CXX_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_CXX_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
endif()
