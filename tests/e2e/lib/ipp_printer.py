#!/usr/bin/python3
"""A small IPP printer on a loopback port, for the print tests: enough of IPP/2.0 (RFC 8010,
8011) for CUPS to set up a driverless queue for it and send it jobs.

    ipp_printer.py MODE DIR PORT_FILE

MODE is what it takes: "pdf" (PDF and PWG raster), "raster" (PWG raster only), "refuse" (it
claims PDF but refuses every document) or "hold" (takes PDF but never finishes a job). Each
document it takes is kept as DIR/job-N.pdf or DIR/job-N.pwg. It listens on 127.0.0.1, on a free
port that it writes to PORT_FILE once it answers, and runs until it is killed.
"""

import http.server
import os
import socketserver
import struct
import sys
import threading

MODE, DIR, PORT_FILE = sys.argv[1], sys.argv[2], sys.argv[3]

# Value tags.
INTEGER, BOOLEAN, ENUM = 0x21, 0x22, 0x23
RESOLUTION, RANGE = 0x32, 0x33
BEGIN_COLLECTION, END_COLLECTION, MEMBER = 0x34, 0x37, 0x4A
TEXT, NAME, KEYWORD, URI, CHARSET, LANGUAGE, MIME = 0x41, 0x42, 0x44, 0x45, 0x47, 0x48, 0x49
# Group tags.
OPERATION_GROUP, JOB_GROUP, END, PRINTER_GROUP = 0x01, 0x02, 0x03, 0x04

PENDING, PROCESSING, CANCELED, ABORTED, COMPLETED = 3, 5, 7, 8, 9

lock = threading.Lock()
jobs = {}  # id -> {"state": ..., "reasons": ...}
next_job = [1]


def value_bytes(tag, value):
    if tag in (INTEGER, ENUM):
        return struct.pack(">i", value)
    if tag == BOOLEAN:
        return bytes([1 if value else 0])
    if tag == RESOLUTION:
        return struct.pack(">iib", value[0], value[1], 3)
    if tag == RANGE:
        return struct.pack(">ii", value[0], value[1])
    return value.encode()


def attribute(tag, name, *values):
    out = b""
    for i, value in enumerate(values):
        key = name.encode() if i == 0 else b""
        if tag == BEGIN_COLLECTION:
            out += struct.pack(">bh", tag, len(key)) + key + struct.pack(">h", 0)
            out += collection(value)
            continue
        data = value_bytes(tag, value)
        out += struct.pack(">bh", tag, len(key)) + key + struct.pack(">h", len(data)) + data
    return out


def collection(members):
    """A collection's members: (name, tag, value), a value a dict for a collection in it."""
    out = b""
    for name, tag, value in members:
        out += struct.pack(">bhh", MEMBER, 0, len(name)) + name.encode()
        if tag == BEGIN_COLLECTION:
            out += struct.pack(">bhh", tag, 0, 0) + collection(value)
        else:
            data = value_bytes(tag, value)
            out += struct.pack(">bhh", tag, 0, len(data)) + data
    return out + struct.pack(">bhh", END_COLLECTION, 0, 0)


LETTER = [("media-size", BEGIN_COLLECTION, [("x-dimension", INTEGER, 21590),
                                            ("y-dimension", INTEGER, 27940)]),
          ("media-bottom-margin", INTEGER, 0), ("media-left-margin", INTEGER, 0),
          ("media-right-margin", INTEGER, 0), ("media-top-margin", INTEGER, 0)]


