"""The three HTTP endpoints: login (HTTPS, OAuth token requests and the
authorization page), social API (HTTP, downloads and uploads) and admin
(HTTP on loopback, JSON, for tests and the demo)."""

import html
import json
import logging
import re
import socket
import ssl
import time
import traceback
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from . import encoding as encoding_mod
from . import faults as faults_mod
from . import oauth
from . import seed as seed_mod
from . import store as store_mod
from . import xmlio

log = logging.getLogger("pellucard-emulator")

MAX_BODY = 64 * 1024 * 1024
MAX_FORM_BODY = 64 * 1024
MAX_ADMIN_BODY = 256 * 1024 * 1024

_API_PATH = re.compile(r"^/v1/user/([^/]+)/(categories|contacts)$")
_NO_BODY = (204, 304)
_HOST = re.compile(r"^([A-Za-z0-9.-]{1,253}|\[[0-9A-Fa-f:.]{2,45}\])(:[0-9]{1,5})?$")


class BodyError(Exception):
    def __init__(self, status, message):
        super().__init__(message)
        self.status = status


class ClientGone(Exception):
    pass


class Service:
    """Everything the endpoints share."""

    def __init__(self, options, clock, store, tokens):
        self.options = options
        self.clock = clock
        self.store = store
        self.tokens = tokens
        self.faults = faults_mod.Faults()
        self.requests = faults_mod.RequestLog()
        # Answers are gzip-coded when the request accepts it; the admin
        # interface can turn that off to play a service that never compresses.
        self.compression = True
        self.info = {}
        self.ports = {}

    def reset(self):
        data = seed_mod.make_seed(self.options.seed, self.options.seed_contacts, self.options.seed_groups)
        data["user_guid"] = self.store.user_guid
        self.store.replace(data, trusted=True)
        self.compression = True


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "PellucardService/1.0"
    sys_version = ""
    endpoint = "?"
    scheme = "http"
    max_body = MAX_BODY
    # Per-request state, set anew by _dispatch; these defaults cover answers
    # sent before it runs (a refused "Expect: 100-continue").
    _status = None
    _cut = False
    _damage = None
    _encoding = None
    _recorded = True
    _request = None

    # ---- plumbing ------------------------------------------------------------

    def version_string(self):
        return self.server_version

    @property
    def service(self):
        return self.server.service

    def log_message(self, fmt, *args):
        log.info("%s %s", self.endpoint, fmt % args)

    def log_request(self, code="-", size="-"):
        path = self.path.split("?", 1)[0] if isinstance(self.path, str) else "-"
        log.info("%s %s %s %s", self.endpoint, self.command, path[:200], code)

    def handle_expect_100(self):
        try:
            self._content_length()
        except BodyError as e:
            self._send_plain(e.status, str(e), close=True)
            return False
        return super().handle_expect_100()

    def do_GET(self):
        self._dispatch()

    def do_PUT(self):
        self._dispatch()

    def do_POST(self):
        self._dispatch()

    def do_DELETE(self):
        self._dispatch()

    def _content_length(self):
        values = self.headers.get_all("Content-Length") or []
        if len(values) > 1:
            raise BodyError(400, "more than one Content-Length header")
        if not values:
            return None
        text = values[0].strip()
        if not text.isdigit() or len(text) > 15:
            raise BodyError(400, "Content-Length is not a number")
        length = int(text)
        if length > self.max_body:
            raise BodyError(413, "the body is larger than %d bytes" % self.max_body)
        return length

    def _read_exactly(self, count):
        chunks = []
        left = count
        while left > 0:
            chunk = self.rfile.read(min(left, 1 << 20))
            if not chunk:
                raise ClientGone()
            chunks.append(chunk)
            left -= len(chunk)
        return b"".join(chunks)

    def _read_body(self):
        encoding = (self.headers.get("Transfer-Encoding") or "").strip().lower()
        if encoding:
            if encoding != "chunked":
                raise BodyError(501, "unsupported transfer encoding")
            if self.headers.get("Content-Length") is not None:
                raise BodyError(400, "both Content-Length and Transfer-Encoding")
            data = bytearray()
            while True:
                line = self.rfile.readline(1024)
                if not line:
                    raise ClientGone()
                size_text = line.split(b";", 1)[0].strip()
                if not re.fullmatch(rb"[0-9A-Fa-f]{1,8}", size_text):
                    raise BodyError(400, "bad chunk size")
                size = int(size_text, 16)
                if size == 0:
                    while True:  # trailers
                        trailer = self.rfile.readline(8192)
                        if not trailer:
                            raise ClientGone()
                        if trailer in (b"\r\n", b"\n"):
                            return bytes(data)
                if len(data) + size > self.max_body:
                    raise BodyError(413, "the body is larger than %d bytes" % self.max_body)
                data += self._read_exactly(size)
                if self.rfile.readline(8) not in (b"\r\n", b"\n"):
                    raise BodyError(400, "bad chunk end")
        length = self._content_length()
        if not length:
            return b""
        return self._read_exactly(length)

    def _coding(self, status, body, coded):
        """The body as sent, its Content-Encoding (None: as it is), for the
        login and API endpoints: gzip when the request accepts it and the
        body is long enough, a fault's damaged or ready-made gzip body."""
        if self.endpoint == "admin" or status in _NO_BODY:
            return body, None
        if coded is not None:
            return coded, "gzip"
        if self._damage is not None:
            return encoding_mod.damaged_gzip(body, self._damage), "gzip"
        if (self.service.compression and len(body) >= encoding_mod.MIN_COMPRESS
                and encoding_mod.accepts_gzip(self.headers.get("Accept-Encoding", ""))):
            return encoding_mod.gzip_body(body), "gzip"
        return body, None

    def _send(self, status, body=b"", content_type="text/plain; charset=utf-8", headers=(),
              close=False, cut=False, coded=None):
        self._status = status
        body, coding = self._coding(status, body, coded)
        self._encoding = None if status in _NO_BODY else coding or "identity"
        if self.endpoint != "admin" and status not in _NO_BODY:
            headers = list(headers) + [("Vary", "Accept-Encoding")]
            if coding:
                headers.append(("Content-Encoding", coding))
        self._record()  # before the answer leaves, so that a client that has it finds it logged
        try:
            self.send_response(status)
            for name, value in headers:
                self.send_header(name, value)
            if status not in _NO_BODY:
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
            else:
                body = b""
            if close or cut:
                self.send_header("Connection", "close")
                self.close_connection = True
            self.end_headers()
            if cut:
                self.wfile.write(body[: len(body) // 2])
                self.wfile.flush()
                try:
                    self.connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
            elif body and self.command != "HEAD":
                self.wfile.write(body)
        except (OSError, ssl.SSLError):
            self.close_connection = True

    def _send_plain(self, status, text, close=False, headers=()):
        self._send(status, (text + "\n").encode("utf-8"), headers=headers, close=close)

    def _send_json(self, status, obj):
        self._send(status, json.dumps(obj, ensure_ascii=False).encode("utf-8"),
                   "application/json; charset=utf-8")

    def _target(self):
        target = self.path
        if target.startswith(("http://", "https://")):
            parts = urllib.parse.urlsplit(target)
            return parts.netloc, parts.path or "/", parts.query
        path, _, query = target.partition("?")
        host = self.headers.get("Host") or "127.0.0.1:%d" % self.server.server_address[1]
        return host.strip(), path, query

    def _record(self):
        if self.endpoint == "admin" or self._recorded or self._request is None:
            return
        self._recorded = True
        path, query, fault = self._request
        entry = {"endpoint": self.endpoint, "method": self.command, "path": path, "query": query,
                 "status": self._status, "encoding": self._encoding, "time": self.service.clock.now()}
        if fault is not None:
            entry["fault"] = fault["kind"]
        self.service.requests.add(entry)

    def _dispatch(self):
        self._status = None
        self._cut = False
        self._damage = None
        self._encoding = None
        self._recorded = False
        self._request = None
        host, path, query = self._target()
        fault = None
        self._request = (path, query, None)
        try:
            if not _HOST.match(host):
                self._send_plain(400, "bad Host header", close=True)
                return
            try:
                body = self._read_body()
            except BodyError as e:
                self._send_plain(e.status, str(e), close=True)
                return
            except (ClientGone, socket.timeout, OSError, ssl.SSLError):
                self.close_connection = True
                return
            if self.endpoint != "admin":
                fault = self.service.faults.take(self.command, path)
                self._request = (path, query, fault)
            if fault is not None and self._apply_fault(fault, host, path, query):
                return
            self.route(host, path, query, body, fault)
        except Exception:  # never let one request take the service down
            log.error("%s %s %s failed:\n%s", self.endpoint, self.command, path[:200],
                      traceback.format_exc())
            if self._status is None:
                self._send_plain(500, "internal error", close=True)
        finally:
            self._record()

    def _apply_fault(self, fault, host, path, query):
        """Answers the request for faults that replace the answer; returns
        False when the request is to be handled (delay, close, no_diff,
        failure)."""
        kind = fault["kind"]
        log.info("%s %s %s: injected fault %s", self.endpoint, self.command, path[:200], kind)
        if kind == "status":
            status = fault["status"]
            self._send_plain(status, "injected status %d" % status)
            return True
        if kind == "redirect":
            location = fault.get("location") or "%s://%s%s%s" % (self.scheme, host, path,
                                                                 "?" + query if query else "")
            self._send_plain(fault["status"], "moved", headers=[("Location", location)])
            return True
        if kind == "malformed":
            self._send(200, xmlio.MALFORMED_BODY, "application/xml; charset=UTF-8")
            return True
        if kind == "gzip_bomb":
            self._send(200, content_type="application/xml; charset=UTF-8",
                       coded=encoding_mod.gzip_bomb(fault["megabytes"]))
            return True
        if kind == "bad_gzip":
            self._damage = fault["part"]
            return False
        if kind == "delay":
            time.sleep(fault["seconds"])
            return False
        if kind == "close":
            self._cut = True
            return False
        return False

    def _answer(self, status, body, content_type, headers=()):
        self._send(status, body, content_type, headers=headers, cut=self._cut)

    def _refuse(self, refusal):
        self._answer(refusal.status, refusal.body(), "application/x-www-form-urlencoded",
                     headers=[("WWW-Authenticate", 'OAuth realm="pellucard"')] if refusal.status == 401 else ())

    def _base_uri(self, host, path):
        try:
            return oauth.oauth_signature.base_string_uri("%s://%s%s" % (self.scheme, host, path))
        except ValueError:
            raise oauth.OAuthRefusal(400, "parameter_rejected") from None

    def route(self, host, path, query, body, fault):
        raise NotImplementedError


# ---- login endpoint --------------------------------------------------------------


AUTH_PATH = "/oauth/v2/request_auth"

_PAGE = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>%(title)s</title>
<style>body{font-family:sans-serif;max-width:32em;margin:3em auto;color:#222}
code{font-size:2em;letter-spacing:.15em;background:#eef;padding:.2em .5em}
button{font-size:1.1em;padding:.4em 1.2em;margin-right:.5em}</style></head>
<body><h1>%(title)s</h1>%(content)s</body></html>
"""


def _page(title, content):
    return (_PAGE % {"title": html.escape(title), "content": content}).encode("utf-8")


class LoginHandler(Handler):
    endpoint = "login"
    scheme = "https"

    def route(self, host, path, query, body, fault):
        if path in ("/oauth/v2/get_request_token", "/oauth/v2/get_token"):
            if self.command != "GET":
                self._answer(405, b"use GET\n", "text/plain", headers=[("Allow", "GET")])
                return
            try:
                if path == "/oauth/v2/get_request_token":
                    pairs = self._request_token(host, path, query)
                else:
                    pairs = self._get_token(host, path, query)
            except oauth.OAuthRefusal as refusal:
                log.info("login %s refused: %s", path, refusal.problem)
                self._refuse(refusal)
                return
            text = "&".join("%s=%s" % (k, oauth.encode(v)) for k, v in pairs)
            self._answer(200, text.encode("ascii"), "application/x-www-form-urlencoded")
            return
        if path == AUTH_PATH:
            self._auth_page(query, body)
            return
        self._answer(404, b"not found\n", "text/plain")

    def _request_token(self, host, path, query):
        params, _ = self.service.tokens.verify("GET", self._base_uri(host, path), query, None)
        callback = params.get("oauth_callback")
        if callback is None:
            raise oauth.OAuthRefusal(400, "parameter_absent", "&oauth_parameters_absent=oauth_callback")
        if callback != "oob":
            raise oauth.OAuthRefusal(400, "parameter_rejected", "&oauth_parameters_rejected=oauth_callback")
        auth_base = "https://%s%s" % (host, AUTH_PATH)
        pairs = self.service.tokens.issue_request_token(auth_base)
        if self.service.options.print_verifier:
            token = pairs[0][1]
            verifier = self.service.tokens.approve(token)
            log.warning("verifier code for the new authorization request: %s", verifier)
        return pairs

    def _get_token(self, host, path, query):
        try:
            names = {k for k, _ in urllib.parse.parse_qsl(query, keep_blank_values=True)}
        except ValueError:
            names = set()
        base = self._base_uri(host, path)
        guid = self.service.store.user_guid
        if "oauth_session_handle" in names:
            params, token = self.service.tokens.verify("GET", base, query, "renewal")
            return self.service.tokens.renew(token, params["oauth_session_handle"], guid)
        params, token = self.service.tokens.verify("GET", base, query, "request")
        if "oauth_verifier" not in params:
            raise oauth.OAuthRefusal(400, "parameter_absent", "&oauth_parameters_absent=oauth_verifier")
        return self.service.tokens.exchange_request_token(token, params["oauth_verifier"], guid)

    def _auth_page(self, query, body):
        headers = [("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'"),
                   ("X-Frame-Options", "DENY"), ("Cache-Control", "no-store")]
        if self.command == "GET":
            form = urllib.parse.parse_qs(query, keep_blank_values=True)
        elif self.command == "POST":
            if len(body) > MAX_FORM_BODY:
                self._answer(413, b"too large\n", "text/plain")
                return
            form = urllib.parse.parse_qs(body.decode("utf-8", "replace"), keep_blank_values=True)
        else:
            self._answer(405, b"use GET or POST\n", "text/plain", headers=[("Allow", "GET, POST")])
            return
        token = (form.get("oauth_token") or [""])[0]
        tokens = self.service.tokens
        entry = tokens.request_token_for_page(token)
        if entry is None:
            self._answer(400, _page("Request not found", "<p>This authorization request is unknown or "
                                    "has expired. Start again from the application.</p>"),
                         "text/html; charset=utf-8", headers)
            return
        if self.command == "GET":
            content = ("<p>The application <strong>Pellucard</strong> asks for access to your "
                       "contacts and contact groups: it will read them and store your changes.</p>"
                       '<form method="post" action="%s">'
                       '<input type="hidden" name="oauth_token" value="%s">'
                       '<button type="submit" name="action" value="allow" id="allow">Allow</button>'
                       '<button type="submit" name="action" value="deny" id="deny">Deny</button>'
                       "</form>" % (AUTH_PATH, html.escape(token, quote=True)))
            self._answer(200, _page("Allow Pellucard to use your contacts?", content),
                         "text/html; charset=utf-8", headers)
            return
        action = (form.get("action") or [""])[0]
        if action != "allow":
            with tokens.lock:
                entry["revoked"] = True
            self._answer(200, _page("Access not granted", "<p>Pellucard did not get access. "
                                    "You can close this page.</p>"), "text/html; charset=utf-8", headers)
            return
        verifier = tokens.approve(token)
        content = ("<p>Pellucard may now use your contacts. Type this code into the application:</p>"
                   '<p><code id="verifier">%s</code></p>' % html.escape(verifier))
        self._answer(200, _page("Access granted", content), "text/html; charset=utf-8", headers)


# ---- social API endpoint ---------------------------------------------------------


class ApiHandler(Handler):
    endpoint = "api"

    def route(self, host, path, query, body, fault):
        match = _API_PATH.match(path)
        if not match:
            self._answer(404, b"not found\n", "text/plain")
            return
        guid_in_path, collection = match.groups()
        allowed = ("GET",) if collection == "categories" else ("GET", "PUT")
        if self.command not in allowed:
            self._answer(405, b"method not allowed\n", "text/plain", headers=[("Allow", ", ".join(allowed))])
            return
        try:
            params, _ = self.service.tokens.verify(self.command, self._base_uri(host, path), query, "access")
        except oauth.OAuthRefusal as refusal:
            log.info("api %s refused: %s", path, refusal.problem)
            self._refuse(refusal)
            return
        store = self.service.store
        guid = store.user_guid
        try:
            decoded_guid = urllib.parse.unquote(guid_in_path, errors="strict")
        except UnicodeDecodeError:
            decoded_guid = None
        if decoded_guid != guid:
            self._answer(403, b"this token gives no access to that user's data\n", "text/plain")
            return
        if self.command == "GET":
            self._download(collection, params, query)
        else:
            self._upload(body, fault)

    def _download(self, collection, params, query):
        try:
            extra = dict(urllib.parse.parse_qsl(query, keep_blank_values=True))
        except ValueError:
            extra = {}
        count = extra.get("count", "max")
        if count != "max" and not (count.isdigit() and len(count) < 10):
            self._answer(400, b"count: max or a number\n", "text/plain")
            return
        limit = None if count == "max" else int(count)
        store = self.service.store
        if collection == "categories":
            with store.lock:
                groups = store.groups
            body = xmlio.categories_document(groups if limit is None else groups[:limit])
        else:
            view = extra.get("view", "sync")
            rev = extra.get("rev", "0")
            if view != "sync":
                self._answer(400, b"view: only sync is offered\n", "text/plain")
                return
            if not (rev.isdigit() and len(rev) < 11):
                self._answer(400, b"rev: a revision number\n", "text/plain")
                return
            with store.lock:
                contacts, revision = store.contacts, store.revision
            body = xmlio.contacts_document(revision, contacts if limit is None else contacts[:limit],
                                           len(contacts))
        self._answer(200, body, "application/xml; charset=UTF-8")

    def _upload(self, body, fault):
        ctype = (self.headers.get("Content-Type") or "").split(";", 1)[0].strip().lower()
        if ctype not in ("application/xml", "text/xml"):
            self._answer(415, ("the change document must be sent as application/xml, not %r\n"
                               % ctype).encode("utf-8"), "text/plain; charset=utf-8")
            return
        kind = fault["kind"] if fault else None
        with self.service.store.answering():
            self._store_changes(body, kind)

    def _store_changes(self, body, kind):
        store = self.service.store
        try:
            revision, results, diff = store.apply_change_document(body, commit=(kind != "failure"))
        except (xmlio.XmlInputError, store_mod.ChangeError) as e:
            log.info("api upload refused: %s", e)
            self._answer(400, ("change document refused, nothing was stored: %s\n" % e).encode("utf-8"),
                         "text/plain; charset=utf-8")
            return
        answer = xmlio.results_document(revision, results, None if kind in ("no_diff", "failure") else diff)
        self._answer(200, answer, "application/xml; charset=UTF-8")


# ---- admin endpoint ----------------------------------------------------------------


class AdminHandler(Handler):
    endpoint = "admin"
    max_body = MAX_ADMIN_BODY

    def log_request(self, code="-", size="-"):
        pass

    def route(self, host, path, query, body, fault):
        try:
            payload = json.loads(body.decode("utf-8")) if body.strip() else {}
        except (ValueError, UnicodeDecodeError) as e:
            self._send_json(400, {"error": "the body is not JSON: %s" % e})
            return
        handler = {
            ("POST", "/admin/approve"): self._approve,
            ("POST", "/admin/expire-tokens"): self._expire,
            ("POST", "/admin/revoke-tokens"): self._revoke,
            ("GET", "/admin/state"): self._state,
            ("POST", "/admin/reset"): self._reset,
            ("POST", "/admin/load"): self._load,
            ("POST", "/admin/fault"): self._fault,
            ("GET", "/admin/faults"): self._faults,
            ("POST", "/admin/clear-faults"): self._clear_faults,
            ("GET", "/admin/requests"): self._requests,
            ("POST", "/admin/clear-requests"): self._clear_requests,
            ("POST", "/admin/clock"): self._clock,
            ("POST", "/admin/compression"): self._compression,
            ("GET", "/admin/info"): self._info,
        }.get((self.command, path))
        if handler is None:
            self._send_json(404, {"error": "no admin call %s %s" % (self.command, path)})
            return
        try:
            result = handler(payload)
        except (ValueError, KeyError) as e:
            message = e.args[0] if e.args else str(e)
            self._send_json(400, {"error": str(message)})
            return
        self._send_json(200, result)

    def _approve(self, payload):
        if not isinstance(payload, dict):
            raise ValueError("expected a JSON object")
        token = payload.get("oauth_token")
        if token is not None and not isinstance(token, str):
            raise ValueError("oauth_token: a string")
        return {"verifier": self.service.tokens.approve(token or None)}

    def _expire(self, payload):
        self.service.tokens.expire_all()
        return {}

    def _revoke(self, payload):
        self.service.tokens.revoke_all()
        return {}

    def _state(self, payload):
        return self.service.store.view()

    def _reset(self, payload):
        self.service.reset()
        return {}

    def _load(self, payload):
        if isinstance(payload, dict) and "revision" not in payload:
            payload = dict(payload, revision=self.service.store.revision + 1)
        self.service.store.replace(payload)
        return {}

    def _fault(self, payload):
        self.service.faults.add(faults_mod.parse_fault(payload))
        return {}

    def _faults(self, payload):
        return {"faults": self.service.faults.snapshot()}

    def _clear_faults(self, payload):
        self.service.faults.clear()
        return {}

    def _requests(self, payload):
        return self.service.requests.snapshot()

    def _clear_requests(self, payload):
        self.service.requests.clear()
        return {}

    def _clock(self, payload):
        offset = payload.get("offset") if isinstance(payload, dict) else None
        if not isinstance(offset, (int, float)) or isinstance(offset, bool) or abs(offset) > 10 * 365 * 86400:
            raise ValueError("offset: a number of seconds")
        self.service.clock.offset = float(offset)
        return {"offset": offset, "now": self.service.clock.now()}

    def _compression(self, payload):
        enabled = payload.get("enabled") if isinstance(payload, dict) else None
        if not isinstance(enabled, bool):
            raise ValueError("enabled: true or false")
        self.service.compression = enabled
        return {"enabled": enabled}

    def _info(self, payload):
        return self.service.info


# ---- servers -------------------------------------------------------------------------


class Server(ThreadingHTTPServer):
    daemon_threads = True
    block_on_close = False
    allow_reuse_address = True
    request_queue_size = 128

    def __init__(self, address, handler, service, socket_timeout):
        self.service = service
        self.socket_timeout = socket_timeout
        handler_class = type(handler.__name__, (handler,), {"timeout": socket_timeout})
        super().__init__(address, handler_class)

    def handle_error(self, request, client_address):
        log.warning("connection from %s ended with an error: %s", client_address[0],
                    traceback.format_exc(limit=1).strip().splitlines()[-1])


class TlsServer(Server):
    def __init__(self, address, handler, service, socket_timeout, context):
        self.ssl_context = context
        super().__init__(address, handler, service, socket_timeout)

    def finish_request(self, request, client_address):
        request.settimeout(self.socket_timeout)
        try:
            conn = self.ssl_context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as e:
            log.info("login TLS handshake with %s failed: %s", client_address[0], e)
            return
        try:
            self.RequestHandlerClass(conn, client_address, self)
        finally:
            try:
                conn.close()
            except OSError:
                pass
