#!/usr/bin/env python3
"""Serves a folder as a static web host does, for ./play --web: each file
with its content type, compressed for a browser that takes it (the .br or .gz
copy beside it when it is up to date, else gzipped here), and checked again
at every visit (ETag and Last-Modified, answered 304 when unchanged).

    scripts/serve-web.py FOLDER [PORT]
"""
import email.utils
import gzip
import http.server
import os
import sys
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".webmanifest": "application/manifest+json",
    ".json": "application/json",
    ".png": "image/png",
    ".ico": "image/x-icon",
    ".svg": "image/svg+xml",
}
# Pictures are compressed already.
COMPRESSIBLE = {".html", ".js", ".wasm", ".data", ".webmanifest", ".json", ".svg"}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # kept alive between files
    root = "."
    gzipped = {}  # (path, mtime) -> bytes, for files with no .gz copy

    def do_HEAD(self):
        self.answer(body=False)

    def do_GET(self):
        self.answer(body=True)

    def answer(self, body):
        rel = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path).lstrip("/")
        path = os.path.realpath(os.path.join(self.root, rel))
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        if not path.startswith(self.root + os.sep) or not os.path.isfile(path):
            self.send_error(404)
            return
        ext = os.path.splitext(path)[1]
        stat = os.stat(path)
        accepted = self.headers.get("Accept-Encoding", "")
        takes = {e.split(";")[0].strip() for e in accepted.split(",")}

        encoding, sent = None, path
        if ext in COMPRESSIBLE:
            for name, suffix in (("br", ".br"), ("gzip", ".gz")):
                copy = path + suffix
                if name in takes and os.path.isfile(copy) and os.stat(copy).st_mtime >= stat.st_mtime:
                    encoding, sent = name, copy
                    break
            if encoding is None and "gzip" in takes:
                encoding = "gzip"
        tag = '"%x-%x%s"' % (stat.st_size, int(stat.st_mtime * 1000), "-" + encoding if encoding else "")

        headers = {
            "Content-Type": TYPES.get(ext, "application/octet-stream"),
            "ETag": tag,
            "Last-Modified": email.utils.formatdate(stat.st_mtime, usegmt=True),
            # Kept, but asked for again at every visit: a new version shows at once.
            "Cache-Control": "no-cache",
        }
        if ext in COMPRESSIBLE:
            headers["Vary"] = "Accept-Encoding"
        if self.unchanged(tag, stat.st_mtime):
            self.send_response(304)
            for k, v in headers.items():
                self.send_header(k, v)
            self.end_headers()
            return

        if encoding and sent == path:
            key = (path, stat.st_mtime)
            if key not in self.gzipped:
                with open(path, "rb") as f:
                    self.gzipped[key] = gzip.compress(f.read(), 9, mtime=0)
            data = self.gzipped[key]
        else:
            with open(sent, "rb") as f:
                data = f.read()
        self.send_response(200)
        for k, v in headers.items():
            self.send_header(k, v)
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if body:
            self.wfile.write(data)

    def unchanged(self, tag, mtime):
        match = self.headers.get("If-None-Match")
        if match is not None:
            return tag in [t.strip() for t in match.split(",")] or match.strip() == "*"
        since = self.headers.get("If-Modified-Since")
        if since:
            try:
                return int(mtime) <= email.utils.parsedate_to_datetime(since).timestamp()
            except (TypeError, ValueError):
                return False
        return False

    def log_message(self, fmt, *args):
        sys.stderr.write("%s %s\n" % (self.log_date_time_string(), fmt % args))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    Handler.root = os.path.realpath(sys.argv[1])
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8080
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
