"""The local certificate authority and the login endpoint's server
certificates, made once per state folder with the openssl command."""

import ipaddress
import os
import re
import ssl
import subprocess

_HOST_NAME = re.compile(r"^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$")


def valid_host_name(name):
    if len(name) > 253:
        return False
    try:
        ipaddress.ip_address(name)
        return True
    except ValueError:
        return _HOST_NAME.match(name) is not None


def _run(args, cwd):
    result = subprocess.run(["openssl"] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        raise RuntimeError("openssl %s failed: %s" % (args[0], result.stderr.decode(errors="replace").strip()))


def _new_key(path, cwd):
    old = os.umask(0o077)
    try:
        _run(["genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", path], cwd)
    finally:
        os.umask(old)


def ensure_ca(folder):
    ca_cert = os.path.join(folder, "ca.pem")
    ca_key = os.path.join(folder, "ca.key")
    if os.path.exists(ca_cert) and os.path.exists(ca_key):
        return ca_cert, ca_key
    _new_key("ca.key", folder)
    _run(["req", "-x509", "-new", "-key", "ca.key", "-out", "ca.pem.tmp", "-days", "3650", "-sha256",
          "-subj", "/O=Pellucard local service/CN=Pellucard local service CA",
          "-addext", "basicConstraints=critical,CA:TRUE",
          "-addext", "keyUsage=critical,keyCertSign,cRLSign",
          "-addext", "subjectKeyIdentifier=hash"], folder)
    os.replace(os.path.join(folder, "ca.pem.tmp"), ca_cert)
    return ca_cert, ca_key


def ensure_server_cert(folder, host=None):
    """Certificate for 127.0.0.1 and localhost, or only for `host`."""
    ensure_ca(folder)
    if host is None:
        base = "server"
        san = "IP:127.0.0.1,DNS:localhost"
        cn = "127.0.0.1"
    else:
        if not valid_host_name(host):
            raise ValueError("not a host name: %r" % host)
        base = "server-" + host
        try:
            ipaddress.ip_address(host)
            san = "IP:" + host
        except ValueError:
            san = "DNS:" + host
        cn = host
    cert = os.path.join(folder, base + ".pem")
    key = os.path.join(folder, base + ".key")
    if os.path.exists(cert) and os.path.exists(key):
        return cert, key
    _new_key(base + ".key", folder)
    ext = os.path.join(folder, base + ".ext")
    with open(ext, "w", encoding="ascii") as f:
        f.write("basicConstraints=critical,CA:FALSE\n"
                "keyUsage=critical,digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth\n"
                "subjectAltName=%s\n" % san)
    _run(["req", "-new", "-key", base + ".key", "-out", base + ".csr", "-subj", "/CN=" + cn], folder)
    _run(["x509", "-req", "-in", base + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
          "-CAcreateserial", "-out", base + ".pem.tmp", "-days", "825", "-sha256",
          "-extfile", base + ".ext"], folder)
    os.replace(os.path.join(folder, base + ".pem.tmp"), cert)
    for leftover in (base + ".csr", base + ".ext"):
        try:
            os.unlink(os.path.join(folder, leftover))
        except OSError:
            pass
    return cert, key


def server_context(cert, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(cert, key)
    return context
