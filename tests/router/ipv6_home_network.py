# SPDX-License-Identifier: MIT
"""The home network of home_network.py with IPv6 beside IPv4: the "lan" host has a global address
of its own in 2001:db8:1::/64 and the "wan" host one in 2001:db8:2::/64, routed by the "router"
without translation. The router's forward chain lets the lan host's connections out and drops
new ones coming in, unless miniupnpd has opened a pinhole for them in its chain; miniupnpd
answers PCP (with NAT-PMP) and UPnP IGDv2 on the LAN side as each case asks. Besides what
home_network.py needs: ping (iputils-ping)."""

import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gametools.namespaces import NetworkError, in_namespace, run  # noqa: E402
from gametools.waiting import wait_for  # noqa: E402
from home_network import HomeNetwork  # noqa: E402

LAN_HOST6 = "2001:db8:1::10"
LAN_ROUTER6 = "2001:db8:1::1"
WAN_ROUTER6 = "2001:db8:2::1"
WAN_HOST6 = "2001:db8:2::10"
PREFIX_LENGTH = 64

# miniupnpd's IPv6 side: the WAN interface that its pinholes let connections in from.
IPV6_CONFIG = "ext_ifname6=wan0\n"
# miniupnpd 2.3.1 answers PCP over IPv6 even with NAT-PMP off, so a router without PCP is made
# by turning its port away, as a router with nothing on it does.
NO_PCP_RULES = """table inet b6nopcp {
  chain input {
    type filter hook input priority -10; policy accept;
    iifname "lan0" udp dport 5351 reject
  }
}
"""


class Ipv6HomeNetwork(HomeNetwork):
    """The three namespaces, named after prefix, with IPv6 on and the addresses above."""

    def build(self):
        super().build()
        for namespace in (self.lan, self.router, self.wan):
            for scope in ("all", "default", "lo"):
                run(*in_namespace(namespace, "sysctl", "-q", "-w",
                                  "net.ipv6.conf.%s.disable_ipv6=0" % scope))
        # Static addresses with no duplicate check are neither tentative, temporary nor
        # deprecated, so the game takes the lan host's as its own at once.
        for namespace, device, address in ((self.router, "lan0", LAN_ROUTER6),
                                           (self.router, "wan0", WAN_ROUTER6),
                                           (self.lan, "eth0", LAN_HOST6),
                                           (self.wan, "eth0", WAN_HOST6)):
            run(*in_namespace(namespace, "sysctl", "-q", "-w",
                              "net.ipv6.conf.%s.disable_ipv6=0" % device))
            run(*in_namespace(namespace, "sysctl", "-q", "-w",
                              "net.ipv6.conf.%s.accept_ra=0" % device))
            run("ip", "-n", namespace, "-6", "addr", "add",
                "%s/%d" % (address, PREFIX_LENGTH), "dev", device, "nodad")
        run("ip", "-n", self.lan, "-6", "route", "add", "default", "via", LAN_ROUTER6)
        run("ip", "-n", self.wan, "-6", "route", "add", "default", "via", WAN_ROUTER6)
        run(*in_namespace(self.router, "sysctl", "-q", "-w", "net.ipv6.conf.all.forwarding=1"))
        self.wait_until_routed()

    def wait_until_routed(self):
        """The lan host reaches the wan host through the router: the first ping that comes
        back says so."""
        def answered():
            return run(*in_namespace(self.lan, "ping", "-6", "-n", "-c", "1", "-W", "1",
                                     WAN_HOST6), check=False).returncode == 0
        if not wait_for(answered, 10, step=0.1):
            raise NetworkError("the lan host cannot reach the wan host over IPv6")

    def start_router6(self, pcp=True, upnp=True):
        """miniupnpd with PCP (and NAT-PMP) and UPnP on or off."""
        self.answer_pcp(pcp)
        self.start_router(natpmp=pcp, upnp=upnp, more=IPV6_CONFIG)

    def answer_pcp(self, answering):
        run(*in_namespace(self.router, "nft", "delete", "table", "inet", "b6nopcp"),
            check=False)
        if not answering:
            rules_file = os.path.join(self.work_dir, "no-pcp.nft")
            with open(rules_file, "w") as out:
                out.write(NO_PCP_RULES)
            run(*in_namespace(self.router, "nft", "-f", rules_file))

    def description_url(self):
        """Where the running miniupnpd's UPnP description is, as its log says, so that upnpc
        need not search for it."""
        with open(os.path.join(self.work_dir, "miniupnpd.log")) as log:
            ports = re.findall(r"HTTP listening on port (\d+)", log.read())
        return "http://[%s]:%s/rootDesc.xml" % (LAN_ROUTER6, ports[-1]) if ports else None

    def pinholes(self):
        """The rules in the router's chain miniupnpd, one line each."""
        listing = run(*in_namespace(self.router, "nft", "list", "chain", "inet", "filter",
                                    "miniupnpd")).stdout
        return [line.strip() for line in listing.splitlines()
                if line.strip() and not line.strip().startswith(("table", "chain", "}"))]

    def flush_pinholes(self):
        """Empties the chain: miniupnpd leaves its pinholes there when it is stopped."""
        run(*in_namespace(self.router, "nft", "flush", "chain", "inet", "filter", "miniupnpd"))
