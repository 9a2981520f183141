#!/usr/bin/env python3
"""Known-answer vectors for the secured preference format, computed without nettle.

DES (FIPS 46-3) and CBC with PKCS#7 padding are written out here from the standard's tables;
PBKDF2-HMAC-SHA1 comes from hashlib. Run it from anywhere:

    python3 tests/data/crypto/make_vectors.py > tests/data/crypto/vectors.json

Format of a secured text: Base64(salt[15] || DES-CBC(key, iv = salt[:8], PKCS#7(utf8(text)))),
key = PBKDF2-HMAC-SHA1(utf8(password), salt, 5 iterations)[:8].
"""
import base64
import hashlib
import json
import sys

# ---- DES tables (FIPS 46-3), bit positions counted from 1 at the most significant bit --------
IP = [58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
      62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
      57, 49, 41, 33, 25, 17, 9, 1, 59, 51, 43, 35, 27, 19, 11, 3,
      61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7]
FP = [40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
      38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
      36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
      34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9, 49, 17, 57, 25]
E = [32, 1, 2, 3, 4, 5, 4, 5, 6, 7, 8, 9, 8, 9, 10, 11, 12, 13, 12, 13, 14, 15, 16, 17,
     16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1]
P = [16, 7, 20, 21, 29, 12, 28, 17, 1, 15, 23, 26, 5, 18, 31, 10,
     2, 8, 24, 14, 32, 27, 3, 9, 19, 13, 30, 6, 22, 11, 4, 25]
PC1 = [57, 49, 41, 33, 25, 17, 9, 1, 58, 50, 42, 34, 26, 18, 10, 2, 59, 51, 43, 35, 27, 19, 11, 3,
       60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7, 62, 54, 46, 38, 30, 22, 14, 6, 61, 53, 45, 37,
       29, 21, 13, 5, 28, 20, 12, 4]
PC2 = [14, 17, 11, 24, 1, 5, 3, 28, 15, 6, 21, 10, 23, 19, 12, 4, 26, 8, 16, 7, 27, 20, 13, 2,
       41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32]
SHIFTS = [1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1]
SBOX = [
    [14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7, 0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8,
     4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0, 15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13],
    [15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10, 3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
     0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15, 13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9],
    [10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8, 13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1,
     13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7, 1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12],
    [7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15, 13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9,
     10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4, 3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14],
    [2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9, 14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6,
     4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14, 11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3],
    [12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11, 10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8,
     9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6, 4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13],
    [4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1, 13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6,
     1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2, 6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12],
    [13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7, 1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2,
     7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8, 2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11],
]


def permute(value, table, in_bits):
    out = 0
    for pos in table:
        out = (out << 1) | ((value >> (in_bits - pos)) & 1)
    return out


def subkeys(key8):
    k = permute(int.from_bytes(key8, "big"), PC1, 64)  # 56 bits; parity bits dropped
    c, d = k >> 28, k & 0xFFFFFFF
    keys = []
    for s in SHIFTS:
        c = ((c << s) | (c >> (28 - s))) & 0xFFFFFFF
        d = ((d << s) | (d >> (28 - s))) & 0xFFFFFFF
        keys.append(permute((c << 28) | d, PC2, 56))
    return keys


def feistel(r, k):
    x = permute(r, E, 32) ^ k
    out = 0
    for i in range(8):
        six = (x >> (42 - 6 * i)) & 0x3F
        row = ((six >> 4) & 2) | (six & 1)
        col = (six >> 1) & 0xF
        out = (out << 4) | SBOX[i][row * 16 + col]
    return permute(out, P, 32)


def des_block(block8, keys):
    v = permute(int.from_bytes(block8, "big"), IP, 64)
    l, r = v >> 32, v & 0xFFFFFFFF
    for k in keys:
        l, r = r, l ^ feistel(r, k)
    return permute((r << 32) | l, FP, 64).to_bytes(8, "big")


