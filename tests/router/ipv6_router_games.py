#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The host's port opened to the internet over IPv6 through its router's firewall, checked in
the home network of ipv6_home_network.py: a "lan" host with a global IPv6 address behind a
"router" whose forward chain drops new connections from outside unless miniupnpd has opened a
pinhole for them, and a "wan" host on the internet side.

First the router alone, for each case, asked by miniupnpc's upnpc -6 and by a PCP MAP request
written by hand (pcp_request.py): that it opens a pinhole through the ways the case leaves on,
that an outside connection gets in exactly then, and that the pinhole goes again.

Then the same cases with real copies of the game under Xvfb: a host in the lan namespace with
"Open the port on my router" ticked, whose waiting field must show the IPv6 line; an outside
copy in the wan namespace that types the host's global address. Where the way is open, they play
until the first point is told (the first STATE), the outside player closes the window, the host
shows the goodbye box and both end with status 0; where it is not, the outside copy gets the
failure box within its connect time. After each game the router's chain miniupnpd is empty.
The cases:
- PCP alone (UPnP off), UPnP alone (PCP and NAT-PMP off), both;
- neither: no miniupnpd at all;
- refusing: UPnP alone, the game on a port below 1024, to which miniupnpd opens no pinhole for
  a control point it has not authorised ("606 Action not authorized").
Last, with the router box off, a waiting host sends nothing to UDP 5351 (PCP, NAT-PMP) nor 1900
(SSDP), as counters in the router count; a PCP request and an SSDP search then show that the
counters do count.

