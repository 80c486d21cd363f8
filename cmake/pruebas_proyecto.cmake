# Checks of the whole tree that run with the suite: formatting, the layers between folders, column lines.
add_test(NAME Proyecto.Formato COMMAND ${PROJECT_SOURCE_DIR}/scripts/comprobar-formato.sh)
add_test(NAME Proyecto.Capas COMMAND ${PROJECT_SOURCE_DIR}/scripts/comprobar-capas.sh ${PROJECT_SOURCE_DIR})
add_test(NAME Proyecto.CapasDetectaIncludesProhibidos COMMAND ${PROJECT_SOURCE_DIR}/scripts/prueba-capas.sh)

# Column lines that could be misread must not compile: scripts/prueba-columnas.sh compiles
# pos_core/test/db/columnas_mal.cpp (part of no target) with pos_core's own flags, written here at generation time.
set(pos_banderas_columnas ${PROJECT_BINARY_DIR}/columnas_mal.banderas)
file(GENERATE OUTPUT ${pos_banderas_columnas} CONTENT
"-std=c++20
-fPIC
\"-I$<JOIN:$<TARGET_PROPERTY:pos_core,INCLUDE_DIRECTORIES>,\"
\"-I>\"
\"-D$<JOIN:$<TARGET_PROPERTY:pos_core,COMPILE_DEFINITIONS>,\"
\"-D>\"
")
add_test(NAME Proyecto.ColumnasMalDeclaradas
         COMMAND ${PROJECT_SOURCE_DIR}/scripts/prueba-columnas.sh ${CMAKE_CXX_COMPILER} ${pos_banderas_columnas}
                 ${PROJECT_SOURCE_DIR}/pos_core/test/db/columnas_mal.cpp)

# Windows-only files are compiled by MinGW-w64 as a test: pos_compilar_para_windows(<name> <include dir> <files>...)
find_program(POS_MINGW x86_64-w64-mingw32-g++ REQUIRED)
function(pos_compilar_para_windows nombre incluir)
    add_test(NAME Windows.${nombre}
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/compilar-windows.sh ${incluir} ${ARGN}
             WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# The converter that builds the base catalogue's source CSV from an Open Food Facts export, on a fixture of its own.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME Proyecto.ConvertidorOpenFoodFacts
         COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/prueba_off_a_catalogo.py)
