#!/usr/bin/python3
"""The browser version's static host (scripts/serve-web.py, what ./play --web
runs) over a small site, with short limits so that slow clients show at once."""
import gzip
import http.client
import os
import re
import select
import socket
import subprocess
import sys
import tempfile
import time
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'scripts', 'serve-web.py')
LIMIT = 0.5  # --timeout, seconds
CONNECTIONS = 32  # --connections for the test of many clients
BIG = 1 << 20  # big.data, random bytes


def start(site, log, *limits):
    """The server on a free port, once it listens: the process, its port and
    what it printed."""
    server = subprocess.Popen([sys.executable, SCRIPT, site, '--port', '0', *limits],
                              stdout=subprocess.PIPE, stderr=log)
    banner = server.stdout.readline().decode()
    server.stdout.close()
    found = re.search(r'127\.0\.0\.1:(\d+)', banner)
    if not found:
        server.kill()
        raise RuntimeError('the server did not start: %r' % banner)
    return server, int(found.group(1)), banner


def threads_and_sockets(pid):
    with open('/proc/%d/status' % pid) as f:
        threads = int(re.search(r'^Threads:\s*(\d+)', f.read(), re.M).group(1))
    fds = '/proc/%d/fd' % pid
    return threads, sum(os.readlink(os.path.join(fds, fd)).startswith('socket:') for fd in os.listdir(fds))


def has_ipv6_loopback():
    try:
        with socket.socket(socket.AF_INET6) as s:
            s.bind(('::1', 0))
        return True
    except OSError:
        return False


