"""The site over HTTP: valid pages, forms that carry their token, 400 for a forged or malformed post
with nothing changed, readable automation errors, and the flows that HTTP alone can show."""

import html
import io
import os
import pathlib
import re
import subprocess
import sys
import urllib.parse

import html5lib

from sitetest import SiteTest

PAGES = ["/", "/members/1", "/organisations/1", "/members/new", "/members/quick", "/organisations/new", "/report",
         "/mailmerge", "/mailmerge?member=1", "/duplicates", "/card", "/labels", "/tools"]
FRAGMENT = re.compile(r"<!--fragment-->.*?<!--/fragment-->", re.S)


class PagesTest(SiteTest):
    def parse_errors(self, text):
        """What an HTML5 parser finds wrong in the page, leaving out what the component's fragments
        write (those are the fragments' own markup, kept as the old pages had it)."""
        parser = html5lib.HTMLParser(strict=False)
        parser.parse(FRAGMENT.sub("", text))
        return [html5lib.constants.E.get(code, code) % (data or {}) for (_, code, data) in parser.errors]

    def test_every_page_parses_without_errors_and_every_form_has_its_token(self):
        for path in PAGES + ["/nope", "/members/99"]:
            with self.subTest(path):
                status, text = self.get(path)
                self.assertEqual(status, 404 if path in ("/nope", "/members/99") else 200)
                self.assertEqual(self.parse_errors(text), [])
                forms = self.forms(path) if status == 200 else []
                for f in forms:
                    if f["method"] == "post":
                        self.assertTrue(f["hidden"].get("csrf"), f["action"])
        # Pages that posts give: a validation message, an automation error, a render address and the
        # renderer's check.
        posted = [self.post("/members/1/address", {"EntityType": "INDIVIDUAL", "SysRef": "1", "LocRef": "0",
                                                   "AddValidate": "Add1,Address:|"})[2],
                  self.post("/card", {"number": "1", "type": "V", "month": "ab", "year": "x"})[2],
                  self.post("/report?report=1", {"action": "render", "instance": "1", "value:Town": "<b>"})[2],
                  self.post("/mailmerge", {"group": "1", "recipient": "1", "body": "[FORENAME] & <i>"})[2],
                  self.post("/duplicates", {"surname": "O'Neill"})[2]]
        url = re.search(r'id="render-url" href="([^"]+)"', posted[2]).group(1).replace("&amp;", "&")
        posted.append(self.get(url)[1])
        for text in posted:
            self.assertEqual(self.parse_errors(text), [])
        # The fragments themselves are part of the pages as the component wrote them.
        status, text = self.get("/members/1")
        self.assertIn('<input class="AnswerText" type="text" id="Add1" name="Add1" maxlength=40 size=40 value="Moor Lane">',
                      text)

    def test_the_check_finds_what_it_should(self):
        # The page check itself: a stray end tag and a duplicate attribute outside fragments are found.
        broken = "<!DOCTYPE html><html lang=en><head><title>x</title></head><body><p a=1 a=2></div></body></html>"
        self.assertEqual(len(self.parse_errors(broken)), 2)

    def test_static_files_the_fragments_name(self):
        for path, kind in [("/custom/padlock.gif", "image/gif"), ("/custom/tickbox_on.gif", "image/gif"),
                           ("/common/paf.js", "text/javascript"), ("/static/site.css", "text/css")]:
            with self.subTest(path):
                status, headers, data = self.request("GET", path)
                self.assertEqual(status, 200)
                self.assertTrue(headers["Content-Type"].startswith(kind), headers["Content-Type"])
        self.assertEqual(self.request("GET", "/custom/padlock.gif")[2][:6], b"GIF89a")


