#!/usr/bin/env python3
"""Draws the program's icon and writes it as a Windows .ico with PNG images of 16 to 256 pixels.

Usage: generar-icono.py <salida.ico>

The drawing: a rounded square in the till's seed colour (#1565C0) with a white "Q" (a ring and its tail).
Standard library only; each pixel is supersampled 4 x 4 for smooth edges.
"""
import math
import struct
import sys
import zlib

SEMILLA = (21, 101, 192)
TAMANOS = (16, 24, 32, 48, 64, 128, 256)
MUESTRAS = 4


def dentro_cuadro(x, y):
    # Rounded square filling the canvas (0..1), corner radius 0.22.
    r = 0.22
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def dentro_q(x, y):
    d = math.hypot(x - 0.5, y - 0.47)
    if 0.19 <= d <= 0.29:
        return True
    # The tail: a thick segment from the ring's lower right outwards.
    ax, ay, bx, by = 0.58, 0.58, 0.78, 0.80
    t = max(0.0, min(1.0, ((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / ((bx - ax) ** 2 + (by - ay) ** 2)))
    px, py = ax + t * (bx - ax), ay + t * (by - ay)
    return math.hypot(x - px, y - py) <= 0.055


def pixeles(n):
    filas = []
    for j in range(n):
        fila = bytearray([0])  # PNG filter: none
        for i in range(n):
            fondo = letra = 0
            for sj in range(MUESTRAS):
                for si in range(MUESTRAS):
                    x = (i + (si + 0.5) / MUESTRAS) / n
                    y = (j + (sj + 0.5) / MUESTRAS) / n
                    if dentro_cuadro(x, y):
                        fondo += 1
                        if dentro_q(x, y):
                            letra += 1
            total = MUESTRAS * MUESTRAS
            a = fondo / total
            if fondo:
                w = letra / fondo
                color = [round(c * (1 - w) + 255 * w) for c in SEMILLA]
            else:
                color = [0, 0, 0]
            fila += bytes(color + [round(a * 255)])
        filas.append(bytes(fila))
    return b"".join(filas)


def png(n):
    def trozo(tipo, datos):
        return struct.pack(">I", len(datos)) + tipo + datos + struct.pack(">I", zlib.crc32(tipo + datos) & 0xFFFFFFFF)

    cabeza = struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + trozo(b"IHDR", cabeza) + trozo(b"IDAT", zlib.compress(pixeles(n), 9)) +
            trozo(b"IEND", b""))


def ico(imagenes):
    cabeza = struct.pack("<HHH", 0, 1, len(imagenes))
    indice = b""
    datos = b""
    desplazamiento = 6 + 16 * len(imagenes)
    for n, img in imagenes:
        lado = 0 if n >= 256 else n
        indice += struct.pack("<BBBBHHII", lado, lado, 0, 0, 1, 32, len(img), desplazamiento + len(datos))
        datos += img
    return cabeza + indice + datos


def main():
    if len(sys.argv) != 2:
        sys.exit("Uso: generar-icono.py <salida.ico>")
    with open(sys.argv[1], "wb") as f:
        f.write(ico([(n, png(n)) for n in TAMANOS]))


if __name__ == "__main__":
    main()
