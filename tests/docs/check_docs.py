# SPDX-License-Identifier: GPL-3.0-or-later
"""Keeps the documentation true: runs the runnable command-line examples of the docs, checks
the parameter table's defaults against the program's own, checks that every message the
program can show is explained in docs/errors.md, and that every message docs/errors.md explains
is one the program can show.

Usage: check_docs.py MARLUNE_CLI SOURCE_DIR"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

cli, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
docs = os.path.join(source, "docs")
passed, failed = 0, 0


def report(ok, what):
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
        print("FAILED:", what)


def runnable_commands(text):
    """The commands of the console blocks marked <!-- runnable -->, in order."""
    commands = []
    for block in re.finditer(r"<!-- runnable -->\s*```console\n(.*?)```", text, re.S):
        commands += [line[2:] for line in block.group(1).splitlines() if line.startswith("$ ")]
    return commands


# 1. Runnable examples, each document in a fresh folder with the bundled map, the maps of the
# habitat-loss example and the corridor study's folder.
for name in sorted(os.listdir(docs)):
    if not name.endswith(".md"):
        continue
    commands = runnable_commands(open(os.path.join(docs, name), encoding="utf-8").read())
    if not commands:
        continue
    with tempfile.TemporaryDirectory() as work:
        shutil.copy(os.path.join(source, "map.txt"), work)
        examples = os.path.join(source, "examples", "habitat-loss")
        for example in sorted(os.listdir(examples)):
            shutil.copy(os.path.join(examples, example), work)
        # The worked study's files, in their own folder as the guide names them.
        shutil.copytree(os.path.join(source, "examples", "corridor"),
                        os.path.join(work, "corridor"))
        for command in commands:
            words = command.split()
            if words[0] != "marlune-cli":
                report(False, f"{name}: not a marlune-cli command: {command}")
                continue
            run = subprocess.run([cli] + words[1:], cwd=work, capture_output=True, text=True)
            report(run.returncode == 0, f"{name}: `{command}` exited with {run.returncode}: "
                                        f"{run.stderr[-500:]}")

# 2. Parameter defaults in the model description against the program's help.
help_text = subprocess.run([cli, "--help"], capture_output=True, text=True).stdout
defaults = dict(re.findall(r"--([a-z-]+) TEXT=(\S+)", help_text))
table = open(os.path.join(docs, "model.md"), encoding="utf-8").read()
rows = re.findall(r"^\| [^|]* \| `--([a-z-]+)` \| [^|]* \| ([^|]*) \|", table, re.M)
report(len(rows) == 15, f"model.md parameter table has {len(rows)} rows, not 15")
for option, default in rows:
    report(defaults.get(option) == default.strip(),
           f"model.md: --{option} defaults to {default.strip()!r}, the program to "
           f"{defaults.get(option)!r}")

# 2b. The table of options in options.md is the program's own, as scripts/options_table.py
# makes it from `marlune-cli options --json`.
sys.path.insert(0, os.path.join(source, "scripts"))
import json  # noqa: E402
import options_table  # noqa: E402

options_json = subprocess.run([cli, "options", "--json"], capture_output=True, text=True).stdout
options_md = open(os.path.join(docs, "options.md"), encoding="utf-8").read()
shown = re.search(r"<!-- options table: [^>]*-->\n(.*?)<!-- end of the options table -->",
                  options_md, re.S)
report(shown is not None and shown.group(1) == options_table.table(json.loads(options_json)),
       "options.md: the table of options differs from the program's; run "
       "scripts/options_table.py build/src/cli/marlune-cli and put its table in options.md")

# 3. Every message the program defines appears in docs/errors.md. Messages are the string
# literals of the expressions that raise or report an error; a message made of pieces must
# show each piece of some length.
errors = open(os.path.join(docs, "errors.md"), encoding="utf-8").read()
literal = re.compile(r'"((?:[^"\\]|\\.)*)"')
raising = re.compile(r'(RunError\(|[Ff]ail\(|Failure\(|err_? << "(?:error|warning|marlune-cli)'
                     r'|msg::k\w+ = |stop\()')


def expression_after(text, start):
    """The text from start to the end of the statement (a ; outside brackets and strings)."""
    depth, i, quoted = 0, start, False
    while i < len(text):
        c = text[i]
        if quoted:
            if c == "\\":
                i += 1
            elif c == '"':
                quoted = False
        elif c == '"':
            quoted = True
        elif c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth < 0:
                return text[start:i]
        elif c == ";" and depth <= 0:
            return text[start:i]
        i += 1
    return text[start:]


pieces = set()
for root, _, files in os.walk(os.path.join(source, "src")):
    for file in files:
        if not file.endswith((".cpp", ".hpp", ".R")):
            continue
        text = open(os.path.join(root, file), encoding="utf-8").read()
        text = text.replace("'\"'", "' '").replace("'\\\"'", "' '")  # quote characters
        for match in raising.finditer(text):
            for piece in literal.findall(expression_after(text, match.start())):
                piece = piece.encode().decode("unicode_escape").strip(" :,;.()\n\"'")
                if len(piece) >= 12 and not piece.startswith(("%", "<", "#", "run ")):
                    pieces.add(piece)
# The Python package's own checks: the texts of its raise and warn calls, split at their
# placeholders (%s, %d, %r).
python_raising = re.compile(r"(raise \w+\(|warnings\.warn\()")
python_literal = re.compile(r'"((?:[^"\\]|\\.)*)"')
for root, _, files in os.walk(os.path.join(source, "python")):
    for file in files:
        if not file.endswith(".py"):
            continue
        text = open(os.path.join(root, file), encoding="utf-8").read()
        for match in python_raising.finditer(text):
            for literal_text in python_literal.findall(expression_after(text, match.end())):
                for piece in re.split(r"%[sdr]", literal_text.encode().decode("unicode_escape")):
                    piece = piece.strip(" :,;.()\n\"'")
                    if len(piece) >= 12:
                        pieces.add(piece)
for piece in sorted(pieces):
    report(piece in errors, f"errors.md does not explain: {piece!r}")

# 4. The other way round: every message docs/errors.md explains is one the program can show.
# A message is checked phrase by phrase (the pieces between its placeholders, written in
# capitals, and its punctuation), each phrase against the program's string literals, adjacent
# literals joined. Messages the option parser makes are taken from its own output.
def source_literals():
    texts = []
    for folder in ("src", os.path.join("r", "R"), os.path.join("r", "src"), "python"):
        for root, _, files in os.walk(os.path.join(source, folder)):
            for file in files:
                if not file.endswith((".cpp", ".hpp", ".R", ".py")):
                    continue
                text = open(os.path.join(root, file), encoding="utf-8").read()
                text = text.replace("'\"'", "' '").replace("'\\\"'", "' '")
                text = re.sub(r'"\s*\n\s*"', "", text)  # adjacent literals, one per line
                for piece in literal.findall(text):
                    texts.append(piece.encode().decode("unicode_escape"))
    return texts


parser_messages = []
for args in (["design", "--seed", "1", "--vary", "sink=0:1:2"], ["--no-such-option"]):
    run = subprocess.run([cli] + args, capture_output=True, text=True)
    parser_messages.append(run.stderr.splitlines()[0] if run.stderr else "")
known = "\n".join(source_literals() + parser_messages)


def in_program(phrase):
    """Whether the program's literals hold the phrase, whole or in two pieces that code joins
    (a word chosen by a count, say: " cell" or " cells", then " where the header has ")."""
    if phrase in known:
        return True
    words = phrase.split(" ")
    return any(" ".join(words[:i]) in known and " ".join(words[i:]) in known
               for i in range(1, len(words)))


# Placeholders: words in capitals, "...", and numbers, which the program mostly fills in.
placeholder = re.compile(r"\.\.\.|\b[A-Z][A-Z0-9_]*'?(?![a-z])|\b\d+\b")
for row in re.finditer(r"^\| (.*?) \| ", errors, re.M):
    for message in re.findall(r"`([^`]+)`", row.group(1)):
        for part in placeholder.split(message):
            for phrase in re.split(r'[;:,()"]', part):
                phrase = phrase.strip(" .'-")
                if len(phrase) < 4 or not re.search("[a-z]", phrase):
                    continue
                report(in_program(phrase),
                       f"errors.md explains `{message}`, but no message of the program holds "
                       f"{phrase!r}")

print(f"{passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
