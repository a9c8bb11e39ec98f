// Simulated BACnet/IP devices on loopback addresses, run on an independent
// stack (node-bacnet), for the configurator's tests and benchmark.
//   node peer.js CONFIG.json
// CONFIG: {"devices": [{"address": "127.0.0.2", "port": 47808, "instance": 1203,
//   "name": "plant3", "vendorId": 999, "vendorName": "...", "modelName": "...",
//   "firmware": "...", "appVersion": "...", "serial": "..." (none: refused),
//   "networks": [2003],
//   "refuseRead": false, "silent": false, "whoIsOnly": false, "segmentedName": false,
//   "iAmBy": "unicast", "broadcastAddress": "10.1.2.255", "reuseAddr": false,
//   "behind": [{"network": 2003, "mac": 12, "instance": 5012, "name": "ahu-1",
//               "iAmBy": "unicast"}]}], "pcap": "/path/received.pcap"}
// "whoIsOnly": the device answers Who-Is and nothing else. "segmentedName": it
// answers Object_Name with the first segment of a segmented ComplexACK. "iAmBy": "broadcast"
// answers Who-Is with an I-Am to "broadcastAddress" (as the stack does by
// default) instead of to the one who asked; "routerBy" does the same for the
// answer to Who-Is-Router-To-Network alone (it follows "iAmBy" when absent). "behind": the device is also a
// router to those MS/TP devices: a Who-Is routed to their network (DNET, to all
// or to one MAC) is answered by each with an I-Am carrying SNET/SADR, and a
// ReadProperty routed to one (DNET/DADR) with its reply from there.
// Network Port objects (object type 56) in the device's Object_List, read element
// by element or whole:
//   "parGen": "/path/ParGen.xml" takes the device's address, port, instance, name
//     (cut to the 15 characters the image keeps), routed network and its two
//     ports from a configuration: an IPv4 port (address, mask, gateway: 0.0.0.0
//     when none is enabled, UDP port, IP network) and an MS/TP port (network,
//     MAC, baud as Link_Speed, Max_Master, Max_Info_Frames). Values given in the
//     device's own entry win over the file's.
//   "differ": {"subnet_mask": "255.255.0.0", "baud": 9600, ...} answers with
//     deliberately different values, by the configurator's keys (device_instance,
//     device_name, mstp_network, ip_address, subnet_mask, default_gateway,
//     udp_port, ip_network, mstp_mac, baud, max_master, max_info_frames).
//   "extraObjects": N puts N analog inputs before the port objects in the list.
//   "networkPorts": false: none (the Object_List holds the device object and a
//     few others); "deviceMaxMaster", "deviceMaxInfoFrames": the device object's
//     own Max_Master and Max_Info_Frames (else it refuses them).
//   "restart": {"afterMs": 0, "silentMs": 1500, "address": "127.0.0.17",
//     "keepOld": false}: once every device listens, the device goes silent after
//     afterMs (its socket closed, unless keepOld leaves the old address
//     answering) and comes back after silentMs at the other address.
//   "bbmd": {"bdt": [{"address": "10.41.0.5", "port": 47808, "mask": "255.255.255.255"}],
//     "fdt": [{"address": "10.9.0.7", "port": 47808, "ttl": 300, "remaining": 312}]}
//     answers Read-Broadcast-Distribution-Table and Read-Foreign-Device-Table
//     (Annex J.2.2, J.2.7) with those tables, written here octet by octet;
//     "bbmd": "nak" answers both with the BVLC-Result NAK a device that is no
//     BBMD sends (J.2.1: 0x0020, 0x0040). The stack itself drops both requests.
// Prints "ready" once every device listens; stops on SIGTERM or when stdin closes.
// "pcap" records every datagram the devices receive (what the configurator sends)
// as raw IPv4 packets, for a dissector to read.
'use strict';

const fs = require('fs');
const Bacnet = require('node-bacnet');
const baEnum = require('node-bacnet/lib/enum');
const baNpdu = require('node-bacnet/lib/npdu');
const baBvlc = require('node-bacnet/lib/bvlc');
const baApdu = require('node-bacnet/lib/apdu');
const baServices = require('node-bacnet/lib/services');

const config = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const clients = [];
let pcap = null;

const Property = baEnum.PropertyIdentifier;
const ObjectType = baEnum.ObjectType;
const Tag = baEnum.ApplicationTag;

