#!/usr/bin/env python3
# A bare X client for the display tests, speaking the protocol on the
# display's local socket (no X library), to set out which slots the
# server's clients hold when it ends.
#
#   x_client.py hold LOG PIDFILE   holds a slot until the server's audit
#                                  log LOG notes a connection of the
#                                  process whose id PIDFILE holds, then
#                                  leaves it free
#   x_client.py heavy COUNT        holds a slot with COUNT windows of its
#                                  own, which the server frees one by one
#                                  when it closes the client
#   x_client.py grab SECONDS       holds the server grabbed (it serves no
#                                  other client) for SECONDS, then lets go
#   x_client.py grab-until FILE    holds the server grabbed until FILE is
#                                  there, then leaves without letting go:
#                                  the server lets go as it closes the
#                                  connection (and, where that was its last
#                                  client, resets)
#
# Each says "ready" on a line once the server has made its connection (and
# its windows, or its grab); "heavy" then stays until it is ended.
import os
import re
import socket
import struct
import sys
import time


def receive(sock, size):
    data = b""
    while len(data) < size:
        more = sock.recv(size - len(data))
        if not more:
            sys.exit("x_client: the server closed the connection")
        data += more
    return data


def connect():
    display = os.environ["DISPLAY"]
    number = display.split(":", 1)[1].split(".", 1)[0]
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.connect("/tmp/.X11-unix/X" + number)
    # Little-endian, protocol 11.0, no authorisation (Xvfb asks for none).
    sock.sendall(struct.pack("<BxHHHHxx", ord("l"), 11, 0, 0, 0))
    head = receive(sock, 8)
    body = receive(sock, struct.unpack("<H", head[6:8])[0] * 4)
    if head[0] != 1:
        sys.exit("x_client: the server refused the connection")
    id_base, id_mask = struct.unpack("<II", body[4:12])
    vendor_length = struct.unpack("<H", body[16:18])[0]
    formats = body[21]
    screen = 32 + (vendor_length + 3) // 4 * 4 + 8 * formats
    root = struct.unpack("<I", body[screen:screen + 4])[0]
    return sock, id_base, id_mask, root


def round_trip(sock):
    # GetInputFocus: its reply comes once the server has done every request
    # sent before it.
    sock.sendall(struct.pack("<BxH", 43, 1))
    while True:
        unit = receive(sock, 32)
        if unit[0] == 0:
            sys.exit("x_client: the server answered with error %d" % unit[1])
        if unit[0] == 1:
            return


def hold(log, pidfile):
    sock, _, _, _ = connect()
    round_trip(sock)
    print("ready", flush=True)
    pid = None
    while True:
        if pid is None and os.path.exists(pidfile):
            with open(pidfile) as f:
                text = f.read().strip()
            pid = text if text.isdigit() else None
        if pid is not None:
            with open(log) as f:
                if re.search(r" connected from .*pid=%s \)" % pid, f.read()):
                    break
        time.sleep(0.001)  # the pace of the polling
    sock.close()


def heavy(count):
    sock, id_base, id_mask, root = connect()
    # Mapped windows over one another on the root: each one the server
    # takes down makes it work out again what the others show.
    step = id_mask & -id_mask
    requests = []
    for n in range(count):
        window = id_base | (n + 1) * step
        # CreateWindow, depth and visual from the root, 100x100 a little
        # further on than the last, no border, InputOutput, no attributes;
        # then MapWindow.
        requests.append(struct.pack("<BBHIIhhHHHHII", 1, 0, 8, window, root, n % 1000, n % 700, 100, 100, 0, 1, 0, 0))
        requests.append(struct.pack("<BxHI", 8, 2, window))
        if len(requests) == 1000:
            sock.sendall(b"".join(requests))
            requests = []
    sock.sendall(b"".join(requests))
    round_trip(sock)
    print("ready", flush=True)
    while True:
        time.sleep(3600)


def grab(seconds):
    sock, _, _, _ = connect()
    sock.sendall(struct.pack("<BxH", 36, 1))  # GrabServer
    round_trip(sock)
    print("ready", flush=True)
    time.sleep(seconds)  # the length of the grab: the test's input
    sock.sendall(struct.pack("<BxH", 37, 1))  # UngrabServer
    round_trip(sock)


def grab_until(path):
    test = os.getppid()
    sock, _, _, _ = connect()
    sock.sendall(struct.pack("<BxH", 36, 1))  # GrabServer
    round_trip(sock)
    print("ready", flush=True)
    # A test killed before it made the file leaves no client polling on.
    while not os.path.exists(path) and os.getppid() == test:
        time.sleep(0.01)  # the pace of the polling
    sock.close()


if __name__ == "__main__":
    if sys.argv[1:2] == ["hold"] and len(sys.argv) == 4:
        hold(sys.argv[2], sys.argv[3])
    elif sys.argv[1:2] == ["heavy"] and len(sys.argv) == 3:
        heavy(int(sys.argv[2]))
    elif sys.argv[1:2] == ["grab"] and len(sys.argv) == 3:
        grab(float(sys.argv[2]))
    elif sys.argv[1:2] == ["grab-until"] and len(sys.argv) == 3:
        grab_until(sys.argv[2])
    else:
        sys.exit("usage: x_client.py hold LOG PIDFILE | heavy COUNT | grab SECONDS | grab-until FILE")
