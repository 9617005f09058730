// The check of `prask SYMBOL` beside the TypeScript compiler on rxjs, run by bench/tsls_check.sh (which lays out the
// tree and installs the typescript package):
//
//   node bench/tsls/tsls_check.mjs --typescript DIR --tree DIR --list FILE [--functions N] [--types N] [--jobs N]
//     [--name NAME]   (the package's own name, where the tree has no package.json that says it)
//                                  [--namesakes] --prask PRASK [--prask PRASK]...
//
// Draws the names (SAMPLE_SEED), asks every build about each, and prints the figures, build beside build, the goals
// met or not, and where the misses are listed.

import fs from 'node:fs';
import path from 'node:path';

import { scoreDependencies } from './dependency_score.mjs';
import { askAll } from './prask_runs.mjs';
import { loadTypeScript, Tree } from './program.mjs';
import { scoreRipple } from './ripple_score.mjs';
import { sample } from './sample.mjs';
import { firstSeedRight, scoreUnits } from './seed_unit_score.mjs';

const FUNCTION_KINDS = new Set(['function', 'method']);
const KINDS = ['function', 'method', 'class', 'interface', 'type alias'];

function parseArguments(argv) {
    const options = { functions: 40, types: 30, jobs: 4, prask: [], namesakes: false };
    for (let i = 0; i < argv.length; i += 2) {
        const [key, value] = [argv[i].replace(/^--/, ''), argv[i + 1]];
        if (key === 'namesakes') {
            options.namesakes = true;
            i--;
            continue;
        }
        if (value === undefined) throw new Error(`${argv[i]} needs a value`);
        if (key === 'prask') options.prask.push(path.resolve(value));
        else if (['functions', 'types', 'jobs'].includes(key)) {
            if (!/^\d+$/.test(value)) throw new Error(`${argv[i]} needs a number`);
            options[key] = Number(value);
        }
        else if (['typescript', 'tree', 'list', 'name'].includes(key)) options[key] = value;
        else throw new Error(`unknown option ${argv[i]}`);
    }
    if (!options.typescript || !options.tree || !options.list || !options.prask.length) {
        throw new Error('needs --typescript, --tree, --list and at least one --prask');
    }
    return options;
}

function emptyFigures() {
    const figures = { failed: 0, ripple: { rows: 0, right: 0, throughBase: 0, names: 0, callers: 0, listed: 0 },
        dependencies: { functions: 0, rows: 0, right: 0, local: 0, builtin: 0, member: 0, other: 0, callees: 0,
            found: 0, pastCap: 0 },
        seeds: {}, units: { units: 0, right: 0 } };
    for (const kind of KINDS) figures.seeds[kind] = { names: 0, right: 0 };
    return figures;
}

function add(into, from) {
    for (const [key, value] of Object.entries(from)) if (typeof value === 'number') into[key] += value;
}

// Every figure of one build over the sample; `miss(entry, text)` takes each miss.
function score(tree, chosen, reports, miss) {
    const figures = emptyFigures();
    for (const entry of chosen) {
        const report = reports.get(entry.name);
        const note = (text) => miss(entry, text);
        if (report.failed) {
            figures.failed++;
            note(`no report: ${report.failed}`);
            continue;
        }
        const ripple = scoreRipple(tree, entry, report, note);
        add(figures.ripple, ripple);
        figures.ripple.names += ripple.recallCounted ? 1 : 0;
        const firstRight = firstSeedRight(tree, entry, report);
        figures.seeds[entry.kind].names++;
        if (firstRight) figures.seeds[entry.kind].right++;
        else note(`first seed ${JSON.stringify(report.seed?.def?.[0] ?? null)}: no declaration of the name`);
        if (FUNCTION_KINDS.has(entry.kind) && firstRight) {
            figures.dependencies.functions++;
            add(figures.dependencies, scoreDependencies(tree, entry, report, note));
        }
        add(figures.units, scoreUnits(tree, entry, report, note));
    }
    return figures;
}

const share = (part, whole) => (whole ? part / whole : 1);
const cell = (part, whole) => `${part}/${whole} ${(100 * share(part, whole)).toFixed(1).padStart(5)}%`;

