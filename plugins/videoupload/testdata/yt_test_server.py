#!/usr/bin/env python3
"""A local stand-in for the video service on 127.0.0.1: OAuth token endpoint (PKCE
checked), channel status, categories, resumable uploads that can drop, stall or
refuse at chosen points, and deletions. Every request goes to a log of JSON lines;
session bodies are parsed with json and uploads are stored and hashed.

The scenario is a JSON file read at every request:
  token             the access token the uploads expect (default "tok")
  session_status    list of statuses answered to session requests in turn (200 default)
  no_location       answer the session without Location
  drop_at           fractions of the file at which a PUT's connection is closed, once each
  silent_at         fractions at which a PUT stops reading and stays silent, once each
  unauthorized_at   fractions at which a PUT answers 401, once each
  put_status        list of statuses answered to whole PUTs in turn before storing
  keep_at           fractions past which a PUT stores nothing more of its body, reads the
                    rest and answers 308 with the range it kept, once each
  query_status      list of statuses answered to status queries in turn (308 default)
  query_no_range    answer the first status query 308 without Range and forget what came
  channel           the channels answer (object) and channel_status its status
"""
import argparse, hashlib, json, os, socket, threading, time, urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

args = None
lock = threading.Lock()
sessions = {}   # id -> {"total": N, "received": n, "path": file, "done": id}
counters = {"session": 0, "video": 0, "token": 0}
used = {}       # once-only scenario points already used
expired = {"token": None}  # a token the service stopped taking
challenge = {"value": ""}  # the PKCE challenge of the last consent


def scenario():
    try:
        with open(args.scenario) as f:
            return json.load(f)
    except Exception:
        return {}


def log(entry):
    with lock:
        with open(args.log, "a") as f:
            f.write(json.dumps(entry) + "\n")


def take(name, default):
    s = scenario()
    seq = s.get(name)
    if not isinstance(seq, list):
        return default
    with lock:
        i = used.get(name, 0)
        used[name] = i + 1
    return seq[i] if i < len(seq) else default


