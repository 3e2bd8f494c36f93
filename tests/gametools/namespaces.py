# SPDX-License-Identifier: MIT
"""Network namespaces that a test makes for itself: whether they can be made here at all, the
named ones of the namespace games, the unnamed one that a single program is run in
(gametools/run_in.py) with the small networks it may hold, and the lossy network of the
lossy-link games built out of named ones: a server host and a client host, each linked to a
bridge in a middle namespace through a vde_switch hub and a wirefilter that delays both
directions, an nftables rule on the middle bridge that drops a share of the packets at random,
another that, while the link is cut, drops them all, and one that, while one side stalls, drops
only what that side sends. Everything a network makes, it takes down again. Needs root (or, for
an unnamed namespace, a user namespace), ip (iproute2), sysctl (procps), nft (nftables), ping
(iputils-ping), vde_switch (vde-switch) and wirefilter (vde-wirefilter)."""

import os
import re
import shutil
import subprocess
import time

from gametools.processes import Daemon, Reaper
from gametools.waiting import wait_for


class NetworkError(Exception):
    """A namespace or a link could not be made or used; the text says what failed."""


def in_namespace(namespace, *command):
    return ["ip", "netns", "exec", namespace] + [str(part) for part in command]


def run(*command, check=True):
    finished = subprocess.run([str(part) for part in command], capture_output=True, text=True,
                              timeout=30)
    if check and finished.returncode != 0:
        raise NetworkError("%s failed: %s" % (" ".join(map(str, command)),
                                              finished.stderr.strip()))
    return finished


def make_namespace(name):
    """A network namespace with its loopback up and no IPv6, so that the only traffic in it is
    the test's own."""
    run("ip", "netns", "add", name)
    run("ip", "-n", name, "link", "set", "lo", "up")
    run(*in_namespace(name, "sysctl", "-q", "-w", "net.ipv6.conf.all.disable_ipv6=1"))
    run(*in_namespace(name, "sysctl", "-q", "-w", "net.ipv6.conf.default.disable_ipv6=1"))


def delete_namespace(name):
    run("ip", "netns", "del", name, check=False)


def named_namespaces_lacking():
    """Why no named network namespace can be made and entered here, in words; None when one
    can. It makes one and deletes it again."""
    if os.geteuid() != 0:
        return "need root for network namespaces"
    if not shutil.which("ip"):
        return "need ip (iproute2)"
    # "ip netns exec" gives each command a mount namespace of its own in which / is made a
    # slave mount; where / is no mount point (a plain chroot) that fails with "Invalid argument".
    entering = subprocess.run(["unshare", "--mount", "--propagation", "slave", "true"],
                              capture_output=True, text=True, timeout=30)
    if entering.returncode != 0:
        return ("cannot enter network namespaces here (%s); in a chroot, / must be a mount "
                "point: mount --bind ROOT ROOT before entering it" % entering.stderr.strip())
    name = "bixoprobe%d" % os.getpid()
    made = subprocess.run(["ip", "netns", "add", name], capture_output=True, text=True,
                          timeout=30)
    if made.returncode != 0:
        return "this system makes no network namespaces: %s" % made.stderr.strip()
    delete_namespace(name)
    return None


def unshare_command():
    """The command that runs another in a new, unnamed network namespace here: plain unshare as
    root, or with a user namespace of its own where a user may make one; None where neither
    may."""
    for command in (["unshare", "-n"], ["unshare", "-rn"]):
        tried = subprocess.run(command + ["true"], capture_output=True, timeout=30)
        if tried.returncode == 0:
            return command
    return None


# The small networks that a program run in an unnamed namespace may get, made from inside it.
# None has a route out of the namespace, so nothing sent in them leaves it.

def set_up_empty(loopback_up):
    """No route to anywhere: a name lookup reaches no resolver, a connection reaches nobody;
    the loopback up or down as asked."""
    if loopback_up:
        run("ip", "link", "set", "lo", "up")


def accept_without_dad():
    """New IPv6 addresses are usable at once, without the second of duplicate detection. A user
    namespace may not write the setting; its addresses then wait for it as anywhere."""
    run("sysctl", "-q", "-w", "net.ipv6.conf.default.accept_dad=0", check=False)


# How long both ends of a new veth pair are given to carry traffic, looked at this often.
VETH_UP_S = 5
VETH_LOOK_S = 0.1


def veth_pair_up(first, second):
    """Brings both ends of a veth pair up and waits until both carry traffic, so that what runs
    next can use them at once."""
    run("ip", "link", "set", first, "up")
    run("ip", "link", "set", second, "up")

    def carrying():
        return all("LOWER_UP" in run("ip", "link", "show", end).stdout for end in (first, second))
    if not wait_for(carrying, VETH_UP_S, step=VETH_LOOK_S):
        raise NetworkError("the veth pair %s %s did not come up" % (first, second))


