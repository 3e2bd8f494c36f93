#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A router that misbehaves on purpose, for the router tests, run inside the router namespace of
home_network.py: a UPnP IGD (an SSDP responder on the LAN side's multicast group, and its
description and WANIPConnection control over HTTP) or a NAT-PMP gateway on UDP 5351, each with
one fault, named on the command line:

  igd-disconnected       the connection's status is "Disconnected"
  igd-endless-description
                         the description never ends: its body, delimited by the close of the
                         connection, goes on for as long as the connection stays open
  igd-endless-soap       the answer to GetExternalIPAddress never ends: chunk after chunk
  igd-external:TEXT      the external address reported is TEXT ("digits" stands for a megabyte of
                         ones)
  igd-silent             the control calls are read and never answered
  igd-trickle            every HTTP answer, the description too, comes one byte every 4 s
  natpmp-refuse-renewal  the first mapping is granted, every later request for it refused
  natpmp-lifetime-zero   every mapping is answered as made, for a lifetime of 0 s
  natpmp-renewal-zero    the first mapping is granted, every later request for it answered with a
                         lifetime of 0 s

It prints "ready" once it listens, and runs until it is stopped.

Usage: /usr/bin/python3 fake_router.py LAN_ADDRESS FAULT
"""

import http.server
import re
import socket
import struct
import sys
import threading
import time

SSDP_GROUP = "239.255.255.250"
SSDP_PORT = 1900
HTTP_PORT = 5000
NATPMP_PORT = 5351
DECLARED_PUBLIC = "93.184.216.34"
TRICKLE_SECONDS = 4
# What an endless answer goes on with, a piece at a time, as fast as the connection takes it.
ENDLESS_PIECE = b"<pad>" + b"1" * (64 * 1024) + b"</pad>"
MEGABYTE_OF_DIGITS = "1" * (1 << 20)
SERVICE = "urn:schemas-upnp-org:service:WANIPConnection:1"

DESCRIPTION = """<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0">
<specVersion><major>1</major><minor>0</minor></specVersion>
<device>
<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>
<friendlyName>fake router</friendlyName>
<UDN>uuid:3d3cec3a-8cf0-11e0-98ee-001a6bd2d07c</UDN>
<deviceList><device>
<deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>
<serviceList><service>
<serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>
<serviceId>urn:upnp-org:serviceId:WANCommonIFC1</serviceId>
<SCPDURL>/WANCfg.xml</SCPDURL>
<controlURL>/ctl/CmnIfCfg</controlURL>
<eventSubURL>/evt/CmnIfCfg</eventSubURL>
</service></serviceList>
<deviceList><device>
<deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>
<serviceList><service>
<serviceType>%s</serviceType>
<serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId>
<SCPDURL>/WANIPCn.xml</SCPDURL>
<controlURL>/ctl/IPConn</controlURL>
<eventSubURL>/evt/IPConn</eventSubURL>
</service></serviceList>
</device></deviceList>
</device></deviceList>
</device>
</root>
""" % SERVICE

ENVELOPE = ('<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"'
            ' s:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>%s</s:Body>'
            '</s:Envelope>')
FAULT = ('<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>'
         '<UPnPError xmlns="urn:schemas-upnp-org:control-1-0"><errorCode>%d</errorCode>'
         '<errorDescription>%s</errorDescription></UPnPError></detail></s:Fault>')


def soap_answer(fault, action):
    """The body of the answer to a control call, and its HTTP status."""
    values = {}
    if action == "GetStatusInfo":
        status = "Disconnected" if fault == "igd-disconnected" else "Connected"
        values = {"NewConnectionStatus": status, "NewLastConnectionError": "ERROR_NONE",
                  "NewUptime": "100"}
    elif action == "GetExternalIPAddress":
        external = DECLARED_PUBLIC
        if fault.startswith("igd-external:"):
            external = fault.split(":", 1)[1]
            if external == "digits":
                external = MEGABYTE_OF_DIGITS
        values = {"NewExternalIPAddress": external}
    elif action == "GetSpecificPortMappingEntry":
        return 500, ENVELOPE % (FAULT % (714, "NoSuchEntryInArray"))
    elif action == "AddPortMapping":
        return 500, ENVELOPE % (FAULT % (501, "ActionFailed"))
    else:
        return 500, ENVELOPE % (FAULT % (401, "Invalid Action"))
    inner = "".join("<%s>%s</%s>" % (name, value, name) for name, value in values.items())
    return 200, ENVELOPE % ('<u:%sResponse xmlns:u="%s">%s</u:%sResponse>'
                            % (action, SERVICE, inner, action))


class Handler(http.server.BaseHTTPRequestHandler):
    fault = ""
    protocol_version = "HTTP/1.1"

    def log_message(self, *_args):
        pass

    def answer(self, status, body):
        data = body.encode()
        head = ("HTTP/1.1 %d OK\r\nContent-Type: text/xml; charset=\"utf-8\"\r\n"
                "Content-Length: %d\r\nConnection: close\r\n\r\n" % (status, len(data))).encode()
        whole = head + data
        try:
            if self.fault == "igd-trickle":
                for at in range(len(whole)):
                    self.wfile.write(whole[at:at + 1])
                    self.wfile.flush()
                    time.sleep(TRICKLE_SECONDS)
            else:
                self.wfile.write(whole)
        except OSError:
            # The game hung up before the answer was all sent, as it does past its cap.
            pass
        self.close_connection = True

    def endless(self, head, piece):
        """Sends the head and then the piece again and again until the other side hangs up."""
        try:
            self.wfile.write(head)
            while True:
                self.wfile.write(piece)
        except OSError:
            pass
        self.close_connection = True

    def do_GET(self):
        if self.fault == "igd-endless-description":
            # No Content-Length: the body ends only with the connection.
            start = DESCRIPTION.split("<deviceList>")[0].encode()
            self.endless(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n"
                         b"\r\n" + start, ENDLESS_PIECE)
            return
        self.answer(200, DESCRIPTION)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.rfile.read(length)
        if self.fault == "igd-silent":
            # Holds the call open, unanswered, until the router is stopped.
            time.sleep(3600)
            return
        action = self.headers.get("SOAPAction", "").strip('"').rsplit("#", 1)[-1]
        if self.fault == "igd-endless-soap" and action == "GetExternalIPAddress":
            start = (ENVELOPE.split("%s")[0] + '<u:GetExternalIPAddressResponse xmlns:u="%s">'
                     % SERVICE).encode()
            chunk = b"%x\r\n%s\r\n" % (len(ENDLESS_PIECE), ENDLESS_PIECE)
            self.endless(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n"
                         b"Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                         + b"%x\r\n%s\r\n" % (len(start), start), chunk)
            return
        self.answer(*soap_answer(self.fault, action))


def answer_searches(lan_address):
    """Answers every M-SEARCH from the LAN side with this device, echoing the type searched for."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("", SSDP_PORT))
    listener.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                        socket.inet_aton(SSDP_GROUP) + socket.inet_aton(lan_address))
    while True:
        request, sender = listener.recvfrom(2048)
        searched = re.search(rb"(?im)^ST:\s*(\S+)", request)
        if not request.startswith(b"M-SEARCH") or not searched:
            continue
        reply = ("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: %s\r\n"
                 "USN: uuid:3d3cec3a-8cf0-11e0-98ee-001a6bd2d07c::%s\r\nEXT:\r\n"
                 "SERVER: Linux UPnP/1.1 fake/1\r\nLOCATION: http://%s:%d/rootDesc.xml\r\n\r\n"
                 % (searched.group(1).decode(), searched.group(1).decode(), lan_address,
                    HTTP_PORT))
        listener.sendto(reply.encode(), sender)


