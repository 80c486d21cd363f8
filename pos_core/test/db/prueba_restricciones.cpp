/*
 * Checks the limits on the data, table by table: text lengths, boolean columns, foreign keys, the
 * unique sale number and the default values. Generic loops walk the descriptors of all tables, try
 * a valid and an invalid row, and collect what each descriptor declares. The collected set is then
 * compared with the lists written out here, so a column added on one side alone fails. Lengths are
 * refused by the table object before SQLite is reached, while the other limits are enforced by
 * SQLite and are recognised by its extended result code.
 */
#include "filas_prueba.h"
#include "prueba_base.h"

#include <sqlite3.h>

#include <set>

using namespace pos::db;
using prueba::s;
using namespace Qt::StringLiterals;

namespace {

// Every length-limited text column, as "column=limit"; 36 is an id column of exactly 36 characters.
const std::map<QString, QString> kLargos = {
    {u"grupos_variantes"_s, u"id=36 nombre=200"_s},
    {u"productos"_s,
     u"id=36 codigo_barras=64 plu=8 grupo_id=36 nombre=200 unidad=16 tasa_iva=8 categoria=60 registro_sanitario=30 "_s
     u"ganancia_en=8"_s},
    {u"kit_componentes"_s, u"id=36 kit_id=36 componente_id=36"_s},
    {u"promociones"_s, u"id=36 nombre=100 tipo=16 dias_semana=13"_s},
    {u"promocion_productos"_s, u"id=36 promocion_id=36 producto_id=36 grupo_id=36"_s},
    {u"proveedores"_s, u"id=36 nombre=200 rfc=13 telefono=32 contacto=100"_s},
    {u"clientes"_s, u"id=36 nombre=200 tipo=8 telefono=32 correo=120 rfc=13 razon_social=254 regimen_fiscal=3 "_s
                    u"codigo_postal=5 uso_cfdi=4"_s},
    {u"lotes"_s, u"id=36 producto_id=36 codigo=64"_s},
    {u"usuarios"_s, u"id=36 nombre=100 pin_hash=200 rol=16"_s},
    {u"turnos"_s, u"id=36 dispositivo_id=36 usuario_id=36 estado=16 cerrado_por=36"_s},
    {u"ventas"_s, u"id=36 dispositivo_id=36 turno_id=36 usuario_id=36 cliente_id=36 serie=8 receta_medico=150 "_s
                  u"receta_cedula=20 receta_especialidad=80 receta_paciente=150 estado=16 cancelada_por=36 "_s
                  u"motivo_cancelacion=200"_s},
    {u"venta_lineas"_s, u"id=36 venta_id=36 producto_id=36 lote_id=36 promocion_id=36 descripcion=120"_s},
    {u"pagos"_s, u"id=36 venta_id=36 forma=16 referencia=64"_s},
    {u"compras"_s,
     u"id=36 dispositivo_id=36 usuario_id=36 proveedor_id=36 folio_proveedor=64 forma_pago=16 estado=16 "_s
     u"cancelada_por=36 motivo_cancelacion=200"_s},
    {u"compra_lineas"_s, u"id=36 compra_id=36 producto_id=36 lote_id=36"_s},
    {u"pagos_proveedor"_s, u"id=36 compra_id=36 forma=16 usuario_id=36"_s},
    {u"abonos_cliente"_s, u"id=36 cliente_id=36 dispositivo_id=36 turno_id=36 usuario_id=36 serie=8 forma=16"_s},
    {u"movimientos"_s,
     u"id=36 producto_id=36 lote_id=36 tipo=16 documento_tipo=16 documento_id=36 dispositivo_id=36"_s},
    {u"movimientos_caja"_s, u"id=36 turno_id=36 tipo=16 motivo=200 usuario_id=36"_s},
    {u"bitacora"_s, u"id=36 dispositivo_id=36 usuario_id=36 accion=32 referencia_id=36"_s},
    {u"existencias"_s, u"id=36 producto_id=36 lote_id=36"_s},
    {u"folios"_s, u"documento=16 serie=8"_s},
    {u"bandeja_salida"_s, u"id=36 tabla=32 registro_id=36 tienda=32"_s},
    {u"configuracion"_s, u"clave=64"_s},
    {u"catalogo_base"_s, u"codigo=14 nombre=150 marca=60 contenido=30 categoria=40 iva_sugerido=8 imagen=120"_s},
    {u"fotos_producto"_s, u"producto_id=36"_s},
    {u"registros_ajenos"_s, u"registro_id=36 tienda=32"_s},
};

// The 18 foreign keys: table.column -> referred table.
const std::map<QString, QString> kReferencias = {
    {u"productos.grupo_id"_s, u"grupos_variantes"_s},
    {u"kit_componentes.kit_id"_s, u"productos"_s},
    {u"kit_componentes.componente_id"_s, u"productos"_s},
    {u"promocion_productos.promocion_id"_s, u"promociones"_s},
    {u"lotes.producto_id"_s, u"productos"_s},
    {u"ventas.turno_id"_s, u"turnos"_s},
    {u"venta_lineas.venta_id"_s, u"ventas"_s},
    {u"venta_lineas.producto_id"_s, u"productos"_s},
    {u"pagos.venta_id"_s, u"ventas"_s},
    {u"compras.proveedor_id"_s, u"proveedores"_s},
    {u"compra_lineas.compra_id"_s, u"compras"_s},
    {u"compra_lineas.producto_id"_s, u"productos"_s},
    {u"pagos_proveedor.compra_id"_s, u"compras"_s},
    {u"abonos_cliente.cliente_id"_s, u"clientes"_s},
    {u"abonos_cliente.turno_id"_s, u"turnos"_s},
    {u"movimientos.producto_id"_s, u"productos"_s},
    {u"movimientos_caja.turno_id"_s, u"turnos"_s},
    {u"existencias.producto_id"_s, u"productos"_s},
};

// Written as table.column, the form nombreCompleto gives. A new boolean column has to be entered
// here, or the comparison at the end of its test fails.
const std::set<QString> kBooleanos = {
    u"productos.maneja_lotes"_s,    u"productos.es_kit"_s,          u"productos.precio_libre"_s,
    u"productos.sin_inventario"_s,  u"productos.requiere_receta"_s, u"productos.antibiotico"_s,
    u"productos.lleva_adicional"_s, u"productos.activo"_s,          u"promociones.activo"_s,
    u"proveedores.activo"_s,        u"clientes.activo"_s,           u"usuarios.activo"_s,
    u"pagos_proveedor.de_caja"_s,   u"movimientos.revisar"_s};

// What a row inserted with only its required columns holds in each column that has a default.
const std::map<QString, ValorSql> kDefectos = {
    {u"productos.unidad"_s, u"pieza"_s},
    {u"productos.costo"_s, 0},
    {u"productos.tasa_iva"_s, u"16"_s},
    {u"productos.tasa_ieps_pb"_s, 0},
    {u"productos.maneja_lotes"_s, 0},
    {u"productos.stock_minimo"_s, 0},
    {u"productos.es_kit"_s, 0},
    {u"productos.precio_libre"_s, 0},
    {u"productos.sin_inventario"_s, 0},
    {u"productos.requiere_receta"_s, 0},
    {u"productos.antibiotico"_s, 0},
    {u"productos.lleva_adicional"_s, 0},
    {u"productos.ganancia_en"_s, u"pct"_s},
    {u"productos.activo"_s, 1},
    {u"promociones.n"_s, 0},
    {u"promociones.m"_s, 0},
    {u"promociones.porcentaje_pb"_s, 0},
    {u"promociones.cantidad_minima"_s, 0},
    {u"promociones.precio"_s, 0},
    {u"promociones.activo"_s, 1},
    {u"proveedores.dias_credito"_s, 0},
    {u"proveedores.activo"_s, 1},
    {u"clientes.tipo"_s, u"persona"_s},
    {u"clientes.limite_credito"_s, 0},
    {u"clientes.saldo"_s, 0},
    {u"clientes.dias_credito"_s, 30},
    {u"clientes.activo"_s, 1},
    {u"usuarios.activo"_s, 1},
    {u"turnos.estado"_s, u"abierto"_s},
    {u"ventas.descuento"_s, 0},
    {u"ventas.adicional"_s, 0},
    {u"ventas.estado"_s, u"pagada"_s},
    {u"venta_lineas.costo"_s, 0},
    {u"venta_lineas.descuento_promocion"_s, 0},
    {u"venta_lineas.descuento"_s, 0},
    {u"venta_lineas.adicional"_s, 0},
    {u"pagos.cambio"_s, 0},
    {u"compras.estado"_s, u"recibida"_s},
    {u"pagos_proveedor.de_caja"_s, 0},
    {u"abonos_cliente.cambio"_s, 0},
    {u"movimientos.revisar"_s, 0},
    {u"folios.ultimo"_s, 0},
};

QString nombreCompleto(const DescriptorTabla& t, const Columna& c) {
    return QString::fromUtf8(t.nombre) + QLatin1Char('.') + QString::fromUtf8(c.sql);
}

class Restricciones : public BaseTemporal {
protected:
    void SetUp() override {
        BaseTemporal::SetUp();
        // Valid rows need existing parents for their foreign keys; the seed passed along goes on
        // being raised by each test so that its rows differ from one another.
        m_padres = prueba::sembrarPadres(db(), m_semilla);
    }

