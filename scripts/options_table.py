#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints docs/options.md's table of a batch's options, made from the program's own table
(`marlune-cli options --json`), so that the docs list every option as the program takes it.
The docs test compares the table in docs/options.md with this one.

Usage: scripts/options_table.py [MARLUNE_CLI]   (default: build/src/cli/marlune-cli)"""
import json
import subprocess
import sys


def places(row):
    """Where the option may be given, as the table's column says it."""
    where = []
    if row["command_line"]:
        where.append("`--%s`" % row["name"])
    if row["table_column"]:
        where.append("column `%s`" % row["table_column"])
    if row["design"]:
        where.append("design factor")
    if row["package"]:
        where.append("R/Python `%s`" % row["package_name"])
    return ", ".join(where)


def cell(text):
    return str(text).replace("|", "\\|")


def table(rows):
    lines = ["| option | takes | default | example | where | what it does |",
             "|---|---|---|---|---|---|"]
    for row in rows:
        default = "" if row["default"] is None else "`%s`" % row["default"]
        takes = row["syntax"] + (" (repeatable)" if row["repeatable"] else "")
        lines.append("| `%s` | %s | %s | `%s` | %s | %s |" % (
            row["name"], cell(takes), default, cell(row["example"]), places(row),
            cell(row["help"])))
    return "\n".join(lines) + "\n"


def main():
    cli = sys.argv[1] if len(sys.argv) > 1 else "build/src/cli/marlune-cli"
    text = subprocess.run([cli, "options", "--json"], capture_output=True, text=True,
                          check=True).stdout
    sys.stdout.write(table(json.loads(text)))


if __name__ == "__main__":
    main()
