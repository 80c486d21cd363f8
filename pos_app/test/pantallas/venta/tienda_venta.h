#pragma once

#include "estado/servicios.h"
#include "pantallas/ayuda_venta.h"

#include "bascula/etiquetas.h"
#include "catalogo/catalogo_base.h"
#include "widgets/campos.h"

#include <QDialog>
#include <QStringList>

// The sale screen of a till with a small base catalogue, and how its tests read and press it.
using namespace pos;
using namespace pos::app;
using namespace Qt::StringLiterals;

namespace {

const QString kCatalogo = u"codigo,nombre,marca,contenido,categoria,iva_sugerido,imagen\n"
                          "7501000000003,Frijoles bayos,La Sierra,560 g,Abarrotes,16,\n"
                          "7501000000010,Coco rallado,Goya,200 g,Abarrotes,16,\n"
                          "7501000000027,Cocoa en polvo,Hershey,400 g,Abarrotes,16,\n"_s;

// The sale screen of a till with the base catalogue above.
struct TiendaVenta : TiendaEnVenta {
    explicit TiendaVenta(const QString& pin = EntornoPrueba::kPinDueno, int ancho = 1280, int alto = 720)
        : TiendaEnVenta(u"Abarrotes Lupita"_s, pin, ancho, alto, [](Servicios& s, db::BaseDatos& datos) {
              datos.guardarConfig(kClaveVersionCatalogoBase, std::nullopt);
              s.catalogoBase.cargar(kCatalogo);
          }) {}

    // Writes in a dialog's field and presses one of its buttons.
    void responder(QDialog* d, const QString& campoNombre, const QString& texto, const QString& boton) {
        ASSERT_TRUE(d);
        escribir(campo(d, campoNombre), texto);
        pulsar(d, boton);
        asentar();
    }

    // Each line as "name | detail | amount".
    QStringList renglones() {
        QStringList lista;
        for (RenglonVenta* f : venta->filas()) {
            lista << textoDe(f, u"nombre"_s) + u" | "_s + textoDe(f, u"detalle"_s) + u" | "_s +
                         textoDe(f, u"importe"_s);
        }
        return lista;
    }
    QString total() { return textoDe(venta, u"total"_s); }
    void boton(int fila, const QString& nombre) {
        ASSERT_LT(fila, venta->filas().size());
        pulsar(venta->filas()[fila], nombre);
        asentar();
    }
    bool capturaLista() { return captura()->text().isEmpty() && captura()->hasFocus(); }
};

// A weight label "2", the PLU and the grams, with its check digit, in the default format (2 + 5 + 5 digits).
inline QString etiquetaPeso(const QString& plu, int valor) {
    const QString doce = u"20"_s + plu + QString::number(valor).rightJustified(5, u'0');
    return doce + QString::number(digitoVerificadorEan13(doce));
}

} // namespace
