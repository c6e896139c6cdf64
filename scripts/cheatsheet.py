#!/usr/bin/env python3
"""Writes docs/cheatsheet.md: every public call of the installed headers on one line, grouped by
subsystem as the headers are, with the start of its doc comment.

    python3 scripts/cheatsheet.py          # rewrites docs/cheatsheet.md
    python3 scripts/cheatsheet.py --check  # fails when docs/cheatsheet.md is out of date

The headers are the ones docs/Doxyfile reads; the parser knows only what they hold: "///" comments
before a declaration, one declaration per statement, inline bodies in braces.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUTPUT = ROOT / "docs" / "cheatsheet.md"

# Subsystem, its one public header, and the headers it includes, in the order the page lists them.
GROUPS = [
    ("Core", "engine/core/core.h",
     ["engine/core/clock.h", "engine/core/dxstring.h", "engine/core/file_streams.h",
      "engine/core/file_system.h", "engine/core/handle_table.h", "engine/core/math_random.h",
      "engine/core/memory_blocks.h", "engine/core/state_machines.h", "platform/limits.h"]),
    ("Shell", "engine/shell/shell.h", ["engine/shell/shell.h", "engine/shell/debug_log.h"]),
    ("Graphics", "engine/graphics/graphics.h",
     ["engine/graphics/device.h", "engine/graphics/render_state.h", "engine/graphics/images.h",
      "engine/graphics/drawing.h", "engine/graphics/text.h", "engine/graphics/render_target.h",
      "engine/graphics/pixels.h", "engine/graphics/collision.h"]),
    ("Input", "engine/input/input.h", ["engine/input/input.h", "engine/input/keys.h"]),
    ("3D", "engine/3d/3d.h", ["engine/3d/3d.h", "platform/gpu/d3d_matrix.h"]),
    ("Sound", "engine/sound/sound.h", ["engine/sound/sound.h"]),
    ("Networking", "engine/net/net.h", ["engine/net/net.h"]),
    ("Video", "engine/video/video.h", ["engine/video/video.h", "engine/video/gif_decoder.h"]),
]

# Longest description kept on a line, in characters.
WIDTH = 110


def doc_text(lines):
    """The doc comment's words on one line, doxygen commands and escapes taken out."""
    words = []
    for line in lines:
        text = line.strip()[3:].strip()
        if text.startswith(("\\", "@")):
            continue
        words.append(text.replace("\\<", "<").replace("\\>", ">"))
    return " ".join(w for w in words if w)


def cut(text, width):
    """text if it fits width, else cut at a clause or a word, ending in an ellipsis."""
    if len(text) <= width:
        return text
    head = text[:width]
    for mark in ("; ", ": ", ", ", " ("):
        at = head.rfind(mark)
        if at > width // 2:
            return head[:at].rstrip(" ,;:(") + " …"
    return head[:head.rfind(" ")] + " …"


def shorten(text):
    """Whole sentences up to WIDTH; a first sentence longer than that is cut, and one too short
    to say much gets the start of the next."""
    sentences = re.split(r"(?<=[.!?])\s+(?=[A-Z0-9\"(])", text)
    kept = ""
    for sentence in sentences:
        candidate = (kept + " " + sentence).strip()
        if len(candidate) > WIDTH:
            break
        kept = candidate
    if not kept:
        return cut(text, WIDTH)
    rest = text[len(kept):].strip()
    if len(kept) < 40 and rest:
        return kept + " " + cut(rest, WIDTH - len(kept) - 1)
    return kept


def split_params(params):
    """Top-level comma split of a parameter list."""
    parts, depth, current = [], 0, ""
    for c in params:
        if c in "(<[":
            depth += 1
        elif c in ")>]":
            depth -= 1
        if c == "," and depth == 0:
            parts.append(current)
            current = ""
        else:
            current += c
    if current.strip():
        parts.append(current)
    return [p.strip() for p in parts]


def param_name(param):
    param = param.split("=")[0].strip()
    pointer = re.search(r"\(\s*\*\s*(\w+)\s*\)", param)  # a function pointer: void (*log)(...)
    if pointer:
        return pointer.group(1)
    found = [w for w in re.findall(r"[A-Za-z_]\w*", param) if w not in ("const", "std")]
    if len(found) == 1:  # no name, only a type
        return short_type(param)
    return found[-1] if found else param


def short_type(text):
    text = re.sub(r"\[\[\w+\]\]|\b(inline|static|constexpr|virtual|explicit)\b", "", text)
    return re.sub(r"\s+", " ", text.replace("std::", "")).strip().replace(" &", "&").replace(
        " *", "*")


FUNCTION = re.compile(r"^(?P<ret>.*?)\b(?P<name>[A-Za-z_]\w*)\s*\((?P<params>.*)\)"
                      r"\s*(const)?\s*(noexcept)?\s*(=\s*\w+)?\s*$", re.S)


