"""The user's address book as the service keeps it: groups (categories) and
contacts with field entries, a revision number, persistence to data.json and
the application of an uploaded change document."""

import copy
import functools
import gc
import json
import logging
import os
import re
import threading
import time

from . import files
from . import xmlio

log = logging.getLogger("pellucard-emulator")

STRUCTURED_PARTS = {
    "name": ("givenName", "familyName", "middleName", "prefix", "suffix", "givenNameSound",
             "familyNameSound"),
    "address": ("street", "city", "stateOrProvince", "postalCode", "country"),
    "birthday": ("day", "month", "year"),
}

_NUMBER = re.compile(r"^[1-9][0-9]{0,8}$")


class StateError(ValueError):
    """A state handed to the admin interface does not have the expected shape."""


class ChangeError(ValueError):
    """An uploaded change document that the service refuses as a whole: it is
    not well-formed or not a change document (answered 400)."""


class OperationRefused(ValueError):
    """One operation of a well-formed change document that does not fit the
    stored data (an unknown contact, group or field id). It is answered
    "failure" and changes nothing; the other operations are applied."""


def _check_text(value, where, nullable=True):
    if value is None:
        if nullable:
            return
        raise StateError("%s: missing" % where)
    if not isinstance(value, str):
        raise StateError("%s: expected a string or null" % where)
    if xmlio.has_invalid_chars(value):
        raise StateError("%s: holds a character that XML cannot carry" % where)


def validate_state(data):
    """Checks a state in the shape of GET /admin/state and returns a clean
    copy holding only the known keys."""
    if not isinstance(data, dict):
        raise StateError("the state must be a JSON object")
    out = {}
    revision = data.get("revision", 0)
    if not isinstance(revision, int) or isinstance(revision, bool) or not 0 <= revision < 2**31:
        raise StateError("revision: expected an integer from 0 to 2147483647")
    out["revision"] = revision
    guid = data.get("user_guid")
    if guid is not None:
        if not isinstance(guid, str) or not re.fullmatch(r"[\x21-\x2e\x30-\x7e]{1,64}", guid):
            raise StateError("user_guid: 1 to 64 printable ASCII characters other than /")
        out["user_guid"] = guid
    groups = data.get("groups", [])
    contacts = data.get("contacts", [])
    if not isinstance(groups, list) or not isinstance(contacts, list):
        raise StateError("groups and contacts must be lists")
    out["groups"] = []
    for i, g in enumerate(groups):
        where = "groups[%d]" % i
        if not isinstance(g, dict):
            raise StateError(where + ": expected an object")
        clean = {}
        for key in ("id", "name", "created", "updated"):
            _check_text(g.get(key), "%s.%s" % (where, key))
            clean[key] = g.get(key)
        out["groups"].append(clean)
    out["contacts"] = []
    for i, c in enumerate(contacts):
        where = "contacts[%d]" % i
        if not isinstance(c, dict):
            raise StateError(where + ": expected an object")
        clean = {}
        for key in ("id", "created", "updated"):
            _check_text(c.get(key), "%s.%s" % (where, key))
            clean[key] = c.get(key)
        fields = c.get("fields", [])
        cats = c.get("categories", [])
        if not isinstance(fields, list) or not isinstance(cats, list):
            raise StateError(where + ": fields and categories must be lists")
        clean["fields"] = []
        for j, f in enumerate(fields):
            fw = "%s.fields[%d]" % (where, j)
            if not isinstance(f, dict):
                raise StateError(fw + ": expected an object")
            cf = {}
            for key in ("id", "type"):
                _check_text(f.get(key), "%s.%s" % (fw, key))
                cf[key] = f.get(key)
            flags = f.get("flags")
            if isinstance(flags, list):
                for k, flag in enumerate(flags):
                    _check_text(flag, "%s.flags[%d]" % (fw, k), nullable=False)
                flags = list(flags)
            else:
                _check_text(flags, fw + ".flags")
            cf["flags"] = flags
            _check_text(f.get("title"), fw + ".title")
            cf["title"] = f.get("title")
            value = f.get("value")
            if isinstance(value, dict):
                parts = {}
                for part, text in value.items():
                    if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_.-]*", part):
                        raise StateError("%s.value: %r is not an element name" % (fw, part))
                    _check_text(text, "%s.value.%s" % (fw, part), nullable=False)
                    parts[part] = text
                value = parts
            else:
                _check_text(value, fw + ".value")
            cf["value"] = value
            clean["fields"].append(cf)
        for k, gid in enumerate(cats):
            _check_text(gid, "%s.categories[%d]" % (where, k), nullable=False)
        clean["categories"] = list(cats)
        out["contacts"].append(clean)
    return out


