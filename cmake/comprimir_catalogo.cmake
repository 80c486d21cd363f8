# Builds the shipped base-catalogue asset: the source CSV kept in assets/catalogo/ compressed with gzip.
# Usage: cmake -DENTRADA=<csv> -DSALIDA=<csv.gz> -P comprimir_catalogo.cmake
if(NOT ENTRADA OR NOT SALIDA)
    message(FATAL_ERROR "comprimir_catalogo.cmake necesita ENTRADA y SALIDA")
endif()
get_filename_component(carpeta "${SALIDA}" DIRECTORY)
file(MAKE_DIRECTORY "${carpeta}")
file(ARCHIVE_CREATE OUTPUT "${SALIDA}" PATHS "${ENTRADA}" FORMAT raw COMPRESSION GZip)