    // A table name cannot be a bound parameter, so it is placed in the text, within quotes.
    qint64 contar(const char* tabla) {
        return db()
            .seleccionarUna(QStringLiteral("SELECT COUNT(*) AS n FROM \"%1\"").arg(QString::fromUtf8(tabla)))
            .entero(QStringLiteral("n"));
    }

    // Runs f and gives SQLite's extended result code of its failure, 0 when it did not fail.
    template <class F> int codigoDeFallo(F&& f) {
        try {
            f();
        } catch (const pos::ErrorBaseDatos& e) {
            // The extended code tells a CHECK from a UNIQUE or FOREIGN KEY failure, where the
            // plain one would only say that some constraint failed. Other exception types are not
            // caught here and fail the test.
            return e.codigo();
        }
        return 0;
    }

    prueba::Padres m_padres;
    int m_semilla = 0;
};

} // namespace

TEST_F(Restricciones, CadaColumnaConLargoAceptaSuLimiteYRechazaUnoMasConLaLineaExacta) {
    std::map<QString, QString> declarados;
    prueba::paraCadaTabla([&]<class D>() {
        const auto& d = D::descriptor();
        QStringList largos;
        for (size_t i = 0; i < d.columnas.size(); ++i) {
            const Columna& c = d.columnas[i];
            // A maximum of 0 means that the column has no limit; such a column may not declare a
            // minimum either, and it is left out of the list.
            if (c.largoMaximo == 0) {
                EXPECT_EQ(c.largoMinimo, 0) << d.nombre << "." << c.sql;
                continue;
            }
            // Builds the same text as in kLargos, in column order: grupos_variantes gives "id=36
            // nombre=200".
            largos << QStringLiteral("%1=%2").arg(QString::fromUtf8(c.sql)).arg(c.largoMaximo);
            // Only the id columns have a minimum, equal to their maximum.
            EXPECT_EQ(c.largoMinimo, c.largoMaximo == 36 ? 36 : 0) << d.nombre << "." << c.sql;
            // A table without a partial type cannot be written through its table object, so only
            // its declared limits are compared.
            if constexpr (prueba::tieneParcial<D>) {
                const int limite = c.largoMaximo;
                const int col = static_cast<int>(i);
                // An id at its length must still name its parent when it is a foreign key.
                auto p = prueba::parcialValido<D>(m_padres, ++m_semilla);
                // A run of 36 letters would have the right length but name no parent, and the
                // foreign key would refuse it. Other columns take a text filled to the limit, such
                // as 200 letters for a name.
                prueba::asignarColumna(p, col,
                                       limite == 36 ? prueba::valorValido(c, m_padres, 0)
                                                    : ValorSql(QString(limite, QLatin1Char('a'))));
                EXPECT_NO_THROW(db().tabla<D>().insertar(p)) << d.nombre << "." << c.sql;

                // Counted after the accepted row, so the later comparison concerns only the
                // refused ones.
                const qint64 antes = contar(d.nombre);
                // An id column is tried with 37 and with 35 characters; a column with a limit of
                // 200 and no minimum is tried only with 201.
                std::vector<std::pair<int, QString>> malos{
                    {limite + 1, QStringLiteral("Must at most be %1 characters long.")}};
                if (c.largoMinimo > 0) {
                    malos.push_back({c.largoMinimo - 1, QStringLiteral("Must at least be %1 characters long.")});
                }
                for (const auto& [largo, texto] : malos) {
                    auto malo = prueba::parcialValido<D>(m_padres, ++m_semilla);
                    // The made-up text names no parent either, but the length is checked first, so
                    // the error is ErrorDatosInvalidos and not one from the database.
                    prueba::asignarColumna(malo, col, ValorSql(QString(largo, QLatin1Char('a'))));
                    try {
                        db().tabla<D>().insertar(malo);
                        ADD_FAILURE() << d.nombre << "." << c.sql << " aceptó " << largo << " caracteres";
                    } catch (const pos::ErrorDatosInvalidos& e) {
                        // The line names the column by its field name, not by its SQL name, and
                        // quotes the limit, not the length tried: 201 letters against 200 say "at
                        // most be 200", and 35 against 36 say "at least be 36".
                        const QString linea =
                            QStringLiteral("\n• ") + QString::fromUtf8(c.campo) + QStringLiteral(": ") +
                            texto.arg(largo == limite + 1 ? limite : c.largoMinimo) + QLatin1Char('\n');
                        // Only the end is compared, because the message begins with the whole
                        // rejected row, which differs for each table. The leading line break makes
                        // the bullet a complete line.
                        EXPECT_TRUE(e.mensaje().endsWith(linea)) << s(e.mensaje());
                    }
                }
                EXPECT_EQ(contar(d.nombre), antes);
            }
        }
        declarados[QString::fromUtf8(d.nombre)] = largos.join(QLatin1Char(' '));
    });
    // Equality of the maps works in both directions: a limit changed, added or lost in any table
    // shows up, as does a table missing from the list.
    EXPECT_EQ(declarados, kLargos);
}

