// Runs `prask NAME --json .` in the tree for every name, `jobs` at once, each on ZODE_WORKERS threads (1 unless
// set: the check counts rows, it times nothing) and with no kept answer replayed.

import { execFile } from 'node:child_process';

function ask(prask, tree, name) {
    const env = { ...process.env, ZODE_NO_KEEP: '1', ZODE_WORKERS: process.env.ZODE_WORKERS ?? '1' };
    return new Promise((resolve) => {
        execFile(prask, [name, '--json', '.'], { cwd: tree, env, maxBuffer: 64 << 20 }, (error, stdout, stderr) => {
            try {
                resolve(JSON.parse(stdout));
            } catch {
                resolve({ failed: `status ${error?.code ?? 0}: ${stderr.trim().split('\n')[0] ?? ''}` });
            }
        });
    });
}

// The reports of `names` by one build: a Map from name to the parsed JSON, or to {failed} when it printed none.
export async function askAll(prask, tree, names, jobs) {
    const reports = new Map();
    let next = 0;
    const worker = async () => {
        while (next < names.length) {
            const name = names[next++];
            reports.set(name, await ask(prask, tree, name));
        }
    };
    await Promise.all(Array.from({ length: Math.max(1, jobs) }, worker));
    return reports;
}
