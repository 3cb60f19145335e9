"""XML in and out: a small strict reader for uploaded documents and the
writers for every XML answer of the service."""

import re
import xml.etree.ElementTree as ET

NS = "urn:pellucard:contactsync"
SVC_NS = "urn:pellucard:contactsync:svc"
# Characters that XML 1.0 cannot carry at all, not even as a reference.
_INVALID_XML_CHARS = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ufffe\uffff\ud800-\udfff]")


class XmlInputError(ValueError):
    """The uploaded body is not a document the service accepts."""


class _TreeBuilder(ET.TreeBuilder):
    def doctype(self, name, pubid, system):
        raise XmlInputError("document type declarations are not accepted")


def parse_document(data):
    """Parses bytes into an ElementTree element with the C tree builder.
    A document type declaration (and with it every entity definition) is
    refused as soon as the parser meets it."""
    parser = ET.XMLParser(target=_TreeBuilder())
    try:
        parser.feed(data)
        return parser.close()
    except ET.ParseError as e:
        raise XmlInputError("not well-formed XML: %s" % e) from None


def has_invalid_chars(text):
    return _INVALID_XML_CHARS.search(text) is not None


def escape_text(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace("\r", "&#13;"))


def escape_attr(text):
    return (escape_text(text).replace('"', "&quot;").replace("\n", "&#10;")
            .replace("\t", "&#9;"))


def _element(out, name, text):
    if text is None:
        return
    if text == "":
        out.append("<%s/>" % name)
    else:
        out.append("<%s>%s</%s>" % (name, escape_text(text), name))


def _dates(obj):
    parts = []
    if obj.get("created") is not None:
        parts.append(' svc:created="%s"' % escape_attr(obj["created"]))
    if obj.get("updated") is not None:
        parts.append(' svc:updated="%s"' % escape_attr(obj["updated"]))
    return "".join(parts)


def _root_open(name, attrs=""):
    return '<?xml version="1.0" encoding="UTF-8"?>\n<%s xmlns="%s" xmlns:svc="%s"%s>' % (
        name, NS, SVC_NS, attrs)


def write_field(out, field):
    out.append("<fields>")
    _element(out, "id", field.get("id"))
    _element(out, "type", field.get("type"))
    flags = field.get("flags")
    if isinstance(flags, list):
        for flag in flags:
            _element(out, "flags", flag)
    else:
        _element(out, "flags", flags)
    _element(out, "title", field.get("title"))
    value = field.get("value")
    if isinstance(value, dict):
        out.append("<value>")
        for part, text in value.items():
            _element(out, part, text)
        out.append("</value>")
    else:
        _element(out, "value", value)
    out.append("</fields>")


def write_contact(out, contact, op=None):
    out.append("<contacts%s>" % _dates(contact))
    _element(out, "id", contact.get("id"))
    _element(out, "op", op)
    for field in contact.get("fields", []):
        write_field(out, field)
    for group_id in contact.get("categories", []):
        out.append("<categories>")
        _element(out, "id", group_id)
        out.append("</categories>")
    out.append("</contacts>")


def categories_document(groups):
    out = [_root_open("categories", ' svc:start="0" svc:count="%d" svc:total="%d"' % (len(groups), len(groups)))]
    for group in groups:
        out.append("<category%s>" % _dates(group))
        _element(out, "id", group.get("id"))
        _element(out, "name", group.get("name"))
        out.append("</category>")
    out.append("</categories>\n")
    return "".join(out).encode("utf-8")


def contacts_document(revision, contacts, total):
    out = [_root_open("contactsync", ' svc:rev="%d" svc:start="0" svc:count="%d" svc:total="%d"'
                      % (revision, len(contacts), total))]
    for contact in contacts:
        write_contact(out, contact)
    out.append("</contactsync>\n")
    return "".join(out).encode("utf-8")


def results_document(revision, results, diff):
    """results: list of dicts (kind, op, refid, id, response);
    diff: list of (op, contact) or None to leave the element out."""
    out = [_root_open("contactsync", ' svc:rev="%d"' % revision), "<results>"]
    for r in results:
        out.append("<%s>" % r["kind"])
        _element(out, "op", r["op"])
        _element(out, "refid", r.get("refid"))
        _element(out, "id", r.get("id"))
        _element(out, "response", r["response"])
        _element(out, "error", r.get("error"))
        out.append("</%s>" % r["kind"])
    out.append("</results>")
    if diff is not None:
        out.append("<diff>")
        for op, contact in diff:
            write_contact(out, contact, op)
        out.append("</diff>")
    out.append("</contactsync>\n")
    return "".join(out).encode("utf-8")


MALFORMED_BODY = (b'<?xml version="1.0" encoding="UTF-8"?>\n<contactsync xmlns="' + NS.encode()
                  + b'"><results><categories><op>add</op></results>')
