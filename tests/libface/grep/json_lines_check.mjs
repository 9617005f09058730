// Parses JSON Lines output of the search mode and writes what it says as
// grep-style lines, the oracle side of the JSON Lines tests. Every line must
// parse, every message must have its keys in order, each file's messages must
// run begin, match or context lines, end, and the end message's counts must
// agree with the messages before it. For each file it writes "=== PATH", then
// one line per reported line: NUMBER, ':' (match) or '-' (context), OFFSET,
// the same separator, the line's bytes (a missing terminator added: TERM).
// Problems go to standard error with exit status 1.
//
//   node json_lines_check.mjs FILE TERM_HEX INVERTED(0|1)
import fs from 'node:fs';

const input = fs.readFileSync(process.argv[2]);
const terminator = Buffer.from(process.argv[3], 'hex');
const inverted = process.argv[4] === '1';
const withPaths = process.argv[5] === 'paths';
const out = [];
const fail = (message, line) => {
    process.stderr.write(`${message}: ${line}\n`);
    process.exit(1);
};
const keysAre = (object, keys, line) => {
    if (JSON.stringify(Object.keys(object)) !== JSON.stringify(keys)) fail(`keys ${Object.keys(object)}`, line);
};
const value = (data, line) => {
    if ('text' in data) {
        keysAre(data, ['text'], line);
        return Buffer.from(data.text, 'utf8');
    }
    keysAre(data, ['bytes'], line);
    return Buffer.from(data.bytes, 'base64');
};

let file = null;  // {path, printed, matchedLines, matches, lastNumber}
let start = 0;
while (start < input.length) {
    const end = input.indexOf(0x0a, start);
    if (end < 0) fail('no line feed at the end', input.subarray(start).toString());
    const text = input.subarray(start, end).toString('utf8');
    const lineStart = start;
    start = end + 1;
    let message;
    try {
        message = JSON.parse(text);
    } catch (error) {
        fail(`not JSON (${error.message})`, text);
    }
    keysAre(message, ['type', 'data'], text);
    const data = message.data;
    const path = value(data.path, text).toString('latin1');
    if (message.type === 'begin') {
        if (file) fail('begin inside a file', text);
        keysAre(data, ['path'], text);
        file = {path, begin: lineStart, matchedLines: 0, matches: 0, lastEnd: 0};
        if (!withPaths) out.push(Buffer.from(`=== ${path}\n`, 'latin1'));
        continue;
    }
    if (!file || file.path !== path) fail('message outside its file', text);
    if (message.type === 'end') {
        keysAre(data, ['path', 'binary_offset', 'stats'], text);
        const stats = data.stats;
        keysAre(stats, ['elapsed', 'searches', 'searches_with_match', 'bytes_searched', 'bytes_printed',
                        'matched_lines', 'matches'], text);
        if (JSON.stringify(stats.elapsed) !== '{"secs":0,"nanos":0,"human":"0.000000s"}') fail('elapsed', text);
        if (stats.searches !== 1 || stats.searches_with_match !== 1) fail('searches', text);
        if (stats.bytes_printed !== lineStart - file.begin) fail('bytes_printed', text);
        if (stats.matched_lines !== file.matchedLines) fail('matched_lines', text);
        if (stats.matches !== file.matches) fail('matches', text);
        if (stats.bytes_searched < file.lastEnd) fail('bytes_searched', text);
        file = null;
        continue;
    }
    if (message.type !== 'match' && message.type !== 'context') fail('type', text);
    keysAre(data, ['path', 'lines', 'line_number', 'absolute_offset', 'submatches'], text);
    const lines = value(data.lines, text);
    for (const sub of data.submatches) {
        keysAre(sub, ['match', 'start', 'end'], text);
        if (!(sub.start <= sub.end && sub.end <= lines.length)) fail('submatch bounds', text);
        if (!value(sub.match, text).equals(lines.subarray(sub.start, sub.end))) fail('submatch text', text);
    }
    const isMatch = message.type === 'match';
    // A match message of a multi-line search holds the lines of its group:
    // each is written as a line of its own.
    const last = terminator[terminator.length - 1];
    const pieces = [];
    for (let at = 0; at < lines.length;) {
        const end = lines.indexOf(last, at);
        const next = end < 0 ? lines.length : end + 1;
        pieces.push([at, lines.subarray(at, next)]);
        at = next;
    }
    if (pieces.length === 0) pieces.push([0, lines]);
    if (!isMatch && pieces.length !== 1) fail('context message of several lines', text);
    if (isMatch) {
        file.matchedLines += pieces.length;
        if (!inverted) file.matches += data.submatches.length;
        else if (data.submatches.length !== 0) fail('inverted match with submatches', text);
        // The search reads past every match line, not always past its context.
        file.lastEnd = data.absolute_offset + lines.length;
    }
    const separator = isMatch ? ':' : '-';
    pieces.forEach(([at, piece], k) => {
        const prefix = withPaths ? path + separator : '';
        const number = data.line_number + k;
        out.push(Buffer.from(`${prefix}${number}${separator}${data.absolute_offset + at}${separator}`, 'latin1'));
        out.push(piece);
        if (piece.length === 0 || piece[piece.length - 1] !== last) out.push(terminator);
    });
}
if (file) fail('no end message', file.path);
process.stdout.write(Buffer.concat(out));