def once(name, fraction_list, at, total, before):
    """The first listed fraction not yet used that falls in (before, at]."""
    for fr in fraction_list:
        key = "%s-%s" % (name, fr)
        limit = int(total * fr)
        if before < limit <= at and not used.get(key):
            with lock:
                used[key] = True
            return limit
    return None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def answer(self, status, body=b"", headers=None, close=False):
        self.send_response(status)
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        if close:
            self.send_header("Connection", "close")
        self.end_headers()
        if body:
            self.wfile.write(body)
        if close:
            self.close_connection = True

    def json(self, status, obj, headers=None):
        h = {"Content-Type": "application/json; charset=UTF-8"}
        h.update(headers or {})
        self.answer(status, json.dumps(obj).encode(), h)

    def entry(self, **more):
        e = {"method": self.command, "path": self.path, "headers": {k: v for k, v in self.headers.items()}}
        e.update(more)
        return e

    def authorized(self):
        s = scenario()
        got = self.headers.get("Authorization", "")
        if expired["token"] and got == "Bearer " + expired["token"]:
            return False
        return got in ("Bearer " + s.get("token", "tok"), "Bearer " + s.get("refreshed_token", "tok"))

    def read_body(self):
        n = int(self.headers.get("Content-Length", "0") or 0)
        return self.rfile.read(n) if n else b""

    def do_GET(self):
        u = urllib.parse.urlparse(self.path)
        q = urllib.parse.parse_qs(u.query)
        if u.path == "/youtube/v3/channels":
            s = scenario()
            log(self.entry(query=q))
            if not self.authorized():
                return self.json(401, {"error": {"code": 401, "errors": [{"reason": "authError"}]}})
            return self.json(s.get("channel_status", 200), s.get("channel", {"items": [{"status": {"isLinked": True}}]}))
        if u.path == "/o/oauth2/auth":
            # The consent page grants at once and redirects back as the scenario says.
            sc = scenario()
            one = {k: v[0] for k, v in q.items()}
            challenge["value"] = one.get("code_challenge", "")
            log(self.entry(query=one))
            mode = sc.get("auth", "exact")
            back = one.get("redirect_uri", "")
            state = one.get("state", "")
            if mode == "denied":
                target = back + "?error=access_denied&state=" + urllib.parse.quote(state)
            elif mode == "wrong_state":
                target = back + "?code=" + sc.get("code", "4/code") + "&state=forged"
            elif mode == "other_port":
                target = "http://127.0.0.1:%d/?code=%s&state=%s" % (self.server.server_port, sc.get("code", "4/code"),
                                                                     urllib.parse.quote(state))
            else:
                target = back + "?code=" + urllib.parse.quote(sc.get("code", "4/code")) + "&state=" + urllib.parse.quote(state)
            return self.answer(302, b"", {"Location": target})
        if u.path == "/youtube/v3/videoCategories":
            log(self.entry(query=q))
            return self.json(200, {"items": [
                {"id": "1", "snippet": {"title": "Film & Animation", "assignable": True}},
                {"id": "24", "snippet": {"title": "Entertainment", "assignable": True}}]})
        if u.path == "/consent":
            log(self.entry())
            body = (b"<html><head><title>Consent</title></head><body style='font-family:sans-serif'>"
                    b"<h2>TEVARNE Lumio 3 wants to</h2><p>Manage your YouTube videos</p>"
                    b"<button>Cancel</button> <button>Allow</button></body></html>")
            return self.answer(200, body, {"Content-Type": "text/html; charset=utf-8"})
        log(self.entry())
        body = b"<html><head><title>My videos</title></head><body><h1>My videos</h1></body></html>"
        return self.answer(200, body, {"Content-Type": "text/html; charset=utf-8"})

    def do_HEAD(self):
        log(self.entry())
        self.answer(200)

    def do_POST(self):
        u = urllib.parse.urlparse(self.path)
        body = self.read_body()
        if u.path == "/o/oauth2/token":
            form = {k: v[0] for k, v in urllib.parse.parse_qs(body.decode(), keep_blank_values=True).items()}
            entry = self.entry(form={k: ("<secret>" if k in ("client_secret",) else v) for k, v in form.items()})
            s = scenario()
            if form.get("grant_type") == "refresh_token":
                counters["token"] += 1
                token = s.get("refreshed_token", "tok")
                log(entry)
                if form.get("refresh_token") != s.get("refresh_token", "ref"):
                    return self.json(400, {"error": "invalid_grant"})
                return self.json(200, {"access_token": token, "expires_in": 3600, "token_type": "Bearer"})
            if form.get("grant_type") == "authorization_code":
                expected = s.get("code_challenge", challenge["value"])
                verifier = form.get("code_verifier", "")
                import base64
                digest = base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest()).rstrip(b"=").decode()
                entry["pkce_ok"] = digest == expected and bool(verifier)
                log(entry)
                if not entry["pkce_ok"] or form.get("code") != s.get("code", "4/code"):
                    return self.json(400, {"error": "invalid_grant"})
                return self.json(200, {"access_token": s.get("token", "tok"), "refresh_token": s.get("refresh_token", "ref"),
                                       "expires_in": 3600})
            log(entry)
            return self.json(400, {"error": "unsupported_grant_type"})
        if u.path == "/upload/youtube/v3/videos":
            try:
                meta = json.loads(body.decode("utf-8"))
            except Exception:
                meta = None
            log(self.entry(json=meta, raw=body.decode("utf-8", "replace")))
            if not self.authorized():
                return self.json(401, {"error": {"code": 401}})
            status = take("session_status", 200)
            if status != 200:
                return self.json(status, {"error": {"code": status}})
            with lock:
                counters["session"] += 1
                sid = str(counters["session"])
                sessions[sid] = {"total": int(self.headers.get("X-Upload-Content-Length", "0")), "received": 0,
                                 "path": os.path.join(args.dir, "upload-" + sid), "done": None}
                open(sessions[sid]["path"], "wb").close()
            if scenario().get("no_location"):
                return self.answer(200, b"", {"X-Goog-Correlation-Id": "c" + sid})
            loc = "http://127.0.0.1:%d/upload/youtube/v3/videos?uploadType=resumable&upload_id=%s" % (self.server.server_port, sid)
            return self.answer(200, b"", {"Location": loc, "X-Goog-Correlation-Id": "c" + sid})
        log(self.entry())
        self.answer(404)

    def do_PUT(self):
        u = urllib.parse.urlparse(self.path)
        q = urllib.parse.parse_qs(u.query)
        sid = (q.get("upload_id") or [""])[0]
        sess = sessions.get(sid)
        length = int(self.headers.get("Content-Length", "0") or 0)
        crange = self.headers.get("Content-Range", "")
        if sess is None:
            self.rfile.read(length)
            log(self.entry(kind="unknown session"))
            return self.answer(404)
        if not self.authorized():
            self.rfile.read(length)
            log(self.entry(kind="unauthorized"))
            return self.json(401, {"error": {"code": 401}})
        total = sess["total"]
        if crange.startswith("bytes */"):
            log(self.entry(kind="query", received=sess["received"]))
            status = take("query_status", 308)
            if status != 308:
                return self.json(status, {"error": {"code": status}})
            if sess["done"]:
                return self.json(200, {"id": sess["done"], "kind": "youtube#video"})
            if sess["received"] >= total and total > 0:
                return self.complete(sess, 0)
            if scenario().get("query_no_range") and not used.get("query_no_range"):
                with lock:
                    used["query_no_range"] = True
                    sess["received"] = 0
                    open(sess["path"], "wb").close()
                return self.answer(308)
            if sess["received"] == 0:
                return self.answer(308)
            return self.answer(308, b"", {"Range": "bytes=0-%d" % (sess["received"] - 1)})
        start = 0
        if crange:
            start = int(crange.split(" ")[1].split("-")[0])
        if start != sess["received"]:
            self.rfile.read(length)
            log(self.entry(kind="bad offset", start=start, received=sess["received"]))
            return self.json(400, {"error": {"code": 400, "message": "offset"}})
        status = take("put_status", 200)
        s = scenario()
        got = 0
        discard = False
        with open(sess["path"], "r+b") as f:
            f.seek(start)
            while got < length:
                chunk = self.rfile.read(min(65536, length - got))
                if not chunk:
                    break
                if discard:
                    got += len(chunk)
                    continue
                before = start + got
                keep = once("keep", s.get("keep_at", []), before + len(chunk), total, before)
                if keep is not None:
                    f.write(chunk[:keep - before])
                    sess["received"] = keep
                    got += len(chunk)
                    discard = True
                    continue
                after = before + len(chunk)
                drop = once("drop", s.get("drop_at", []), after, total, before)
                silent = once("silent", s.get("silent_at", []), after, total, before)
                unauth = once("unauth", s.get("unauthorized_at", []), after, total, before)
                cut = drop or silent or unauth
                if cut is not None:
                    chunk = chunk[:cut - before]
                f.write(chunk)
                got += len(chunk)
                sess["received"] = start + got
                if drop is not None:
                    log(self.entry(kind="dropped", start=start, received=sess["received"]))
                    self.close_connection = True
                    try:
                        self.connection.shutdown(socket.SHUT_RDWR)
                    except OSError:
                        pass
                    return
                if silent is not None:
                    log(self.entry(kind="silent", start=start, received=sess["received"]))
                    time.sleep(s.get("silent_seconds", 4))
                    self.close_connection = True
                    return
                if unauth is not None:
                    expired["token"] = s.get("token", "tok")
                    log(self.entry(kind="unauthorized mid", start=start, received=sess["received"]))
                    return self.json(401, {"error": {"code": 401}}, {"Connection": "close"})
        if status != 200:
            log(self.entry(kind="status", status=status, start=start, received=sess["received"]))
            # What came is kept, as a real service does.
            return self.json(status, {"error": {"code": status}})
        if sess["received"] < total:
            log(self.entry(kind="partial", start=start, received=sess["received"]))
            return self.answer(308, b"", {"Range": "bytes=0-%d" % (sess["received"] - 1)})
        return self.complete(sess, start)

    def complete(self, sess, start):
        h = hashlib.sha256()
        with open(sess["path"], "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                h.update(block)
        with lock:
            counters["video"] += 1
            vid = "vid%d" % counters["video"]
        sess["done"] = vid
        log(self.entry(kind="complete", start=start, received=sess["received"], sha256=h.hexdigest(), id=vid))
        if not args.keep:
            os.remove(sess["path"])
        return self.json(200, {"id": vid, "kind": "youtube#video", "status": {"uploadStatus": "uploaded"}})

    def do_DELETE(self):
        log(self.entry())
        self.answer(204)


def main():
    global args
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True)
    p.add_argument("--keep", action="store_true")
    a = p.parse_args()
    a.log = os.path.join(a.dir, "requests.log")
    a.scenario = os.path.join(a.dir, "scenario.json")
    args = a
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    with open(os.path.join(a.dir, "port.tmp"), "w") as f:
        f.write(str(server.server_port))
    os.rename(os.path.join(a.dir, "port.tmp"), os.path.join(a.dir, "port"))
    server.serve_forever()


if __name__ == "__main__":
    main()
