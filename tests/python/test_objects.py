"""Objects as Python pages use them: created by identifier, members by name, Ref cells, errors."""

import gc
import threading
import unittest

import brenmoor254
from brenmoor254 import CallByName, Error, Integer, Ref, TypeName, VbGet, VbLet, VbMethod
from support import DatabaseTest


class CreationTest(unittest.TestCase):
    def test_identifiers_in_any_case_and_unknown_ones(self):
        self.assertEqual(TypeName(brenmoor254.CreateObject("BRENMOOR254.CMD5")), "cMD5")
        with self.assertRaises(Error) as caught:
            brenmoor254.CreateObject("brenmoor254.nothing")
        e = caught.exception
        self.assertEqual((e.number, e.source), (429, "brenmoor254"))
        self.assertIn("brenmoor254.nothing", e.description)
        self.assertEqual(str(e), "429: " + e.description)

    def test_members_by_name_and_the_usual_failures(self):
        a = brenmoor254.CreateObject("brenmoor254.address")
        self.assertEqual(a.displayaddressname("  12 High Street", "Leeds", "west yorkshire"),
                         "12 High Street, Leeds, WEST YORKSHIRE")
        cases = [
            ("unknown member", lambda: a.NoSuchMember, 438),
            ("unknown member called", lambda: CallByName(a, "NoSuchMember", VbMethod), 438),
            ("too many arguments", lambda: a.GetInitials("a", "b"), 450),
            ("too few arguments", lambda: a.GetInitials(), 450),
            ("text for a number", lambda: a.TextID("abc"), 13),
            ("overflow", lambda: brenmoor254.CreateObject("brenmoor254.Encoder").fGetKeyMod(40000, "ab"), 6),
            ("put of a method", lambda: setattr(a, "GetInitials", "x"), 438),
            ("not an object", lambda: CallByName("text", "md5", VbMethod), 424),
        ]
        for label, call, number in cases:
            with self.subTest(label):
                with self.assertRaises(Error) as caught:
                    call()
                self.assertEqual(caught.exception.number, number)

    def test_properties_are_attributes(self):
        a = brenmoor254.CreateObject("brenmoor254.address")
        a.LastSql = "SELECT 1"
        self.assertEqual(a.lastsql, "SELECT 1")
        self.assertEqual(CallByName(a, "LASTSQL", VbGet), "SELECT 1")
        CallByName(a, "LastError", VbLet, "kept")
        self.assertEqual(a.LastError, "kept")
        # A method that takes no argument is still a method.
        order = brenmoor254.CreateObject("brenmoor254.orderNumber")
        self.assertRegex(order.GetOrderId(), r"^[0-9A-F]{5}[0-9]+$")
        with self.assertRaises(AttributeError):
            a._private = 1

    def test_ref_cells_receive_what_the_member_writes(self):
        a = brenmoor254.CreateObject("brenmoor254.address")
        word = Ref("John Paul")
        self.assertEqual(a.GetFirstWord(word), "John")
        self.assertEqual(word.value, "John")
        # A plain value is passed by value: the member's write does not reach the caller.
        plain = "John Paul"
        self.assertEqual(a.GetFirstWord(plain), "John")
        self.assertEqual(plain, "John Paul")
        # A by-value parameter leaves its Ref as it was (the same Python object).
        key = Ref("ab")
        position = Ref("7")
        before = position.value
        self.assertEqual(brenmoor254.CreateObject("brenmoor254.Encoder").fGetKeyMod(position, key), "97")
        self.assertIs(position.value, before)
        self.assertEqual(key.value, "abababab")
        # modCode writes a number back where text was.
        code = Ref("7")
        brenmoor254.CreateObject("brenmoor254.Codes").modCode(code)
        self.assertEqual((code.value, TypeName(code.value)), (40, "Long"))

    def test_a_ref_keeps_its_value_when_the_call_fails_before_the_member_runs(self):
        a = brenmoor254.CreateObject("brenmoor254.address")
        mask = Ref("not a number")
        with self.assertRaises(Error) as caught:
            a.BuildAddress(mask, 0)
        self.assertEqual(caught.exception.number, 13)
        self.assertEqual(mask.value, "not a number")

    def test_objects_live_while_the_component_holds_them(self):
        d = brenmoor254.CreateObject("HalvaneDCT.Dictionary")
        md5 = brenmoor254.CreateObject("brenmoor254.cMD5")
        d.Add("md5", md5)
        del md5
        gc.collect()
        self.assertEqual(d.Item("md5").md5("abc"), "900150983cd24fb0d6963f7d28e17f72")

    def test_objects_are_used_on_any_thread_with_that_threads_context(self):
        md5 = brenmoor254.CreateObject("brenmoor254.cMD5")
        seen = {}

        def other():
            seen["md5"] = md5.md5("abc")
            try:
                brenmoor254.query("SELECT 1")
            except Error as e:
                seen["query"] = e.number

        brenmoor254.CreateObject("brenmoor254.address").Connection("Driver=SQLite;Database=/nonexistent/x.db")
        t = threading.Thread(target=other)
        t.start()
        t.join()
        self.assertEqual(seen, {"md5": "900150983cd24fb0d6963f7d28e17f72", "query": -2147467259})


