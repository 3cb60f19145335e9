"""Injected faults for the next requests of a path, and the log of the
requests that the login and API endpoints received."""

import collections
import threading

KINDS = ("status", "redirect", "delay", "close", "malformed", "no_diff", "failure", "bad_gzip",
         "gzip_bomb")
# Kinds that only a PUT can meet: they change how an upload is answered.
PUT_ONLY = ("no_diff", "failure")
MAX_LOG = 100000


class FaultError(ValueError):
    pass


def parse_fault(desc):
    if not isinstance(desc, dict):
        raise FaultError("the fault must be a JSON object")
    path = desc.get("path", "")
    method = desc.get("method", "") or ""
    kind = desc.get("kind")
    count = desc.get("count", 1)
    if not isinstance(path, str) or not path.startswith("/"):
        raise FaultError("path: a path prefix starting with /")
    if not isinstance(method, str) or method.upper() not in ("", "GET", "PUT", "POST"):
        raise FaultError("method: GET, PUT, POST or empty for any")
    if kind not in KINDS:
        raise FaultError("kind: one of " + ", ".join(KINDS))
    if not isinstance(count, int) or isinstance(count, bool) or not 1 <= count <= 100000:
        raise FaultError("count: a positive integer")
    fault = {"path": path, "method": method.upper(), "kind": kind, "count": count}
    if kind == "status":
        status = desc.get("status")
        if not isinstance(status, int) or isinstance(status, bool) or not 100 <= status <= 599:
            raise FaultError("status: an HTTP status from 100 to 599")
        if status < 200:
            raise FaultError("status: informational statuses cannot be a final answer")
        fault["status"] = status
    elif kind == "redirect":
        status = desc.get("status", 302)
        if status not in (301, 302, 303, 307, 308):
            raise FaultError("status: 301, 302, 303, 307 or 308 for a redirect")
        location = desc.get("location")
        if location is not None and (not isinstance(location, str) or "\r" in location or "\n" in location):
            raise FaultError("location: a URL on one line")
        fault["status"] = status
        fault["location"] = location
    elif kind == "bad_gzip":
        part = desc.get("part", "check")
        if part not in ("check", "data"):
            raise FaultError("part: check or data")
        fault["part"] = part
    elif kind == "gzip_bomb":
        megabytes = desc.get("megabytes", 50)
        if not isinstance(megabytes, int) or isinstance(megabytes, bool) or not 1 <= megabytes <= 1024:
            raise FaultError("megabytes: a whole number from 1 to 1024")
        fault["megabytes"] = megabytes
    elif kind == "delay":
        seconds = desc.get("seconds")
        if not isinstance(seconds, (int, float)) or isinstance(seconds, bool) or not 0 <= seconds <= 600:
            raise FaultError("seconds: a number from 0 to 600")
        fault["seconds"] = float(seconds)
    return fault


class Faults:
    def __init__(self):
        self.lock = threading.Lock()
        self.pending = []

    def add(self, fault):
        with self.lock:
            self.pending.append(fault)

    def clear(self):
        with self.lock:
            self.pending = []

    def take(self, method, path):
        """Returns the first fault that matches this request and counts it."""
        with self.lock:
            for fault in self.pending:
                if not path.startswith(fault["path"]):
                    continue
                if fault["method"] and fault["method"] != method:
                    continue
                if fault["kind"] in PUT_ONLY and method != "PUT":
                    continue
                fault["count"] -= 1
                if fault["count"] <= 0:
                    self.pending.remove(fault)
                return dict(fault)
        return None

    def snapshot(self):
        with self.lock:
            return [dict(f) for f in self.pending]


class RequestLog:
    def __init__(self):
        self.lock = threading.Lock()
        self.entries = collections.deque(maxlen=MAX_LOG)

    def add(self, entry):
        with self.lock:
            self.entries.append(entry)

    def clear(self):
        with self.lock:
            self.entries.clear()

    def snapshot(self):
        with self.lock:
            return list(self.entries)
