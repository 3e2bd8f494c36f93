# SPDX-License-Identifier: MIT
"""A home network of three network namespaces for the router tests: a "lan" host behind a
"router" that translates its addresses (masquerade) to a "wan" host on the internet side, joined
by veth pairs. The router runs miniupnpd with NAT-PMP and UPnP IGD on, on nftables tables and
chains that the network makes itself, with its own configuration, pid and lease files. Everything
it makes it takes down again. Needs root, ip (iproute2), sysctl (procps), nft (nftables) and
miniupnpd (miniupnpd, miniupnpd-nftables)."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from gametools.namespaces import (NetworkError, delete_namespace, in_namespace,  # noqa: E402
                                  make_namespace, run)
from gametools.processes import Daemon, Reaper  # noqa: E402
from gametools.waiting import wait_for  # noqa: E402

LAN_HOST = "192.168.77.10"
LAN_ROUTER = "192.168.77.1"
# A WAN side in a private range, as behind a provider's modem, with the public address that the
# router declares for itself (miniupnpd refuses a reserved one); nothing is ever sent to it.
WAN_PRIVATE = ("10.99.0.1", "10.99.0.2")
DECLARED_PUBLIC = "93.184.216.34"
# A WAN side in the provider's shared range, as under carrier-grade address translation.
WAN_SHARED = ("100.64.0.1", "100.64.0.2")

# The chains that miniupnpd 2.3.1 fills, in the table it looks for them in ("filter", inet),
# each jumped to from the chain of the same hook that the router's own rules are in.
RULESET = """table inet filter {
  chain miniupnpd {
  }
  chain prerouting_miniupnpd {
  }
  chain postrouting_miniupnpd {
  }
  chain forward {
    type filter hook forward priority 0; policy drop;
    ct state established,related accept
    iifname "lan0" oifname "wan0" accept
    jump miniupnpd
  }
  chain prerouting {
    type nat hook prerouting priority -100; policy accept;
    jump prerouting_miniupnpd
  }
  chain postrouting {
    type nat hook postrouting priority 100; policy accept;
    jump postrouting_miniupnpd
    oifname "wan0" masquerade
  }
}
"""

CONFIG = """ext_ifname=wan0
listening_ip=lan0
http_port=0
enable_natpmp={natpmp}
enable_upnp={upnp}
secure_mode=yes
system_uptime=yes
lease_file={lease_file}
uuid=3d3cec3a-8cf0-11e0-98ee-001a6bd2d07b
{ext_ip}
{more}allow 1024-65535 192.168.77.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
"""


class HomeNetwork:
    """The three namespaces, named after prefix; wan_side is WAN_PRIVATE or WAN_SHARED."""

    def __init__(self, prefix, work_dir, wan_side=WAN_PRIVATE):
        self.lan = prefix + "-lan"
        self.router = prefix + "-rtr"
        self.wan = prefix + "-wan"
        self.work_dir = work_dir
        self.router_wan, self.wan_host = wan_side
        self.lease_file = os.path.join(work_dir, "upnp.leases")
        self.pid_file = os.path.join(work_dir, "miniupnpd.pid")
        self.reaper = Reaper()
        self.namespaces = []

    def build(self):
        for name in (self.lan, self.router, self.wan):
            self.namespaces.append(name)
            make_namespace(name)
        run("ip", "-n", self.router, "link", "add", "lan0", "type", "veth", "peer", "name",
            "eth0", "netns", self.lan)
        run("ip", "-n", self.router, "link", "add", "wan0", "type", "veth", "peer", "name",
            "eth0", "netns", self.wan)
        for namespace, device, address in ((self.router, "lan0", LAN_ROUTER),
                                           (self.router, "wan0", self.router_wan),
                                           (self.lan, "eth0", LAN_HOST),
                                           (self.wan, "eth0", self.wan_host)):
            run("ip", "-n", namespace, "addr", "add", address + "/24", "dev", device)
            run("ip", "-n", namespace, "link", "set", device, "up")
        run("ip", "-n", self.lan, "route", "add", "default", "via", LAN_ROUTER)
        run(*in_namespace(self.router, "sysctl", "-q", "-w", "net.ipv4.ip_forward=1"))
        rules_file = os.path.join(self.work_dir, "router.nft")
        with open(rules_file, "w") as out:
            out.write(RULESET)
        run(*in_namespace(self.router, "nft", "-f", rules_file))

    def start_router(self, natpmp=True, declare_public=True, upnp=True, more=""):
        """Starts miniupnpd in the router on a fresh lease file; waits until it has its pid
        file. declare_public=False leaves the router with its interface's own address; `more`
        holds further lines of its configuration."""
        if os.path.exists(self.lease_file):
            os.remove(self.lease_file)
        config_file = os.path.join(self.work_dir, "miniupnpd.conf")
        with open(config_file, "w") as out:
            out.write(CONFIG.format(
                natpmp="yes" if natpmp else "no", upnp="yes" if upnp else "no",
                lease_file=self.lease_file,
                ext_ip="ext_ip=" + DECLARED_PUBLIC if declare_public else "", more=more))
        log = open(os.path.join(self.work_dir, "miniupnpd.log"), "a")
        # -d keeps it in the foreground, so that it is stopped by its own id.
        self.daemon = self.reaper.start(
            in_namespace(self.router, "miniupnpd", "-d", "-f", config_file, "-P", self.pid_file),
            stdin=open(os.devnull), stdout=log, stderr=log)
        if not wait_for(lambda: os.path.exists(self.pid_file), 5):
            raise NetworkError("miniupnpd did not start in the router")

    def stop_router(self):
        self.reaper.stop_all()
        for path in (self.pid_file, self.lease_file):
            if os.path.exists(path):
                os.remove(path)

    def leases(self):
        """The mappings in miniupnpd's lease file: one "PROTO:EXT:CLIENT:INT:..." line each."""
        if not os.path.exists(self.lease_file):
            return []
        with open(self.lease_file) as leases:
            return [line.strip() for line in leases if line.strip()]

    def mappings(self):
        """The router's TCP mappings as the lan host's upnpc lists them: (external port,
        client, internal port) each."""
        listing = run(*in_namespace(self.lan, "upnpc", "-m", LAN_HOST, "-l"), check=False).stdout
        found = []
        for line in listing.splitlines():
            parts = line.split()
            # " 0 TCP  4321->192.168.77.10:4321 'Bixo' '' 3599"
            if len(parts) >= 3 and parts[0].isdigit() and parts[1] == "TCP" and "->" in parts[2]:
                external, inside = parts[2].split("->")
                client, internal = inside.rsplit(":", 1)
                found.append((int(external), client, int(internal)))
        return found

    def take_down(self):
        self.stop_router()
        namespaces, self.namespaces = self.namespaces, []
        for name in reversed(namespaces):
            delete_namespace(name)
