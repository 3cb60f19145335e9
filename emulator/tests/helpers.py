"""Starts the service as a subprocess and talks to it: signed requests made
with oauthlib's own client, admin calls, raw sockets."""

import http.client
import json
import os
import signal
import socket
import ssl
import subprocess
import tempfile
import time
import unittest
import urllib.parse

from oauthlib import oauth1

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(os.path.dirname(HERE), "pellucard-emulator")
PYTHON = "/usr/bin/python3"


class Emulator:
    def __init__(self, *args, state=None, quiet=True):
        self._tmp = None
        if state is None:
            self._tmp = tempfile.TemporaryDirectory(prefix="emulator-test-")
            state = self._tmp.name
        self.state = state
        self.stderr = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([PYTHON, SCRIPT, "--state", state, *(["--quiet"] if quiet else []), *args],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self.stderr)
        line = self.proc.stdout.readline()
        if not line:
            self.proc.wait(10)
            self.stderr.seek(0)
            raise RuntimeError("the emulator did not start: " + self.stderr.read().decode(errors="replace"))
        self.info = json.loads(line)
        self.login_port = int(self.info["login_host"].rsplit(":", 1)[1])
        self.api_port = int(self.info["api_host"].rsplit(":", 1)[1])
        self.admin_port = int(self.info["admin_url"].rsplit(":", 1)[1])
        self.tls = ssl.create_default_context(cafile=self.info["ca_file"])

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        self.stderr.close()
        if self._tmp is not None:
            self._tmp.cleanup()

    def stderr_text(self):
        self.stderr.seek(0)
        return self.stderr.read().decode("utf-8", "replace")

    # ---- plain HTTP ----------------------------------------------------------------

    def connection(self, endpoint, timeout=10):
        if endpoint == "login":
            return http.client.HTTPSConnection("127.0.0.1", self.login_port, timeout=timeout, context=self.tls)
        port = self.api_port if endpoint == "api" else self.admin_port
        return http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)

    def request(self, endpoint, method, target, body=None, headers=None, timeout=10):
        conn = self.connection(endpoint, timeout)
        try:
            conn.request(method, target, body=body, headers=headers or {})
            resp = conn.getresponse()
            return resp.status, resp.read(), resp
        finally:
            conn.close()

    def admin(self, method, path, payload=None):
        body = None if payload is None else json.dumps(payload).encode()
        status, data, _ = self.request("admin", method, path, body,
                                       {"Content-Type": "application/json"} if body else None)
        if status != 200:
            raise AssertionError("admin %s %s: %d %s" % (method, path, status, data))
        return json.loads(data)

    # ---- OAuth ---------------------------------------------------------------------

    def client(self, token=None, token_secret=None, **kw):
        return oauth1.Client(self.info["consumer_key"], client_secret=self.info["consumer_secret"],
                             resource_owner_key=token, resource_owner_secret=token_secret,
                             signature_type=oauth1.SIGNATURE_TYPE_QUERY, **kw)

    def signed(self, endpoint, method, path, query="", client=None, body=None, headers=None):
        """Signs with oauthlib and sends; returns (status, body, response)."""
        base = self.info["login_url"] if endpoint == "login" else self.info["api_url"]
        url = base + path + ("?" + query if query else "")
        client = client or self.client()
        signed_url, _, _ = client.sign(url, http_method=method)
        parts = urllib.parse.urlsplit(signed_url)
        return self.request(endpoint, method, parts.path + "?" + parts.query, body, headers)

    def access_token(self):
        """Runs request token, approval and access token; returns the
        decoded token, secret, session handle and the raw answer."""
        status, body, _ = self.signed("login", "GET", "/oauth/v2/get_request_token",
                                      "xoauth_lang_pref=en-us", self.client(callback_uri="oob"))
        assert status == 200, body
        answer = parse_form(body)
        token = urllib.parse.unquote(answer["oauth_token"])
        secret = urllib.parse.unquote(answer["oauth_token_secret"])
        verifier = self.admin("POST", "/admin/approve", {})["verifier"]
        status, body, _ = self.signed("login", "GET", "/oauth/v2/get_token", "",
                                      self.client(token, secret, verifier=verifier))
        assert status == 200, body
        answer = parse_form(body)
        return (urllib.parse.unquote(answer["oauth_token"]), urllib.parse.unquote(answer["oauth_token_secret"]),
                urllib.parse.unquote(answer["oauth_session_handle"]), answer)

    def raw(self, port, data, read=True, timeout=5):
        """Sends bytes on a fresh connection and returns what comes back."""
        with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
            out = b""
            try:
                s.sendall(data)
                if not read:
                    return b""
                s.shutdown(socket.SHUT_WR)
                while True:
                    chunk = s.recv(65536)
                    if not chunk:
                        break
                    out += chunk
            except (socket.timeout, OSError):
                pass  # the service may drop a broken connection at any point
            return out


def parse_form(body):
    """Splits a token answer without decoding its values."""
    out = {}
    for entry in body.decode("ascii").split("&"):
        name, _, value = entry.partition("=")
        out.setdefault(name, value)
    return out


class EmulatorTestCase(unittest.TestCase):
    """One emulator for the whole class; faults, requests and data are
    reset before every test."""

    emulator_args = ("--seed-contacts", "12", "--seed-groups", "4")

    @classmethod
    def setUpClass(cls):
        cls.emu = Emulator(*cls.emulator_args)
        try:
            token, secret, handle, _ = cls.emu.access_token()
        except Exception:
            cls.emu.stop()
            raise
        cls.token, cls.secret, cls.handle = token, secret, handle

    @classmethod
    def tearDownClass(cls):
        cls.emu.stop()

    def setUp(self):
        self.emu.admin("POST", "/admin/clear-faults")
        self.emu.admin("POST", "/admin/clear-requests")
        self.emu.admin("POST", "/admin/clock", {"offset": 0})

    def api(self, method, collection, query="", body=None, headers=None, guid=None):
        guid = guid or self.emu.info["user_guid"]
        return self.emu.signed("api", method, "/v1/user/%s/%s" % (guid, collection), query,
                               self.emu.client(self.token, self.secret), body, headers)

    def put(self, document, headers=None):
        if isinstance(document, str):
            document = document.encode("utf-8")
        return self.api("PUT", "contacts", body=document,
                        headers=headers or {"Content-Type": "application/xml"})


def wait_until(predicate, timeout=5.0):
    end = time.time() + timeout
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()
