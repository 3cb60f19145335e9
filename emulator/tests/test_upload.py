"""Downloads and the change upload: what a document does to the stored data,
what the answer holds, that a refused document changes nothing and that a
refused operation changes nothing while the others are applied."""

import xml.etree.ElementTree as ET

from tests.helpers import EmulatorTestCase

NS = "urn:pellucard:contactsync"
SVC = "{urn:pellucard:contactsync:svc}"
Q = "{%s}" % NS

FIXTURE = {
    "revision": 7,
    "groups": [
        {"id": "10", "name": "Family", "created": "2008-05-01T10:00:00Z", "updated": "2008-05-01T10:00:00Z"},
        {"id": "11", "name": "Work", "created": "2008-05-02T10:00:00Z", "updated": "2008-05-03T10:00:00Z"},
    ],
    "contacts": [
        {"id": "100", "created": "2008-06-01T08:00:00Z", "updated": "2008-06-02T08:00:00Z",
         "fields": [
             {"id": "1000", "type": "name", "flags": None, "title": None,
              "value": {"givenName": "Anna", "familyName": "Berger"}},
             {"id": "1001", "type": "phone", "flags": "MOBILE", "title": None, "value": "+49 151 1"},
             {"id": "1002", "type": "email", "flags": None, "title": None, "value": "anna@example.org"},
             {"id": "1003", "type": "nickname", "flags": None, "title": None, "value": "Anni"},
         ],
         "categories": ["10"]},
        {"id": "101", "created": "2008-06-03T08:00:00Z", "updated": "2008-06-03T08:00:00Z",
         "fields": [{"id": "1010", "type": "name", "flags": None, "title": None,
                     "value": {"givenName": "Jonas", "familyName": "Nowak"}}],
         "categories": ["10", "11"]},
    ],
}

NAME_ZOE = ("<fields><op>add</op><type>name</type><value><givenName>Zoë</givenName>"
            "<familyName>Ólafsdóttir</familyName><middleName/><prefix/><suffix/><givenNameSound/>"
            "<familyNameSound/></value></fields>")


def document(body, rev="7", ns=NS):
    return '<?xml version="1.0" encoding="UTF-8"?><contactsync xmlns="%s" rev="%s">%s</contactsync>' % (
        ns, rev, body)


def child_text(element, name):
    found = element.find(Q + name)
    return None if found is None else (found.text or "")


