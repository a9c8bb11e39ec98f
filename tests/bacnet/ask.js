// The exchange of `rk40913-tool identify` made by the npm client (node-bacnet),
// for the benchmark to set beside the configurator's own: Who-Is to one address,
// then the five ReadProperty of its device object and Who-Is-Router-To-Network
// at once, until every answer is in.
//   node ask.js ADDRESS RUNS
// Prints the median of RUNS exchanges in milliseconds, or "unanswered".
'use strict';

const Bacnet = require('node-bacnet');
const baEnum = require('node-bacnet/lib/enum');
const baNpdu = require('node-bacnet/lib/npdu');
const baBvlc = require('node-bacnet/lib/bvlc');

const [address, runsText] = process.argv.slice(2);
const runs = parseInt(runsText, 10) || 10;
// Any port but the BACnet one, which the simulated devices hold on their addresses.
const client = new Bacnet({ port: 47809, interface: '127.0.0.1', apduTimeout: 1000 });
const server = client._transport._server;
const properties = [baEnum.PropertyIdentifier.OBJECT_NAME, baEnum.PropertyIdentifier.VENDOR_NAME,
                    baEnum.PropertyIdentifier.MODEL_NAME, baEnum.PropertyIdentifier.FIRMWARE_REVISION,
                    baEnum.PropertyIdentifier.APPLICATION_SOFTWARE_VERSION];

function routerQuestion() {
  return new Promise((resolve) => {
    const onMessage = (msg) => {
      if (msg.length < 7 || !(msg[5] & baEnum.NpduControlBit.NETWORK_LAYER_MESSAGE)) return;
      if (msg[6] !== baEnum.NetworkLayerMessageType.I_AM_ROUTER_TO_NETWORK) return;
      server.removeListener('message', onMessage);
      resolve();
    };
    server.on('message', onMessage);
    const buffer = { buffer: Buffer.alloc(16), offset: baEnum.BVLC_HEADER_LENGTH };
    baNpdu.encode(buffer, baEnum.NpduControlBit.NETWORK_LAYER_MESSAGE, null, null, 0,
                  baEnum.NetworkLayerMessageType.WHO_IS_ROUTER_TO_NETWORK, 0);
    baBvlc.encode(buffer.buffer, baEnum.BvlcResultPurpose.ORIGINAL_UNICAST_NPDU, buffer.offset);
    server.send(buffer.buffer, 0, buffer.offset, 47808, address);
  });
}

function once() {
  const start = process.hrtime.bigint();
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('unanswered')), 3000);
    client.once('iAm', (device) => {
      const instance = device.payload.deviceId;
      const reads = properties.map((id) => new Promise((ok, fail) =>
        client.readProperty(address, { type: baEnum.ObjectType.DEVICE, instance }, id, {},
                            (err) => (err ? fail(err) : ok()))));
      Promise.all([...reads, routerQuestion()]).then(() => {
        clearTimeout(timer);
        resolve(Number(process.hrtime.bigint() - start) / 1e6);
      }, reject);
    });
    client.whoIs(address);
  });
}

server.once('listening', async () => {
  const times = [];
  try {
    for (let i = 0; i < runs; ++i) times.push(await once());
  } catch (e) {
    console.error(e.message);
    console.log('unanswered');
    process.exit(1);
  }
  times.sort((a, b) => a - b);
  console.log(times[Math.floor(times.length / 2)].toFixed(2));
  process.exit(0);
});
