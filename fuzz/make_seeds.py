#!/usr/bin/env python3
"""Seed corpora for the fuzz targets, from the files the game ships and the save files it writes.

  make_seeds.py --build build/fuzz --out build/fuzz/seeds

scene:        the factory scene whole, and each of its templates and objects as a scene of its own
localization: the language tables
richtext:     every text of the language tables and of the scene
prefs:        the "prefs.json" that a short headless autoplay run of the game writes
gamedata:     the "GameData" record from that file
secured:      every secured key and value from that file, and the enciphered forms of the keys
              and values the game keeps secured (written by the secured target itself)
json:         the scene, language, prefs and gamedata seeds, and a list of numbers at the edges of
              their kinds
"""
import argparse
import hashlib
import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
ASSETS = os.path.join(ROOT, "assets")


def put(out_dir, name, data):
    os.makedirs(os.path.join(out_dir, name), exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    digest = hashlib.sha1(data).hexdigest()
    with open(os.path.join(out_dir, name, digest), "wb") as f:
        f.write(data)


def strings_in(value, out):
    if isinstance(value, str):
        out.append(value)
    elif isinstance(value, list):
        for v in value:
            strings_in(v, out)
    elif isinstance(value, dict):
        for v in value.values():
            strings_in(v, out)


def scene_seeds(out_dir):
    path = os.path.join(ASSETS, "scenes", "factory.json")
    with open(path, "rb") as f:
        raw = f.read()
    put(out_dir, "scene", raw)
    doc = json.loads(raw)
    for t in doc.get("templates", []):
        put(out_dir, "scene", json.dumps({"templates": [t], "objects": []}, indent=1))
    for o in doc.get("objects", []):
        put(out_dir, "scene", json.dumps({"objects": [o]}, indent=1))
    texts = []
    strings_in(doc, texts)
    return texts


def localization_seeds(out_dir):
    texts = []
    folder = os.path.join(ASSETS, "localization")
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".json"):
            continue
        with open(os.path.join(folder, name), "rb") as f:
            raw = f.read()
        put(out_dir, "localization", raw)
        strings_in(json.loads(raw), texts)
    return texts


def secured_seeds(out_dir, fuzz_dir):
    folder = os.path.join(out_dir, "secured")
    os.makedirs(folder, exist_ok=True)
    env = dict(os.environ, PW_FUZZ_WRITE_SEEDS=os.path.abspath(folder), ASAN_OPTIONS="detect_leaks=0")
    subprocess.run([os.path.join(fuzz_dir, "fuzz_secured")], check=True, env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def save_seeds(out_dir, game):
    with tempfile.TemporaryDirectory(prefix="printworks-seeds-") as data_dir:
        env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
        subprocess.run([game, "--headless", "--autoplay", "--seconds", "300", "--seed", "1",
                        "--data-dir", data_dir], check=True, env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(os.path.join(data_dir, "prefs.json"), "rb") as f:
            raw = f.read()
    put(out_dir, "prefs", raw)
    store = json.loads(raw)
    for key, entry in store.items():
        value = entry.get("v") if isinstance(entry, dict) else None
        if key == "GameData" and isinstance(value, str):
            put(out_dir, "gamedata", value)
        elif isinstance(value, str):
            # Secured entries: both the key and the value are enciphered texts.
            put(out_dir, "secured", key)
            put(out_dir, "secured", value)


def json_seeds(out_dir):
    for name in ("scene", "localization", "prefs", "gamedata"):
        folder = os.path.join(out_dir, name)
        for f in sorted(os.listdir(folder)):
            with open(os.path.join(folder, f), "rb") as src:
                put(out_dir, "json", src.read())
    put(out_dir, "json", b"[0, -0, 0.0, -0.0, 1e22, 1e23, 0.1, 1E-7, 123456789012345678901234, "
        b"-9223372036854775808, -9223372036854775809, 18446744073709551615, 18446744073709551616, "
        b"1.7976931348623157e308, 1e309, 5e-324, 2.2250738585072014e-308, 3.14159265358979323846264338]")
    put(out_dir, "json", b'{"a": 1, "a": [true, false, null], "b": {"": "\\\"\\/\\b\\f\\n\\r\\t"}}')


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", required=True, help="the fuzz build folder (printworks and fuzz_secured)")
    ap.add_argument("--out", required=True, help="folder of the corpora, one sub-folder per target")
    args = ap.parse_args()
    texts = scene_seeds(args.out) + localization_seeds(args.out)
    for t in sorted(set(texts)):
        if t:
            put(args.out, "richtext", t)
    save_seeds(args.out, os.path.join(args.build, "printworks"))
    secured_seeds(args.out, args.build)
    json_seeds(args.out)
    for name in ("scene", "localization", "richtext", "prefs", "gamedata", "secured", "json"):
        n = len(os.listdir(os.path.join(args.out, name))) if os.path.isdir(os.path.join(args.out, name)) else 0
        if n == 0:
            sys.exit(f"make_seeds.py: no seeds for {name}")
        print(f"seeds: {name}: {n}")


if __name__ == "__main__":
    main()
