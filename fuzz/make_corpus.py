#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seed corpora of the fuzz targets: real message streams as the two copies send them,
whole, cut into deliveries, glued together, with long and unusual names, the names alone,
beacons of waiting hosts, good and bad, PCP answers from a router, good and bad, a TURN
relay's messages, and a router's HTTP answers, framed each way, too large and malformed.

A message stream input is one byte for the side that receives it (1 the server, 0 the client),
then each delivery as a length byte and that many bytes.

Usage: make_corpus.py FUZZ_FOLDER
"""

import pathlib
import random
import struct
import sys

SEP = "_#_"


def setup(name):
    return "SETUP" + SEP + name


def move(name, paddle, top, left, server):
    return SEP.join(["MOVE", name, str(paddle), str(top), str(left), "True" if server else "False"])


def end(name):
    return "END" + SEP + name


def game_from(name, server, points):
    """What one side sends in a short game: its SETUP, moves, the points if it is the server, and
    the farewell twice."""
    messages = [setup(name)]
    for tick in range(12):
        messages.append(move(name, 40 + tick * 3, 100 - tick, 150 + tick * 2, server))
        if server and tick in points:
            messages.append("STATE" + SEP + ("YOUWON" if tick % 2 else "YOULOST"))
    return messages + [end(name), end(name)]


def stream(receiver_is_server, deliveries):
    data = bytearray([1 if receiver_is_server else 0])
    for delivery in deliveries:
        raw = delivery if isinstance(delivery, bytes) else delivery.encode("utf-8")
        while True:  # a delivery longer than a length byte goes in several
            data.append(min(len(raw), 255))
            data += raw[:255]
            raw = raw[255:]
            if not raw:
                break
    return bytes(data)


def cut(text, random_source, longest):
    raw = text.encode("utf-8")
    pieces = []
    while raw:
        size = random_source.randint(1, longest)
        pieces.append(raw[:size])
        raw = raw[size:]
    return pieces


def message_streams():
    random_source = random.Random(20261222)
    to_server = game_from("Bob", False, [])
    to_client = game_from("Ann", True, [3, 8])
    unusual = ["LEGEND", "REMOVE", "Zo\u00eb \u00c5str\u00f6m \u6771\u4eac \U0001F3D3",
               "\u202eboB\u202c", "Ann\r\nBob\tCid", "x" * 40, "\u00f6" * 40, ""]
    yield "server_one_per_delivery", stream(True, to_server)
    yield "client_one_per_delivery", stream(False, to_client)
    yield "server_glued", stream(True, ["".join(to_server)])
    yield "client_glued", stream(False, ["".join(to_client)])
    for round_number in range(4):
        longest = [1, 3, 9, 40][round_number]
        yield "server_cut_%d" % longest, stream(True, cut("".join(to_server), random_source, longest))
        yield "client_cut_%d" % longest, stream(False, cut("".join(to_client), random_source, longest))
    for index, name in enumerate(unusual):
        side = index % 2 == 0
        messages = [setup(name), move(name, 72, 102, 152, not side), end(name)]
        yield "name_%d_whole" % index, stream(side, messages)
        yield "name_%d_cut" % index, stream(side, cut("".join(messages), random_source, 5))
    yield "setup_alone", stream(False, [setup("Ann")])
    yield "setup_continued", stream(False, [setup("An"), "ne", move("Anne", 1, 2, 3, True)])
    yield "setup_cut_in_kind_word", stream(True, [setup("BobMO"), "VE" + SEP + "Bob_#_1_#_2_#_3_#_False"])
    yield "setup_cut_in_character", stream(False, [b"SETUP_#_Zo\xc3", b"\xab"])
    yield "setup_latin1", stream(False, [b"SETUP_#_\xc5str\xf6m", b"MOVE_#_\xc5_#_1_#_2_#_3_#_True"])
    yield "setup_flood", stream(True, ["".join(setup("Bob%d" % i) for i in range(200))])
    yield "setup_long_name", stream(False, [setup("N" * 600), move("N", 5, 6, 7, True)])
    yield "end_then_junk", stream(False, [end("Ann") + "junk MOV", "E junk"])
    yield "state_glued_both_ways", stream(False, [
        move("Ann", 72, 102, 152, True) + "STATE_#_YOUWON",
        "STATE_#_YOUWON" + move("Ann", 80, 100, 150, True)])
    yield "numbers_at_the_edges", stream(False, [
        move("Ann", -2147483648, 2147483647, -1, True), move("Ann", 12.5, 13.5, -0.5, True),
        move("Ann", 99999999999, 1, 2, True), "MOVE_#_Ann_#_x_#_1_#_2_#_True"])
    yield "junk_between", stream(True, [
        "garbage " + move("Bob", 1, 2, 3, False) + "!!STATE_#_YOUWON??",
        "SETU_#_MOV_#_ENDS_#_" + setup("Bob")])


def names():
    yield "plain", "Ann".encode()
    yield "outside_ascii", "Zo\u00eb \u00c5str\u00f6m \u6771\u4eac \U0001F3D3".encode()
    yield "controls", "A\x00B\r\nC\x7f\u0085D".encode()
    yield "bidirectional", "\u202eboB\u202c\u2066x\u2069\u200e\u200f\u061c".encode()
    yield "long", ("\u00f6" * 40).encode()
    yield "latin1", b"\xc5str\xf6m"
    yield "cut_character", b"Zo\xc3"


def beacons():
    yield "plain", b"BIXO-LAN 1 A 00000000000004d2 4321 Ann"
    yield "longest_port", b"BIXO-LAN 1 A ffffffffffffffff 65535 Zo\xc3\xab \xe6\x9d\xb1"
    yield "port_zero", b"BIXO-LAN 1 A 0123456789abcdef 0 Ann"
    yield "other_version", b"BIXO-LAN 2 A 0123456789abcdef 4321 Ann"
    yield "controls_in_name", b"BIXO-LAN 1 A 0123456789abcdef 4321 A\x00B\r\nC\xe2\x80\xae"
    yield "longest_datagram", b"BIXO-LAN 1 A 0123456789abcdef 4321 " + b"x" * 477
    yield "separators_in_name", b"BIXO-LAN 1 A 0123456789abcdef 4321 A\xe2\x80\xa8B\xe2\x80\xa9"
    yield "invisible_name", b"BIXO-LAN 1 A 0123456789abcdef 4321 \xe2\x80\x8b\xef\xbb\xbf\xc2\xad"
    yield "goodbye", b"BIXO-LAN 1 G 00000000000004d2"
    yield "goodbye_with_more", b"BIXO-LAN 1 G 00000000000004d2 4321 Ann"
    yield "goodbye_short_instance", b"BIXO-LAN 1 G 4d2"
    yield "addresses", b"BIXO-LAN 1 S 00000000000004d2 10.9.0.1 fe80::1 2001:db8::1"
    yield "addresses_scoped", b"BIXO-LAN 1 S 00000000000004d2 fe80::1%eth0"


NONCE = bytes(range(0xa1, 0xad))
HOST = bytes.fromhex("20010db8000000000000000000000010")


def pcp_header(version=2, opcode=0x81, result=0, lifetime=3600):
    """A PCP answer's header as RFC 6887 draws it: version, R bit and opcode, reserved, result
    code, lifetime, epoch time and 96 reserved bits."""
    return (bytes([version, opcode, 0, result]) + lifetime.to_bytes(4, "big") +
            (42).to_bytes(4, "big") + bytes(12))


def pcp_map(nonce=NONCE, protocol=6, internal=4321, external=4321, address=HOST):
    """The MAP part: nonce, protocol, reserved, internal port, assigned external port and
    address."""
    return (nonce + bytes([protocol, 0, 0, 0]) + internal.to_bytes(2, "big") +
            external.to_bytes(2, "big") + address)


OTHER_HOST = bytes.fromhex("20010db8000000000000000000000099")


def pcp_option(code, data):
    """An option: code, reserved, the data's length, and the data padded to four bytes."""
    return bytes([code, 0]) + len(data).to_bytes(2, "big") + data + bytes(-len(data) % 4)


