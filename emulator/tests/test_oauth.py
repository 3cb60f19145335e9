"""The login endpoint and the checks on every signed request."""

import re
import ssl
import urllib.parse

from oauthlib.oauth1.rfc5849 import utils as oauth_utils

from tests.helpers import EmulatorTestCase, parse_form


def _tamper_signature(url_query):
    """Changes one character of the signature (after decoding it)."""
    params = urllib.parse.parse_qsl(url_query, keep_blank_values=True)
    out = []
    for name, value in params:
        if name == "oauth_signature":
            first = "B" if value[0] != "B" else "C"
            value = first + value[1:]
        out.append("%s=%s" % (name, oauth_utils.escape(value)))
    return "&".join(out)


class SignatureChecks(EmulatorTestCase):
    def contacts_path(self):
        return "/v1/user/%s/contacts" % self.emu.info["user_guid"]

    def test_request_signed_by_oauthlib_is_accepted(self):
        status, body, _ = self.api("GET", "contacts", "count=max&rev=0&view=sync")
        self.assertEqual(status, 200, body)

    def test_signature_off_by_one_character_is_refused(self):
        url = self.emu.info["api_url"] + self.contacts_path() + "?count=max&rev=0&view=sync"
        signed, _, _ = self.emu.client(self.token, self.secret).sign(url)
        parts = urllib.parse.urlsplit(signed)
        status, body, _ = self.emu.request("api", "GET", parts.path + "?" + _tamper_signature(parts.query))
        self.assertEqual((status, body), (401, b"oauth_problem=signature_invalid"))

    def test_refusals(self):
        """Each broken request gets its own problem word; nothing else about
        the request is wrong."""
        emu = self.emu
        cases = [
            ("unknown consumer key", lambda: emu.signed(
                "api", "GET", self.contacts_path(), "count=max",
                _client(emu, key=_other_first(emu.info["consumer_key"]), token=self.token, secret=self.secret)),
             401, "consumer_key_unknown"),
            ("wrong consumer secret", lambda: emu.signed(
                "api", "GET", self.contacts_path(), "count=max",
                _client(emu, secret_c="0" * 40, token=self.token, secret=self.secret)),
             401, "signature_invalid"),
            ("wrong token secret", lambda: emu.signed(
                "api", "GET", self.contacts_path(), "count=max", emu.client(self.token, self.secret + "x")),
             401, "signature_invalid"),
            ("unknown token", lambda: emu.signed(
                "api", "GET", self.contacts_path(), "count=max", emu.client("A=nothing", self.secret)),
             401, "token_rejected"),
            ("request token on the API", lambda: emu.signed(
                "api", "GET", self.contacts_path(), "count=max", emu.client(*self._request_token())),
             401, "token_rejected"),
            ("signed for another path", lambda: self._signed_elsewhere(), 401, "signature_invalid"),
            ("unsupported signature method", lambda: emu.signed(
                "api", "GET", self.contacts_path(), "count=max",
                _client(emu, token=self.token, secret=self.secret, method="PLAINTEXT")),
             400, "signature_method_rejected"),
        ]
        for name, send, status, problem in cases:
            with self.subTest(name):
                got_status, body, _ = send()
                self.assertEqual(got_status, status, body[:200])
                self.assertEqual(parse_form(body)["oauth_problem"], problem)

    def _request_token(self):
        status, body, _ = self.emu.signed("login", "GET", "/oauth/v2/get_request_token", "",
                                          self.emu.client(callback_uri="oob"))
        self.assertEqual(status, 200, body)
        answer = parse_form(body)
        return (urllib.parse.unquote(answer["oauth_token"]), urllib.parse.unquote(answer["oauth_token_secret"]))

    def _signed_elsewhere(self):
        url = self.emu.info["api_url"] + "/v1/user/%s/categories?count=max" % self.emu.info["user_guid"]
        signed, _, _ = self.emu.client(self.token, self.secret).sign(url)
        query = urllib.parse.urlsplit(signed).query
        return self.emu.request("api", "GET", self.contacts_path() + "?" + query)

    def test_nonce_used_twice_with_the_same_timestamp_is_refused(self):
        url = self.emu.info["api_url"] + self.contacts_path() + "?count=max"
        signed, _, _ = self.emu.client(self.token, self.secret).sign(url)
        target = signed[len(self.emu.info["api_url"]):]
        first, _, _ = self.emu.request("api", "GET", target)
        second, body, _ = self.emu.request("api", "GET", target)
        self.assertEqual((first, second, body), (200, 401, b"oauth_problem=nonce_used"))

    def test_timestamp_window_follows_the_service_clock(self):
        # Ten seconds inside the 300-second window: signing and checking may fall
        # into different seconds on a busy machine.
        for offset, status in ((290, 200), (-290, 200), (400, 401), (-400, 401)):
            with self.subTest(offset=offset):
                self.emu.admin("POST", "/admin/clock", {"offset": offset})
                got, body, _ = self.api("GET", "categories", "count=max")
                self.assertEqual(got, status, body)
                if status == 401:
                    self.assertTrue(body.startswith(b"oauth_problem=timestamp_refused"), body)

    def test_token_of_another_user_path_is_forbidden(self):
        status, _, _ = self.api("GET", "contacts", "count=max", guid="SOMEONEELSE0000000000000000")
        self.assertEqual(status, 403)


