"""Shared fixtures of the Python tests: a fresh embedded database per test, made through the package."""

import os
import shutil
import tempfile
import unittest

import brenmoor254


class DatabaseTest(unittest.TestCase):
    """Each test gets a new database with the sample data, and this thread's connection set to it."""

    sample = True

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="brenmoor254-python-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.path = os.path.join(self.dir, "site.db")
        brenmoor254.create_database(self.path, sample=self.sample)
        self.connection = "Driver=SQLite;Database=" + self.path
        a = brenmoor254.CreateObject("brenmoor254.address")
        a.Connection(self.connection)
        a.SysDebug(False)
        a.OnErrorOnly(False)

    def scalar(self, sql):
        rows = brenmoor254.query(sql, self.connection).rows
        return rows[0][0] if rows else None
