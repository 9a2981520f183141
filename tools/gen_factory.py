#!/usr/bin/env python3
"""Builds assets/scenes/factory.json, the first (and only) factory level.

The scene is authored here as code so that its repeated pieces (printers, products, upgrade rows)
stay consistent. Run it after changing the layout or the balance; docs/balance.md explains the
numbers. Positions are scene units (the floor is the x-z plane, +z is "up" on screen), angles are
degrees, colours "#RRGGBB".
"""
import json
import os
import sys

# --------------------------------------------------------------------------------------------
# Small builders


def obj(name, pos=(0, 0, 0), comps=(), children=(), tag=None, active=True, rot=None, scale=None, prefab=None):
    o = {"name": name}
    if prefab:
        o["prefab"] = prefab
    if tag:
        o["tag"] = tag
    if not active:
        o["active"] = False
    if pos != (0, 0, 0):
        o["position"] = list(pos)
    if rot:
        o["rotation"] = list(rot)
    if scale is not None:
        o["scale"] = scale if isinstance(scale, (int, float)) else list(scale)
    if comps:
        o["components"] = list(comps)
    if children:
        o["children"] = list(children)
    return o


def c(type_, **fields):
    d = {"type": type_}
    d.update(fields)
    return d


def mesh(name, pos, scale, mesh_name="box", material="Default", color=None, emission=None, rot=None, shadows=True):
    fields = {"mesh": mesh_name, "materials": [material]}
    if color:
        fields["color"] = color
    if emission:
        fields["emission"] = emission
    if not shadows:
        fields["castShadows"] = False
    return obj(name, pos, [c("MeshRenderer", **fields)], scale=scale, rot=rot)


def solid(name, pos, size):
    return obj(name, pos, [c("BoxCollider", size=list(size))])


def zone(name, pos, size, tag, visual_color="#FFFFFF", children=(), extra=()):
    """A trigger area on the floor with a flat marker the player can see."""
    kids = [mesh("Marker", (0, 0.02, 0), (size[0], 0.04, size[2]), "rounded_box", "Unlit", color=visual_color,
                 shadows=False),
            mesh("Border", (0, 0.014, 0), (size[0] + 0.3, 0.03, size[2] + 0.3), "rounded_box", "Unlit",
                 color="#FFFFFF", shadows=False)] + list(children)
    return obj(name, pos, [c("BoxCollider", isTrigger=True, size=[size[0], 2, size[2]], center=[0, 1, 0])] + list(extra),
               kids, tag=tag)


def rect(name, anchor_min=(0.5, 0.5), anchor_max=None, pivot=(0.5, 0.5), pos=(0, 0), size=(100, 100), comps=(),
         children=(), active=True):
    anchor_max = anchor_max or anchor_min
    rt = c("RectTransform", anchorMin=list(anchor_min), anchorMax=list(anchor_max), pivot=list(pivot),
           anchoredPosition=list(pos), sizeDelta=list(size))
    return obj(name, comps=[rt] + list(comps), children=children, active=active)


def image(color="#FFFFFF", sprite="", raycast=True, **extra):
    d = {"color": color, "raycastTarget": raycast}
    if sprite:
        d["sprite"] = sprite
    d.update(extra)
    return c("UiImage", **d)


ROUNDED = "icons/rounded.png"  # a white rounded square, drawn nine-sliced
ROUNDED_BORDER = 26


def rounded(color, raycast=True):
    """A nine-sliced rounded panel or button face in `color`."""
    return image(color, ROUNDED, raycast, imageType=1, sliceBorder=ROUNDED_BORDER)


def text(s, size=48, color="#FFFFFF", bold=True, align=4, key=None):
    # Every text shrinks to fit its rect (down to 60% of its size) rather than run out of it in a
    # longer language.
    d = {"text": s, "fontSize": size, "color": color, "bold": bold, "alignment": align, "raycastTarget": False,
         "minFontSize": max(12, int(size * 0.6))}
    if key:
        d["localizationKey"] = key
    return c("Text", **d)


TURKISH = {
    "Capacity": "Kapasite", "Speed": "Hız", "Choose a project": "Bir proje seç", "Printers": "Yazıcılar",
    "Material machine": "Malzeme makinesi", "Worker": "İşçi", "Level complete!": "Bölüm tamamlandı!",
    "Next": "Sonraki", "Try again": "Tekrar dene", "Retry": "Yeniden", "SOLD!": "SATILDI!",
    "No project": "Proje yok", "MAX": "MAKS", "Start": "Başla", "In progress": "Devam ediyor",
    "Sound": "Ses", "Vibe": "Titreşim",
}


def localize(key, s):
    """The table entry of a label's or button's key: its text, and the Turkish from TURKISH. An
    entry already made with its own translation (the helper texts, the hints) is kept."""
    if key in LOCALIZED and LOCALIZED[key][0] == s:
        return
    LOCALIZED[key] = (s, TURKISH.get(s, s))


# Texts that read the same in English and Turkish; any other text without its own Turkish is a
# missing translation, and the generator stops rather than ship it.
SAME_IN_TURKISH = set()


def check_translated():
    missing = sorted(k for k, (en, tr) in LOCALIZED.items() if en == tr and en not in SAME_IN_TURKISH)
    if missing:
        sys.exit("gen_factory: no Turkish for " + ", ".join(missing) + " (add it to TURKISH or the entry)")


def localized(name, s, key, size, color, align, pos, box, anchor, pivot):
    """A label whose text comes from the localisation table in the player's language."""
    localize(key, s)
    return rect(name, anchor, None, pivot, pos, box, [text(s, size, color, True, align, key),
                                                      c("LanguageSetterText", key=key)])


def label(name, s, pos=(0, 0), size=(400, 80), font=48, color="#FFFFFF", anchor=(0.5, 0.5), align=4, key=None,
          pivot=(0.5, 0.5)):
    if key:
        return localized(name, s, key, font, color, align, pos, size, anchor, pivot)
    return rect(name, anchor, None, pivot, pos, size, [text(s, font, color, True, align)])


def button(name, caption, target, call, arg=None, pos=(0, 0), size=(320, 110), color="#2E9BF0", font=44,
           anchor=(0.5, 0.5), caption_name="Caption", arg_object=None, key=None, extra=()):
    binding = {"target": target, "call": call}
    if arg is not None:
        binding["arg"] = arg
    if arg_object is not None:
        binding["argObject"] = arg_object
    caption_comps = [text(caption, font, key=key)]
    if key:
        localize(key, caption)
        caption_comps.append(c("LanguageSetterText", key=key))
    return rect(name, anchor, None, (0.5, 0.5), pos, size,
                [rounded(color), c("Button", onClick=binding)] + ([c("ButtonPopAnim")] if HAVE_FEEDBACK else []),
                list(extra) + [rect(caption_name, (0, 0), (1, 1), (0.5, 0.5), (0, 0), (0, 0), caption_comps)])


# --------------------------------------------------------------------------------------------
# Icons: small PNGs drawn here so the build ships its own art.


def write_png(path, w, h, pixel):
    import struct
    import zlib
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            raw.extend(pixel(x, y))
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def hex_rgb(h):
    return int(h[1:3], 16), int(h[3:5], 16), int(h[5:7], 16)


def disc_icon(path, colors, size=64):
    """A disc split into one slice per colour, with a soft white rim."""
    import math
    cols = [hex_rgb(c) for c in colors]
    r = size / 2 - 2
    def px(x, y):
        dx, dy = x - size / 2 + 0.5, y - size / 2 + 0.5
        d = math.hypot(dx, dy)
        if d > r + 1:
            return (0, 0, 0, 0)
        a = max(0.0, min(1.0, r + 1 - d))
        if d > r - 4:
            return (255, 255, 255, int(255 * a))
        k = int((math.atan2(dy, dx) + math.pi) / (2 * math.pi) * len(cols)) % len(cols)
        shade = 1.0 - 0.25 * (d / r)
        c = cols[k]
        return (int(c[0] * shade), int(c[1] * shade), int(c[2] * shade), 255)
    write_png(path, size, size, px)


def done_icon(path, size=64):
    """A green rounded badge with a white tick: the look of a part already merged."""
    import math
    green, rim = hex_rgb("#4CC25A"), hex_rgb("#2E8B3E")
    # The tick: two strokes through these points, in units of the icon's size.
    pts = [(0.26, 0.52), (0.43, 0.69), (0.75, 0.33)]
    def seg_dist(px_, py_, a, b):
        ax, ay, bx, by = a[0] * size, a[1] * size, b[0] * size, b[1] * size
        vx, vy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((px_ - ax) * vx + (py_ - ay) * vy) / (vx * vx + vy * vy)))
        return math.hypot(px_ - ax - t * vx, py_ - ay - t * vy)
    half, corner = size / 2 - 1, size * 0.22
    def px(x, y):
        cx, cy = x + 0.5, y + 0.5
        qx, qy = max(abs(cx - size / 2) - (half - corner), 0), max(abs(cy - size / 2) - (half - corner), 0)
        d = math.hypot(qx, qy) - corner  # signed distance to the rounded square, negative inside
        if d > 1:
            return (0, 0, 0, 0)
        a = int(255 * max(0.0, min(1.0, 0.5 - d)))
        c = rim if d > -3 else green
        stroke = min(seg_dist(cx, cy, pts[0], pts[1]), seg_dist(cx, cy, pts[1], pts[2]))
        w = max(0.0, min(1.0, size * 0.07 - stroke))
        c = tuple(int(c[i] + (255 - c[i]) * w) for i in range(3))
        return (c[0], c[1], c[2], a)
    write_png(path, size, size, px)


ASSETS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")


def icon_name(*parts):
    return "icons/" + "_".join(parts) + ".png"


# --------------------------------------------------------------------------------------------
# Balance (docs/balance.md explains these)

PART_PRICE_SCALE = 1.0
HAVE_FEEDBACK = True    # the press feedback behaviour on every button
HAVE_SERVICES = True    # the housekeeper: sound and vibration switches, language, sound effects

# Texts the scene shows through the localisation table: key -> (English, Turkish).
LOCALIZED = {}

# Products: name, size, parts [(partName, size, price, mesh, local pos, scale, colour)], icon colour.
PRODUCTS = [
    ("Stool", 0, [("Seat", 0, 10, "cylinder", (0, 0.55, 0), (0.8, 0.12, 0.8), "#FF8A3D"),
                  ("LegA", 0, 8, "box", (-0.25, 0.25, 0), (0.1, 0.5, 0.1), "#FFB35C"),
                  ("LegB", 0, 8, "box", (0.25, 0.25, 0), (0.1, 0.5, 0.1), "#FFB35C")]),
    ("Lamp", 0, [("Base", 0, 10, "cylinder", (0, 0.05, 0), (0.6, 0.1, 0.6), "#7A5CFF"),
                 ("Pole", 0, 10, "cylinder", (0, 0.45, 0), (0.08, 0.7, 0.08), "#B9A8FF"),
                 ("Shade", 0, 14, "cylinder", (0, 0.9, 0), (0.5, 0.3, 0.5), "#FFE066"),
                 ("Bulb", 0, 8, "sphere", (0, 0.75, 0), (0.18, 0.18, 0.18), "#FFFFFF")]),
    ("Robot", 1, [("Body", 1, 30, "rounded_box", (0, 0.55, 0), (0.6, 0.6, 0.45), "#46C2C8"),
                  ("Head", 0, 16, "rounded_box", (0, 1.05, 0), (0.4, 0.35, 0.35), "#9BE7EA"),
                  ("ArmL", 0, 10, "capsule", (-0.42, 0.6, 0), (0.14, 0.45, 0.14), "#2F8F94"),
                  ("ArmR", 0, 10, "capsule", (0.42, 0.6, 0), (0.14, 0.45, 0.14), "#2F8F94"),
                  ("Legs", 1, 24, "box", (0, 0.12, 0), (0.5, 0.25, 0.35), "#246E72")]),
    ("Car", 1, [("Chassis", 1, 36, "rounded_box", (0, 0.3, 0), (1.2, 0.25, 0.6), "#E84A5F"),
                ("Cabin", 1, 30, "rounded_box", (0, 0.58, 0), (0.6, 0.3, 0.5), "#FF9AA8"),
                ("WheelFL", 0, 8, "cylinder", (0.4, 0.15, 0.32), (0.3, 0.1, 0.3), "#333340"),
                ("WheelFR", 0, 8, "cylinder", (0.4, 0.15, -0.32), (0.3, 0.1, 0.3), "#333340"),
                ("WheelBL", 0, 8, "cylinder", (-0.4, 0.15, 0.32), (0.3, 0.1, 0.3), "#333340"),
                ("WheelBR", 0, 8, "cylinder", (-0.4, 0.15, -0.32), (0.3, 0.1, 0.3), "#333340")]),
    ("Rocket", 2, [("Hull", 2, 80, "cylinder", (0, 0.75, 0), (0.45, 1.1, 0.45), "#F2F2F2"),
                   ("Nose", 1, 40, "sphere", (0, 1.35, 0), (0.45, 0.45, 0.45), "#E84A5F"),
                   ("FinA", 0, 20, "box", (0.3, 0.25, 0), (0.25, 0.4, 0.06), "#3FA9F5"),
                   ("FinB", 0, 20, "box", (-0.3, 0.25, 0), (0.25, 0.4, 0.06), "#3FA9F5")]),
    ("Castle", 2, [("Keep", 2, 90, "box", (0, 0.55, 0), (0.7, 1.0, 0.7), "#C9B38F"),
                   ("TowerL", 1, 45, "cylinder", (-0.5, 0.6, 0), (0.3, 1.2, 0.3), "#B39B74"),
                   ("TowerR", 1, 45, "cylinder", (0.5, 0.6, 0), (0.3, 1.2, 0.3), "#B39B74"),
                   ("Gate", 0, 20, "box", (0, 0.2, 0.36), (0.3, 0.4, 0.05), "#6B4A2B"),
                   ("Flag", 0, 15, "box", (0, 1.2, 0), (0.25, 0.15, 0.03), "#E84A5F")]),
]

