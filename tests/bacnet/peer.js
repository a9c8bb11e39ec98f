// Simulated BACnet/IP devices on loopback addresses, run on an independent
// stack (node-bacnet), for the configurator's tests and benchmark.
//   node peer.js CONFIG.json
// CONFIG: {"devices": [{"address": "127.0.0.2", "port": 47808, "instance": 1203,
//   "name": "plant3", "vendorId": 999, "vendorName": "...", "modelName": "...",
//   "firmware": "...", "appVersion": "...", "networks": [2003],
//   "refuseRead": false, "silent": false}], "pcap": "/path/received.pcap"}
// Prints "ready" once every device listens; stops on SIGTERM or when stdin closes.
// "pcap" records every datagram the devices receive (what the configurator sends)
// as raw IPv4 packets, for a dissector to read.
'use strict';

const fs = require('fs');
const Bacnet = require('node-bacnet');
const baEnum = require('node-bacnet/lib/enum');
const baNpdu = require('node-bacnet/lib/npdu');
const baBvlc = require('node-bacnet/lib/bvlc');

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

function startDevice(d) {
  const port = d.port || 47808;
  const client = new Bacnet({ port, interface: d.address, broadcastAddress: d.address,
                              apduTimeout: 1000, reuseAddr: false });
  const server = client._transport._server;
  server.on('message', (msg, rinfo) => {
    recordPacket(msg, rinfo.address, rinfo.port, d.address, port);
    if (d.silent) return;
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
    server.send(buffer.buffer, 0, buffer.offset, rinfo.port, rinfo.address);
  });
  client.on('error', (err) => {
    console.error(`${d.address}:${port}: ${err.message}`);
    process.exit(3);
  });
  if (!d.silent) {
    client.on('whoIs', (content) => {
      const p = content.payload || {};
      if (p.lowLimit !== undefined && (d.instance < p.lowLimit || d.instance > p.highLimit)) return;
      client.iAmResponse(content.header.sender, d.instance, baEnum.Segmentation.NO_SEGMENTATION,
                         d.vendorId || 0);
    });
    client.on('readProperty', (content) => {
      const sender = content.header.sender;
      const { objectId, property } = content.payload;
      const refuse = (cls, code) => client.errorResponse(sender, baEnum.ConfirmedServiceChoice.READ_PROPERTY,
                                                         content.invokeId, cls, code);
      if (d.refuseRead) return refuse(baEnum.ErrorClass.SERVICES, baEnum.ErrorCode.SERVICE_REQUEST_DENIED);
      if (objectId.type !== baEnum.ObjectType.DEVICE || objectId.instance !== d.instance)
        return refuse(baEnum.ErrorClass.OBJECT, baEnum.ErrorCode.UNKNOWN_OBJECT);
      const texts = {
        [baEnum.PropertyIdentifier.OBJECT_NAME]: d.name,
        [baEnum.PropertyIdentifier.VENDOR_NAME]: d.vendorName,
        [baEnum.PropertyIdentifier.MODEL_NAME]: d.modelName,
        [baEnum.PropertyIdentifier.FIRMWARE_REVISION]: d.firmware,
        [baEnum.PropertyIdentifier.APPLICATION_SOFTWARE_VERSION]: d.appVersion,
      };
      const text = texts[property.id];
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
