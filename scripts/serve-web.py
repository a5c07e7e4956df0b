#!/usr/bin/env python3
"""Serves a folder as a static web host does, for ./play --web: each file
with its content type, compressed for a browser that takes it (the .br or .gz
copy beside it when it is up to date, else gzipped here), and checked again
at every visit (ETag and Last-Modified, answered 304 when unchanged).

It listens on the loopback addresses only (127.0.0.1 and ::1) and serves every
connection on one thread. It holds at most --connections connections at once
(the one that has waited longest for a request makes room for a newcomer), and
drops a connection that sends no whole request, or takes no piece of its
answer, within --timeout seconds.
"""
import argparse
import asyncio
import concurrent.futures
import email.utils
import errno
import functools
import gzip
import http
import http.client
import io
import os
import re
import socket
import sys
import time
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
# Ours first where the browser likes several as well: the smallest.
CODINGS = ("br", "gzip", "identity")
MAX_TARGET = 2048  # bytes of a request's path and query; the site's are short
MAX_HEAD = 64 * 1024  # bytes of a request's line and headers
CHUNK = 64 * 1024
QVALUE = re.compile(r"(0(\.\d{0,3})?|1(\.0{0,3})?)\Z")


def accepted_codings(header):
    """The q-value of each coding an Accept-Encoding header names ("*" for
    the others); None when there is no header."""
    if header is None:
        return None
    q = {}
    for item in header.split(","):
        name, *params = [p.strip() for p in item.split(";")]
        name = name.lower()
        if not name:
            continue
        value = 1.0
        for p in params:
            key, _, v = p.partition("=")
            if key.strip().lower() == "q":
                v = v.strip()
                value = float(v) if QVALUE.match(v) else None
        if value is not None:
            q["gzip" if name == "x-gzip" else name] = value
    return q


def choose_coding(header, available):
    """The coding to send among `available` (in our order of preference):
    the one the browser rates highest; identity when it names none we have."""
    q = accepted_codings(header)
    if q is None:
        return "identity"
    star = q.get("*")

    def rating(c):
        if c in q:
            return q[c]
        if star is not None:
            return star
        # Identity is acceptable unless the header says otherwise.
        return 1.0 if c == "identity" else 0.0

    best = max(available, key=lambda c: (rating(c), -CODINGS.index(c)))
    # A browser that takes nothing we have still gets the file as it is.
    return best if rating(best) > 0 else "identity"


def site_path(target):
    """The path below the site's folder a request target names, as a list of
    names; None when it is no plain path (the answer is then 400)."""
    if not target.startswith("/"):
        return None
    raw = target.split("?", 1)[0].split("#", 1)[0]
    if re.search(r"%(?![0-9A-Fa-f]{2})", raw):
        return None
    names = []
    for part in raw.split("/")[1:]:
        try:
            name = urllib.parse.unquote_to_bytes(part).decode("utf-8")
        except UnicodeDecodeError:
            return None
        # A slash or a backslash inside a name, a NUL or another control
        # character, or a step out of the folder: no file of the site.
        if name in (".", "..") or re.search(r"[/\\\x00-\x1f\x7f]", name):
            return None
        names.append(name)
    return names


class Bad(Exception):
    """A request answered with an error status."""

    def __init__(self, status):
        super().__init__(status)
        self.status = status


async def read_request(reader):
    """The request line, the headers and whether the connection stays open.
    Raises Bad for a request this host does not take."""
    lines, size = [], 0
    while True:
        try:
            line = await reader.readuntil(b"\n")
        except asyncio.LimitOverrunError:
            raise Bad(414 if not lines else 431)
        size += len(line)
        if size > MAX_HEAD:
            raise Bad(431)
        if line in (b"\r\n", b"\n"):
            if lines:
                break
            continue  # empty lines before a request are allowed
        lines.append(line)
    words = lines[0].decode("latin-1").split()
    if len(words) != 3:
        raise Bad(400)
    method, target, version = words
    number = re.fullmatch(r"HTTP/(\d)\.(\d)", version)
    if not number:
        raise Bad(400)
    if number.group(1) != "1":
        raise Bad(505)
    try:
        headers = http.client.parse_headers(io.BytesIO(b"".join(lines[1:]) + b"\r\n"))
    except http.client.HTTPException:  # more headers than it takes
        raise Bad(431)
    tokens = {t.strip().lower() for t in headers.get("Connection", "").split(",")}
    keep = number.group(2) != "0" and "close" not in tokens  # HTTP/1.0: one request
    # A body no answer here reads would be taken for the next request.
    if headers.get("Transfer-Encoding") or headers.get("Content-Length", "0").strip() != "0":
        keep = False
    return method, target, headers, keep


