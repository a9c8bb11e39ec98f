// Reads the datagrams the configurator sent, one hex line each on stdin, with
// the independent stack's BVLL and NPDU decoders (node-bacnet), and prints what
// they make of each: "bvlc F", then "network-message T" or "apdu", and
// "dnet N dadr HEX" when routed; "undecodable" when a decoder refuses it.
'use strict';

const baBvlc = require('node-bacnet/lib/bvlc');
const baNpdu = require('node-bacnet/lib/npdu');

let input = '';
process.stdin.on('data', (chunk) => { input += chunk; });
process.stdin.on('end', () => {
  for (const line of input.split('\n')) {
    if (!line.trim()) continue;
    const buffer = Buffer.from(line.trim(), 'hex');
    const bvlc = baBvlc.decode(buffer, 0);
    if (!bvlc) {
      console.log('undecodable bvlc ' + line);
      continue;
    }
    let text = 'bvlc ' + bvlc.func;
    if (bvlc.func === 0x0a || bvlc.func === 0x0b || bvlc.func === 0x04) {
      const npdu = baNpdu.decode(buffer, bvlc.len);
      if (!npdu) {
        console.log('undecodable npdu ' + line);
        continue;
      }
      if (npdu.funct & 0x80) text += ' network-message ' + npdu.networkMsgType;
      else text += ' apdu';
      if (npdu.destination && npdu.destination.net) {
        text += ' dnet ' + npdu.destination.net + ' dadr ' +
          Buffer.from(npdu.destination.adr || []).toString('hex');
      }
    }
    console.log(text);
  }
});
