// The `tangential ripple` rows of one report beside the compiler: whether each row's file calls the unit it names,
// and how many of the files that call the units ripple follows the rows list.

// The units ripple follows, as prask at 9760c3f picks them from the kept dependent rows (src/impact/neighbours/):
// the first 12 distinct ones of 4 bytes or more that are not the symbol itself, a short or common method name, or a
// unit no caller names.
const SHORT_NAMES = new Set(['id', 'do', 'ok', 'has', 'add', 'put', 'new', 'key', 'val', 'out', 'err', 'set', 'run',
    'len', 'idx', 'tmp', 'buf', 'ctx', 'res', 'req', 'get', 'name', 'data', 'item', 'self', 'this', 'init']);
const COMMON_METHOD_NAMES = new Set(['read', 'load', 'init', 'hash', 'free', 'open', 'next', 'reset', 'write', 'close',
    'build', 'clone', 'parse', 'clear', 'store', 'count', 'value', 'items', 'slice', 'format', 'append', 'encode',
    'decode', 'deinit', 'update', 'insert', 'remove', 'compile', 'scratch', 'resolve']);
const NO_CALLABLE_UNIT = new Set(['main', 'else', 'elif', 'elsif', 'while', 'until', 'unless', 'switch', 'catch',
    'except', 'rescue', 'match', 'foreach', 'finally', 'synchronized', 'with', 'using', 'require', 'require_once',
    'require_relative', 'include', 'include_once', 'import', 'autoload', 'constructor', '__construct', '__destruct',
    'toString', 'String', 'Error', 'valueOf', 'hashCode', 'equals']);
const MAX_UNITS = 12;
// Recall is counted where the cap of 20 rows cut nothing.
export const MAX_RIPPLE_ROWS = 20;

export function rippleUnits(dependents, symbol) {
    const units = [];
    for (const { in: unit } of dependents) {
        if (units.length >= MAX_UNITS || unit.length < 4 || unit === symbol || units.includes(unit)) continue;
        if (SHORT_NAMES.has(unit) || COMMON_METHOD_NAMES.has(unit) || NO_CALLABLE_UNIT.has(unit)) continue;
        if (unit.length > 4 && unit.startsWith('__') && unit.endsWith('__')) continue;
        units.push(unit);
    }
    return units;
}

export const pathOf = (row) => row.path.replace(/^\.\//, '');

// Whether the declaration `node` holds a use of the sampled symbol (a name that resolves to it, not one of its own
// declarations' names).
export function holdsUse(tree, entry, node) {
    const own = new Set(entry.declarations.map((declaration) => tree.ts.getNameOfDeclaration(declaration)));
    return tree.identifiers(node, entry.name).some((identifier) =>
        !own.has(identifier) && tree.sameSymbol(tree.resolve(identifier), entry.symbol));
}

// The ripple figures of one report: rows, right rows (those right through a member the unit implements apart); and,
// when the report found at most 20 files, the files that call the followed units' own symbols (outside the
// dependent rows' files) and how many of them the rows list.
export function scoreRipple(tree, entry, report, miss) {
    const dependents = report.direct?.dependents ?? [];
    const rows = report.tangential?.ripple ?? [];
    const dependentFiles = new Set(dependents.map(pathOf));
    // The declarations named U in the files of rows `in U` that hold a use of the symbol (the units' symbols), and
    // the members they implement or override.
    const units = new Map();
    const unitDeclarations = (unit) => {
        if (!units.has(unit)) {
            const found = { own: new Set(), bases: new Set() };
            for (const row of dependents) {
                const file = row.in === unit ? tree.source(pathOf(row)) : undefined;
                if (!file) continue;
                for (const declaration of tree.callables(file, unit)) {
                    if (!holdsUse(tree, entry, declaration)) continue;
                    found.own.add(declaration);
                    for (const base of tree.baseMembers(declaration)) found.bases.add(base);
                }
            }
            units.set(unit, found);
        }
        return units.get(unit);
    };
    // How a file calls a unit: 'own' (the unit's symbol), 'base' (a member it implements), or undefined.
    const callsUnit = (file, unit) => {
        const { own, bases } = unitDeclarations(unit);
        let how;
        for (const { callee } of tree.calls(file, unit)) {
            const declarations = tree.resolve(callee)?.declarations ?? [];
            if (declarations.some((declaration) => own.has(declaration))) return 'own';
            if (declarations.some((declaration) => bases.has(declaration))) how = 'base';
        }
        return how;
    };

    const figures = { rows: rows.length, right: 0, throughBase: 0, callers: 0, listed: 0, recallCounted: false };
    for (const row of rows) {
        const file = tree.source(pathOf(row));
        const how = file ? callsUnit(file, row.via) : undefined;
        if (how) {
            figures.right++;
            if (how === 'base') figures.throughBase++;
            continue;
        }
        let why;
        if (!file) why = 'no .ts file of the tree';
        else if (unitDeclarations(row.via).own.size === 0) {
            why = `no ${row.via} around a use of ${entry.name} in the files of rows in ${row.via}`;
        }
        else {
            const namesakes = tree.calls(file, row.via).map(({ callee }) => {
                const declaration = tree.resolve(callee)?.declarations?.[0];
                if (!declaration) return 'nothing (an untyped value)';
                return tree.inTree(declaration) ? tree.places(declaration)[0] : 'a library member';
            });
            why = namesakes.length ? `its calls of ${row.via} reach ${[...new Set(namesakes)].join(', ')}`
                : `no call of ${row.via} in code`;
        }
        miss(`${pathOf(row)} via ${row.via}: ${why}`);
    }

    const found = report.stats?.ripple ?? rows.length;
    if (found > MAX_RIPPLE_ROWS) return figures;
    figures.recallCounted = true;
    const listed = new Set(rows.map(pathOf));
    const followed = rippleUnits(dependents, entry.name);
    for (const [relative, file] of tree.sources) {
        if (dependentFiles.has(relative)) continue;
        const unit = followed.find((each) => callsUnit(file, each) === 'own');
        if (unit === undefined) continue;
        figures.callers++;
        if (listed.has(relative)) figures.listed++;
        else miss(`caller not listed: ${relative} calls ${unit}`);
    }
    return figures;
}
