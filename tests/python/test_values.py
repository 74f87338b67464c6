"""Python values to variants and back: each goes into a cache dictionary and is read out again."""

import datetime
import decimal
import unittest

import brenmoor254
from brenmoor254 import Byte, Empty, Error, Integer, Long, Missing, Nothing, TypeName


def round_trip(value):
    d = brenmoor254.CreateObject("HalvaneDCT.Dictionary")
    d.Add("k", value)
    return d.Item("k")


class ValuesTest(unittest.TestCase):
    def test_each_type_comes_back_as_the_component_holds_it(self):
        cases = [
            ("text", "Moor Lane", "Moor Lane", "String"),
            ("empty text", "", "", "String"),
            ("whole number", 12, 12, "Long"),
            ("negative limit", -2147483648, -2147483648, "Long"),
            ("beyond 32 bits", 2147483648, 2147483648.0, "Double"),
            ("16-bit", Integer(-32768), -32768, "Integer"),
            ("byte", Byte(255), 255, "Byte"),
            ("long", Long(7), 7, "Long"),
            ("float", -0.125, -0.125, "Double"),
            ("true", True, True, "Boolean"),
            ("false", False, False, "Boolean"),
            ("None is Null", None, None, "Null"),
            ("Empty", Empty, Empty, "Empty"),
            ("currency arrives as a Double", decimal.Decimal("12.3456"), 12.3456, "Double"),
            ("date and time", datetime.datetime(2024, 3, 5, 10, 30, 15), datetime.datetime(2024, 3, 5, 10, 30, 15),
             "Date"),
            ("milliseconds", datetime.datetime(2024, 3, 5, 23, 59, 59, 999000),
             datetime.datetime(2024, 3, 5, 23, 59, 59, 999000), "Date"),
            ("a date is midnight", datetime.date(1971, 5, 14), datetime.datetime(1971, 5, 14), "Date"),
            ("before 1899", datetime.datetime(1850, 1, 1, 6), datetime.datetime(1850, 1, 1, 6), "Date"),
        ]
        for label, value, expected, type_name in cases:
            with self.subTest(label):
                back = round_trip(value)
                self.assertEqual(back, expected)
                self.assertIs(type(back), type(expected) if type_name not in ("Integer", "Byte") else
                              {"Integer": Integer, "Byte": Byte}[type_name])
                self.assertEqual(TypeName(back), type_name)

    def test_texts_keep_every_code_unit(self):
        for text in ["a\0b", "café", "€", "😀", "lone \ud800 surrogate", "\udc00", "x" * 100000]:
            with self.subTest(text=text[:20]):
                self.assertEqual(round_trip(text), text)
        # The component's texts are UTF-16: a pair given as two code points comes back as one.
        self.assertEqual(round_trip("\ud83d\ude00"), "😀")

    def test_objects_and_nothing(self):
        md5 = brenmoor254.CreateObject("brenmoor254.cMD5")
        back = round_trip(md5)
        self.assertEqual(TypeName(back), "cMD5")
        self.assertEqual(back.md5("abc"), "900150983cd24fb0d6963f7d28e17f72")
        self.assertIs(round_trip(Nothing), Nothing)

    def test_values_the_component_cannot_take(self):
        cases = [
            ("list", [1, 2], 13),
            ("bytes", b"abc", 13),
            ("dictionary", {"a": 1}, 13),
            ("time zone", datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone.utc), 13),
            ("huge number", 10 ** 400, 6),
            ("16-bit overflow", Integer(32768), 6),
            ("byte overflow", Byte(-1), 6),
            ("currency overflow", decimal.Decimal("1e20"), 6),
            ("currency NaN", decimal.Decimal("NaN"), 6),
        ]
        d = brenmoor254.CreateObject("HalvaneDCT.Dictionary")
        for label, value, number in cases:
            with self.subTest(label):
                with self.assertRaises(Error) as caught:
                    d.Add(label, value)
                self.assertEqual(caught.exception.number, number)
        self.assertEqual(d.Count, 0)

    def test_missing_leaves_an_optional_argument_out(self):
        a = brenmoor254.CreateObject("brenmoor254.address")
        self.assertEqual(a.DisplayAddressName("  12 High Street", Missing, "west yorkshire"),
                         "12 High Street, WEST YORKSHIRE")
        with self.assertRaises(Error) as caught:
            a.GetInitials(Missing)
        self.assertEqual(caught.exception.number, 450)


if __name__ == "__main__":
    unittest.main()
