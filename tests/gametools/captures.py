# SPDX-License-Identifier: MIT
"""Packet captures with tcpdump inside a network namespace, read back with dpkt, and the TCP
streams rebuilt from them as the receiving program got them."""

import os
import signal
import subprocess
import threading

import dpkt

from gametools.namespaces import in_namespace

SYN, RST, ACK = dpkt.tcp.TH_SYN, dpkt.tcp.TH_RST, dpkt.tcp.TH_ACK
FILE_HEADER_SIZE = 24
# The kernel's buffer for a capture, in KiB: while every core is busy tcpdump may not run for a
# while, and a game's packets must wait for it there rather than be dropped from the capture
# (tcpdump's own 2 MiB lost a packet or two of a lossy-link game beside fifteen busy loops).
CAPTURE_BUFFER_KIB = 32768


class CaptureError(Exception):
    """A capture could not be taken or read."""


class Capture:
    """tcpdump on a namespace's eth0, writing the TCP segments to or from the port to a file."""

    def __init__(self, reaper, namespace, port, path):
        self.path = path
        self.reaper = reaper
        self.process = reaper.start(
            in_namespace(namespace, "tcpdump", "-i", "eth0", "-n", "-U", "--immediate-mode",
                         "-B", CAPTURE_BUFFER_KIB, "-s", "0", "-w", path, "tcp", "port", port),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def wait_until_listening(self):
        # tcpdump says "listening on eth0" once its capture is open.
        line = self.process.stderr.readline()
        if b"listening" not in line:
            raise CaptureError("tcpdump did not start: " + line.decode(errors="replace"))
        threading.Thread(target=self.process.stderr.read, daemon=True).start()

    def finish(self):
        """Ends the capture as Ctrl-C does, so that tcpdump writes out what it holds, and gives
        its segments."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.reaper.stop(self.process)
        return read_segments(self.path)


def read_segments(path):
    """The TCP segments over IPv4 and IPv6 of an Ethernet capture, in the order captured:
    (time, (source address, port), (destination address, port), seq, flags, data)."""
    segments = []
    if os.path.getsize(path) < FILE_HEADER_SIZE:
        return segments  # tcpdump ended before it wrote anything
    with open(path, "rb") as capture:
        try:
            reader = dpkt.pcap.Reader(capture)
        except ValueError:  # dpkt's word for a file that is not a capture
            raise CaptureError("not a capture: " + path)
        if reader.datalink() != dpkt.pcap.DLT_EN10MB:
            raise CaptureError("capture of link type %d, not Ethernet" % reader.datalink())
        try:
            for when, frame in reader:
                segment = tcp_segment(frame)
                if segment:
                    segments.append((float(when),) + segment)
        except dpkt.NeedData:
            pass  # a capture cut off within its last record ends with the record before
    return segments


def tcp_segment(frame):
    """An Ethernet frame's TCP segment over IPv4 or IPv6 as (source, destination, seq, flags,
    data), or None for any other frame."""
    try:
        ip = dpkt.ethernet.Ethernet(frame).data
    except (dpkt.UnpackError, dpkt.NeedData):
        return None
    if (not isinstance(ip, (dpkt.ip.IP, dpkt.ip6.IP6))
            or not isinstance(ip.data, dpkt.tcp.TCP)):
        return None
    tcp = ip.data
    return (ip.src, tcp.sport), (ip.dst, tcp.dport), tcp.seq, tcp.flags, bytes(tcp.data)


class Stream:
    """One direction of a TCP connection as the receiving program gets it: the bytes in order
    from the first, up to the first byte that never came."""

    def __init__(self, segments, source, destination):
        self.data = b""
        self.flags = 0
        self.growth = []  # (time, length of the stream once it had grown to it)
        start = None
        pending = {}
        for when, src, dst, seq, flags, payload in segments:
            if src != source or dst != destination:
                continue
            self.flags |= flags
            if flags & SYN:
                start = (seq + 1) & 0xFFFFFFFF
                continue
            if start is None or not payload:
                continue
            at = (seq - start) & 0xFFFFFFFF
            if at + len(payload) <= len(self.data) or at > 1 << 30:
                continue  # a repeat of what is already in order
            pending[at] = max(pending.get(at, b""), payload, key=len)
            while True:
                for stale in [at for at, piece in pending.items()
                              if at + len(piece) <= len(self.data)]:
                    del pending[stale]
                ready = [at for at in pending if at <= len(self.data)]
                if not ready:
                    break
                piece = pending.pop(ready[0])
                self.data += piece[len(self.data) - ready[0]:]
                self.growth.append((when, len(self.data)))

    def time_of(self, position):
        """When the byte at position first was in order, or None if it never was."""
        for when, length in self.growth:
            if length > position:
                return when
        return None


def connection_ends(segments, port):
    """The listening end's and the connecting end's address pairs of the first connection made
    to the port."""
    for _, src, dst, _, flags, _ in segments:
        if flags & SYN and not flags & ACK and dst[1] == port:
            return dst, src
    return None
