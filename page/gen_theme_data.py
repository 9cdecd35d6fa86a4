#!/usr/bin/env python3
"""Writes page/ThemeData.cpp, the colour table of the built-in themes.

The default family is listed in full. The other families list the roles that
set their look; every other role is derived from those with the recipes
below, so that the families keep the same relations between roles as the
default one (accent-coloured focus, quote rule and position, paper-coloured
diagram labels, readable syntax colours on the code background).

Run from anywhere: python3 page/gen_theme_data.py
"""

import colorsys
import os

# Every role of the default family: (role, light, dark), in role order.
DEFAULT_FAMILY = [
    ('base', '#F6F6F3', '#1F2328'),
    ('titlebar', '#E0E0DC', '#21252A'),
    ('sidebar', '#E7E7E3', '#25292F'),
    ('panel', '#EDEDEA', '#292E34'),
    ('editBar', '#F3F3F1', '#2D3239'),
    ('surface', '#E8E8E5', '#2C3035'),
    ('surfaceElevated', '#FDFDFC', '#393B3E'),
    ('paper', '#FBFBF9', '#1B1E22'),
    ('input', '#FBFBFA', '#3C3F42'),
    ('inputFocused', '#FDFDFC', '#3F4245'),
    ('border', '#D6D6D2', '#3C424B'),
    ('borderSubtle', '#E4E4E0', '#30353D'),
    ('borderFocus', '#2E6E7E', '#6FC3D3'),
    ('textPrimary', '#1B1B1B', '#E6E8EB'),
    ('textSecondary', '#4C4C4A', '#B3B8C0'),
    ('textMuted', '#63635E', '#A0A5AD'),
    ('textInverse', '#FAFAF8', '#1A1D21'),
    ('pageText', '#1B1B1B', '#DDE0E4'),
    ('pageMuted', '#5A5A57', '#9AA1AA'),
    ('accent', '#2E6E7E', '#6FC3D3'),
    ('accentHover', '#245D6B', '#86D2E0'),
    ('accentSubtle', '#2E6E7E1A', '#6FC3D324'),
    ('selection', '#2E6E7E38', '#6FC3D347'),
    ('selectionInactive', '#2E6E7E1A', '#6FC3D324'),
    ('link', '#2E6E7E', '#6FC3D3'),
    ('rule', '#DADAD6', '#343A43'),
    ('quoteRule', '#2E6E7E', '#6FC3D3'),
    ('codeBg', '#E1E4E3', '#2F3C44'),
    ('match', '#E8B83085', '#F0C85052'),
    ('matchCurrent', '#2E6E7E59', '#6FC3D359'),
    ('position', '#2E6E7E', '#6FC3D3'),
    ('dropTarget', '#2E6E7E14', '#6FC3D31A'),
    ('success', '#2F7A47', '#6DBE7E'),
    ('warning', '#A65A12', '#F0A64A'),
    ('error', '#B42318', '#F26A5C'),
    ('info', '#2F6BB0', '#6FAEE8'),
    ('shadow', '#0000001A', '#00000073'),
    ('syntaxKeyword', '#2E6C7C', '#6FC3D3'),
    ('syntaxString', '#2D7043', '#6DBE7E'),
    ('syntaxComment', '#5A5A57', '#9DA4AD'),
    ('syntaxNumber', '#985413', '#F0A64A'),
    ('syntaxType', '#2E67A9', '#6FAEE8'),
    ('syntaxFunction', '#2E6A99', '#6FB6E0'),
    ('syntaxVariable', '#B42318', '#ED887E'),
    ('diagramNode', '#E1E8E8', '#28383E'),
    ('diagramNodeStroke', '#2E6E7E', '#6FC3D3'),
    ('diagramCluster', '#F2F5F3', '#212A2E'),
    ('diagramEdge', '#5A5A57', '#9AA1AA'),
    ('diagramNote', '#ECDECF', '#4A3C2B'),
    ('diagramLabel', '#FBFBF9', '#1B1E22'),
    ('series0', '#2E6E7E', '#6FC3D3'),
    ('series1', '#2F7A47', '#6DBE7E'),
    ('series2', '#A65A12', '#F0A64A'),
    ('series3', '#B42318', '#F26A5C'),
    ('series4', '#004A6B', '#98E8FF'),
    ('series5', '#4891B4', '#4B9AB9'),
    ('series6', '#72568C', '#AFACEB'),
    ('series7', '#503568', '#E5CDFF'),
]