TEST_F(Restricciones, LosBooleanosSoloAdmitenCeroYUno) {
    std::set<QString> declarados;
    prueba::paraCadaTabla([&]<class D>() {
        const auto& d = D::descriptor();
        for (const auto& c : d.columnas) {
            if (c.tipo != TipoColumna::booleano) {
                continue;
            }
            declarados.insert(nombreCompleto(d, c));
            if constexpr (prueba::tieneParcial<D>) {
                const auto p = prueba::parcialValido<D>(m_padres, ++m_semilla);
                const qint64 rowid = db().tabla<D>().insertar(p);
                // A raw UPDATE goes past the table object, so it is the CHECK stored in the file
                // that has to answer.
                const QString sql = QStringLiteral("UPDATE \"%1\" SET \"%2\" = ? WHERE rowid = ?")
                                        .arg(QString::fromUtf8(d.nombre), QString::fromUtf8(c.sql));
                EXPECT_EQ(codigoDeFallo([&] { db().ejecutar(sql, {1, rowid}); }), 0) << s(nombreCompleto(d, c));
                EXPECT_EQ(codigoDeFallo([&] {
                              // The smallest integer above the permitted pair. The row updated is
                              // the one that has just accepted 1, so only the new value can be the
                              // cause.
                              db().ejecutar(sql, {2, rowid});
                          }),
                          SQLITE_CONSTRAINT_CHECK)
                    << s(nombreCompleto(d, c));
            }
        }
    });
    EXPECT_EQ(declarados, kBooleanos);
}