def pcp_answers():
    good = pcp_header() + pcp_map()
    yield "success", good
    yield "not_authorized", pcp_header(result=2) + pcp_map()
    yield "deleted", pcp_header(lifetime=0) + pcp_map()
    yield "other_port", pcp_header() + pcp_map(external=4322)
    yield "with_option", good + bytes([1, 0, 0, 2, 0xbe, 0xef, 0, 0])
    yield "optional_option", good + pcp_option(0x80, b"\xbe\xef")
    yield "third_party", good + pcp_option(1, OTHER_HOST)
    yield "prefer_failure", good + pcp_option(2, b"")
    yield "filter", good + pcp_option(3, bytes([0, 128, 0, 0]) + OTHER_HOST)
    yield "unknown_mandatory", good + pcp_option(0x63, bytes([1, 2, 3, 4]))
    yield "opened_elsewhere", pcp_header() + pcp_map(address=OTHER_HOST)
    yield "opened_loopback", pcp_header() + pcp_map(address=bytes(15) + b"\x01")
    yield "longest", good + bytes([0x80, 0, 0x04, 0x0c]) + bytes(1036)
    yield "option_past_end", good + bytes([1, 0, 0, 8, 1, 2, 3, 4])
    yield "other_nonce", pcp_header() + pcp_map(nonce=NONCE[:11] + b"\xad")
    yield "request_echoed", pcp_header(opcode=0x01) + pcp_map()
    yield "natpmp_answer", bytes([0, 0x80, 0, 1]) + bytes(8)
    yield "short", good[:59]