// The values of a ParGen.xml by key, read with a pattern: this peer shares no
// code with the configurator.
function readParGen(path) {
  const xml = fs.readFileSync(path, 'utf8');
  const value = (key, fallback) => {
    const m = new RegExp(`<${key}>([^<]*)</${key}>`).exec(xml);
    return m ? m[1] : fallback;
  };
  const num = (key, fallback) => {
    const n = parseInt(value(key, ''), 10);
    return Number.isNaN(n) ? fallback : n;
  };
  const ip = (prefix, d) => [1, 2, 3, 4].map((i) => num(`BACnet_IP_${prefix}${i}`, d[i - 1])).join('.');
  const bauds = [9600, 19200, 38400, 57600, 76800, 115200];
  return {
    device_instance: num('BACnet_IP_Dev_Instance', 0),
    device_name: value('BACnet_IP_Device_Name', 'devicename1').slice(0, 15),
    mstp_network: num('BACnet_MSTP_Network', 1),
    ip_address: ip('IP', [192, 168, 0, 10]),
    subnet_mask: ip('SM', [255, 255, 255, 0]),
    default_gateway: value('BACnet_IP_EN_GAT', '0') === '1' ? ip('GAT', [192, 168, 0, 1]) : '0.0.0.0',
    udp_port: num('BACnet_IP_Port', 47808),
    ip_network: num('BACnet_IP_Network', 1),
    mstp_mac: num('BACnet_MSTP_MAC_Address', 0),
    baud: bauds[num('BACnet_MSTP_Baud', 0)] || 9600,
    max_master: num('BACnet_MSTP_Max_Master', 1),
    max_info_frames: num('BACnet_MSTP_Max_Info_Frames', 1),
  };
}

// A device's entry with its configuration's values filled in: the file's,
// the entry's own on top, then the deliberate differences.
function withPlan(d) {
  if (!d.parGen) return d;
  const planned = readParGen(d.parGen);
  const v = { ...planned, ...(d.differ || {}) };
  // It listens where the plan says; a port object that differs only says otherwise.
  const own = {
    address: planned.ip_address, port: planned.udp_port, instance: v.device_instance,
    name: v.device_name, networks: [v.mstp_network],
  };
  for (const k of Object.keys(own)) if (d[k] === undefined) d[k] = own[k];
  if (d.networkPorts === false) return d;
  const ports = [
    { instance: 1, type: baEnum.NetworkType.IPV4, network: v.ip_network,
      mac: [...ipBytes(v.ip_address), v.udp_port >> 8, v.udp_port & 0xff],
      ip: v.ip_address, mask: v.subnet_mask, gateway: v.default_gateway, udpPort: v.udp_port },
    { instance: 2, type: baEnum.NetworkType.MSTP, network: v.mstp_network, mac: [v.mstp_mac],
      linkSpeed: v.baud, maxMaster: v.max_master, maxInfoFrames: v.max_info_frames },
  ];
  d.ports = ports;
  return d;
}

// The objects of a device, the device object first; a device without Network
// Port objects still has a few others.
function objectList(d) {
  const list = [{ type: ObjectType.DEVICE, instance: d.instance },
                { type: ObjectType.ANALOG_VALUE, instance: 1 }];
  for (let i = 0; i < (d.extraObjects || 0); ++i) list.push({ type: ObjectType.ANALOG_INPUT, instance: i });
  for (const p of d.ports || []) list.push({ type: ObjectType.NETWORK_PORT, instance: p.instance });
  list.push({ type: ObjectType.BINARY_VALUE, instance: 7 });
  return list;
}

// The value of one property of a Network Port object, or undefined.
function portValue(p, id) {
  const octets = (bytes) => [{ type: Tag.OCTET_STRING, value: bytes }];
  const unsigned = (n) => (n === undefined ? undefined : [{ type: Tag.UNSIGNED_INTEGER, value: n }]);
  switch (id) {
    case Property.OBJECT_NAME: return [{ type: Tag.CHARACTER_STRING, value: `port-${p.instance}` }];
    case Property.NETWORK_TYPE: return [{ type: Tag.ENUMERATED, value: p.type }];
    case Property.NETWORK_NUMBER: return unsigned(p.network);
    case Property.MAC_ADDRESS: return octets(p.mac);
    case Property.IP_ADDRESS: return p.ip && octets(ipBytes(p.ip));
    case Property.IP_SUBNET_MASK: return p.mask && octets(ipBytes(p.mask));
    case Property.IP_DEFAULT_GATEWAY: return p.gateway && octets(ipBytes(p.gateway));
    case Property.BACNET_IP_UDP_PORT: return unsigned(p.udpPort);
    case Property.LINK_SPEED: return p.linkSpeed === undefined ? undefined : [{ type: Tag.REAL, value: p.linkSpeed }];
    case Property.MAX_MASTER: return unsigned(p.maxMaster);
    case Property.MAX_INFO_FRAMES: return unsigned(p.maxInfoFrames);
    default: return undefined;
  }
}

