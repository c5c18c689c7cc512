#!/usr/bin/env python3
"""Writes the UTF-8 samples of the legacy-encoding corpus.

Each sample is real translated text: the messages of GTK 3's translation
catalogue for one language (Debian's libgtk-3-common, /usr/share/locale/LANG/
LC_MESSAGES/gtk30.mo), in the order of the English
messages, one message a line, leaving out messages under 20 characters, the
untranslated ones and any that one of the language's legacy encodings
cannot write, until the sample holds about 1,500 characters. The test
writes each sample in each of its encodings with the C library's
converter, so only UTF-8 is stored.

Usage: make_legacy_samples.py OUT_DIR
"""

import gettext
import subprocess
import sys
from pathlib import Path

# language (catalogue folder), file name, the converter's names of the
# encodings the language was commonly written in. The file's first line
# lists them.
LANGUAGES = [
    ("ru", "russian", ["KOI8-R", "WINDOWS-1251", "IBM866", "ISO-8859-5"]),
    ("uk", "ukrainian", ["WINDOWS-1251", "KOI8-U"]),
    ("bg", "bulgarian", ["WINDOWS-1251"]),
    ("be", "belarusian", ["WINDOWS-1251"]),
    ("mk", "macedonian", ["WINDOWS-1251"]),
    ("sr", "serbian", ["WINDOWS-1251"]),
    ("el", "greek", ["WINDOWS-1253", "ISO-8859-7"]),
    ("he", "hebrew", ["WINDOWS-1255", "ISO-8859-8"]),
    ("ar", "arabic", ["WINDOWS-1256", "ISO-8859-6"]),
    ("th", "thai", ["TIS-620"]),
    ("tr", "turkish", ["WINDOWS-1254", "ISO-8859-9"]),
    ("vi", "vietnamese", ["WINDOWS-1258"]),
    ("lt", "lithuanian", ["WINDOWS-1257", "ISO-8859-13"]),
    ("lv", "latvian", ["WINDOWS-1257", "ISO-8859-13"]),
    ("et", "estonian", ["WINDOWS-1257", "ISO-8859-15"]),
    ("cs", "czech", ["WINDOWS-1250", "ISO-8859-2"]),
    ("sk", "slovak", ["WINDOWS-1250", "ISO-8859-2"]),
    ("pl", "polish", ["WINDOWS-1250", "ISO-8859-2"]),
    ("hu", "hungarian", ["WINDOWS-1250", "ISO-8859-2"]),
    ("sl", "slovenian", ["WINDOWS-1250", "ISO-8859-2"]),
    ("hr", "croatian", ["WINDOWS-1250", "ISO-8859-2"]),
    ("ro", "romanian", ["WINDOWS-1250", "ISO-8859-16"]),
    ("fr", "french", ["WINDOWS-1252", "ISO-8859-15"]),
    ("de", "german", ["WINDOWS-1252", "ISO-8859-1", "ISO-8859-15", "MACINTOSH"]),
    ("es", "spanish", ["WINDOWS-1252", "ISO-8859-1", "ISO-8859-15"]),
    ("pt", "portuguese", ["WINDOWS-1252", "ISO-8859-1", "ISO-8859-15"]),
    ("it", "italian", ["WINDOWS-1252", "ISO-8859-1", "ISO-8859-15"]),
    ("nl", "dutch", ["WINDOWS-1252", "ISO-8859-1"]),
    ("da", "danish", ["WINDOWS-1252", "ISO-8859-1"]),
    ("sv", "swedish", ["WINDOWS-1252", "ISO-8859-1"]),
    ("nb", "norwegian", ["WINDOWS-1252", "ISO-8859-1"]),
    ("fi", "finnish", ["WINDOWS-1252", "ISO-8859-15"]),
    ("ca", "catalan", ["WINDOWS-1252", "ISO-8859-1"]),
    ("gl", "galician", ["WINDOWS-1252", "ISO-8859-1"]),
    ("eo", "esperanto", ["ISO-8859-3"]),
    ("ja", "japanese", ["SHIFT_JIS", "EUC-JP", "ISO-2022-JP"]),
    ("zh_CN", "chinese-simplified", ["GB18030", "GB2312"]),
    ("zh_TW", "chinese-traditional", ["BIG5"]),
    ("ko", "korean", ["EUC-KR", "CP949"]),
]

# Left out: Icelandic, which the character-set detector has no model of. Its
# Latin-1 text (ð, þ, æ read as š, ž, ę) comes back as Baltic ISO-8859-13,
# and no check short of a model of the language tells the two apart.

CHARACTERS = 1500


def messages(lang):
    """(msgid, msgstr) pairs of the catalogue, in the order of their msgids;
    a plural message by its first form."""
    mo = Path("/usr/share/locale") / lang / "LC_MESSAGES" / "gtk30.mo"
    with open(mo, "rb") as f:
        catalog = gettext.GNUTranslations(f)._catalog
    pairs = []
    for key, value in catalog.items():
        if isinstance(key, tuple):
            if key[1] != 0:
                continue
            key = key[0]
        if key:
            pairs.append((key, value))
    return sorted(pairs)


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for lang, name, encodings in LANGUAGES:
        lines = []
        count = 0
        for msgid, msgstr in messages(lang):
            text = " ".join(msgstr.split())
            if len(text) < 20 or text == " ".join(msgid.split()):
                continue
            ok = all(
                subprocess.run(["iconv", "-f", "UTF-8", "-t", e], input=text.encode(), capture_output=True).returncode
                == 0
                for e in encodings
            )
            if not ok:
                continue
            lines.append(text)
            count += len(text) + 1
            if count >= CHARACTERS:
                break
        (out / (name + ".txt")).write_text(" ".join(encodings) + "\n" + "\n".join(lines) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
