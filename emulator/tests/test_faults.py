"""Injected faults, one kind at a time, and the request log."""

import http.client
import json
import socket
import time
import urllib.parse
import xml.etree.ElementTree as ET

from tests.helpers import EmulatorTestCase
from tests.test_upload import FIXTURE, NAME_ZOE, Q, document


class Faults(EmulatorTestCase):
    def setUp(self):
        super().setUp()
        self.emu.admin("POST", "/admin/load", FIXTURE)
        self.path = "/v1/user/%s/contacts" % self.emu.info["user_guid"]

    def fault(self, **desc):
        desc.setdefault("path", self.path)
        self.emu.admin("POST", "/admin/fault", desc)

    def signed_target(self, query="count=max&rev=0&view=sync"):
        url = self.emu.info["api_url"] + self.path + "?" + query
        signed, _, _ = self.emu.client(self.token, self.secret).sign(url)
        return signed[len(self.emu.info["api_url"]):]

    def test_status(self):
        for status in (204, 302, 304, 401, 403, 404, 500):
            with self.subTest(status=status):
                self.fault(kind="status", status=status)
                got, body, resp = self.api("GET", "contacts", "count=max&rev=0&view=sync")
                self.assertEqual(got, status)
                self.assertIsNone(resp.getheader("Location"))
                if status in (204, 304):
                    self.assertEqual(body, b"")
                # The fault is used up: the next request is answered normally.
                self.assertEqual(self.api("GET", "contacts", "count=max&rev=0&view=sync")[0], 200)

    def test_count_method_and_path_select_the_requests(self):
        self.fault(kind="status", status=500, count=2, method="GET")
        self.fault(path="/v1/user/%s/categories" % self.emu.info["user_guid"], kind="status", status=403)
        self.assertEqual(self.put(document(""))[0], 200)  # a PUT is not a GET
        self.assertEqual(self.api("GET", "contacts", "count=max")[0], 500)
        self.assertEqual(self.api("GET", "contacts", "count=max")[0], 500)
        self.assertEqual(self.api("GET", "contacts", "count=max")[0], 200)
        self.assertEqual(self.api("GET", "categories", "count=max")[0], 403)
        self.assertEqual(self.api("GET", "categories", "count=max")[0], 200)

    def test_login_endpoint_faults(self):
        self.fault(path="/oauth/v2/get_request_token", kind="status", status=500)
        status, _, _ = self.emu.signed("login", "GET", "/oauth/v2/get_request_token", "",
                                       self.emu.client(callback_uri="oob"))
        self.assertEqual(status, 500)

    def test_redirect_to_itself_then_answered(self):
        target = self.signed_target()
        self.fault(kind="redirect", count=2)
        status, _, resp = self.emu.request("api", "GET", target)
        self.assertEqual(status, 302)
        location = resp.getheader("Location")
        self.assertEqual(location, self.emu.info["api_url"] + target)
        # Following it sends the same signed request again: a second redirect,
        # then the real answer (a redirected request does not use up its nonce).
        again = urllib.parse.urlsplit(location)
        status, _, _ = self.emu.request("api", "GET", again.path + "?" + again.query)
        self.assertEqual(status, 302)
        status, body, _ = self.emu.request("api", "GET", again.path + "?" + again.query)
        self.assertEqual(status, 200, body)

    def test_redirect_elsewhere(self):
        self.fault(kind="redirect", status=301, location="http://127.0.0.1:1/elsewhere")
        status, _, resp = self.api("GET", "contacts", "count=max")
        self.assertEqual((status, resp.getheader("Location")), (301, "http://127.0.0.1:1/elsewhere"))

    def test_delay(self):
        self.fault(kind="delay", seconds=1.0)
        start = time.monotonic()
        status, _, _ = self.api("GET", "contacts", "count=max")
        self.assertEqual(status, 200)
        self.assertGreaterEqual(time.monotonic() - start, 1.0)
        # A client that waits less than the delay times out.
        self.fault(kind="delay", seconds=1.5)
        conn = http.client.HTTPConnection("127.0.0.1", self.emu.api_port, timeout=0.3)
        conn.request("GET", self.signed_target("count=max"))
        with self.assertRaises(socket.timeout):
            conn.getresponse()
        conn.close()

    def test_close_in_the_middle_of_the_body(self):
        self.fault(kind="close")
        conn = http.client.HTTPConnection("127.0.0.1", self.emu.api_port, timeout=5)
        conn.request("GET", self.signed_target())
        resp = conn.getresponse()
        self.assertEqual(resp.status, 200)
        length = int(resp.getheader("Content-Length"))
        with self.assertRaises(http.client.IncompleteRead) as caught:
            resp.read()
        self.assertEqual(len(caught.exception.partial), length // 2)
        conn.close()

    def test_malformed(self):
        self.fault(kind="malformed")
        status, body, resp = self.api("GET", "contacts", "count=max")
        self.assertEqual(status, 200)
        self.assertTrue(resp.getheader("Content-Type").startswith("application/xml"))
        with self.assertRaises(ET.ParseError):
            ET.fromstring(body)

    def test_no_diff_applies_the_upload(self):
        self.fault(kind="no_diff", method="")
        self.assertEqual(self.api("GET", "contacts", "count=max")[0], 200)  # waits for a PUT
        status, body, _ = self.put(document(
            "<contacts><op>update</op><id>101</id>" + NAME_ZOE + "</contacts>"))
        self.assertEqual(status, 200, body)
        root = ET.fromstring(body)
        self.assertIsNone(root.find(Q + "diff"))
        self.assertEqual(root.find(Q + "results/" + Q + "contacts/" + Q + "response").text, "success")
        state = self.emu.admin("GET", "/admin/state")
        self.assertEqual(state["revision"], 8)
        self.assertEqual(len(state["contacts"][1]["fields"]), 2)

    def test_failure_applies_nothing(self):
        before = self.emu.admin("GET", "/admin/state")
        self.fault(kind="failure")
        status, body, _ = self.put(document(
            "<categories><op>add</op><refid>REFIDG</refid><name>G</name></categories>"
            "<contacts><op>remove</op><id>101</id></contacts>"))
        self.assertEqual(status, 200, body)
        results = ET.fromstring(body).find(Q + "results")
        self.assertEqual([(r.find(Q + "response").text, r.find(Q + "id") is None) for r in results],
                         [("failure", True), ("failure", False)])
        self.assertEqual(self.emu.admin("GET", "/admin/state"), before)

    def test_bad_fault_descriptions_are_refused(self):
        for desc in ({"path": "x", "kind": "status", "status": 500}, {"path": "/", "kind": "explode"},
                     {"path": "/", "kind": "status"}, {"path": "/", "kind": "status", "status": 100},
                     {"path": "/", "kind": "delay", "seconds": -1}, {"path": "/", "kind": "close", "count": 0}):
            with self.subTest(desc=desc):
                status, body, _ = self.emu.request("admin", "POST", "/admin/fault", json.dumps(desc).encode())
                self.assertEqual(status, 400, body)

    def test_request_log(self):
        self.fault(kind="status", status=500)
        self.api("GET", "contacts", "count=max")
        self.api("GET", "categories", "count=max")
        log = self.emu.admin("GET", "/admin/requests")
        self.assertEqual([(e["endpoint"], e["method"], e["path"], e["status"]) for e in log],
                         [("api", "GET", self.path, 500),
                          ("api", "GET", "/v1/user/%s/categories" % self.emu.info["user_guid"], 200)])
        self.assertTrue(log[1]["query"].startswith("count=max&oauth_"), log[1]["query"])
        self.emu.admin("POST", "/admin/clear-requests")
        self.assertEqual(self.emu.admin("GET", "/admin/requests"), [])