class Upload(EmulatorTestCase):
    def setUp(self):
        super().setUp()
        self.emu.admin("POST", "/admin/load", FIXTURE)

    def state(self):
        return self.emu.admin("GET", "/admin/state")

    def test_round_trip_changes_the_state_and_answers_results_and_diff(self):
        doc = document(
            "<categories><op>add</op><refid>REFIDG1</refid><name>Choir &amp; band</name></categories>"
            "<categories><op>update</op><old><id>11</id></old><new><name>Office</name></new></categories>"
            "<contacts><op>add</op><refid>REFIDC1</refid>"
            "<categories><op>addTo</op><refid>REFIDG1</refid></categories>"
            "<categories><op>addTo</op><id>10</id></categories>" + NAME_ZOE +
            "<fields><op>add</op><type>notes</type><value>line 1&#13;\nline 2</value></fields>"
            "<fields><op>add</op><type>birthday</type><value><day>5</day><month>3</month></value></fields>"
            "<fields><op>add</op><type>custom</type><title>Hobby</title><value>chess</value></fields>"
            "</contacts>"
            "<contacts><op>update</op><id>100</id>"
            "<categories><op>removeFrom</op><id>10</id></categories>"
            "<fields><op>remove</op><id>1000</id></fields><fields><op>remove</op><id>1001</id></fields>"
            "<fields><op>remove</op><id>1002</id></fields>" + NAME_ZOE +
            "<fields><op>add</op><type>phone</type><flags>HOME</flags><value>+1 555 0100</value></fields>"
            "</contacts>"
            "<contacts><op>remove</op><id>101</id></contacts>")
        status, body, resp = self.put(doc)
        self.assertEqual(status, 200, body)
        self.assertTrue(resp.getheader("Content-Type").startswith("application/xml"))
        root = ET.fromstring(body)
        self.assertEqual(root.get(SVC + "rev"), "8")
        results = [(child.tag[len(Q):], child_text(child, "op"), child_text(child, "refid"),
                    child_text(child, "id"), child_text(child, "response"))
                   for child in root.find(Q + "results")]
        self.assertEqual(results, [
            ("categories", "add", "REFIDG1", "12", "success"),
            ("categories", "update", None, "11", "success"),
            ("contacts", "add", "REFIDC1", "102", "success"),
            ("contacts", "update", None, "100", "success"),
            ("contacts", "remove", None, "101", "success"),
        ])

        state = self.state()
        self.assertEqual(state["revision"], 8)
        self.assertEqual([(g["id"], g["name"]) for g in state["groups"]],
                         [("10", "Family"), ("11", "Office"), ("12", "Choir & band")])
        contacts = {c["id"]: c for c in state["contacts"]}
        self.assertEqual(list(contacts), ["100", "102"])
        updated = contacts["100"]
        self.assertEqual(updated["categories"], [])
        self.assertEqual([(f["type"], f["flags"], f["value"] if f["type"] != "name" else f["value"]["givenName"])
                          for f in updated["fields"]],
                         [("nickname", None, "Anni"), ("name", None, "Zoë"), ("phone", "HOME", "+1 555 0100")])
        self.assertEqual(updated["fields"][0]["id"], "1003")
        self.assertNotEqual(updated["updated"], "2008-06-02T08:00:00Z")
        added = contacts["102"]
        self.assertEqual(added["categories"], ["12", "10"])
        by_type = {f["type"]: f for f in added["fields"]}
        self.assertEqual(by_type["notes"]["value"], "line 1\r\nline 2")
        self.assertEqual(by_type["birthday"]["value"], {"day": "5", "month": "3"})
        self.assertEqual((by_type["custom"]["title"], by_type["custom"]["value"]), ("Hobby", "chess"))
        field_ids = [f["id"] for c in contacts.values() for f in c["fields"]]
        self.assertEqual(len(field_ids), len(set(field_ids)))

        # The diff holds the stored contacts with their field ids, as a download shows them.
        diff = root.find(Q + "diff")
        self.assertEqual([(child_text(c, "op"), child_text(c, "id")) for c in diff],
                         [("add", "102"), ("update", "100")])
        listed = self._download()
        for element in diff:
            stored = listed[child_text(element, "id")]
            self.assertEqual(_contact_shape(element), _contact_shape(stored))

    def _download(self):
        status, body, _ = self.api("GET", "contacts", "count=max&rev=0&view=sync")
        self.assertEqual(status, 200, body)
        root = ET.fromstring(body)
        return {child_text(c, "id"): c for c in root.findall(Q + "contacts")}

    def test_download_shapes(self):
        status, body, _ = self.api("GET", "categories", "count=max")
        self.assertEqual(status, 200)
        root = ET.fromstring(body)
        self.assertEqual([(c.get(SVC + "created"), child_text(c, "id"), child_text(c, "name"))
                          for c in root.findall(Q + "category")],
                         [("2008-05-01T10:00:00Z", "10", "Family"), ("2008-05-02T10:00:00Z", "11", "Work")])
        status, body, _ = self.api("GET", "contacts", "count=max&rev=0&view=sync")
        root = ET.fromstring(body)
        self.assertEqual(root.get(SVC + "rev"), "7")
        anna = root.find(Q + "contacts")
        self.assertEqual((anna.get(SVC + "created"), anna.get(SVC + "updated")),
                         ("2008-06-01T08:00:00Z", "2008-06-02T08:00:00Z"))
        self.assertEqual(_contact_shape(anna)["fields"][:2], [
            ("1000", "name", (), None, (("givenName", "Anna"), ("familyName", "Berger"))),
            ("1001", "phone", ("MOBILE",), None, "+49 151 1"),
        ])
        self.assertEqual([c.find(Q + "id").text for c in anna.findall(Q + "categories")], ["10"])

    def test_group_removal_takes_the_memberships_away(self):
        status, body, _ = self.put(document("<categories><op>remove</op><id>10</id></categories>"))
        self.assertEqual(status, 200, body)
        state = self.state()
        self.assertEqual([g["id"] for g in state["groups"]], ["11"])
        self.assertEqual([c["categories"] for c in state["contacts"]], [[], ["11"]])

    def test_empty_document_is_answered_and_changes_nothing(self):
        before = self.state()
        status, body, _ = self.put(document(""))
        self.assertEqual(status, 200, body)
        root = ET.fromstring(body)
        self.assertEqual(len(root.find(Q + "results")), 0)
        self.assertEqual(self.state(), before)

    def test_documents_that_are_not_change_documents_are_refused_whole(self):
        valid_first = "<categories><op>add</op><refid>REFIDX</refid><name>New</name></categories>"
        stale = "<contacts><op>remove</op><id>999</id></contacts>"
        cases = {
            "not well-formed": document("<contacts><op>remove</op><id>100</id>"),
            "wrong root": '<contacts xmlns="%s" rev="7"/>' % NS,
            "no revision": '<contactsync xmlns="%s"/>' % NS,
            "unknown operation": document("<contacts><op>delete</op><id>100</id></contacts>"),
            "unknown operation after a valid and a stale one": document(
                valid_first + stale + "<contacts><op>delete</op><id>100</id></contacts>"),
            "refid used twice": document(valid_first + valid_first.replace("New", "Other")),
            "element of another namespace": document(
                '<contacts><op>remove</op><id xmlns="urn:other">100</id></contacts>'),
            "entity declarations": '<?xml version="1.0"?><!DOCTYPE contactsync [<!ENTITY a "aaaa">]>'
                                   + document("&a;"),
            "birthday with a leading zero": document(
                "<contacts><op>add</op><refid>REFIDC</refid><fields><op>add</op><type>birthday</type>"
                "<value><day>05</day><month>3</month></value></fields></contacts>"),
            "text value holding an element": document(
                "<contacts><op>add</op><refid>REFIDC</refid><fields><op>add</op><type>phone</type>"
                "<value><b>1</b></value></fields></contacts>"),
            "removal inside an added contact": document(
                "<contacts><op>add</op><refid>REFIDC</refid><fields><op>remove</op><id>1000</id></fields>"
                "</contacts>"),
            "empty id": document(valid_first + "<contacts><op>remove</op><id> </id></contacts>"),
        }
        before = self.state()
        for name, doc in cases.items():
            with self.subTest(name):
                status, body, _ = self.put(doc)
                self.assertEqual(status, 400, body)
                self.assertIn(b"nothing was stored", body)
                self.assertEqual(self.state(), before)

    def test_refused_operation_changes_nothing_and_the_others_are_applied(self):
        # Each case is a document of operations, (xml, refused). The refused
        # ones must be answered "failure" and leave no trace: the document
        # must end exactly as the accepted operations alone would, the same
        # new ids and the same "diff" included.
        rename = ("<categories><op>update</op><old><id>11</id></old><new><name>Office</name></new>"
                  "</categories>", False)
        add_group = ("<categories><op>add</op><refid>REFIDG1</refid><name>Choir</name></categories>",
                     False)
        update_jonas = ("<contacts><op>update</op><id>101</id><categories><op>removeFrom</op><id>10</id>"
                        "</categories><fields><op>remove</op><id>1010</id></fields>" + NAME_ZOE
                        + "</contacts>", False)
        add_contact = ("<contacts><op>add</op><refid>REFIDC2</refid><categories><op>addTo</op><id>11</id>"
                       "</categories>" + NAME_ZOE + "</contacts>", False)

        def update_anna(inner):
            # Changes of every kind around the refused part, so that a partly
            # applied operation would show.
            return ("<contacts><op>update</op><id>100</id><categories><op>removeFrom</op><id>10</id>"
                    "</categories>" + inner + "<fields><op>remove</op><id>1001</id></fields>" + NAME_ZOE
                    + "</contacts>", True)

        def new_contact(membership):
            return ("<contacts><op>add</op><refid>REFIDC1</refid>" + membership + NAME_ZOE
                    + "</contacts>", True)

        cases = {
            "update of an unknown contact": [
                ("<contacts><op>update</op><id>999</id>" + NAME_ZOE + "</contacts>", True), rename],
            "update of a contact removed before in the document": [
                ("<contacts><op>remove</op><id>101</id></contacts>", False),
                ("<contacts><op>update</op><id>101</id>" + NAME_ZOE + "</contacts>", True)],
            "removal of an unknown contact": [
                ("<contacts><op>remove</op><id>999</id></contacts>", True), update_jonas],
            "removal of a contact removed before in the document": [
                ("<contacts><op>remove</op><id>101</id></contacts>", False),
                ("<contacts><op>remove</op><id>101</id></contacts>", True)],
            "removal of a contact added in the document": [
                add_contact, ("<contacts><op>remove</op><id>102</id></contacts>", True)],
            "rename of an unknown group": [
                ("<categories><op>update</op><old><id>77</id></old><new><name>x</name></new></categories>",
                 True), update_jonas],
            "removal of an unknown group": [
                add_group, ("<categories><op>remove</op><id>77</id></categories>", True), add_contact],
            "removal of a group removed before in the document": [
                ("<categories><op>remove</op><id>11</id></categories>", False),
                ("<categories><op>remove</op><id>11</id></categories>", True)],
            "update joining an unknown group": [
                update_anna("<categories><op>addTo</op><id>77</id></categories>"), update_jonas],
            "update joining a group removed before in the document": [
                ("<categories><op>remove</op><id>11</id></categories>", False),
                update_anna("<categories><op>addTo</op><id>11</id></categories>")],
            "update removing a field of another contact": [
                rename, update_anna("<fields><op>remove</op><id>1010</id></fields>")],
            "update removing an unknown field": [
                update_anna("<fields><op>remove</op><id>5555</id></fields>"), rename],
            "update removing one field twice": [
                update_anna("<fields><op>remove</op><id>1003</id></fields>"
                            "<fields><op>remove</op><id>1003</id></fields>"), update_jonas],
            "add joining an unknown group, then another add": [
                new_contact("<categories><op>addTo</op><id>77</id></categories>"), add_contact],
            "add joining the refid of no group in the document": [
                new_contact("<categories><op>addTo</op><refid>REFIDG9</refid></categories>"), add_group],
            "add joining the refid of a group added later": [
                new_contact("<categories><op>addTo</op><refid>REFIDG1</refid></categories>"), add_group],
            "add joining the refid of a contact": [
                add_contact, new_contact("<categories><op>addTo</op><refid>REFIDC2</refid></categories>")],
            "only a refused operation": [
                ("<contacts><op>remove</op><id>999</id></contacts>", True)],
        }
        for name, ops in cases.items():
            with self.subTest(name):
                alone = self._store([xml for xml, refused in ops if not refused])
                mixed = self._store([xml for xml, _ in ops])

                accepted_results = iter(alone["results"])
                expected = []
                for xml, refused in ops:
                    if not refused:
                        expected.append(next(accepted_results))
                        continue
                    element = ET.fromstring(document(xml))[0]
                    op = child_text(element, "op")
                    key = "refid" if op == "add" else "id"
                    keyed = element.find(Q + "old") if element.find(Q + "old") is not None else element
                    expected.append((element.tag[len(Q):], op, key, child_text(keyed, key), "failure"))
                self.assertEqual(mixed["results"], expected)
                self.assertEqual(mixed["diff"], alone["diff"])
                self.assertEqual(mixed["state"], alone["state"])

    def _store(self, operations):
        """Loads the fixture, stores the operations as one document and
        returns what the answer and the state say, with the times of
        changed records left out (the two runs may fall in different
        seconds)."""
        self.emu.admin("POST", "/admin/load", FIXTURE)
        status, body, _ = self.put(document("".join(operations)))
        self.assertEqual(status, 200, body)
        root = ET.fromstring(body)
        results = []
        for child in root.find(Q + "results"):
            op, response = child_text(child, "op"), child_text(child, "response")
            key = "refid" if op == "add" else "id"
            entry = (child.tag[len(Q):], op, key, child_text(child, key), response)
            if op == "add":
                # A stored add carries its new id, a refused one none.
                self.assertEqual(child.find(Q + "id") is None, response == "failure", entry)
                if response == "success":
                    entry += (child_text(child, "id"),)
            results.append(entry)
        diff = root.find(Q + "diff")
        diff = [(child_text(c, "op"), _timeless(_contact_shape(c))) for c in diff]
        state = self.state()
        fixed_times = {r[k] for r in FIXTURE["groups"] + FIXTURE["contacts"] for k in ("created", "updated")}
        for record in state["groups"] + state["contacts"]:
            for k in ("created", "updated"):
                if record[k] not in fixed_times:
                    record[k] = "changed"
        return {"results": results, "diff": diff, "state": state}

    def test_other_content_type_is_refused(self):
        before = self.state()
        status, body, _ = self.put(document("<contacts><op>remove</op><id>100</id></contacts>"),
                                   {"Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual(status, 415, body)
        self.assertEqual(self.state(), before)

    def test_state_survives_a_restart(self):
        from tests.helpers import Emulator
        emu = Emulator("--seed-contacts", "2")
        try:
            emu.admin("POST", "/admin/load", FIXTURE)
            info = emu.info
            emu.proc.send_signal(15)
            self.assertEqual(emu.proc.wait(10), 0)
            again = Emulator(state=emu.state)
            try:
                self.assertEqual(again.admin("GET", "/admin/state")["contacts"], FIXTURE["contacts"])
                for key in ("consumer_key", "consumer_secret", "user_guid", "ca_file"):
                    self.assertEqual(again.info[key], info[key])
            finally:
                again.stop()
        finally:
            emu.stop()


def _timeless(shape):
    return {k: v for k, v in shape.items() if k not in ("created", "updated")}


def _contact_shape(element):
    fields = []
    for f in element.findall(Q + "fields"):
        value = f.find(Q + "value")
        if value is not None and len(value):
            value = tuple((part.tag[len(Q):], part.text or "") for part in value)
        elif value is not None:
            value = value.text or ""
        fields.append((child_text(f, "id"), child_text(f, "type"),
                       tuple(x.text for x in f.findall(Q + "flags")), child_text(f, "title"), value))
    return {"id": child_text(element, "id"), "created": element.get(SVC + "created"),
            "updated": element.get(SVC + "updated"), "fields": fields,
            "categories": [c.find(Q + "id").text for c in element.findall(Q + "categories")]}