def set_up_lan():
    """A small network of its own: the loopback and one veth pair, both ends up with an IPv4
    address each and IPv6 link-local ones, so that multicast groups can be joined and sent to."""
    run("ip", "link", "set", "lo", "up")
    accept_without_dad()
    run("ip", "link", "add", "bixolan0", "type", "veth", "peer", "name", "bixolan1")
    run("ip", "addr", "add", "10.77.0.1/24", "dev", "bixolan0")
    run("ip", "addr", "add", "10.77.0.2/24", "dev", "bixolan1")
    veth_pair_up("bixolan0", "bixolan1")


def set_up_addresses():
    """A veth pair that carries the kinds of address a machine can have: a private IPv4 one, a
    link-local IPv4 one, a global-looking and a unique-local IPv6 one, a deprecated IPv6 one
    (preferred lifetime 0) and the link-local IPv6 ones that every interface gets."""
    run("ip", "link", "set", "lo", "up")
    accept_without_dad()
    run("ip", "link", "add", "bixoaddr0", "type", "veth", "peer", "name", "bixoaddr1")
    run("ip", "addr", "add", "10.78.0.1/24", "dev", "bixoaddr0")
    run("ip", "addr", "add", "169.254.7.1/16", "dev", "bixoaddr1")
    run("ip", "addr", "add", "2001:db8:77::1/64", "dev", "bixoaddr0", "nodad")
    run("ip", "addr", "add", "fd00:77::2/64", "dev", "bixoaddr0", "nodad")
    run("ip", "addr", "add", "fd00:77::3/64", "dev", "bixoaddr0", "nodad", "preferred_lft", "0")
    veth_pair_up("bixoaddr0", "bixoaddr1")


# Each network by the name that run_in.py's --namespace takes, and the environment that tells
# the program which one it runs in.
UNNAMED_NETWORKS = {
    "empty": (lambda: set_up_empty(False), {}),
    "empty-loopback-up": (lambda: set_up_empty(True), {}),
    "lan": (set_up_lan, {}),
    "address": (set_up_addresses, {"BIXO_ADDRESS_NAMESPACE": "1"}),
}