COOKIE = 0x2112A442
TRANSACTION = bytes(range(1, 13))


def stun(message_type, attributes, length=None):
    """A STUN message of the given type and (type, value) attributes, each padded with zeros."""
    body = b""
    for kind, value in attributes:
        body += struct.pack(">HH", kind, len(value)) + value + b"\0" * (-len(value) % 4)
    return struct.pack(">HHI", message_type, len(body) if length is None else length,
                       COOKIE) + TRANSACTION + body


def xor_ipv4(kind, address, port):
    key = struct.pack(">I", COOKIE)
    return kind, struct.pack(">BBH", 0, 1, port ^ (COOKIE >> 16)) + bytes(
        a ^ k for a, k in zip(address, key))


def stun_messages():
    """RFC 5769's sample request and IPv4 response, and the messages of a TCP relay's
    exchange: the Allocate and its 401, the success, errors, a connection attempt and its bind,
    and broken ones."""
    yield "rfc5769_request", bytes.fromhex(
        "000100582112a442b7e7a701bc34d686fa87dfae802200105354554e2074657374"
        "20636c69656e74002400046e0001ff80290008932ff9b151263b36000600096576"
        "746a3a6836765920202000080014 9aeaa70cbfd8cb56781ef2b5b2d3f249c1b571"
        "a280280004e57a3bcf".replace(" ", ""))
    yield "rfc5769_ipv4_response", bytes.fromhex(
        "0101003c2112a442b7e7a701bc34d686fa87dfae8022000b7465737420766563746f"
        "7220002000080001a147e112a643000800142b91f599fd9e90c38c7489f92af9ba53"
        "f06be7d780280004c07d4c96")
    yield "allocate", stun(0x0003, [(0x0019, b"\x06\0\0\0"), (0x000D, struct.pack(">I", 600))])
    yield "allocate_401", stun(0x0113, [(0x0009, b"\0\0\x04\x01Unauthorized"),
                                        (0x0014, b"bixo.example"), (0x0015, b"4a3f29c1")])
    yield "allocate_success", stun(0x0103, [xor_ipv4(0x0016, bytes([198, 51, 100, 10]), 49205),
                                            xor_ipv4(0x0020, bytes([192, 0, 2, 7]), 50000),
                                            (0x000D, struct.pack(">I", 600))])
    yield "allocate_486", stun(0x0113, [(0x0009, b"\0\0\x04\x56Allocation Quota Reached")])
    yield "stale_nonce", stun(0x0114, [(0x0009, b"\0\0\x04\x26Stale Nonce"),
                                       (0x0015, b"fresh")])
    yield "connection_attempt", stun(0x001C, [(0x002A, struct.pack(">I", 0x1234abcd)),
                                              xor_ipv4(0x0012, bytes([203, 0, 113, 5]), 40000)])
    yield "connection_bind_success", stun(0x010B, [])
    yield "refresh_zero", stun(0x0004, [(0x000D, b"\0\0\0\0")])
    yield "error_class_seven", stun(0x0113, [(0x0009, b"\0\0\x07\x01x")])
    yield "length_past_end", stun(0x0103, [(0x000D, b"\0\0\x02\x58")], length=64)
    yield "address_family_three", stun(0x0103, [(0x0016, b"\0\x03\0\0\0\0\0\0")])
    yield "after_integrity", stun(0x0103, [(0x0008, b"\0" * 20), (0x000D, b"\0\0\0\0")])


