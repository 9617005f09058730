// The first seed and the units (`in NAME`) of one report beside the compiler.

import { pathOf } from './ripple_score.mjs';

// Whether the report's first definition site is a declaration of the sampled symbol: for an overloaded function
// any overload's line or the implementation's, for a merged symbol (an interface and a const) any of its
// declarations.
export function firstSeedRight(tree, entry, report) {
    const first = report.seed?.def?.[0];
    if (!first) return false;
    const place = `${pathOf(first)}:${first.line}`;
    return entry.declarations.some((declaration) => tree.places(declaration).includes(place));
}

const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// The units of the dependent rows that lie inside a function (a function, a method, or a function or arrow
// function a variable or a field holds; a callback belongs to the function around it): one row counts when the
// name's place on its line lies in one, and is right when `in NAME` names it, or the member that a function between
// them is (`socket.onopen = () => {`, a literal's `f: () => {`); a scope before the name (`A.f`) is passed over.
export function scoreUnits(tree, entry, report, miss) {
    const figures = { units: 0, right: 0 };
    const word = new RegExp(`(?<![\\w$])${escape(entry.name)}(?![\\w$])`, 'g');
    for (const row of report.direct?.dependents ?? []) {
        const file = tree.source(pathOf(row));
        if (!file) continue;
        const starts = file.getLineStarts();
        if (row.line < 1 || row.line > starts.length) continue;
        const start = starts[row.line - 1];
        const end = row.line < starts.length ? starts[row.line] : file.text.length;
        const text = file.text.slice(start, end);
        const places = [...text.matchAll(word)].map((match) => start + match.index);
        if (!places.length) places.push(start + text.search(/\S|$/));
        const names = new Set(places.flatMap((at) => tree.unitNames(tree.nodeAt(file, at))));
        if (!names.size) continue;
        figures.units++;
        const named = row.in.split(/\.|::/).pop();
        if (names.has(named)) figures.right++;
        else {
            const there = [...names].join(' or ');
            miss(`unit ${pathOf(row)}:${row.line} in ${JSON.stringify(row.in)}: the function there is ${there}`);
        }
    }
    return figures;
}
