#!/usr/bin/env python3
"""Fails on an English sentence in a string literal of src/ that is not translatable.

A literal counts as a sentence when it holds two or more words of letters. It is fine inside
tr(), QCoreApplication::translate(), the QT_TR*_NOOP and QT_TRANSLATE*_NOOP markers, in a
statement that logs (qCDebug, qCWarning, ...), or when scripts/strings-allowed.txt allows it:
lines `REGEX` (matched against the literal's text) or `FILE: REGEX` (only in that file, a path
under src/), for protocol words, font names and the like.

Usage: checkstrings.py [ROOT]  (prints each finding as FILE:LINE: "text"; exit 1 when any)
"""
import pathlib
import re
import sys

TRANSLATED = {
    "tr", "translate", "QT_TR_NOOP", "QT_TR_N_NOOP", "QT_TRANSLATE_NOOP", "QT_TRANSLATE_NOOP3",
    "QT_TRANSLATE_N_NOOP", "QT_TRANSLATE_N_NOOP3", "qtTrId",
}
LOGGING = re.compile(
    r"\b(qC?(Debug|Info|Warning|Critical|Fatal)|Q_ASSERT(_X)?|static_assert|"
    r"Q_LOGGING_CATEGORY|Q_DECLARE_LOGGING_CATEGORY)\b")
WORD = re.compile(r"[A-Za-z][a-z]+")
PLACEHOLDER = re.compile(r"%(L?\d+|n)")


def literals(code):
    """Yields (offset, text) for each string literal and blanks out comments. Returns the code
    with comments and literal contents blanked (same offsets) as the generator's value."""
    out = list(code)
    found = []
    i, n = 0, len(code)
    while i < n:
        c = code[i]
        if code.startswith("//", i):
            end = code.find("\n", i)
            end = n if end < 0 else end
            out[i:end] = " " * (end - i)
            i = end
        elif code.startswith("/*", i):
            end = code.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out[i:end] = [ch if ch == "\n" else " " for ch in code[i:end]]
            i = end
        elif c == "'":
            j = i + 1
            while j < n and code[j] != "'":
                j += 2 if code[j] == "\\" else 1
            i = j + 1
        elif c == '"':
            raw = re.search(r'R$', code[max(0, i - 3):i]) is not None
            if raw:
                m = re.match(r'"([^(\s]*)\(', code[i:])
                delim = ")" + m.group(1) + '"'
                end = code.find(delim, i)
                text = code[i + len(m.group(0)):end]
                end += len(delim)
            else:
                j = i + 1
                while j < n and code[j] != '"':
                    j += 2 if code[j] == "\\" else 1
                text = code[i + 1:j]
                end = j + 1
            found.append((i, text))
            out[i + 1:end - 1] = [ch if ch == "\n" else " " for ch in code[i + 1:end - 1]]
            i = end
        else:
            i += 1
    return "".join(out), found


def enclosing_calls(blank, at):
    """Names of the calls whose parentheses enclose offset `at`, innermost first."""
    names = []
    depth = 0
    i = at - 1
    while i >= 0:
        c = blank[i]
        if c == ")":
            depth += 1
        elif c == "(":
            if depth == 0:
                m = re.search(r"([A-Za-z_][A-Za-z_0-9]*)\s*$", blank[:i])
                names.append(m.group(1) if m else "")
            else:
                depth -= 1
        elif c in ";{}" and depth == 0:
            break
        i -= 1
    return names


def statement(blank, at):
    start = max(blank.rfind(";", 0, at), blank.rfind("{", 0, at), blank.rfind("}", 0, at))
    ends = [e for e in (blank.find(";", at), blank.find("{", at)) if e >= 0]
    return blank[start + 1:min(ends) if ends else len(blank)]


def is_sentence(text):
    text = PLACEHOLDER.sub(" ", text.replace("\\n", " "))
    return len(WORD.findall(text)) >= 2 and " " in text.strip()


def load_allowed(root):
    allowed = []
    path = root / "scripts" / "strings-allowed.txt"
    for line in path.read_text(encoding="utf-8").splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        m = re.match(r"^(src/\S+):\s*(.*)$", line)
        if m:
            allowed.append((m.group(1), re.compile(m.group(2))))
        else:
            allowed.append((None, re.compile(line)))
    return allowed


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    allowed = load_allowed(root)
    findings = []
    for path in sorted((root / "src").rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        rel = path.relative_to(root).as_posix()
        code = path.read_text(encoding="utf-8")
        blank, found = literals(code)
        for at, text in found:
            if not is_sentence(text):
                continue
            line = blank[:at].count("\n") + 1
            if blank[:at].rsplit("\n", 1)[-1].lstrip().startswith("#"):
                continue  # #include, #error and the like
            if TRANSLATED & set(enclosing_calls(blank, at)):
                continue
            if LOGGING.search(statement(blank, at)):
                continue
            if any((f is None or f == rel) and r.search(text) for f, r in allowed):
                continue
            findings.append(f'{rel}:{line}: "{text}"')
    for finding in findings:
        print(finding)
    if findings:
        print(f"{len(findings)} English text(s) outside tr(): wrap them, or allow a log or "
              "protocol string in scripts/strings-allowed.txt", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