def _max_number(values):
    best = 0
    for v in values:
        if isinstance(v, str) and v.isdigit() and len(v) < 12:
            best = max(best, int(v))
    return best


class Store:
    """The data of the one user, guarded by one lock, saved after every change.

    Stored group and contact dicts are never changed in place once they are
    in the lists: a change builds new dicts and new lists under the lock, so
    a reader may take the lists under the lock and use them outside it."""

    def __init__(self, path, clock, guid_factory):
        self.path = path
        self.clock = clock
        self.lock = threading.RLock()
        self.revision = 0
        self.user_guid = None
        self.groups = []
        self.contacts = []
        self.next_ids = {"group": 1, "contact": 1, "field": 1}
        self._guid_factory = guid_factory
        self._writer = None
        self._saved = threading.Condition()
        self._requested = 0
        self._written = 0
        self._busy = 0
        self._file_lock = threading.Lock()

    # ---- persistence -------------------------------------------------------

    def load_file(self):
        """Loads data.json; returns False when there is none."""
        try:
            with open(self.path, "r", encoding="utf-8") as f:
                raw = json.load(f)
        except FileNotFoundError:
            return False
        clean = validate_state(raw)
        with self.lock:
            self._replace(clean)
            ids = raw.get("next_ids")
            if isinstance(ids, dict):
                for key in self.next_ids:
                    if isinstance(ids.get(key), int) and ids[key] > self.next_ids[key]:
                        self.next_ids[key] = ids[key]
        return True

    def save(self):
        """Asks for data.json to be written: at once without a writer thread,
        else by the writer shortly after (several changes in a row give one
        write), so that a large upload is answered without waiting for it."""
        if self._writer is None:
            self._write()
            return
        with self._saved:
            self._requested += 1
            self._saved.notify_all()

    def start_writer(self):
        self._writer = threading.Thread(target=self._write_loop, name="data-writer", daemon=True)
        self._writer.start()

    def flush(self, timeout=120):
        """Waits until every change asked for so far is in data.json."""
        if self._writer is None:
            return True
        with self._saved:
            target = self._requested
            return self._saved.wait_for(lambda: self._written >= target, timeout)

    def answering(self):
        """Context of an upload from its start until its answer has gone
        out: the writer waits meanwhile, so that it does not slow the answer."""
        store = self

        class _Busy:
            def __enter__(self):
                with store._saved:
                    store._busy += 1

            def __exit__(self, *exc):
                with store._saved:
                    store._busy -= 1
                    store._saved.notify_all()

        return _Busy()

    def _write_loop(self):
        while True:
            with self._saved:
                self._saved.wait_for(lambda: self._requested > self._written)
            time.sleep(0.2)  # gather changes that follow closely into one write
            with self._saved:
                self._saved.wait_for(lambda: self._busy == 0, timeout=30)
                target = self._requested
            try:
                self._write()
            except OSError as e:
                log.error("cannot write %s: %s", self.path, e)
            with self._saved:
                self._written = max(self._written, target)
                self._saved.notify_all()

    def _write(self):
        """Writes data.json atomically: a crash leaves the old file or the new one."""
        with self.lock:
            data = self.view()
            data["next_ids"] = dict(self.next_ids)
        # The records are never changed in place, so they can be encoded
        # outside the lock.
        text = json.dumps(data, ensure_ascii=False, separators=(",", ":"))
        with self._file_lock:
            files.write_private_text(self.path, text, sync=True)

    def view(self):
        """The data in the admin shape, sharing the stored (unchanging) records."""
        with self.lock:
            return {"revision": self.revision, "user_guid": self.user_guid,
                    "groups": self.groups, "contacts": self.contacts}

    def _replace(self, clean):
        self.revision = clean["revision"]
        if clean.get("user_guid"):
            self.user_guid = clean["user_guid"]
        elif not self.user_guid:
            self.user_guid = self._guid_factory()
        self.groups = clean["groups"]
        self.contacts = clean["contacts"]
        self.next_ids = {
            "group": _max_number(g["id"] for g in self.groups) + 1,
            "contact": _max_number(c["id"] for c in self.contacts) + 1,
            "field": _max_number(f["id"] for c in self.contacts for f in c["fields"]) + 1,
        }

    def replace(self, data, trusted=False):
        """Replaces the whole data (admin load, reset, first start) and saves
        it. Data from outside is checked first; trusted data is the
        generator's own."""
        clean = data if trusted else validate_state(data)
        with self.lock:
            self._replace(clean)
            self.save()
            gc.freeze()

    # ---- change documents --------------------------------------------------

    def apply_change_document(self, body, commit=True):
        """Applies an uploaded change document operation by operation.
        Returns (revision, results, diff). Raises XmlInputError or ChangeError
        without changing anything when the document is not a well-formed
        change document. Each operation is checked against the data as the
        operations before it left it; one that does not fit is answered
        "failure" and changes nothing, the others are applied. With commit
        False every operation is answered "failure" and nothing is applied."""
        root = xmlio.parse_document(body)
        ops = _read_change_document(root)
        if not commit:
            return self.revision, [_failed(_result_of(op)) for op in ops], []
        with self.lock:
            work = _Working(self)
            results = []
            diff_ops = []
            applied = 0
            for op in ops:
                result = _result_of(op)
                try:
                    work.apply(op, result, diff_ops)
                    applied += 1
                except OperationRefused as e:
                    log.info("api upload: operation %d refused: %s", op["number"], e)
                    _failed(result)
                results.append(result)
            if applied:
                work.commit()
                self.revision += 1
                self.save()
                # The stored records hold no reference cycles: keep the
                # collector from scanning them again and again.
                gc.freeze()
            stored = work.stored_objects()
            diff = [(op_word, contact) for op_word, contact in diff_ops if id(contact) in stored]
            return self.revision, results, diff