class ForgedPostsTest(SiteTest):
    def address_fields(self, **changes):
        fields = {"EntityType": "INDIVIDUAL", "SysRef": "1", "LocRef": "0", "Add1": "9 Forged Row", "Town": "Leeds",
                  "Postcode": "LS1 1AA", "Cref": "1", "LocType": "30", "AddValidate": "Add1,Address:|"}
        fields.update(changes)
        return fields

    def test_forged_or_malformed_posts_change_nothing(self):
        other = "0" * 64
        self.get("/")  # a session
        good = self.token()
        cases = [
            ("no token", dict(self.address_fields()), None, {}, 400),
            ("wrong token", dict(self.address_fields(), csrf=other), None, {}, 400),
            ("token of no session", dict(self.address_fields(), csrf=good), None, {"Cookie": ""}, 400),
            ("another site's form", dict(self.address_fields(), csrf=good), None,
             {"Origin": "http://attacker.example"}, 400),
            ("not a form", b'{"Add1": "x"}', "application/json", {}, 400),
            ("not UTF-8", b"csrf=" + good.encode() + b"&Add1=%FF%FE", None, {}, 400),
            ("malformed", b"csrf=" + good.encode() + b"&Add1", None, {}, 400),
            ("field twice", "csrf=%s&SysRef=1&SysRef=2&EntityType=INDIVIDUAL&LocRef=0" % good, None, {}, 400),
            ("another member's key", dict(self.address_fields(SysRef="2"), csrf=good), None, {}, 400),
            ("another owner's address", dict(self.address_fields(LocRef="77"), csrf=good), None, {}, 400),
            ("a key that is no number", dict(self.address_fields(SysRef="1 OR 1=1"), csrf=good), None, {}, 400),
            ("two signs", dict(self.address_fields(SysRef="--1"), csrf=good), None, {}, 400),
            ("a key beyond 32 bits", dict(self.address_fields(LocRef="99999999999"), csrf=good), None, {}, 400),
            ("a type that is no number", dict(self.address_fields(LocType="30; DROP TABLE x"), csrf=good), None, {},
             400),
            ("too large", dict(self.address_fields(), csrf=good), None, {"Content-Length": str(2 << 20)}, 413),
        ]
        before = self.digest()
        for label, fields, content_type, headers, status in cases:
            with self.subTest(label):
                body = fields if isinstance(fields, bytes) else (
                    fields.encode() if isinstance(fields, str) else urllib.parse.urlencode(fields).encode())
                code, _, text = self.post("/members/1/address", body, token=False,
                                          content_type=content_type or "application/x-www-form-urlencoded",
                                          headers=headers)
                self.assertEqual(code, status)
                self.assertNotIn("Traceback", text)
                self.assertEqual(self.digest(), before)
        # The same form with its token is taken.
        code, headers, _ = self.post("/members/1/address", dict(self.address_fields(), csrf=good), token=False)
        self.assertEqual(code, 303)
        self.assertNotEqual(self.digest(), before)
        self.assertEqual(self.rows("SELECT count(*) FROM location WHERE address1 = '9 Forged Row'"), [(1,)])

    def test_other_forms_check_their_keys(self):
        before = self.digest()
        cases = [("/members/1/telephone", {"TelephoneRef": "2", "TelType": "10", "Telephone2": "1"}),
                 ("/members/1/telephone", {"TelephoneRef": "0", "TelType": "99", "TelephoneNew": "1"}),
                 ("/members/1/email", {"EmailRef": "2", "EmailType": "20", "Email": "a@b.org"}),
                 ("/organisations/1/address", {"EntityType": "INDIVIDUAL", "SysRef": "1", "LocRef": "0"}),
                 ("/report", {"action": "render", "instance": "7"}),
                 ("/mailmerge", {"group": "1", "recipient": "99", "body": "x"}),
                 ("/labels", {"action": "text", "area": "General", "label": "Nothing", "text_id": "1", "text": "x"}),
                 ("/tools", {"tool": "format disk"})]
        for path, fields in cases:
            with self.subTest(path=path, fields=fields):
                code, _, _ = self.post(path, fields)
                self.assertEqual(code, 400)
        self.assertEqual(self.digest(), before)
        self.assertEqual(self.request("GET", "/members/1/address")[0], 405)


