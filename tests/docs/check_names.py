#!/usr/bin/env python3
"""Every backticked `namespace::name` and source path in the docs names something in the tree.

Run from anywhere: python3 tests/docs/check_names.py [repository root]
"""
import fnmatch
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))

# Files made by a build, by the program at run time, or by the system: named in the docs, never in
# the tree. Binaries (.so, .dll, .exe, .deb) and Windows paths are never taken for sources at all.
NOT_IN_TREE = {
    "build/linux/plenora", "build/windows", "build/linux", "build/linux-asan", "build/demo.png",
    "build/package/", "build/fuzz", "build/linux/tests/e2e/fake-portal", "build/.../tests/e2e/artifacts",
    "permissions.json", ".window-state.json", "settings.ini", "mimeapps.list",
    "com.plenora.desktop.desktop",
}
# Placeholders the docs use to speak of names in general.
PLACEHOLDERS = {"namespace::name"}
SKIP_DIRS = {".git", "build", "node_modules"}
SOURCE_EXT = (".cpp", ".hpp", ".h", ".c", ".mm")
PATH_EXT = (".cpp", ".hpp", ".h", ".c", ".py", ".js", ".mjs", ".html", ".md", ".json", ".txt",
            ".cmake", ".svg", ".sh", ".ini", ".list")


def tree_files():
    for dirpath, dirnames, filenames in os.walk(ROOT):
        dirnames[:] = [d for d in dirnames if d not in SKIP_DIRS]
        for name in filenames:
            yield os.path.relpath(os.path.join(dirpath, name), ROOT)


def docs(files):
    return sorted(f for f in files if f.endswith(".md") and (f.startswith("docs/") or os.path.basename(f) == "README.md"))


def spans(text):
    # Fenced blocks are shell sessions and layout sketches, not names.
    text = re.sub(r"^```.*?^```", "", text, flags=re.S | re.M)
    return re.findall(r"`([^`\n]+)`", text)


QUALIFIED = re.compile(r"^([A-Za-z_]\w*(?:::[A-Za-z_]\w*)+)(?:\(\)|<[^>]*>)?$")


def is_path(span, dir_names):
    if "<" in span or "$" in span or "%" in span or "\\" in span or " " in span or span.startswith(("/", "~", "http", "-")):
        return False
    if re.fullmatch(r"\.\w+", span):  # an extension, not a file
        return False
    if "/" in span:
        return re.fullmatch(r"[\w.*/-]+", span) is not None and span.split("/")[0] in dir_names
    return span.endswith(PATH_EXT)


def path_exists(span, doc, files, dirs):
    if span in NOT_IN_TREE:
        return True
    candidate = span.rstrip("/")
    if "*" in candidate:
        return any(fnmatch.fnmatch(f, candidate) for f in files)
    # A path is read from the root, from the document's folder or from src/ (as `host/...`), or
    # else from the folder the paragraph is about (`error_page/error.html`); a bare file name is
    # one file or folder of that name anywhere.
    if "/" not in candidate:
        return any(os.path.basename(f) == candidate for f in files | dirs)
    for base in ("", os.path.dirname(doc), "src"):
        full = os.path.normpath(os.path.join(base, candidate))
        if full in files or full in dirs:
            return True
    return any(f.endswith("/" + candidate) for f in files | dirs)


def qualified_exists(span, sources):
    parts = QUALIFIED.match(span).group(1).split("::")
    owner, name = parts[-2], parts[-1]
    owner_re = re.compile(r"\b(?:namespace\s+(?:\w+::)*" + owner + r"\b|(?:class|struct)\s+" + owner + r"\b|"
                          + owner + r"::" + name + r"\b)")
    name_re = re.compile(r"\b" + name + r"\b")
    return any(owner_re.search(text) and name_re.search(text) for text in sources.values())


def main():
    files = set(tree_files())
    dirs = {os.path.dirname(f) for f in files}
    dirs |= {os.path.dirname(d) for d in list(dirs)}
    while True:
        more = {os.path.dirname(d) for d in dirs} - dirs
        if not more:
            break
        dirs |= more
    dir_names = {os.path.basename(d) for d in dirs if d}
    sources = {}
    for f in files:
        if f.endswith(SOURCE_EXT):
            with open(os.path.join(ROOT, f), encoding="utf-8", errors="replace") as handle:
                sources[f] = handle.read()
    missing = []
    for doc in docs(files):
        with open(os.path.join(ROOT, doc), encoding="utf-8") as handle:
            text = handle.read()
        for span in spans(text):
            if span in PLACEHOLDERS:
                continue
            if QUALIFIED.match(span):
                if not qualified_exists(span, sources):
                    missing.append((doc, span))
            elif is_path(span, dir_names) and not path_exists(span, doc, files, dirs):
                missing.append((doc, span))
    for doc, span in missing:
        print(f"{doc}: `{span}` names nothing in the tree")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
