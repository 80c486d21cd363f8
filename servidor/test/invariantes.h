#pragma once

#include "servidor_en_prueba.h"

#include <string>
#include <vector>

// "Nothing lost": what the store holds against what its tills hold, counted.
struct Invariantes {
    long long filasComparadas = 0;
    long long faltanEnServidor = 0;     // rows a till holds that the server lacks
    long long distintasDelServidor = 0; // rows a till holds that the server holds otherwise
    long long existenciasRevisadas = 0;
    long long existenciasMal = 0; // stock rows that are not the sum of their movements (or missing)
    long long clientesRevisados = 0;
    long long saldosMal = 0;           // balances that are not the formula
    long long copiasRevisadas = 0;     // catalogue, stock and balance rows compared till by till
    long long copiasDistintas = 0;     // a till's catalogue, stock or balances unlike the server's
    std::vector<std::string> ejemplos; // the first differences, for the failure message

    bool sano() const {
        return faltanEnServidor == 0 && distintasDelServidor == 0 && existenciasMal == 0 && saldosMal == 0 &&
               copiasDistintas == 0;
    }
    std::string resumen() const;
};

// Checks the store's rows against themselves (stock = Σ movements, balances = the formula) and against every till.
Invariantes revisarInvariantes(pos::servidor::Almacen& almacen, qint64 tienda, const std::vector<CajaPrueba*>& cajas);
