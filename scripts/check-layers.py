#!/usr/bin/env python3
"""Fails when a source file includes a header of a higher layer, or a library links one above it.

The layers, lowest first, and what each may use:

    platform                 Qt Core, SQLite, iconv: nothing of ours
    platform_net             platform (and libcurl)
    platform_archive         platform (and libarchive)
    store                    platform
    platform_widgets         platform
    genpass                  platform_widgets, platform
    ui_common                store, platform_widgets, platform
    companions               ui_common, store, platform_widgets, platform
    sync_core                store, platform_archive, platform
    sync                     sync_core, genpass, store, platform_net, platform_widgets, platform
    mainwindow               companions, sync, sync_core, genpass, ui_common, store, platform_widgets, platform
    app                      everything below

An edge that runs against this list fails the check unless ALLOWED names it (a debt to be paid; the
list is empty and should stay so). An ALLOWED edge that is no longer there fails the check too, so the
list is kept honest.

    scripts/check-layers.py            (from anywhere; exit status 1 on a violation)
"""

import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SRC = ROOT / "src"

FOLDERS = {
    "platform/net": "platform_net",
    "platform/archive": "platform_archive",
    "platform": "platform",
    "store": "store",
    "platform_widgets": "platform_widgets",
    "genpass": "genpass",
    "ui/common": "ui_common",
    "ui/companions": "companions",
    "sync/core": "sync_core",
    "sync": "sync",
    "ui/main": "mainwindow",
    "app": "app",
}

MAY_USE = {
    "platform": set(),
    "platform_net": {"platform"},
    "platform_archive": {"platform"},
    "store": {"platform"},
    "platform_widgets": {"platform"},
    "genpass": {"platform_widgets", "platform"},
    "ui_common": {"store", "platform_widgets", "platform"},
    "companions": {"ui_common", "store", "platform_widgets", "platform"},
    "sync_core": {"store", "platform_archive", "platform"},
    "sync": {"sync_core", "genpass", "store", "platform_net", "platform_widgets", "platform"},
    "mainwindow": {"companions", "sync", "sync_core", "genpass", "ui_common", "store", "platform_widgets", "platform"},
    "app": {"mainwindow", "companions", "sync", "sync_core", "genpass", "ui_common", "store", "platform_widgets",
            "platform_net", "platform_archive", "platform"},
}

# The libraries and the layers each one holds.
TARGETS = {
    "quillet_platform": {"platform"},
    "quillet_store": {"store"},
    "quillet_platform_widgets": {"platform_widgets"},
    "quillet_platform_net": {"platform_net"},
    "quillet_platform_archive": {"platform_archive"},
    "quillet_ui_common": {"ui_common"},
    "quillet_companions": {"companions"},
    "quillet_mainwindow": {"mainwindow"},
    "quillet_genpass": {"genpass"},
    "quillet_sync_core": {"sync_core"},
    "quillet_sync": {"sync"},
    "quillet_app": {"app"},
}

# Upward edges that exist today: "file -> header" for includes, "target -> target" for links.
ALLOWED = set()

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def layer_of(path):
    rel = path.relative_to(SRC).as_posix()
    best = None
    for folder, layer in FOLDERS.items():
        if rel.startswith(folder + "/") and (best is None or len(folder) > len(best[0])):
            best = (folder, layer)
    return best[1] if best else None


def sources():
    return sorted(p for p in SRC.rglob("*") if p.suffix in (".h", ".cpp"))


def include_violations():
    headers = {}
    for path in sources():
        if path.suffix == ".h":
            headers.setdefault(path.name, set()).add(layer_of(path))
    found = set()
    for path in sources():
        own = layer_of(path)
        if own is None:
            continue
        for name in INCLUDE.findall(path.read_text(encoding="utf-8")):
            for theirs in headers.get(pathlib.PurePath(name).name, ()):
                if theirs is not None and theirs != own and theirs not in MAY_USE[own]:
                    found.add(f"{path.relative_to(SRC).as_posix()} -> {pathlib.PurePath(name).name}")
    return found


def link_violations():
    text = (SRC / "CMakeLists.txt").read_text(encoding="utf-8")
    found = set()
    for target, body in re.findall(r"target_link_libraries\(\s*(\w+)([^)]*)\)", text):
        if target not in TARGETS:
            continue
        for used in re.findall(r"\bquillet_\w+\b", body):
            if used == target or used not in TARGETS:
                continue
            mine, theirs = TARGETS[target], TARGETS[used]
            if not all(any(t in MAY_USE[m] or t == m for m in mine) for t in theirs):
                found.add(f"{target} -> {used}")
    return found


def main():
    found = include_violations() | link_violations()
    new = sorted(found - ALLOWED)
    stale = sorted(ALLOWED - found)
    for edge in new:
        print(f"check-layers: upward edge: {edge}")
    for edge in stale:
        print(f"check-layers: no longer there, take it off the allow-list: {edge}")
    print(f"check-layers: {len(found)} upward edges, {len(ALLOWED)} allowed, {len(new)} new, {len(stale)} stale")
    return 1 if new or stale else 0


if __name__ == "__main__":
    sys.exit(main())