class ReportObjectsTest(DatabaseTest):
    def test_returned_objects_default_members_and_enumeration(self):
        report = brenmoor254.CreateObject("brenmoor254.Report")
        report.LoadReport(Integer(1), "demo")
        self.assertEqual((report.ReportName, report.PageInstanceCount), ("Members by town", 1))
        report.CreateNewPageInstance(1, "members.asp", "demo")
        page = report.CurrentPageInstance()
        self.assertEqual(TypeName(page), "ReportPageInstance")
        self.assertEqual(page.ReportPageInstanceRef, 2)
        self.assertIs(type(page.ReportPageInstanceRef), Integer)
        params = page.ParameterSet
        self.assertEqual(params("2").ParameterValue, "01/01/2020")  # the default member, Item
        self.assertEqual(params.Item(1).ParameterDefPassName, "pTown")
        self.assertEqual([p.ReportPageInstanceRef for p in report], [1, 2])  # NewEnum
        self.assertEqual([p.ParameterDefName for p in params], ["Town", "JoinedFrom", "ActiveOnly"])
        with self.assertRaises(Error) as caught:
            iter(brenmoor254.CreateObject("brenmoor254.cMD5")).__next__()
        self.assertEqual(caught.exception.number, 438)

    def test_rows_of_a_query(self):
        rows = brenmoor254.query("SELECT individual_ref, surname, date_of_birth, comments FROM individual")
        self.assertEqual(rows.columns, ["individual_ref", "surname", "date_of_birth", "comments"])
        self.assertEqual(len(rows), 1)
        ref, surname, born, comments = rows.rows[0]
        self.assertEqual((ref, surname, born.year, born.month, born.day, comments), (1, "O'Neill", 1971, 5, 14, None))
        self.assertEqual(brenmoor254.query("UPDATE lookup SET valid_to = NULL WHERE lookup_ref = 6").rows, [])
        with self.assertRaises(Error) as caught:
            brenmoor254.query("SELECT surname FROM nowhere")
        self.assertEqual((caught.exception.number, caught.exception.description),
                         (-2147217900, "Invalid object name 'nowhere'."))

    def test_a_new_individual_comes_back_through_ref_cells(self):
        a = brenmoor254.CreateObject("brenmoor254.address")
        forenames, gender = Ref("Jane Mary"), Ref("")
        key = a.AddIndividual("Mrs", forenames, "Fairbairn", gender, "1980-03-02")
        self.assertEqual((key, forenames.value, gender.value), (2, "Jane", "F"))
        self.assertEqual(self.scalar("SELECT label_name FROM individual WHERE individual_ref = 2"), "Mrs J Fairbairn")


if __name__ == "__main__":
    unittest.main()