def answer_natpmp(lan_address, fault):
    """A NAT-PMP gateway that grants the first mapping and, as the fault says, refuses it from
    then on or grants it for 0 s."""
    gateway = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    gateway.bind((lan_address, NATPMP_PORT))
    started = time.monotonic()
    granted = set()
    while True:
        request, sender = gateway.recvfrom(64)
        if len(request) < 2 or request[0] != 0:
            continue
        opcode = request[1]
        seconds = int(time.monotonic() - started)
        if opcode == 0:
            reply = struct.pack("!BBHI4s", 0, 128, 0, seconds, socket.inet_aton(DECLARED_PUBLIC))
        elif opcode in (1, 2) and len(request) >= 12:
            internal, external, lifetime = struct.unpack("!HHI", request[4:12])
            later = (opcode, internal) in granted
            result = 0
            if lifetime:
                granted.add((opcode, internal))
            if lifetime == 0:
                pass
            elif fault == "natpmp-lifetime-zero" or (later and fault == "natpmp-renewal-zero"):
                # Answered as a success, but a mapping of no lifetime is one that is gone.
                lifetime = 0
            elif later:
                # 2: not authorized, as a router whose owner took the mapping away answers.
                result, external, lifetime = 2, 0, 0
            reply = struct.pack("!BBHIHHI", 0, 128 + opcode, result, seconds, internal,
                                external or internal, lifetime)
        else:
            continue
        gateway.sendto(reply, sender)


def main():
    lan_address, fault = sys.argv[1], sys.argv[2]
    if fault.startswith("natpmp"):
        threading.Thread(target=answer_natpmp, args=(lan_address, fault), daemon=True).start()
    else:
        Handler.fault = fault
        server = http.server.ThreadingHTTPServer((lan_address, HTTP_PORT), Handler)
        server.daemon_threads = True
        threading.Thread(target=server.serve_forever, daemon=True).start()
        threading.Thread(target=answer_searches, args=(lan_address,), daemon=True).start()
    print("ready", flush=True)
    threading.Event().wait()


if __name__ == "__main__":
    main()