class FlowsTest(SiteTest):
    def test_an_automation_error_is_a_readable_message(self):
        code, _, text = self.post("/card", {"number": "4111 1111 1111 1111", "type": "V", "month": "ab",
                                            "year": "2030"})
        self.assertEqual(code, 200)
        self.assertIn("Type mismatch", text)
        self.assertIn("<dd>13</dd>", text)
        self.assertNotIn("Traceback", text)
        self.assertNotIn("4111 1111 1111 1111", text)

    def test_validation_messages_of_the_address_form(self):
        before = self.digest()
        code, _, text = self.post("/members/1/address", {"EntityType": "INDIVIDUAL", "SysRef": "1", "LocRef": "0",
                                                          "Add1": "", "Town": "", "Postcode": "BR9 9ZZ", "Cref": "1",
                                                          "LocType": "30",
                                                          "AddValidate": "Add1,Address:|Town,Town or city:|"})
        self.assertEqual(code, 200)
        self.assertIn("<li>Address: is a mandatory field.</li>", text)
        self.assertIn("<li>Town or city: is a mandatory field.</li>", text)
        self.assertIn('value="BR9 9ZZ"', text)  # what was posted stays in the form
        self.assertEqual(self.digest(), before)

    def test_render_address_and_its_checksums(self):
        code, _, text = self.post("/report?report=1", {"action": "render", "instance": "1", "value:Town": "Leeds"})
        self.assertEqual(code, 200)
        url = re.search(r'id="render-url" href="([^"]+)"', text).group(1).replace("&amp;", "&")
        self.assertRegex(url, r"&pTown=Leeds&PCheckSum\d=[0-9a-f]{32}&")
        self.assertIn("Values for this view: Town = Leeds", text)
        self.assertEqual(self.get(url)[0], 200)
        self.assertIn("Every value carries the right checksum.", self.get(url)[1])
        status, text = self.get(url.replace("pTown=Leeds", "pTown=York"))
        self.assertEqual(status, 400)
        self.assertIn("checksum wrong", text)

    def test_a_new_member_meets_the_duplicate_check(self):
        fields = {"Title": "Mrs", "Forename": "Margaret Anne", "Surname": "O'Neill", "Email": "m2@example.org",
                  "EmailType": "20", "TelephoneType": "10", "Add1": "12 Moor Lane", "Town": "Brenmoor",
                  "Postcode": "BR1 2AB", "Cref": "1", "LocType": "30", "AddValidate": "Add1,Address:|"}
        code, _, text = self.post("/members/new", fields)
        self.assertEqual(code, 200)
        self.assertIn("A member with this name exists already", text)
        self.assertEqual(self.rows("SELECT count(*) FROM individual"), [(1,)])
        code, headers, _ = self.post("/members/new", dict(fields, confirm="1"))
        self.assertEqual(code, 303)
        self.assertEqual(self.rows("SELECT count(*) FROM individual"), [(2,)])
        self.assertEqual(self.rows("SELECT l.postcode FROM individual_loc il JOIN location l ON l.location_ref = "
                                   "il.location_ref WHERE il.individual_ref = 2"), [("BR1 2AB",)])

    def test_mail_merge_preview(self):
        code, _, text = self.post("/mailmerge", {"group": "1", "recipient": "1", "body": "Dear [FORENAME], [ACCOUNT]"})
        self.assertEqual(code, 200)
        self.assertIn('<pre id="preview">Dear Margaret Anne, Mrs M A O&#x27;Neill BSc</pre>', text)
        self.assertIn('<span id="to">margaret.oneill@example.org</span>', text)

    def test_cpd_statement_is_a_word_document(self):
        import docx
        status, headers, data = self.request("GET", "/members/1/cpd-statement.docx")
        self.assertEqual(status, 200)
        self.assertIn("attachment", headers["Content-Disposition"])
        document = docx.Document(io.BytesIO(data))
        self.assertIn("Mrs M A O'Neill BSc", [p.text for p in document.paragraphs])
        cells = [c.text for t in document.tables for row in t.rows for c in row.cells]
        self.assertIn("Boundary surveying - Course certificate", cells)
        self.assertEqual(self.request("GET", "/members/2/cpd-statement.docx")[0], 404)
        self.assertEqual(sorted(p.name for p in pathlib.Path(self.dir).iterdir() if p.name.startswith("tmp-")), [])