# The roles that set each other family's look; the rest are derived below.
KEY_ROLES = ("paper", "pageText", "pageMuted", "accent", "link", "codeBg", "rule", "selection", "error")
FAMILIES = {
    'sixteenbit': {
        'light': ('#D5D2CE', '#0E0C18', '#3A3860', '#CC8800', '#7B530A', '#C8C1B5', '#B6B3B1', '#CC880070', '#CC2020'),
        'dark': ('#0E0C18', '#F0EEF8', '#AAA8D0', '#FFCC00', '#FFCC00', '#352D22', '#2C2A3D', '#FFCC0047', '#FF3B3B'),
    },
    'candy': {
        'light': ('#FFF0F5', '#2A050F', '#550022', '#CC0044', '#CC0044', '#FCD7E4', '#EFC8D8', '#CC004438', '#CC2020'),
        'dark': ('#2A050F', '#FFD0DC', '#FFAACC', '#FF0055', '#FF0055', '#5D1629', '#551A2E', '#FF005547', '#FF3B3B'),
    },
    'cartridge': {
        'light': ('#EDE4D4', '#0D0906', '#4A3A28', '#B43C00', '#B43C00', '#DDCEB9', '#D0C4B0', '#B43C0038', '#CC2020'),
        'dark': ('#0D0906', '#F5E6CC', '#C0AA88', '#FF6600', '#FF6600', '#402A17', '#342A1C', '#FF660047', '#FF3B3B'),
    },
    'catppuccin': {
        'light': ('#EFF1F5', '#4C4F69', '#5C5F77', '#8839EF', '#2164EA', '#E0DEEF', '#CCD0DA', '#8839EF38', '#D20F39'),
        'dark': ('#1E1E2E', '#CDD6F4', '#BAC2DE', '#CBA6F7', '#89B4FA', '#39364C', '#353648', '#CBA6F747', '#F38BA8'),
    },
    'dotmatrix': {
        'light': ('#E9EFEC', '#211E20', '#3A3A35', '#509628', '#447826', '#D5DED5', '#B8B8A8', '#5096284A', '#CC2020'),
        'dark': ('#211E20', '#E9EFEC', '#B8BCB8', '#9AFF6E', '#9AFF6E', '#374137', '#3A3943', '#9AFF6E47', '#FF3B3B'),
    },
    'dracula': {
        'light': ('#FFFBEB', '#1F1F1F', '#3E3B30', '#644AC9', '#036A96', '#E9E3D7', '#DCD7C2', '#644AC938', '#CB3A2A'),
        'dark': ('#282A36', '#F8F8F2', '#D6D6D0', '#BD93F9', '#8BE9FD', '#433F52', '#3E414F', '#BD93F947', '#FF5555'),
    },
    'vortle': {
        'light': ('#FBFCFA', '#141A12', '#56604F', '#168A00', '#127A00', '#DFE9DC', '#D3D8CF', '#168A003B', '#B42318'),
        'dark': ('#121212', '#EDEDED', '#9C9C9C', '#1FCC00', '#4AFF33', '#20381C', '#2E2E2E', '#1FCC003D', '#CC2900'),
    },
    'gruvbox': {
        'light': ('#FBF1C7', '#3C3836', '#504945', '#AF3A03', '#076678', '#EEDBB1', '#DECFA9', '#AF3A0338', '#9D0006'),
        'dark': ('#282828', '#EBDBB2', '#D5C4A1', '#FE8019', '#83A598', '#4E3E2F', '#403C39', '#FE801947', '#FB4934'),
    },
    'marshmallow': {
        'light': ('#FDF8F0', '#2A1E2C', '#4A3A5A', '#E0007A', '#DB0178', '#F4DFE0', '#E5D3CC', '#E0007A38', '#CC2020'),
        'dark': ('#2A1E2C', '#F0E0FF', '#CC99EE', '#FF6EB4', '#FF6EB4', '#52344E', '#43334D', '#FF6EB447', '#FF3B3B'),
    },
    'periwinkle': {
        'light': ('#D8D5F0', '#1E1B38', '#3A3866', '#966400', '#7E550B', '#C9C4D3', '#BAB7D2', '#96640045', '#CC2020'),
        'dark': ('#1E1B38', '#B8B4E8', '#8C88CC', '#FFD700', '#FFD700', '#3F383F', '#343154', '#FFD7003D', '#FF3B3B'),
    },
    'signal': {
        'light': ('#DDDCCC', '#0A0C0C', '#3D4545', '#7E1FD8', '#7E1FD8', '#CCC5C2', '#BDBCAE', '#7E1FD838', '#CC2020'),
        'dark': ('#0A0C0C', '#FAFAFA', '#A8B4B4', '#9AFF00', '#9AFF00', '#263518', '#252B2B', '#9AFF0047', '#FF3B3B'),
    },
    'terminal': {
        'light': ('#D8F0D8', '#040804', '#116611', '#508C00', '#437501', '#C0E2BB', '#AACCAA', '#508C0047', '#CC2020'),
        'dark': ('#040804', '#00FF41', '#33CC55', '#AAFF00', '#AAFF00', '#193508', '#073311', '#AAFF0047', '#FF3B3B'),
    },
    'quorl': {
        'light': ('#FFFFFF', '#18181B', '#5B5B5F', '#7C3AED', '#6D28D9', '#EDE9F5', '#DADADD', '#7C3AED33', '#DC2626'),
        'dark': ('#111111', '#E4E4E7', '#9A9AA3', '#7C3AED', '#A78BFA', '#373044', '#303030', '#49316DE6', '#F87171'),
    },
    'videotape': {
        'light': ('#E0DCF0', '#08060F', '#3A3450', '#A06E00', '#825903', '#D0CAD9', '#BDBBD0', '#A06E0047', '#CC2020'),
        'dark': ('#08060F', '#E8E0F0', '#B8B0CC', '#FFE000', '#FFE000', '#322B1C', '#2D2A39', '#FFE00047', '#FF3B3B'),
    },
}

