# One INTERFACE target carries the settings every target of the project compiles with.
add_library(pos_opciones INTERFACE)
target_compile_features(pos_opciones INTERFACE cxx_std_20)
target_compile_options(pos_opciones INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
    -Wnull-dereference -Wimplicit-fallthrough)
# Every Spanish text is given an explicit encoding (QStringLiteral, u""_s, QString::fromUtf8).
target_compile_definitions(pos_opciones INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_DISABLE_DEPRECATED_BEFORE=0x060400)
set(CMAKE_CXX_EXTENSIONS OFF)

# The debug build (the one the tests run on) carries AddressSanitizer and UBSan; any report stops the test.
option(POS_SANITIZADORES "Compila con AddressSanitizer y UndefinedBehaviorSanitizer" OFF)
if(POS_SANITIZADORES)
    target_compile_options(pos_opciones INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(pos_opciones INTERFACE -fsanitize=address,undefined)
endif()