def _result_of(op):
    """The "results" entry of an operation before it is applied: an add is
    known by its refid (its id comes with the success), the others by id."""
    result = {"kind": op["kind"], "op": op["op"], "response": "success"}
    key = "refid" if op["op"] == "add" else "id"
    result[key] = op[key]
    return result


def _failed(result):
    """Turns a "results" entry into a failure: an add that was not stored
    has no id."""
    result["response"] = "failure"
    if "refid" in result:
        result.pop("id", None)
    return result


# ---- reading the change document -------------------------------------------

@functools.lru_cache(maxsize=256)
def _split_tag(tag):
    if tag[:1] == "{":
        ns, _, local = tag[1:].partition("}")
        return ns, local
    return "", tag


def _ns(el):
    return _split_tag(el.tag)[0]


def _local(el):
    return _split_tag(el.tag)[1]


def _fail(node, message):
    raise ChangeError("<%s>: %s" % (_local(node), message))


def _no_text(node):
    """Refuses text (other than white space) directly inside an element."""
    text = node.text
    if text and not text.isspace():
        _fail(node, "unexpected text %r" % text.strip()[:40])
    for child in node:
        text = child.tail
        if text and not text.isspace():
            _fail(node, "unexpected text %r" % text.strip()[:40])


def _children(node, allowed):
    """Groups the child elements by name, refusing names outside `allowed`
    (a dict name -> (min, max)) and elements of another namespace than
    their parent's."""
    _no_text(node)
    tag = node.tag
    prefix = tag[: tag.index("}") + 1] if tag[:1] == "{" else ""
    found = {}
    for child in node:
        child_tag = child.tag
        if not child_tag.startswith(prefix) or "}" in child_tag[len(prefix):]:
            _fail(child, "element in namespace %r inside an element of namespace %r"
                  % (_ns(child), _ns(node)))
        name = child_tag[len(prefix):]
        if name not in allowed:
            _fail(child, "unexpected element inside <%s>" % _local(node))
        if name in found:
            found[name].append(child)
        else:
            found[name] = [child]
    for name, (low, high) in allowed.items():
        nodes = found.get(name)
        count = len(nodes) if nodes else 0
        if count < low:
            _fail(node, "needs a <%s> child" % name)
        if high is not None and count > high:
            _fail(node, "has more than one <%s> child" % name)
    return found