# Printers: id, size, x, z, unlocked, full price.
PRINTERS = [
    (1, 0, -2.0, 4.5, True, 0),
    (2, 0, 2.5, 4.5, False, 75),
    (3, 1, 7.0, 4.5, False, 350),
    (4, 1, -2.0, 9.5, False, 1100),
    (5, 2, 2.5, 9.5, False, 2200),
    (6, 2, 7.0, 9.5, False, 4000),
]


def levels(start, factor, n, integer=False, digits=2):
    out, v = [], start
    for _ in range(n):
        out.append(int(round(v)) if integer else round(v, digits))
        v *= factor
    return out


def prices(start, factor, n):
    return [float(int(round(start * factor ** i / 5.0)) * 5) for i in range(n)]


# Products are drawn this much larger than the product table below (x and z, then y), so a part on the
# printer's bed reads from the default camera. The print speeds are scaled by the same height
# factor (PRINT_SCALE_Y), so a part takes as long to print as the table's sizes say.
PRINT_SCALE_XZ, PRINT_SCALE_Y = 1.2, 1.35


UPGRADES = [
    # Printer tables per size: speed = reveal rate (units/s), capacity = blocks held.
    dict(upgradeType=0, printerSize=0, speedLevelValues=levels(0.22 * PRINT_SCALE_Y, 1.15, 10, digits=4), speedUpgradePrices=prices(60, 1.45, 9),
         capacityLevelValues=[6, 8, 10, 12, 14, 16, 18, 20, 22, 24], capacityUpgradePrices=prices(50, 1.4, 9)),
    dict(upgradeType=0, printerSize=1, speedLevelValues=levels(0.22 * PRINT_SCALE_Y, 1.15, 10, digits=4), speedUpgradePrices=prices(120, 1.45, 9),
         capacityLevelValues=[8, 10, 12, 14, 16, 18, 20, 22, 24, 26], capacityUpgradePrices=prices(100, 1.4, 9)),
    dict(upgradeType=0, printerSize=2, speedLevelValues=levels(0.22 * PRINT_SCALE_Y, 1.15, 10, digits=4), speedUpgradePrices=prices(240, 1.45, 9),
         capacityLevelValues=[10, 12, 14, 16, 18, 20, 22, 24, 26, 28], capacityUpgradePrices=prices(200, 1.4, 9)),
    # Machine: speed = seconds between blocks (smaller is faster), capacity = blocks on the tray.
    dict(upgradeType=1, printerSize=0, speedLevelValues=[1.6, 1.35, 1.15, 0.98, 0.84, 0.72, 0.62, 0.54, 0.47, 0.41],
         speedUpgradePrices=prices(60, 1.45, 9), capacityLevelValues=[8, 12, 16, 20, 24, 28, 32, 36, 40, 44],
         capacityUpgradePrices=prices(60, 1.4, 9)),
    # Worker: speed = hundredths of a unit per fixed step, capacity = blocks carried.
    dict(upgradeType=2, printerSize=0, speedLevelValues=[10, 11, 12, 13, 14, 15, 16, 17, 18, 19],
         speedUpgradePrices=prices(50, 1.45, 9), capacityLevelValues=[5, 7, 9, 11, 13, 15, 17, 19, 21, 23],
         capacityUpgradePrices=prices(50, 1.4, 9)),
]

# Products are modelled small; they show at this width (x and z) so they read well on screen.
# Heights stay as modelled: they set the print time, which the balance depends on.
PRODUCT_SPREAD = 1.5


def spread(v):
    return [v[0] * PRODUCT_SPREAD * PRINT_SCALE_XZ, v[1] * PRINT_SCALE_Y, v[2] * PRODUCT_SPREAD * PRINT_SCALE_XZ]


SIZE_NAMES = ["S", "M", "L"]
SIZE_COLORS = ["#4CC25A", "#3FA9F5", "#B45CFF"]

# --------------------------------------------------------------------------------------------
# Templates


def block_template():
    # The root stays at unit scale: carrying and re-laying reset it to (1, 1, 1).
    return obj("Block", children=[mesh("Mesh", (0, 0, 0), (0.42, 0.22, 0.42), "rounded_box", "Block")])


def money_template():
    return obj("MoneyPiece", comps=[c("Money", speed=12),
                                    c("MeshRenderer", mesh="rounded_box", materials=["Money"])],
               scale=(0.64, 0.15, 0.4))  # big enough to read as bills from the default camera


def part_template(product, part):
    pname, size, price, mesh_name, _pos, scale, color = part
    height = spread(scale)[1]
    bed = 0.32  # printer bed height: the reveal starts here in world space
    # The part stands on the bed: its mesh is centred, so lift it by half its height.
    inner = obj("Model", (0, height / 2, 0),
                [c("MeshRenderer", mesh=mesh_name, materials=["PrintedPart"], color=color)], scale=spread(scale))
    xs = [round(v * PRINT_SCALE_XZ, 3) for v in ([-0.35, 0.0, 0.35, 0.15] if size == 0 else [-0.5, -0.1, 0.3, 0.5, 0.0])]
    zs = [round(v * PRINT_SCALE_XZ, 3) for v in ([-0.2, 0.2, 0.0] if size != 2 else [-0.3, 0.3, 0.0, 0.15])]
    disc_icon(os.path.join(ASSETS, icon_name(product, pname)), [color])
    return obj(product + "_" + pname, comps=[c("ProductPart", partName=pname, size=size, icon=icon_name(product, pname),
                                                 price=price * PART_PRICE_SCALE,
                                                 carryLocalPosition=[0, 0.2, 0.1], carryLocalEuler=[0, 0, 0],
                                                 xMovePoints=xs, zMovePoints=zs,
                                                 materialObscuringSettings=[{"index": 0, "startClippingCentre": [0, bed, 0]}],
                                                 obscuringMaxY=bed + height, isParent=True)],
               children=[inner_part(dict(inner, _icon=icon_name(product, pname)), pname, size, price, bed, height, xs,
                                    zs)])


def inner_part(inner, pname, size, price, bed, height, xs, zs):
    # The wrapper's first child carries the real part, so its pivot can sit at the part's base.
    icon = inner.pop("_icon", "")
    inner["components"].insert(0, c("ProductPart", partName=pname, size=size, price=price * PART_PRICE_SCALE,
                                     icon=icon,
                                     carryLocalPosition=[0, 0.25, 0.15], carryLocalEuler=[0, 0, 0],
                                     xMovePoints=xs, zMovePoints=zs,
                                     materialObscuringSettings=[{"index": 0, "startClippingCentre": [0, bed, 0]}],
                                     obscuringMaxY=bed + height))
    return inner


def product_template(name, size, parts):
    kids, refs = [], []
    for p in parts:
        pname, _s, _price, mesh_name, pos, scale, _color = p
        kids.append(obj(pname, tuple(spread(pos)), [c("MeshRenderer", mesh=mesh_name, materials=["Silhouette"])],
                        scale=spread(scale)))
        refs.append({"name": pname, "point": pname})
    disc_icon(os.path.join(ASSETS, icon_name(name)), [p[6] for p in parts])
    return obj(name, comps=[c("Product", productName=name, productSize=size, productPartPlacementReferences=refs,
                              productPartsToPrint=[name + "_" + p[0] for p in parts], productIcon=icon_name(name),
                              carryLocalPosition=[0, 0.1, 0.35], carryLocalEuler=[0, 0, 0])], children=kids)


# Customer looks: body, skin, trousers, hair colour, hair style (0 none, 1 short, 2 bun, 3 long,
# 4 cap), build and height. Neighbours differ in every visible respect, and the manager never
# sends the same look twice in a row.
CUSTOMER_LOOKS = [
    ("#F28C28", "#E0AC69", "#3A3F4E", "#4A2E1E", 1, 1.0, 1.7),
    ("#E84A8A", "#8D5524", "#2E4A7A", "#1E1A1A", 2, 0.9, 1.62),
    ("#4CC2B0", "#F1C27D", "#5A3E2B", "#E8B04A", 3, 0.95, 1.66),
    ("#FFD35C", "#C68642", "#2A3140", "#E84A5F", 4, 1.25, 1.78),
    ("#8E6CFF", "#FFDBAC", "#44505E", "#B5651D", 1, 1.1, 1.74),
    ("#5BB55B", "#A0663A", "#6B3A5A", "#2B2B2B", 3, 0.85, 1.6),
]


def customer_look(i, look):
    body, skin, legs, hair, style, build, height = look
    return obj("Look%d" % i, active=(i == 0), comps=[
        c("ProceduralCharacter", bodyColor=body, skinColor=skin, legColor=legs, hairColor=hair, hairStyle=style,
          build=build, height=height, carryPivot="Hands", carryInFront=True)])


# The animator parameters that the pooled characters' code sets, declared on their templates so
# that a copy's first steps in play find them instead of adding them (an allocation each). Only
# what the code sets: a declared "MoveSpeed" is read where it exists, so a customer has none.
CUSTOMER_ANIMATOR = [{"name": "Move", "type": "Bool", "value": 0}, {"name": "CarrySize", "type": "Int", "value": 0}]
HELPER_ANIMATOR = CUSTOMER_ANIMATOR + [{"name": "MoveSpeed", "type": "Float", "value": 0}]


def customer_template():
    looks = [customer_look(i, l) for i, l in enumerate(CUSTOMER_LOOKS)]
    return obj("Customer", comps=[c("Customer", models=["Customer/Look%d" % i for i in range(len(looks))],
                                    carryPoint="Hands"), c("Animator", parameters=CUSTOMER_ANIMATOR)],
               children=[obj("Hands", (0, 1.0, 0.45))] + looks)


def wrapped(o):
    """Lets the label's text wrap at spaces inside its rect."""
    for comp in o["components"]:
        if comp["type"] == "Text":
            comp["wrap"] = True
    return o


def hand_at_start():
    hand = rect("Hand", (0.5, 0), None, (0.5, 0.5), (98, 26), (76, 76),
                [image("#FFFFFF", "icons/hand.png", raycast=False)], active=False)
    hand["rotation"] = [0, 0, -45]  # the sprite points left; turned to point up-left
    return hand


def product_button_template():
    # The card writes "small, medium, printer required" from these words in the player's language.
    words = {"smallKey": ("size.small", "small", "küçük"), "mediumKey": ("size.medium", "medium", "orta"),
             "largeKey": ("size.large", "large", "büyük"), "requireKey": ("product.require", "printer required",
                                                                          "yazıcı gerekli")}
    for key, en, tr in words.values():
        LOCALIZED[key] = (en, tr)
    return rect("ProductButton", (0.5, 0.5), None, (0.5, 0.5), (0, 0), (280, 300),
                [image("#FFFFFF"),
                 c("ProductButton", buttonName="Name", button="Start", require="Require",
                   finishTheProject="Busy", tutorialHand="Hand", productImage="Icon", requireText="Require",
                   **{field: key for field, (key, _, _) in words.items()})],
                [rect("Icon", (0.5, 1), None, (0.5, 1), (0, -12), (120, 120), [image("#FFFFFF", raycast=False)]),
                 label("Name", "Product", (0, 8), (260, 50), 36, "#333344"),
                 rect("Start", (0.5, 0), None, (0.5, 0), (0, 20), (220, 80),
                      [image("#4CC25A"), c("Button", onClick={"target": "ProductButton", "call": "OnClick"})] +
                      ([c("ButtonPopAnim")] if HAVE_FEEDBACK else []),
                      [label("Caption", "Start", (0, 0), (200, 70), 38, key="product.start")]),
                 # Two lines at a size that reads on a 360-pixel phone ("medium, large, / printer required").
                 wrapped(label("Require", "", (0, -78), (266, 100), 32, "#D93A50")),
                 rect("Busy", (0.5, 0.5), None, (0.5, 0.5), (0, 0), (280, 300), [image("#00000088", raycast=False)],
                      [label("BusyText", "In progress", (0, 0), (260, 60), 34, key="product.busy")], active=False),
                 # Over the button's lower right corner, pointing up and left at it, inside the card:
                 # the centred label stays readable.
                 hand_at_start()])


def remaining_part_template():
    return rect("RemainingPart", (0.5, 0.5), None, (0.5, 0.5), (0, 0), (90, 90), [image("#FFFFFF55", raycast=False),
                c("RemainingPartUI", partIcon="PartIcon", mergeCompleteBG="Done", doneMark="Done")],
                [rect("PartIcon", (0.5, 0.5), None, (0.5, 0.5), (0, 0), (70, 70), [image("#FFFFFF", raycast=False)]),
                 rect("Done", (1, 0), None, (0.5, 0.5), (-14, 14), (50, 50), [image("#FFFFFF", "Done", raycast=False)],
                      active=False)])


# --------------------------------------------------------------------------------------------
# World


def contact_shadow(name, pos, size, alpha=0.32):
    """A soft dark disc on the floor under an object: it grounds the object in a cheap way."""
    return mesh(name, (pos[0], 0.012, pos[1]), (size[0], 1, size[1]), "plane", "ContactShadow",
                color="#1B1430" + "%02X" % int(alpha * 255), shadows=False)


