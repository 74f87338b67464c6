"""The site on a loopback port of its own, over a fresh database, for tests that speak HTTP to it."""

import hashlib
import html.parser
import http.client
import os
import shutil
import sqlite3
import tempfile
import threading
import unittest
import urllib.parse
import wsgiref.simple_server

import brenmoor254
import membersite


class Quiet(wsgiref.simple_server.WSGIRequestHandler):
    def log_message(self, format, *args):
        pass


class Fields(html.parser.HTMLParser):
    """The forms of a page: each form's action and the names and values of its hidden fields."""

    def __init__(self):
        super().__init__()
        self.forms = []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "form":
            self.forms.append({"action": a.get("action"), "method": a.get("method"), "hidden": {}, "names": set()})
        elif tag in ("input", "select", "textarea") and self.forms and a.get("name"):
            self.forms[-1]["names"].add(a["name"])
            if tag == "input" and a.get("type") == "hidden":
                self.forms[-1]["hidden"][a["name"]] = a.get("value", "")


class SiteTest(unittest.TestCase):
    """Starts the site once for the test class; every test gets its own session (cookie)."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="brenmoor254-site-")
        cls.db = os.path.join(cls.dir, "site.db")
        brenmoor254.create_database(cls.db, sample=True)
        cls.app = membersite.make_app(cls.db, template=os.environ["BRENMOOR254_TEMPLATE"])
        cls.server = wsgiref.simple_server.make_server("127.0.0.1", 0, cls.app, handler_class=Quiet)
        cls.port = cls.server.server_port
        cls.thread = threading.Thread(target=cls.server.serve_forever, daemon=True)
        cls.thread.start()

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.thread.join()
        cls.server.server_close()
        shutil.rmtree(cls.dir, True)

    def setUp(self):
        self.cookie = None

    def request(self, method, path, body=None, headers=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
        h = dict(headers or {})
        if self.cookie and "Cookie" not in h:
            h["Cookie"] = self.cookie
        conn.request(method, path, body=body, headers=h)
        r = conn.getresponse()
        data = r.read()
        set_cookie = r.getheader("Set-Cookie")
        if set_cookie and "Cookie" not in (headers or {}):
            self.cookie = set_cookie.split(";")[0]
        conn.close()
        return r.status, dict(r.getheaders()), data

    def get(self, path):
        status, headers, data = self.request("GET", path)
        return status, data.decode("utf-8")

    def forms(self, path):
        status, text = self.get(path)
        self.assertEqual(status, 200, path)
        parser = Fields()
        parser.feed(text)
        return parser.forms

    def token(self, path="/card"):
        for f in self.forms(path):
            if "csrf" in f["hidden"]:
                return f["hidden"]["csrf"]
        self.fail("no form with a token on " + path)

    def post(self, path, fields, token=True, content_type="application/x-www-form-urlencoded", headers=None):
        if isinstance(fields, dict):
            fields = dict(fields)
        if token is True:
            fields["csrf"] = self.token()
        elif token:
            fields["csrf"] = token
        body = urllib.parse.urlencode(fields).encode() if isinstance(fields, dict) else fields
        h = {"Content-Type": content_type}
        h.update(headers or {})
        status, response_headers, data = self.request("POST", path, body, h)
        return status, response_headers, data.decode("utf-8", "replace")

    def rows(self, sql, *params):
        """Reads the database with the sqlite3 module, as any other reader of the file would."""
        with sqlite3.connect(self.db) as db:
            return db.execute(sql, params).fetchall()

    def digest(self):
        """A digest of every row of the database, to show that a request changed nothing."""
        with sqlite3.connect(self.db) as db:
            return hashlib.sha256("\n".join(db.iterdump()).encode()).hexdigest()
