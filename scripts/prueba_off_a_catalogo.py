#!/usr/bin/env python3
"""Tests of off_a_catalogo.py on a small export made here (the codes are GS1 in-store numbers, prefix 2, which no
real product carries)."""

import csv
import gzip
import importlib.util
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

AQUI = Path(__file__).resolve().parent
cargador = importlib.util.spec_from_file_location("off_a_catalogo", AQUI / "off_a_catalogo.py")
off = importlib.util.module_from_spec(cargador)
cargador.loader.exec_module(off)


def con_digito(base: str) -> str:
    suma = sum(int(d) * (3 if i % 2 == 0 else 1) for i, d in enumerate(reversed(base)))
    return base + str((10 - suma % 10) % 10)


A, B, C, D, E, F = (con_digito("20000000000" + str(i)) for i in range(1, 7))  # EAN-13
UPC = con_digito("20000000001")   # 12 digits
EAN8 = con_digito("2000001")      # 8 digits
MALO = A[:-1] + str((int(A[-1]) + 1) % 10)
IMG = "https://images.openfoodfacts.org/images/products/200/000/000/0001/front_es.4.400.jpg"

COLUMNAS = ["code", "url", "product_name", "quantity", "brands", "countries", "countries_tags", "countries_en",
            "image_url", "image_small_url"]
FILAS = [
    [A, "u", "Galletas  de\x0bprueba ", "200 g", "Marca Uno,Otra", "México", "en:mexico", "Mexico", IMG, ""],
    [B, "u", 'Salsa "picante", roja', "", "", "", "en:france,en:mexico", "", "", ""],
    [UPC, "u", "Producto UPC", "1 L", "", "", "", "Mexico", "http://example.com/images/products/1.jpg", ""],
    [EAN8, "u", "Producto EAN-8", "", "", "", "", "", "", ""],             # not sold in Mexico
    [MALO, "u", "Dígito mal", "", "", "", "en:mexico", "", "", ""],
    ["ABC", "u", "Sin código", "", "", "", "en:mexico", "", "", ""],
    [C, "u", "", "", "", "", "en:mexico", "", "", ""],                     # no name
    [D, "u", "X" * 151, "", "", "", "en:mexico", "", "", ""],               # name too long
    [E, "u", "Imagen rara", "m" * 31, "b" * 61, "", "en:mexico", "",
     "https://images.openfoodfacts.org/images/products/../x.jpg", ""],
    [A, "u", "Repetido", "", "", "", "en:mexico", "", "", ""],              # the first row of a code wins
    [F, "u", "Corta"],                                                      # a short row
]


class Convertidor(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.carpeta = Path(self.dir.name)
        texto = "\t".join(COLUMNAS) + "\n" + "".join("\t".join(f) + "\n" for f in FILAS)
        self.tsv = self.carpeta / "productos.csv"
        self.tsv.write_text(texto, encoding="utf-8")
        self.gz = self.carpeta / "productos.csv.gz"
        self.gz.write_bytes(gzip.compress(texto.encode("utf-8")))

    def tearDown(self):
        self.dir.cleanup()

    def leer(self, ruta):
        with open(ruta, encoding="utf-8", newline="") as f:
            return list(csv.reader(f))

    def test_conserva_solo_productos_de_mexico_con_codigo_y_nombre(self):
        salida = self.carpeta / "catalogo.csv"
        cuentas = off.convertir(self.tsv, salida)
        filas = self.leer(salida)
        self.assertEqual(filas[0], ["codigo", "nombre", "marca", "contenido", "categoria", "iva_sugerido", "imagen"])
        self.assertEqual(filas[1:], sorted([
            [A, "Galletas de prueba", "Marca Uno", "200 g", "", "", "200/000/000/0001/front_es.4.400.jpg"],
            [B, 'Salsa "picante", roja', "", "", "", "", ""],
            [UPC, "Producto UPC", "", "1 L", "", "", ""],
            [E, "Imagen rara", "", "", "", "", ""],
        ]))
        self.assertEqual(cuentas["leidos"], 11)
        self.assertEqual(cuentas["guardados"], 4)
        self.assertEqual(cuentas["código inválido"], 2)
        self.assertEqual(cuentas["no se vende en México"], 2)  # EAN-8 and the short row
        self.assertEqual(cuentas["sin nombre"], 1)
        self.assertEqual(cuentas["nombre demasiado largo"], 1)
        self.assertEqual(cuentas["código repetido"], 1)
        # Fields with quotes and commas are quoted as the till's CSV reader expects.
        self.assertIn('"Salsa ""picante"", roja"', salida.read_text(encoding="utf-8"))

    def test_linea_de_ordenes_con_exportacion_comprimida(self):
        salida = self.carpeta / "sub" / "catalogo.csv"
        r = subprocess.run([sys.executable, str(AQUI / "off_a_catalogo.py"), str(self.gz), str(salida)],
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(len(self.leer(salida)), 5)
        self.assertIn("guardados: 4", r.stderr)

        sin_columnas = self.carpeta / "mala.csv"
        sin_columnas.write_text("id\ttitulo\n1\tx\n", encoding="utf-8")
        r = subprocess.run([sys.executable, str(AQUI / "off_a_catalogo.py"), str(sin_columnas), str(salida)],
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 1)
        self.assertIn("code, product_name", r.stderr)

    def test_lista_de_productos_de_mexico(self):
        # codigo, nombre, imagen: every product is taken; what the list lacks (brand, content) stays empty.
        lista = self.carpeta / "lista.tsv"
        lista.write_text("codigo\tnombre\timagen\n"
                         f"{A}\t  Pan  blanco \t{IMG}\n"
                         f"{B}\tSalsa\t\n"
                         f"{MALO}\tDígito mal\t\n"
                         f"{C}\t\t\n", encoding="utf-8")
        salida = self.carpeta / "catalogo.csv"
        cuentas = off.convertir(lista, salida)
        self.assertEqual(self.leer(salida)[1:], [
            [A, "Pan blanco", "", "", "", "", "200/000/000/0001/front_es.4.400.jpg"],
            [B, "Salsa", "", "", "", "", ""],
        ])
        self.assertEqual(cuentas["guardados"], 2)
        self.assertEqual(cuentas["código inválido"], 1)
        self.assertEqual(cuentas["sin nombre"], 1)

    def test_digito_verificador(self):
        for codigo, valido in [("4006381333931", True), ("4006381333932", False), (UPC, True), (EAN8, True),
                               ("12345", False), ("400638133393a", False), ("４００６３８１３３３９３１", False)]:
            self.assertEqual(off.digito_valido(codigo), valido, codigo)


if __name__ == "__main__":
    unittest.main()
