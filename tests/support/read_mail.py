#!/usr/bin/python3
"""Reads the messages that smtp_server.py stored and prints them as one JSON array.

Every message is parsed by Python's email package (policy.default): headers decoded, body
text decoded by its charset, attachments decoded from their transfer encoding. Fields:
envelope {mail_from, rcpt_tos, login}; headers and raw_headers (name -> value, decoded / as sent);
date_epoch; content_type; defects (what the parser found wrong, with the part's type, and ISO-2022-JP
that does not shift back to ASCII at the end of a line or encoded word);
raw_ascii_only, raw_max_line (octets, without CRLF); body {text, content_type, charset,
cte}; attachments [{filename, content_type, disposition, cte, data_base64, sha256}].
"""

import base64
import email
import email.policy
import email.utils
import hashlib
import json
import os
import re
import sys


def defects_of(message):
    found = [f"{message.get_content_type()}: {type(d).__name__}" for d in message.defects]
    for name, value in message.items():
        found += [f"{name}: {type(d).__name__}" for d in getattr(value, "defects", ())]
    return found


def jis_lines_not_back_in_ascii(data):
    """ISO-2022-JP lines must shift back to ASCII before they end (RFC 1468)."""
    bad = 0
    for line in data.split(b"\n"):
        shifts = [line.rfind(esc) for esc in (b"\x1b$B", b"\x1b$@", b"\x1b(J", b"\x1b(I")]
        if max(shifts) > line.rfind(b"\x1b(B"):
            bad += 1
    return bad


def iso2022jp_defects(message, raw_headers):
    found = []
    for part in message.walk():
        if part.get_content_charset() == "iso-2022-jp" and not part.is_multipart():
            if jis_lines_not_back_in_ascii(part.get_payload(decode=True) or b""):
                found.append(f"{part.get_content_type()}: ISO-2022-JP line not ending in ASCII")
    for name, value in raw_headers.items():
        for word in re.findall(r"=\?ISO-2022-JP\?B\?([A-Za-z0-9+/=]*)\?=", value, re.IGNORECASE):
            if jis_lines_not_back_in_ascii(base64.b64decode(word)):
                found.append(f"{name}: ISO-2022-JP encoded word not ending in ASCII")
    return found


def read(stem):
    with open(stem + ".json", encoding="utf-8") as f:
        envelope = json.load(f)
    with open(stem + ".eml", "rb") as f:
        raw = f.read()
    msg = email.message_from_bytes(raw, policy=email.policy.default)

    lines = raw.split(b"\r\n")
    out = {
        "envelope": envelope,
        "raw_ascii_only": all(b < 0x80 for b in raw),
        "raw_max_line": max(len(line) for line in lines),
        "raw_bare_lf": b"\n" in raw.replace(b"\r\n", b""),
        "headers": {name: str(value) for name, value in msg.items()},
        "raw_headers": {},
        "content_type": msg.get_content_type(),
        "defects": [],
        "body": None,
        "attachments": [],
    }
    compat = email.message_from_bytes(raw, policy=email.policy.compat32)
    out["raw_headers"] = {name: str(value) for name, value in compat.items()}
    try:
        out["date_epoch"] = email.utils.parsedate_to_datetime(msg["Date"]).timestamp()
    except (TypeError, ValueError):
        out["date_epoch"] = None

    for part in msg.walk():
        out["defects"] += defects_of(part)
    out["defects"] += iso2022jp_defects(msg, out["raw_headers"])
    body = msg.get_body(preferencelist=("plain",))
    if body is not None:
        out["body"] = {
            "text": body.get_content().replace("\r\n", "\n"),
            "content_type": body.get_content_type(),
            "charset": body.get_content_charset(),
            "cte": body.get("Content-Transfer-Encoding", ""),
        }
    for part in msg.iter_attachments():
        data = part.get_payload(decode=True) or b""
        out["attachments"].append({
            "filename": part.get_filename(),
            "content_type": part.get_content_type(),
            "disposition": part.get_content_disposition(),
            "cte": part.get("Content-Transfer-Encoding", ""),
            "data_base64": base64.b64encode(data).decode(),
            "sha256": hashlib.sha256(data).hexdigest(),
        })
    return out


def main():
    store = sys.argv[1]
    stems = sorted(n[:-5] for n in os.listdir(store) if n.endswith(".json"))
    result = [read(os.path.join(store, s)) for s in stems]
    sys.stdout.buffer.write(json.dumps(result, ensure_ascii=False).encode("utf-8"))


if __name__ == "__main__":
    main()
