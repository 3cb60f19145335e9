"""The sample data: deterministic, and varied enough to exercise every field
kind that the client reads and every entry it must leave alone."""

import unittest

from pellucard_emulator import seed, store


def kinds(data):
    found = set()
    for c in data["contacts"]:
        for f in c["fields"]:
            flags = f["flags"]
            if isinstance(flags, list):
                flags = "+".join(flags)
            found.add((f["type"], flags, f["title"] if f["title"] in ("BusinessEMail", "BusinessWebPage") else None))
    return found


class Seed(unittest.TestCase):
    def test_same_seed_same_data_other_seed_other_data(self):
        self.assertEqual(seed.make_seed(1, 80, 6), seed.make_seed(1, 80, 6))
        self.assertNotEqual(seed.make_seed(1, 80, 6), seed.make_seed(2, 80, 6))

    def test_default_size_covers_every_kind(self):
        data = seed.make_seed(1, 50, 6)
        store.validate_state(data)  # the admin shape
        found = kinds(data)
        expected = {("name", None, None), ("phone", "MOBILE", None), ("phone", "HOME", None),
                    ("phone", "WORK", None), ("phone", "FAX", None), ("phone", "EXTERNAL", None),
                    ("email", None, None), ("address", "HOME", None), ("address", "WORK", None),
                    ("otherid", "ICQ", None), ("otherid", "MSN", None), ("link", "PERSONAL", None),
                    ("birthday", None, None), ("company", None, None), ("jobTitle", None, None),
                    ("custom", None, "BusinessEMail"), ("custom", None, "BusinessWebPage"),
                    ("notes", None, None),
                    # entries the client has no place for
                    ("phone", None, None), ("phone", "PAGER", None), ("nickname", None, None),
                    ("link", "BLOG", None), ("address", None, None)}
        self.assertLessEqual(expected, found)
        fields = [f for c in data["contacts"] for f in c["fields"]]
        birthdays = [f["value"] for f in fields if f["type"] == "birthday"]
        self.assertTrue(any("year" in b for b in birthdays) and any("year" not in b for b in birthdays))
        self.assertTrue(any(f["type"] == "notes" and "\n" in f["value"] for f in fields))
        users = {f["title"] for f in fields if f["type"] == "custom"} - {"BusinessEMail", "BusinessWebPage"}
        self.assertGreaterEqual(len(users), 2)
        names = [f["value"]["givenName"] + f["value"]["familyName"] for f in fields if f["type"] == "name"]
        self.assertTrue(any(not n.isascii() for n in names))
        memberships = {min(len(c["categories"]), 2) for c in data["contacts"]}
        self.assertEqual(memberships, {0, 1, 2})
        self.assertTrue(any("&" in g["name"] for g in data["groups"]))
        ids = [f["id"] for f in fields]
        self.assertEqual(len(ids), len(set(ids)))