It prints a line per case with its times (ask to answer from the host's log, the outside
player's connection to the first STATE from a capture on the wan host) and "N passed, M failed
in S s"; it exits with 1 when a case failed and with 77 (skipped) where it cannot run: not root,
or miniupnpd, Xvfb, xdotool or network namespaces missing. Every namespace, process and file it
makes is removed again however it ends (gametools/frame.py); the waiting field's picture is kept
only where --picture or $BIXO_TEST_PICTURES asks.

Usage: /usr/bin/python3 -B ipv6_router_games.py PATH_TO_BIXO PATH_TO_ROUTER_PROBE [--timeout 150]
           [--picture docs/waiting-ipv6.png] [--router-only]
"""

import argparse
import ipaddress
import os
import re
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gametools.captures import SYN, Capture, CaptureError, read_segments  # noqa: E402
from gametools.desktop import Desktop  # noqa: E402
from gametools.namespaces import NetworkError, in_namespace, run  # noqa: E402
from gametools import frame  # noqa: E402
from gametools.processes import exit_statuses  # noqa: E402
from gametools.waiting import wait_for  # noqa: E402
from ipv6_home_network import (LAN_HOST6, LAN_ROUTER6, WAN_HOST6,  # noqa: E402
                               Ipv6HomeNetwork)
from router_games import (BOX_TITLE, CAPTION, FIELD_HEIGHT, FIELD_WIDTH,  # noqa: E402
                          LineReader, Failure, logged, start_copy)

PORT = 4321
# Below 1024, where miniupnpd's UPnP opens nothing for a control point it has not authorised.
LOW_PORT = 1000
PCP_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pcp_request.py")
PCP_NONCE = "6231786f2070696e686f6c65"
PCP_LIFETIME_S = 600

OPENED6 = "From the internet (IPv6): %s port %d"
REFUSED6 = ("The router would not let IPv6 players in: allow TCP port %d to %s in its firewall "
            "by hand.")
NO_CONTROL6 = ("The router has no IPv6 firewall control: allow TCP port %d to %s in its firewall "
               "by hand.")
FAILURE_TITLE = "Bixo Network Connection"
FAILED_TO_CONNECT = "Failed to connect to host."
# How long an outside connection is given where the way is open, and waited for where it is not.
CONNECT_WAIT_S = 1.0
# The outside copy's own connect time-out, and a margin for its box to open.
FAILURE_BOX_S = 10 + 5
# The first point of a game is told within a few seconds of its start.
FIRST_STATE_S = 20
# The IPv4 exchange, then PCP and UPnP for IPv6, each within the game's bound of 5 s; a margin.
ANSWER_S = 3 * 5 + 3
# How a STATE message, the host's word on a point, begins on the wire.
STATE_MARK = b"STATE_#_"

# (name, PCP and NAT-PMP on, UPnP on, miniupnpd running, the game's port, the way is open, the
#  host's logged answers for its IPv6 address that are right, the waiting field's IPv6 line, the
#  way it came)
CASES = [
    ("PCP alone", True, False, True, PORT, True,
     ("opened through PCP, outside %s port %d" % (LAN_HOST6, PORT),),
     OPENED6 % (LAN_HOST6, PORT), "PCP"),
    ("UPnP alone", False, True, True, PORT, True,
     ("opened through UPnP IGDv2, outside %s port %d" % (LAN_HOST6, PORT),),
     OPENED6 % (LAN_HOST6, PORT), "UPnP IGDv2"),
    ("PCP and UPnP", True, True, True, PORT, True,
     ("opened through PCP, outside %s port %d" % (LAN_HOST6, PORT),),
     OPENED6 % (LAN_HOST6, PORT), "PCP"),
    # The search for an IPv6 router outlasts the exchange's bound: the field answers at the bound.
    ("neither (no miniupnpd)", False, False, False, PORT, False,
     ("no answer, outside %s port %d" % (LAN_HOST6, PORT),),
     NO_CONTROL6 % (PORT, LAN_HOST6), "none"),
    ("refusing (UPnP, port %d)" % LOW_PORT, False, True, True, LOW_PORT, False,
     ("refused through UPnP IGDv2, outside %s port %d" % (LAN_HOST6, LOW_PORT),),
     REFUSED6 % (LOW_PORT, LAN_HOST6), "UPnP IGDv2"),
]

# Counts what the lan host sends to the router's PCP and NAT-PMP port and to SSDP's, before
# anything else in the router sees it, multicast included.
WATCH_RULES = """table inet b6watch {
  chain lan_in {
    type filter hook prerouting priority -300; policy accept;
    iifname "lan0" udp dport 5351 counter
    iifname "lan0" udp dport 1900 counter
  }
}
"""
# One SSDP search, as a UPnP client sends it to the IPv4 group.
SSDP_SEARCH = ("import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); "
               "s.sendto(b'M-SEARCH * HTTP/1.1\\r\\nHOST: 239.255.255.250:1900\\r\\n"
               "MAN: \"ssdp:discover\"\\r\\nMX: 1\\r\\nST: ssdp:all\\r\\n\\r\\n', "
               "('239.255.255.250', 1900))")
# A listener that takes one connection within its time and says so.
LISTENER = ("import socket; s = socket.socket(socket.AF_INET6); "
            "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1); s.bind(('::', %d)); "
            "s.listen(); print('listening', flush=True); s.settimeout(%f); "
            "c, a = s.accept(); print('accepted', a[0], flush=True)")
CONNECTOR = ("import socket; socket.create_connection(('%s', %d), timeout=%f); "
             "print('connected')")


def address_hex(address):
    """The address as nft writes a pinhole's match on it: 0x and its 32 hex digits."""
    return "0x" + ipaddress.IPv6Address(address).exploded.replace(":", "")


def pinhole_of(network, port):
    """Whether the router's chain holds a pinhole to the lan host's address and the port."""
    return any("dport %d " % port in rule and address_hex(LAN_HOST6) in rule
               for rule in network.pinholes())


def start_router_for(network, case):
    _name, pcp, upnp, running = case[:4]
    network.stop_router()
    network.flush_pinholes()
    if running:
        network.start_router6(pcp=pcp, upnp=upnp)


def pcp(network, port, lifetime):
    """The router's answer to one PCP MAP request from the lan host, as pcp_request.py says it."""
    return run(*in_namespace(network.lan, sys.executable, PCP_SCRIPT, LAN_ROUTER6, LAN_HOST6,
                             port, lifetime, PCP_NONCE), check=False).stdout.strip()


def outside_connects(network, port):
    """Whether a connection from the wan host to the lan host's port gets in: a listener in the
    lan host takes it, or the time runs out."""
    listener = subprocess.Popen(
        in_namespace(network.lan, sys.executable, "-c", LISTENER % (port, CONNECT_WAIT_S + 1)),
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        if listener.stdout.readline().strip() != "listening":
            raise Failure("the plain listener did not start in the lan host")
        run(*in_namespace(network.wan, sys.executable, "-c",
                          CONNECTOR % (LAN_HOST6, port, CONNECT_WAIT_S)), check=False)
        try:
            said, _ = listener.communicate(timeout=CONNECT_WAIT_S + 3)
        except subprocess.TimeoutExpired:
            return False
        return said.startswith("accepted " + WAN_HOST6)
    finally:
        if listener.poll() is None:
            listener.kill()
            listener.wait(timeout=5)


def router_alone_case(network, case):
    """The router asked by the tools: a pinhole through the way that the case leaves on (PCP
    where it is on), none through a way that is off or refused, an outside connection exactly
    when it is open, and the pinhole gone after its removal."""
    name, pcp_on, upnp_on, running, port, way_open = case[:6]
    start_router_for(network, case)
    problems = []
    # Where the pinhole will let it in, the firewall turns it away first.
    if way_open and outside_connects(network, port):
        problems.append("an outside connection got in before anything was asked")
    started = time.monotonic()
    pcp_said = pcp(network, port, PCP_LIFETIME_S)
    pcp_ms = (time.monotonic() - started) * 1000
    granted = "result 0 lifetime %d port %d" % (PCP_LIFETIME_S, port)
    if (pcp_said == granted) != pcp_on:
        problems.append("PCP answered %r" % pcp_said)
    pinhole_id = None
    url = network.description_url() if running else None
    if upnp_on and not pcp_on:
        upnp_said = run(*in_namespace(network.lan, "upnpc", "-6", "-u", url, "-A", "", 0,
                                      LAN_HOST6, port, "TCP", PCP_LIFETIME_S),
                        check=False).stdout
        pinhole_id = re.search(r"Pinhole ID = (\d+)", upnp_said)
        if bool(pinhole_id) != way_open:
            problems.append("UPnP answered %r" % upnp_said.strip().splitlines()[-1:])
    if pinhole_of(network, port) != way_open:
        problems.append("the router's chain holds %s" % network.pinholes())
    if outside_connects(network, port) != way_open:
        problems.append("an outside connection %s" % ("did not get in" if way_open else "got in"))
    if pcp_on:
        removed = pcp(network, port, 0)
        if not removed.startswith("result 0 "):
            problems.append("PCP's removal answered %r" % removed)
    if pinhole_id:
        run(*in_namespace(network.lan, "upnpc", "-6", "-u", url, "-D", pinhole_id.group(1)),
            check=False)
    if network.pinholes():
        problems.append("after the removal the chain holds %s" % network.pinholes())
    return "router alone: %-30s PCP: %-30s in %3.0f ms" % (name, pcp_said, pcp_ms), problems


def ipv6_answer(log_path):
    """The host's logged answer for its IPv6 address and the ms from the ask to it; None while
    none is logged."""
    with open(log_path, encoding="utf-8", errors="replace") as log:
        found = re.search(r"router IPv6 answer: (.*), at (\d+) ms", log.read())
    return (found.group(1), int(found.group(2))) if found else None


def field_words_case(probe, network, case):
    """The waiting field's IPv6 line byte for byte and the way it came, as the reach layer
    alone gives them to the field (router_probe), and the chain empty once it lets go."""
    name, _pcp, _upnp, _running, port = case[:5]
    words, way = case[7:9]
    start_router_for(network, case)
    process = network.reaper.start(in_namespace(network.lan, probe, port, "--ipv6", LAN_HOST6),
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        reader = LineReader(process.stdout)
        said = reader.until("asked6_ms", ANSWER_S)
        if said is None:
            raise Failure("the probe gave no IPv6 answer within %d s" % ANSWER_S)
        problems = []
        if said.get("answer6") != words:
            problems.append("the field says %r" % said.get("answer6"))
        if said.get("way6") != way:
            problems.append("the answer came by %r, not %r" % (said.get("way6"), way))
        process.stdin.write("game over\n")
        process.stdin.flush()
        if reader.until("removed_ms", 10) is None:
            problems.append("the probe did not let go")
        if process.wait(timeout=10) != 0:
            problems.append("the probe ended with status %d" % process.returncode)
        if network.pinholes():
            problems.append("after the probe let go the chain holds %s" % network.pinholes())
        return "field words: %-29s %-10s at %5s ms" % (name, way, said.get("asked6_ms")), problems
    finally:
        network.reaper.stop(process)


def first_state(segments, host):
    """(the outside copy's SYN, the first STATE from the host), as capture times, or None."""
    host = socket.inet_pton(socket.AF_INET6, host)
    syn = next((when for when, _, dst, _, flags, _ in segments
                if flags & SYN and dst[0] == host), None)
    state = next((when for when, src, _, _, _, data in segments
                  if src[0] == host and STATE_MARK in data), None)
    return (syn, state) if syn is not None and state is not None else None


def game_case(bixo, network, desktops, work_dir, case, picture_path):
    """Real copies of the game across the router in one case; see the file's opening."""
    name, pcp_on, upnp_on, running, port, way_open, expected = case[:7]
    lan, wan = desktops
    start_router_for(network, case)
    problems = []
    log = os.path.join(work_dir, "host-%d.log" % CASES.index(case))
    copies = []
    capture = Capture(network.reaper, network.wan, port,
                      os.path.join(work_dir, "wan-%d.pcap" % CASES.index(case)))
    try:
        capture.wait_until_listening()
        host = start_copy(lan, bixo, True, "", port, True, log=log,
                          logging="bixo.reach=true\nbixo.game=true")
        copies.append((lan, host))
        answer = wait_for(lambda: ipv6_answer(log), ANSWER_S, step=0.1)
        if not answer:
            raise Failure("the host logged no IPv6 answer")
        said, ask_ms = answer
        if said not in expected:
            problems.append("the host's IPv6 answer was %r, not %r" % (said, expected[0]))
        if pinhole_of(network, port) != way_open:
            problems.append("while the host waits the chain holds %s" % network.pinholes())
        if problems and way_open:
            raise Failure("; ".join(problems))
        waiting = lan.window_of(host, "^Listening for client$")
        if picture_path and way_open and pcp_on and upnp_on:
            picture = lan.settled_image(waiting)
            if picture is None:
                raise Failure("the host's waiting field could not be seen")
            os.makedirs(os.path.dirname(os.path.abspath(picture_path)), exist_ok=True)
            picture.crop((0, 0, FIELD_WIDTH, FIELD_HEIGHT)).save(picture_path)
        outside_log = log + ".outside"
        outside = start_copy(wan, bixo, False, LAN_HOST6, port, False, log=outside_log,
                             logging="bixo.link=true\nbixo.game=true")
        copies.append((wan, outside))
        if way_open:
            join_ms = play_to_goodbye(network, lan, wan, host, outside, capture, problems)
        else:
            join_ms = None
            box = wait_for(lambda: wan.window_of(outside, "^" + FAILURE_TITLE + "$"),
                           FAILURE_BOX_S)
            if not box or not logged(outside_log, FAILED_TO_CONNECT):
                raise Failure("the outside copy got no failure box")
            lan.request_close(waiting)
            try:
                if host.wait(timeout=10) != 0:
                    problems.append("the host ended with status %d" % host.returncode)
            except subprocess.TimeoutExpired:
                raise Failure("the host did not end when its window was closed")
        if network.pinholes():
            problems.append("after the game the chain holds %s" % network.pinholes())
        return "game: %-36s asked to answer %4d ms, join to first STATE %s" % (
            name, ask_ms, "%5.0f ms" % join_ms if join_ms is not None else "   --"), problems
    finally:
        capture.finish()
        for desktop, copy in copies:
            desktop.reaper.stop(copy)


def play_to_goodbye(network, lan, wan, host, outside, capture, problems):
    """Plays until the host tells the first point, then the outside player closes its window;
    gives the time from the outside copy's connection to that STATE in ms."""
    windows = [wait_for(lambda: desktop.window_of(copy, "^" + CAPTION + "$"), 20)
               for desktop, copy in ((lan, host), (wan, outside))]
    if not all(windows):
        raise Failure("the captions never read %r across the router" % CAPTION)
    times = wait_for(lambda: first_state(read_capture(capture), LAN_HOST6), FIRST_STATE_S,
                     step=0.2)
    if not times:
        raise Failure("no STATE came from the host within %d s" % FIRST_STATE_S)
    wan.request_close(windows[1])
    box = wait_for(lambda: lan.window_of(host, "^" + BOX_TITLE + "$"), 15)
    if not box:
        raise Failure("the host showed no box when the outside player left")
    lan.xdotool("windowfocus", box)
    lan.xdotool("key", "Return")
    statuses = exit_statuses((host, outside), 10)
    if statuses != [0, 0]:
        problems.append("the copies ended with %s, not [0, 0]" % statuses)
    return (times[1] - times[0]) * 1000


def read_capture(capture):
    """The segments that the running capture has written so far."""
    try:
        return read_segments(capture.path)
    except CaptureError:
        return []


def box_off_case(bixo, network, lan, work_dir):
    """A waiting host with the router box off sends nothing to the router's ports; the counters
    then count a PCP request and an SSDP search."""
    start_router_for(network, CASES[2])  # a router that would answer both ways
    rules = os.path.join(work_dir, "watch.nft")
    with open(rules, "w") as out:
        out.write(WATCH_RULES)
    run(*in_namespace(network.router, "nft", "-f", rules))
    problems = []
    host = start_copy(lan, bixo, True, "", PORT, False)
    try:
        # Longer than the host takes to ask and be answered with the box on.
        time.sleep(3)
        if counted(network) != [0, 0]:
            problems.append("the host sent %s datagrams to UDP 5351 and 1900" % counted(network))
        lan.request_close(lan.window_of(host, "^Listening for client$"))
        host.wait(timeout=10)
    finally:
        lan.reaper.stop(host)
    pcp(network, PORT, 0)
    run(*in_namespace(network.lan, sys.executable, "-c", SSDP_SEARCH))
    if not all(counted(network)):
        problems.append("the counters missed a PCP request or an SSDP search: %s"
                        % counted(network))
    run(*in_namespace(network.router, "nft", "delete", "table", "inet", "b6watch"))
    return "router box off: nothing sent to UDP 5351 nor 1900 in 3 s", problems


def counted(network):
    listing = run(*in_namespace(network.router, "nft", "list", "table", "inet",
                                "b6watch")).stdout
    return [int(number) for number in re.findall(r"counter packets (\d+)", listing)]


# What the IPv6 router games need besides root and network namespaces.
TOOLS = ("ip", "nft", "miniupnpd", "upnpc", "tcpdump", "Xvfb", "xdotool")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bixo")
    parser.add_argument("probe")
    parser.add_argument("--timeout", type=int, default=150)
    parser.add_argument("--picture", default=None,
                        help="where to keep the waiting field's picture; by default nowhere, or "
                        "in the folder that $%s names" % frame.PICTURES_VARIABLE)
    parser.add_argument("--router-only", action="store_true",
                        help="only the router asked by the tools, no copy of the game")
    options = parser.parse_args()
    bixo, probe = os.path.abspath(options.bixo), os.path.abspath(options.probe)
    picture = frame.picture_path(options.picture, "waiting-ipv6.png")

    def play(games):
        work_dir = games.work_dir
        network = Ipv6HomeNetwork("b6%d" % (os.getpid() % 100000), work_dir)
        games.keep(network.take_down)
        network.build()
        checks = [("router alone: " + case[0],
                   lambda case=case: router_alone_case(network, case)) for case in CASES]
        if not options.router_only:
            checks += [("field words: " + case[0],
                        lambda case=case: field_words_case(probe, network, case))
                       for case in CASES]
            desktops = []
            games.keep(lambda: [desktop.close() for desktop in desktops])
            desktops += [Desktop(namespace=network.lan, work_dir=work_dir),
                         Desktop(namespace=network.wan, work_dir=work_dir)]
            checks += [("game: " + case[0],
                        lambda case=case: game_case(bixo, network, desktops, work_dir, case,
                                                    picture)) for case in CASES]
            checks.append(("router box off",
                           lambda: box_off_case(bixo, network, desktops[0], work_dir)))
        for name, check in checks:
            games.check(name, check, (Failure, NetworkError, CaptureError))

    return frame.run_games("the IPv6 router games", frame.lacking(tools=TOOLS),
                           options.timeout, "bixo-ipv6-router-", play, (NetworkError,))


if __name__ == "__main__":
    sys.exit(main())
