# SPDX-License-Identifier: MIT
"""The internet in network namespaces for the relay tests: a public "internet" bridge
(93.184.216.0/24) with a relay server running coturn, a player with a public address, a provider's
carrier NAT that gives two homes addresses in 100.64.0.0/10, and a home on a public address of its
own; each home's NAT and the carrier NAT translate their LAN side port-preservingly (plain
masquerade) and drop new connections coming in on their WAN side, as routers do. The first home's
LAN has a second machine for a LAN player. coturn runs the packaged configuration
(packaging/turnserver.conf) with the test's own changes on top. Everything the network makes it
takes down again. Needs root, ip (iproute2), sysctl (procps), nft (nftables) and turnserver
(coturn)."""

import json
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from gametools.namespaces import (NetworkError, delete_namespace, in_namespace,  # noqa: E402
                                  make_namespace, run)
from gametools.processes import Reaper  # noqa: E402
from gametools.waiting import wait_for  # noqa: E402

PACKAGED_CONFIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                               "packaging", "turnserver.conf")

# Addresses that the game takes for the internet's, as a relay's and its players' are: the game
# never shows a relayed address in a reserved range, the documentation ranges among them. Nothing
# is sent to them outside the namespaces, which reach no other network.
RELAY = "93.184.216.10"
PUBLIC_PLAYER = "93.184.216.30"
CARRIER_PUBLIC = "93.184.216.20"
OWN_HOME_PUBLIC = "93.184.216.40"
CARRIER_INSIDE = "100.64.0.1"
RELAY_PORT = 3478
RELAY_PORTS = (49152, 49200)
REALM = "relay.test"
USER, PASSWORD = "tester", "right-password"

# (home, its NAT's WAN address, the upstream router, its LAN prefix, its machines' last bytes)
HOMES = (("h1", "100.64.0.11", CARRIER_INSIDE, "192.168.1", (10, 20)),
         ("h2", "100.64.0.12", CARRIER_INSIDE, "192.168.2", (10,)),
         ("h3", OWN_HOME_PUBLIC, None, "192.168.3", (10,)))

# A NAT as home routers and providers run them: what goes out on "wan" leaves under the WAN
# address with its own port where it is free, and nothing new comes in.
NAT_RULESET = """table inet nat_router {
  chain input {
    type filter hook input priority 0; policy accept;
    iifname "wan" ct state new drop
  }
  chain forward {
    type filter hook forward priority 0; policy accept;
    iifname "wan" ct state new drop
  }
  chain postrouting {
    type nat hook postrouting priority 100; policy accept;
    oifname "wan" masquerade
  }
}
"""

# Counts what reaches the relay server from the carrier NAT's address, where everything that
# the homes behind it send comes from.
COUNTER_RULESET = """table inet relay_watch {
  chain input {
    type filter hook input priority 0; policy accept;
    ip saddr %s counter
  }
}
""" % CARRIER_PUBLIC

# The packaged settings that the test replaces: no TLS (no certificate here), the test's own
# addresses, files, user and a running user of root's. The log's lines, which the test reads,
# are the packaged file's.
TEST_CONFIG = """no-tls
listening-ip={relay}
relay-ip={relay}
listening-port={port}
min-port={min_port}
max-port={max_port}
realm={realm}
user={user}:{password}
user-quota={user_quota}
total-quota={total_quota}
pidfile={pid_file}
log-file={log_file}
"""
REPLACED = ("proc-user", "proc-group", "listening-ip", "relay-ip", "listening-port",
            "tls-listening-port", "min-port", "max-port", "realm", "user", "user-quota",
            "total-quota", "cert", "pkey", "pidfile", "log-file")


def test_config(packaged, replacements):
    """The packaged configuration's lines without those the test replaces, then the test's."""
    kept = []
    for line in packaged.splitlines():
        key = line.split("=", 1)[0].strip()
        if key in REPLACED:
            continue
        kept.append(line)
    return "\n".join(kept) + "\n" + TEST_CONFIG.format(**replacements)


