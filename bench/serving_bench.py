"""The figures of bench/serving_bench.sh, against a Tolvik serving on 127.0.0.1:47955."""
import re
import selectors
import socket
import sys
import threading
import time

ADDR = ("127.0.0.1", 47955)
HOST = "127.0.0.1:47955"
pid = sys.argv[1]


def rss():
    with open(f"/proc/{pid}/status") as status:
        return next(line.split(None, 1)[1].strip() for line in status if line.startswith("VmRSS"))


def request(method, path, body=b"", headers=""):
    head = f"{method} {path} HTTP/1.1\r\nHost: {HOST}\r\n{headers}Content-Length: {len(body)}\r\n\r\n"
    return head.encode() + body


def exchange(data, timeout=120):
    """Sends one request on a new connection; the reply's status line and the seconds it took."""
    start = time.perf_counter()
    with socket.create_connection(ADDR, timeout=timeout) as s:
        s.sendall(data)
        reply = s.recv(65536)
    return reply.split(b"\r\n", 1)[0].decode(), time.perf_counter() - start


page, _ = exchange(request("GET", "/"))
with socket.create_connection(ADDR) as s:
    s.sendall(request("GET", "/", headers="Connection: close\r\n"))
    html = b""
    while chunk := s.recv(65536):
        html += chunk
token = re.search(rb'var TOKEN = "([0-9a-f]+)"', html).group(1).decode()
api = f"X-Token: {token}\r\n"
print(f"idle resident memory: {rss()}")

# 1. Eight exports wait for a browser that never prints; meanwhile the heartbeat and saves.
exports = [threading.Thread(target=exchange, args=(request("POST", "/api/pdf", b'{"name":"x","data":{},"parts":[]}', api),), daemon=True)
           for _ in range(8)]
for t in exports:
    t.start()
time.sleep(1)
alive, save = [], []
doc = b'{"people":[],"items":[],"settings":{}}'
for _ in range(50):
    status, took = exchange(request("GET", "/alive"), timeout=30)
    assert status.split()[1] == "204", status
    alive.append(took)
    status, took = exchange(request("POST", "/api/data", doc, api), timeout=30)
    assert status.split()[1] == "200", status
    save.append(took)
    time.sleep(0.02)
print(f"while 8 exports wait: /alive worst {max(alive) * 1000:.1f} ms (median {sorted(alive)[25] * 1000:.2f}), "
      f"save worst {max(save) * 1000:.1f} ms (median {sorted(save)[25] * 1000:.2f}) over 50 each")

# 2. 100 clients without the token announce 40 MiB bodies and send a little of them.
before = rss()
clients = []
for _ in range(100):
    s = socket.create_connection(ADDR)
    s.sendall(f"POST /api/data HTTP/1.1\r\nHost: {HOST}\r\nContent-Length: 41943040\r\n\r\n".encode() + b"x" * 65536)
    clients.append(s)
time.sleep(1)
refused = 0
for s in clients:
    s.settimeout(5)
    try:
        refused += s.recv(4096).startswith(b"HTTP/1.1 403")
    except OSError:
        pass
print(f"100 unauthenticated 40 MiB announcements: resident memory {before} before, {rss()} during; {refused} refused")
for s in clients:
    s.close()

# 3. 2,000 keep-alive connections, each answered, idle 12 s, then asked again.
conns = []
for _ in range(2000):
    s = socket.create_connection(ADDR)
    s.sendall(request("GET", "/alive"))
    conns.append(s)


def answered(socks):
    """How many of `socks` have a whole 204 reply within 30 s; the others closed or stayed silent."""
    waiting, got, deadline = {s: b"" for s in socks}, 0, time.time() + 30
    watch = selectors.DefaultSelector()
    for s in socks:
        watch.register(s, selectors.EVENT_READ)
    while waiting and time.time() < deadline:
        for key, _ in watch.select(0.5):
            s = key.fileobj
            try:
                chunk = s.recv(4096)
            except OSError:
                chunk = b""
            if chunk:
                waiting[s] += chunk
                if not waiting[s].endswith(b"\r\n\r\n"):
                    continue
                got += waiting[s].startswith(b"HTTP/1.1 204")
            del waiting[s]
            watch.unregister(s)
    watch.close()
    return got


first = answered(conns)
time.sleep(12)
closed = 0
for s in conns:
    try:
        s.sendall(request("GET", "/alive"))
    except OSError:
        closed += 1
second = answered(conns)
print(f"2,000 keep-alive connections: {first} answered, after 12 s idle {second} answered again, "
      f"{2000 - second} closed")
for s in conns:
    s.close()
for t in exports:
    t.join(timeout=0.1)