def printer_attributes(uri):
    formats = {"pdf": ["application/pdf", "image/pwg-raster", "image/jpeg"],
               "hold": ["application/pdf", "image/pwg-raster", "image/jpeg"],
               "refuse": ["application/pdf", "image/pwg-raster", "image/jpeg"],
               "raster": ["image/pwg-raster", "image/jpeg"]}[MODE]
    a = b""
    a += attribute(URI, "printer-uri-supported", uri)
    a += attribute(KEYWORD, "uri-security-supported", "none")
    a += attribute(KEYWORD, "uri-authentication-supported", "none")
    a += attribute(NAME, "printer-name", "test-" + MODE)
    a += attribute(TEXT, "printer-make-and-model", "Test Printer " + MODE)
    a += attribute(TEXT, "printer-info", "Test Printer " + MODE)
    a += attribute(ENUM, "printer-state", 3)
    a += attribute(KEYWORD, "printer-state-reasons", "none")
    a += attribute(BOOLEAN, "printer-is-accepting-jobs", True)
    a += attribute(KEYWORD, "ipp-versions-supported", "1.1", "2.0")
    a += attribute(ENUM, "operations-supported", 0x02, 0x04, 0x05, 0x06, 0x08, 0x09, 0x0A, 0x0B)
    a += attribute(CHARSET, "charset-configured", "utf-8")
    a += attribute(CHARSET, "charset-supported", "utf-8")
    a += attribute(LANGUAGE, "natural-language-configured", "en")
    a += attribute(LANGUAGE, "generated-natural-language-supported", "en")
    a += attribute(MIME, "document-format-default", formats[0])
    a += attribute(MIME, "document-format-supported", *formats)
    a += attribute(KEYWORD, "media-supported", "na_letter_8.5x11in")
    a += attribute(KEYWORD, "media-default", "na_letter_8.5x11in")
    a += attribute(KEYWORD, "media-ready", "na_letter_8.5x11in")
    a += attribute(BEGIN_COLLECTION, "media-col-database", LETTER)
    a += attribute(BEGIN_COLLECTION, "media-col-default", LETTER)
    a += attribute(BEGIN_COLLECTION, "media-col-ready", LETTER)
    for side in ("bottom", "left", "right", "top"):
        a += attribute(INTEGER, "media-%s-margin-supported" % side, 0)
    a += attribute(KEYWORD, "sides-supported", "one-sided")
    a += attribute(KEYWORD, "sides-default", "one-sided")
    a += attribute(KEYWORD, "print-color-mode-supported", "monochrome")
    a += attribute(KEYWORD, "print-color-mode-default", "monochrome")
    a += attribute(KEYWORD, "print-scaling-supported", "none", "fit")
    a += attribute(KEYWORD, "print-scaling-default", "none")
    a += attribute(RESOLUTION, "printer-resolution-supported", (150, 150))
    a += attribute(RESOLUTION, "printer-resolution-default", (150, 150))
    a += attribute(RESOLUTION, "pwg-raster-document-resolution-supported", (150, 150))
    a += attribute(KEYWORD, "pwg-raster-document-type-supported", "black_1", "sgray_8")
    a += attribute(RANGE, "copies-supported", (1, 1))
    a += attribute(INTEGER, "copies-default", 1)
    a += attribute(KEYWORD, "compression-supported", "none")
    a += attribute(BOOLEAN, "color-supported", False)
    a += attribute(KEYWORD, "job-creation-attributes-supported", "copies", "media", "sides")
    return a


def parse(body):
    """The request's operation, id, its attributes by name (first values) and the document."""
    version, operation, request_id = struct.unpack(">hhi", body[:8])
    i, attrs, name = 8, {}, None
    while i < len(body):
        tag = body[i]
        i += 1
        if tag == END:
            break
        if tag < 0x10:
            continue
        (length,) = struct.unpack(">h", body[i:i + 2])
        i += 2
        if length:
            name = body[i:i + length].decode()
        i += length
        (length,) = struct.unpack(">h", body[i:i + 2])
        i += 2
        value = body[i:i + length]
        i += length
        if length and name not in attrs:
            attrs[name] = struct.unpack(">i", value)[0] if tag in (INTEGER, ENUM) and length == 4 \
                else value.decode(errors="replace")
    return operation, request_id, attrs, body[i:]


