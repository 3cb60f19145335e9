"""OAuth 1.0 (HMAC-SHA1, all parameters in the query string): the consumer,
request tokens, access tokens, session handles, nonces, and the check of
every signed request with oauthlib's own signature code."""

import base64
import json
import os
import secrets
import string
import threading
import time

from oauthlib.oauth1.rfc5849 import signature as oauth_signature
from oauthlib.oauth1.rfc5849 import utils as oauth_utils

from . import files

TIMESTAMP_WINDOW = 300
REQUEST_TOKEN_LIFETIME = 3600
SESSION_LIFETIME = 30 * 24 * 3600


class Clock:
    """The service's idea of now: the real time plus an offset that the
    admin interface can set."""

    def __init__(self):
        self.offset = 0.0

    def now(self):
        return time.time() + self.offset

    def iso_now(self):
        return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(self.now()))


class OAuthRefusal(Exception):
    """A request that the login or API endpoint refuses; status and problem
    word go into the answer."""

    def __init__(self, status, problem, extra=""):
        super().__init__(problem)
        self.status = status
        self.problem = problem
        self.extra = extra

    def body(self):
        return ("oauth_problem=%s%s" % (self.problem, self.extra)).encode("ascii")


def encode(value):
    """Percent-encoding of issued values exactly as the signature code does it."""
    return oauth_utils.escape(value)


def _random_b64(nbytes, need="/"):
    """Base64 text of random bytes that holds every character of `need`
    (a byte count that is not a multiple of 3 gives "=" padding)."""
    if "=" in need and nbytes % 3 == 0:
        raise ValueError("no padding for %d bytes" % nbytes)
    while True:
        text = base64.b64encode(secrets.token_bytes(nbytes)).decode("ascii")
        if all(ch in text for ch in need):
            return text


def make_consumer_key():
    alphabet = string.ascii_letters + string.digits
    while True:
        chars = [secrets.choice(alphabet + "-") for _ in range(106)]
        key = secrets.choice(alphabet) + "".join(chars) + secrets.choice(alphabet)
        if "-" in key:
            return key


def make_consumer_secret():
    return secrets.token_hex(20)


def make_verifier():
    alphabet = string.ascii_lowercase + string.digits
    return "".join(secrets.choice(alphabet) for _ in range(7))