class Site:
    def __init__(self, root, timeout, connections):
        self.root, self.timeout, self.connections = root, timeout, connections
        self.gzipped = {}  # path -> ((mtime, size), future of the bytes), for files with no .gz copy
        self.open = set()
        self.waiting = {}  # the connections waiting for a request, oldest first

    async def visit(self, reader, writer):
        if len(self.open) >= self.connections:
            # Room for the newcomer: the connection that has waited longest
            # for its request goes (a browser opens another when it needs one).
            oldest = next(iter(self.waiting), None)
            if oldest is None:
                writer.transport.abort()
                return
            del self.waiting[oldest]
            self.open.discard(oldest)
            oldest.transport.abort()
        self.open.add(writer)
        try:
            keep = True
            while keep:
                self.waiting[writer] = None
                try:
                    async with asyncio.timeout(self.timeout):
                        method, target, headers, keep = await read_request(reader)
                except Bad as e:  # no telling where the next request starts
                    await self.send(writer, "-", e.status, {}, None, keep=False)
                    break
                finally:
                    self.waiting.pop(writer, None)
                line, head = "%s %s" % (method, target), method == "HEAD"
                try:
                    if method not in ("GET", "HEAD"):
                        raise Bad(501)
                    await self.answer(writer, line, target, headers, keep, head)
                except Bad as e:
                    await self.send(writer, line, e.status, {}, None, keep, head=head)
            # What the browser still sends is read, a moment, before the
            # connection closes: closed unread, it would lose the browser the answer.
            writer.write_eof()
            try:
                async with asyncio.timeout(min(1, self.timeout)):
                    while await reader.read(CHUNK):
                        pass
            except TimeoutError:
                pass
            writer.close()
        except (asyncio.IncompleteReadError, TimeoutError, OSError):
            writer.transport.abort()  # gone, or too slow: dropped with what it was sent
        finally:
            self.open.discard(writer)

    async def answer(self, writer, line, target, headers, keep, head):
        if len(target) > MAX_TARGET:  # read as Latin-1: one character a byte
            raise Bad(414)
        if not target.startswith("/") and "://" in target:  # absolute form, as to a proxy
            target = "/" + target.split("://", 1)[1].partition("/")[2]
        names = site_path(target)
        if names is None:
            raise Bad(400)
        path = os.path.realpath(os.path.join(self.root, *names))
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        if not path.startswith(self.root + os.sep) or not os.path.isfile(path):
            raise Bad(404)
        ext = os.path.splitext(path)[1]
        try:
            stat = os.stat(path)
        except OSError:  # gone since
            raise Bad(404)

        copies = {}
        if ext in COMPRESSIBLE:
            for name, suffix in (("br", ".br"), ("gzip", ".gz")):
                copy = path + suffix
                if os.path.isfile(copy) and os.stat(copy).st_mtime >= stat.st_mtime:
                    copies[name] = copy
            available = [c for c in CODINGS if c in copies or c in ("gzip", "identity")]
        else:
            available = ["identity"]
        encoding = choose_coding(headers.get("Accept-Encoding"), available)
        if encoding == "identity":
            encoding = None
        tag = '"%x-%x%s"' % (stat.st_size, int(stat.st_mtime * 1000), "-" + encoding if encoding else "")

        fields = {
            "Content-Type": TYPES.get(ext, "application/octet-stream"),
            "ETag": tag,
            "Last-Modified": email.utils.formatdate(stat.st_mtime, usegmt=True),
            # Kept, but asked for again at every visit: a new version shows at once.
            "Cache-Control": "no-cache",
        }
        if ext in COMPRESSIBLE:
            fields["Vary"] = "Accept-Encoding"
        if unchanged(headers, tag, stat.st_mtime):
            await self.send(writer, line, 304, fields, None, keep)
            return
        if encoding:
            fields["Content-Encoding"] = encoding
        if encoding and encoding not in copies:
            data = await self.gzip(path, stat)
            await self.send(writer, line, 200, fields, None if head else data, keep, len(data))
            return
        try:
            f = open(copies.get(encoding, path), "rb")
        except OSError:
            raise Bad(404)
        with f:
            size = os.fstat(f.fileno()).st_size
            await self.send(writer, line, 200, fields, None if head else f, keep, size)

    async def send(self, writer, line, status, fields, body, keep, size=None, head=False):
        """The answer's head, then its body (bytes, or a file sent in pieces so
        that a reader that stalls holds no whole file), each piece taken by
        the browser within the time limit."""
        if status >= 400:
            says = b"%d %s\n" % (status, http.HTTPStatus(status).phrase.encode())
            fields = {"Content-Type": "text/plain; charset=utf-8"}
            body, size = None if head else says, len(says)
        lines = ["HTTP/1.1 %d %s" % (status, http.HTTPStatus(status).phrase),
                 "Date: " + email.utils.formatdate(usegmt=True)]
        lines += ["%s: %s" % kv for kv in fields.items()]
        if size is not None:
            lines.append("Content-Length: %d" % size)
        if not keep:
            lines.append("Connection: close")
        sys.stderr.write('%s "%s" %d\n' % (time.strftime("%d/%b/%Y %H:%M:%S"), line, status))
        writer.write(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"))
        left = size if body is not None else 0
        while True:
            if isinstance(body, bytes):
                writer.write(body)
                left = 0
            elif left > 0:
                piece = body.read(min(CHUNK, left))
                if not piece:  # cut short since: the browser sees the length is wrong
                    raise OSError("file shortened")
                writer.write(piece)
                left -= len(piece)
            async with asyncio.timeout(self.timeout):
                await writer.drain()
            if left <= 0:
                return

    async def gzip(self, path, stat):
        key = (stat.st_mtime, stat.st_size)
        kept = self.gzipped.get(path)
        if kept is None or kept[0] != key:
            with open(path, "rb") as f:
                data = f.read()
            work = functools.partial(gzip.compress, data, 9, mtime=0)
            kept = self.gzipped[path] = (key, asyncio.get_running_loop().run_in_executor(None, work))
        return await kept[1]


def unchanged(headers, tag, mtime):
    match = headers.get("If-None-Match")
    if match is not None:
        return tag in [t.strip() for t in match.split(",")] or match.strip() == "*"
    since = headers.get("If-Modified-Since")
    if since:
        try:
            return int(mtime) <= email.utils.parsedate_to_datetime(since).timestamp()
        except (TypeError, ValueError):
            return False
    return False


def listen(port):
    """Sockets on 127.0.0.1 and ::1 (when the machine has IPv6) on one port;
    port 0 picks a free one for both."""
    for _ in range(20):
        v4 = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        v4.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        v4.bind(("127.0.0.1", port))
        chosen = v4.getsockname()[1]
        try:
            v6 = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
        except OSError:
            return [v4], chosen
        v6.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        v6.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            v6.bind(("::1", chosen))
        except OSError as e:
            v6.close()
            if e.errno == errno.EADDRINUSE and port == 0:
                v4.close()
                continue  # the free IPv4 port is taken on IPv6: another one
            if e.errno == errno.EADDRNOTAVAIL:
                return [v4], chosen  # no IPv6 loopback here
            v4.close()
            raise
        return [v4, v6], chosen
    raise OSError(errno.EADDRINUSE, "no port free on both 127.0.0.1 and ::1")


async def serve(sockets, site, banner):
    # The threads that gzip a file the first time it is asked for: all others
    # are waited for on this one thread, however many browsers are connected.
    asyncio.get_running_loop().set_default_executor(concurrent.futures.ThreadPoolExecutor(2))
    servers = [await asyncio.start_server(site.visit, sock=s, limit=MAX_HEAD, backlog=1024)
               for s in sockets]
    print(banner, flush=True)
    await asyncio.gather(*(server.serve_forever() for server in servers))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder")
    parser.add_argument("old_port", nargs="?", type=int, metavar="PORT", help=argparse.SUPPRESS)
    parser.add_argument("--port", type=int, default=8080, help="0 for any free one (default 8080)")
    parser.add_argument("--connections", type=int, default=256,
                        help="connections held at once (default 256)")
    parser.add_argument("--timeout", type=float, default=30.0,
                        help="seconds for a whole request, or for each piece of an answer (default 30)")
    args = parser.parse_args()
    port = args.old_port if args.old_port is not None else args.port
    if not os.path.isdir(args.folder):
        parser.error("no folder %s" % args.folder)
    if args.connections < 1 or args.timeout <= 0:
        parser.error("--connections and --timeout must be above 0")
    site = Site(os.path.realpath(args.folder), args.timeout, args.connections)
    try:
        sockets, port = listen(port)
    except OSError as e:
        sys.exit("serve-web.py: cannot listen on port %d: %s" % (port, e.strerror or e))
    where = " and ".join("http://%s/" % ("[::1]:%d" if s.family == socket.AF_INET6 else "127.0.0.1:%d") % port
                         for s in sockets)
    try:
        asyncio.run(serve(sockets, site, "Serving %s at %s (Ctrl+C stops it)" % (args.folder, where)))
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