TEST_F(Restricciones, CadaLlaveForaneaRechazaUnIdSinFila) {
    std::map<QString, QString> declaradas;
    // Two views of the same keys: what the descriptors declare and what SQLite reports for the
    // created file. Comparing both with kReferencias catches a key that is declared but never
    // reached the CREATE TABLE text.
    std::map<QString, QString> enElArchivo;
    prueba::paraCadaTabla([&]<class D>() {
        const auto& d = D::descriptor();
        const QString tabla = QString::fromUtf8(d.nombre);
        for (const auto& f : db().seleccionar(QStringLiteral("SELECT * FROM pragma_foreign_key_list(?)"), {tabla})) {
            // For productos this stores "productos.grupo_id" with the value "grupos_variantes.id".
            enElArchivo[tabla + QLatin1Char('.') + f.texto(QStringLiteral("from"))] =
                f.texto(QStringLiteral("table")) + QLatin1Char('.') + f.texto(QStringLiteral("to"));
        }
        for (size_t i = 0; i < d.columnas.size(); ++i) {
            const Columna& c = d.columnas[i];
            const QString referida = prueba::tablaReferida(c);
            if (referida.isEmpty()) {
                continue;
            }
            declaradas[nombreCompleto(d, c)] = referida;
            if constexpr (prueba::tieneParcial<D>) {
                auto p = prueba::parcialValido<D>(m_padres, ++m_semilla);
                // A fresh id has a valid length and so passes the table object's check; the only
                // thing wrong with the row is that no parent has that id.
                prueba::asignarColumna(p, static_cast<int>(i), ValorSql(prueba::idNuevo()));
                EXPECT_EQ(codigoDeFallo([&] { db().tabla<D>().insertar(p); }), SQLITE_CONSTRAINT_FOREIGNKEY)
                    << s(nombreCompleto(d, c));
            } else {
                // Stock rows are written by raw statements; the key holds for them as well.
                EXPECT_EQ(codigoDeFallo([&] {
                              // The statement names existencias outright, so another table with a
                              // foreign key and no partial type would need a statement of its own
                              // in this branch.
                              db().ejecutar(
                                  QStringLiteral("INSERT INTO existencias (id, producto_id, lote_id, cantidad, "
                                                 "actualizado_en) VALUES (?, ?, NULL, 1000, 'x')"),
                                  {prueba::idNuevo(), prueba::idNuevo()});
                          }),
                          SQLITE_CONSTRAINT_FOREIGNKEY);
            }
        }
    });
    EXPECT_EQ(declaradas, kReferencias);
    std::map<QString, QString> esperadas;
    for (const auto& [columna, tabla] : kReferencias) {
        // The list holds only the referred table; each key points to its id column, so that is
        // added before comparing with SQLite's answer.
        esperadas[columna] = tabla + QStringLiteral(".id");
    }
    EXPECT_EQ(enElArchivo, esperadas);
}