function ipBytes(text) {
  return text.split('.').map((p) => parseInt(p, 10));
}

function checksum(buf) {
  let sum = 0;
  for (let i = 0; i < buf.length; i += 2) sum += (buf[i] << 8) | (buf[i + 1] || 0);
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return (~sum) & 0xffff;
}

function openPcap(path) {
  const header = Buffer.alloc(24);
  header.writeUInt32LE(0xa1b2c3d4, 0);
  header.writeUInt16LE(2, 4);
  header.writeUInt16LE(4, 6);
  header.writeUInt32LE(65535, 16);
  header.writeUInt32LE(101, 20); // LINKTYPE_RAW: IPv4 packets
  fs.writeFileSync(path, header);
  return path;
}

function recordPacket(payload, src, srcPort, dst, dstPort) {
  if (!pcap) return;
  const ip = Buffer.alloc(20);
  const total = 20 + 8 + payload.length;
  ip[0] = 0x45;
  ip.writeUInt16BE(total, 2);
  ip[8] = 64;
  ip[9] = 17;
  Buffer.from(ipBytes(src)).copy(ip, 12);
  Buffer.from(ipBytes(dst)).copy(ip, 16);
  ip.writeUInt16BE(checksum(ip), 10);
  const udp = Buffer.alloc(8);
  udp.writeUInt16BE(srcPort, 0);
  udp.writeUInt16BE(dstPort, 2);
  udp.writeUInt16BE(8 + payload.length, 4);
  const now = Date.now();
  const rec = Buffer.alloc(16);
  rec.writeUInt32LE(Math.floor(now / 1000), 0);
  rec.writeUInt32LE((now % 1000) * 1000, 4);
  rec.writeUInt32LE(total, 8);
  rec.writeUInt32LE(total, 12);
  fs.appendFileSync(pcap, Buffer.concat([rec, ip, udp, payload]));
}

// The texts a device object answers ReadProperty with, by property identifier.
function deviceTexts(d) {
  return {
    [baEnum.PropertyIdentifier.OBJECT_NAME]: d.name,
    [baEnum.PropertyIdentifier.VENDOR_NAME]: d.vendorName,
    [baEnum.PropertyIdentifier.MODEL_NAME]: d.modelName,
    [baEnum.PropertyIdentifier.FIRMWARE_REVISION]: d.firmware,
    [baEnum.PropertyIdentifier.APPLICATION_SOFTWARE_VERSION]: d.appVersion,
    // Only a device given one has a Serial_Number; the others refuse it.
    ...(d.serial === undefined ? {} : { [baEnum.PropertyIdentifier.SERIAL_NUMBER]: d.serial }),
  };
}

// A frame from the MS/TP device `m` behind router `d`: SNET/SADR name it.
function sendFromBehind(server, d, m, receiver, encodeApdu) {
  const buffer = { buffer: Buffer.alloc(1482), offset: baEnum.BVLC_HEADER_LENGTH };
  baNpdu.encode(buffer, baEnum.NpduControlPriority.NORMAL_MESSAGE, null,
                { net: m.network, adr: [m.mac] }, 0, 0, 0);
  encodeApdu(buffer);
  const broadcast = !receiver;
  baBvlc.encode(buffer.buffer, broadcast ? baEnum.BvlcResultPurpose.ORIGINAL_BROADCAST_NPDU
                                         : baEnum.BvlcResultPurpose.ORIGINAL_UNICAST_NPDU,
                buffer.offset);
  const [address, port] = broadcast ? [d.broadcastAddress, d.port || 47808] : receiver;
  server.send(buffer.buffer, 0, buffer.offset, port, address);
}

