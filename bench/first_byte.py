# Time from exec to the first byte of "/" on Tolvik's port: starts the command RUNS times, each time
# polling until the reply's first byte arrives, then kills it and waits until the port is free.
# Usage: python3 bench/first_byte.py RUNS command [arguments...]
import socket, subprocess, sys, time

PORT = 47955


def first_byte():
    try:
        with socket.create_connection(("127.0.0.1", PORT), timeout=1) as s:
            s.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % PORT)
            return bool(s.recv(1))
    except OSError:
        return False


def port_free():
    try:
        socket.create_connection(("127.0.0.1", PORT), timeout=1).close()
        return False
    except OSError:
        return True


runs = []
for _ in range(int(sys.argv[1])):
    start = time.perf_counter()
    proc = subprocess.Popen(sys.argv[2:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while not first_byte():
        time.sleep(0.0005)
    runs.append((time.perf_counter() - start) * 1000)
    proc.kill()
    proc.wait()
    while not port_free():
        time.sleep(0.01)
runs.sort()
print("  min %.1f  median %.1f  max %.1f" % (runs[0], runs[len(runs) // 2], runs[-1]))
