#!/usr/bin/env python3
"""Writes the map's authored data from one description: the map layout
(assets/resources/mapLayout.json), the map description
(assets/resources/locationSettings.json), the location templates
(assets/templates/MapLocation_<n>.json) and the map screen (Map.json).

The economy curve lives here (PRICE_GROWTH and the per-location formulas);
docs/economy.md explains the numbers. Run from the repository root:
    python3 tools/mapdata/make_map.py
The output is committed; edit this file, not the JSON it writes.
"""
import json
import math
import os

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
RES = os.path.join(ROOT, "assets", "resources")
TPL = os.path.join(ROOT, "assets", "templates")

LOCATIONS = 6
HEIGHT = 2000.0           # a location's height on the map
CELL = 88                 # a cell's size
PRICE_GROWTH = 1.15       # each location's prices are this much higher
BASE_PRICE = 4.0          # stars of the first priced cell of location 1 (before the slope)
SLOPE = 0.9               # stars added per cell along the path of location 1
# Tints of the cell tiles, one per location (the tiles are drawn white-ish).
TINTS = ["#FFFFFFFF", "#D9F2D0FF", "#FFE2B0FF", "#DDEEFFFF", "#FFC8B8FF", "#E8DDFFFF"]

# bonuses numbers (persistence/Bonuses.h)
EXTRA_TRY, FIFTY, IMMUNITY, COINS, STARS, KEY, ENERGY = 0, 1, 2, 3, 4, 6, 9


def reward(kind, amount):
    return {"bonus": kind, "quantity": {"value": int(amount), "offset": 0, "mult": 0},
            "collectionType": "", "MinMax": {"x": 0, "y": 0}}


def path_cells(loc):
    return 16 + loc          # including cell 0


def gifts(loc):
    return 2 if loc % 2 == 1 else 3


def gate_names(loc):
    return 3 if loc <= 2 else (4 if loc <= 4 else 5)


def factor(loc):
    return PRICE_GROWTH ** (loc - 1)


def cell_price(loc, i):
    return int(round((BASE_PRICE + SLOPE * i) * factor(loc)))


