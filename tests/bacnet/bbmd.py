# A stand-in BBMD for the tests (Annex J, the parts a foreign device meets): on
# ADDRESS:47808 it answers Register-Foreign-Device and
# Delete-Foreign-Device-Table-Entry with a BVLC-Result, and passes every
# broadcast heard on BROADCAST:47808 to its foreign devices as a Forwarded-NPDU.
# Prints "bbmd ready", then "registered IP PORT TTL" and "deleted IP PORT".
#   python3 bbmd.py ADDRESS BROADCAST
import select
import socket
import struct
import sys

address, broadcast = sys.argv[1], sys.argv[2]
own = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
own.bind((address, 47808))
heard = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
heard.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
heard.bind((broadcast, 47808))
foreign = []
print('bbmd ready', flush=True)
while True:
    for s in select.select([own, heard], [], [])[0]:
        data, sender = s.recvfrom(2000)
        if s is own and len(data) == 6 and data[1] == 0x05:
            if sender not in foreign:
                foreign.append(sender)
            print('registered', sender[0], sender[1], struct.unpack('>H', data[4:6])[0],
                  flush=True)
            own.sendto(bytes.fromhex('810000060000'), sender)
        elif s is own and len(data) == 10 and data[1] == 0x08:
            entry = (socket.inet_ntoa(data[4:8]), struct.unpack('>H', data[8:10])[0])
            print('deleted', entry[0], entry[1], flush=True)
            known = entry in foreign
            if known:
                foreign.remove(entry)
            own.sendto(bytes.fromhex('810000060000' if known else '810000060050'), sender)
        elif s is heard and len(data) > 4 and data[0] == 0x81 and data[1] in (0x0a, 0x0b):
            npdu = data[4:]
            forwarded = struct.pack('>BBH4sH', 0x81, 0x04, 10 + len(npdu),
                                    socket.inet_aton(sender[0]), sender[1]) + npdu
            for f in foreign:
                own.sendto(forwarded, f)
