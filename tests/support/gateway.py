#!/usr/bin/python3
"""A gateway in front of the local contacts service, for tests.

    gateway.py UPSTREAM_HOST:PORT

Listens on a free port of 127.0.0.1 and prints "port N" once it accepts
connections. Every request is passed to the upstream service as received
(request target, headers and body; the Host header unchanged, so OAuth
signatures made for the gateway's address still hold) and the service's
answer is passed back, unless a rule says otherwise:

    POST /gateway/rule   {"method": "PUT", "path": "/v1/", "count": 1,
                          "status": 504, "forward": true}

The next `count` requests whose method is `method` ("" for any) and whose
path starts with `path` are, with "forward" true, passed to the service
whole and its whole answer read, and then answered with `status` instead
(a status of 0 closes the connection without any answer); with "forward"
false they are answered with `status` at once and never reach the service.
Rules are checked in the order they were added; a request meets at most one.

    POST /gateway/clear  forgets every rule and the log
    GET  /gateway/log    [{"method", "path", "forwarded", "upstream", "answered"}]

"upstream" is the service's status (null when the request did not reach it),
"answered" the status the client got (0: the connection was closed).
Only the standard library is used.
"""

import http.client
import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# Hop-by-hop headers stay with their connection.
HOP_BY_HOP = {"connection", "keep-alive", "proxy-connection", "proxy-authorization", "te",
              "trailer", "transfer-encoding", "upgrade"}
REASONS = {0: "", 500: "Internal Server Error", 502: "Bad Gateway", 503: "Service Unavailable",
           504: "Gateway Timeout"}


class State:
    def __init__(self, upstream):
        self.upstream = upstream
        self.lock = threading.Lock()
        self.rules = []
        self.log = []

    def take_rule(self, method, path):
        with self.lock:
            for rule in self.rules:
                if rule["count"] > 0 and rule["method"] in ("", method) and path.startswith(rule["path"]):
                    rule["count"] -= 1
                    return dict(rule)
        return None

    def record(self, entry):
        with self.lock:
            self.log.append(entry)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TestGateway/1.0"
    sys_version = ""

    def log_message(self, fmt, *args):
        pass

    @property
    def state(self):
        return self.server.state

    def do_GET(self):
        self.handle_any()

    def do_PUT(self):
        self.handle_any()

    def do_POST(self):
        self.handle_any()

    def do_DELETE(self):
        self.handle_any()

    def read_body(self):
        if "chunked" in (self.headers.get("Transfer-Encoding") or "").lower():
            body = b""
            while True:
                size = int(self.rfile.readline().split(b";", 1)[0].strip(), 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return body
                body += self.rfile.read(size)
                self.rfile.readline()
        return self.rfile.read(int(self.headers.get("Content-Length") or 0))

    def path_only(self):
        target = self.path
        if target.startswith(("http://", "https://")):
            target = "/" + target.split("://", 1)[1].partition("/")[2]
        return target.split("?", 1)[0]

    def answer(self, status, body=b"", headers=(), content_type="text/plain; charset=utf-8"):
        self.send_response(status, REASONS.get(status))
        names = set()
        for name, value in headers:
            self.send_header(name, value)
            names.add(name.lower())
        if "content-type" not in names and body:
            self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def control(self, path, body):
        if path == "/gateway/rule" and self.command == "POST":
            rule = json.loads(body.decode("utf-8") or "{}")
            rule = {"method": rule.get("method", ""), "path": rule.get("path", "/"),
                    "count": int(rule.get("count", 1)), "status": int(rule.get("status", 504)),
                    "forward": bool(rule.get("forward", True))}
            with self.state.lock:
                self.state.rules.append(rule)
            self.answer(200, b"{}", content_type="application/json")
        elif path == "/gateway/clear" and self.command == "POST":
            with self.state.lock:
                self.state.rules.clear()
                self.state.log.clear()
            self.answer(200, b"{}", content_type="application/json")
        elif path == "/gateway/log" and self.command == "GET":
            with self.state.lock:
                text = json.dumps(self.state.log)
            self.answer(200, text.encode("utf-8"), content_type="application/json")
        else:
            self.answer(404, b"no such gateway call\n")

    def forward(self, body):
        """The service's (status, reason, headers, body), or None when it
        could not be reached."""
        connection = http.client.HTTPConnection(self.state.upstream, timeout=120)
        try:
            connection.putrequest(self.command, self.path, skip_host=True, skip_accept_encoding=True)
            for name, value in self.headers.items():
                if name.lower() not in HOP_BY_HOP and name.lower() != "content-length":
                    connection.putheader(name, value)
            if body or self.command in ("PUT", "POST"):
                connection.putheader("Content-Length", str(len(body)))
            connection.endheaders(body)
            response = connection.getresponse()
            data = response.read()
            headers = [(n, v) for n, v in response.getheaders()
                       if n.lower() not in HOP_BY_HOP and n.lower() != "content-length"]
            return response.status, headers, data
        except (OSError, http.client.HTTPException):
            # The service broke off its answer: a gateway answers 502.
            return None
        finally:
            connection.close()

    def handle_any(self):
        body = self.read_body()
        path = self.path_only()
        if path.startswith("/gateway/"):
            self.control(path, body)
            return
        rule = self.state.take_rule(self.command, path)
        entry = {"method": self.command, "path": path, "forwarded": False, "upstream": None,
                 "answered": None}
        try:
            if rule is not None and not rule["forward"]:
                self.fail(rule["status"], entry)
                return
            entry["forwarded"] = True
            result = self.forward(body)
            if result is not None:
                entry["upstream"] = result[0]
            if rule is not None:
                self.fail(rule["status"], entry)
            elif result is None:
                self.fail(502, entry)
            else:
                status, headers, data = result
                entry["answered"] = status
                self.answer(status, data, headers)
        finally:
            self.state.record(entry)

    def fail(self, status, entry):
        entry["answered"] = status
        if status == 0:
            self.close_connection = True
            return
        self.answer(status, ("gateway: %d %s\n" % (status, REASONS.get(status, ""))).encode("utf-8"))


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: gateway.py UPSTREAM_HOST:PORT\n")
        return 2
    # A test that dies does not leave its gateway behind.
    parent = os.getppid()

    def watch_parent():
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.state = State(sys.argv[1])
    sys.stdout.write("port %d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
