#!/usr/bin/env python3
"""Builds the source CSV of the base catalogue (assets/catalogo/catalogo_mx.csv) from Open Food Facts data.

The input is tab-separated, plain or gzip-compressed, in one of two forms:
- the products export that the Open Food Facts site offers for download (columns code, product_name, brands,
  quantity, countries..., image_url): only the products sold in Mexico are taken;
- a list of products sold in Mexico already chosen from it (columns codigo, nombre and, optionally, imagen, the
  picture's address), such as the one the shipped catalogue is built from: every product of it is taken.
Only products that have a barcode with a valid GS1 check digit (EAN-8, UPC-A or EAN-13) and a name are kept; each
keeps its name, its first brand, its quantity as printed and the path of its front picture on the image service.
Nothing is invented: a value the source does not have, or that does not fit its column, is left empty, and a
product whose name does not fit is left out.

    python3 scripts/off_a_catalogo.py en.openfoodfacts.org.products.csv.gz [assets/catalogo/catalogo_mx.csv]
    python3 scripts/off_a_catalogo.py catalogo-off-mx.tsv [assets/catalogo/catalogo_mx.csv]

The data are Open Food Facts' (licence ODbL); the pictures belong to its contributors (licence CC BY-SA).
"""

import csv
import gzip
import io
import re
import sys
from pathlib import Path

COLUMNAS = ["codigo", "nombre", "marca", "contenido", "categoria", "iva_sugerido", "imagen"]
# Column limits of the till's table catalogo_base.
MAX_NOMBRE, MAX_MARCA, MAX_CONTENIDO, MAX_IMAGEN = 150, 60, 30, 120
LARGOS_CODIGO = (8, 12, 13)
CARPETA_IMAGENES = "/images/products/"
PROHIBIDO_EN_IMAGEN = ("..", "\\", "%", "?", "#")


def digito_valido(codigo: str) -> bool:
    """GS1 check digit: from the right, the digits before the last weigh 3, 1, 3, 1..."""
    if not codigo.isascii() or not codigo.isdigit() or len(codigo) not in LARGOS_CODIGO:
        return False
    suma = sum(int(d) * (3 if i % 2 == 0 else 1) for i, d in enumerate(reversed(codigo[:-1])))
    return (10 - suma % 10) % 10 == int(codigo[-1])


def limpio(texto) -> str:
    """One line of text: control characters out, runs of blanks as one space."""
    return re.sub(r"\s+", " ", "".join(c if c.isprintable() else " " for c in (texto or ""))).strip()


def vendido_en_mexico(fila: dict) -> bool:
    etiquetas = (fila.get("countries_tags") or "").lower().split(",")
    if "en:mexico" in (e.strip() for e in etiquetas):
        return True
    nombres = ((fila.get("countries_en") or "") + "," + (fila.get("countries") or "")).lower()
    return any(p.strip() in ("mexico", "méxico", "mexique") for p in nombres.split(","))


def ruta_imagen(url: str) -> str:
    """The picture's path below the service's picture folder, when it is one the till will use; else empty."""
    url = (url or "").strip()
    i = url.find(CARPETA_IMAGENES)
    if i < 0 or "openfoodfacts." not in url[:i]:
        return ""
    ruta = url[i + len(CARPETA_IMAGENES):]
    if (not ruta or ruta.startswith("/") or not ruta.endswith(".jpg") or len(ruta) > MAX_IMAGEN
            or any(p in ruta for p in PROHIBIDO_EN_IMAGEN) or limpio(ruta) != ruta):
        return ""
    return ruta


def hasta(texto: str, maximo: int) -> str:
    return texto if len(texto) <= maximo else ""


def entrada_de(fila: dict):
    """The catalogue row of one product of the export, or None with the reason it is left out."""
    codigo = (fila.get("code") or "").strip()
    if not digito_valido(codigo):
        return None, "código inválido"
    if not vendido_en_mexico(fila):
        return None, "no se vende en México"
    nombre = limpio(fila.get("product_name_es")) or limpio(fila.get("product_name"))
    if not nombre:
        return None, "sin nombre"
    if len(nombre) > MAX_NOMBRE:
        return None, "nombre demasiado largo"
    marca = hasta(limpio((fila.get("brands") or "").split(",")[0]), MAX_MARCA)
    contenido = hasta(limpio(fila.get("quantity")), MAX_CONTENIDO)
    if "\ufffd" in nombre + marca + contenido:
        return None, "texto ilegible"  # bytes that were not UTF-8 in the export
    return [codigo, nombre, marca, contenido, "", "", ruta_imagen(fila.get("image_url"))], None


def de_lista_de_mexico(fila: dict) -> dict:
    """A row of a list of products sold in Mexico, in the export's terms."""
    return {"code": fila.get("codigo"), "product_name": fila.get("nombre"), "image_url": fila.get("imagen"),
            "countries_tags": "en:mexico"}


def abrir(ruta: Path):
    if ruta.suffix == ".gz":
        return io.TextIOWrapper(gzip.open(ruta, "rb"), encoding="utf-8", errors="replace", newline="")
    return open(ruta, encoding="utf-8", errors="replace", newline="")


def convertir(entrada: Path, salida: Path) -> dict:
    """Writes the catalogue CSV, sorted by code (the first row of a repeated code wins); gives the counts."""
    csv.field_size_limit(sys.maxsize)
    cuentas = {"leidos": 0, "guardados": 0}
    filas = {}
    with abrir(entrada) as f:
        lector = csv.DictReader(f, delimiter="\t", quoting=csv.QUOTE_NONE)
        columnas = set(lector.fieldnames or [])
        lista_de_mexico = {"codigo", "nombre"} <= columnas
        faltan = {"code", "product_name"} - columnas
        if faltan and not lista_de_mexico:
            raise ValueError("La exportación no tiene las columnas " + ", ".join(sorted(faltan)) +
                             " (ni codigo, nombre de una lista de productos de México)")
        for fila in lector:
            cuentas["leidos"] += 1
            entrada_catalogo, motivo = entrada_de(de_lista_de_mexico(fila) if lista_de_mexico else fila)
            if entrada_catalogo is None:
                cuentas[motivo] = cuentas.get(motivo, 0) + 1
            elif entrada_catalogo[0] in filas:
                cuentas["código repetido"] = cuentas.get("código repetido", 0) + 1
            else:
                filas[entrada_catalogo[0]] = entrada_catalogo
    salida.parent.mkdir(parents=True, exist_ok=True)
    with open(salida, "w", encoding="utf-8", newline="") as f:
        escritor = csv.writer(f, lineterminator="\n", quoting=csv.QUOTE_MINIMAL)
        escritor.writerow(COLUMNAS)
        for codigo in sorted(filas):
            escritor.writerow(filas[codigo])
    cuentas["guardados"] = len(filas)
    return cuentas


def main(argv) -> int:
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    raiz = Path(__file__).resolve().parent.parent
    salida = Path(argv[2]) if len(argv) == 3 else raiz / "assets" / "catalogo" / "catalogo_mx.csv"
    try:
        cuentas = convertir(Path(argv[1]), salida)
    except (OSError, ValueError) as e:
        print(f"No se pudo convertir: {e}", file=sys.stderr)
        return 1
    for clave, valor in cuentas.items():
        print(f"{clave}: {valor}", file=sys.stderr)
    print(f"Escrito {salida}. Cambia la versión del catálogo (kVersionCatalogoBase) para que las cajas lo recarguen.",
          file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
