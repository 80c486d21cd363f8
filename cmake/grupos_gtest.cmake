# Run after a test program is linked: lists its GoogleTest tests and writes a ctest file that runs them in groups,
# one process per group. A group is a test suite, or a part of at most GRUPO tests of a larger one, named
# "<PREFIJO>.Suite" or "<PREFIJO>.Suite (k/n)" (suites of different programs may share a name). Starting a test
# program (the sanitizers, Qt, the first page faults of a fresh process) costs more than most tests, and ctest would
# start one per test.
#
#   cmake -D PROGRAMA=<program> -D PREFIJO=<name> -D SALIDA=<file> -D LISTA=<variable> [-D FILTRO=<gtest filter>]
#         [-D GRUPO=<n>] -P grupos_gtest.cmake
#
# The file defines the tests and sets LISTA to their names, for the properties set after it.
if(NOT DEFINED GRUPO)
    set(GRUPO 10)
endif()
set(argumentos --gtest_list_tests)
if(FILTRO)
    list(APPEND argumentos "--gtest_filter=${FILTRO}")
endif()
execute_process(COMMAND ${PROGRAMA} ${argumentos} OUTPUT_VARIABLE listado ERROR_VARIABLE errores
                RESULT_VARIABLE resultado TIMEOUT 60)
if(NOT resultado EQUAL 0)
    message(FATAL_ERROR "${PROGRAMA} no pudo listar sus pruebas (${resultado}):\n${listado}\n${errores}")
endif()

# Suites in the order the program runs them, with their tests.
set(suites)
string(REPLACE ";" "\\;" listado "${listado}")
string(REPLACE "\n" ";" lineas "${listado}")
foreach(linea IN LISTS lineas)
    # A value printed after a parameterised name ("  # GetParam() = …") is not part of it.
    string(REGEX REPLACE "  #.*" "" linea "${linea}")
    if(linea MATCHES "^([^ ].*)\\.$")
        set(suite "${CMAKE_MATCH_1}")
        string(MAKE_C_IDENTIFIER "${suite}" clave)
        list(APPEND suites "${suite}")
        set(pruebas_${clave})
    elseif(linea MATCHES "^  (.+)$")
        list(APPEND pruebas_${clave} "${CMAKE_MATCH_1}")
    endif()
endforeach()

set(contenido "")
set(nombres)
foreach(suite IN LISTS suites)
    string(MAKE_C_IDENTIFIER "${suite}" clave)
    list(LENGTH pruebas_${clave} cuantas)
    math(EXPR partes "(${cuantas} + ${GRUPO} - 1) / ${GRUPO}")
    # The parts share the suite's tests evenly, in the program's order.
    math(EXPR porParte "(${cuantas} + ${partes} - 1) / ${partes}")
    set(parte 0)
    set(patrones)
    set(vistas 0)
    foreach(prueba IN LISTS pruebas_${clave})
        # "-" would start the filter's negative half: "?" matches it as any one character.
        string(REPLACE "-" "?" patron "${suite}.${prueba}")
        list(APPEND patrones "${patron}")
        math(EXPR vistas "${vistas} + 1")
        list(LENGTH patrones llevadas)
        if(llevadas EQUAL porParte OR vistas EQUAL cuantas)
            math(EXPR parte "${parte} + 1")
            if(partes EQUAL 1)
                set(nombre "${PREFIJO}.${suite}")
            else()
                set(nombre "${PREFIJO}.${suite} (${parte}/${partes})")
            endif()
            string(JOIN ":" filtro ${patrones})
            string(APPEND contenido
                   "add_test([==[${nombre}]==] [==[${PROGRAMA}]==] [==[--gtest_filter=${filtro}]==])\n")
            list(APPEND nombres "${nombre}")
            set(patrones)
        endif()
    endforeach()
endforeach()
string(APPEND contenido "set(${LISTA} [==[${nombres}]==])\n")
file(WRITE ${SALIDA} "${contenido}")
