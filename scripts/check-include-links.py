#!/usr/bin/env python3
"""Fails when a quoted include names a header of a library that the including
target does not link (directly or through the libraries it links).

Reads CMake's file API reply (codemodel-v2) in the build folder: the targets,
their source files, the folders that define them, and their dependencies.
Without a reply in the build folder given, it configures the source tree into
a scratch folder to get one.
A header belongs to the libraries defined in its folder or the nearest folder
above it that defines one; a file of a target may include headers of that
target's folder, of the libraries it depends on, and header-only folders; a
header whose opening comment calls it "Header-only" may be included by anyone.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

LIBRARY_TYPES = {"SHARED_LIBRARY", "STATIC_LIBRARY", "MODULE_LIBRARY", "OBJECT_LIBRARY", "INTERFACE_LIBRARY"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def declared_header_only(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            opening = []
            for line in f:
                if not line.lstrip().startswith("//"):
                    break
                opening.append(line)
    except OSError:
        return False
    return "header-only" in "".join(opening).lower()


def load(build):
    reply = os.path.join(build, ".cmake", "api", "v1", "reply")
    index = sorted(f for f in os.listdir(reply) if f.startswith("index-"))[-1]
    with open(os.path.join(reply, index)) as f:
        idx = json.load(f)
    cm = next(o for o in idx["objects"] if o["kind"] == "codemodel")
    with open(os.path.join(reply, cm["jsonFile"])) as f:
        codemodel = json.load(f)
    source_root = codemodel["paths"]["source"]
    config = codemodel["configurations"][0]
    targets = {}
    for t in config["targets"]:
        with open(os.path.join(reply, t["jsonFile"])) as f:
            targets[t["id"]] = json.load(f)
    return source_root, targets


def configure_scratch(source):
    scratch = tempfile.mkdtemp(prefix="lumio-include-check-")
    query = os.path.join(scratch, ".cmake", "api", "v1", "query")
    os.makedirs(query)
    open(os.path.join(query, "codemodel-v2"), "w").close()
    subprocess.run(["cmake", "-S", source, "-B", scratch, "-G", "Ninja"], check=True, stdout=subprocess.DEVNULL)
    return scratch


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    scratch = None
    if not os.path.isdir(os.path.join(build, ".cmake", "api", "v1", "reply")):
        scratch = build = configure_scratch(source)
    try:
        root, targets = load(build)
    finally:
        if scratch:
            shutil.rmtree(scratch, ignore_errors=True)

    def closure(tid, seen=None):
        seen = set() if seen is None else seen
        for dep in targets[tid].get("dependencies", []):
            if dep["id"] not in seen:
                seen.add(dep["id"])
                closure(dep["id"], seen)
        return seen

    reach = {tid: closure(tid) | {tid} for tid in targets}
    libs_by_dir = {}
    all_by_dir = {}
    for tid, t in targets.items():
        all_by_dir.setdefault(t["paths"]["source"], set()).add(tid)
        if t["type"] in LIBRARY_TYPES:
            libs_by_dir.setdefault(t["paths"]["source"], set()).add(tid)

    def nearest(rel_path, by_dir):
        d = os.path.dirname(rel_path)
        while True:
            if d in by_dir:
                return by_dir[d]
            if not d or d == ".":
                return set()
            d = os.path.dirname(d)

    def owners(rel_path):
        return nearest(rel_path, libs_by_dir)

    def includers(rel_path):
        # A header of a tests folder is compiled by the module's tests.
        if "tests" in rel_path.split("/")[:-1]:
            return nearest(rel_path, all_by_dir)
        return owners(rel_path)

    # Who compiles each file: the targets listing it, or for a header the libraries owning it.
    users = {}
    for tid, t in targets.items():
        for s in t.get("sources", []):
            p = s["path"]
            if not os.path.isabs(p) and not p.startswith(".."):
                users.setdefault(p, set()).add(tid)

    problems = []
    checked = set()
    pending = list(users)
    while pending:
        rel = pending.pop()
        if rel in checked or not rel.endswith((".cpp", ".c", ".h", ".hpp")):
            continue
        checked.add(rel)
        who = users.get(rel) or includers(rel)
        if not who:
            continue
        try:
            with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
                text = f.read()
        except OSError:
            continue
        allowed = set().union(*(reach[t] for t in who))
        for inc in INCLUDE.findall(text):
            local = os.path.normpath(os.path.join(os.path.dirname(rel), inc))
            target_rel = local if os.path.exists(os.path.join(root, local)) else os.path.normpath(inc)
            if not os.path.exists(os.path.join(root, target_rel)):
                continue
            pending.append(target_rel)
            own = owners(target_rel)
            if own and not (own & allowed) and not declared_header_only(os.path.join(root, target_rel)):
                names = sorted(targets[t]["name"] for t in who)
                lib = sorted(targets[t]["name"] for t in own)
                problems.append(f"{rel}: includes \"{inc}\" of {'/'.join(lib)}, which {'/'.join(names)} does not link")
    for p in sorted(set(problems)):
        print(p)
    if problems:
        print(f"{len(set(problems))} includes of libraries not linked", file=sys.stderr)
        return 1
    print("every quoted include belongs to a linked library")
    return 0


if __name__ == "__main__":
    sys.exit(main())
