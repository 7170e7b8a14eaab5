#!/usr/bin/env python3
"""The layer check fails on an include from a higher layer and on a folder it
does not know, and lets downward and same-layer includes pass.

usage: check_layers_test.py SOURCE_ROOT

Each case copies one real source file into a scratch tree, puts one include
into it and runs tools/check_layers.py there: the unchanged copy must pass, so
the include alone decides the outcome.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = None

# (file, include put into it or None for a new file holding only the include, should fail)
CASES = [
    # The upward includes this tree once had.
    ("frame/audioeffect.cpp", "editor/aeffeditor.h", True),
    ("frame/audioeffect.cpp", "model/surround_panner.h", True),
    ("model/surround_panner.cpp", "editor/surround_panner_editor.h", True),
    # Engines know no effect, effects no wrapper, wrappers no composition root.
    ("encoder/encoder.cpp", "model/parameters.h", True),
    ("decoder/decoder.cpp", "model/decoder_parameters.h", True),
    ("model/matrix_decoder.cpp", "lv2/ports.h", True),
    ("lv2/plugin.cpp", "plugin/editor_factory.h", True),
    ("editor/panel_input.cpp", "vst3/plugin.h", True),
    # The VST3 declarations sit with the interface, their wrapper above the editor.
    ("vst3/api/funknown.h", "vst3/wrapper.h", True),
    ("vst3/api/funknown.h", "frame/aeffect.h", False),
    ("vst3/controller.cpp", "editor/panel_layout.h", False),
    # A relative path is resolved before its layer is looked up.
    ("model/surround_panner.cpp", "../editor/panel_layout.h", True),
    # Downward and within a layer.
    ("model/surround_panner.cpp", "encoder/engine_state.h", False),
    ("encoder/encoder.cpp", "decoder/exact_math.h", False),
    ("lv2/plugin.cpp", "editor/panel_layout.h", False),
    ("tests/model/lifecycle_test.cpp", "plugin/editor_factory.h", False),
    # A folder outside the order.
    ("newfolder/thing.cpp", "frame/aeffect.h", True),
    ("model/surround_panner.cpp", "newfolder/thing.h", True),
]


def run_check(tree):
    return subprocess.run([sys.executable, os.path.join(ROOT, "tools", "check_layers.py"), tree],
                          capture_output=True, text=True)


class LayerCheck(unittest.TestCase):
    def test_cases(self):
        for path, include, should_fail in CASES:
            with self.subTest(path=path, include=include), tempfile.TemporaryDirectory() as tree:
                os.makedirs(os.path.join(tree, os.path.dirname(path)))
                copy = os.path.join(tree, path)
                real = os.path.join(ROOT, path)
                if os.path.exists(real):
                    shutil.copyfile(real, copy)
                else:
                    open(copy, "w").close()
                before = run_check(tree)
                if not path.startswith("newfolder/"):
                    self.assertEqual(before.returncode, 0, before.stdout)
                with open(copy, "a") as f:
                    f.write(f'#include "{include}"\n')
                after = run_check(tree)
                if should_fail:
                    self.assertEqual(after.returncode, 1, after.stdout)
                    self.assertIn(path, after.stdout)
                else:
                    self.assertEqual(after.returncode, 0, after.stdout)

    def test_the_tree_passes(self):
        result = run_check(ROOT)
        self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    ROOT = os.path.abspath(sys.argv.pop(1))
    unittest.main()
