"""The demonstration's page script, done by a Python page, gives what the command gives."""

import json
import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest

import brenmoor254
import page_script

SOURCE = pathlib.Path(__file__).resolve().parents[2]


class DemoScriptTest(unittest.TestCase):
    def folder(self, name):
        path = pathlib.Path(self.tmp) / name
        path.mkdir()
        brenmoor254.create_database(path / "site.db", sample=True)
        return path

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="brenmoor254-script-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        # The script names the template relative to demo/; here both runs get its absolute path.
        text = (SOURCE / "examples" / "demo.json").read_text(encoding="utf-8")
        self.script = json.loads(text.replace("../build/templates/cpd-statement.dotx", os.environ["BRENMOOR254_TEMPLATE"]))

    def test_python_page_matches_the_command_line_for_line(self):
        by_command = self.folder("command")
        done = subprocess.run([os.environ["BRENMOOR254_COMMAND"], "run", "-"], cwd=by_command,
                              input=json.dumps(self.script), capture_output=True, text=True, check=True)
        expected = [json.loads(line) for line in done.stdout.splitlines()]

        by_python = self.folder("python")
        old = os.getcwd()
        os.chdir(by_python)
        try:
            got = [json.loads(line) for line in page_script.run(self.script)]
        finally:
            os.chdir(old)

        self.assertEqual(len(got), len(self.script))
        self.assertEqual(len(expected), len(self.script))
        for e, g in zip(expected, got):
            self.assertEqual(g, e)
        # The by-reference results the script relies on are among them.
        individual = got[45]
        self.assertEqual(individual["args"][3], {"type": "String", "value": "M"})
        self.assertEqual(individual["args"][1], {"type": "String", "value": "David"})
        self.assertTrue((by_python / "cpd-statement.docx").is_file())
        self.assertNotIn("error", json.dumps(got))


if __name__ == "__main__":
    unittest.main()