class ToolsTest(SiteTest):
    def test_tools_without_and_with_a_cipher_key(self):
        # Without a configured key the component says so, in the page.
        code, _, text = self.post("/tools", {"tool": "encipher", "password": "secret"})
        self.assertEqual(code, 200)
        self.assertIn("No cipher key is configured", text)
        config = os.path.join(self.dir, "component.conf")
        with open(config, "w") as f:
            f.write("[brenmoor254]\nCipherKey=ABCDEFGHIJKLMN\n")
        old = os.environ.get("BRENMOOR254_CONFIG")
        os.environ["BRENMOOR254_CONFIG"] = config
        try:
            text = self.post("/tools", {"tool": "encipher", "password": "secret"})[2]
            enciphered = re.search(r'id="result-encipher">Enciphered: ([^<]*)<', text).group(1)
            self.assertNotIn("secret", text)
            text = self.post("/tools", {"tool": "assemble", "server": "db1", "user": "site",
                                        "enciphered": html.unescape(enciphered), "database": "members"})[2]
            self.assertIn("Driver=SQL Server;server=db1;uid=site;pwd=********;database=members;", text)
            self.assertNotIn("secret", text)
        finally:
            if old is None:
                del os.environ["BRENMOOR254_CONFIG"]
            else:
                os.environ["BRENMOOR254_CONFIG"] = old
        text = self.post("/tools", {"tool": "encode", "text": "Member 42", "key": "k3y", "direction": "encode"})[2]
        code = re.search(r"Encoded: ([0-9A-F]+)<", text).group(1)
        text = self.post("/tools", {"tool": "encode", "text": code, "key": "k3y", "direction": "decode"})[2]
        self.assertIn("Decoded: Member 42<", text)
        status, text = self.get("/tools")
        self.assertRegex(text, r"This week&#x27;s code</th><td>.{1,24}</td>")


class LabelsTest(SiteTest):
    def test_label_editing_mode_shows_keys_and_registers_missing_labels(self):
        self.assertIn("Title:&nbsp;", self.get("/members/new")[1])
        self.assertEqual(self.post("/labels", {"action": "on"})[0], 303)
        self.assertEqual(self.rows("SELECT setting FROM web_config WHERE global_config = 'globalLablesIPAddress'"),
                         [("127.0.0.1",)])
        text = self.get("/members/new")[1]
        self.assertIn("(General/Title)Title:", text)
        self.assertIn("(General/Email)E-mail address:", text)
        # A label the site lacked is registered, once, with text id 1 and no text.
        self.assertEqual(self.rows("SELECT text_id, web_text FROM web_text WHERE web_text_area = 'General' AND "
                                   "web_text_label = 'Title'"), [(1, None)])
        self.get("/members/new")
        self.assertEqual(self.rows("SELECT count(*) FROM web_text WHERE web_text_label = 'Title'"), [(1,)])
        self.assertIn("General / Title", self.get("/labels")[1])
        code, _, _ = self.post("/labels", {"action": "text", "area": "General", "label": "Title", "text_id": "1",
                                           "text": "Title (Mr, Mrs, Dr):"})
        self.assertEqual(code, 303)
        self.assertEqual(self.post("/labels", {"action": "off"})[0], 303)
        text = self.get("/members/new")[1]
        self.assertIn("Title (Mr, Mrs, Dr):&nbsp;", text)
        self.assertNotIn("(General/", text)


class ServeTest(SiteTest):
    def test_serve_makes_the_database_and_listens_on_loopback(self):
        db = pathlib.Path(self.dir) / "served" / "site.db"
        script = pathlib.Path(__file__).resolve().parents[1] / "serve.py"
        env = dict(os.environ, BRENMOOR254_CONFIG=str(pathlib.Path(self.dir) / "component.conf"))
        server = subprocess.Popen([sys.executable, str(script), "--port", "0", "--db", str(db)], env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            line = server.stdout.readline()
            m = re.search(r"on http://127\.0\.0\.1:(\d+)/", line)
            self.assertTrue(m, line)
            self.assertTrue(db.exists())
            saved = self.port
            self.port = int(m.group(1))
            try:
                self.assertEqual(self.get("/")[0], 200)
            finally:
                self.port = saved
        finally:
            server.terminate()
            server.wait()
            server.stdout.close()


if __name__ == "__main__":
    import unittest
    unittest.main()