// A routed request (DNET present) for the devices behind router `d`.
function routed(server, d, msg, rinfo, npdu) {
  const dest = npdu.destination;
  const here = (d.behind || []).filter((m) => m.network === dest.net &&
                                              (!dest.adr || dest.adr[0] === m.mac));
  if (here.length === 0) return;
  const offset = baEnum.BVLC_HEADER_LENGTH + npdu.len;
  const type = baApdu.getDecodedType(msg, offset) & baEnum.PDU_TYPE_MASK;
  const asker = [rinfo.address, rinfo.port];
  if (type === baEnum.PduType.UNCONFIRMED_REQUEST) {
    const req = baApdu.decodeUnconfirmedServiceRequest(msg, offset);
    if (req.service !== baEnum.UnconfirmedServiceChoice.WHO_IS) return;
    for (const m of here) {
      sendFromBehind(server, d, m, m.iAmBy === 'broadcast' ? null : asker, (b) => {
        baApdu.encodeUnconfirmedServiceRequest(b, baEnum.PduType.UNCONFIRMED_REQUEST,
                                               baEnum.UnconfirmedServiceChoice.I_AM);
        baServices.iAm.encode(b, m.instance, 480, baEnum.Segmentation.NO_SEGMENTATION, 999);
      });
    }
    return;
  }
  if (type !== baEnum.PduType.CONFIRMED_REQUEST || here.length !== 1) return;
  const m = here[0];
  const req = baApdu.decodeConfirmedServiceRequest(msg, offset);
  if (req.service !== baEnum.ConfirmedServiceChoice.READ_PROPERTY) return;
  const rp = baServices.readProperty.decode(msg, offset + req.len, msg.length - offset - req.len);
  const texts = deviceTexts({ ...d, name: m.name, modelName: 'MS/TP device', serial: m.serial });
  const text = rp && rp.objectId.instance === m.instance ? texts[rp.property.id] : undefined;
  sendFromBehind(server, d, m, asker, (b) => {
    if (text === undefined) {
      baApdu.encodeError(b, baEnum.PduType.ERROR, req.service, req.invokeId);
      baServices.error.encode(b, baEnum.ErrorClass.PROPERTY, baEnum.ErrorCode.UNKNOWN_PROPERTY);
      return;
    }
    baApdu.encodeComplexAck(b, baEnum.PduType.COMPLEX_ACK, req.service, req.invokeId);
    baServices.readProperty.encodeAcknowledge(b, rp.objectId, rp.property.id, rp.property.index,
      [{ type: baEnum.ApplicationTag.CHARACTER_STRING, value: text }]);
  });
}

// The stack's transport, with routed requests kept from its own device: they are
// for the devices behind it.
function routerTransport(d, port) {
  const Transport = require('node-bacnet/lib/transport');
  const transport = new Transport({ port, interface: d.bindAddress || d.address,
                                    broadcastAddress: d.broadcastAddress || d.address,
                                    reuseAddr: !!d.reuseAddr });
  const emit = transport.emit.bind(transport);
  transport.emit = (event, msg, ...rest) => {
    if (event === 'message' && msg.length > 5 && msg[0] === baEnum.BVLL_TYPE_BACNET_IP) {
      const npdu = baNpdu.decode(msg, baEnum.BVLC_HEADER_LENGTH);
      if (npdu && npdu.destination && npdu.destination.net !== 0xFFFF) return true;
    }
    // The stack drops requests from "127.0.0.1" (its own address with the
    // BACnet port left out), which is where a configurator holding port 47808
    // here asks from: the port written out keeps them.
    if (event === 'message' && rest[0] === '127.0.0.1') rest[0] = '127.0.0.1:47808';
    return emit(event, msg, ...rest);
  };
  return transport;
}

// The BVLL answer of a BBMD to Read-BDT (0x02) or Read-FDT (0x06), or null.
function bbmdAnswer(d, fn) {
  if (!d.bbmd || (fn !== 0x02 && fn !== 0x06)) return null;
  const frame = (func, body) => {
    const head = Buffer.from([0x81, func, 0, 0]);
    head.writeUInt16BE(4 + body.length, 2);
    return Buffer.concat([head, body]);
  };
  if (d.bbmd === 'nak') {
    const code = Buffer.alloc(2);
    code.writeUInt16BE(fn === 0x02 ? 0x0020 : 0x0040, 0);
    return frame(0x00, code);
  }
  const entries = (fn === 0x02 ? d.bbmd.bdt : d.bbmd.fdt) || [];
  const body = Buffer.concat(entries.map((e) => {
    const b = Buffer.alloc(10);
    Buffer.from(ipBytes(e.address)).copy(b, 0);
    b.writeUInt16BE(e.port || 47808, 4);
    if (fn === 0x02) {
      Buffer.from(ipBytes(e.mask || '255.255.255.255')).copy(b, 6);
    } else {
      b.writeUInt16BE(e.ttl || 0, 6);
      b.writeUInt16BE(e.remaining || 0, 8);
    }
    return b;
  }));
  return frame(fn === 0x02 ? 0x03 : 0x07, body);
}

