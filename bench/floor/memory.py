# Resident (RSS) and proportional (PSS) memory of Tolvik builds against the floor server, alternated
# in one run: each round starts every program once, in turn, on the processors given.
#   idle: listening, a second after start, nothing asked yet (the floor: waiting for its request)
#   window: after the main window's first requests: "/", /api/state and /api/news (the site
#           unreachable in the benchmark's network namespace); not for the floor
# Prints the median of each, in MiB. Usage: python3 memory.py ROUNDS CPUS FLOOR TOLVIK...
import json, os, re, signal, socket, statistics, subprocess, sys, time

PORT = 47955


def listening(pid):
    try:
        with open("/proc/%d/net/tcp" % pid) as f:
            return any(":%04X" % PORT in line.split()[1] and line.split()[3] == "0A" for line in f.readlines()[1:])
    except OSError:
        return False


def memory(pid):
    with open("/proc/%d/smaps_rollup" % pid) as f:
        text = f.read()
    kib = lambda name: int(re.search(r"^%s:\s+(\d+) kB" % name, text, re.M).group(1))
    return kib("Rss") / 1024, kib("Pss") / 1024


def ask(method, path, token=None, timeout=20):
    with socket.create_connection(("127.0.0.1", PORT), timeout=timeout) as s:
        head = "%s %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nConnection: close\r\n" % (method, path, PORT)
        if token:
            head += "X-Token: %s\r\nContent-Length: 0\r\n" % token
        s.sendall((head + "\r\n").encode())
        reply = b""
        while chunk := s.recv(65536):
            reply += chunk
    return reply.decode("utf-8", "replace")


def measure(program, cpus, floor):
    proc = subprocess.Popen(["taskset", "-c", cpus, program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while not listening(proc.pid):
        time.sleep(0.005)
    time.sleep(1.0)
    idle = memory(proc.pid)
    window = None
    if not floor:
        page = ask("GET", "/")
        token = re.search(r'var TOKEN = "([0-9a-f]+)"', page).group(1)
        ask("GET", "/api/state", token)
        news = ask("GET", "/api/news", token)
        assert '"error":true' in news, news[-200:]
        time.sleep(0.5)
        window = memory(proc.pid)
    proc.send_signal(signal.SIGKILL)
    proc.wait()
    while True:
        try:
            socket.create_connection(("127.0.0.1", PORT), timeout=1).close()
            time.sleep(0.01)
        except OSError:
            break
    return idle, window


rounds, cpus, programs = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
seen = {p: {"idle": [], "window": []} for p in programs}
for _ in range(rounds):
    for i, p in enumerate(programs):
        idle, window = measure(p, cpus, i == 0)
        seen[p]["idle"].append(idle)
        if window:
            seen[p]["window"].append(window)
med = lambda pairs, k: statistics.median(x[k] for x in pairs)
for p in programs:
    line = "  %-50s idle RSS %5.2f PSS %5.2f" % (p, med(seen[p]["idle"], 0), med(seen[p]["idle"], 1))
    if seen[p]["window"]:
        line += "   after the window's first requests RSS %5.2f PSS %5.2f" % (med(seen[p]["window"], 0), med(seen[p]["window"], 1))
    print(line + " MiB")