TEST_F(Restricciones, UnaVentaNoRepiteSerieYFolioEnLaMismaCaja) {
    auto venta = prueba::parcialValido<VentasTable>(m_padres, ++m_semilla);
    venta.dispositivoId = prueba::idNuevo();
    venta.serie = QStringLiteral("A");
    venta.folio = qint64{7};
    db().ventas().insertar(venta);

    auto repetida = venta;
    // A new id leaves the till, series and folio as the only repeated values; with the old one the
    // primary key would refuse the row and the code would be a different one.
    repetida.id = prueba::idNuevo();
    EXPECT_EQ(codigoDeFallo([&] { db().ventas().insertar(repetida); }), SQLITE_CONSTRAINT_UNIQUE);

    // Keeps the id of the refused row, which is free because that insert stored nothing.
    auto otraCaja = repetida;
    otraCaja.dispositivoId = prueba::idNuevo();
    EXPECT_NO_THROW(db().ventas().insertar(otraCaja));
    auto otraSerie = repetida;
    // This copy needs another id, since the sale of the other till has now taken the one in
    // repetida. It keeps the first sale's till and folio, so the series alone makes it acceptable.
    otraSerie.id = prueba::idNuevo();
    otraSerie.serie = QStringLiteral("B");
    EXPECT_NO_THROW(db().ventas().insertar(otraSerie));
    // The seeded parent sale and the three accepted here.
    EXPECT_EQ(db().ventas().contar(VentasTable::c::id), 4);
}