def _other_first(text):
    return ("x" if text[0] != "x" else "y") + text[1:]


def _client(emu, key=None, secret_c=None, token=None, secret=None, method="HMAC-SHA1"):
    from oauthlib import oauth1
    return oauth1.Client(key or emu.info["consumer_key"], client_secret=secret_c or emu.info["consumer_secret"],
                         resource_owner_key=token, resource_owner_secret=secret, signature_method=method,
                         signature_type=oauth1.SIGNATURE_TYPE_QUERY)


class TokenLifecycle(EmulatorTestCase):
    emulator_args = ("--seed-contacts", "3", "--seed-groups", "1", "--token-lifetime", "120")

    def request_token(self):
        status, body, _ = self.emu.signed("login", "GET", "/oauth/v2/get_request_token",
                                          "xoauth_lang_pref=en-us", self.emu.client(callback_uri="oob"))
        self.assertEqual(status, 200, body)
        return parse_form(body)

    def get_token(self, token, secret, **kw):
        return self.emu.signed("login", "GET", "/oauth/v2/get_token", "", self.emu.client(token, secret, **kw))

    def renew(self, token, secret, handle):
        return self.emu.signed("login", "GET", "/oauth/v2/get_token",
                               "oauth_session_handle=" + oauth_utils.escape(handle), self.emu.client(token, secret))

    def test_issued_values_are_encoded_as_oauth_encodes_them(self):
        info = self.emu.info
        self.assertRegex(info["consumer_key"], r"^[A-Za-z0-9-]{108}$")
        self.assertRegex(info["consumer_secret"], r"^[0-9a-f]{40}$")
        answer = self.request_token()
        _, _, _, access = self.emu.access_token()
        for key in ("oauth_token", "oauth_token_secret", "oauth_session_handle"):
            raw = access[key]
            with self.subTest(key):
                self.assertTrue("%3D" in raw or "%2F" in raw, raw)
                self.assertEqual(oauth_utils.escape(urllib.parse.unquote(raw)), raw)
        self.assertEqual(access["oauth_expires_in"], "120")
        self.assertEqual(access["xoauth_user_guid"], info["user_guid"])
        url = urllib.parse.unquote(answer["xoauth_request_auth_url"])
        self.assertTrue(url.startswith(info["login_url"] + "/oauth/v2/request_auth?oauth_token="), url)
        self.assertEqual(url.split("oauth_token=", 1)[1], answer["oauth_token"])

    def test_request_approve_access_renewal(self):
        answer = self.request_token()
        token = urllib.parse.unquote(answer["oauth_token"])
        secret = urllib.parse.unquote(answer["oauth_token_secret"])
        # Not approved yet, then a wrong code, then the right one.
        status, body, _ = self.get_token(token, secret, verifier="abc1234")
        self.assertEqual((status, body), (401, b"oauth_problem=permission_unknown"))
        verifier = self.emu.admin("POST", "/admin/approve", {"oauth_token": answer["oauth_token"]})["verifier"]
        self.assertRegex(verifier, r"^[a-z0-9]{4,12}$")
        status, body, _ = self.get_token(token, secret, verifier=verifier + "x")
        self.assertEqual((status, body), (401, b"oauth_problem=verifier_invalid"))
        status, body, _ = self.get_token(token, secret, verifier=verifier)
        self.assertEqual(status, 200, body)
        access = parse_form(body)
        a_token = urllib.parse.unquote(access["oauth_token"])
        a_secret = urllib.parse.unquote(access["oauth_token_secret"])
        handle = urllib.parse.unquote(access["oauth_session_handle"])
        # The request token is spent.
        status, body, _ = self.get_token(token, secret, verifier=verifier)
        self.assertEqual((status, body), (401, b"oauth_problem=token_used"))
        # The access token reads the API until it expires, then renewal.
        guid = self.emu.info["user_guid"]
        path = "/v1/user/%s/categories" % guid
        self.assertEqual(self.emu.signed("api", "GET", path, "count=max",
                                         self.emu.client(a_token, a_secret))[0], 200)
        self.emu.admin("POST", "/admin/clock", {"offset": 121})
        status, body, _ = self.emu.signed("api", "GET", path, "count=max", self.emu.client(a_token, a_secret))
        self.assertEqual((status, body), (401, b"oauth_problem=token_expired"))
        status, body, _ = self.renew(a_token, a_secret, handle)
        self.assertEqual(status, 200, body)
        renewed = parse_form(body)
        self.assertEqual(renewed["oauth_session_handle"], access["oauth_session_handle"])
        self.assertNotEqual(renewed["oauth_token"], access["oauth_token"])
        n_token = urllib.parse.unquote(renewed["oauth_token"])
        n_secret = urllib.parse.unquote(renewed["oauth_token_secret"])
        self.assertEqual(self.emu.signed("api", "GET", path, "count=max",
                                         self.emu.client(n_token, n_secret))[0], 200)
        # The replaced token is gone.
        status, body, _ = self.emu.signed("api", "GET", path, "count=max", self.emu.client(a_token, a_secret))
        self.assertEqual((status, body), (401, b"oauth_problem=token_rejected"))

    def test_renewal_refusals(self):
        token, secret, handle, _ = self.emu.access_token()
        status, body, _ = self.renew(token, secret, handle + "x")
        self.assertEqual((status, body), (401, b"oauth_problem=token_rejected"))
        self.emu.admin("POST", "/admin/expire-tokens")
        status, body, _ = self.renew(token, secret, handle)
        self.assertEqual(status, 200, body)  # an expired token is renewed
        renewed = parse_form(body)
        self.emu.admin("POST", "/admin/revoke-tokens")
        status, body, _ = self.renew(urllib.parse.unquote(renewed["oauth_token"]),
                                     urllib.parse.unquote(renewed["oauth_token_secret"]), handle)
        self.assertEqual((status, body), (401, b"oauth_problem=token_revoked"))

    def test_flow_with_plain_curl(self):
        import shutil
        import subprocess
        curl = shutil.which("curl")
        if curl is None:
            self.skipTest("no curl")

        def fetch(client, path, query=""):
            url = self.emu.info["login_url"] + path + ("?" + query if query else "")
            signed, _, _ = client.sign(url)
            out = subprocess.run([curl, "-sS", "--cacert", self.emu.info["ca_file"], "-w", "\n%{http_code}", signed],
                                 capture_output=True, timeout=20, check=True).stdout
            body, _, status = out.rpartition(b"\n")
            return int(status), body

        status, body = fetch(self.emu.client(callback_uri="oob"), "/oauth/v2/get_request_token",
                             "xoauth_lang_pref=en-us")
        self.assertEqual(status, 200, body)
        answer = parse_form(body)
        token = urllib.parse.unquote(answer["oauth_token"])
        secret = urllib.parse.unquote(answer["oauth_token_secret"])
        verifier = self.emu.admin("POST", "/admin/approve", {})["verifier"]
        status, body = fetch(self.emu.client(token, secret, verifier=verifier), "/oauth/v2/get_token")
        self.assertEqual(status, 200, body)
        access = parse_form(body)
        status, body = fetch(self.emu.client(urllib.parse.unquote(access["oauth_token"]),
                                             urllib.parse.unquote(access["oauth_token_secret"])),
                             "/oauth/v2/get_token", "oauth_session_handle=" + access["oauth_session_handle"])
        self.assertEqual(status, 200, body)

    def test_user_guid_with_reserved_characters(self):
        original = self.emu.admin("GET", "/admin/state")
        try:
            self.emu.admin("POST", "/admin/load", dict(original, user_guid="AB=C+D"))
            token, secret, _, access = self.emu.access_token()
            self.assertEqual(access["xoauth_user_guid"], "AB%3DC%2BD")
            # The client puts the GUID into the path as it received it.
            path = "/v1/user/AB%3DC%2BD/categories"
            status, body, _ = self.emu.signed("api", "GET", path, "count=max", self.emu.client(token, secret))
            self.assertEqual(status, 200, body)
        finally:
            self.emu.admin("POST", "/admin/load", original)

    def test_authorization_page_shows_the_code_after_allow(self):
        answer = self.request_token()
        url = urllib.parse.unquote(answer["xoauth_request_auth_url"])
        target = url[len(self.emu.info["login_url"]):]
        status, page, _ = self.emu.request("login", "GET", target)
        self.assertEqual(status, 200)
        self.assertIn(b"Pellucard", page)
        self.assertIn(b'id="allow"', page)
        hidden = re.search(rb'name="oauth_token" value="([^"]*)"', page).group(1).decode()
        form = urllib.parse.urlencode({"oauth_token": hidden.replace("&amp;", "&"), "action": "allow"})
        status, page, _ = self.emu.request("login", "POST", "/oauth/v2/request_auth", form.encode(),
                                           {"Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual(status, 200)
        code = re.search(rb'<code id="verifier">([a-z0-9]+)</code>', page).group(1).decode()
        token = urllib.parse.unquote(answer["oauth_token"])
        status, body, _ = self.get_token(token, urllib.parse.unquote(answer["oauth_token_secret"]), verifier=code)
        self.assertEqual(status, 200, body)

    def test_authorization_page_escapes_what_it_is_given(self):
        status, page, _ = self.emu.request("login", "GET", "/oauth/v2/request_auth?oauth_token=%3Cscript%3E")
        self.assertEqual(status, 400)
        self.assertNotIn(b"<script>", page)

    def test_login_certificate_is_trusted_through_the_ca_file_only(self):
        import http.client
        plain = ssl.create_default_context()
        conn = http.client.HTTPSConnection("127.0.0.1", self.emu.login_port, timeout=5, context=plain)
        with self.assertRaises(ssl.SSLCertVerificationError):
            conn.request("GET", "/oauth/v2/get_request_token")
        conn.close()
        status, _, _ = self.emu.request("login", "GET", "/nothing")
        self.assertEqual(status, 404)


class PrintedVerifier(EmulatorTestCase):
    emulator_args = ("--seed-contacts", "1", "--seed-groups", "1", "--print-verifier")

    def test_printed_code_is_accepted_without_approval(self):
        status, body, _ = self.emu.signed("login", "GET", "/oauth/v2/get_request_token", "",
                                          self.emu.client(callback_uri="oob"))
        self.assertEqual(status, 200, body)
        answer = parse_form(body)
        codes = re.findall(r"verifier code for the new authorization request: ([a-z0-9]+)",
                           self.emu.stderr_text())
        self.assertTrue(codes)
        status, body, _ = self.emu.signed(
            "login", "GET", "/oauth/v2/get_token", "",
            self.emu.client(urllib.parse.unquote(answer["oauth_token"]),
                            urllib.parse.unquote(answer["oauth_token_secret"]), verifier=codes[-1]))
        self.assertEqual(status, 200, body)
        self.assertNotIn(self.emu.info["consumer_secret"], self.emu.stderr_text())
