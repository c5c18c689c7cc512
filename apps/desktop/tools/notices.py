#!/usr/bin/env python3
"""Writes the licence notices of the components the program ships, as built:
a Markdown text compiled into the program (the About screen's licences).

    notices.py OUT.md [--page-lock package-lock.json] [--notices DIR ...]

Reads tools/notices.txt: the Debian packages of the native libraries (their
versions, licences, rights holders and sources from the installed packages'
copyright files), the folders of the fonts' licences and of other notices.
The web page's packages come from its package lock and their installed
package.json files. The build embeds the text it writes (CMakeLists.txt).
"""
import json
import re
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent.parent
COMMON = Path("/usr/share/common-licenses")
# Licence names of the copyright files whose text the system keeps.
COMMON_NAMES = {p.name.lower(): p for p in COMMON.iterdir()} if COMMON.is_dir() else {}


def read_list():
    native, fonts, notices = [], [], []
    for line in (HERE / "notices.txt").read_text(encoding="utf-8").splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        kind, value = line.split(None, 1)
        {"native": native, "fonts": fonts, "notices": notices}[kind].append(value.strip())
    return native, fonts, notices


def dpkg(package, field):
    try:
        return subprocess.run(["dpkg-query", "-W", "-f", "${" + field + "}", package], check=True,
                              capture_output=True, text=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return ""


def paragraphs(text):
    """The paragraphs of a machine-readable copyright file, as field maps."""
    out = []
    for block in re.split(r"\n\s*\n", text):
        fields, key = {}, None
        for line in block.splitlines():
            if line[:1] in (" ", "\t") and key:
                fields[key] += "\n" + line.strip()
            elif ":" in line:
                key, _, value = line.partition(":")
                key = key.strip().lower()
                fields[key] = value.strip()
        if fields:
            out.append(fields)
    return out


def native_entry(package, licences):
    version = dpkg(package, "Version") or "unknown"
    source = dpkg(package, "source:Package") or package
    homepage = dpkg(package, "Homepage")
    path = Path("/usr/share/doc") / package / "copyright"
    text = path.read_text(encoding="utf-8", errors="replace") if path.exists() else ""
    names, holders = [], []
    if text.startswith("Format:"):
        parts = paragraphs(text)
        header = parts[0] if parts else {}
        homepage = header.get("source", "").split("\n")[0] or homepage
        for part in parts:
            if "files" in part and "license" in part:
                name = part["license"].split("\n")[0].strip()
                if name and name not in names:
                    names.append(name)
                if part["files"].strip() == "*" and "copyright" in part:
                    holders += [h for h in part["copyright"].split("\n") if h]
            elif "license" in part and "files" not in part:
                name, _, body = part["license"].partition("\n")
                licences.setdefault(name.strip(), body.strip())
    else:
        holders = [line.strip() for line in text.splitlines() if line.strip().lower().startswith("copyright")][:3]
        names = [f"as stated by {package}"]
        licences.setdefault(names[0], text.strip())
    for name in names:
        for one in re.split(r"\s+(?:or|and)\s+", name):
            one = one.strip("() ")
            common = COMMON_NAMES.get(one.rstrip("+").lower())
            if common and one not in licences:
                licences[one] = common.read_text(encoding="utf-8", errors="replace").strip()
    return [f"### {source} {version}", "",
            f"- Licence: {', '.join(names) or 'see its copyright file'}",
            f"- Rights holders: {'; '.join(holders[:4]) or 'see its copyright file'}",
            f"- Source: {homepage or 'https://sources.debian.org/src/' + source + '/'}", ""]


def page_entries(lock_path):
    if not lock_path or not Path(lock_path).exists():
        return []
    lock = json.loads(Path(lock_path).read_text(encoding="utf-8"))
    base = Path(lock_path).parent
    out = []
    for key, info in sorted(lock.get("packages", {}).items()):
        if not key.startswith("node_modules/") or info.get("dev"):
            continue
        name = key[len("node_modules/"):]
        holder = ""
        for candidate in ("LICENSE", "LICENSE.md", "LICENSE.txt", "license"):
            path = base / key / candidate
            if path.exists():
                lines = [l.strip() for l in path.read_text(encoding="utf-8", errors="replace").splitlines()]
                holder = next((l for l in lines if l.lower().startswith("copyright")), "")
                break
        out.append([f"### {name} {info.get('version', '')}", "",
                    f"- Licence: {info.get('license', 'see its package')}",
                    f"- Rights holders: {holder or 'see its licence file'}",
                    f"- Source: {info.get('resolved', 'https://www.npmjs.com/package/' + name)}", ""])
    return out


def files_of(folders):
    out = []
    for folder in folders:
        path = Path(folder) if Path(folder).is_absolute() else ROOT / folder
        if path.is_dir():
            out += sorted(p for p in path.iterdir() if p.is_file())
    return out


def notices(page_lock, extra):
    native, fonts, others = read_list()
    licences = {}
    natives = [native_entry(package, licences) for package in native]
    page = page_entries(page_lock)
    font_files = files_of(fonts)
    other_files = files_of(others + extra)
    out = ["# Licence notices", "",
           "Pilvar is built from the components listed here. Each entry names the component and its version,",
           "its licence, the notice of its rights holders and where its source can be found; the full texts",
           "of the licences follow at the end.", "",
           "## Contents", "",
           f"1. Native components ({len(natives)})",
           f"2. Web page packages ({len(page)})",
           "3. Fonts (SIL Open Font License 1.1)",
           "4. Other notices",
           "5. Licence texts", "",
           "## Native components", ""]
    for entry in natives:
        out += entry
    out += ["## Web page packages", ""]
    for entry in page:
        out += entry
    out += ["## Fonts", ""]
    for path in font_files:
        out += [f"### {path.stem}", "", path.read_text(encoding="utf-8", errors="replace").strip(), ""]
    out += ["## Other notices", ""]
    for path in other_files:
        out += [f"### {path.stem}", "", path.read_text(encoding="utf-8", errors="replace").strip(), ""]
    out += ["## Licence texts", ""]
    for name in sorted(licences):
        if licences[name]:
            out += [f"### {name}", "", "```", licences[name], "```", ""]
    return "\n".join(out) + "\n"


def main(argv):
    out = Path(argv[0])
    page_lock, extra, rest = None, [], argv[1:]
    while rest:
        flag, value, *rest = rest
        if flag == "--page-lock":
            page_lock = value
        elif flag == "--notices":
            extra.append(value)
    text = notices(page_lock, extra)
    if not out.exists() or out.read_text(encoding="utf-8") != text:
        out.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main(sys.argv[1:])
