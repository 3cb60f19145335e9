"""Start-up of the local contacts service: options, state folder, the three
endpoints, the ready line on standard output, and a clean stop on SIGTERM."""

import argparse
import ctypes
import gc
import json
import logging
import os
import secrets
import signal
import string
import sys
import threading

from . import files
from . import oauth
from . import seed as seed_mod
from . import server
from . import store as store_mod
from . import tls

log = logging.getLogger("pellucard-emulator")


def _port(text):
    value = int(text)
    if not 0 <= value <= 65535:
        raise argparse.ArgumentTypeError("a port from 0 to 65535")
    return value


def _non_negative(text):
    value = int(text)
    if value < 0:
        raise argparse.ArgumentTypeError("a number of 0 or more")
    return value


def parse_options(argv):
    p = argparse.ArgumentParser(prog="pellucard-emulator",
                                description="Local contacts service for the Pellucard demo and tests.")
    p.add_argument("--state", default="./emulator-state",
                   help="folder for data, consumer settings, tokens and TLS files (default ./emulator-state)")
    p.add_argument("--login-port", type=_port, default=0, help="HTTPS port of the login endpoint (0 = free)")
    p.add_argument("--api-port", type=_port, default=0, help="HTTP port of the social API (0 = free)")
    p.add_argument("--admin-port", type=_port, default=0, help="HTTP port of the admin interface (0 = free)")
    p.add_argument("--seed-contacts", type=_non_negative, default=50, help="contacts of the sample data")
    p.add_argument("--seed-groups", type=_non_negative, default=6, help="groups of the sample data")
    p.add_argument("--seed", type=int, default=1, help="seed of the sample data generator")
    p.add_argument("--token-lifetime", type=_non_negative, default=3600, help="access token lifetime in seconds")
    p.add_argument("--cert-host", default=None,
                   help="serve a login certificate issued for this host name only")
    p.add_argument("--print-verifier", action="store_true",
                   help="approve every new authorization request at once and print its code on stderr")
    p.add_argument("--socket-timeout", type=float, default=30.0,
                   help="seconds a connection may stay silent before it is closed")
    p.add_argument("--exit-with-parent", action="store_true",
                   help="stop when the process that started the service ends (Linux)")
    p.add_argument("--quiet", action="store_true", help="log only warnings and errors")
    options = p.parse_args(argv)
    if options.cert_host is not None and not tls.valid_host_name(options.cert_host):
        p.error("--cert-host: not a host name")
    return options


def _consumer(folder):
    path = os.path.join(folder, "consumer.json")
    try:
        with open(path, "r", encoding="utf-8") as f:
            data = json.load(f)
        if isinstance(data.get("consumer_key"), str) and isinstance(data.get("consumer_secret"), str):
            return data["consumer_key"], data["consumer_secret"]
    except (FileNotFoundError, ValueError, AttributeError):
        pass
    key, secret = oauth.make_consumer_key(), oauth.make_consumer_secret()
    files.write_private_json(path, {"consumer_key": key, "consumer_secret": secret})
    return key, secret


def make_guid():
    alphabet = string.ascii_uppercase + string.digits
    return "".join(secrets.choice(alphabet) for _ in range(26))


def _exit_with_parent():
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(1, signal.SIGTERM, 0, 0, 0)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        log.warning("--exit-with-parent is not supported here")


def main(argv=None):
    options = parse_options(sys.argv[1:] if argv is None else argv)
    logging.basicConfig(stream=sys.stderr, level=logging.WARNING if options.quiet else logging.INFO,
                        format="pellucard-emulator: %(message)s")
    parent = os.getppid()
    if options.exit_with_parent:
        _exit_with_parent()
        if os.getppid() != parent:
            return 0

    stop = threading.Event()

    def on_signal(signum, _frame):
        stop.set()

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)

    # Large address books are millions of small objects without cycles:
    # collect the young ones less often.
    gc.set_threshold(50000, 20, 100)
    folder = os.path.abspath(options.state)
    os.makedirs(folder, mode=0o700, exist_ok=True)
    clock = oauth.Clock()
    consumer_key, consumer_secret = _consumer(folder)

    store = store_mod.Store(os.path.join(folder, "data.json"), clock, make_guid)
    store.start_writer()
    try:
        loaded = store.load_file()
    except (ValueError, store_mod.StateError) as e:
        log.error("cannot read %s: %s", store.path, e)
        return 2
    if not loaded:
        data = seed_mod.make_seed(options.seed, options.seed_contacts, options.seed_groups)
        store.replace(data, trusted=True)
    elif not store.user_guid:
        store.user_guid = make_guid()
        store.save()
    tokens = oauth.TokenStore(os.path.join(folder, "tokens.json"), clock, consumer_key, consumer_secret,
                              options.token_lifetime)
    try:
        ca_file, _ = tls.ensure_ca(folder)
        cert, key = tls.ensure_server_cert(folder, options.cert_host)
        context = tls.server_context(cert, key)
    except (RuntimeError, OSError, ValueError) as e:
        log.error("cannot set up TLS: %s", e)
        return 2

    service = server.Service(options, clock, store, tokens)
    try:
        login = server.TlsServer(("127.0.0.1", options.login_port), server.LoginHandler, service,
                                 options.socket_timeout, context)
        api = server.Server(("127.0.0.1", options.api_port), server.ApiHandler, service, options.socket_timeout)
        admin = server.Server(("127.0.0.1", options.admin_port), server.AdminHandler, service,
                              options.socket_timeout)
    except OSError as e:
        log.error("cannot open a port: %s", e)
        return 2
    servers = [login, api, admin]
    threads = []
    for srv in servers:
        t = threading.Thread(target=srv.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True)
        t.start()
        threads.append(t)
    lp, ap, dp = (srv.server_address[1] for srv in servers)
    service.info = {
        "login_url": "https://127.0.0.1:%d" % lp,
        "api_url": "http://127.0.0.1:%d" % ap,
        "admin_url": "http://127.0.0.1:%d" % dp,
        "ca_file": ca_file,
        "consumer_key": consumer_key,
        "consumer_secret": consumer_secret,
        "user_guid": store.user_guid,
        "login_host": "127.0.0.1:%d" % lp,
        "api_host": "127.0.0.1:%d" % ap,
        "pid": os.getpid(),
    }
    sys.stdout.write(json.dumps(service.info) + "\n")
    sys.stdout.flush()
    log.info("ready: login https://127.0.0.1:%d, api http://127.0.0.1:%d, admin http://127.0.0.1:%d, "
             "state %s", lp, ap, dp, folder)
    while not stop.wait(0.5):
        pass
    log.info("stopping")
    for srv in servers:
        srv.shutdown()
        srv.server_close()
    if not store.flush():
        log.error("data.json could not be written before the end")
        return 1
    return 0
