#!/usr/bin/env python3
"""Writes the tutorial window's template (assets/templates/Window_Tutorial.json).

The window lies over the dimmed map: a speech card at the bottom of the
screen with the step's message and the one button that goes on, and, above
the card, the sound switch and the language button. Each step is a window
state "visible:step:<n>" that shows the card with that step's button;
"visible:languages" swaps the card for the list of the eight languages.
Run from the repository root: python3 tools/mapdata/make_tutorial_window.py
The output is committed; edit this file, not the JSON it writes.
"""
import json
import os

TPL = os.path.join(os.path.dirname(__file__), "..", "..", "assets", "templates")
DARK = "#3B2A4DFF"
WHITE = "#FFFFFFFF"


def fill(inset=0):
    return {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [-inset, -inset]}


def at(x, y, w, h, anchor=(0.5, 0.5), pivot=None):
    return {"anchorMin": list(anchor), "anchorMax": list(anchor), "pivot": list(pivot or anchor),
            "size": [w, h], "position": [x, y]}


def label(name, rect, text, key=None, size=28, color=DARK, align=None, active=True):
    t = {"text": text, "fontSize": size, "color": color}
    if key:
        t["key"] = key
    if align:
        t["align"] = align
    node = {"name": name, "rect": rect, "text": t}
    if not active:
        node["active"] = False
    return node


def widget_button(name, wid, rect, sprite, children, states=None, default=None, color=WHITE, radius=None):
    holder = {"type": "UIWidget", "id": wid}
    if states:
        holder["states"] = states
        holder["defaultState"] = default or states[0]["name"]
    image = {"sprite": sprite, "color": color}
    if radius is not None:
        image["cornerRadius"] = radius
    return {"name": name, "rect": rect, "image": image, "button": {}, "holder": holder, "children": children}


def action_button(name, wid, key, text, sprite="button_primary", active=False):
    node = widget_button(name, wid, at(0, 40, 320, 88, anchor=(0.5, 0), pivot=(0.5, 0)), sprite,
                         [label("Label", fill(24), text, key=key, size=30, color=WHITE)])
    if not active:
        node["active"] = False
    return node


LANGUAGES = [  # node name, button id, the language's own name
    ("English", "English", "English"), ("French", "French", "Français"), ("Japanese", "Japanese", "日本語"),
    ("Russian", "Russian", "Русский"), ("Polish", "Polish", "Polski"), ("Deutsch", "Deutsch", "Deutsch"),
    ("Brasil", "Brasil", "Português (BR)"), ("Tagalog", "Tagalog", "Tagalog"),
]

STEP_BUTTONS = {1: "Play", 2: "Cell1", 3: "Cell2", 4: "Play", 5: "Missions"}