def http(text, piece=0, closed=False):
    """An HTTP answer input: its first byte, how it is cut and whether the connection closes."""
    return bytes([(0x80 if closed else 0) | (piece & 0x7f)]) + text


def http_answers():
    ok = b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n"
    soap = (b'<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/">'
            b'<s:Body><u:GetExternalIPAddressResponse xmlns:u="urn:schemas-upnp-org:service:'
            b'WANIPConnection:1"><NewExternalIPAddress>93.184.216.34</NewExternalIPAddress>'
            b'</u:GetExternalIPAddressResponse></s:Body></s:Envelope>')
    fault = (b"<s:Envelope><s:Body><s:Fault><detail><UPnPError><errorCode>718</errorCode>"
             b"</UPnPError></detail></s:Fault></s:Body></s:Envelope>")
    yield "content_length", http(ok + b"Content-Length: %d\r\n\r\n" % len(soap) + soap)
    yield "content_length_cut_7", http(ok + b"Content-Length: %d\r\n\r\n" % len(soap) + soap, 6)
    yield "fault_500", http(b"HTTP/1.1 500 Internal Server Error\r\nContent-Length: %d\r\n\r\n"
                            % len(fault) + fault)
    chunks = b"".join(b"%x;ext=1\r\n%s\r\n" % (len(soap[at:at + 100]), soap[at:at + 100])
                      for at in range(0, len(soap), 100))
    yield "chunked", http(ok + b"Transfer-Encoding: chunked\r\n\r\n" + chunks +
                          b"0\r\nTrailer: x\r\n\r\n", 16)
    yield "to_the_close", http(ok + b"\r\n" + soap, 33, closed=True)
    yield "lf_only", http(b"HTTP/1.0 200 OK\nContent-Length: 2\n\nok")
    yield "continue_first", http(b"HTTP/1.1 100 Continue\r\n\r\n" + ok +
                                 b"Content-Length: 2\r\n\r\nok", 3)
    yield "no_content", http(b"HTTP/1.1 204 No Content\r\n\r\n")
    yield "past_the_cap", http(ok + b"\r\n" + b"<pad>" + b"1" * 3000, 127)
    yield "length_past_the_cap", http(ok + b"Content-Length: 1048576\r\n\r\n")
    yield "chunk_past_the_cap", http(ok + b"Transfer-Encoding: chunked\r\n\r\nFFFFFFFF\r\n")
    yield "differing_lengths", http(ok + b"Content-Length: 2\r\nContent-Length: 3\r\n\r\nabc")
    yield "folded", http(ok + b"Content-Length: 2\r\n more\r\n\r\nok")
    yield "not_http", http(b"SSH-2.0-OpenSSH_9.2\r\n", closed=True)


def write(folder, inputs):
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.iterdir():
        old.unlink()
    for name, data in inputs:
        (folder / name).write_bytes(data)


if __name__ == "__main__":
    fuzz = pathlib.Path(sys.argv[1])
    write(fuzz / "corpus" / "message_stream_fuzz", message_streams())
    write(fuzz / "corpus" / "readable_name_fuzz", names())
    write(fuzz / "corpus" / "lan_beacon_fuzz", beacons())
    write(fuzz / "corpus" / "pcp_answer_fuzz", pcp_answers())
    write(fuzz / "corpus" / "stun_message_fuzz", stun_messages())
    write(fuzz / "corpus" / "http_response_fuzz", http_answers())