def layout_of(loc):
    """Cell names in index order, positions, neighbours, first cells, gateway names."""
    n = path_cells(loc)
    names = ["Cell_%d" % i for i in range(n)]
    pos = {}
    # A winding path from the bottom to the top of the location.
    for i in range(n):
        t = i / (n - 1)
        y = 130 + t * (HEIGHT - 460)
        x = 270 + 165 * math.sin(t * math.pi * (2.5 + 0.25 * loc) + loc)
        pos[names[i]] = (round(x), round(y))
    g = gifts(loc)
    gift_names = ["Gift_%d" % k for k in range(1, g + 1)]
    for k, name in enumerate(gift_names):
        anchor = pos[names[(k + 1) * n // (g + 1)]]
        x = 90 if anchor[0] > 270 else 450
        pos[name] = (x, anchor[1])
    pos["GateWay"] = (270, round(HEIGHT - 170))
    order = names + gift_names + ["GateWay"]
    neighbors = {name: [] for name in order}
    for i in range(n - 1):
        neighbors[names[i]].append(names[i + 1])
    k = gate_names(loc)
    # The last cell and cells spread along the path must be bought first.
    gate = [names[n - 1 - j * (n - 2) // k] for j in range(k)]
    first = [names[0]] if loc > 1 else []
    return order, pos, neighbors, first, gate


def params_of(loc):
    order, pos, neighbors, first, gate = layout_of(loc)
    n = path_cells(loc)
    f = factor(loc)
    params = []
    keys_needed = gate_names(loc)
    key_cells = set()
    # Keys: one per chest; the rest from cells spread along the path.
    extra = keys_needed - gifts(loc) + 1
    for j in range(extra):
        key_cells.add(3 + (j + 1) * (n - 4) // (extra + 1))
    for i in range(n):
        price = cell_price(loc, i) if i > 0 or loc > 1 else 0
        if loc == 1 and i == 0:
            rewards = [reward(COINS, 50)]
            price = 1
        elif loc == 1 and i == 1:
            rewards = [reward(IMMUNITY, 2)]
        elif loc == 1 and i == 2:
            rewards = [reward(FIFTY, 2)]
        elif loc == 1 and i == 3:
            rewards = [reward(EXTRA_TRY, 3600)]
        elif i in key_cells:
            rewards = [reward(KEY, 1), reward(COINS, 50 * round(2 * f))]
        elif i % 5 == 4:
            rewards = [reward([IMMUNITY, FIFTY, EXTRA_TRY][i % 3], 3600 if i % 3 == 2 else 1)]
        else:
            rewards = [reward(COINS, 10 * round((10 + 5 * i) * f))]
        params.append({"foldOut": False, "ID": "Cell_%d" % i, "_CellType": 0,
                       "sale": [reward(STARS, price)], "reward": rewards, "OpenCells": []})
    avg = cell_price(loc, n // 2)
    for k in range(1, gifts(loc) + 1):
        params.append({"foldOut": False, "ID": "Gift_%d" % k, "_CellType": 1,
                       "sale": [reward(STARS, 2 * avg + 5 * k), reward(COINS, 50 * round(10 * f + 2 * k))],
                       "reward": [reward(KEY, 1), reward(IMMUNITY, 1 + k // 2), reward(FIFTY, 1 + (k + 1) // 2)],
                       "OpenCells": []})
    params.append({"foldOut": False, "ID": "GateWay", "_CellType": 2, "sale": [],
                   "reward": [reward(COINS, 500 * loc), reward(ENERGY, 3), reward(IMMUNITY, 2)],
                   "OpenCells": gate})
    return params


def fill():
    return {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]}


def cell_node(loc, name, kind, x, y):
    tint = TINTS[(loc - 1) % len(TINTS)]
    look = {"Cell": ("cell_locked", "cell_open", "cell_complete"),
            "Gift": ("chest", "chest", "chest_open"),
            "GateWay": ("gateway", "gateway", "gateway_open")}[kind]
    size = CELL if kind == "Cell" else 120
    children = [
        {"name": "Highlight", "active": False, "rect": {"size": [size + 40, size + 40]},
         "image": {"sprite": "effect_glow", "color": "#FFF3A0FF"}},
        {"name": "Locked", "rect": fill(), "image": {"sprite": look[0], "color": tint if kind == "Cell" else "#B8B8B8FF"}},
        {"name": "Open", "active": False, "rect": fill(), "image": {"sprite": look[1], "color": tint if kind == "Cell" else "#FFFFFFFF"}},
        {"name": "Done", "active": False, "rect": fill(), "image": {"sprite": look[2]}},
    ]
    texts = []
    if kind != "Gift":
        children.append({"name": "Price", "active": kind == "GateWay",
                         "rect": {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 1], "size": [30, 36], "position": [0, 8]},
                         "image": {"color": "#3B2A4DCC", "cornerRadius": 14},
                         "children": [{"name": "Label", "rect": fill(),
                                       "text": {"text": "", "fontSize": 22, "color": "#FFFFFFFF"}}]})
        texts = [{"id": "Text:Map:CellPrice", "node": "Price/Label"}]
    children.append({"name": "Touch", "rect": fill(), "button": {},
                     "holder": {"type": "UIWidget", "id": "Button:Map:MapLocation_%d:%s" % (loc, name)}})
    price_on = ["Price"] if kind != "Gift" else []
    states = [
        {"name": "lock", "enable": ["Locked"] + (["Price"] if kind == "GateWay" else []),
         "disable": ["Open", "Highlight", "Done"] + (price_on if kind == "Cell" else [])},
        {"name": "open", "enable": ["Open"] + price_on, "disable": ["Locked", "Highlight", "Done"]},
        {"name": "open:highlight", "enable": ["Open", "Highlight"] + price_on, "disable": ["Locked", "Done"], "trigger": "Pulse"},
        {"name": "complete", "enable": ["Done"], "disable": ["Locked", "Open", "Highlight"] + price_on, "trigger": "Pop"},
    ]
    return {"name": name,
            "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "size": [size, size], "position": [x, y]},
            "behaviours": ["CellBase"],
            "holder": {"type": "UICell", "defaultState": "lock", "states": states, "texts": texts,
                       "animations": {"Pulse": {"tween": "scale", "duration": 0.3, "target": "Highlight", "from": 0.8, "to": 1},
                                      "Pop": {"tween": "scale", "duration": 0.25, "target": "Done", "from": 1.3, "to": 1}}},
            "children": children}


def location_template(loc):
    order, pos, neighbors, first, gate = layout_of(loc)
    children = [
        # The landscape twice, one above the other (a picture is 540 x 960).
        {"name": "Background", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 0.5], "size": [0, 0]},
         "image": {"sprite": "MapLocation_%d" % loc}},
        {"name": "BackgroundUpper", "rect": {"anchorMin": [0, 0.5], "anchorMax": [1, 1], "size": [0, 0]},
         "image": {"sprite": "MapLocation_%d" % loc}},
        {"name": "Title", "rect": {"anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1], "size": [200, 48], "position": [12, -150]},
         "image": {"color": "#FFF6E5E6", "cornerRadius": 22},
         "children": [{"name": "Label", "rect": fill(),
                       "text": {"key": "ui:map:location%d" % loc, "text": "Location %d" % loc, "fontSize": 22, "color": "#3B2A4DFF"}}]},
    ]
    for name in order:
        kind = "Cell" if name.startswith("Cell") else ("Gift" if name.startswith("Gift") else "GateWay")
        x, y = pos[name]
        children.append(cell_node(loc, name, kind, x, y))
    return {"comment": "Location %d of the map (generated by tools/mapdata/make_map.py): background, title, "
                       "its cells along the path, its chests and its gateway." % loc,
            "root": {"name": "MapLocation_%d" % loc, "rect": {"size": [540, HEIGHT]},
                     "behaviours": ["Location"], "children": children}}


def map_screen():
    return {"comment": "The map screen (generated by tools/mapdata/make_map.py): the scroll view whose content "
                       "holds the locations, and the cloud layer over it (its first child is the cloud's look).",
            "root": {"name": "MapScreen", "rect": fill(),
                     "holder": {"type": "UIWindow", "defaultState": "hidden",
                                "states": [{"name": "visible", "enable": ["Root"]},
                                           {"name": "hidden", "disable": ["Root"]}]},
                     "children": [{"name": "Root", "rect": fill(), "image": {"color": "#8FD3FFFF"},
                                   "children": [
                                       {"name": "Scroll", "rect": fill(),
                                        "scroll": {"content": "Content", "vertical": 0},
                                        "children": [{"name": "Content",
                                                      "rect": {"anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "pivot": [0.5, 1],
                                                               "size": [540, HEIGHT]}}]},
                                       {"name": "Clouds", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0], "size": [0, 0]},
                                        "behaviours": ["CloudController"],
                                        "children": [{"name": "CloudLook", "active": False, "rect": {"size": [200, 110]},
                                                      "image": {"sprite": "cloud_1", "color": "#FFFFFFD0"}}]}]}]}}


def write(path, data):
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False, indent=1)
        f.write("\n")


def main():
    settings = {"_Locates": []}
    layout = {"comment": "The map's locations in map order (generated by tools/mapdata/make_map.py): template, "
                         "height, the cells that open when the location opens, and per cell (in index order) the "
                         "cells that open once it is bought.", "locations": []}
    for loc in range(1, LOCATIONS + 1):
        order, pos, neighbors, first, gate = layout_of(loc)
        settings["_Locates"].append({"LocationID": "MapLocation_%d" % loc, "_Param": params_of(loc)})
        layout["locations"].append({"template": "MapLocation_%d.json" % loc, "height": HEIGHT, "openCells": first,
                                    "cells": [{"name": n, "neighbors": neighbors[n]} for n in order]})
        write(os.path.join(TPL, "MapLocation_%d.json" % loc), location_template(loc))
    write(os.path.join(RES, "locationSettings.json"), settings)
    write(os.path.join(RES, "mapLayout.json"), layout)
    write(os.path.join(TPL, "Map.json"), map_screen())
    # The curve, for docs/economy.md.
    for loc in range(1, LOCATIONS + 1):
        ps = params_of(loc)
        stars = sum(p["sale"][0]["quantity"]["value"] for p in ps if p["_CellType"] == 0)
        chests = [p["sale"] for p in ps if p["_CellType"] == 1]
        keys = sum(r["quantity"]["value"] for p in ps for r in p["reward"] if r["bonus"] == KEY)
        gate = len([p for p in ps if p["_CellType"] == 2][0]["OpenCells"])
        print("MapLocation_%d: %d cells, stars %d, chests %s, keys available %d, gateway %d keys" % (
            loc, len(ps), stars, [(c[0]["quantity"]["value"], c[1]["quantity"]["value"]) for c in chests], keys, gate))


if __name__ == "__main__":
    main()