def des_cbc_encrypt(key8, iv8, plain):
    keys = subkeys(key8)
    n = 8 - len(plain) % 8
    data = plain + bytes([n]) * n
    prev, out = iv8, b""
    for i in range(0, len(data), 8):
        prev = des_block(bytes(a ^ b for a, b in zip(data[i:i + 8], prev)), keys)
        out += prev
    return out


def des_cbc_decrypt(key8, iv8, cipher):
    keys = list(reversed(subkeys(key8)))
    prev, out = iv8, b""
    for i in range(0, len(cipher), 8):
        block = cipher[i:i + 8]
        out += bytes(a ^ b for a, b in zip(des_block(block, keys), prev))
        prev = block
    n = out[-1]
    if not 1 <= n <= 8 or out[-n:] != bytes([n]) * n:
        return None
    return out[:-n]


SALT = b"QuietHarborMint"
ITERATIONS = 5


def secured_text(text, password):
    key = hashlib.pbkdf2_hmac("sha1", password.encode("utf-8"), SALT, ITERATIONS)[:8]
    return base64.b64encode(SALT + des_cbc_encrypt(key, SALT[:8], text.encode("utf-8"))).decode("ascii")


def main():
    # FIPS 46 worked example (also in most DES write-ups): proves the block function first.
    k = bytes.fromhex("133457799BBCDFF1")
    assert des_block(bytes.fromhex("0123456789ABCDEF"), subkeys(k)).hex().upper() == "85E813540F0AB405"
    assert des_block(bytes(8), subkeys(bytes.fromhex("10316E028C8F3B4A"))).hex().upper() == "82DCBAFBDEAB6602"

    vectors = {"salt": SALT.decode("ascii"), "iterations": ITERATIONS, "des_ecb": [], "pbkdf2": [],
               "des_cbc": [], "secured": []}
    for key, plain in [("133457799BBCDFF1", "0123456789ABCDEF"), ("0E329232EA6D0D73", "8787878787878787"),
                       ("10316E028C8F3B4A", "0000000000000000")]:
        c = des_block(bytes.fromhex(plain), subkeys(bytes.fromhex(key)))
        vectors["des_ecb"].append({"key": key, "plain": plain, "cipher": c.hex().upper()})

    for password, salt, iters, length in [("password", "salt", 1, 20), ("password", "salt", 2, 20),
                                          ("password", "salt", 4096, 20), ("kelp", SALT.decode(), 5, 8),
                                          ("", SALT.decode(), 5, 8)]:
        dk = hashlib.pbkdf2_hmac("sha1", password.encode(), salt.encode(), iters, length)
        vectors["pbkdf2"].append({"password": password, "salt": salt, "iterations": iters, "key": dk.hex().upper()})

    key = hashlib.pbkdf2_hmac("sha1", b"kelp", SALT, ITERATIONS)[:8]
    for plain in [b"", b"7", b"1234567", b"12345678", b"The quick brown fox"]:
        c = des_cbc_encrypt(key, SALT[:8], plain)
        assert des_cbc_decrypt(key, SALT[:8], c) == plain
        vectors["des_cbc"].append({"key": key.hex().upper(), "iv": SALT[:8].hex().upper(),
                                   "plain": plain.hex().upper(), "cipher": c.hex().upper()})

    for password in ["kelp", "another password"]:
        for text in ["level", "7", "", "sound", "1", "vibration", "adsRemoved", "lang", "tr",
                     "12345678", "çay ve şeker", "-2147483648", "True"]:
            vectors["secured"].append({"password": password, "text": text, "stored": secured_text(text, password)})

    # A value written under one password and read under another: whether the padding check
    # happens to pass is a property of these exact bytes, so record it.
    other = hashlib.pbkdf2_hmac("sha1", b"another password", SALT, ITERATIONS)[:8]
    raw = base64.b64decode(secured_text("7", "kelp"))
    vectors["wrong_password"] = {"stored": secured_text("7", "kelp"), "password": "another password",
                                 "padding_ok": des_cbc_decrypt(other, raw[:8], raw[15:]) is not None}
    json.dump(vectors, sys.stdout, indent=1, ensure_ascii=False)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
