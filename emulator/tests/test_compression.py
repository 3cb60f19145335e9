"""Compressed answers: gzip when the request accepts it, the coding in the
request log, compression turned off, and the damaged and oversized codings
of the faults."""

import gzip
import json
import zlib

from tests.helpers import EmulatorTestCase

LIST_QUERY = "count=max&rev=0&view=sync"


class Compression(EmulatorTestCase):
    def tearDown(self):
        self.emu.admin("POST", "/admin/compression", {"enabled": True})

    def contacts(self, accept):
        headers = {} if accept is None else {"Accept-Encoding": accept}
        return self.api("GET", "contacts", LIST_QUERY, headers=headers)

    def logged_encodings(self):
        return [e["encoding"] for e in self.emu.admin("GET", "/admin/requests")]

    def test_accept_encoding_decides_the_coding(self):
        _, plain, _ = self.contacts(None)
        cases = [
            (None, None),
            ("gzip", "gzip"),
            ("deflate, gzip, br, zstd", "gzip"),
            ("x-gzip", "gzip"),
            ("*", "gzip"),
            ("GZIP;q=0.5", "gzip"),
            ("gzip;q=0", None),
            ("*, gzip;q=0", None),
            ("*;q=0", None),
            ("identity", None),
            ("br, zstd", None),
        ]
        for accept, expected in cases:
            with self.subTest(accept=accept):
                self.emu.admin("POST", "/admin/clear-requests")
                status, body, resp = self.contacts(accept)
                self.assertEqual(status, 200)
                self.assertEqual(resp.getheader("Content-Encoding"), expected)
                self.assertEqual(resp.getheader("Vary"), "Accept-Encoding")
                self.assertEqual(int(resp.getheader("Content-Length")), len(body))
                if expected == "gzip":
                    self.assertLess(len(body), len(plain) / 3)
                    body = gzip.decompress(body)
                self.assertEqual(body, plain)
                self.assertEqual(self.logged_encodings(), [expected or "identity"])

    def test_short_answers_and_answers_without_body_go_as_they_are(self):
        # A refusal of a few bytes, and a status without body.
        status, body, resp = self.api("GET", "contacts", LIST_QUERY, headers={"Accept-Encoding": "gzip"},
                                      guid="SOMEONEELSE")
        self.assertEqual((status, resp.getheader("Content-Encoding")), (403, None), body)
        self.emu.admin("POST", "/admin/fault", {"path": "/v1/", "kind": "status", "status": 304})
        status, _, resp = self.contacts("gzip")
        self.assertEqual((status, resp.getheader("Content-Encoding")), (304, None))
        self.assertEqual(self.logged_encodings(), ["identity", None])

    def test_compression_off_and_back_on_with_reset(self):
        self.emu.admin("POST", "/admin/compression", {"enabled": False})
        self.assertIsNone(self.contacts("gzip")[2].getheader("Content-Encoding"))
        self.emu.admin("POST", "/admin/reset")
        self.assertEqual(self.contacts("gzip")[2].getheader("Content-Encoding"), "gzip")
        for payload in ({}, {"enabled": "no"}, {"enabled": 0}):
            with self.subTest(payload=payload):
                status, _, _ = self.emu.request("admin", "POST", "/admin/compression",
                                                json.dumps(payload).encode())
                self.assertEqual(status, 400)

    def test_damaged_gzip_does_not_decode(self):
        _, plain, _ = self.contacts(None)
        for part in ("check", "data"):
            with self.subTest(part=part):
                # Sent gzip-coded even to a request that did not ask for it.
                self.emu.admin("POST", "/admin/fault", {"path": "/v1/", "kind": "bad_gzip", "part": part})
                status, body, resp = self.contacts(None)
                self.assertEqual((status, resp.getheader("Content-Encoding")), (200, "gzip"))
                with self.assertRaises((OSError, EOFError, zlib.error)):
                    gzip.decompress(body)
                # Only the coding is damaged: the length matches the undamaged one.
                self.assertEqual(len(body), len(gzip.compress(plain, 6, mtime=0)))

    def test_gzip_bomb(self):
        self.emu.admin("POST", "/admin/fault", {"path": "/v1/", "kind": "gzip_bomb", "megabytes": 8})
        status, body, resp = self.contacts("gzip")
        self.assertEqual((status, resp.getheader("Content-Encoding")), (200, "gzip"))
        self.assertLess(len(body), 64 * 1024)
        self.assertEqual(gzip.decompress(body), bytes(8 << 20))
        self.assertEqual(self.emu.admin("GET", "/admin/requests")[0]["fault"], "gzip_bomb")
        for megabytes in (0, 2000, "5", True):
            with self.subTest(megabytes=megabytes):
                status, _, _ = self.emu.request(
                    "admin", "POST", "/admin/fault",
                    json.dumps({"path": "/", "kind": "gzip_bomb", "megabytes": megabytes}).encode())
                self.assertEqual(status, 400)