def _text(node):
    if len(node):
        _fail(node, "must hold text only")
    return node.text or ""


def _one_text(found, name, required=True, node=None):
    nodes = found.get(name)
    if not nodes:
        return None
    text = _text(nodes[0])
    if required and text.strip() == "":
        _fail(nodes[0], "must not be empty")
    return text


def _op(node, words):
    found_op = [c for c in node if _local(c) == "op"]
    if len(found_op) != 1:
        _fail(node, "needs exactly one <op> child")
    word = _text(found_op[0])
    if word not in words:
        _fail(found_op[0], "unknown operation %r here (expected %s)" % (word, ", ".join(words)))
    return word


def _read_value(node, ftype):
    parts = STRUCTURED_PARTS.get(ftype)
    if parts is None:
        return _text(node)
    _no_text(node)
    value = {}
    ns = _ns(node)
    for child in node:
        child_ns, name = _split_tag(child.tag)
        if child_ns != ns:
            _fail(child, "element of another namespace")
        if name not in parts:
            _fail(child, "not a part of a %r value" % ftype)
        if name in value:
            _fail(child, "part given twice")
        value[name] = _text(child)
    if ftype == "birthday":
        for part in ("day", "month"):
            if part not in value or not _NUMBER.match(value[part]):
                _fail(node, "birthday needs <%s> as a number without leading zeros" % part)
        if "year" in value and not _NUMBER.match(value["year"]):
            _fail(node, "birthday <year> must be a number without leading zeros")
        day, month = int(value["day"]), int(value["month"])
        if month > 12 or day > (31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31)[month - 1]:
            _fail(node, "birthday %d.%d is not a calendar date" % (day, month))
        if "year" in value and month == 2 and day == 29:
            y = int(value["year"])
            if not (y % 4 == 0 and (y % 100 != 0 or y % 400 == 0)):
                _fail(node, "birthday 29.2.%d is not a calendar date" % y)
    return value


def _read_field(node, contact_op):
    op = _op(node, ("add", "remove") if contact_op == "update" else ("add",))
    if op == "remove":
        found = _children(node, {"op": (1, 1), "id": (1, 1)})
        return {"op": "remove", "id": _one_text(found, "id"), "node": node}
    found = _children(node, {"op": (1, 1), "type": (1, 1), "flags": (0, None), "title": (0, 1),
                             "value": (0, 1)})
    ftype = _one_text(found, "type")
    flags = [_text(n) for n in found.get("flags", [])]
    title = _one_text(found, "title", required=False)
    value = _read_value(found["value"][0], ftype) if "value" in found else None
    return {
        "op": "add",
        "field": {"type": ftype, "flags": None if not flags else flags[0] if len(flags) == 1 else flags,
                  "title": title, "value": value},
        "node": node,
    }


def _read_membership(node):
    op = _op(node, ("addTo", "removeFrom"))
    if op == "addTo":
        found = _children(node, {"op": (1, 1), "id": (0, 1), "refid": (0, 1)})
        if ("id" in found) == ("refid" in found):
            _fail(node, "addTo needs either <id> or <refid>")
        if "id" in found:
            return {"op": op, "id": _one_text(found, "id"), "node": node}
        return {"op": op, "refid": _one_text(found, "refid"), "node": node}
    found = _children(node, {"op": (1, 1), "id": (1, 1)})
    return {"op": op, "id": _one_text(found, "id"), "node": node}


