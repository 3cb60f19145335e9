"""Hostile and broken input: the service answers or drops the connection,
and keeps serving afterwards."""

import http.client
import os
import random
import socket
import ssl
import time

from tests.helpers import Emulator, EmulatorTestCase
from tests.test_upload import FIXTURE, document


class Robustness(EmulatorTestCase):
    emulator_args = ("--seed-contacts", "5", "--seed-groups", "2", "--socket-timeout", "3")

    def setUp(self):
        super().setUp()
        self.emu.admin("POST", "/admin/load", FIXTURE)

    def assert_still_serving(self):
        status, body, _ = self.api("GET", "contacts", "count=max&rev=0&view=sync")
        self.assertEqual(status, 200, body)
        status, _, _ = self.emu.request("login", "GET", "/nothing")
        self.assertEqual(status, 404)

    def put_head(self, length, extra=b""):
        target = self.emu.info["api_url"] + "/v1/user/%s/contacts" % self.emu.info["user_guid"]
        signed, _, _ = self.emu.client(self.token, self.secret).sign(target, http_method="PUT")
        path = signed[len(self.emu.info["api_url"]):]
        return (b"PUT " + path.encode() + b" HTTP/1.1\r\nHost: " + self.emu.info["api_host"].encode() + b"\r\nContent-Type: application/xml\r\n"
                + b"Content-Length: " + str(length).encode() + b"\r\n" + extra + b"\r\n")

    def test_garbage_and_broken_requests(self):
        # An answer, or a dropped connection where the service stops reading
        # in the middle of what was sent (the rest then resets the connection).
        rng = random.Random(7)
        cases = [
            ("random bytes", os.urandom(4096), (b"", b"HTTP/1.1 400", b"HTTP/1.0 400")),
            ("random printable line", bytes(rng.randrange(32, 127) for _ in range(300)) + b"\r\n\r\n",
             (b"HTTP/1.1 400", b"HTTP/1.0 400", b"")),
            ("huge header", b"GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + b"a" * 200000 + b"\r\n\r\n",
             (b"HTTP/1.1 431", b"")),
            ("too many headers", b"GET / HTTP/1.1\r\n" + b"".join(b"X-%d: 1\r\n" % i for i in range(300))
             + b"\r\n", (b"HTTP/1.1 431", b"")),
            ("body over the limit", self.put_head(1 << 40), (b"HTTP/1.1 413",)),
            ("two lengths", self.put_head(5, b"Content-Length: 6\r\n") + b"hello", (b"HTTP/1.1 400",)),
            ("binary body", self.put_head(2048) + os.urandom(2048), (b"HTTP/1.1 400",)),
        ]
        before = self.emu.admin("GET", "/admin/state")
        for name, data, starts in cases:
            with self.subTest(name):
                answer = self.emu.raw(self.emu.api_port, data)
                self.assertTrue(any(answer.startswith(s) for s in starts), answer[:80])
                self.assert_still_serving()
        self.assertEqual(self.emu.admin("GET", "/admin/state"), before)

    def test_truncated_put_body_stores_nothing(self):
        before = self.emu.admin("GET", "/admin/state")
        body = document("<contacts><op>remove</op><id>100</id></contacts>").encode()
        self.emu.raw(self.emu.api_port, self.put_head(len(body)) + body[: len(body) // 2])
        self.assertEqual(self.emu.admin("GET", "/admin/state"), before)
        self.assert_still_serving()

    def test_chunked_put_is_read(self):
        body = document("<contacts><op>remove</op><id>101</id></contacts>").encode()
        head = self.put_head(0).replace(b"Content-Length: 0\r\n", b"Transfer-Encoding: chunked\r\n")
        chunks = b"".join(b"%x\r\n%s\r\n" % (len(body[i:i + 40]), body[i:i + 40]) for i in range(0, len(body), 40))
        answer = self.emu.raw(self.emu.api_port, head + chunks + b"0\r\n\r\n")
        self.assertTrue(answer.startswith(b"HTTP/1.1 200"), answer[:200])
        self.assertEqual([c["id"] for c in self.emu.admin("GET", "/admin/state")["contacts"]], ["100"])

    def test_garbage_on_the_tls_port(self):
        for data in (os.urandom(3000), b"GET / HTTP/1.1\r\nHost: x\r\n\r\n"):
            self.emu.raw(self.emu.login_port, data)
            self.assert_still_serving()

    def test_slow_clients_do_not_block_others(self):
        slow = []
        try:
            for port in (self.emu.api_port, self.emu.login_port, self.emu.api_port):
                s = socket.create_connection(("127.0.0.1", port), timeout=5)
                s.sendall(b"GET /v1/user/")  # and then nothing
                slow.append(s)
            start = time.monotonic()
            self.assert_still_serving()
            self.assertLess(time.monotonic() - start, 2.5)
            # The silent connections are closed after the socket time-out.
            slow[0].settimeout(6)
            self.assertIn(slow[0].recv(100), (b"",))
        finally:
            for s in slow:
                s.close()


class Lifecycle(EmulatorTestCase):
    emulator_args = ("--seed-contacts", "2", "--seed-groups", "1")

    def test_sigterm_stops_promptly_with_open_connections(self):
        emu = Emulator("--seed-contacts", "1")
        try:
            idle = socket.create_connection(("127.0.0.1", emu.api_port), timeout=5)
            start = time.monotonic()
            emu.proc.send_signal(15)
            self.assertEqual(emu.proc.wait(10), 0)
            self.assertLess(time.monotonic() - start, 5)
            idle.close()
        finally:
            emu.stop()

    def test_logs_hold_no_secrets(self):
        emu = Emulator("--seed-contacts", "1", quiet=False)
        try:
            token, secret, handle, raw = emu.access_token()
            path = "/v1/user/%s/contacts" % emu.info["user_guid"]
            self.assertEqual(emu.signed("api", "GET", path, "count=max", emu.client(token, secret))[0], 200)
            self.assertEqual(emu.signed("api", "GET", path, "count=max", emu.client(token, "x"))[0], 401)
            log = emu.stderr_text()
            self.assertIn(path, log)  # it does log requests
            for value in (emu.info["consumer_secret"], secret, raw["oauth_token_secret"], handle,
                          raw["oauth_session_handle"]):
                self.assertNotIn(value, log)
        finally:
            emu.stop()

    def test_certificate_for_another_host_name_is_refused(self):
        emu = Emulator("--seed-contacts", "1", "--cert-host", "login.example.test")
        try:
            refusing = http.client.HTTPSConnection("127.0.0.1", emu.login_port, timeout=5, context=emu.tls)
            with self.assertRaises(ssl.SSLCertVerificationError):
                refusing.request("GET", "/")
            refusing.close()
            # The same certificate is good for the name it was issued for.
            with socket.create_connection(("127.0.0.1", emu.login_port), timeout=5) as raw:
                with emu.tls.wrap_socket(raw, server_hostname="login.example.test") as tls:
                    self.assertIsNotNone(tls.getpeercert())
        finally:
            emu.stop()