def job_group(job_id, uri):
    job = jobs[job_id]
    return (bytes([JOB_GROUP]) + attribute(INTEGER, "job-id", job_id)
            + attribute(URI, "job-uri", uri + "/" + str(job_id))
            + attribute(ENUM, "job-state", job["state"])
            + attribute(KEYWORD, "job-state-reasons", job["reasons"]))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            body = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip(), 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return body
                body += self.rfile.read(size)
                self.rfile.readline()
        return self.rfile.read(int(self.headers.get("Content-Length", 0)))

    def do_GET(self):
        self.send_response(404)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_POST(self):
        operation, request_id, attrs, document = parse(self.read_body())
        uri = "ipp://127.0.0.1:%d/ipp/print" % self.server.server_address[1]
        status, groups = 0x0000, b""
        with lock:
            if operation == 0x000B:  # Get-Printer-Attributes
                groups = bytes([PRINTER_GROUP]) + printer_attributes(uri)
            elif operation == 0x0004:  # Validate-Job
                pass
            elif operation in (0x0005, 0x0002):  # Create-Job, Print-Job
                job_id = next_job[0]
                next_job[0] += 1
                jobs[job_id] = {"state": PENDING, "reasons": "none"}
                if operation == 0x0002:
                    status = self.take(job_id, attrs, document)
                groups = job_group(job_id, uri)
            elif operation == 0x0006:  # Send-Document
                job_id = attrs.get("job-id")
                if job_id not in jobs:
                    status = 0x0406  # not found
                else:
                    status = self.take(job_id, attrs, document)
                    groups = job_group(job_id, uri)
            elif operation == 0x0009:  # Get-Job-Attributes
                job_id = attrs.get("job-id")
                if job_id in jobs:
                    groups = job_group(job_id, uri)
                else:
                    status = 0x0406
            elif operation == 0x000A:  # Get-Jobs
                for job_id in sorted(jobs):
                    if jobs[job_id]["state"] < CANCELED:
                        groups += job_group(job_id, uri)
            elif operation == 0x0008:  # Cancel-Job
                job_id = attrs.get("job-id")
                if job_id in jobs:
                    jobs[job_id] = {"state": CANCELED, "reasons": "job-canceled-by-user"}
            else:
                status = 0x0501  # operation not supported
        reply = struct.pack(">bbhi", 2, 0, status, request_id)
        reply += bytes([OPERATION_GROUP]) + attribute(CHARSET, "attributes-charset", "utf-8")
        reply += attribute(LANGUAGE, "attributes-natural-language", "en")
        reply += groups + bytes([END])
        self.send_response(200)
        self.send_header("Content-Type", "application/ipp")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    @staticmethod
    def take(job_id, attrs, document):
        """Keeps the document as the mode says; the IPP status."""
        kind = attrs.get("document-format", "application/octet-stream")
        is_pdf = document.startswith(b"%PDF")
        is_raster = document.startswith(b"RaS2")
        if MODE == "refuse" or not (is_pdf and MODE != "raster" or is_raster):
            jobs[job_id] = {"state": ABORTED, "reasons": "document-format-error"}
            return 0x040A  # client-error-document-format-not-supported
        ending = "pdf" if is_pdf else "pwg"
        with open(os.path.join(DIR, "job-%d.%s.tmp" % (job_id, ending)), "wb") as out:
            out.write(document)
        os.rename(os.path.join(DIR, "job-%d.%s.tmp" % (job_id, ending)),
                  os.path.join(DIR, "job-%d.%s" % (job_id, ending)))
        with open(os.path.join(DIR, "job-%d.format" % job_id), "w") as out:
            out.write(kind + "\n")
        if MODE == "hold":
            jobs[job_id] = {"state": PROCESSING, "reasons": "job-printing"}
        else:
            jobs[job_id] = {"state": COMPLETED, "reasons": "job-completed-successfully"}
        return 0x0000


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


server = Server(("127.0.0.1", 0), Handler)
with open(PORT_FILE + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(PORT_FILE + ".tmp", PORT_FILE)
server.serve_forever()