def printer(pid, size, x, z, unlocked, price):
    name = "Printer%d" % pid
    size_color = SIZE_COLORS[size]
    # A chunky desktop printer: a rounded base with a heated bed, a frame of four posts with top
    # rails, a gantry whose carriage and nozzle visibly travel, a filament spool on the side.
    px, pzb, pzf = 1.25, 0.85, -0.95  # frame posts: x either side, back and front z
    body = [
        contact_shadow("Shadow", (0.3, -0.1), (4.0, 3.0)),
        mesh("Base", (0, 0.15, 0), (2.7, 0.3, 2.0), "rounded_box", "Plastic", color="#F4F3F8"),
        mesh("Bed", (0, 0.31, -0.1), (2.2, 0.03, 1.6), "rounded_box", "Metal", color="#3A3F4E"),
        mesh("PostL", (-px, 1.25, pzb), (0.16, 2.2, 0.16), "rounded_box", "Plastic", color=size_color),
        mesh("PostR", (px, 1.25, pzb), (0.16, 2.2, 0.16), "rounded_box", "Plastic", color=size_color),
        mesh("PostFL", (-px, 1.25, pzf), (0.16, 2.2, 0.16), "rounded_box", "Plastic", color=size_color),
        mesh("PostFR", (px, 1.25, pzf), (0.16, 2.2, 0.16), "rounded_box", "Plastic", color=size_color),
        mesh("Top", (0, 2.35, pzb), (2 * px + 0.2, 0.18, 0.22), "rounded_box", "Plastic", color=size_color),
        mesh("TopFront", (0, 2.35, pzf), (2 * px + 0.2, 0.18, 0.22), "rounded_box", "Plastic", color=size_color),
        mesh("TopL", (-px, 2.35, -0.05), (0.2, 0.16, 1.9), "rounded_box", "Plastic", color=size_color),
        mesh("TopR", (px, 2.35, -0.05), (0.2, 0.16, 1.9), "rounded_box", "Plastic", color=size_color),
        mesh("Hopper", (1.85, 0.35, 0.3), (0.9, 0.7, 1.0), "rounded_box", "Plastic", color="#F4F3F8"),
        mesh("HopperMouth", (1.85, 0.71, 0.3), (0.7, 0.04, 0.8), "rounded_box", "Metal", color="#3A3F4E",
             shadows=False),
        mesh("SpoolHolder", (-1.5, 1.6, 0.3), (0.1, 0.1, 0.5), "rounded_box", "Metal"),
        mesh("Spool", (-1.62, 1.6, 0.3), (0.7, 0.22, 0.7), "rounded_cylinder", "Plastic", color=size_color,
             rot=(0, 0, 90)),
        mesh("SpoolHub", (-1.62, 1.6, 0.3), (0.3, 0.26, 0.3), "cylinder", "Plastic", color="#F4F3F8", rot=(0, 0, 90)),
        mesh("Panel", (0.85, 0.2, -1.01), (0.5, 0.16, 0.04), "rounded_box", "Unlit", color="#2B3A55", shadows=False),
    ]
    # The head: the gantry rides up as the print rises; the carriage travels in x along it and the
    # bright nozzle in z along the carriage. The tip sits just at the top of the reveal (the head
    # starts 0.13 above the bed and rises at the print speed, as the reveal does).
    head = obj("HeadY", (0, 2.1, 0), children=[
        mesh("Gantry", (0, 0.1, 0.0), (2 * px, 0.12, 0.16), "rounded_box", "Metal"),
        obj("HeadX", (0, 0, 0), children=[
            mesh("Carriage", (0, 0.1, -0.05), (0.18, 0.12, 1.75), "rounded_box", "Metal", color="#5A6270"),
            obj("HeadZ", (0, 0, 0), children=[
                mesh("Nozzle", (0, 0.12, 0), (0.42, 0.3, 0.42), "rounded_box", "Plastic", color="#FF8A3D"),
                mesh("NozzleBand", (0, 0.2, 0), (0.44, 0.06, 0.44), "rounded_box", "Plastic", color="#FFFFFF"),
                mesh("Tip", (0, -0.08, 0), (0.2, 0.14, 0.2), "cone", "Metal", color="#FFD35C",
                     rot=(180, 0, 0))])])])
    light = mesh("Light", (-0.85, 0.5, -1.0), (0.22, 0.22, 0.22), "sphere", "Light")
    drops = [obj("Drop%d" % i, (1.65 + 0.4 * (i % 2), 0.75, 0.1 + 0.4 * (i // 2))) for i in range(4)]
    sign = obj("MaxSign", (0, 3, 0), active=False, children=[
        mesh("Plate", (0, 0, 0), (0.9, 0.4, 0.05), "rounded_box", "Unlit", color="#E84A5F", shadows=False)])
    no_project = obj("NoProject", (0, 2.9, 0), active=False, children=[
        mesh("Plate", (0, 0, 0), (1.4, 0.4, 0.05), "rounded_box", "Unlit", color="#E84A5F", shadows=False)])
    buy = obj("BuyUI", (0, 0.05, -1.6), active=not unlocked, children=[
        mesh("Pad", (0, 0, 0), (2.0, 0.05, 1.0), "rounded_box", "Unlit", color="#FFD35C", shadows=False)])
    comps = [
        c("Printer", id=pid, printerSize=size, isUnlocked=unlocked, buyPrice=float(price),
          buyUI=name + "/BuyUI", buyProgress=name + "Label/Content/Fill", priceText=name + "Label/Content/Price",
          productPartImage=name + "Icon/Content", noProjectText=name + "/NoProject",
          productPartSpawnPos=[0, 0.32, -0.1],
          pivotProperties=[{"pivotDirection": 0, "pivot": name + "/HeadY/HeadX", "idleValue": 0, "startOffsetValue": 0},
                           {"pivotDirection": 1, "pivot": name + "/HeadY", "idleValue": 2.1, "startOffsetValue": 0.45},
                           {"pivotDirection": 2, "pivot": name + "/HeadY/HeadX/HeadZ", "idleValue": 0,
                            "startOffsetValue": 0}],
          materialUseTime=0.2, yIncreaseAmount=0.25,
          matObjsDropPoints=[name + "/Drop%d" % i for i in range(4)], maxUI=name + "/MaxSign",
          workStateLightMesh=name + "/Light", orangeColor="#FF8A1F", redColor="#E8283C", greenColor="#36D46A",
          meshes=[name + "/" + m for m in ("Base", "PostL", "PostR", "PostFL", "PostFR", "Top", "TopFront", "TopL",
                                               "TopR", "Hopper", "Spool")],
          lockedColor="#A3A9B8"),
        c("BoxCollider", isTrigger=True, size=[3.6, 2, 3.4], center=[0.3, 1, -0.6]),
    ]
    kids = body + [head, light] + drops + [sign, no_project, buy, solid("Solid", (0.3, 1, 0.2), (2.9, 2, 2.1))]
    return obj(name, (x, 0, z), comps, kids)


def machine():
    tray_levels = []
    trays = []
    points_per_level = [4, 4, 6, 6, 8, 8, 9, 9, 9, 9]
    for lvl, n in enumerate(points_per_level):
        cols = 3 if n == 9 else 2
        rows = (n + cols - 1) // cols
        pts = []
        for i in range(n):
            px = 2.0 + 0.45 * (i % cols)
            pz = -0.6 + 0.45 * (i // cols) - 0.225 * (rows - 1) + 0.6
            pts.append(obj("P%d_%d" % (lvl + 1, i), (px, 0.55, pz)))
        tray = obj("Tray%d" % (lvl + 1), (0, 0, 0), active=(lvl == 0), children=[
            mesh("Plate", (2.0 + 0.225 * (cols - 1), 0.42, 0.0), (0.45 * cols + 0.3, 0.08, 0.45 * rows + 0.3),
                 "rounded_box", "Metal")] + pts)
        trays.append(tray)
        tray_levels.append({"points": ["Tray%d/P%d_%d" % (lvl + 1, lvl + 1, i) for i in range(n)],
                            "trayModel": "Tray%d" % (lvl + 1)})
    # A big friendly extruder: a rounded body on a dark plinth, a funnel of raw granules on top,
    # a glowing screen, pipes, and a short conveyor carrying the blocks out to the tray.
    body = [contact_shadow("Shadow", (0.9, 0), (5.2, 3.4)),
            mesh("Plinth", (0, 0.12, 0), (2.5, 0.24, 2.5), "rounded_box", "Plastic", color="#2B3A55"),
            mesh("Body", (0, 1.2, 0), (2.2, 2.0, 2.2), "rounded_box", "Plastic", color="#3FA9F5"),
            mesh("Stripe", (0, 1.65, 0), (2.24, 0.16, 2.24), "rounded_box", "Plastic", color="#FFD35C"),
            mesh("Funnel", (-0.3, 2.55, 0), (1.2, 0.8, 1.2), "cone", "Plastic", color="#F4F3F8", rot=(180, 0, 0)),
            mesh("FunnelRim", (-0.3, 2.95, 0), (1.25, 0.12, 1.25), "rounded_cylinder", "Plastic", color="#FFD35C"),
            mesh("Screen", (0.0, 1.1, -1.12), (1.1, 0.6, 0.05), "rounded_box", "Unlit", color="#7FE3FF", shadows=False),
            mesh("ScreenFrame", (0.0, 1.1, -1.1), (1.3, 0.8, 0.06), "rounded_box", "Plastic", color="#2B3A55"),
            mesh("PipeA", (-0.9, 1.0, 1.15), (0.22, 1.6, 0.22), "rounded_cylinder", "Metal"),
            mesh("PipeB", (-0.5, 1.3, 1.15), (0.18, 2.0, 0.18), "rounded_cylinder", "Metal"),
            mesh("Chute", (1.25, 0.9, 0), (0.5, 0.3, 0.9), "rounded_box", "Metal"),
            mesh("Belt", (2.4, 0.32, 0.0), (2.5, 0.1, 1.1), "rounded_box", "Rubber"),
            mesh("RailN", (2.4, 0.4, 0.6), (2.6, 0.12, 0.08), "rounded_box", "Plastic", color="#FFD35C"),
            mesh("RailS", (2.4, 0.4, -0.6), (2.6, 0.12, 0.08), "rounded_box", "Plastic", color="#FFD35C"),
            mesh("Roller", (3.6, 0.3, 0), (0.22, 1.1, 0.22), "cylinder", "Metal", rot=(90, 0, 0)),
            mesh("LegA", (1.4, 0.13, 0.45), (0.12, 0.26, 0.12), "box", "Metal"),
            mesh("LegB", (3.5, 0.13, 0.45), (0.12, 0.26, 0.12), "box", "Metal"),
            mesh("LegC", (3.5, 0.13, -0.45), (0.12, 0.26, 0.12), "box", "Metal"),
            mesh("Beacon", (0.6, 2.35, 0.6), (0.35, 0.3, 0.35), "sphere", "Light")]
    points = [obj("SpawnPoint", (0.6, 0.9, 0)), obj("MovePoint", (1.45, 0.75, 0)), obj("CamberPoint", (1.9, 0.25, 0))]
    sign = obj("MaxSign", (0, 3, 0), active=False, children=[
        mesh("Plate", (0, 0, 0), (0.9, 0.4, 0.05), "rounded_box", "Unlit", color="#E84A5F", shadows=False)])
    m = obj("MaterialMachine", (-9.0, 0, 2.0),
            [c("MaterialProductor", materialObj="Block", spawnPoint="MaterialMachine/SpawnPoint",
               movePoint="MaterialMachine/MovePoint", camberPoint="MaterialMachine/CamberPoint",
               maxUI="MaterialMachine/MaxSign"),
             c("BoxCollider", isTrigger=True, size=[4.6, 2, 3.6], center=[1.6, 1, 0])],
            body + points + trays + [sign, solid("Solid", (0.4, 1, 0), (3.0, 2, 2.4))])
    return m, tray_levels


def worker():
    body = []
    return obj("Worker", (0, 0, -7),
               [c("CharacterController", radius=0.45, height=1.8, center=[0, 0.9, 0]),
                # The trigger volume that sees the zones of the floor.
                c("SphereCollider", isTrigger=True, radius=0.5, center=[0, 0.9, 0]),
                c("Animator"),
                c("ProceduralCharacter", bodyColor="#2E6FD8", skinColor="#F1C27D", legColor="#2A3140", hairColor="#FFB000",
                  hairStyle=4, height=1.8, carryPivot="Worker/CarryPoint"),
                c("JoystickMovement", speed=10, lookAtJoystickDir=True, canWalk=True, canControlAnimator=True),
                c("PlayerController", maxUI="WorkerMaxSign", tutorialArrow="TutorialArrow", materialTakeTime=0.12,
                  materialDropTime=0.12, materialRemoveTime=0.1, materialMoveLerpSpeed=14, carryPoint="Worker/CarryPoint")],
               body + [obj("CarryPoint", (0, 1.1, -0.45)), obj("HandsPoint", (0, 1.0, 0.5))], tag="Player")


# The hall: x in -13..13, z in -15..15. The front wall (z = -15, nearest the camera) is low so it
# never hides the floor, and has the door the customers use; the other walls are tall with windows.
HALL_X, HALL_Z = 13.0, 15.0
DOOR_X, DOOR_WIDTH = 8.4, 2.4    # the customer's straight walk out of the sales desk crosses here
WALL_TALL, WALL_LOW, WALL_THICK = 3.2, 1.0, 0.5


def window(name, pos, rot_y):
    return obj(name, pos, rot=(0, rot_y, 0) if rot_y else None, children=[
        mesh("Frame", (0, 0, 0), (2.2, 1.3, 0.12), "rounded_box", "Plastic", color="#FFFFFF", shadows=False),
        mesh("Pane", (0, 0, -0.04), (1.9, 1.0, 0.06), "box", "Window", shadows=False),
        mesh("Bar", (0, 0, -0.08), (0.08, 1.0, 0.04), "box", "Plastic", color="#FFFFFF", shadows=False)])


def wall_segment(name, a0, a1, at, height, axis="x"):
    """A wall piece from a0 to a1 along `axis`, standing at `at` on the other axis, with a coloured
    skirting and a rounded cap."""
    length = a1 - a0
    mid = (a0 + a1) / 2
    pos = (mid, 0, at) if axis == "x" else (at, 0, mid)
    def size(l, h, t):
        return (l, h, t) if axis == "x" else (t, h, l)
    # Walls cast no shadow: theirs would fall outside the hall or along its edges, and they would
    # cost more shadow-map fill than everything else together.
    kids = [mesh("Body", (0, height / 2, 0), size(length, height, WALL_THICK), "box", "Wall", shadows=False),
            mesh("Skirting", (0, 0.15, 0), size(length, 0.3, WALL_THICK + 0.08), "rounded_box", "Plastic",
                 color="#5BB5B0", shadows=False),
            mesh("Cap", (0, height, 0), size(length + 0.05, 0.14, WALL_THICK + 0.12), "rounded_box", "Plastic",
                 color="#FFFFFF", shadows=False)]
    return obj(name, pos, children=kids)


def walls():
    out = []
    # Back and side walls: tall, with windows facing into the hall.
    back = wall_segment("WallN", -HALL_X, HALL_X, HALL_Z, WALL_TALL)
    for i, wx in enumerate([-9, -3, 3, 9]):
        back["children"].append(window("Window%d" % i, (wx, 1.9, -WALL_THICK / 2 - 0.02), 0))
    out.append(back)
    for side, sx, rot in (("WallW", -HALL_X, -90), ("WallE", HALL_X, 90)):
        w = wall_segment(side, -HALL_Z, HALL_Z, sx, WALL_TALL, axis="z")
        inward = 1 if sx < 0 else -1
        for i, wz in enumerate([-8, 0, 8]):
            w["children"].append(window("Window%d" % i, (inward * (WALL_THICK / 2 + 0.02), 1.9, wz), rot))
        out.append(w)
    # Front wall: low, in two pieces around the door.
    d0, d1 = DOOR_X - DOOR_WIDTH / 2, DOOR_X + DOOR_WIDTH / 2
    out.append(wall_segment("WallSW", -HALL_X, d0, -HALL_Z, WALL_LOW))
    out.append(wall_segment("WallSE", d1, HALL_X, -HALL_Z, WALL_LOW))
    out.append(obj("Door", (DOOR_X, 0, -HALL_Z), children=[
        mesh("PostL", (-DOOR_WIDTH / 2 - 0.1, 1.3, 0), (0.3, 2.6, 0.6), "rounded_box", "Plastic", color="#FF8A3D", shadows=False),
        mesh("PostR", (DOOR_WIDTH / 2 + 0.1, 1.3, 0), (0.3, 2.6, 0.6), "rounded_box", "Plastic", color="#FF8A3D", shadows=False),
        mesh("Lintel", (0, 2.7, 0), (DOOR_WIDTH + 0.6, 0.35, 0.7), "rounded_box", "Plastic", color="#FF8A3D", shadows=False),
        mesh("Sign", (0, 2.7, -0.37), (1.4, 0.22, 0.04), "rounded_box", "Unlit", color="#FFE066", shadows=False),
        mesh("Mat", (0, 0.015, 0.9), (DOOR_WIDTH, 0.03, 1.2), "rounded_box", "Plastic", color="#C44536",
             shadows=False)]))
    # Colliders: the walls are solid all round (the door is for customers, who do not collide).
    for n, pos, size in (("WallColliderN", (0, 1, HALL_Z), (2 * HALL_X, 2, WALL_THICK)),
                         ("WallColliderS", (0, 1, -HALL_Z), (2 * HALL_X, 2, WALL_THICK)),
                         ("WallColliderW", (-HALL_X, 1, 0), (WALL_THICK, 2, 2 * HALL_Z)),
                         ("WallColliderE", (HALL_X, 1, 0), (WALL_THICK, 2, 2 * HALL_Z))):
        out.append(solid(n, pos, size))
    return out


def outdoors():
    """Grass, a path to the door and a few trees around the hall, so there is no void past the walls.
    The lawn takes no shadows (its material), so nothing out here casts any: the contact discs ground it."""
    # The lawn in four strips around the hall, none under its floor: no pixel is shaded twice.
    far = 80.0
    out = [mesh("GroundsN", (0, -0.1, (HALL_Z + far) / 2), (2 * far, 0.1, far - HALL_Z), "box", "Grass", shadows=False),
           mesh("GroundsS", (0, -0.1, -(HALL_Z + far) / 2), (2 * far, 0.1, far - HALL_Z), "box", "Grass", shadows=False),
           mesh("GroundsW", (-(HALL_X + far) / 2, -0.1, 0), (far - HALL_X, 0.1, 2 * HALL_Z), "box", "Grass",
                shadows=False),
           mesh("GroundsE", ((HALL_X + far) / 2, -0.1, 0), (far - HALL_X, 0.1, 2 * HALL_Z), "box", "Grass",
                shadows=False),
           mesh("Path", (DOOR_X + 1.2, -0.04, -HALL_Z - 3.5), (DOOR_WIDTH + 0.4, 0.04, 8), "rounded_box", "Plastic",
                color="#E8D9B5", shadows=False, rot=(0, -23, 0))]
    for i, bx in enumerate([-11.5, -8.2, -4.6, -1.0, 2.6, 5.6, 11.2]):
        out.append(obj("Bush%d" % i, (bx, 0, -16.3 - 0.3 * (i % 2)), children=[
            contact_shadow("Shadow", (0, 0), (2.2, 1.6), 0.22),
            mesh("Leaves", (0, 0.45, 0), (1.5, 0.9, 1.1), "sphere", "Leaf", color=["#4CC25A", "#3DAA55"][i % 2],
                 shadows=False),
            mesh("Flower", (0.35, 0.85, -0.2), (0.22, 0.22, 0.22), "sphere", "Plastic",
                 color=["#FF6B8B", "#FFD35C", "#FFFFFF"][i % 3], shadows=False)]))
    trees = [(-17, -19), (-5, -20), (1, -23), (15, -20), (19, -10), (-18, -6), (-19, 6), (18, 6), (-16, 19),
             (0, 20), (16, 19), (-10, -24), (13, -26)]
    for i, (tx, tz) in enumerate(trees):
        h = 2.2 + (i % 3) * 0.5
        out.append(obj("Tree%d" % i, (tx, 0, tz), children=[
            contact_shadow("Shadow", (0, 0), (3.0, 3.0), 0.25),
            mesh("Trunk", (0, 0.6, 0), (0.35, 1.2, 0.35), "rounded_cylinder", "Wood", color="#8B5A3C", shadows=False),
            mesh("Crown", (0, 1.2 + h / 2, 0), (2.0, h, 2.0), "cone", "Leaf",
                 color=["#4CC25A", "#3DAA55", "#66CC66"][i % 3], shadows=False)]))
    return out


def prop_plant(name, pos, color="#4CC25A"):
    return obj(name, (pos[0], 0, pos[1]), children=[
        contact_shadow("Shadow", (0, 0), (1.3, 1.3), 0.3),
        mesh("Pot", (0, 0.3, 0), (0.7, 0.6, 0.7), "rounded_cylinder", "Plastic", color="#E07A4F"),
        mesh("Leaves", (0, 0.95, 0), (0.95, 0.9, 0.95), "sphere", "Leaf", color=color),
        mesh("LeavesTop", (0.1, 1.35, 0.05), (0.6, 0.55, 0.6), "sphere", "Leaf", color=color),
        solid("Solid", (0, 1, 0), (0.7, 2, 0.7))])


def prop_crates(name, pos, n=3):
    kids = [contact_shadow("Shadow", (0.3, 0), (2.4, 1.8), 0.3)]
    spots = [(0, 0.4, 0, 0.8), (0.85, 0.4, 0.1, 0.8), (0.4, 1.15, 0.05, 0.7)][:n]
    for i, (cx, cy, cz, sz) in enumerate(spots):
        kids.append(mesh("Crate%d" % i, (cx, cy, cz), (sz, sz, sz), "rounded_box", "Wood", color="#D9A066",
                         rot=(0, 8 * i, 0)))
        kids.append(mesh("Band%d" % i, (cx, cy, cz), (sz + 0.02, 0.12, sz + 0.02), "box", "Wood", color="#A8703E",
                         rot=(0, 8 * i, 0), shadows=False))
    kids.append(solid("Solid", (0.4, 1, 0), (1.8, 2, 1.0)))
    return obj(name, (pos[0], 0, pos[1]), children=kids)


def prop_shelf(name, pos, rot_y=0):
    kids = [contact_shadow("Shadow", (0, 0), (3.2, 1.4), 0.3)]
    for i, y in enumerate([0.3, 1.0, 1.7]):
        kids.append(mesh("Board%d" % i, (0, y, 0), (2.6, 0.1, 0.8), "rounded_box", "Wood"))
    for sx in (-1.25, 1.25):
        kids.append(mesh("Side%s" % ("L" if sx < 0 else "R"), (sx, 1.0, 0), (0.12, 2.0, 0.8), "rounded_box", "Wood",
                         color="#A8703E"))
    colors = ["#FF8A3D", "#3FA9F5", "#B45CFF", "#4CC25A", "#FFD35C", "#E84A5F"]
    for i in range(6):
        shelf = i // 3
        kids.append(mesh("Roll%d" % i, (-0.8 + 0.8 * (i % 3), 0.55 + 0.7 * shelf, 0), (0.5, 0.4, 0.5),
                         "rounded_cylinder", "Plastic", color=colors[i], rot=(90, 0, 0), shadows=False))
    kids.append(solid("Solid", (0, 1, 0), (2.6, 2, 0.8)))
    return obj(name, (pos[0], 0, pos[1]), rot=(0, rot_y, 0) if rot_y else None, children=kids)


def desk(name, pos, front_color, children=()):
    """A rounded counter on two chunky legs with a coloured front panel."""
    kids = [contact_shadow("Shadow", (0, 0), (3.8, 1.9)),
            mesh("Desk", (0, 0.9, 0), (3.2, 0.18, 1.2), "rounded_box", "Wood"),
            mesh("Front", (0, 0.48, -0.45), (3.0, 0.7, 0.12), "rounded_box", "Plastic", color=front_color),
            mesh("Back", (0, 0.48, 0.1), (2.6, 0.7, 0.6), "rounded_box", "Wood", color="#A8703E")]
    for lx in (-1.45, 1.45):
        kids.append(mesh("Leg%s" % ("L" if lx < 0 else "R"), (lx, 0.42, -0.05), (0.2, 0.84, 1.0), "rounded_box",
                         "Wood", color="#A8703E"))
    kids += list(children) + [solid("Solid", (0, 1, 0), (3.2, 2, 1.2))]
    return obj(name, pos, children=kids)


# The customer's walk: from the spawn point outside, through the door, to the desk point; the walk
# out after a sale runs back along the same line (20 units from the origin, away from (0, 0, 1)).
def _customer_spawn():
    import math
    desk_x, desk_z = 7.5, -13.0
    fx, fz = -desk_x, 1.0 - desk_z
    n = math.hypot(fx, fz)
    return (round(-20 * fx / n, 3), 0, round(-20 * fz / n, 3))


CUSTOMER_SPAWN = _customer_spawn()


def exclamation_mark():
    # Tipped back towards the camera's pitch so the bar and the dot stay apart on screen.
    return obj("ExclamationMark", (0, 3.4, 0), rot=(38, 0, 0), children=[
        mesh("Bar", (0, 0.45, 0), (0.4, 0.95, 0.22), "rounded_box", "Unlit", color="#FFD35C", shadows=False),
        mesh("Dot", (0, -0.42, 0), (0.4, 0.4, 0.22), "rounded_box", "Unlit", color="#FFD35C", shadows=False)])


def world(tray_levels_out):
    objs = []
    # Cream floor tiles: the pattern is drawn by the floor material from the world position.
    objs.append(mesh("Floor", (0, -0.1, 0), (26, 0.2, 30), "box", "Floor", shadows=False))
    objs.extend(walls())
    objs.extend(outdoors())
    objs.extend([prop_plant("PlantSW", (-11.8, -13.8), "#66CC66"), prop_plant("PlantDoor", (11.3, -13.8)),
                 prop_crates("CratesW", (-12.0, -1.0)), prop_crates("CratesE", (11.0, 12.0), 2),
                 prop_shelf("ShelfN", (-5.5, 14.1)), prop_shelf("ShelfN2", (8.0, 14.1))])
    m, trays = machine()
    tray_levels_out.extend(trays)
    objs.append(m)
    for p in PRINTERS:
        objs.append(printer(*p))
    # Project desk (choose a project), merge area (assemble), sales desk (sell) with money stack.
    objs.append(desk("ProjectDesk", (-7.5, 0, -11.5), "#2E9BF0", [
        mesh("Monitor", (0, 1.45, 0.25), (1.5, 0.9, 0.12), "rounded_box", "Plastic", color="#2B3A55"),
        mesh("Screen", (0, 1.47, 0.18), (1.3, 0.72, 0.04), "rounded_box", "Unlit", color="#7FC8FF", shadows=False),
        mesh("Stand", (0, 1.05, 0.3), (0.2, 0.3, 0.2), "rounded_box", "Metal"),
        mesh("Folder", (-1.05, 1.03, -0.1), (0.6, 0.08, 0.45), "rounded_box", "Plastic", color="#FFD35C",
             rot=(0, 12, 0)),
        exclamation_mark()]))
    objs[-1]["components"] = [c("ProjectDesk", sellArea="SellProductArea", selectProjectArea="ProductSelectArea",
                                selectProjectAreaExclamationMark="ProjectDesk/ExclamationMark")]
    objs.append(zone("ProductSelectArea", (-7.5, 0, -9.2), (3.0, 2, 2.4), "ProductSelectArea", "#2E9BF0"))
    objs.append(obj("MergeTable", (0, 0, -1.5), children=[
        contact_shadow("Shadow", (0, 0), (3.4, 3.4)),
        mesh("Table", (0, 0.62, 0), (2.6, 0.16, 2.6), "rounded_cylinder", "Wood"),
        mesh("Pedestal", (0, 0.3, 0), (0.6, 0.6, 0.6), "rounded_cylinder", "Wood", color="#A8703E"),
        mesh("Foot", (0, 0.06, 0), (1.6, 0.12, 1.6), "rounded_cylinder", "Plastic", color="#FFD35C"),
        obj("ProductSpawnPoint", (0, 0.72, 0)), solid("Solid", (0, 1, 0), (1.8, 2, 1.8))]))
    objs.append(zone("MergeArea", (0, 0, -1.5), (4.2, 2, 4.2), "MergeArea", "#FFD35C"))
    objs.append(desk("SalesDesk", (7.5, 0, -11.5), "#4CC25A", [
        mesh("Till", (0.9, 1.15, 0), (0.7, 0.35, 0.55), "rounded_box", "Plastic", color="#F4F3F8"),
        mesh("TillScreen", (0.9, 1.42, 0.1), (0.5, 0.22, 0.06), "rounded_box", "Unlit", color="#7FE3A0",
             shadows=False),
        mesh("Bag", (-0.9, 1.2, 0.05), (0.5, 0.45, 0.35), "rounded_box", "Plastic", color="#FF8A3D")]))
    # Customers come in through the door and leave back through it: the spawn point is on the path
    # outside, on the straight line from the desk point through the door.
    objs.append(obj("SalesDeskPoint", (7.5, 0, -13.0), rot=(0, 0, 0)))
    objs.append(obj("CustomerSpawnPoint", CUSTOMER_SPAWN, rot=(0, -23, 0)))
    objs.append(zone("SellProductArea", (7.5, 0, -9.2), (3.0, 2, 2.4), "SellProductArea", "#4CC25A"))
    objs.append(obj("MoneyStackStart", (2.6, 0.06, -12.2)))
    objs.append(obj("MoneyStack", (0, 0, 0)))
    objs.append(zone("MoneyStackArea", (3.2, 0, -11.6), (3.2, 2, 3.0), "MoneyStackArea", "#FFE066"))
    objs.append(obj("RecycleBin", (10.8, 0, -4.5), [c("BoxCollider", isTrigger=True, size=[2.6, 2, 2.6], center=[0, 1, 0])],
                    [contact_shadow("Shadow", (0, 0), (1.8, 1.8)),
                     mesh("Bin", (0, 0.5, 0), (1.1, 1.0, 1.1), "rounded_cylinder", "Plastic", color="#4A5566"),
                     mesh("Lid", (0, 1.02, 0), (1.2, 0.1, 1.2), "rounded_cylinder", "Plastic", color="#E84A5F"),
                     mesh("Symbol", (0, 0.55, -0.56), (0.4, 0.4, 0.03), "rounded_box", "Unlit", color="#FFFFFF",
                          shadows=False),
                     solid("Solid", (0, 1, 0), (1.1, 2, 1.1))], tag="RecycleBin"))
    objs.append(zone("PlayerUpgradeArea", (-10.0, 0, -4.5), (2.6, 2, 2.6), "PlayerUpgradeArea", "#B45CFF"))
    objs.append(zone("MachineUpgradeArea", (-10.0, 0, 7.5), (2.6, 2, 2.6), "MachineUpgradeArea", "#3FA9F5"))
    objs.append(zone("PrinterUpgradeArea", (10.8, 0, 1.0), (2.6, 2, 2.6), "PrinterUpgradeArea", "#FF8A3D"))
    objs.append(worker())
    objs.append(obj("WorkerMaxSign", (0, 3, 0), active=False, children=[
        mesh("Plate", (0, 0, 0), (0.9, 0.4, 0.05), "rounded_box", "Unlit", color="#E84A5F", shadows=False)]))
    objs.append(obj("TutorialArrow", (0, 0.15, 0), active=False, children=[
        mesh("Shaft", (0, 0, 1.2), (0.25, 0.08, 1.0), "box", "Unlit", color="#FFD35C", shadows=False),
        mesh("Tip", (0, 0, 1.85), (0.5, 0.08, 0.35), "box", "Unlit", color="#FFD35C", shadows=False)]))
    objs.append(obj("Main Camera", (0, 21, -21), [
        c("Camera", fieldOfView=52, nearClipPlane=0.3, farClipPlane=120, backgroundColor="#8FD3F4"),
        c("CameraManager", camSettings=[
            {"camType": 0, "target": "Worker", "offset": [0, 21, -14], "constantRotation": [54, 0, 0], "smoothSpeed": 6},
            {"camType": 1, "target": "Worker", "offset": [0, 10, -8], "constantRotation": [45, 0, 0], "smoothSpeed": 2},
            {"camType": 2, "target": "Worker", "offset": [0, 20, -14], "constantRotation": [55, 0, 0], "smoothSpeed": 2},
            {"camType": 3, "target": "Worker", "offset": [0, 12, -10], "constantRotation": [45, 0, 0], "smoothSpeed": 2}])],
        tag="MainCamera", rot=(52, 0, 0)))
    objs.append(obj("Sun", (0, 20, 0), rot=(50, -30, 0)))
    objs.extend(level_environments())
    return objs


# --------------------------------------------------------------------------------------------
# Level environments: one decor set per level, only the current one active. They keep clear of
# the walkways and stations, so they change how a level looks, never how it plays.

def crate_stack(name, pos, levels, color):
    kids = [mesh("Crate%d" % k, (0.05 * (k % 2), 0.35 + 0.7 * k, 0), (0.7, 0.7, 0.7), "rounded_box", "Default",
                 color=color, rot=(0, 12 * k, 0)) for k in range(levels)]
    return obj(name, pos, children=[mesh("Pallet", (0, 0.06, 0), (1.0, 0.12, 1.0), "box", "Default",
                                         color="#B08050")] + kids)


def level_environments():
    envs = []
    # Level 1, the workshop: greenery and a green rug under the assembly table.
    envs.append(obj("Environment1", active=True, children=[
        mesh("Rug", (0, 0.012, -1.5), (6.5, 0.02, 6.5), "cylinder", "Cloth", color="#CDE8C4", shadows=False),
        prop_plant("PlantA", (-11.8, 13.8), "#4CC25A"),
        prop_plant("PlantB", (11.8, 13.8), "#3DAA55"),
        prop_plant("PlantC", (-11.8, -7.5), "#3FA84C"),
        crate_stack("Crates", (-11.3, 0, 11.0), 2, "#D9A066")]))
    # Level 2, the warehouse: warm colours, pallets of crates along the back wall.
    envs.append(obj("Environment2", active=False, children=[
        mesh("Rug", (0, 0.012, -1.5), (7.0, 0.02, 5.0), "rounded_box", "Cloth", color="#F4D9B0", shadows=False),
        crate_stack("CratesA", (-11.3, 0, 12.8), 3, "#E8A33D"),
        crate_stack("CratesB", (-9.9, 0, 13.4), 2, "#D98B2B"),
        crate_stack("CratesC", (11.3, 0, 12.8), 3, "#E8A33D"),
        crate_stack("CratesD", (11.6, 0, 10.6), 1, "#C9752A"),  # clear of the hire pad
        mesh("Stripe", (0, 0.015, 12.6), (16, 0.02, 0.25), "box", "Unlit", color="#FFC233", shadows=False)]))
    # Level 3, the lab: cool colours, tanks and racks.
    lab = [mesh("Rug", (0, 0.012, -1.5), (6.5, 0.02, 6.5), "cylinder", "Cloth", color="#D0D8F4", shadows=False)]
    for k, (x, z) in enumerate([(-11.4, 13.2), (11.4, 13.2), (-11.5, 11.6)]):
        lab.append(obj("Tank%d" % k, (x, 0, z), children=[
            mesh("Body", (0, 0.9, 0), (0.9, 1.8, 0.9), "cylinder", "Default", color="#7F9CF5"),
            mesh("Cap", (0, 1.85, 0), (0.7, 0.15, 0.7), "cylinder", "Default", color="#E6ECFF")]))
    for k in range(3):
        lab.append(mesh("Rack%d" % k, (-12.1, 1.0, -1.5 + 1.3 * k), (0.6, 2.0, 1.1), "rounded_box", "Default",
                        color="#4A5A8C", emission="#2E6BFF" if k == 1 else None))
    envs.append(obj("Environment3", active=False, children=lab))
    return envs


# --------------------------------------------------------------------------------------------
# UI


def upgrade_row(prefix, title, y, call, arg=None, target="Managers"):
    """One upgrade row: title, from -> to, buy button with its price."""
    LOCALIZED["upgrade.missing"] = ("Need ${0}", "${0} gerekli")
    return rect(prefix, (0.5, 0.5), None, (0.5, 0.5), (0, y), (880, 190), [rounded("#FFFFFF22", raycast=False)], [
        label("Title", title, (-250, 45), (360, 60), 42, "#FFFFFF", key="upgrade." + title.lower()),
        label("From", "1", (-330, -35), (160, 60), 44, "#FFE066"),
        label("Arrow", ">", (-230, -35), (60, 60), 44),
        label("To", "2", (-130, -35), (160, 60), 44, "#4CC25A"),
        button("Buy", "$0", target, call, arg, (260, 0), (300, 130), "#4CC25A", 46, caption_name="Price")])


def upgrade_table_widgets(panel_path, row_prefix):
    return {
        "capacityUpgradeButton": panel_path + "/" + row_prefix + "Capacity/Buy",
        "capacityUpgradePriceText": panel_path + "/" + row_prefix + "Capacity/Buy/Price",
        "capacityUpgradeFromText": panel_path + "/" + row_prefix + "Capacity/From",
        "capacityUpgradeToText": panel_path + "/" + row_prefix + "Capacity/To",
        "speedUpgradeButton": panel_path + "/" + row_prefix + "Speed/Buy",
        "speedUpgradePriceText": panel_path + "/" + row_prefix + "Speed/Buy/Price",
        "speedUpgradeFromText": panel_path + "/" + row_prefix + "Speed/From",
        "speedUpgradeToText": panel_path + "/" + row_prefix + "Speed/To",
    }


def switch_dot():
    """The on/off state of a switch: white when on, half-transparent when off."""
    return rect("State", (0, 0.5), None, (0, 0.5), (10, 0), (26, 26), [image("#FFFFFF", "icons/coin.png", raycast=False)])


def panel(name, title, children, size=(960, 900), close=True):
    kids = [label("Title", title, (0, size[1] / 2 - 70), (800, 90), 60, key="panel." + name.lower())] + list(children)
    if close:
        kids.append(button("Close", "X", "UI", "ClosePanel", None, (size[0] / 2 - 60, size[1] / 2 - 60), (90, 90),
                           "#E84A5F", 48, arg_object="Canvas/" + name))
    return rect(name, (0.5, 0.5), None, (0.5, 0.5), (0, 80), size, [rounded("#1E2A3AF4")], kids, active=False)


def world_label(name, target, content, offset=(0, 0, 0), follow_active=False, priority=0, world_size=0.0):
    """A label over a world object. Where labels overlap, the higher priority (then the nearer) stays;
    world_size (scene units of the content's height) scales it with distance."""
    return rect(name, (0, 0), None, (0.5, 0.5), (0, 0), (10, 10),
                [c("WorldLabel", target=target, worldOffset=list(offset), followActive=follow_active,
                   priority=priority, worldSize=world_size, minScale=0.55, maxScale=1.2)], [content])


def keep_out(*objs):
    """Marks HUD rectangles that world labels keep clear of."""
    for o in objs:
        o.setdefault("components", []).append(c("LabelKeepOut"))
    return objs[0] if len(objs) == 1 else objs


# The stations that the first screen must show whatever the screen's shape; the camera rig picks
# its distance, pitch and field of view at start so that they all fit with a margin.
FRAMED_STATIONS = ["ProjectDesk", "MaterialMachine", "Printer1", "MergeTable", "SalesDesk"]


def frame_camera(objects):
    for o in objects:
        if o.get("name") != "Main Camera":
            continue
        for comp in o.get("components", []):
            if comp["type"] == "CameraManager":
                comp.update(frameTargets=list(FRAMED_STATIONS), frameFloor="Floor", frameMargin=0.06,
                            frameTopBand="Canvas/TutorialPanel")


def settings_widgets():
    """The settings button at the top right and the small panel it opens with the two switches."""
    bars = [rect("Bar%d" % i, (0.5, 0.5), None, (0.5, 0.5), (0, 22 - 22 * i), (56, 10), [image("#FFFFFF", raycast=False)])
            for i in range(3)]
    toggle = rect("SettingsButton", (1, 1), None, (1, 1), (-30, -40), (110, 110),
                  [rounded("#2E9BF0"), c("Button", onClick={"target": "UI", "call": "TogglePanel",
                                                          "argObject": "Canvas/SettingsPanel"})] +
                  ([c("ButtonPopAnim")] if HAVE_FEEDBACK else []), bars)
    panel_ = rect("SettingsPanel", (1, 1), None, (1, 1), (-30, -160), (300, 320), [rounded("#1E2A3AE6")], [
        button("SoundSwitch", "Sound", "Services", "SwitchSound", None, (0, 100), (260, 80), "#2E9BF0", 34,
               key="settings.sound", extra=[switch_dot()]),
        button("VibrationSwitch", "Vibe", "Services", "SwitchVibrate", None, (0, 0), (260, 80), "#2E9BF0", 34,
               key="settings.vibration", extra=[switch_dot()]),
        button("MusicSwitch", "Music", "Music", "SwitchMusic", None, (0, -100), (260, 80), "#2E9BF0", 34,
               key="settings.music", extra=[switch_dot()])], active=False)
    return [toggle, panel_]


# The HUD's top band: the wallet on the left, the settings button on the right, the level between
# them (right-aligned next to the button, so the wallet never runs into it on a narrow phone), and
# under it the hint band, whose bottom edge the camera framing keeps the stations below.
HINT_BAND_TOP = -165
HINT_BAND_HEIGHT = 120


def hint_band():
    desc = rect("TutorialPanel", (0, 1), (1, 1), (0.5, 1), (0, HINT_BAND_TOP), (-60, HINT_BAND_HEIGHT),
                [rounded("#000000AA", raycast=False)],
                [rect("TutorialText", (0, 0), (1, 1), (0.5, 0.5), (0, 0), (-40, -16),
                      [dict(text("", 44), wrap=True, minFontSize=28)])])
    desc["scale"] = 0  # the tutorial scales it up when a step with a description opens
    return desc


def arrow_icon(path, size=96):
    """A chunky arrow pointing right (+x), white with a dark rim: the guide's screen-edge arrow."""
    def inside(x, y, grow):
        # Shaft from x 0.08..0.55 of the width, half-height 0.17; head from 0.45..0.95.
        u, v = x / size, abs(y / size - 0.5)
        shaft = 0.08 - grow <= u <= 0.56 and v <= 0.17 + grow
        head = 0.44 - grow <= u <= 0.95 + grow and v <= (0.95 + grow - u) * 0.9
        return shaft or head
    def px(x, y):
        cx, cy = x + 0.5, y + 0.5
        if inside(cx, cy, 0):
            return (255, 255, 255, 255)
        if inside(cx, cy, 0.05):
            return (40, 40, 60, 255)
        return (0, 0, 0, 0)
    write_png(path, size, size, px)


def hand_icon(path, size=96):
    """A pointing hand, the index finger pointing left (-x): a palm, a long finger, a thumb, with
    a dark rim, in skin colour."""
    def inside(u, v, g):
        palm = 0.42 - g <= u <= 0.86 + g and 0.30 - g <= v <= 0.80 + g
        finger = 0.06 - g <= u <= 0.50 and abs(v - 0.38) <= 0.085 + g
        tip = (u - 0.08) ** 2 + (v - 0.38) ** 2 <= (0.085 + g) ** 2
        thumb = 0.50 - g <= u <= 0.68 + g and 0.16 - g <= v <= 0.34 + g
        cuff = 0.86 - g <= u <= 0.97 + g and 0.26 - g <= v <= 0.84 + g
        return palm or finger or tip or thumb or cuff
    def px(x, y):
        u, v = (x + 0.5) / size, (y + 0.5) / size
        if inside(u, v, 0):
            if 0.86 <= u:
                return (46, 155, 240, 255)  # the sleeve's cuff
            return (255, 214, 170, 255)
        if inside(u, v, 0.035):
            return (60, 40, 40, 255)
        return (0, 0, 0, 0)
    write_png(path, size, size, px)


def tick_icon(path, size=64):
    """A green disc with a white tick: a merged part in the remaining-parts list."""
    import math
    def px(x, y):
        cx, cy = x + 0.5 - size / 2, y + 0.5 - size / 2
        r = size / 2 - 1
        d = math.hypot(cx, cy)
        if d > r:
            return (0, 0, 0, 0)
        u, v = (x + 0.5) / size, (y + 0.5) / size
        def seg(ax, ay, bx, by):
            dx, dy = bx - ax, by - ay
            t = max(0.0, min(1.0, ((u - ax) * dx + (v - ay) * dy) / (dx * dx + dy * dy)))
            return math.hypot(u - ax - t * dx, v - ay - t * dy)
        if min(seg(0.26, 0.52, 0.43, 0.70), seg(0.43, 0.70, 0.76, 0.32)) < 0.07:
            return (255, 255, 255, 255)
        return (60, 194, 90, 255)
    write_png(path, size, size, px)


def rounded_icon(path, size=64, radius=22):
    """A white square with anti-aliased rounded corners (the nine-slice face of panels and buttons)."""
    def px(x, y):
        cx, cy = x + 0.5, y + 0.5
        qx = max(radius - cx, cx - (size - radius), 0)
        qy = max(radius - cy, cy - (size - radius), 0)
        d = (qx * qx + qy * qy) ** 0.5
        a = max(0.0, min(1.0, radius - d + 0.5))
        return (255, 255, 255, int(round(255 * a)))
    write_png(path, size, size, px)


def ui_icons():
    """The UI's own sprites. "Done" is the sprite the remaining-parts entries take when merged."""
    rounded_icon(os.path.join(ASSETS, ROUNDED))
    hand_icon(os.path.join(ASSETS, "icons/hand.png"))
    arrow_icon(os.path.join(ASSETS, "icons/arrow.png"))
    if not os.path.exists(os.path.join(ASSETS, "Done")):
        tick_icon(os.path.join(ASSETS, "Done"))


def guide_objects():
    """The guide manager: it keeps a bobbing arrow over the current target, pulses the target's floor pad and points at the target from the screen
    edge when it is out of view."""
    LOCALIZED["hint.handsfull"] = ("Bring it to the assembly table first", "Önce montaj masasına götür")
    guide = obj("Guide", comps=[c("GuideMarker", targetArrow="Canvas/TargetArrow", edgeArrow="Canvas/EdgeArrow",
                                  height=1.2,
                                  topBand="Canvas/TutorialPanel", notice="Canvas/Notice",
                                  pads=[{"target": "ProjectDesk/Desk", "pad": "ProductSelectArea/Marker"},
                                        {"target": "MergeTable/Table", "pad": "MergeArea/Marker"},
                                        {"target": "SalesDesk/Desk", "pad": "SellProductArea/Marker"}])])
    return [guide]


def guide_widgets():
    edge = rect("EdgeArrow", (0, 0), None, (0.5, 0.5), (0, 0), (130, 130),
                [image("#FFD35C", "icons/arrow.png", raycast=False)], active=False)
    over = rect("TargetArrow", (0, 0), None, (0.5, 0.5), (0, 0), (150, 150),
                [image("#FFD35C", "icons/arrow.png", raycast=False)], active=False)
    over["rotation"] = [0, 0, -90]  # the arrow points right; turned to point down at the target
    notice = rect("Notice", (0, 1), (1, 1), (0.5, 1), (0, HINT_BAND_TOP - HINT_BAND_HEIGHT - 16), (-60, 96),
                  [rounded("#E84A5FE6", raycast=False),
                   dict(text("", 40), wrap=True, minFontSize=26, raycastTarget=False)], active=False)
    return [over, edge, notice]


def ui():
    hud = rect("GamePlayPanel", (0, 0), (1, 1), (0.5, 0.5), (0, 0), (0, 0), [], [
        rect("MoneyBox", (0, 1), None, (0, 1), (30, -40), (340, 110), [rounded("#00000066", raycast=False)], [
            rect("Coin", (0, 0.5), None, (0, 0.5), (20, 0), (80, 80), [image("#FFFFFF", "icons/coin.png", raycast=False)]),
            label("TotalMoneyText", "0", (60, 0), (220, 90), 64, "#FFFFFF")]),
        # The level's backing, as dark as the money box's, keeps the white text readable over a
        # light wall or the sky.
        rect("LevelBox", (1, 1), None, (1, 0.5), (-148, -95), (260, 110), [rounded("#00000066", raycast=False)]),
        label("LevelText", "Level 1", (-168, -95), (300, 90), 52, anchor=(1, 1), align=5, pivot=(1, 0.5)),
        # Wide enough for the longest part list (six), right-aligned: a longer row would run off
        # the screen, since a row that overflows its rect grows to the right.
        rect("RemainingParts", (1, 1), None, (1, 1), (-30, -330), (600, 110),
             [c("HorizontalLayoutGroup", spacing=10, childAlignment=5, childControlWidth=False,
                childControlHeight=False, childForceExpandWidth=False, childForceExpandHeight=False)]),
    ] + (settings_widgets()[:1] if HAVE_SERVICES else []))
    # The settings panel lies above the hint band, so it is a later child of the canvas.
    settings_panel = settings_widgets()[1:] if HAVE_SERVICES else []
    sold = sold_card()
    sold["scale"] = 0  # shown by the sale's sequence, which scales it up
    desc = hint_band()
    cats = []
    for i, n in enumerate(SIZE_NAMES):
        cats.append(button("Cat" + n, n, "Managers", "SpawnProductButtons", i, (-220 + 220 * i, 300), (200, 90),
                           SIZE_COLORS[i], 44))
    select = panel("ProductSelectPanel", "Choose a project", cats + [
        rect("ProductList", (0.5, 0.5), None, (0.5, 0.5), (0, -90), (900, 620),
             [c("GridLayoutGroup", cellSize=[280, 300], spacing=[16, 16], constraint=1, constraintCount=3,
                childAlignment=1)])], size=(960, 1000))
    pcats, pgroups = [], []
    for i, n in enumerate(SIZE_NAMES):
        pcats.append(button("Cat" + n, n, "Managers", "SetPrinterCategoryButtons", i, (-220 + 220 * i, 250), (200, 90),
                            SIZE_COLORS[i], 44))
        pgroups.append(rect("Rows" + n, (0.5, 0.5), None, (0.5, 0.5), (0, -90), (900, 440), [], [
            upgrade_row("Capacity", "Capacity", 100, "UpgradePrinterCapacity", i),
            upgrade_row("Speed", "Speed", -110, "UpgradePrinterSpeed", i)], active=(i == 0)))
    printer_panel = panel("PrinterUpgradePanel", "Printers", pcats + pgroups)
    machine_panel = panel("MachineUpgradePanel", "Material machine", [
        upgrade_row("Capacity", "Capacity", 100, "UpgradeMachineCapacity"),
        upgrade_row("Speed", "Speed", -110, "UpgradeMachineSpeed")], size=(960, 700))
    player_panel = panel("PlayerUpgradePanel", "Worker", [
        upgrade_row("Capacity", "Capacity", 100, "UpgradePlayerCapacity"),
        upgrade_row("Speed", "Speed", -110, "UpgradePlayerSpeed")], size=(960, 700))
    complete = rect("LevelCompletePanel", (0, 0), (1, 1), (0.5, 0.5), (0, 0), (0, 0), [image("#00000099")], [
        label("Title", "Level complete!", (0, 200), (900, 120), 80, key="level.complete"),
        button("Next", "Next", "Managers", "NextLevel", None, (0, -100), (420, 140), "#4CC25A", 56, key="level.next")],
        active=False)
    fail = rect("LevelFailPanel", (0, 0), (1, 1), (0.5, 0.5), (0, 0), (0, 0), [image("#00000099")], [
        label("Title", "Try again", (0, 200), (900, 120), 80, key="level.fail"),
        button("Retry", "Retry", "Managers", "TryAgain", None, (0, -100), (420, 140), "#E84A5F", 56, key="level.retry")],
        active=False)
    # Labels that follow world objects (purchase displays, part icons, signs).
    followers = []
    for p in PRINTERS:
        pid = p[0]
        name = "Printer%d" % pid
        followers.append(world_label(name + "Label", name + "/BuyUI",
                                     rect("Content", (0.5, 0.5), None, (0.5, 0.5), (0, 0), (220, 120),
                                          [image("#00000088", raycast=False)], [
                                              rect("Fill", (0, 0), None, (0, 0), (0, 0), (220, 16),
                                                   [image("#FFD35C", raycast=False, imageType=3, fillMethod=0, fillAmount=0)]),
                                              label("Price", "$0", (0, 12), (210, 80), 48, "#FFFFFF")]),
                                     follow_active=True, world_size=1.4))
        followers.append(world_label(name + "Icon", name + "/HeadY", rect("Content", (0.5, 0.5), None, (0.5, 0.5),
                                                                          (0, 90), (90, 90),
                                                                          [image("#FFFFFF", raycast=False)],
                                                                          active=False),
                                     (0, 0.6, 0), priority=1, world_size=1.0))
        # A badge of its own (plate and text in the label), so that it reads over the printer's
        # frame at phone size instead of white text on grey metal.
        followers.append(world_label(name + "NoProjectLabel", name + "/NoProject",
                                     rect("Content", (0.5, 0.5), None, (0.5, 0.5), (0, 0), (232, 70),
                                          [rounded("#E84A5F", raycast=False)], [
                                              label("Text", "No project", (0, 0), (220, 62), 38, "#FFFFFF",
                                                    key="printer.noproject")]),
                                     follow_active=True, priority=1, world_size=1.1))
        followers.append(world_label(name + "MaxLabel", name + "/MaxSign",
                                     label("Content", "MAX", (0, 0), (140, 60), 40, "#FFFFFF", key="sign.max"),
                                     follow_active=True, priority=2, world_size=0.8))
    followers.append(world_label("MachineMaxLabel", "MaterialMachine/MaxSign",
                                 label("Content", "MAX", (0, 0), (140, 60), 40, "#FFFFFF", key="sign.max"),
                                 follow_active=True, priority=2, world_size=0.8))
    followers.append(world_label("WorkerMaxLabel", "WorkerMaxSign",
                                 label("Content", "MAX", (0, 0), (140, 60), 40, "#FFFFFF", key="sign.max"),
                                 follow_active=True, priority=2, world_size=0.8))
    joystick = rect("Joystick", (0, 0), (1, 1), (0.5, 0.5), (0, 0), (0, 0),
                    [c("FloatingJoystick", radius=140, deadZone=0.05, color="#FFFFFF66", raycastTarget=True)])
    # World labels keep clear of the HUD, the hint and notice bands and every open panel.
    keep_out(*[k for k in hud["children"] if k["name"] in ("MoneyBox", "LevelBox", "LevelText", "RemainingParts", "SettingsButton")])
    if settings_panel:
        keep_out(*settings_panel)
    widgets = guide_widgets()
    keep_out(desc, sold, select, printer_panel, machine_panel, player_panel, complete, fail,
             *[w for w in widgets if w["name"] == "Notice"])
    canvas = obj("Canvas", comps=[c("Canvas", referenceResolution=[1080, 1920], matchWidthOrHeight=0.5, sortOrder=0)],
                 children=[joystick] + followers + [hud, sold, desc] + widgets + settings_panel +
                 [select, printer_panel, machine_panel, player_panel, complete, fail])
    return canvas


# --------------------------------------------------------------------------------------------


def tutorial_steps():
    """The tutorial's steps. Each description is a localisation key ("tutorial.<step>"), shown in
    the player's language by the TutorialManager."""
    steps = [
        ("go_to_select_project", "Walk to the blue desk to choose a project",
         "Proje seçmek için mavi masaya yürü", "ProjectDesk/Desk"),
        ("select_project", "Pick a project you can print", "Basabileceğin bir proje seç", None),
        ("go_to_material_productor", "Fetch material from the machine", "Makineden malzeme al",
         "MaterialMachine/Body"),
        ("go_to_printer", "Drop the material into the printer", "Malzemeyi yazıcıya bırak", "Printer1/Base"),
        ("take_product_part", "The part is printed: pick it up", "Parça basıldı: onu al", "Printer1/Base"),
        ("go_to_merge_area", "Bring the part to the assembly table", "Parçayı montaj masasına götür",
         "MergeTable/Table"),
        ("sell_product", "Sell the product at the green desk", "Ürünü yeşil masada sat", "SalesDesk/Desk"),
    ]
    for n, en, tr, _ in steps:
        LOCALIZED["tutorial." + n] = (en, tr)
    return [{"tutorialName": n, "description": "tutorial." + n, "showArrow": t is not None, "arrowTarget": t or "",
             "objectsToOpen": []} for n, _, _, t in steps]


def managers(tray_levels):
    tables = []
    for i, u in enumerate(UPGRADES):
        t = dict(u)
        if u["upgradeType"] == 0:
            t.update(upgrade_table_widgets("Canvas/PrinterUpgradePanel/Rows" + SIZE_NAMES[u["printerSize"]], ""))
        elif u["upgradeType"] == 1:
            t.update(upgrade_table_widgets("Canvas/MachineUpgradePanel", ""))
            t["placementPoints"] = [{"points": ["MaterialMachine/" + p for p in lv["points"]],
                                     "trayModel": "MaterialMachine/" + lv["trayModel"]} for lv in tray_levels]
        else:
            t.update(upgrade_table_widgets("Canvas/PlayerUpgradePanel", ""))
        tables.append(t)
    game_data = {
        "playerSpeedLevel": 1, "playerCapcityLevel": 1,
        "upgradeDataProperties": [{"type": u["upgradeType"], "printerSize": u["printerSize"], "speedLevel": 1,
                                   "capacityLevel": 1} for u in UPGRADES],
        "printerDataProperties": [{"id": p[0], "price": float(p[5]), "isUnlocked": p[4], "isSetted": False}
                                  for p in PRINTERS],
        "completedTutorials": [],
    }
    tutorial = tutorial_steps()
    comps = [
        c("GameManager", gameData=game_data),
        c("LevelManager", levelItems=[{"environment": "Environment%d" % (i + 1), "moneyToAdd": m}
                                      for i, m in enumerate([250.0, 400.0, 600.0])], testLevel=0),
        c("MoneyManager", moneyPiece="MoneyPiece", addMoney=0),
        c("UpgradeManager", upgradeProperties=tables,
          printerUpgradeCategoryButtons=["Canvas/PrinterUpgradePanel/Cat" + n for n in SIZE_NAMES],
          printerUpgradeRowGroups=["Canvas/PrinterUpgradePanel/Rows" + n for n in SIZE_NAMES],
          printerUpgradeCategoryButtonSelectedTextColor="#FFFFFF",
          printerUpgradeCategoryButtonNonSelectedTextColor="#9AA3AE"),
        c("PrinterManager", printers=["Printer%d" % p[0] for p in PRINTERS]),
        c("ProductManager", productButton="ProductButton", productButtonsParent="Canvas/ProductSelectPanel/ProductList",
          productSpawnPoint="MergeTable/ProductSpawnPoint",
          categoryButtons=["Canvas/ProductSelectPanel/Cat" + n for n in SIZE_NAMES],
          products=[p[0] for p in PRODUCTS], categoryButtonSelectedTextColor="#FFFFFF",
          categoryButtonNonSelectedTextColor="#9AA3AE",
          remainingPartsUIParent="Canvas/GamePlayPanel/RemainingParts", remainingPartUI="RemainingPart",
          moneyStackStartPoint="MoneyStackStart", moneyStackParent="MoneyStack", maxColumnCount=4, maxRowCount=4,
          columnSpace=0.5, rowSpace=0.72, ySpace=0.16, spawnDelay=0.03, soldPanel="Canvas/SoldPanel",
          soldPriceText="Canvas/SoldPanel/SoldPrice"),
        c("CustomerManager", salesDeskPoint="SalesDeskPoint", customerSpawnPoint="CustomerSpawnPoint",
          customer="Customer"),
        c("TutorialManager", enableTutorial=True, tutorialProperties=tutorial, descText="Canvas/TutorialPanel/TutorialText",
          descPanel="Canvas/TutorialPanel"),
    ]
    return obj("Managers", comps=comps)


# --------------------------------------------------------------------------------------------
# Level goals: one per level, shown under the level number with a progress bar.

LEVEL_GOALS = [  # kind: 0 sell products, 1 own printers, 2 earn money
    dict(kind=0, target=6, textKey="goal.sell"),
    dict(kind=2, target=900, textKey="goal.earn"),
    dict(kind=1, target=4, textKey="goal.printers"),
]
GOAL_TEXTS = {
    "goal.sell": ("Sell {0} products", "{0} ürün sat"),
    "goal.printers": ("Own {0} printers", "{0} yazıcıya sahip ol"),
    "goal.earn": ("Earn {0}", "{0} kazan"),
}


def level_goal_hud():
    """The goal box under the level number: the goal's text over a bar with the count inside."""
    # Top left under the money box, clear of the remaining-parts icons on the right.
    return rect("GoalBox", (0, 1), None, (0, 1), (30, -170), (560, 120), [image("#00000066", raycast=False)], [
        label("GoalText", "", (0, 26), (540, 52), 36, "#FFFFFF"),
        rect("GoalBar", (0.5, 0.5), None, (0.5, 0.5), (0, -28), (500, 38), [image("#FFFFFF33", raycast=False)], [
            rect("GoalFill", (0, 0), (1, 1), (0.5, 0.5), (0, 0), (0, 0),
                 [image("#FFC233", raycast=False, imageType=3, fillMethod=0, fillOrigin=0, fillAmount=0)]),
            label("GoalProgress", "", (0, 0), (480, 38), 28, "#FFFFFF")])])


def level_goals():
    for key, texts in GOAL_TEXTS.items():
        LOCALIZED[key] = texts
    hud = "Canvas/GamePlayPanel/GoalBox/"
    return obj("LevelGoals", comps=[c("LevelGoal", goals=LEVEL_GOALS, loopGrowth=0.5, completeDelay=1.0,
                                      goalText=hud + "GoalText", progressText=hud + "GoalBar/GoalProgress",
                                      progressFill=hud + "GoalBar/GoalFill", box="Canvas/GamePlayPanel/GoalBox",
                                      yieldTo="Canvas/TutorialPanel")])


# --------------------------------------------------------------------------------------------
# Hired helpers: the hire pad and its panel, the helper template, the away-earnings panel, and
# the camera preset shown while the hire panel is open.

HELPER_TEXTS = {
    "panel.helperupgradepanel": ("Helpers", "Yardımcılar"),
    "upgrade.hire": ("Hire a helper", "Yardımcı tut"),
    "away.earned": ("While you were away: {0}", "Sen yokken: {0}"),
    "away.collect": ("Collect", "Topla"),
}


def helper_template():
    return obj("Helper", comps=[
        c("NavAgent", speed=3.0, angularSpeed=540, radius=0.4, stoppingDistance=0.05),
        c("Animator", parameters=HELPER_ANIMATOR),
        c("ProceduralCharacter", bodyColor="#FF8A3D", skinColor="#D9A066", legColor="#3A3F4E", height=1.6),
        c("HelperWorker", carryPoint="CarryPoint", arriveDistance=0.35, machineWait=1.5)],
        children=[obj("CarryPoint", (0, 1.05, -0.42))])


def helper_panel():
    hire = rect("Hire", (0.5, 0.5), None, (0.5, 0.5), (0, 200), (880, 190), [image("#FFFFFF22", raycast=False)], [
        label("Title", "Hire a helper", (-200, 45), (460, 60), 42, "#FFFFFF", key="upgrade.hire"),
        label("Count", "0 / 3", (-250, -35), (300, 60), 44, "#FFE066"),
        button("Buy", "$0", "Helpers", "HireHelper", None, (260, 0), (300, 130), "#4CC25A", 46, caption_name="Price")])
    return panel("HelperUpgradePanel", "Helpers", [
        hire,
        upgrade_row("Capacity", "Capacity", -10, "UpgradeHelperCapacity", target="Helpers"),
        upgrade_row("Speed", "Speed", -220, "UpgradeHelperSpeed", target="Helpers")], size=(960, 900))


def away_panel():
    return rect("AwayPanel", (0, 0), (1, 1), (0.5, 0.5), (0, 0), (0, 0), [image("#00000099")], [
        rect("Card", (0.5, 0.5), None, (0.5, 0.5), (0, 60), (860, 420), [image("#1E2A3AEE")], [
            rect("Coin", (0.5, 0.5), None, (0.5, 0.5), (0, 110), (110, 110),
                 [image("#FFFFFF", "icons/coin.png", raycast=False)]),
            label("AwayText", "", (0, -10), (800, 90), 48, "#FFE066"),
            button("Collect", "Collect", "Helpers", "CollectAwayEarnings", None, (0, -130), (380, 130), "#4CC25A", 52,
                   key="away.collect")])], active=False)


def helper_system(scene_objects, canvas):
    """Adds the hire pad, the helper manager, its panels and the hire camera preset."""
    for key, texts in HELPER_TEXTS.items():
        LOCALIZED[key] = texts
    panel_path = "Canvas/HelperUpgradePanel"
    # Under the level result panels, which must stay on top of every other panel.
    kids = canvas["children"]
    at = next(i for i, ch in enumerate(kids) if ch["name"] == "LevelCompletePanel")
    kids[at:at] = [helper_panel(), away_panel()]
    table = dict(upgradeType=2, printerSize=0,
                 # Helpers: speed in units per second, capacity in blocks per trip.
                 speedLevelValues=[3.0, 3.5, 4.0, 4.5, 5.0], speedUpgradePrices=[250, 500, 900, 1500],
                 capacityLevelValues=[2, 3, 4, 5, 6], capacityUpgradePrices=[200, 450, 800, 1300])
    table.update(upgrade_table_widgets(panel_path, ""))
    scene_objects.extend([
        # A colour of its own (the printer upgrade pad beside it is orange) and a small helper
        # standing on it, so the pad says what it sells.
        zone("HelperUpgradeArea", (10.8, 0, 7.5), (2.6, 2, 2.6), "HelperUpgradeArea", "#2EC4B6", children=[
            mesh("FigureBody", (0, 0.55, 0), (0.6, 0.9, 0.6), "capsule", "Default", color="#FF8A3D"),
            mesh("FigureHead", (0, 1.25, 0), (0.45, 0.45, 0.45), "sphere", "Default", color="#D9A066")]),
        obj("HelperSpawnPoint", (-7.0, 0, -1.0)),
        obj("HelperMachinePoint", (-9.0, 0, -0.2)),
        obj("Helpers", comps=[c("HelperManager", helperPrefab="Helper", spawnPoint="HelperSpawnPoint",
                                machinePoint="HelperMachinePoint", hirePrices=[300, 900, 2000], upgrade=table,
                                panel=panel_path, hireButton=panel_path + "/Hire/Buy",
                                hirePriceText=panel_path + "/Hire/Buy/Price", hireCountText=panel_path + "/Hire/Count",
                                awayIncomePerHelperMinute=6, awayRateFraction=0.5, awayMinSeconds=60,
                                awayCapSeconds=7200, clockWriteInterval=60, awayPanel="Canvas/AwayPanel",
                                awayText="Canvas/AwayPanel/Card/AwayText", awayTextKey="away.earned")])])
    for o in scene_objects:
        if o["name"] == "Main Camera":
            for comp in o["components"]:
                if comp["type"] == "CameraManager":
                    comp["camSettings"].append({"camType": 4, "target": "Worker", "offset": [0, 11, -9],
                                                "constantRotation": [48, 0, 0], "smoothSpeed": 3})


def add_to_panel(root, panel_name, child):
    for ch in root.get("children", []):
        if ch["name"] == panel_name:
            ch.setdefault("children", []).append(child)
            return
    raise KeyError(panel_name)


# --------------------------------------------------------------------------------------------
# Effects: particle emitters that the game's managers burst through the Effects helper.


def emitter(name, **fields):
    return obj(name, comps=[c("ParticleEmitter", **fields)])


def effects():
    """The Effects object and its emitters (world-space bursts; the dust follows the worker)."""
    emitters = [
        # Gold coins thrown up from the money stack and falling back, turning as they go.
        emitter("SaleCoins", burstCount=18, lifetime=[0.7, 1.1], speed=[4.5, 7.0], direction=[0, 1, 0], spread=28,
                radius=0.3, offset=[0.5, 0.3, 0.3], gravity=16, drag=0.3, sizeStart=0.75, sizeEnd=0.6,
                colorStart="#FFC83D", colorEnd="#FFC83D00", colorHold=0.75, spin=720, shape="coin"),
        # Bright stars over a printer whose part is done.
        emitter("PartSparkles", burstCount=16, lifetime=[0.45, 0.8], speed=[1.5, 3.5], direction=[0, 1, 0],
                spread=70, radius=0.5, offset=[0, 2.2, 0], gravity=1.5, drag=2.0, sizeStart=0.8, sizeEnd=0.15,
                colorStart="#FFF3B0", colorEnd="#FFD25C00", colorHold=0.4, spin=180, shape="spark", material="glow"),
        # Confetti over the finished product: many colours, fluttering down.
        emitter("ProductConfetti", burstCount=70, lifetime=[1.4, 2.0], speed=[6.0, 10.0], direction=[0, 1, 0],
                spread=55, radius=0.6, offset=[0, 1.2, 0], gravity=6, drag=2.0, sizeStart=0.3, sizeEnd=0.26,
                colorStart="#FFFFFF", colorEnd="#FFFFFF00", colorHold=0.7,
                colors=["#FF5A6E", "#FFC83D", "#4CC25A", "#3FA9F5", "#B45CFF", "#FF8A3D"], spin=540, shape="square"),
        # A soft ring of dust where something was bought.
        emitter("PurchasePuff", burstCount=26, lifetime=[0.5, 0.9], speed=[2.5, 4.0], direction=[0, 0.25, 1],
                spread=180, radius=0.8, offset=[0, 0.3, 0], gravity=-0.6, drag=2.0, speedEnd=0.3, sizeStart=0.7, sizeEnd=1.5,
                colorStart="#FFFFFFD0", colorEnd="#F2EADC00", colorHold=0.3, shape="soft"),
        # Little puffs kicked up behind the running worker.
        emitter("WorkerDust", rate=14, lifetime=[0.35, 0.6], speed=[0.4, 1.0], direction=[0, 1, 0], spread=60,
                radius=0.25, offset=[0, 0.08, 0], gravity=-0.3, drag=2.5, sizeStart=0.28, sizeEnd=0.6,
                colorStart="#E9DFCFB0", colorEnd="#E9DFCF00", shape="soft"),
    ]
    # The printers' hum: silent until a printer prints, then swelling with each one.
    hum = obj("PrintHum", comps=[c("AudioSource", clip="print_hum", volume=0, loop=True)])
    return obj("Effects", comps=[c("Effects", saleCoins="Effects/SaleCoins", partSparkles="Effects/PartSparkles",
                                   productConfetti="Effects/ProductConfetti", purchasePuff="Effects/PurchasePuff",
                                   workerDust="Effects/WorkerDust", dustMoveSpeed=0.6, humSource="Effects/PrintHum",
                                   humVolume=0.35, humPerPrinter=0.15, stepPitch=1.0,
                                   coinFlyers=["Canvas/FxLayer/CoinFlyer%d" % i for i in range(16)],
                                   saleFloaters=["Canvas/FxLayer/SaleFloater%d" % i for i in range(3)],
                                   moneyCounter="Canvas/GamePlayPanel/MoneyBox/Coin",
                                   moneyCounterBox="Canvas/GamePlayPanel/MoneyBox",
                                   soldIcon="Canvas/SoldPanel/SoldIconBack/SoldIcon", soldPrice="Canvas/SoldPanel/SoldPrice",
                                   nozzleGlow="#FF7320", floaterRise=170, dropHeight=3.0)],
               children=emitters + [hum])


TURKISH["Music"] = "Müzik"


def card_icon(path, w=192, h=66, radius=22):
    """A white rounded card with a slightly darker lower lip; tinted by the image's colour."""
    def px(x, y):
        cx = min(max(x + 0.5, radius), w - radius)
        cy = min(max(y + 0.5, radius), h - radius)
        d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
        a = max(0.0, min(1.0, radius - d + 0.5))
        shade = 0.82 if y > h - 7 else 1.0
        v = int(255 * shade)
        return (v, v, v, int(255 * a))
    write_png(path, w, h, px)


def sold_card():
    """The sold panel: a rounded card with the product's icon and the price (shown by the sale)."""
    card_icon(os.path.join(ASSETS, "icons/card.png"))
    return rect("SoldPanel", (0.5, 0.5), None, (0.5, 0.5), (0, 400), (660, 226), [image("#3DBB55", "icons/card.png")], [
        rect("SoldIconBack", (0.5, 0.5), None, (0.5, 0.5), (-210, 6), (176, 176), [image("#FFFFFF", "icons/card.png",
                                                                                          raycast=False)], [
            rect("SoldIcon", (0.5, 0.5), None, (0.5, 0.5), (0, 0), (150, 150), [image("#FFFFFF", raycast=False)])]),
        label("SoldTitle", "SOLD!", (90, 45), (420, 80), 60, key="sold.title"),
        label("SoldPrice", "$0", (90, -45), (420, 80), 64, "#FFE066")])


def fx_layer():
    """UI pools of the effects, above the HUD: coins flying to the money counter, sale floaters."""
    coins = [rect("CoinFlyer%d" % i, (0, 0), None, (0.5, 0.5), (0, 0), (72, 72),
                  [image("#FFFFFF", "icons/coin.png", raycast=False)], active=False) for i in range(16)]
    floaters = [rect("SaleFloater%d" % i, (0, 0), None, (0.5, 0.5), (0, 0), (420, 110),
                     [text("+$0", 80, "#1E9E45")], active=False) for i in range(3)]
    return rect("FxLayer", (0, 0), (1, 1), (0.5, 0.5), (0, 0), (0, 0), [], coins + floaters)


def music():
    """The background music on its own looping source, with the Music switch's state icon."""
    return obj("Music", comps=[c("ManagerMusic", musicSource="Music", musicImage="Canvas/SettingsPanel/MusicSwitch/State"),
                               c("AudioSource", clip="music", volume=0.45, loop=True)])


# Scene files name enumeration values ("printerSize": "M"); the engine reads the names, and the
# integers too. The tables follow the C++ enumerations (PW_ENUM_NAMES beside each); the fields
# are (component type, path inside the component, "[]" for a list's elements).
PART_SIZES = ["S", "M", "L"]
UPGRADE_TYPES = ["Printer", "Machine", "Player"]
TEXT_ANCHORS = ["UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter", "MiddleRight", "LowerLeft",
                "LowerCenter", "LowerRight"]
GRID_CONSTRAINTS = ["Flexible", "FixedColumnCount", "FixedRowCount"]
FIT_MODES = ["Unconstrained", "MinSize", "PreferredSize"]
ENUM_FIELDS = {
    ("Printer", "printerSize"): PART_SIZES,
    ("Printer", "pivotProperties[].pivotDirection"): ["X", "Y", "Z"],
    ("ProductPart", "size"): PART_SIZES,
    ("GameManager", "gameData.upgradeDataProperties[].type"): UPGRADE_TYPES,
    ("GameManager", "gameData.upgradeDataProperties[].printerSize"): PART_SIZES,
    ("UpgradeManager", "upgradeProperties[].upgradeType"): UPGRADE_TYPES,
    ("UpgradeManager", "upgradeProperties[].printerSize"): PART_SIZES,
    ("HelperManager", "upgrade.upgradeType"): UPGRADE_TYPES,
    ("HelperManager", "upgrade.printerSize"): PART_SIZES,
    ("CameraManager", "camSettings[].camType"): ["Standart", "LevelComplete", "LevelFail", "EndGame", "HRUpgrade",
                                                 "BossUpgrade", "Upgrade"],
    ("JoystickMovement", "moveState"): ["NotMoving", "Moving"],
    ("LevelGoal", "goals[].kind"): ["SellProducts", "OwnPrinters", "EarnMoney"],
    ("Text", "alignment"): TEXT_ANCHORS,
    ("HorizontalLayoutGroup", "childAlignment"): TEXT_ANCHORS,
    ("VerticalLayoutGroup", "childAlignment"): TEXT_ANCHORS,
    ("GridLayoutGroup", "childAlignment"): TEXT_ANCHORS,
    ("GridLayoutGroup", "startCorner"): ["UpperLeft", "UpperRight", "LowerLeft", "LowerRight"],
    ("GridLayoutGroup", "startAxis"): ["Horizontal", "Vertical"],
    ("GridLayoutGroup", "constraint"): GRID_CONSTRAINTS,
    ("ContentSizeFitter", "horizontalFit"): FIT_MODES,
    ("ContentSizeFitter", "verticalFit"): FIT_MODES,
    ("UiImage", "imageType"): {0: "Simple", 1: "Sliced", 3: "Filled"},
    ("UiImage", "fillMethod"): {0: "Horizontal", 1: "Vertical", 4: "Radial360"},
    ("Animator", "parameters[].type"): ["Bool", "Float", "Int"],
}


def _name_enum_value(names, v):
    table = names if isinstance(names, dict) else dict(enumerate(names))
    if isinstance(v, bool) or not isinstance(v, int):
        return v
    if v not in table:
        raise SystemExit("gen_factory: %r has no name in %r" % (v, table))
    return table[v]


def _name_enums_in(comp_type, path, value):
    if isinstance(value, dict):
        return {k: _name_enums_in(comp_type, (path + "." if path else "") + k, v) for k, v in value.items()}
    if isinstance(value, list):
        return [_name_enums_in(comp_type, path + "[]", v) for v in value]
    names = ENUM_FIELDS.get((comp_type, path))
    return _name_enum_value(names, value) if names else value


def name_enums(node):
    """Writes the enumeration fields of every component under `node` by name, in place."""
    for comp in node.get("components", []):
        for k in list(comp):
            if k != "type":
                comp[k] = _name_enums_in(comp["type"], k, comp[k])
    for child in node.get("children", []):
        name_enums(child)


def main():
    disc_icon(os.path.join(ASSETS, "icons/coin.png"), ["#FFC233"], 64)
    done_icon(os.path.join(ASSETS, "icons/Done.png"))
    tray_levels = []
    objects = world(tray_levels)
    frame_camera(objects)
    objects += guide_objects()
    ui_icons()
    objects.append(effects())
    objects.append(music())
    templates = [block_template(), money_template(), customer_template(), product_button_template(),
                 remaining_part_template(), helper_template()]
    for name, size, parts in PRODUCTS:
        for p in parts:
            templates.append(part_template(name, p))
        templates.append(product_template(name, size, parts))
    ui_root = ui()
    add_to_panel(ui_root, "GamePlayPanel", level_goal_hud())
    helper_system(objects, ui_root)
    ui_root["children"].append(fx_layer())
    services = obj("Services", comps=[
        c("Maintainer", vibrationImage="Canvas/SettingsPanel/VibrationSwitch/State",
          soundImage="Canvas/SettingsPanel/SoundSwitch/State", vibrateContinuousDelay=0.25),
        c("ManagerSound", soundSource="Services", clipClick="button"),
        c("AudioSource", clip="button"),
    ])
    scene = {"comment": "Generated by tools/gen_factory.py; edit the generator, not this file.",
             "templates": templates, "objects": [managers(tray_levels), obj("UI", comps=[c("UIManager",
                 gamePlayPanel="Canvas/GamePlayPanel", levelCompletePanel="Canvas/LevelCompletePanel",
                 levelFailPanel="Canvas/LevelFailPanel", productSelectPanel="Canvas/ProductSelectPanel",
                 printerUpgradePanel="Canvas/PrinterUpgradePanel", machineUpgradePanel="Canvas/MachineUpgradePanel",
                 playerUpgradePanel="Canvas/PlayerUpgradePanel", levelTexts=["Canvas/GamePlayPanel/LevelText"],
                 totalMoneyText="Canvas/GamePlayPanel/MoneyBox/TotalMoneyText",
                 panelTopLimit="Canvas/TutorialPanel")])] + objects + [ui_root] +
             ([services] if HAVE_SERVICES else []) + [level_goals()]}
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "assets", "scenes",
                                                              "factory.json")
    for node in scene["templates"] + scene["objects"]:
        name_enums(node)
    with open(out, "w") as f:
        json.dump(scene, f, indent=1)
        f.write("\n")
    # Every text the scene marks for localisation gets an entry in each language table; entries
    # written by hand (used by the services) are kept.
    loc_dir = os.path.join(os.path.dirname(out), "..", "localization")
    check_translated()
    for lang, idx in (("en", 0), ("tr", 1)):
        path = os.path.join(loc_dir, lang + ".json")
        table = {"texts": {}, "textures": {}}
        if os.path.exists(path):
            with open(path) as f:
                table = json.load(f)
        for key, texts in sorted(LOCALIZED.items()):
            table.setdefault("texts", {})[key] = texts[idx]
        with open(path, "w") as f:
            json.dump(table, f, indent=2, ensure_ascii=False)
            f.write("\n")


if __name__ == "__main__":
    main()