def entries(path):
    """(signature, description) for each public function of one header, in its order."""
    text = (ROOT / path).read_text()
    out = []
    doc, statement = [], ""
    scopes = []  # [name, public?, brace depth at which it opened]
    depth = 0
    skip_to = None  # brace depth that ends an inline body
    for raw in text.splitlines():
        line = raw.strip()
        if skip_to is not None:
            depth += line.count("{") - line.count("}")
            if depth <= skip_to:
                skip_to = None
            continue
        if line.startswith("///"):
            if not line.startswith("///<"):
                doc.append(line)
            continue
        if not line or line.startswith("#"):
            if not line:
                doc = []
            continue
        line = re.sub(r"//.*$", "", line).strip()
        if not line:
            continue
        if re.match(r"^(public|private|protected):$", line):
            if scopes:
                scopes[-1][1] = line == "public:"
            continue
        if line.startswith("}"):
            depth -= line.count("}") - line.count("{")
            while scopes and depth <= scopes[-1][2]:
                scopes.pop()
            statement, doc = "", []
            continue
        statement = (statement + " " + line).strip()
        if not statement.endswith((";", "{", "}")):
            continue
        opens = statement.endswith("{") or "{" in statement and "}" not in statement
        body_inline = "{" in statement and "}" in statement
        decl = re.sub(r"\{.*$", "", statement).rstrip(";").strip()
        decl = re.sub(r"^template\s*<[^>]*>\s*", "", decl)
        is_function = "(" in decl and not re.match(
            r"^(static_assert|constexpr|inline constexpr|using|namespace|class|struct|enum)\b",
            decl)
        compound = re.match(r"^(class|struct|enum)\s+(\w+)", decl)
        public = all(scope[1] for scope in scopes)
        if opens and not body_inline:
            if is_function:
                skip_to = depth
                depth += 1
            else:
                depth += 1
                name = compound.group(2) if compound else ""
                scopes.append([name, not (compound and compound.group(1) == "class"), depth - 1])
        if is_function and public:
            m = FUNCTION.match(decl)
            deleted = re.search(r"=\s*delete$", decl)
            if m and "operator" not in decl and "~" not in decl and not deleted:
                owners = [scope[0] for scope in scopes if scope[0]]
                params = split_params(m.group("params"))
                out.append([owners, m.group("name"), short_type(m.group("ret")), params,
                            shorten(doc_text(doc))])
        statement, doc = "", []
    # Overloads that would read alike by parameter names show the parameter types instead.
    by_names = [signature(o, n, r, [param_name(p) for p in ps]) for o, n, r, ps, _ in out]
    lines = []
    for (owners, name, ret, params, description), alike in zip(out, by_names):
        if by_names.count(alike) > 1:
            alike = signature(owners, name, ret, [short_type(p.split("=")[0]) for p in params])
        lines.append((alike, description))
    return lines


def signature(owners, name, ret, params):
    if owners and owners[-1] == name:  # a constructor: the class's own name
        return "::".join(owners) + f"({', '.join(params)})"
    text = "::".join(owners + [f"{name}({', '.join(params)})"])
    return text + f" → {ret}" if ret != "void" else text


def render():
    lines = [
        "# Vemtrax cheat sheet",
        "",
        "Every public call of the engine on one line, grouped by subsystem as the headers are:",
        "a game includes the one public header named in each heading. Parameters are given by "
        "name;",
        "the arrow gives the result. The whole text of each call, with its units, ranges and",
        "failure results, is in the reference (`make docs`, then `build/docs/html/index.html`)",
        "and in the headers themselves.",
        "",
        "Units at a glance: positions and sizes in pixels (2D) or world units (3D); the 3D",
        "turning calls take degrees, the 3D angle getters answer radians, `SetPerspective`,",
        "`SetProjectionCentre` and `SetSpotCone` take radians, `DrawImageEx` degrees; colours are",
        "bytes 0..255 (`SetDrawColor`, `SetImageColor`), 0..1 floats (`SetObjectColor`) or",
        "0..255 floats (`SetAmbientLight`, `SetLightColor`); sound volume 0..1, pan 1 (left) to",
        "-1 (right); times in milliseconds (`Wait`, `GetMilliseconds`), seconds (`Timer`, the",
        "network clocks) or 100 ns (`Mp3Duration`). Handles are 1-based; 0 names nothing, and a",
        "handle that names nothing makes a call do nothing and answer 0.",
        "",
        "Written by `scripts/cheatsheet.py` from the headers; run it again after changing them.",
    ]
    for title, umbrella, headers in GROUPS:
        lines += ["", f"## {title} — `{umbrella}`"]
        for header in headers:
            found = entries(header)
            if not found:
                continue
            lines += ["", f"### `{header}`", ""]
            for signature, description in found:
                lines.append(f"- `{signature}` — {description}" if description else
                             f"- `{signature}`")
    return "\n".join(lines) + "\n"


def main():
    text = render()
    if "--check" in sys.argv[1:]:
        if OUTPUT.read_text() != text:
            print(f"{OUTPUT.relative_to(ROOT)} is out of date: run scripts/cheatsheet.py")
            return 1
        return 0
    OUTPUT.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