FAMILY_ORDER = ["lumard", "sixteenbit", "candy", "cartridge", "catppuccin", "dotmatrix",
                "dracula", "vortle", "gruvbox", "marshmallow", "periwinkle", "signal",
                "terminal", "quorl", "videotape"]

ROLES = [name for name, _, _ in DEFAULT_FAMILY]

# Alpha bytes and fixed colours shared by every family, per mode.
MODE = {
    "light": {"subtle": "1A", "matchCurrent": "59", "dropTarget": "14",
              "match": "#E8B83085", "shadow": "#0000001A",
              "success": "#2F7A47", "warning": "#A65A12", "info": "#2F6BB0"},
    "dark": {"subtle": "24", "matchCurrent": "59", "dropTarget": "1A",
             "match": "#F0C85052", "shadow": "#00000073",
             "success": "#6DBE7E", "warning": "#F0A64A", "info": "#6FAEE8"},
}

# Opaque subtle accent where a translucent one would vanish on the paper.
OVERRIDES = {("quorl", "dark"): {"accentSubtle": "#2D2142", "selectionInactive": "#2D2142"}}

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)


def rgb(text):
    body = text.lstrip("#")[:6]
    return tuple(int(body[i:i + 2], 16) for i in (0, 2, 4))


def hexa(c):
    return "#" + "".join("%02X" % max(0, min(255, int(round(v)))) for v in c)


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def luminance(c):
    def lin(v):
        v /= 255
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (lin(v) for v in c)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def readable(c, ground, dark, ratio=4.5):
    """Moves c towards white (dark themes) or black until it reads on ground."""
    target = WHITE if dark else BLACK
    for step in range(51):
        out = mix(c, target, step * 0.02)
        if contrast(out, ground) >= ratio:
            return out
    return target


def with_hls(c, hue_shift, lightness, min_saturation=0.45):
    h, _, s = colorsys.rgb_to_hls(*(v / 255 for v in c))
    r, g, b = colorsys.hls_to_rgb((h + hue_shift) % 1, lightness, max(s, min_saturation))
    return (r * 255, g * 255, b * 255)