def main():
    card = {"name": "Card", "rect": at(0, 24, 500, 410, anchor=(0.5, 0), pivot=(0.5, 0)),
            "image": {"sprite": "dialog", "color": WHITE},
            "children": [
                {"name": "Badge", "rect": at(0, -34, 56, 56, anchor=(0.5, 1), pivot=(0.5, 0.5)),
                 "image": {"sprite": "star", "color": WHITE}},
                label("Message", at(0, -78, 420, 190, anchor=(0.5, 1), pivot=(0.5, 1)), "",
                      key="tutorial:step:1", size=25),
                action_button("Play", "Button:Tutorial:Play", "ui:tutorial:play", "Play"),
                action_button("Cell1", "Button:Tutorial:OpenCell:Cell_0103_game", "ui:tutorial:openCell",
                              "Open the cell", sprite="button_secondary"),
                action_button("Cell2", "Button:Tutorial:OpenCell:Cell_0104_game", "ui:tutorial:openCell",
                              "Open the cell", sprite="button_secondary"),
                action_button("Missions", "Button:Tutorial:Missions", "ui:tutorial:missions", "Missions",
                              sprite="button_secondary"),
            ]}
    tools = {"name": "Tools", "rect": at(0, 450, 500, 72, anchor=(0.5, 0), pivot=(0.5, 0)), "children": [
        widget_button("Sound", "Button:Tutorial:Sound", at(0, 0, 210, 72, anchor=(0, 0.5), pivot=(0, 0.5)),
                      "", [
                          label("Label", {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [-84, 0],
                                          "position": [-34, 0]}, "Sound", key="ui:tutorial:sound", size=24,
                                color=WHITE),
                          {"name": "On", "rect": at(-8, 0, 56, 56, anchor=(1, 0.5), pivot=(1, 0.5)),
                           "image": {"sprite": "toggle_on"}},
                          {"name": "Off", "active": False, "rect": at(-8, 0, 56, 56, anchor=(1, 0.5), pivot=(1, 0.5)),
                           "image": {"sprite": "toggle_off"}}],
                      states=[{"name": "sound:on", "enable": ["On"], "disable": ["Off"]},
                              {"name": "sound:off", "enable": ["Off"], "disable": ["On"]}],
                      color="#8E6CEFFF", radius=20),
        widget_button("Language", "Button:Tutorial:LanguageSettings",
                      at(0, 0, 270, 72, anchor=(1, 0.5), pivot=(1, 0.5)), "",
                      [label("Label", fill(16), "Language", key="ui:tutorial:language", size=24, color=WHITE)],
                      color="#3A86FFFF", radius=20),
    ]}
    buttons = []
    for i, (node, bid, own) in enumerate(LANGUAGES):
        x = -102 if i % 2 == 0 else 102
        y = -112 - 94 * (i // 2)
        buttons.append(widget_button(node, "Button:Tutorial:Language:" + bid,
                                     at(x, y, 196, 80, anchor=(0.5, 1), pivot=(0.5, 1)), "", [
                                         {"name": "Selected", "active": False, "rect": fill(),
                                          "image": {"color": "#7ED957FF", "cornerRadius": 16}},
                                         label("Label", fill(12), own, size=24, color=DARK)],
                                     states=[{"name": "enable", "enable": ["Selected"]},
                                             {"name": "disabled", "disable": ["Selected"]}],
                                     default="disabled", color=WHITE, radius=16))
    back = widget_button("Back", "Widget:Tutorial:LanguageSettings",
                         at(0, 44, 360, 80, anchor=(0.5, 0), pivot=(0.5, 0)), "button_primary",
                         [label("Label", fill(), "Back", key="ui:tutorial:back", size=30, color=WHITE)],
                         states=[{"name": "visible", "enable": ["Label"]}, {"name": "hidden", "disable": ["Label"]}],
                         default="hidden")
    languages = {"name": "Languages", "active": False, "rect": at(0, 40, 480, 620),
                 "image": {"sprite": "dialog", "color": WHITE},
                 "children": [label("Title", at(0, -28, 400, 60, anchor=(0.5, 1), pivot=(0.5, 1)),
                                    "Choose a language", key="ui:tutorial:languages:title", size=32, color=WHITE)]
                 + buttons + [back]}

    parts = ["Card/Play", "Card/Cell1", "Card/Cell2", "Card/Missions"]
    states = []
    for step in range(1, 6):
        shown = "Card/" + STEP_BUTTONS[step]
        states.append({"name": "visible:step:%d" % step,
                       "enable": ["Root", "Root/Card", "Root/Tools", "Root/" + shown],
                       "disable": ["Root/Languages"] + ["Root/" + p for p in parts if p != shown],
                       "trigger": "Show"})
    states.append({"name": "visible:languages", "enable": ["Root", "Root/Languages"],
                   "disable": ["Root/Card", "Root/Tools"], "trigger": "ShowList"})
    states.append({"name": "hidden", "disableAfter": ["Root"], "trigger": "Hide"})
    data = {
        "comment": "Window:Tutorial - the new player's steps over the dimmed map: a card with the step's message "
                   "and its one button, the sound switch and the language list "
                   "(generated by tools/mapdata/make_tutorial_window.py)",
        "root": {"name": "WindowTutorial", "rect": fill(), "behaviours": ["WindowTutorial"],
                 "holder": {"type": "UIWindow", "defaultState": "hidden", "states": states,
                            "animations": {
                                "Show": {"tween": "slide", "duration": 0.25, "target": "Root/Card",
                                         "fromOffset": [0, -360], "toOffset": [0, 0]},
                                "ShowList": {"tween": "scale", "duration": 0.2, "target": "Root/Languages",
                                             "from": 0.8, "to": 1},
                                "Hide": {"tween": "fade", "duration": 0.15, "target": "Root", "from": 1, "to": 0}},
                            "texts": [{"id": "Text:Tutorial:Message", "node": "Root/Card/Message"}],
                            "widgets": ["Root/Card/Play", "Root/Card/Cell1", "Root/Card/Cell2", "Root/Card/Missions",
                                        "Root/Tools/Sound", "Root/Tools/Language"]
                            + ["Root/Languages/" + n for n, _, _ in LANGUAGES] + ["Root/Languages/Back"]},
                 "children": [{"name": "Root", "active": False, "rect": fill(),
                               "children": [card, tools, languages]}]}}
    with open(os.path.join(TPL, "Window_Tutorial.json"), "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