def _read_change_document(root):
    if _local(root) != "contactsync":
        _fail(root, "the root element must be <contactsync>")
    rev = root.get("rev")
    if rev is None or not re.fullmatch(r"0|[1-9][0-9]{0,9}", rev) or int(rev) >= 2**31:
        _fail(root, "needs a rev attribute holding a revision number")
    _children(root, {"categories": (0, None), "contacts": (0, None)})
    ops = []
    refids = set()
    for number, node in enumerate(root, 1):
        try:
            item = _read_operation(node)
        except ChangeError as e:
            raise ChangeError("operation %d %s" % (number, e)) from None
        if "refid" in item:
            if item["refid"] in refids:
                raise ChangeError("operation %d <%s>: refid %r is used twice in this document"
                                  % (number, _local(node), item["refid"]))
            refids.add(item["refid"])
        item["node"] = node
        item["number"] = number
        ops.append(item)
    return ops


def _read_operation(node):
    if _local(node) == "categories":
        op = _op(node, ("add", "update", "remove"))
        if op == "add":
            found = _children(node, {"op": (1, 1), "refid": (1, 1), "name": (1, 1)})
            item = {"kind": "categories", "op": op, "refid": _one_text(found, "refid"),
                    "name": _one_text(found, "name")}
        elif op == "update":
            found = _children(node, {"op": (1, 1), "old": (1, 1), "new": (1, 1)})
            old = _children(found["old"][0], {"id": (1, 1)})
            new = _children(found["new"][0], {"name": (1, 1)})
            item = {"kind": "categories", "op": op, "id": _one_text(old, "id"),
                    "name": _one_text(new, "name")}
        else:
            found = _children(node, {"op": (1, 1), "id": (1, 1)})
            item = {"kind": "categories", "op": op, "id": _one_text(found, "id")}
    else:
        op = _op(node, ("add", "update", "remove"))
        if op == "remove":
            found = _children(node, {"op": (1, 1), "id": (1, 1)})
            item = {"kind": "contacts", "op": op, "id": _one_text(found, "id")}
        else:
            key = "refid" if op == "add" else "id"
            found = _children(node, {"op": (1, 1), key: (1, 1), "categories": (0, None),
                                     "fields": (0, None)})
            item = {"kind": "contacts", "op": op, key: _one_text(found, key),
                    "memberships": [_read_membership(n) for n in found.get("categories", [])],
                    "fields": [_read_field(n, op) for n in found.get("fields", [])]}
    return item


def _refuse(node, message):
    raise OperationRefused("<%s>: %s" % (_local(node), message))