class ServeWeb(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        site = os.path.join(cls.dir.name, 'site')
        os.makedirs(os.path.join(site, 'sub'))
        cls.files = {
            'index.html': b'<p>The page.</p>\n' * 40,
            'game.wasm': bytes(range(256)) * 200,
            'game.js': b'console.log(1);\n' * 30,
            'pic.png': b'\x89PNG\r\n\x1a\n' + bytes(100),
            'big.data': os.urandom(BIG),
            'sub/index.html': b'<p>Below.</p>',
        }
        for name, data in cls.files.items():
            cls.write(site, name, data)
        # The build's copies: the page's up to date, the program's older than it.
        cls.br = b'a brotli copy'
        cls.write(site, 'index.html.br', cls.br)
        cls.write(site, 'index.html.gz', gzip.compress(cls.files['index.html']))
        cls.write(site, 'game.wasm.br', b'stale')
        old = os.stat(os.path.join(site, 'game.wasm')).st_mtime - 60
        os.utime(os.path.join(site, 'game.wasm.br'), (old, old))
        cls.write(cls.dir.name, 'outside.txt', b'secret')
        os.symlink(os.path.join(cls.dir.name, 'outside.txt'), os.path.join(site, 'link.txt'))
        cls.site = site

        cls.log = tempfile.TemporaryFile()
        cls.server, cls.port, cls.banner = start(site, cls.log, '--timeout', str(LIMIT))

    @classmethod
    def tearDownClass(cls):
        cls.server.terminate()
        cls.server.wait()
        cls.log.close()
        cls.dir.cleanup()

    @staticmethod
    def write(folder, name, data):
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)

    def setUp(self):
        self.log.seek(0, os.SEEK_END)
        self.logged = self.log.tell()

    def tearDown(self):
        self.assertIsNone(self.server.poll(), 'the server ended')
        self.log.seek(self.logged)
        log = self.log.read().decode(errors='replace')
        at = log.find('Traceback')
        self.assertEqual(at, -1, 'the server wrote a traceback:\n' + log[at:at + 1500])

    def get(self, path, headers=None, method='GET', host='127.0.0.1', port=None):
        conn = http.client.HTTPConnection(host, port or self.port, timeout=10)
        try:
            conn.request(method, path, headers=headers or {})
            r = conn.getresponse()
            return r, r.read()
        finally:
            conn.close()

    def connect(self, request=b'', rcvbuf=None, port=None):
        s = socket.socket()
        self.addCleanup(s.close)
        if rcvbuf:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
        s.connect(('127.0.0.1', port or self.port))
        s.sendall(request)
        return s

    def deaf(self, times, port=None):
        """A client that asks for big.data again and again and reads nothing."""
        one = b'GET /big.data HTTP/1.1\r\nHost: x\r\n\r\n'
        return self.connect(one * times, rcvbuf=4096, port=port)

    @staticmethod
    def drain(s):
        """Bytes read until the server closes; None if it has not within 5 s."""
        got, until = 0, time.monotonic() + 5
        s.settimeout(0.2)
        while time.monotonic() < until:
            try:
                data = s.recv(1 << 16)
            except socket.timeout:
                continue
            except ConnectionResetError:
                return got
            if not data:
                return got
            got += len(data)
        return None

    def exchange(self, request):
        """What the server answers a request sent as it is, until it closes."""
        s = self.connect(request)
        s.settimeout(5)
        answer = b''
        while True:
            data = s.recv(1 << 16)
            if not data:
                return answer
            answer += data

    def test_files_are_sent_in_the_coding_the_browser_rates_highest(self):
        page, wasm = self.files['index.html'], self.files['game.wasm']
        html, app = 'text/html; charset=utf-8', 'application/wasm'
        for path, accept, coding, kind, plain in [
                ('/', 'gzip, deflate, br', 'br', html, page),
                ('/', 'br;q=0, gzip', 'gzip', html, page),
                ('/', 'br;q=0.5, gzip', 'gzip', html, page),
                ('/', 'gzip;q=0', None, html, page),
                ('/', 'gzip;q=0, br;q=0.000', None, html, page),
                ('/', None, None, html, page),
                ('/', '', None, html, page),
                # The stale brotli copy is not sent: gzipped here instead.
                ('/game.wasm', 'br, gzip', 'gzip', app, wasm),
                ('/game.wasm', 'GZip', 'gzip', app, wasm),
                ('/game.wasm', 'identity;q=0, gzip;q=0.1', 'gzip', app, wasm),
                ('/game.wasm', 'gzip;q=0.5, identity', None, app, wasm),
                ('/game.wasm', '*', 'gzip', app, wasm),
                ('/game.wasm', 'gzip;q=bad, identity', None, app, wasm),
                # Nothing acceptable: the file as it is, not a refusal.
                ('/game.wasm', 'gzip;q=0, *;q=0', None, app, wasm),
                ('/game.js', 'gzip', 'gzip', 'text/javascript; charset=utf-8', self.files['game.js']),
                ('/pic.png', 'gzip, br', None, 'image/png', self.files['pic.png']),
                ('/sub', 'br', None, html, self.files['sub/index.html']),
        ]:
            with self.subTest(path=path, accept=accept):
                r, body = self.get(path, {} if accept is None else {'Accept-Encoding': accept})
                self.assertEqual(r.status, 200)
                self.assertEqual(r.getheader('Content-Type'), kind)
                self.assertEqual(r.getheader('Content-Encoding'), coding)
                self.assertEqual(r.getheader('Vary'), None if path == '/pic.png' else 'Accept-Encoding')
                self.assertEqual(int(r.getheader('Content-Length')), len(body))
                if coding == 'br':
                    self.assertEqual(body, self.br)
                else:
                    self.assertEqual(gzip.decompress(body) if coding else body, plain)

    def test_an_unchanged_file_is_answered_304_and_a_changed_one_in_full(self):
        gz = {'Accept-Encoding': 'gzip'}
        r, body = self.get('/game.js', gz)
        tag, date = r.getheader('ETag'), r.getheader('Last-Modified')
        self.assertEqual(r.getheader('Cache-Control'), 'no-cache')
        head, nothing = self.get('/game.js', gz, method='HEAD')
        self.assertEqual((head.status, head.getheader('ETag'), head.getheader('Content-Length'), nothing),
                         (200, tag, str(len(body)), b''))
        for asked in [{'If-None-Match': tag}, {'If-None-Match': '"x", ' + tag}, {'If-Modified-Since': date}]:
            with self.subTest(asked=asked):
                r, body = self.get('/game.js', {**gz, **asked})
                self.assertEqual((r.status, body, r.getheader('ETag')), (304, b'', tag))
                self.assertEqual(r.getheader('Cache-Control'), 'no-cache')
                self.assertEqual(r.getheader('Vary'), 'Accept-Encoding')
        # The same version as it is has its own tag: no cache mixes the two.
        r, body = self.get('/game.js', {'If-None-Match': tag})
        self.assertEqual((r.status, body), (200, self.files['game.js']))
        self.assertNotEqual(r.getheader('ETag'), tag)

        path = os.path.join(self.site, 'game.js')
        later = os.stat(path).st_mtime + 10
        os.utime(path, (later, later))
        r, body = self.get('/game.js', {**gz, 'If-None-Match': tag})
        self.assertEqual(r.status, 200)
        self.assertNotEqual(r.getheader('ETag'), tag)
        self.assertEqual(gzip.decompress(body), self.files['game.js'])

    def test_a_path_that_names_no_file_of_the_site_is_answered_400_or_404(self):
        for path, status in [
                ('/%00', 400),
                ('/index.html%00.png', 400),
                ('/../outside.txt', 400),
                ('/sub/../../outside.txt', 400),
                ('/%2e%2e/outside.txt', 400),
                ('/./index.html', 400),
                ('/sub%2Findex.html', 400),
                ('/sub%5cindex.html', 400),
                ('/sub%0aindex.html', 400),
                ('/%zz', 400),
                ('/index.html%', 400),
                ('/%ff', 400),
                ('index.html', 400),
                ('/' + 'a' * 3000, 414),
                ('/link.txt', 404),
                ('/missing.js', 404),
                ('/sub/', 200),
                ('//index.html?v=%00', 200),
                ('http://127.0.0.1/index.html', 200),
        ]:
            with self.subTest(path=path[:40]):
                r, body = self.get(path)
                self.assertEqual(r.status, status)
                self.assertNotIn(b'secret', body)
        self.assertEqual(self.get('/')[0].status, 200)

    def test_a_request_it_does_not_take_is_answered_with_its_error(self):
        for request, status in [
                (b'GET / HTTP/2.0\r\n\r\n', 505),
                (b'GET / HTTP/1.x\r\n\r\n', 400),
                (b'GET /\r\n\r\n', 400),
                (b'GET / HTTP/1.1 more\r\n\r\n', 400),
                (b'BREW / HTTP/1.1\r\nHost: x\r\n\r\n', 501),
                (b'POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nabcde', 501),
                (b'GET /' + b'a' * 70000 + b' HTTP/1.1\r\n\r\n', 414),
                (b'GET / HTTP/1.1\r\nX: ' + b'a' * 70000 + b'\r\n\r\n', 431),
                (b'GET / HTTP/1.1\r\n' + b'X: y\r\n' * 200 + b'\r\n', 431),
        ]:
            with self.subTest(request=request[:30]):
                answer = self.exchange(request)
                self.assertTrue(answer.startswith(b'HTTP/1.1 %d ' % status), answer[:100])
        # HTTP/1.0 and Connection: close end with their answer; a HEAD has no body, even an error.
        answer = self.exchange(b'GET /pic.png HTTP/1.0\r\n\r\n')
        self.assertTrue(answer.startswith(b'HTTP/1.1 200 ') and answer.endswith(self.files['pic.png']))
        answer = self.exchange(b'HEAD /missing HTTP/1.1\r\nConnection: close\r\n\r\n')
        self.assertTrue(answer.startswith(b'HTTP/1.1 404 ') and answer.endswith(b'\r\n\r\n'), answer)

    def test_one_connection_carries_requests_one_after_another(self):
        answer = self.exchange(b'GET /game.js HTTP/1.1\r\n\r\nGET /missing HTTP/1.1\r\n\r\n'
                               b'HEAD / HTTP/1.1\r\n\r\nGET /pic.png HTTP/1.1\r\nConnection: close\r\n\r\n')
        self.assertEqual(re.findall(rb'HTTP/1.1 (\d+)', answer), [b'200', b'404', b'200', b'200'])
        self.assertIn(self.files['game.js'], answer)
        self.assertTrue(answer.endswith(b'\r\n\r\n' + self.files['pic.png']))

    def test_it_listens_on_both_loopback_addresses(self):
        if not has_ipv6_loopback():
            self.skipTest('no IPv6 loopback here')
        self.assertIn('http://[::1]:%d/' % self.port, self.banner)
        r, body = self.get('/', host='::1')
        self.assertEqual((r.status, body), (200, self.files['index.html']))

    def test_a_client_that_stalls_is_dropped_after_the_time_limit(self):
        get = b'GET / HTTP/1.1\r\nHost: x\r\n\r\n'
        quiet = {
            'silent': self.connect(),
            'half a request': self.connect(b'GET / HTTP/1.1\r\nHost: x\r\n'),
            'idle after an answer': self.connect(get),
        }
        dripping = self.connect(b'GET / HTTP/1.1\r\nX-Slow: ')
        deaf = self.deaf(40)
        start = time.monotonic()
        # A byte every 50 ms still gets no more than the limit for the whole request.
        while time.monotonic() < start + 5:
            try:
                dripping.send(b'a')
            except OSError:
                break
            try:
                if select.select([dripping], [], [], 0.05)[0] and not dripping.recv(1):
                    break
            except OSError:
                break
        self.assertLess(time.monotonic() - start, 6 * LIMIT, 'a request sent a byte at a time is not cut')
        for name, s in quiet.items():
            with self.subTest(client=name):
                self.assertIsNotNone(self.drain(s))
                self.assertLess(time.monotonic() - start, 6 * LIMIT)
        time.sleep(max(0, start + 4 * LIMIT - time.monotonic()))
        got = self.drain(deaf)
        self.assertIsNotNone(got)
        self.assertLess(got, 40 * BIG, 'a client that does not read is not dropped')
        for s in [*quiet.values(), dripping, deaf]:
            s.close()
        self.assertEqual(self.get('/')[0].status, 200)

    def test_stalled_clients_hold_no_thread_and_keep_no_one_else_waiting(self):
        # The time limit ./play --web has: nobody is dropped for slowness here.
        server, port, _ = start(self.site, self.log, '--connections', str(CONNECTIONS))
        try:
            for _ in range(200):
                self.connect(b'GET / HTTP/1.1\r\nHost: x\r\n', port=port)
            for _ in range(CONNECTIONS // 2):
                self.deaf(8, port=port)
            time.sleep(0.2)
            start_time = time.monotonic()
            r, body = self.get('/', port=port)
            self.assertEqual((r.status, body), (200, self.files['index.html']))
            self.assertLess(time.monotonic() - start_time, 2)
            # The one thread, and the two that gzip a file the first time.
            threads, sockets = threads_and_sockets(server.pid)
            self.assertLessEqual(threads, 3)
            self.assertLessEqual(sockets, CONNECTIONS + 2 + 2)  # and its two listening, and the loop's pair
        finally:
            server.terminate()
            server.wait()


if __name__ == '__main__':
    unittest.main()
