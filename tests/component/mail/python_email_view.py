#!/usr/bin/python3
"""What Python's email package (policy default) reads in stored messages, for the corpus test.

Reads a JSON list of {"path": .eml file, "msgFrom": stored sender without its closing quote} on
stdin; writes a JSON list of the same length: the fields as Python reads the message, and the
stored sender as Python parses it back.
"""
import datetime
import email
import email.headerregistry
import email.policy
import json
import sys


def addresses(header):
    return [[a.display_name, a.addr_spec] for a in header.addresses] if header is not None else []


def parsed_sender(text):
    try:
        return addresses(email.headerregistry.HeaderRegistry()("from", text))
    except Exception as e:  # the stored text does not parse at all
        return [["unparsable", repr(e)]]


def local_date(msg):
    header = msg["date"]
    when = getattr(header, "datetime", None) if header is not None else None
    if when is None:
        return "", ""
    if when.tzinfo is None:  # "-0000": UTC with no zone known
        when = when.replace(tzinfo=datetime.timezone.utc)
    when = when.astimezone()
    return when.strftime("%d/%m/%y"), when.strftime("%H:%M")


def attachments(part, body, related=False):
    """Our count on Python's tree of parts: files and attached messages, not the body's images."""
    ctype = part.get_content_type()
    if ctype in ("message/rfc822", "message/global", "message/news"):
        return 1
    if part.get_content_maintype() == "multipart" and part.is_multipart():
        inner = related or ctype == "multipart/related"
        return sum(attachments(p, body, inner) for p in part.get_payload())
    if part is body:
        return 0
    if part.get_content_disposition() == "attachment":
        return 1
    return 1 if part.get_filename() is not None and not related else 0


def view(path, stored_from):
    with open(path, "rb") as f:  # message_from_binary_file would turn CRLF into LF
        msg = email.message_from_bytes(f.read(), policy=email.policy.default)
    body_part = msg.get_body(preferencelist=("plain", "html"))
    try:
        body = body_part.get_content() if body_part is not None else ""
    except LookupError:  # get_content refuses a charset Python does not know
        body = body_part.get_payload(decode=True).decode("utf-8", "replace")
    date, time = local_date(msg)
    subject = msg["subject"]
    return {
        "subject": str(subject) if subject is not None else "",
        "from": addresses(msg["from"]),
        "storedFrom": parsed_sender(stored_from),
        "date": date,
        "time": time,
        "attachments": attachments(msg, body_part),
        "body": body,
    }


json.dump([view(item["path"], item["msgFrom"]) for item in json.load(sys.stdin)], sys.stdout)