def derive(family, mode, keys):
    dark = mode == "dark"
    m = MODE[mode]
    k = dict(zip(KEY_ROLES, keys))
    P, T, M, A, L, C, E = (rgb(k[n]) for n in ("paper", "pageText", "pageMuted", "accent", "link", "codeBg", "error"))
    success, warning, info = (readable(rgb(m[n]), P, dark) for n in ("success", "warning", "info"))

    def shade(light_t, dark_t):
        return hexa(mix(P, T, dark_t if dark else light_t))

    def code(c):
        return hexa(readable(c, C, dark))

    accent = hexa(A)
    v = {
        "base": shade(0.025, 0.03),
        "titlebar": shade(0.12, 0.04),
        "sidebar": shade(0.09, 0.055),
        "panel": shade(0.065, 0.075),
        "editBar": shade(0.035, 0.095),
        "surface": shade(0.085, 0.085),
        "surfaceElevated": hexa(mix(P, T, 0.15)) if dark else hexa(mix(P, WHITE, 0.5)),
        "input": hexa(mix(P, T, 0.17)) if dark else hexa(mix(P, WHITE, 0.2)),
        "inputFocused": hexa(mix(P, T, 0.19)) if dark else hexa(mix(P, WHITE, 0.5)),
        "border": shade(0.165, 0.17),
        "borderSubtle": shade(0.10, 0.10),
        "borderFocus": accent,
        "textPrimary": hexa(T),
        "textSecondary": hexa(mix(T, M, 0.7)),
        "textMuted": hexa(mix(M, T, 0.08)) if dark else hexa(mix(M, P, 0.05)),
        "textInverse": hexa(P),
        "accentHover": hexa(mix(A, WHITE, 0.15)) if dark else hexa(mix(A, BLACK, 0.18)),
        "accentSubtle": accent + m["subtle"],
        "selectionInactive": accent + m["subtle"],
        "quoteRule": accent,
        "match": m["match"],
        "matchCurrent": accent + m["matchCurrent"],
        "position": accent,
        "dropTarget": accent + m["dropTarget"],
        "success": hexa(success),
        "warning": hexa(warning),
        "info": hexa(info),
        "shadow": m["shadow"],
        "syntaxKeyword": code(L),
        "syntaxString": code(success),
        "syntaxComment": code(M),
        "syntaxNumber": code(warning),
        "syntaxType": code(info),
        "syntaxFunction": code(mix(info, L, 0.5)),
        "syntaxVariable": code(E),
        "diagramNode": hexa(mix(P, A, 0.16 if dark else 0.13)),
        "diagramNodeStroke": accent,
        "diagramCluster": hexa(mix(P, A, 0.06 if dark else 0.04)),
        "diagramEdge": k["pageMuted"],
        "diagramNote": hexa(mix(P, warning, 0.22 if dark else 0.2)),
        "diagramLabel": k["paper"],
        "series0": accent,
        "series1": hexa(success),
        "series2": hexa(warning),
        "series3": k["error"],
        "series4": hexa(with_hls(A, 0.5, 0.78 if dark else 0.3)),
        "series5": hexa(with_hls(A, 0.5, 0.55 if dark else 0.48)),
        "series6": hexa(with_hls(A, 0.25, 0.75 if dark else 0.45)),
        "series7": hexa(with_hls(A, 0.75, 0.85 if dark else 0.32)),
    }
    v.update(k)
    v.update(OVERRIDES.get((family, mode), {}))
    return [v[role] for role in ROLES]


def definitions():
    for family in FAMILY_ORDER:
        for mode, column in (("light", 1), ("dark", 2)):
            if family == "lumard":
                yield family, mode, [row[column] for row in DEFAULT_FAMILY]
            else:
                yield family, mode, derive(family, mode, FAMILIES[family][mode])


def main():
    out = [
        "// Generated by page/gen_theme_data.py; edit the script, not this file.",
        '#include "page/ThemeData.h"',
        "",
        "namespace lumard::page::data {",
        "",
        "const char *const kThemeValues[kThemeCount][kRoleCount] = {",
    ]
    for family, mode, values in definitions():
        assert len(values) == len(ROLES) == 58
        out.append("    // %s, %s" % (family, mode))
        out.append("    {")
        for i in range(0, 58, 6):
            out.append("        " + " ".join('"%s",' % x for x in values[i:i + 6]))
        out.append("    },")
    out += ["};", "", "}  // namespace lumard::page::data", ""]
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ThemeData.cpp")
    with open(path, "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
