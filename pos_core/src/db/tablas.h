#pragma once

// Every table of the till's database: each family's declarations, and the list of tables in creation order.
#include "db/lista_tablas.h"
#include "db/tablas_bandeja.h"
#include "db/tablas_catalogo.h"
#include "db/tablas_catalogo_base.h"
#include "db/tablas_clientes.h"
#include "db/tablas_compras.h"
#include "db/tablas_configuracion.h"
#include "db/tablas_inventario.h"
#include "db/tablas_promociones.h"
#include "db/tablas_usuarios.h"
#include "db/tablas_ventas.h"
