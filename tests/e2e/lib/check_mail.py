"""Checks what the month-end run mailed and printed against what it should have.

    /usr/bin/python3 check_mail.py --listing LIST.csv --expect EXPECT --pdf-dir DIR
        [--printout FILE] [--subject S] [--sender ADDRESS] SERVER_DIR...

LIST.csv is the run's --list --format csv (each customer's names and balance due). EXPECT holds
a line "mail RECORD ADDRESS" or "print RECORD" for each customer. Every message the servers
took is parsed back: its headers, its text (the customer's names and the balance due as the
statement prints it), and its attachment, which must be byte for byte the PDF in DIR. Each
customer to mail has exactly one message, no other message was sent, and the printout (cut at
its form feeds) holds each customer to print exactly once and no one else.
"""

import argparse
import csv
import email
import email.policy
import email.utils
import glob
import os
import sys


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--listing", required=True)
    p.add_argument("--expect", required=True)
    p.add_argument("--pdf-dir", required=True)
    p.add_argument("--printout")
    p.add_argument("--subject", default="Statement of account")
    p.add_argument("--sender", default="billing@shop.example")
    p.add_argument("servers", nargs="+")
    a = p.parse_args()
    problems = []

    customers = {}
    with open(a.listing, newline="", encoding="utf-8") as f:
        for row in csv.DictReader(f):
            customers[int(row["record"])] = row
    to_mail, to_print = {}, set()
    with open(a.expect) as f:
        for line in f:
            parts = line.split()
            if parts[0] == "mail":
                to_mail[parts[2]] = int(parts[1])
            else:
                to_print.add(int(parts[1]))

    seen_ids, mailed = set(), {}
    for server in a.servers:
        for path in sorted(glob.glob(os.path.join(server, "*.eml"))):
            with open(path, "rb") as f:
                msg = email.message_from_bytes(f.read(), policy=email.policy.default)
            name = os.path.relpath(path)
            to = msg["To"].addresses[0].addr_spec
            mailed[to] = mailed.get(to, 0) + 1
            record = to_mail.get(to)
            if record is None:
                problems.append("%s: mailed to %s, who is not to be mailed" % (name, to))
                continue
            c = customers[record]
            if msg["From"].addresses[0].addr_spec != a.sender:
                problems.append("%s: From %s" % (name, msg["From"]))
            if str(msg["Subject"]) != a.subject:
                problems.append("%s: Subject %r" % (name, str(msg["Subject"])))
            if msg["Date"] is None or email.utils.parsedate_to_datetime(str(msg["Date"])) is None:
                problems.append("%s: no Date" % name)
            mid = str(msg["Message-ID"] or "")
            if not mid or mid in seen_ids:
                problems.append("%s: Message-ID %r missing or not unique" % (name, mid))
            seen_ids.add(mid)
            text = msg.get_body(preferencelist=("plain",)).get_content()
            for want in (c["first_name"], c["last_name"], c["balance_due"]):
                if want not in text:
                    problems.append("%s: the text lacks %r: %r" % (name, want, text))
            attachments = list(msg.iter_attachments())
            if len(attachments) != 1:
                problems.append("%s: %d attachments" % (name, len(attachments)))
                continue
            pdf = attachments[0]
            want_name = "%d-%s-%s.pdf" % (record, c["last_name"], c["first_name"])
            if pdf.get_filename() != want_name or pdf.get_content_type() != "application/pdf":
                problems.append("%s: attachment %s %s" % (name, pdf.get_filename(),
                                                          pdf.get_content_type()))
            with open(os.path.join(a.pdf_dir, want_name), "rb") as f:
                if pdf.get_content() != f.read():
                    problems.append("%s: the PDF differs from %s" % (name, want_name))
    for to, record in to_mail.items():
        if mailed.get(to, 0) != 1:
            problems.append("record %d (%s): %d messages" % (record, to, mailed.get(to, 0)))

    if a.printout is not None:
        with open(a.printout, "rb") as f:
            pieces = [s for s in f.read().split(b"\f") if s.strip()]
        printed = {}
        for piece in pieces:
            # The names stand two lines under "STATEMENT OF:", the first name first.
            lines = piece.decode("cp437").split("\r\n")
            at = [i for i, line in enumerate(lines) if "STATEMENT OF:" in line]
            words = lines[at[0] + 2].split() if at and at[0] + 2 < len(lines) else []
            whose = [r for r, c in customers.items()
                     if words == c["first_name"].split() + c["last_name"].split()]
            if len(whose) != 1:
                problems.append("a printed statement of %s" % whose)
                continue
            printed[whose[0]] = printed.get(whose[0], 0) + 1
        for record in sorted(set(printed) | to_print):
            if record not in to_print:
                problems.append("record %d was printed, but not to be" % record)
            elif printed.get(record, 0) != 1:
                problems.append("record %d printed %d times" % (record, printed.get(record, 0)))

    for problem in problems:
        print("check_mail: " + problem, file=sys.stderr)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
