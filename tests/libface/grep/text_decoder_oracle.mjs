// Decodes byte strings with Node's TextDecoder, the oracle of the encoding
// tests. Reads FILE: one case a line, "LABEL HEX" (HEX may be empty); writes
// one line per case, the hex of the decoded text's UTF-8 bytes.
//
//   node text_decoder_oracle.mjs FILE
import fs from 'node:fs';

const lines = fs.readFileSync(process.argv[2], 'latin1').split('\n').filter((line) => line.length > 0);
const decoders = new Map();
const out = [];
for (const line of lines) {
    const [label, hex = ''] = line.split(' ');
    if (!decoders.has(label)) decoders.set(label, new TextDecoder(label));
    const text = decoders.get(label).decode(Buffer.from(hex, 'hex'));
    out.push(Buffer.from(text, 'utf8').toString('hex'));
}
process.stdout.write(out.join('\n') + '\n');
