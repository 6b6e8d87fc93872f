#!/usr/bin/env python3
"""The map tests' server on 127.0.0.1: tiles and the map web services.

Every request is logged as one JSON line: its path, query and, for a signed
request, whether the signature is the HMAC-SHA1 of the path and query before
"&signature=" under the key (recomputed here with Python's hmac).
Answers come from a JSON file read at each request: {path: {"status", "body",
"repeat", "silent"}}; paths ending ".png" get a tile.
"""
import argparse, base64, hashlib, hmac, http.server, json, os, ssl, struct, sys, threading, time, urllib.parse, zlib


def tile_png():
    w = h = 256
    row = b"\x00" + bytes([0xE8, 0xE4, 0xD8]) * w
    raw = row * h
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port-file", required=True)
    ap.add_argument("--log", required=True)
    ap.add_argument("--answers", required=True)
    ap.add_argument("--key", default="")
    ap.add_argument("--cert")
    ap.add_argument("--certkey")
    a = ap.parse_args()
    tile = tile_png()
    lock = threading.Lock()
    key = base64.urlsafe_b64decode(a.key) if a.key else b""

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def do_GET(self):
            parts = urllib.parse.urlsplit(self.path)
            entry = {"path": parts.path, "query": parts.query}
            marker = "&signature="
            if marker in self.path:
                signed, signature = self.path.split(marker, 1)
                expected = base64.urlsafe_b64encode(hmac.new(key, signed.encode("ascii"), hashlib.sha1).digest()).decode()
                entry["signed"] = signed
                entry["signature_ok"] = signature == expected
            with lock:
                with open(a.log, "a") as f:
                    f.write(json.dumps(entry) + "\n")
            if parts.path.endswith(".png"):
                return self.reply(200, tile, "image/png")
            try:
                with open(a.answers) as f:
                    answers = json.load(f)
            except (OSError, ValueError):
                answers = {}
            ans = answers.get(parts.path)
            if ans is None:
                return self.reply(404, b"{}", "application/json")
            if ans.get("silent"):
                time.sleep(60)
                return
            body = ans.get("body", "").encode("utf-8") * int(ans.get("repeat", 1))
            self.reply(int(ans.get("status", 200)), body, "application/json")

        def do_HEAD(self):
            # The program's network check: a tile answers, anything else is not found.
            found = urllib.parse.urlsplit(self.path).path.endswith(".png")
            self.send_response(200 if found else 404)
            self.send_header("Content-Length", "0")
            self.end_headers()

        def reply(self, status, body, mime):
            self.send_response(status)
            self.send_header("Content-Type", mime)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            try:
                self.wfile.write(body)
            except (BrokenPipeError, ConnectionResetError):
                pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if a.cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(a.cert, a.certkey)
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    tmp = a.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(tmp, a.port_file)

    # The server ends with the test that started it, even one that was killed.
    parent = os.getppid()
    def watch_parent():
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(0)
    threading.Thread(target=watch_parent, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
