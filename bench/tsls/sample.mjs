// The names the check asks prask about, drawn with a seed from the tree's declarations: functions and methods whose
// bodies hold calls, and types (classes, interfaces, type aliases), each with its symbol as the compiler sees it.

// A small seeded generator (mulberry32): the same seed draws the same names on any machine and Node version.
function generator(seed) {
    let state = seed >>> 0;
    return () => {
        state = (state + 0x6d2b79f5) >>> 0;
        let t = state;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}

// `count` of the names of `entries` (sorted first, so that the draw depends on the seed alone), each with one of
// its entries (the only one unless namesakes are drawn), in drawn order.
function draw(entries, count, seed) {
    const random = generator(seed);
    const byName = new Map();
    for (const entry of entries) {
        if (!byName.has(entry.name)) byName.set(entry.name, []);
        byName.get(entry.name).push(entry);
    }
    const names = [...byName.keys()].sort();
    for (let i = names.length - 1; i > 0; i--) {
        const j = Math.floor(random() * (i + 1));
        [names[i], names[j]] = [names[j], names[i]];
    }
    return names.slice(0, count).map((name) => {
        const each = byName.get(name);
        return each[Math.floor(random() * each.length)];
    });
}

// The declarations that define a name for the whole tree: everything named but parameters, the locals of
// functions and an object literal's keys. A name the check may ask about has all of them on one symbol.
function definesName(tree, declaration) {
    const ts = tree.ts;
    if (ts.isParameter(declaration) || ts.isPropertyAssignment(declaration) || ts.isBindingElement(declaration) ||
        ts.isShorthandPropertyAssignment(declaration) || ts.isTypeParameterDeclaration(declaration)) {
        return false;
    }
    for (let each = declaration.parent; each; each = each.parent) {
        if (ts.isFunctionLike(each) || ts.isClassStaticBlockDeclaration(each)) return false;
    }
    return true;
}

// Whether a function's body holds a call or a `new`.
function bodyCalls(tree, body) {
    let found = false;
    tree.forEachNode(body, (node) => {
        found ||= tree.ts.isCallExpression(node) || tree.ts.isNewExpression(node);
    });
    return found;
}

// The candidates, one a symbol, each {name, kind, symbol, site, declarations, file, namesakes}: kind is function,
// method, class, interface or type alias; `site` is the declaration drawn (a function with its body),
// `declarations` are the symbol's in the tree (overloads, merged declarations), `namesakes` whether other symbols
// define the name for the whole tree, in source order.
export function candidates(tree) {
    const ts = tree.ts;
    const symbols = new Map();  // name -> the symbols that define it for the whole tree
    const wanted = [];
    for (const file of tree.sources.values()) {
        tree.forEachNode(file, (node) => {
            const name = ts.getNameOfDeclaration(node);
            if (!name || !ts.isIdentifier(name) || name.parent !== node || !ts.isDeclaration(node)) return;
            if (!definesName(tree, node)) return;
            const symbol = tree.resolve(name);
            if (!symbol) return;
            if (!symbols.has(name.text)) symbols.set(name.text, []);
            const known = symbols.get(name.text);
            if (!known.some((each) => tree.sameSymbol(each, symbol))) known.push(symbol);
            let kind;
            if (ts.isFunctionDeclaration(node) && node.body && ts.isSourceFile(node.parent)) kind = 'function';
            else if (ts.isMethodDeclaration(node) && node.body && ts.isClassDeclaration(node.parent)) kind = 'method';
            else if (ts.isClassDeclaration(node)) kind = 'class';
            else if (ts.isInterfaceDeclaration(node)) kind = 'interface';
            else if (ts.isTypeAliasDeclaration(node)) kind = 'type alias';
            const typeKind = kind === 'class' || kind === 'interface' || kind === 'type alias';
            if (kind && (typeKind || bodyCalls(tree, node.body))) {
                wanted.push({ name: name.text, kind, symbol, site: node });
            }
        });
    }
    const found = [];
    for (const each of wanted) {
        if (each.name === 'constructor' || found.some((entry) => tree.sameSymbol(entry.symbol, each.symbol))) continue;
        const declarations = (each.symbol.declarations ?? []).filter((declaration) => tree.inTree(declaration));
        found.push({ ...each, declarations, file: tree.relative(each.site),
            namesakes: symbols.get(each.name).length > 1 });
    }
    return found;
}

// The sample: `functions` functions and methods, and `types` types spread evenly over classes, interfaces and type
// aliases (the first kinds take the remainder); of the names one symbol defines, or with `namesakes` of every name
// (then one of the name's symbols of the kind, drawn too). A name is drawn once.
export function sample(tree, seed, functions, types, namesakes) {
    const all = candidates(tree).filter((entry) => namesakes || !entry.namesakes);
    const chosen = [];
    const take = (kinds, count, kindSeed) => {
        const names = new Set(chosen.map((entry) => entry.name));
        const pool = all.filter((entry) => kinds.includes(entry.kind) && !names.has(entry.name));
        chosen.push(...draw(pool, count, kindSeed));
    };
    take(['function', 'method'], functions, seed);
    ['class', 'interface', 'type alias'].forEach((kind, i) => {
        take([kind], Math.floor(types / 3) + (i < types % 3 ? 1 : 0), seed * 31 + i + 1);
    });
    // The names there were to draw from, of some kinds.
    const pool = (kinds) => new Set(all.filter((entry) => kinds.includes(entry.kind)).map((entry) => entry.name)).size;
    return { chosen, pool };
}