class TokenStore:
    """Issued tokens and session handles; access tokens and sessions are kept
    in tokens.json (owner-only) so that a restarted service still knows them."""

    def __init__(self, path, clock, consumer_key, consumer_secret, token_lifetime):
        self.path = path
        self.clock = clock
        self.consumer_key = consumer_key
        self.consumer_secret = consumer_secret
        self.token_lifetime = token_lifetime
        self.lock = threading.RLock()
        self.request_tokens = {}
        self.access_tokens = {}
        self.sessions = {}
        self.nonces = {}
        self.latest_request_token = None
        self._next_prune = 0
        self._load()

    # ---- persistence -------------------------------------------------------

    def _load(self):
        try:
            with open(self.path, "r", encoding="utf-8") as f:
                data = json.load(f)
            self.access_tokens = dict(data.get("access_tokens", {}))
            self.sessions = dict(data.get("sessions", {}))
        except (FileNotFoundError, ValueError, AttributeError):
            self.access_tokens = {}
            self.sessions = {}

    def _save(self):
        data = {"access_tokens": self.access_tokens, "sessions": self.sessions}
        files.write_private_json(self.path, data)

    # ---- admin -------------------------------------------------------------

    def approve(self, token=None):
        with self.lock:
            if token is None:
                token = self.latest_request_token
                if token is None:
                    raise KeyError("no request token has been issued")
            entry = self._find_request_token(token)
            if entry is None:
                raise KeyError("unknown request token")
            if entry["used"] or entry["revoked"] or entry["expires"] < self.clock.now():
                raise KeyError("the request token is no longer valid")
            entry["approved"] = True
            return entry["verifier"]

    def _find_request_token(self, token):
        entry = self.request_tokens.get(token)
        if entry is None:
            try:
                entry = self.request_tokens.get(oauth_utils.unescape(token))
            except Exception:
                entry = None
        return entry

    def request_token_for_page(self, token):
        with self.lock:
            entry = self.request_tokens.get(token)
            if entry is None or entry["used"] or entry["revoked"] or entry["expires"] < self.clock.now():
                return None
            return entry

    def expire_all(self):
        with self.lock:
            past = self.clock.now() - 1
            for entry in self.request_tokens.values():
                entry["expires"] = min(entry["expires"], past)
            for entry in self.access_tokens.values():
                entry["expires"] = min(entry["expires"], past)
            self._save()

    def revoke_all(self):
        with self.lock:
            for table in (self.request_tokens, self.access_tokens, self.sessions):
                for entry in table.values():
                    entry["revoked"] = True
            self._save()

    # ---- issuing -----------------------------------------------------------

    def issue_request_token(self, auth_base):
        with self.lock:
            token = "R=" + _random_b64(36, "/")
            secret = _random_b64(20, "/=")
            now = self.clock.now()
            self.request_tokens[token] = {
                "secret": secret, "issued": now, "expires": now + REQUEST_TOKEN_LIFETIME,
                "verifier": make_verifier(), "approved": False, "used": False, "revoked": False,
            }
            self.latest_request_token = token
            auth_url = "%s?oauth_token=%s" % (auth_base, encode(token))
            return [("oauth_token", token), ("oauth_token_secret", secret),
                    ("oauth_expires_in", str(REQUEST_TOKEN_LIFETIME)),
                    ("xoauth_request_auth_url", auth_url), ("oauth_callback_confirmed", "true")]

    def _issue_access_token(self, session_handle, user_guid):
        token = "A=" + _random_b64(60, "/+")
        secret = _random_b64(20, "/=")
        now = self.clock.now()
        self.access_tokens[token] = {"secret": secret, "issued": now,
                                     "expires": now + self.token_lifetime,
                                     "session": session_handle, "revoked": False}
        self.sessions[session_handle]["token"] = token
        self._save()
        return [("oauth_token", token), ("oauth_token_secret", secret),
                ("oauth_expires_in", str(self.token_lifetime)),
                ("oauth_session_handle", session_handle),
                ("oauth_authorization_expires_in", str(SESSION_LIFETIME)),
                ("xoauth_user_guid", user_guid)]

    def exchange_request_token(self, token, verifier, user_guid):
        with self.lock:
            entry = self.request_tokens[token]
            if not entry["approved"]:
                raise OAuthRefusal(401, "permission_unknown")
            if not secrets.compare_digest(verifier.encode("utf-8"), entry["verifier"].encode("utf-8")):
                raise OAuthRefusal(401, "verifier_invalid")
            entry["used"] = True
            handle = "AH" + _random_b64(44, "/=")
            self.sessions[handle] = {"token": None, "created": self.clock.now(), "revoked": False}
            return self._issue_access_token(handle, user_guid)

    def renew(self, token, handle, user_guid):
        with self.lock:
            entry = self.access_tokens[token]
            session = self.sessions.get(handle)
            if session is None or entry["session"] != handle or session["token"] != token:
                raise OAuthRefusal(401, "token_rejected")
            if session["revoked"] or entry["revoked"]:
                raise OAuthRefusal(401, "token_revoked")
            if session["created"] + SESSION_LIFETIME < self.clock.now():
                raise OAuthRefusal(401, "token_expired")
            del self.access_tokens[token]
            return self._issue_access_token(handle, user_guid)

    # ---- checking ----------------------------------------------------------

    def verify(self, method, base_uri, raw_query, token_kind):
        """Checks one signed request. token_kind: None (no token expected),
        "request", "access" (must be valid) or "renewal" (access token, may
        have expired). Returns (params dict, token or None)."""
        try:
            pairs = oauth_signature.collect_parameters(uri_query=raw_query, exclude_oauth_signature=False)
        except (ValueError, UnicodeDecodeError):
            raise OAuthRefusal(400, "parameter_rejected") from None
        params = {}
        for name, value in pairs:
            if name.startswith("oauth_") or name.startswith("xoauth_"):
                if name in params:
                    raise OAuthRefusal(400, "parameter_rejected", "&oauth_parameters_rejected=" + encode(name))
            params.setdefault(name, value)
        required = ["oauth_consumer_key", "oauth_nonce", "oauth_signature", "oauth_signature_method",
                    "oauth_timestamp"]
        if token_kind is not None:
            required.append("oauth_token")
        absent = [name for name in required if name not in params]
        if absent:
            raise OAuthRefusal(400, "parameter_absent", "&oauth_parameters_absent=" + encode("&".join(absent)))
        if params["oauth_signature_method"] != "HMAC-SHA1":
            raise OAuthRefusal(400, "signature_method_rejected")
        if params.get("oauth_version", "1.0") != "1.0":
            raise OAuthRefusal(400, "version_rejected")
        if not secrets.compare_digest(params["oauth_consumer_key"].encode("utf-8"),
                                      self.consumer_key.encode("utf-8")):
            raise OAuthRefusal(401, "consumer_key_unknown")
        token = params.get("oauth_token") if token_kind is not None else None
        with self.lock:
            token_secret = ""
            entry = None
            if token_kind is not None:
                table = self.request_tokens if token_kind == "request" else self.access_tokens
                entry = table.get(token)
                if entry is None:
                    raise OAuthRefusal(401, "token_rejected")
                token_secret = entry["secret"]
            signed = [(k, v) for k, v in pairs if k != "oauth_signature"]
            base = oauth_signature.signature_base_string(
                method, base_uri, oauth_signature.normalize_parameters(signed))
            expected = oauth_signature.sign_hmac_sha1(base, self.consumer_secret, token_secret)
            if not secrets.compare_digest(expected.encode("ascii"),
                                          params["oauth_signature"].encode("utf-8", "replace")):
                raise OAuthRefusal(401, "signature_invalid")
            stamp = params["oauth_timestamp"]
            now = self.clock.now()
            if not stamp.isdigit() or len(stamp) > 12 or abs(int(stamp) - now) > TIMESTAMP_WINDOW:
                raise OAuthRefusal(401, "timestamp_refused",
                                   "&oauth_acceptable_timestamps=%d-%d" % (now - TIMESTAMP_WINDOW,
                                                                           now + TIMESTAMP_WINDOW))
            key = (params["oauth_consumer_key"], token or "", stamp, params["oauth_nonce"])
            if key in self.nonces:
                raise OAuthRefusal(401, "nonce_used")
            self._prune_nonces(now)
            self.nonces[key] = int(stamp)
            if entry is not None:
                if entry.get("revoked"):
                    raise OAuthRefusal(401, "token_revoked")
                if token_kind == "request" and entry["used"]:
                    raise OAuthRefusal(401, "token_used")
                if token_kind != "renewal" and entry["expires"] < now:
                    raise OAuthRefusal(401, "token_expired")
        return params, token

    def _prune_nonces(self, now):
        """Forgets nonces whose timestamps are outside the window anyway
        (at most once a minute)."""
        if len(self.nonces) < 4096 or now < self._next_prune:
            return
        self._next_prune = now + 60
        limit = now - 2 * TIMESTAMP_WINDOW
        self.nonces = {k: v for k, v in self.nonces.items() if v >= limit}
        for token in [t for t, e in self.request_tokens.items()
                      if e["used"] or e["revoked"] or e["expires"] < limit]:
            if token != self.latest_request_token:
                del self.request_tokens[token]
