#!/usr/bin/env node
// Writes decoder_vectors.txt: seeded random byte strings and what the WHATWG
// Encoding Standard's decoders make of them, for the encodings Node's own
// TextDecoder cannot answer for (its legacy decoders are ICU's, which differ
// from the standard's: Big5 without HKSCS, EUC-KR without the extended
// Hangul, other error recovery; and it has no ISO-8859-16). The decoders are
// those of the npm package text-encoding, the standard's decoders written out
// in JavaScript, installed into a temporary folder and removed afterwards.
//
//   node tests/libface/grep/gen-decoder-vectors.mjs                     install the package, write the file
//   node tests/libface/grep/gen-decoder-vectors.mjs --package-dir DIR   use an installed copy
//
// One case a line: encoding id, input hex, output hex (UTF-8), separated by one blank.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import url from 'node:url';

const DECODER_PACKAGE = 'text-encoding';
const PACKAGE_VERSION = '0.7.0';

const here = path.dirname(url.fileURLToPath(import.meta.url));
const outFile = path.join(here, 'decoder_vectors.txt');

// Encoding id, label, bytes drawn often (lead, trail and breaking bytes of its sequences).
const ENCODINGS = [
    [18, 'iso-8859-16', ''],
    [33, 'gb18030', '0123456789\x81\x82\x84\x85\x90\xE3\xE4\xFE\xFF\x80\x7F\x40'],
    [34, 'big5', '\x81\x87\x88\xA1\xA4\xC6\xC8\xF9\xFE\x40\x62\x64\x7E\xA1\xFF'],
    [35, 'euc-jp', '\x8E\x8F\xA1\xB0\xDF\xE0\xF4\xFE\x80\xFF'],
    [36, 'iso-2022-jp', '\x1B\x1B\x1B$$((BJI@\x21\x30\x5C\x7E\x7F\x0E\x0F\x00\x5F\x60'],
    [37, 'shift_jis', '\x80\x81\x9F\xA0\xA1\xDF\xE0\xEF\xF0\xF9\xFC\xFD\x40\x7E\x7F'],
    [38, 'euc-kr', '\x81\xA1\xB0\xC8\xFE\xFF\x41\x5A\x61\x7F\x80'],
];
const SHORT_CASES = 300;
const SHORT_MAX = 24;
const LONG_CASES = 2;
const LONG_MAX = 1000;

function installPackage() {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'prask-decoders-'));
    execFileSync('npm', ['install', '--no-save', '--no-package-lock', '--no-audit', '--no-fund', '--prefix', dir,
        `${DECODER_PACKAGE}@${PACKAGE_VERSION}`], { stdio: ['ignore', 'inherit', 'inherit'] });
    return { dir, packageDir: path.join(dir, 'node_modules', DECODER_PACKAGE) };
}

// mulberry32: a small seeded generator, so the file comes out the same every time.
function generator(seed) {
    let state = seed >>> 0;
    return () => {
        state = (state + 0x6D2B79F5) >>> 0;
        let t = state;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}

function randomBytes(random, interesting, maxLength) {
    const length = Math.floor(random() * (maxLength + 1));
    const bytes = new Uint8Array(length);
    for (let i = 0; i < length; i++) {
        const roll = random();
        if (roll < 0.4 && interesting.length > 0) bytes[i] = interesting.charCodeAt(Math.floor(random() * interesting.length));
        else if (roll < 0.6) bytes[i] = 0x20 + Math.floor(random() * 0x5F);
        else bytes[i] = Math.floor(random() * 256);
    }
    return bytes;
}

function generate(packageDir) {
    const require = createRequire(import.meta.url);
    const { TextDecoder: StandardDecoder } = require(packageDir);
    const random = generator(20261215);
    const lines = [];
    for (const [id, label, interesting] of ENCODINGS) {
        const decoder = new StandardDecoder(label, { NONSTANDARD_allowLegacyEncoding: true });
        const cases = [];
        for (let i = 0; i < SHORT_CASES; i++) cases.push(randomBytes(random, interesting, SHORT_MAX));
        for (let i = 0; i < LONG_CASES; i++) cases.push(randomBytes(random, interesting, LONG_MAX));
        for (const bytes of cases) {
            const text = decoder.decode(bytes);
            lines.push(`${id} ${Buffer.from(bytes).toString('hex')} ${Buffer.from(text, 'utf8').toString('hex')}`);
        }
    }
    fs.writeFileSync(outFile, lines.join('\n') + '\n');
    console.log(`wrote ${path.relative(process.cwd(), outFile)}: ${lines.length} cases`);
}

const dirArg = process.argv.indexOf('--package-dir');
if (dirArg >= 0) {
    generate(path.resolve(process.argv[dirArg + 1]));
} else {
    const { dir, packageDir } = installPackage();
    try {
        generate(packageDir);
    } finally {
        fs.rmSync(dir, { recursive: true, force: true });
    }
}
