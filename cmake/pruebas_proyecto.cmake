# Checks of the whole tree that run with the suite: formatting and the layers between folders.
add_test(NAME Proyecto.Formato COMMAND ${PROJECT_SOURCE_DIR}/scripts/comprobar-formato.sh)
add_test(NAME Proyecto.Capas COMMAND ${PROJECT_SOURCE_DIR}/scripts/comprobar-capas.sh ${PROJECT_SOURCE_DIR})
add_test(NAME Proyecto.CapasDetectaIncludesProhibidos COMMAND ${PROJECT_SOURCE_DIR}/scripts/prueba-capas.sh)

# Windows-only files are compiled by MinGW-w64 as a test: pos_compilar_para_windows(<name> <include dir> <files>...)
find_program(POS_MINGW x86_64-w64-mingw32-g++ REQUIRED)
function(pos_compilar_para_windows nombre incluir)
    add_test(NAME Windows.${nombre}
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/compilar-windows.sh ${incluir} ${ARGN}
             WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()