TEST_F(Restricciones, UnaFilaConSoloLoRequeridoTomaLosValoresPorDefecto) {
    std::set<QString> conDefecto;
    prueba::paraCadaTabla([&]<class D>() {
        const auto& d = D::descriptor();
        for (const auto& c : d.columnas) {
            // Gathers the columns that declare a default, for all tables, including those without
            // a partial type.
            if (c.defecto) {
                conDefecto.insert(nombreCompleto(d, c));
            }
        }
        if constexpr (prueba::tieneParcial<D>) {
            // The last argument asks for a row with only its required columns, so the others are
            // left for SQLite to fill.
            const auto p = prueba::parcialValido<D>(m_padres, ++m_semilla, true);
            const qint64 rowid = db().tabla<D>().insertar(p);
            // Read by raw SQL to see the stored values themselves, before any conversion to a row
            // type.
            const auto fila = db().seleccionarUna(
                QStringLiteral("SELECT * FROM \"%1\" WHERE rowid = ?").arg(QString::fromUtf8(d.nombre)), {rowid});
            for (const auto& c : d.columnas) {
                const QString nombre = nombreCompleto(d, c);
                const ValorSql& v = fila.valor(QString::fromUtf8(c.sql));
                // Three cases: a column with a default must hold it, an optional one without a
                // default must be NULL, and a required one is not compared because its value came
                // from the test row. For example, clientes.dias_credito must hold 30.
                if (const auto it = kDefectos.find(nombre); it != kDefectos.end()) {
                    EXPECT_EQ(v, it->second) << s(nombre);
                } else if (!c.requerida()) {
                    EXPECT_TRUE(v.esNulo()) << s(nombre);
                }
            }
            // The stored row reads back through the table object.
            EXPECT_NO_THROW(db().tabla<D>().lista());
        }
    });
    std::set<QString> esperados;
    for (const auto& [columna, valor] : kDefectos) {
        esperados.insert(columna);
    }
    // Without this, a default missing from kDefectos could go unnoticed, or an entry there could
    // name a column that no longer has one.
    EXPECT_EQ(conDefecto, esperados);
}

TEST_F(Restricciones, LaTablaDeExistenciasSoloSeLee) {
    // No partial-row type: the table object offers reads, and its write check never reports a missing column.
    static_assert(!prueba::tieneParcial<ExistenciasTable>);
    // Written by raw SQL because the table object offers no insert for it. The negative amount
    // shows that stock below zero is stored and read back unchanged.
    db().ejecutar(QStringLiteral("INSERT INTO existencias (id, producto_id, lote_id, cantidad, actualizado_en) VALUES "
                                 "(?, ?, NULL, -2000, '2025-01-01T00:00:00.000Z')"),
                  {prueba::idNuevo(), m_padres.at(QStringLiteral("productos"))});
    const auto filas = db().existencias().lista();
    ASSERT_EQ(filas.size(), 1u);
    // The amount comes back as the same integer and the NULL lot as nullopt, so the row type keeps
    // the sign and the absence.
    EXPECT_EQ(filas[0].cantidad, -2000);
    EXPECT_EQ(filas[0].loteId, std::nullopt);
    EXPECT_TRUE(TablaBd<ExistenciasTable>::validar(filas[0], true).isEmpty());
    auto largo = filas[0];
    // One character more than the 36 of a valid id makes 37, which breaks the maximum alone and
    // gives a single line.
    largo.id += QLatin1Char('x');
    EXPECT_EQ(TablaBd<ExistenciasTable>::validar(largo, true),
              QStringList{QStringLiteral("• id: Must at most be 36 characters long.")});
}
