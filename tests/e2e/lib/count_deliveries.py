"""Counts what every customer got across all the runs of one month-end, and says who got a
statement twice or not at all.

    /usr/bin/python3 count_deliveries.py --expect EXPECT [--printout FILE] [--named FILE]
        SERVER_DIR...

EXPECT holds "mail RECORD ADDRESS" or "print RECORD" a customer, EXPECT.names "RECORD FIRST
LAST". Every message the servers kept
is counted for its recipient; the printout, cut at its form feeds, is counted for the names in
each statement's address block. A customer to mail must have exactly one message, or none and
be named in FILE (what the runs said on standard error) as a message that may have gone; a
customer to print must be in the printout once, or more often and named in FILE as printed
again. Two messages with the same Message-ID (a
message sent again on purpose) count once.
"""

import argparse
import email
import email.policy
import glob
import os
import re
import sys


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--expect", required=True)
    p.add_argument("--printout")
    p.add_argument("--named")
    p.add_argument("dirs", nargs="*")
    a = p.parse_args()
    to_mail, to_print = {}, set()
    for line in open(a.expect):
        f = line.split()
        if f[0] == "mail":
            to_mail[f[2]] = f[1]
        else:
            to_print.add(f[1])
    ids = {}
    for d in a.dirs:
        for name in sorted(glob.glob(os.path.join(d, "*.eml"))):
            m = email.message_from_binary_file(open(name, "rb"), policy=email.policy.default)
            to = m["To"].addresses[0].addr_spec
            ids.setdefault(to, set()).add(m["Message-ID"])
    named = open(a.named).read() if a.named else ""
    bad = []
    for address, record in to_mail.items():
        n = len(ids.get(address, ()))
        if n > 1:
            bad.append("customer %s got %d messages: %s" % (record, n, sorted(ids[address])))
        elif n == 0 and ("may have been mailed" not in named or address not in named):
            bad.append("customer %s got no message and was not named" % record)
    for address in ids:
        if address not in to_mail:
            bad.append("a message to %s, who is not to be mailed" % address)
    if a.printout:
        data = open(a.printout, "rb").read().decode("cp437") if os.path.exists(a.printout) else ""
        statements = [s for s in data.split("\f") if s.strip()]
        expect_names = {}
        for line in open(a.expect + ".names"):
            record, first, last = line.rstrip("\n").split(" ", 2)
            expect_names[record] = (first, last)
        for record in sorted(to_print, key=int):
            first, last = expect_names[record]
            names = "%s %s" % (first, last)
            pattern = re.compile(r"STATEMENT OF:\s+%s\s+%s\s" % (re.escape(first), re.escape(last)))
            n = sum(1 for s in statements if pattern.search(s))
            again = "names.dat:%s: %s %s: printed again" % (record, last, first) in named
            if n != 1 and not (n > 1 and again):
                bad.append("customer %s (%s) is in the printout %d times" % (record, names, n))
    for b in bad:
        print(b, file=sys.stderr)
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
