"""Where the package finds the component library: a setting, then the build tree, then the loader."""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

PACKAGE = pathlib.Path(__file__).resolve().parents[2] / "python" / "brenmoor254"
LIBRARY = pathlib.Path(os.environ["BRENMOOR254_LIBRARY"]).resolve()

PROBE = """
import brenmoor254, sys
{setup}
try:
    print(brenmoor254.CreateObject("brenmoor254.cMD5").md5("abc"))
    print(brenmoor254.library_path())
except OSError as e:
    print("OSError", e)
"""


class LoadingTest(unittest.TestCase):
    def setUp(self):
        # A tree of its own: python/brenmoor254 beside build/, as in a source tree.
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="brenmoor254-loading-"))
        self.addCleanup(shutil.rmtree, self.root, True)
        shutil.copytree(PACKAGE, self.root / "python" / "brenmoor254", ignore=shutil.ignore_patterns("__pycache__"))

    def probe(self, env, setup=""):
        base = {k: v for k, v in os.environ.items() if k not in ("BRENMOOR254_LIBRARY", "LD_LIBRARY_PATH")}
        base.update(env, PYTHONPATH=str(self.root / "python"))
        done = subprocess.run([sys.executable, "-c", PROBE.format(setup=setup)], env=base, capture_output=True,
                              text=True, check=True)
        return done.stdout.splitlines()

    def test_the_setting_wins_and_a_wrong_one_is_reported(self):
        self.assertEqual(self.probe({"BRENMOOR254_LIBRARY": str(LIBRARY)}),
                         ["900150983cd24fb0d6963f7d28e17f72", str(LIBRARY)])
        missing = str(self.root / "nowhere" / "libbrenmoor254.so.1")
        out = self.probe({"BRENMOOR254_LIBRARY": missing})
        self.assertTrue(out[0].startswith("OSError") and missing in out[0], out)
        self.assertEqual(self.probe({"BRENMOOR254_LIBRARY": missing}, "brenmoor254.use_library(%r)" % str(LIBRARY)),
                         ["900150983cd24fb0d6963f7d28e17f72", str(LIBRARY)])

    def test_build_tree_then_loader_path(self):
        out = self.probe({})
        if out[0].startswith("OSError"):
            self.assertIn("libbrenmoor254.so.1", out[0])
        else:  # the library is installed on this machine: the loader found it
            self.assertEqual(out[1], "libbrenmoor254.so.1")
        self.assertEqual(self.probe({"LD_LIBRARY_PATH": str(LIBRARY.parent)}),
                         ["900150983cd24fb0d6963f7d28e17f72", "libbrenmoor254.so.1"])
        (self.root / "build").mkdir()
        (self.root / "build" / "libbrenmoor254.so.1").symlink_to(LIBRARY)
        self.assertEqual(self.probe({}), ["900150983cd24fb0d6963f7d28e17f72",
                                          str(self.root / "build" / "libbrenmoor254.so.1")])


if __name__ == "__main__":
    unittest.main()
