# One INTERFACE target carries the settings every target of the project compiles with.
add_library(pos_opciones INTERFACE)
target_compile_features(pos_opciones INTERFACE cxx_std_20)
target_compile_options(pos_opciones INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
    -Wnull-dereference -Wimplicit-fallthrough)
target_compile_definitions(pos_opciones INTERFACE
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_DISABLE_DEPRECATED_BEFORE=0x060400)
set(CMAKE_CXX_EXTENSIONS OFF)
