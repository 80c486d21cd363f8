# Checks of the whole tree that run with the suite: formatting, the layers between folders, column lines.
add_test(NAME Proyecto.Formato COMMAND ${PROJECT_SOURCE_DIR}/scripts/comprobar-formato.sh)
add_test(NAME Proyecto.Capas COMMAND ${PROJECT_SOURCE_DIR}/scripts/comprobar-capas.sh ${PROJECT_SOURCE_DIR})
add_test(NAME Proyecto.CapasDetectaIncludesProhibidos COMMAND ${PROJECT_SOURCE_DIR}/scripts/prueba-capas.sh)

# Column lines that could be misread must not compile: scripts/prueba-columnas.sh compiles
# pos_core/test/db/columnas_mal.cpp (part of no target) with the flags of the core's db library, written here at
# generation time. So do the layers: scripts/prueba-capas-compiladas.sh compiles one include at a time with the flags
# of a core library and expects a forbidden one to fail. pos_banderas(<library> <file>) writes a library's flags.
function(pos_banderas biblioteca archivo)
    file(GENERATE OUTPUT ${archivo} CONTENT
"-std=c++20
-fPIC
\"-I$<JOIN:$<TARGET_PROPERTY:${biblioteca},INCLUDE_DIRECTORIES>,\"
\"-I>\"
\"-D$<JOIN:$<TARGET_PROPERTY:${biblioteca},COMPILE_DEFINITIONS>,\"
\"-D>\"
")
endfunction()
set(pos_banderas_columnas ${PROJECT_BINARY_DIR}/columnas_mal.banderas)
pos_banderas(pos_db ${pos_banderas_columnas})
add_test(NAME Proyecto.ColumnasMalDeclaradas
         COMMAND ${PROJECT_SOURCE_DIR}/scripts/prueba-columnas.sh ${CMAKE_CXX_COMPILER} ${pos_banderas_columnas}
                 ${PROJECT_SOURCE_DIR}/pos_core/test/db/columnas_mal.cpp)
foreach(parte dominio db servicios)
    pos_banderas(pos_${parte} ${PROJECT_BINARY_DIR}/banderas_capas/${parte}.banderas)
endforeach()
add_test(NAME Proyecto.CapasNoCompilanIncludesProhibidos
         COMMAND ${PROJECT_SOURCE_DIR}/scripts/prueba-capas-compiladas.sh ${CMAKE_CXX_COMPILER}
                 ${PROJECT_BINARY_DIR}/banderas_capas)

# Every test program of the project: "make prueba FILTRO=…" builds them through this target.
add_custom_target(pruebas)

# pos_pruebas_en_grupos(<program> <prefix> <list> [<gtest filter>]): once the program is linked, its GoogleTest tests
# (those the filter keeps) become ctest tests named "<prefix>.<suite>" that run a suite each, or a part of a large
# suite (cmake/grupos_gtest.cmake): one process per group instead of one per test. <list> is the variable that holds
# their names, for the properties set after them.
function(pos_pruebas_en_grupos programa prefijo lista)
    set(grupos ${CMAKE_CURRENT_BINARY_DIR}/${lista}_grupos.cmake)
    add_custom_command(TARGET ${programa} POST_BUILD
                       COMMAND ${CMAKE_COMMAND} -D PROGRAMA=$<TARGET_FILE:${programa}> -D PREFIJO=${prefijo}
                               -D SALIDA=${grupos}
                               -D LISTA=${lista} "-D FILTRO=${ARGN}" -P ${PROJECT_SOURCE_DIR}/cmake/grupos_gtest.cmake
                       VERBATIM)
    set(incluir ${CMAKE_CURRENT_BINARY_DIR}/${lista}_incluir.cmake)
    file(WRITE ${incluir} "if(EXISTS [==[${grupos}]==])
    include([==[${grupos}]==])
else()
    add_test(${programa}_SIN_COMPILAR ${programa}_SIN_COMPILAR)
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${incluir})
endfunction()

# pos_descubrir_pruebas(<program> <area>): the program's tests run in groups, headless and in the shop's time zone,
# labelled with their area ("ctest -L venta"); the target pruebas_<area> builds the programs of the area. The
# properties go on in a script of their own, run after the groups are defined.
function(pos_descubrir_pruebas programa area)
    pos_pruebas_en_grupos(${programa} ${area} pos_pruebas_${programa})
    set(etiqueta ${CMAKE_CURRENT_BINARY_DIR}/etiqueta_${programa}.cmake)
    file(WRITE ${etiqueta} "if(pos_pruebas_${programa})
    set_tests_properties(\${pos_pruebas_${programa}} PROPERTIES LABELS ${area}
                         ENVIRONMENT \"TZ=America/Mexico_City;QT_QPA_PLATFORM=offscreen\")
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${etiqueta})
    if(NOT TARGET pruebas_${area})
        add_custom_target(pruebas_${area})
    endif()
    add_dependencies(pruebas_${area} ${programa})
    add_dependencies(pruebas ${programa})
endfunction()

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

# A choice of groups that matches none fails with its message (make prueba runs through the script); one that
# matches runs them.
add_test(NAME Proyecto.UnaEleccionDePruebasSinGruposFalla
         COMMAND sh -c "! \"$1\" --test-dir \"$2\" -R '^NingunGrupoSeLlamaAsi$' 2>\"$2/sin_grupos.txt\" \
                        && grep -q 'Ningún grupo de pruebas coincide' \"$2/sin_grupos.txt\" \
                        && \"$1\" --test-dir \"$2\" -R '^Proyecto[.]Capas$' >/dev/null" sh
                 ${PROJECT_SOURCE_DIR}/scripts/correr-grupos.sh ${PROJECT_BINARY_DIR})