class _Working:
    """Changes of one document, collected apart from the store until the
    last operation has been applied. Every operation is checked completely
    before it changes anything here, so a refused one leaves no trace."""

    def __init__(self, store):
        self.store = store
        self.now = store.clock.iso_now()
        self.groups = [dict(g) for g in store.groups]
        self.contacts = store.contacts
        self.index = {}
        for i, c in enumerate(self.contacts):
            self.index.setdefault(c["id"], i)
        self.changed = {}  # index -> working copy
        self.removed = set()
        self.added = []
        self.added_by_id = {}
        self.group_refids = {}
        self.next_ids = dict(store.next_ids)
        self._group_index = None

    def _new_id(self, kind):
        value = self.next_ids[kind]
        self.next_ids[kind] = value + 1
        return str(value)

    def _group(self, gid):
        if self._group_index is None:
            self._group_index = {}
            for g in self.groups:
                self._group_index.setdefault(g["id"], g)
        return self._group_index.get(gid)

    def _work(self, i):
        if i not in self.changed:
            self.changed[i] = copy.deepcopy(self.contacts[i])
        return self.changed[i]

    def _stored_index(self, cid, node):
        """The list index of a stored contact that is still there."""
        i = self.index.get(cid)
        if i is None or i in self.removed:
            _refuse(node, "unknown contact id %r" % cid)
        return i

    def apply(self, op, result, diff_ops):
        """Checks one operation and applies it, or raises OperationRefused
        having changed nothing. Fills in the id of an add in `result`."""
        if op["kind"] == "categories":
            self._apply_group(op, result)
        else:
            self._apply_contact(op, result, diff_ops)

    def _apply_group(self, op, result):
        node = op["node"]
        if op["op"] == "add":
            gid = self._new_id("group")
            self.groups.append({"id": gid, "name": op["name"], "created": self.now,
                                "updated": self.now})
            if self._group_index is not None:
                self._group_index.setdefault(gid, self.groups[-1])
            self.group_refids[op["refid"]] = gid
            result["id"] = gid
            return
        group = self._group(op["id"])
        if group is None:
            _refuse(node, "unknown category id %r" % op["id"])
        if op["op"] == "update":
            group["name"] = op["name"]
            group["updated"] = self.now
            return
        self.groups = [g for g in self.groups if g is not group]
        self._group_index = None
        for i, c in enumerate(self.contacts):
            current = self.changed.get(i, c)
            if i not in self.removed and op["id"] in current["categories"]:
                work = self._work(i)
                work["categories"] = [x for x in work["categories"] if x != op["id"]]
        for c in self.added:
            c["categories"] = [x for x in c["categories"] if x != op["id"]]

    def _memberships(self, op):
        """The memberships of a contact operation as (op, group id), each
        group checked."""
        out = []
        for m in op["memberships"]:
            if m["op"] == "removeFrom":
                out.append((m["op"], m["id"]))
                continue
            if "refid" in m:
                gid = self.group_refids.get(m["refid"])
                if gid is None or self._group(gid) is None:
                    _refuse(m["node"], "refid %r names no category added earlier in this document"
                            % m["refid"])
            else:
                gid = m["id"]
                if self._group(gid) is None:
                    _refuse(m["node"], "unknown category id %r" % gid)
            out.append((m["op"], gid))
        return out

    def _apply_contact(self, op, result, diff_ops):
        node = op["node"]
        if op["op"] == "remove":
            self.removed.add(self._stored_index(op["id"], node))
            return

        # Check everything against the contact as it stands ...
        index = None
        if op["op"] == "update":
            contact = self.added_by_id.get(op["id"])
            if contact is None:
                index = self._stored_index(op["id"], node)
                contact = self.changed.get(index, self.contacts[index])
        else:
            contact = None
        memberships = self._memberships(op)
        removals = set()
        if contact is not None:
            present = {f["id"] for f in contact["fields"]}
            for f in op["fields"]:
                if f["op"] != "remove":
                    continue
                if f["id"] not in present or f["id"] in removals:
                    _refuse(f["node"], "contact %r has no field id %r" % (contact["id"], f["id"]))
                removals.add(f["id"])

        # ... then change it.
        if op["op"] == "add":
            cid = self._new_id("contact")
            contact = {"id": cid, "created": self.now, "updated": self.now, "fields": [],
                       "categories": []}
            self.added.append(contact)
            self.added_by_id[cid] = contact
            result["id"] = cid
        else:
            if index is not None:
                contact = self._work(index)
            contact["updated"] = self.now
        for word, gid in memberships:
            if word == "addTo":
                if gid not in contact["categories"]:
                    contact["categories"].append(gid)
            else:
                contact["categories"] = [x for x in contact["categories"] if x != gid]
        if removals:
            contact["fields"] = [x for x in contact["fields"] if x["id"] not in removals]
        for f in op["fields"]:
            if f["op"] == "add":
                field = {"id": self._new_id("field")}
                field.update(f["field"])
                contact["fields"].append(field)
        diff_ops.append((op["op"], contact))

    def stored_objects(self):
        """Python ids of the records that are new or changed and not removed."""
        out = {id(c) for c in self.added}
        out.update(id(c) for i, c in self.changed.items() if i not in self.removed)
        return out

    def commit(self):
        store = self.store
        contacts = []
        for i, c in enumerate(self.contacts):
            if i in self.removed:
                continue
            contacts.append(self.changed.get(i, c))
        contacts.extend(self.added)
        store.contacts = contacts
        store.groups = self.groups
        store.next_ids = self.next_ids