class RelayNetwork:
    """The namespaces, named after prefix: inet (the bridge), pub (the relay server), pj (the
    public player), cgn (the carrier NAT), and per home its NAT (h1, h2, h3) and machines
    (h1m10, h1m20, h2m10, h3m10)."""

    def __init__(self, prefix, work_dir):
        self.prefix = prefix
        self.work_dir = work_dir
        self.reaper = Reaper()
        self.namespaces = []
        self.coturn = None
        self.log_file = os.path.join(work_dir, "turnserver.log")
        self.pid_file = os.path.join(work_dir, "turnserver.pid")

    def name(self, short):
        return "%s-%s" % (self.prefix, short)

    def machine(self, home, last):
        return self.name("%sm%d" % (home, last))

    def _namespace(self, short):
        self.namespaces.append(self.name(short))
        make_namespace(self.name(short))
        return self.name(short)

    def _link(self, near, near_device, far, far_device, address=None, bridge=None):
        """A veth pair from near to far; the far end gets the address (with a /24), the near
        end joins the bridge."""
        run("ip", "-n", near, "link", "add", near_device, "type", "veth", "peer", "name",
            far_device, "netns", far)
        if bridge:
            run("ip", "-n", near, "link", "set", near_device, "master", bridge)
        run("ip", "-n", near, "link", "set", near_device, "up")
        if address:
            run("ip", "-n", far, "addr", "add", address + "/24", "dev", far_device)
        run("ip", "-n", far, "link", "set", far_device, "up")

    def _bridge(self, namespace, device, address=None):
        run("ip", "-n", namespace, "link", "add", device, "type", "bridge")
        if address:
            run("ip", "-n", namespace, "addr", "add", address + "/24", "dev", device)
        run("ip", "-n", namespace, "link", "set", device, "up")

    def _nat(self, namespace):
        run(*in_namespace(namespace, "sysctl", "-q", "-w", "net.ipv4.ip_forward=1"))
        self._rules(namespace, "nat.nft", NAT_RULESET)

    def _rules(self, namespace, file_name, ruleset):
        path = os.path.join(self.work_dir, namespace + "-" + file_name)
        with open(path, "w") as out:
            out.write(ruleset)
        run(*in_namespace(namespace, "nft", "-f", path))

    def build(self):
        inet = self._namespace("inet")
        self._bridge(inet, "br0")
        for short, address in (("pub", RELAY), ("pj", PUBLIC_PLAYER)):
            self._link(inet, "p" + short, self._namespace(short), "eth0", address, "br0")
        cgn = self._namespace("cgn")
        self._link(inet, "pcgn", cgn, "wan", CARRIER_PUBLIC, "br0")
        self._bridge(cgn, "lan", CARRIER_INSIDE)
        self._nat(cgn)
        for home, wan_address, upstream, prefix, machines in HOMES:
            router = self._namespace(home)
            if upstream:
                self._link(cgn, "p" + home, router, "wan", wan_address, "lan")
                run("ip", "-n", router, "route", "add", "default", "via", upstream)
            else:
                self._link(inet, "p" + home, router, "wan", wan_address, "br0")
            self._bridge(router, "lan", prefix + ".1")
            self._nat(router)
            for last in machines:
                machine = self._namespace("%sm%d" % (home, last))
                self._link(router, "m%d" % last, machine, "eth0", "%s.%d" % (prefix, last),
                           "lan")
                run("ip", "-n", machine, "route", "add", "default", "via", prefix + ".1")
        self._rules(self.name("pub"), "watch.nft", COUNTER_RULESET)

    def start_relay(self, user_quota=2, total_quota=200):
        """coturn in the pub namespace on the packaged configuration with the test's changes;
        waits until it listens."""
        with open(PACKAGED_CONFIG) as packaged:
            config = test_config(packaged.read(), dict(
                relay=RELAY, port=RELAY_PORT, min_port=RELAY_PORTS[0], max_port=RELAY_PORTS[1],
                realm=REALM, user=USER, password=PASSWORD, user_quota=user_quota,
                total_quota=total_quota, pid_file=self.pid_file, log_file=self.log_file))
        config_file = os.path.join(self.work_dir, "turnserver.conf")
        with open(config_file, "w") as out:
            out.write(config)
        if os.path.exists(self.log_file):
            os.remove(self.log_file)
        self.coturn = self.reaper.start(
            in_namespace(self.name("pub"), "turnserver", "-c", config_file, "--no-stdout-log"),
            stdin=open(os.devnull), stdout=open(os.devnull, "w"), stderr=open(os.devnull, "w"))
        if not wait_for(self.relay_listens, 5):
            raise NetworkError("coturn did not start: %s" % self.log()[-500:])

    def relay_listens(self):
        listing = run(*in_namespace(self.name("pub"), "ss", "-Hltn", "sport = :%d" % RELAY_PORT),
                      check=False).stdout
        return RELAY in listing

    def stop_relay(self):
        if self.coturn:
            self.reaper.stop(self.coturn)
            self.coturn = None

    def log(self):
        if not os.path.exists(self.log_file):
            return ""
        with open(self.log_file, encoding="utf-8", errors="replace") as log:
            return log.read()

    def live_allocations(self):
        """The sessions whose allocation coturn's log shows made and not yet deleted."""
        log = self.log()
        made = re.findall(r"session (\d+): new, realm=", log)
        deleted = set(re.findall(r"session (\d+): delete: realm=", log))
        return [session for session in made if session not in deleted]

    def wire_bytes(self, namespace):
        """What the namespace's eth0 has received and sent, in bytes on the wire."""
        shown = json.loads(run("ip", "-n", namespace, "-s", "-j", "link", "show", "eth0").stdout)
        counted = shown[0]["stats64"]
        return counted["rx"]["bytes"], counted["tx"]["bytes"]

    def packets_from_the_carrier(self):
        listing = run(*in_namespace(self.name("pub"), "nft", "list", "table", "inet",
                                    "relay_watch"), check=False).stdout
        found = re.search(r"counter packets (\d+)", listing)
        return int(found.group(1)) if found else None

    def take_down(self):
        self.stop_relay()
        self.reaper.stop_all()
        namespaces, self.namespaces = self.namespaces, []
        for name in reversed(namespaces):
            delete_namespace(name)
