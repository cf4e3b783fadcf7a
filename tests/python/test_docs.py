# SPDX-License-Identifier: GPL-3.0-or-later
# The Python examples of the README and the user guide run as they stand, in a folder with the
# bundled map.
import os
import pathlib
import re
import shutil

import pytest

SOURCE = pathlib.Path(os.environ.get("MARLUNE_SOURCE_DIR", ""))


def examples():
    found = []
    for name in ("README.md", "docs/guide.md"):
        text = (SOURCE / name).read_text(encoding="utf-8")
        blocks = re.findall(r"<!-- runnable python -->\s*```python\n(.*?)```", text, re.S)
        found += [pytest.param(block, id="%s-%d" % (name, i)) for i, block in enumerate(blocks)]
    return found


def test_the_docs_have_python_examples():
    assert len(examples()) == 2


@pytest.mark.parametrize("code", examples())
def test_a_python_example_runs(code, tmp_path, monkeypatch):
    shutil.copy(SOURCE / "map.txt", tmp_path / "map.txt")
    monkeypatch.chdir(tmp_path)
    exec(compile(code, "example", "exec"), {})


def test_help_shows_a_docstring_for_everything_public_and_the_stub_types_it():
    import ast
    import pydoc

    import marlune

    for name in marlune.__all__:
        assert getattr(marlune, name).__doc__, name
    text = pydoc.render_doc(marlune.run, renderer=pydoc.plaintext)
    assert ("run(map, params=None, seed=None, quasi=0, *, n_sim=None, progress=None, "
            "risk_years=None, patches=None, patch_grid=None, occupancy=None, "
            "occupancy_years=None, **more)") in text
    assert "KeyboardInterrupt" in text
    stub = ast.parse((pathlib.Path(marlune.__file__).parent / "__init__.pyi").read_text())
    typed = {node.name for node in stub.body
             if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    assert set(marlune.__all__) <= typed