class LossyNetwork:
    """Two hosts, "server" and "client", each linked to the middle namespace's bridge through
    a wirefilter that delays every frame by hop_delay (wirefilter's "MEAN+JITTER" in ms), and
    drops of loss_percent of the IP frames on that bridge. `pause` sleeps in its waits, so that
    a caller can make them end early."""

    def __init__(self, prefix, number, work_dir, hop_delay, loss_percent, pause=time.sleep):
        self.middle = "%s-%d-mid" % (prefix, number)
        self.server = "%s-%d-srv" % (prefix, number)
        self.client = "%s-%d-cli" % (prefix, number)
        self.server_address = "10.123.%d.1" % number
        self.client_address = "10.123.%d.2" % number
        self.work_dir = work_dir
        self.hop_delay = hop_delay
        self.loss_percent = loss_percent
        self.pause = pause
        self.reaper = Reaper()
        self.namespaces = []
        self.taps = []  # (namespace, device)

    def build(self):
        for name in (self.middle, self.server, self.client):
            self.namespaces.append(name)
            make_namespace(name)
        run("ip", "-n", self.middle, "link", "add", "br0", "type", "bridge")
        run("ip", "-n", self.middle, "link", "set", "br0", "up")
        for side, host, address in (("s", self.server, self.server_address),
                                    ("c", self.client, self.client_address)):
            self.link_host(side, host, address)
        # Drops on the middle bridge only, where each frame between the hosts passes once.
        rules = ("table bridge lossy {\n"
                 " chain forward {\n"
                 "  type filter hook forward priority 0; policy accept;\n"
                 "  iifname { \"tbs\", \"tbc\" } ether type ip numgen random mod 100 < %d"
                 " counter drop\n"
                 " }\n"
                 "}\n" % self.loss_percent)
        rules_file = os.path.join(self.work_dir, "lossy.nft")
        with open(rules_file, "w") as out:
            out.write(rules)
        run(*in_namespace(self.middle, "nft", "-f", rules_file))

    def link_host(self, side, host, address):
        mid = self.middle
        host_bridge, near_tap, far_tap = "bl" + side, "ta" + side, "tb" + side
        run("ip", "-n", mid, "link", "add", "v" + side, "type", "veth", "peer", "name", "eth0",
            "netns", host)
        run("ip", "-n", mid, "link", "add", host_bridge, "type", "bridge")
        for tap in (near_tap, far_tap):
            self.taps.append((mid, tap))
            run("ip", "-n", mid, "tuntap", "add", "dev", tap, "mode", "tap")
        run("ip", "-n", mid, "link", "set", "v" + side, "master", host_bridge)
        run("ip", "-n", mid, "link", "set", near_tap, "master", host_bridge)
        run("ip", "-n", mid, "link", "set", far_tap, "master", "br0")
        for device in ("v" + side, host_bridge, near_tap, far_tap):
            run("ip", "-n", mid, "link", "set", device, "up")
        run("ip", "-n", host, "addr", "add", address + "/24", "dev", "eth0")
        run("ip", "-n", host, "link", "set", "eth0", "up")

        # The hub takes the near tap; the wirefilter joins the hub to the far tap.
        sock_dir = os.path.join(self.work_dir, "vde-" + side)
        pid_file = sock_dir + ".pid"
        with open(os.path.join(self.work_dir, "vde-%s.log" % side), "w") as log:
            subprocess.run(in_namespace(mid, "vde_switch", "--daemon", "--hub", "--tap", near_tap,
                                        "--sock", sock_dir, "--pidfile", pid_file),
                           stdin=subprocess.DEVNULL, stdout=log, stderr=log, timeout=30)
        pid_text = wait_for(lambda: os.path.exists(pid_file) and open(pid_file).read().strip(), 5,
                            pause=self.pause)
        if not pid_text:
            raise NetworkError("vde_switch did not start for the %s link" % host)
        self.reaper.keep(Daemon(int(pid_text), sock_dir))
        if not wait_for(lambda: os.path.exists(os.path.join(sock_dir, "ctl")), 5,
                        pause=self.pause):
            raise NetworkError("vde_switch made no socket for the %s link" % host)
        # The wirefilter's console stays on a pipe that is never written and never closed.
        with open(os.path.join(self.work_dir, "wirefilter-%s.log" % side), "w") as log:
            self.reaper.start(
                in_namespace(mid, "wirefilter", "-v", sock_dir + ":tap://" + far_tap,
                             "-d", self.hop_delay),
                stdin=subprocess.PIPE, stdout=log, stderr=log, start_new_session=True)

    def take_down(self):
        """Stops the network's switches and filters and removes its devices and namespaces;
        what is taken down once is not taken down again."""
        self.reaper.stop_all()
        taps, self.taps = self.taps, []
        for namespace, device in taps:
            run("ip", "-n", namespace, "tuntap", "del", "dev", device, "mode", "tap", check=False)
        namespaces, self.namespaces = self.namespaces, []
        for name in reversed(namespaces):
            delete_namespace(name)

    def dropped_packets(self):
        return self.counted_packets("lossy")

    def counted_packets(self, table):
        listing = run(*in_namespace(self.middle, "nft", "list", "table", "bridge", table),
                      check=False).stdout
        found = re.search(r"counter packets (\d+)", listing)
        return int(found.group(1)) if found else None

    def drop_on_bridge(self, table, frames):
        """Drops the frames that match on the middle bridge, counted in a table of that name,
        until the table is deleted. Its chain comes before the lossy one, so what it drops is
        counted apart."""
        rules = ("table bridge %s {\n"
                 " chain forward {\n"
                 "  type filter hook forward priority -10; policy accept;\n"
                 "  %s counter drop\n"
                 " }\n"
                 "}\n" % (table, frames))
        rules_file = os.path.join(self.work_dir, table + ".nft")
        with open(rules_file, "w") as out:
            out.write(rules)
        run(*in_namespace(self.middle, "nft", "-f", rules_file))

    def stop_dropping(self, table):
        """Deletes a table of drop_on_bridge(); gives how many frames it dropped."""
        dropped = self.counted_packets(table)
        run(*in_namespace(self.middle, "nft", "delete", "table", "bridge", table))
        return dropped

    def cut(self):
        """Drops every frame between the hosts, ARP too, as a link that broke would, until
        mend()."""
        self.drop_on_bridge("cut", 'iifname { "tbs", "tbc" }')

    def mend(self):
        """Lets the frames through again after cut(); gives how many the cut dropped."""
        return self.stop_dropping("cut")

    def stall(self, side):
        """Drops every IP frame that the side's host ("server" or "client") sends toward the
        other, its acknowledgements too, until end_stall(); the other side's still arrive, and
        ARP goes both ways."""
        self.drop_on_bridge("stall", 'iifname "tb%s" ether type ip' % side[0])

    def end_stall(self):
        """Lets the stalled side's frames through again after stall(); gives how many the stall
        dropped."""
        return self.stop_dropping("stall")

    def wait_until_linked(self):
        """The link takes a moment to carry packets: the first ping that comes back says so."""
        def answered():
            return run(*in_namespace(self.client, "ping", "-n", "-c", "1", "-W", "1",
                                     self.server_address), check=False).returncode == 0
        if not wait_for(answered, 15, step=0.2, pause=self.pause):
            raise NetworkError("the client host cannot reach the server host")

    def round_trip(self, count, interval):
        """Pings the server host from the client host; gives (min, avg, max, mdev, loss %)."""
        try:
            output = subprocess.run(
                in_namespace(self.client, "ping", "-n", "-q", "-c", count, "-i", interval,
                             self.server_address),
                capture_output=True, text=True, timeout=count * interval + 30).stdout
        except subprocess.SubprocessError as problem:
            raise NetworkError("ping did not finish: %s" % problem)
        times = re.search(r"= ([\d.]+)/([\d.]+)/([\d.]+)/([\d.]+) ms", output)
        loss = re.search(r"([\d.]+)% packet loss", output)
        if not times or not loss:
            raise NetworkError("ping gave no round trip: " + output.strip())
        return tuple(float(value) for value in times.groups()) + (float(loss.group(1)),)
