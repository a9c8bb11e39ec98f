// Simulated BACnet/IP devices on loopback addresses, run on an independent
// stack (node-bacnet), for the configurator's tests and benchmark.
//   node peer.js CONFIG.json
// CONFIG: {"devices": [{"address": "127.0.0.2", "port": 47808, "instance": 1203,
//   "name": "plant3", "vendorId": 999, "vendorName": "...", "modelName": "...",
//   "firmware": "...", "appVersion": "...", "networks": [2003],
//   "refuseRead": false, "silent": false, "whoIsOnly": false, "segmentedName": false,
//   "iAmBy": "unicast", "broadcastAddress": "10.1.2.255", "reuseAddr": false,
//   "behind": [{"network": 2003, "mac": 12, "instance": 5012, "name": "ahu-1",
//               "iAmBy": "unicast"}]}], "pcap": "/path/received.pcap"}
// "whoIsOnly": the device answers Who-Is and nothing else. "segmentedName": it
// answers Object_Name with the first segment of a segmented ComplexACK. "iAmBy": "broadcast"
// answers Who-Is with an I-Am to "broadcastAddress" (as the stack does by
// default) instead of to the one who asked. "behind": the device is also a
// router to those MS/TP devices: a Who-Is routed to their network (DNET, to all
// or to one MAC) is answered by each with an I-Am carrying SNET/SADR, and a
// ReadProperty routed to one (DNET/DADR) with its reply from there.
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
  const texts = deviceTexts({ ...d, name: m.name, modelName: 'MS/TP device' });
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
    return emit(event, msg, ...rest);
  };
  return transport;
}

function startDevice(d) {
  const port = d.port || 47808;
  const client = new Bacnet({ port, transport: routerTransport(d, port), apduTimeout: 1000 });
  const server = client._transport._server;
  server.on('message', (msg, rinfo) => {
    recordPacket(msg, rinfo.address, rinfo.port, d.address, port);
    if (d.silent) return;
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
    // Clause 6.4.2 has the answer broadcast; "iAmBy": "broadcast" does so.
    if (d.iAmBy === 'broadcast') server.send(buffer.buffer, 0, buffer.offset, port, d.broadcastAddress);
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
      if (objectId.type !== baEnum.ObjectType.DEVICE || objectId.instance !== d.instance)
        return refuse(baEnum.ErrorClass.OBJECT, baEnum.ErrorCode.UNKNOWN_OBJECT);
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
  return new Promise((resolve) => server.once('listening', resolve)).then(() => clients.push(client));
}

if (config.pcap) pcap = openPcap(config.pcap);
Promise.all(config.devices.map(startDevice)).then(() => console.log('ready'));

function stop() {
  for (const c of clients) c.close();
  process.exit(0);
}
process.on('SIGTERM', stop);
process.stdin.on('end', stop);
process.stdin.resume();