// The table: one line a figure, one column a build.
function table(all) {
    const lines = [];
    const line = (label, cells) => lines.push(label.padEnd(38) + cells.map((text) => text.padStart(18)).join(''));
    line('', all.map((_, i) => `build ${i + 1}`));
    line('reports missing', all.map((f) => String(f.failed)));
    line('ripple rows right', all.map((f) => cell(f.ripple.right, f.ripple.rows)));
    line('  through a member the unit implements', all.map((f) => String(f.ripple.throughBase)));
    line('ripple callers listed (found <= 20)', all.map((f) => cell(f.ripple.listed, f.ripple.callers)));
    line('  names counted', all.map((f) => String(f.ripple.names)));
    line('dependency rows right (functions)', all.map((f) => cell(f.dependencies.right, f.dependencies.rows)));
    for (const kind of ['local', 'builtin', 'member', 'other']) {
        const label = { local: 'a local', builtin: 'a builtin or global', member: "another type's member",
            other: 'another namesake or none' }[kind];
        line(`  wrong: ${label}`, all.map((f) => cell(f.dependencies[kind], f.dependencies.rows)));
    }
    line('  functions scored', all.map((f) => String(f.dependencies.functions)));
    line("own file's callees with a row", all.map((f) => cell(f.dependencies.found, f.dependencies.callees)));
    line('  past the cap of 24', all.map((f) => String(f.dependencies.pastCap)));
    for (const kind of KINDS) {
        line(`first seed: ${kind}`, all.map((f) => cell(f.seeds[kind].right, f.seeds[kind].names)));
    }
    line('first seed: all', all.map((f) => cell(firstSeeds(f).right, firstSeeds(f).names)));
    line('units right', all.map((f) => cell(f.units.right, f.units.units)));
    return lines;
}

function firstSeeds(figures) {
    const all = { names: 0, right: 0 };
    for (const kind of KINDS) add(all, figures.seeds[kind]);
    return all;
}

const faults = (f) => f.dependencies.local + f.dependencies.builtin + f.dependencies.member;
const GOALS = [
    ['goal: ripple rows right >= 85%', (f) => share(f.ripple.right, f.ripple.rows) >= 0.85],
    ['goal: ripple callers listed >= 90%', (f) => share(f.ripple.listed, f.ripple.callers) >= 0.90],
    ['goal: dependency faults <= 2%', (f) => share(faults(f), f.dependencies.rows) <= 0.02 || !f.dependencies.rows],
    ["goal: own file's callees >= 95%", (f) => share(f.dependencies.found, f.dependencies.callees) >= 0.95],
    ['goal: first seeds >= 97%', (f) => share(firstSeeds(f).right, firstSeeds(f).names) >= 0.97],
    ['goal: units right >= 97%', (f) => share(f.units.right, f.units.units) >= 0.97],
];

async function main() {
    const options = parseArguments(process.argv.slice(2));
    const seed = Number.parseInt(process.env.SAMPLE_SEED ?? '1', 10);
    const ts = loadTypeScript(options.typescript);
    const tree = new Tree(ts, options.tree, options.name);
    const { chosen, pool } = sample(tree, seed, options.functions, options.types, options.namesakes);
    const counted = (kinds) => chosen.filter((entry) => kinds.includes(entry.kind)).length;
    console.log(`tree ${options.tree}: ${tree.sources.size} .ts files; TypeScript ${ts.version}, ` +
        `${tree.diagnostics} diagnostics`);
    const plural = { class: 'classes', interface: 'interfaces', 'type alias': 'type aliases' };
    const drawn = options.namesakes ? ', names with namesakes too' : '';
    console.log(`SAMPLE_SEED ${seed}${drawn}: ${counted(['function', 'method'])} functions and methods of ` +
        `${pool(['function', 'method'])}, ` +
        Object.entries(plural).map(([kind, kinds]) => `${counted([kind])} ${kinds} of ${pool([kind])}`).join(', '));
    options.prask.forEach((prask, i) => console.log(`build ${i + 1}: ${prask}`));

    fs.mkdirSync(path.dirname(options.list), { recursive: true });
    const names = chosen.map((entry) => `${entry.name} (${entry.kind}, ${entry.file})`);
    const list = [`SAMPLE_SEED ${seed}${drawn}; the names:`, ...names.map((name) => `  ${name}`)];
    const all = [];
    for (const [i, prask] of options.prask.entries()) {
        const reports = await askAll(prask, options.tree, chosen.map((entry) => entry.name), options.jobs);
        all.push(score(tree, chosen, reports,
            (entry, text) => list.push(`build ${i + 1} ${entry.name} (${entry.kind}, ${entry.file}): ${text}`)));
    }
    console.log();
    for (const text of table(all)) console.log(text);
    console.log();
    for (const [label, met] of GOALS) {
        console.log(label.padEnd(38) + all.map((f) => (met(f) ? 'met' : 'not met').padStart(18)).join(''));
    }
    fs.writeFileSync(options.list, list.join('\n') + '\n');
    console.log(`\nmisses (name, row, why): ${options.list}`);
}

main().catch((error) => {
    console.error(`tsls_check: ${error.message}`);
    process.exit(2);
});
