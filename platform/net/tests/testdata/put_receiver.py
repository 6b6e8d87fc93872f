#!/usr/bin/env python3
"""A receiver of resumable PUTs on 127.0.0.1 for the body writer's tests, plain or TLS.

A PUT writes its body into DIR/<last part of the path> at the offset its Content-Range
names ("bytes a-b/N"); "bytes */N" asks what arrived (308, with Range once bytes came).
Misbehaviour at an absolute byte K of the file, named in the query: drop=K closes the
connection there, answer=K answers 401 there and reads no more, silent=K stops there
for `seconds` (default 3). Every request goes to DIR/requests.log as a JSON line.
"""
import argparse, json, os, socket, ssl, time, urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

args = None


def log(entry):
    with open(os.path.join(args.dir, "requests.log"), "a") as f:
        f.write(json.dumps(entry) + "\n")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def reply(self, status, body=b"", headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def do_PUT(self):
        u = urllib.parse.urlparse(self.path)
        q = dict(urllib.parse.parse_qsl(u.query))
        path = os.path.join(args.dir, os.path.basename(u.path) or "body")
        length = int(self.headers.get("Content-Length", "0"))
        crange = self.headers.get("Content-Range", "")
        entry = {"path": u.path, "headers": {k.lower(): v for k, v in self.headers.items()}, "length": length}
        have = os.path.getsize(path) if os.path.exists(path) else 0
        if crange.startswith("bytes */"):
            log(dict(entry, kind="query", received=have))
            return self.reply(308, headers=[("Range", "bytes=0-%d" % (have - 1))] if have else [])
        start = int(crange.split(" ")[1].split("-")[0]) if crange else 0
        total = int(crange.split("/")[1]) if crange else length
        if start > have:
            self.rfile.read(length)
            log(dict(entry, kind="bad offset", start=start))
            return self.reply(400)
        cuts = {k: int(q[k]) for k in ("drop", "answer", "silent") if k in q and int(q[k]) > start}
        got = 0
        with open(path, "r+b" if os.path.exists(path) else "wb") as f:
            f.truncate(start)
            f.seek(start)
            while got < length:
                want = min(1 << 16, length - got, *[at - start - got for at in cuts.values() if at > start + got])
                chunk = self.rfile.read(want)
                if not chunk:
                    break
                f.write(chunk)
                got += len(chunk)
                hit = [k for k, at in cuts.items() if at == start + got]
                if not hit:
                    continue
                f.flush()
                log(dict(entry, kind=hit[0], start=start, received=start + got))
                self.close_connection = True
                if hit[0] == "drop":
                    self.connection.shutdown(socket.SHUT_RDWR)
                elif hit[0] == "answer":
                    self.reply(401, b'{"error":401}', [("Content-Type", "application/json"), ("Connection", "close")])
                    # A polite server reads on a little so the client sees the answer.
                    self.connection.settimeout(2)
                    try:
                        while self.rfile.read(1 << 16):
                            pass
                    except OSError:
                        pass
                else:
                    time.sleep(float(q.get("seconds", "3")))
                return
        if got < length:
            log(dict(entry, kind="cut", start=start, received=start + got))
            self.close_connection = True
            return
        log(dict(entry, kind="stored", start=start, received=start + got))
        if start + got < total:
            return self.reply(308, headers=[("Range", "bytes=0-%d" % (start + got - 1))])
        self.reply(200, json.dumps({"received": start + got}).encode(), [("Content-Type", "application/json")])


def main():
    global args
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True)
    p.add_argument("--cert")
    p.add_argument("--key")
    args = p.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(os.path.join(args.dir, "port.tmp"), "w") as f:
        f.write(str(server.server_port))
    os.rename(os.path.join(args.dir, "port.tmp"), os.path.join(args.dir, "port"))
    server.serve_forever()


if __name__ == "__main__":
    main()
