"""The published vectors of tests/data, read here in their FileTest layout (the C++ tests read
the same files): "#" comments, "[...]" instruction lines, "Key = value" attributes, a blank
line after each case."""
import os

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "data")


def cases(name):
    """The cases of tests/data/<name>, each a dict of its attributes (upper-cased keys, the
    values as text), with "[...]" instructions under their own names ("ENCRYPT": "" or "L": "16")."""
    found, instructions, current = [], {}, {}
    with open(os.path.join(DATA, name)) as f:
        for line in list(f) + [""]:
            line = line.strip()
            if line.startswith("#"):
                continue
            if not line:
                if current:
                    found.append({**instructions, **current})
                    current = {}
                continue
            if line.startswith("["):
                key, _, value = line.strip("[]").partition("=")
                instructions[key.strip().upper()] = value.strip()
                continue
            key, _, value = line.partition("=")
            current[key.strip().upper()] = value.strip()
    assert found, f"no case in {name}"
    return found


def message(case):
    """A SHA-file message: Msg in hex, Len in bits (Msg = 00 with Len = 0 is the empty message)."""
    return bytes.fromhex(case["MSG"])[:int(case["LEN"]) // 8]
