#!/usr/bin/env python3
"""Converts an X window dump (xwd, 24 or 32 bits per pixel, TrueColor) to PNG. Standard library only.

Usage: xwd_a_png.py <entrada.xwd> <salida.png>
"""
import struct
import sys
import zlib


def main():
    if len(sys.argv) != 3:
        sys.exit("Uso: xwd_a_png.py <entrada.xwd> <salida.png>")
    datos = open(sys.argv[1], "rb").read()
    campos = struct.unpack(">25I", datos[:100])
    tam_cabeza, _, _, _, ancho, alto, _, orden, _, _, _, bpp, por_linea = campos[:13]
    rojo, verde, azul = campos[14:17]
    ncolores = campos[19]
    if bpp not in (24, 32):
        sys.exit("xwd_a_png: solo 24 o 32 bits por pixel")
    inicio = tam_cabeza + ncolores * 12
    paso = bpp // 8

    def desplazamiento(mascara):
        d = 0
        while mascara and not mascara & 1:
            mascara >>= 1
            d += 1
        return d

    dr, dv, da = desplazamiento(rojo), desplazamiento(verde), desplazamiento(azul)
    filas = bytearray()
    for y in range(alto):
        filas.append(0)
        linea = datos[inicio + y * por_linea: inicio + y * por_linea + ancho * paso]
        for x in range(ancho):
            b = linea[x * paso: x * paso + paso]
            v = int.from_bytes(b, "little" if orden == 0 else "big")
            filas += bytes(((v & rojo) >> dr, (v & verde) >> dv, (v & azul) >> da))

    def trozo(tipo, cuerpo):
        return struct.pack(">I", len(cuerpo)) + tipo + cuerpo + struct.pack(">I", zlib.crc32(tipo + cuerpo) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + trozo(b"IHDR", struct.pack(">IIBBBBB", ancho, alto, 8, 2, 0, 0, 0))
    png += trozo(b"IDAT", zlib.compress(bytes(filas), 6)) + trozo(b"IEND", b"")
    open(sys.argv[2], "wb").write(png)


if __name__ == "__main__":
    main()
