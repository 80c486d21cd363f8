#include "dominio/codigos_tienda.h"
#include "dominio/impuestos.h"
#include "dominio/sesion.h"

#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

using namespace pos;
using namespace Qt::StringLiterals;

namespace {

// What a list of choices filled from the declaration shows: "code=label" of each labelled value, in order.
template <class E> QStringList eleccion() {
    QStringList r;
    for (E v : todos<E>()) {
        // Without this test an unlabelled value would still yield text, because `etiqueta` falls
        // back to the code: "inicio_sesion=inicio_sesion" would join the list.
        if (tieneEtiqueta(v)) {
            r << codigo(v) + u'=' + etiqueta(v);
        }
    }
    return r;
}

// Every code is distinct and reads back as its own value.
template <class E> void codigosReversibles(const char* nombre) {
    // The same assertions run for each enum, so the trace is what tells which one failed.
    SCOPED_TRACE(nombre);
    QSet<QString> vistos;
    for (E v : todos<E>()) {
        const QString c = codigo(v);
        EXPECT_FALSE(c.isEmpty());
        // Must come before the insert, or each code would find itself and count as a duplicate.
        EXPECT_FALSE(vistos.contains(c)) << c.toStdString();
        vistos.insert(c);
        EXPECT_EQ(desdeCodigo<E>(c), v) << c.toStdString();
    }
}

// Only what people see carries labels: asking for the label of an internal code does not compile.
static_assert(ConEtiquetas<Rol> && ConEtiquetas<AccionBitacora>);
// `Permiso` therefore cannot go through `eleccion`; it is covered only by the round trip, which
// needs no labels.
static_assert(!ConEtiquetas<Permiso>);

} // namespace

TEST(Codigos, LasListasDeEleccionSalenDeLaDeclaracion) {
    // List equality depends on order, so reordering the declared values fails here just as a
    // changed code or label does.
    EXPECT_EQ(eleccion<Rol>(), (QStringList{u"cajero=Cajero"_s, u"encargado=Encargado"_s, u"dueno=Dueño"_s}));
    EXPECT_EQ(eleccion<TasaIva>(),
              (QStringList{u"16=16 %"_s, u"8=8 % (frontera)"_s, u"0=Tasa 0 %"_s, u"exento=Exento"_s}));
    EXPECT_EQ(eleccion<FormaPago>(), (QStringList{u"efectivo=Efectivo"_s, u"tarjeta=Tarjeta"_s,
                                                  u"transferencia=Transferencia"_s, u"credito=A crédito"_s}));
    EXPECT_EQ(eleccion<FormaPagoCompra>(), (QStringList{u"contado=Contado"_s, u"credito=Crédito"_s}));
    EXPECT_EQ(eleccion<Unidad>(), (QStringList{u"pieza=Pieza"_s, u"kg=Kilo (granel)"_s, u"l=Litro"_s, u"m=Metro"_s}));
    EXPECT_EQ(eleccion<GananciaEn>(), (QStringList{u"pct=%"_s, u"pesos=$"_s}));
    EXPECT_EQ(eleccion<TipoCliente>(), (QStringList{u"persona=Persona"_s, u"empresa=Empresa"_s}));
    EXPECT_EQ(eleccion<TipoPromocion>(),
              (QStringList{u"paquete=Paquete (3×2, 2a a mitad de precio)"_s,
                           u"mayoreo=Mayoreo (precio desde una cantidad)"_s, u"porcentaje=Porcentaje de descuento"_s}));
}

TEST(Codigos, LaBitacoraFiltraSoloLasAccionesConEtiqueta) {
    EXPECT_EQ(eleccion<AccionBitacora>(),
              (QStringList{u"cancelacion=Cancelaciones"_s, u"descuento=Descuentos"_s,
                           u"apertura_cajon=Cajón abierto sin venta"_s, u"retiro_efectivo=Retiros"_s,
                           u"reimpresion=Reimpresiones"_s, u"pin_fallido=PIN fallidos"_s,
                           u"cierre_caja=Cierres de caja"_s, u"limite_credito=Cambios de límite de crédito"_s,
                           u"ajuste_inventario=Ajustes por conteo físico"_s}));
    // The others are listed by their code.
    EXPECT_FALSE(tieneEtiqueta(AccionBitacora::inicioSesion));
    EXPECT_EQ(etiqueta(AccionBitacora::inicioSesion), u"inicio_sesion"_s);
    // Nine of the 16 actions are labelled above, leaving seven without; adding an action means
    // updating this number.
    EXPECT_EQ(todos<AccionBitacora>().size(), 16U);
}

TEST(Codigos, CadaCodigoEsUnicoYVuelveASuValor) {
    codigosReversibles<Rol>("Rol");
    codigosReversibles<Permiso>("Permiso");
    codigosReversibles<TasaIva>("TasaIva");
    codigosReversibles<FormaPago>("FormaPago");
    codigosReversibles<FormaPagoCompra>("FormaPagoCompra");
    codigosReversibles<Unidad>("Unidad");
    codigosReversibles<GananciaEn>("GananciaEn");
    codigosReversibles<TipoCliente>("TipoCliente");
    codigosReversibles<TipoPromocion>("TipoPromocion");
    codigosReversibles<AccionBitacora>("AccionBitacora");
}