function startDevice(d) {
  const port = d.port || 47808;
  const client = new Bacnet({ port, transport: routerTransport(d, port), apduTimeout: 1000 });
  const server = client._transport._server;
  server.on('message', (msg, rinfo) => {
    recordPacket(msg, rinfo.address, rinfo.port, d.address, port);
    if (d.silent) return;
    const bbmd = msg.length === 4 && msg[0] === baEnum.BVLL_TYPE_BACNET_IP && bbmdAnswer(d, msg[1]);
    if (bbmd) return server.send(bbmd, 0, bbmd.length, rinfo.port, rinfo.address);
    if (msg.length > 5 && msg[0] === baEnum.BVLL_TYPE_BACNET_IP && msg[1] !== 0x04) {
      const routedNpdu = baNpdu.decode(msg, baEnum.BVLC_HEADER_LENGTH);
      if (routedNpdu && routedNpdu.destination && routedNpdu.destination.net !== 0xFFFF &&
          !(routedNpdu.funct & baEnum.NpduControlBit.NETWORK_LAYER_MESSAGE))
        return routed(server, d, msg, rinfo, routedNpdu);
    }
    // The stack leaves network-layer messages to the application: a router
    // answers Who-Is-Router-To-Network with the networks behind it.
    if (!d.networks || d.networks.length === 0 || msg.length < 7) return;
    if (msg[0] !== baEnum.BVLL_TYPE_BACNET_IP) return;
    const npdu = baNpdu.decode(msg, baEnum.BVLC_HEADER_LENGTH);
    if (!npdu || !(npdu.funct & baEnum.NpduControlBit.NETWORK_LAYER_MESSAGE)) return;
    if (npdu.networkMsgType !== baEnum.NetworkLayerMessageType.WHO_IS_ROUTER_TO_NETWORK) return;
    const buffer = { buffer: Buffer.alloc(1482), offset: baEnum.BVLC_HEADER_LENGTH };
    baNpdu.encode(buffer, baEnum.NpduControlBit.NETWORK_LAYER_MESSAGE, null, null, 0,
                  baEnum.NetworkLayerMessageType.I_AM_ROUTER_TO_NETWORK, 0);
    for (const n of d.networks) {
      buffer.buffer.writeUInt16BE(n, buffer.offset);
      buffer.offset += 2;
    }
    baBvlc.encode(buffer.buffer, baEnum.BvlcResultPurpose.ORIGINAL_UNICAST_NPDU, buffer.offset);
    // Clause 6.4.2 has the answer broadcast; "iAmBy" (or "routerBy") "broadcast" does so.
    if ((d.routerBy || d.iAmBy) === 'broadcast')
      server.send(buffer.buffer, 0, buffer.offset, port, d.broadcastAddress);
    else server.send(buffer.buffer, 0, buffer.offset, rinfo.port, rinfo.address);
  });
  client.on('error', (err) => {
    console.error(`${d.address}:${port}: ${err.message}`);
    process.exit(3);
  });
  if (!d.silent) {
    client.on('whoIs', (content) => {
      const p = content.payload || {};
      if (p.lowLimit !== undefined && (d.instance < p.lowLimit || d.instance > p.highLimit)) return;
      // The stack broadcasts an I-Am with no receiver given.
      client.iAmResponse(d.iAmBy === 'broadcast' ? null : content.header.sender, d.instance,
                         baEnum.Segmentation.NO_SEGMENTATION, d.vendorId || 0);
    });
    client.on('readProperty', (content) => {
      const sender = content.header.sender;
      if (d.whoIsOnly) return;
      const { objectId, property } = content.payload;
      const refuse = (cls, code) => client.errorResponse(sender, baEnum.ConfirmedServiceChoice.READ_PROPERTY,
                                                         content.invokeId, cls, code);
      if (d.refuseRead) return refuse(baEnum.ErrorClass.SERVICES, baEnum.ErrorCode.SERVICE_REQUEST_DENIED);
      const answer = (values) => client.readPropertyResponse(sender, content.invokeId, objectId, property, values);
      if (objectId.type === ObjectType.NETWORK_PORT) {
        const port = (d.ports || []).find((p) => p.instance === objectId.instance);
        if (!port) return refuse(baEnum.ErrorClass.OBJECT, baEnum.ErrorCode.UNKNOWN_OBJECT);
        const values = portValue(port, property.id);
        if (!values) return refuse(baEnum.ErrorClass.PROPERTY, baEnum.ErrorCode.UNKNOWN_PROPERTY);
        return answer(values);
      }
      if (objectId.type !== baEnum.ObjectType.DEVICE || objectId.instance !== d.instance)
        return refuse(baEnum.ErrorClass.OBJECT, baEnum.ErrorCode.UNKNOWN_OBJECT);
      if (property.id === Property.OBJECT_LIST) {
        const list = objectList(d);
        const all = property.index === baEnum.ASN1_ARRAY_ALL;
        if (all) return answer(list.map((o) => ({ type: Tag.OBJECTIDENTIFIER, value: o })));
        if (property.index === 0) return answer([{ type: Tag.UNSIGNED_INTEGER, value: list.length }]);
        if (property.index > list.length) return refuse(baEnum.ErrorClass.PROPERTY, baEnum.ErrorCode.INVALID_ARRAY_INDEX);
        return answer([{ type: Tag.OBJECTIDENTIFIER, value: list[property.index - 1] }]);
      }
      const own = { [Property.MAX_MASTER]: d.deviceMaxMaster, [Property.MAX_INFO_FRAMES]: d.deviceMaxInfoFrames };
      if (own[property.id] !== undefined) return answer([{ type: Tag.UNSIGNED_INTEGER, value: own[property.id] }]);
      const text = deviceTexts(d)[property.id];
      if (d.segmentedName && property.id === baEnum.PropertyIdentifier.OBJECT_NAME) {
        // The first segment of a reply that would follow in several.
        const buffer = client._getBuffer();
        baNpdu.encode(buffer, baEnum.NpduControlPriority.NORMAL_MESSAGE, sender);
        baApdu.encodeComplexAck(buffer, baEnum.PduType.COMPLEX_ACK | baEnum.PduConReqBit.SEGMENTED_MESSAGE |
                                baEnum.PduConReqBit.MORE_FOLLOWS, baEnum.ConfirmedServiceChoice.READ_PROPERTY,
                                content.invokeId, 0, 4);
        baServices.readProperty.encodeAcknowledge(buffer, objectId, property.id, property.index,
          [{ type: baEnum.ApplicationTag.CHARACTER_STRING, value: text }]);
        return client.sendBvlc(sender, buffer);
      }
      if (text === undefined) return refuse(baEnum.ErrorClass.PROPERTY, baEnum.ErrorCode.UNKNOWN_PROPERTY);
      client.readPropertyResponse(sender, content.invokeId, objectId, property,
                                  [{ type: baEnum.ApplicationTag.CHARACTER_STRING, value: text }]);
    });
  }
  client._peerDevice = d;
  return new Promise((resolve) => server.once('listening', resolve)).then(() => clients.push(client));
}

// Goes silent and comes back at another address, as a router does after a new
// configuration.
function restart(d, client) {
  const r = d.restart;
  setTimeout(() => {
    if (!r.keepOld) {
      client.close();
      clients.splice(clients.indexOf(client), 1);
    }
    // The configurator may hold the BACnet port on every address by now: the
    // device shares it, as a second host would not need to.
    setTimeout(() => startDevice({ ...d, address: r.address, restart: undefined, reuseAddr: true }),
               r.silentMs || 0);
  }, r.afterMs || 0);
}

if (config.pcap) pcap = openPcap(config.pcap);
const devices = config.devices.map(withPlan);
Promise.all(devices.map(startDevice)).then(() => {
  console.log('ready');
  devices.forEach((d) => { if (d.restart) restart(d, clients.find((c) => c._peerDevice === d)); });
});

function stop() {
  for (const c of clients) c.close();
  process.exit(0);
}
process.on('SIGTERM', stop);
process.stdin.on('end', stop);
process.stdin.resume();
