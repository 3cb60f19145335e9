"""Files written whole and atomically: a crash leaves the old file or the new
one, never a part. Every such file is readable by its owner only."""

import json
import os
import tempfile


def write_private_text(path, text, sync=False):
    """Replaces path with text (UTF-8), owner-only; with sync, the data is on
    the disk before the file takes the name."""
    folder = os.path.dirname(path) or "."
    fd, tmp = tempfile.mkstemp(prefix="." + os.path.basename(path) + "-", suffix=".tmp",
                               dir=folder)
    try:
        os.fchmod(fd, 0o600)
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write(text)
            if sync:
                f.flush()
                os.fsync(f.fileno())
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise


def write_private_json(path, data, sync=False):
    write_private_text(path, json.dumps(data), sync=sync)
