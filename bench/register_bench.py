"""The figures of bench/register_bench.sh, against a Tolvik serving on 127.0.0.1:47955."""
import datetime
import json
import os
import re
import socket
import statistics
import subprocess
import sys
import threading
import time

ADDR = ("127.0.0.1", 47955)
HOST = "127.0.0.1:47955"
pid, home = sys.argv[1], sys.argv[2]
config = os.path.join(home, "config", "VorlenTolvik")


def rss_mb():
    with open(f"/proc/{pid}/status") as status:
        line = next(line for line in status if line.startswith("VmRSS"))
    return int(line.split()[1]) / 1024


def read_reply(s):
    """The status code and body of one reply on `s`, read into one buffer of its length."""
    data = b""
    while b"\r\n\r\n" not in data:
        data += s.recv(1 << 20)
    head, first = data.split(b"\r\n\r\n", 1)
    length = int(re.search(rb"(?i)content-length: *(\d+)", head).group(1))
    body = bytearray(length)
    view = memoryview(body)
    view[:len(first)] = first
    got = len(first)
    while got < length:
        n = s.recv_into(view[got:], min(1 << 20, length - got))
        if n == 0:
            break
        got += n
    return int(head.split(b" ", 2)[1]), body if got == length else body[:got]


def call(method, path, body=b"", headers=None, timeout=120):
    head = f"{method} {path} HTTP/1.1\r\nHost: {HOST}\r\nContent-Length: {len(body)}\r\n"
    for name, value in (headers or {}).items():
        head += f"{name}: {value}\r\n"
    start = time.perf_counter()
    with socket.create_connection(ADDR, timeout=timeout) as s:
        # head and body in one gather write: joining them would copy the body inside the timing
        first = (head + "\r\n").encode()
        sent = s.sendmsg([first, body])
        if sent < len(first):
            s.sendall(first[sent:])
            sent = len(first)
        s.sendall(memoryview(body)[sent - len(first):])
        status, reply = read_reply(s)
    return status, reply, time.perf_counter() - start


_, page, _ = call("GET", "/")
token = re.search(rb'var TOKEN = "([0-9a-f]+)"', page).group(1).decode()
api = {"X-Token": token}


def register(megabytes):
    items, size, k = [], 0, 0
    while size < megabytes * 1_000_000:
        item = {"id": f"i{k}", "kind": "mezuzah", "title": f"מזוזה {k}", "place": "חדר שינה של הילדים",
                "checks": [{"day": "2024-03-01", "by": "הרב כהן", "result": "kosher", "note": "נבדק " * 20}]}
        text = json.dumps(item, ensure_ascii=False, separators=(",", ":"))
        items.append(text)
        size += len(text.encode()) + 1
        k += 1
    return ('{"people":[],"settings":{},"items":[' + ",".join(items) + "]}").encode()


def dd(source, target):
    start = time.perf_counter()
    subprocess.run(["dd", f"if={source}", f"of={target}", "bs=1M", "conv=fsync"], check=True,
                   stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def saves():
    body = register(30)
    source = os.path.join(home, "body.json")
    with open(source, "wb") as f:
        f.write(body)
    status, reply, _ = call("POST", "/api/data", body, api)
    assert status == 200, reply
    backup = os.path.join(config, "backups", f"data-{datetime.date.today().isoformat()}.json")
    first, later, two_dd, one_dd = [], [], [], []
    rounds = int(os.environ.get("SAVE_ROUNDS", "7"))
    for _ in range(rounds):
        os.remove(backup)  # the next save is the day's first
        first.append(call("POST", "/api/data", body, api)[2])
        two_dd.append(dd(source, os.path.join(config, "dd1")) + dd(source, os.path.join(config, "dd2")))
        later.append(call("POST", "/api/data", body, api)[2])
        one_dd.append(dd(source, os.path.join(config, "dd1")))
    m = statistics.median
    print(f"30 MB save (median of {rounds}): first of the day {m(first)*1000:.0f} ms, two dd {m(two_dd)*1000:.0f} ms "
          f"({m(first)/m(two_dd):.2f}x); later {m(later)*1000:.0f} ms, one dd {m(one_dd)*1000:.0f} ms "
          f"({m(later)/m(one_dd):.2f}x)")
    return source


def state_against_node(source):
    script = ("const fs=require('fs');const t=process.hrtime.bigint();"
              "const v=JSON.parse(fs.readFileSync(process.argv[1],'utf8'));"
              "fs.writeFileSync(process.argv[2],JSON.stringify(v));"
              "console.log(Number(process.hrtime.bigint()-t)/1e6)")
    ours, node = [], []
    for _ in range(7):
        status, reply, took = call("GET", "/api/state", b"", api)
        assert status == 200 and len(reply) > 30_000_000
        ours.append(took)
        out = subprocess.run(["node", "-e", script, source, os.path.join(home, "node.json")],
                             capture_output=True, text=True, check=True).stdout
        node.append(float(out) / 1000)
    m = statistics.median
    print(f"/api/state of 30 MB (median of 7): {m(ours)*1000:.0f} ms; Node {m(node)*1000:.0f} ms "
          f"({m(ours)/m(node):.2f}x)")


def queued_exports():
    start = time.perf_counter()
    times = [None] * 3

    def export(k):
        body = json.dumps({"name": f"x{k}", "data": {"ids": []}, "parts": []}).encode()
        status, reply, _ = call("POST", "/api/pdf", body, api)
        times[k] = (status, time.perf_counter() - start)

    threads = [threading.Thread(target=export, args=(k,)) for k in range(3)]
    for t in threads:
        t.start()
        time.sleep(0.05)
    for t in threads:
        t.join()
    print("three queued exports of 1 s each, replies at: " +
          ", ".join(f"{t:.2f} s ({s})" for s, t in sorted(times, key=lambda x: x[1])))


def readers_that_never_read():
    body = register(10)
    assert call("POST", "/api/data", body, api)[0] == 200
    time.sleep(1)
    idle = rss_mb()
    clients = []
    for _ in range(30):
        s = socket.socket()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.connect(ADDR)
        s.sendall(f"GET /api/state HTTP/1.1\r\nHost: {HOST}\r\nX-Token: {token}\r\n\r\n".encode())
        clients.append(s)
    start, peak, alive_worst, back, samples = time.perf_counter(), 0.0, 0.0, None, []
    while time.perf_counter() - start < 120:
        peak = max(peak, rss_mb())
        if not samples or time.perf_counter() - start > 10 * len(samples):
            samples.append(f"{rss_mb():.0f}")
        alive_worst = max(alive_worst, call("GET", "/alive")[2])
        if back is None and peak > idle + 150 and rss_mb() < idle + 150:
            back = time.perf_counter() - start
            break
        time.sleep(0.5)
    closed = 0
    for s in clients:
        s.settimeout(5)
        try:
            while s.recv(1 << 20):
                pass
            closed += 1
        except (ConnectionResetError, socket.timeout):
            closed += 1 if isinstance(sys.exc_info()[1], ConnectionResetError) else 0
        s.close()
    print(f"30 readers of a 10 MB /api/state that never read: idle {idle:.0f} MB, peak {peak:.0f} MB, "
          f"back within 150 MB of idle after {back if back is None else round(back, 1)} s; "
          f"{closed} of 30 closed by the server; /alive at worst {alive_worst*1000:.1f} ms meanwhile; "
          f"resident MB every 10 s: {' '.join(samples)}")


readers_that_never_read()
if os.environ.get("READERS_ONLY"):
    sys.exit(0)
source = saves()
state_against_node(source)
queued_exports()
