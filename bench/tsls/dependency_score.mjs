// The `direct dependencies` rows of a sampled function beside the compiler: whether a name of the function leads to
// each row's declaration (tree.definitions), why a wrong row is wrong, and which of the functions of its own file
// that it calls have a row.

import { pathOf } from './ripple_score.mjs';

// The bare name a row stands for (`this.b` names the member b).
const bareName = (symbol) => symbol.split(/\.|::|->/).pop();

// The names of the function a row stands for: for `q.b`, the `b` of `q.b` where the function writes it so, else
// every `b` (its own declarations' names aside).
function rowNames(tree, entry, symbol) {
    const ts = tree.ts;
    const own = new Set(entry.declarations.map((declaration) => ts.getNameOfDeclaration(declaration)));
    const all = entry.declarations.flatMap((declaration) => tree.identifiers(declaration, bareName(symbol)))
        .filter((identifier) => !own.has(identifier));
    const qualifier = symbol.slice(0, symbol.length - bareName(symbol).length).replace(/(\.|::|->)$/, '');
    const qualified = all.filter(({ parent }) => ts.isPropertyAccessExpression(parent) &&
        parent.expression.getText() === qualifier);
    return qualifier && qualified.length ? qualified : all;
}

// Whether `identifier` names a member: `a.name`, `A.name` in a type, a key `name:` of a literal.
function memberName(ts, identifier) {
    const parent = identifier.parent;
    return (ts.isPropertyAccessExpression(parent) && parent.name === identifier) ||
        (ts.isQualifiedName(parent) && parent.right === identifier) ||
        (ts.isPropertyAssignment(parent) && parent.name === identifier) ||
        (ts.isBindingElement(parent) && parent.propertyName === identifier);
}

// Why a wrong row is wrong, from the first name of the function spelled as the row: a builtin or global (a
// declaration outside the tree: lib.d.ts), another type's member (a name after `.`, a literal's key, a member's
// declaration), a local (a parameter, a local, a callback's or type parameter), or another namesake (a declaration
// elsewhere in the tree, or no such name at all).
function classify(tree, entry, identifiers) {
    const ts = tree.ts;
    const first = identifiers[0];
    if (!first) return { kind: 'other', why: 'no such name in the function' };
    const symbol = tree.resolve(first);
    if (!symbol) return { kind: 'other', why: 'the name resolves to nothing' };
    const declarations = symbol.declarations ?? [];
    const at = declarations.filter((declaration) => tree.inTree(declaration))
        .map((declaration) => tree.places(declaration)[0]).join(', ');
    if (!declarations.length || declarations.some((declaration) => !tree.inTree(declaration))) {
        return { kind: 'builtin', why: 'a builtin or global' };
    }
    if (memberName(ts, first) || declarations.some((declaration) =>
        ts.isClassElement(declaration) || ts.isTypeElement(declaration) || ts.isPropertyAssignment(declaration))) {
        return { kind: 'member', why: `a member (${at})` };
    }
    if (declarations.every((declaration) => entry.declarations.some((own) => tree.within(declaration, own)))) {
        return { kind: 'local', why: `a local of the function (${at})` };
    }
    return { kind: 'other', why: `a namesake: the function's name is ${at}` };
}

// A function of the seed's own file that a call names: a function, a method, or a function a variable or a field
// holds, declared outside the sampled function.
function ownCallee(tree, entry, callee, symbol) {
    const ts = tree.ts;
    if (!symbol || tree.sameSymbol(symbol, entry.symbol) || callee.text.length < 3) return false;
    const declarations = symbol.declarations ?? [];
    return declarations.length > 0 && declarations.every((declaration) =>
        tree.inTree(declaration) && tree.relative(declaration) === entry.file &&
        !tree.within(declaration, entry.site) &&
        (ts.isFunctionDeclaration(declaration) || ts.isMethodDeclaration(declaration) ||
         ((ts.isVariableDeclaration(declaration) || ts.isPropertyDeclaration(declaration)) &&
          tree.functionValue(declaration.initializer))));
}

// The figures of one report's dependency rows: rows, right, the wrong ones by kind (local, builtin, member, other),
// and of the own file's functions the body calls bare or on `this`: callees (past the cap apart), found.
export function scoreDependencies(tree, entry, report, miss) {
    const ts = tree.ts;
    const rows = report.direct?.dependencies ?? [];
    const figures = { rows: rows.length, right: 0, local: 0, builtin: 0, member: 0, other: 0, callees: 0, found: 0,
        pastCap: 0 };
    for (const row of rows) {
        const place = `${pathOf(row)}:${row.line}`;
        const identifiers = rowNames(tree, entry, row.symbol);
        const right = identifiers.some((identifier) => tree.definitions(identifier)
            .some((declaration) => tree.inTree(declaration) && tree.places(declaration).includes(place)));
        if (right) {
            figures.right++;
            continue;
        }
        const { kind, why } = classify(tree, entry, identifiers);
        figures[kind]++;
        miss(`dependency ${row.symbol} ${place}: ${kind}: ${why}`);
    }

    const capped = (report.stats?.dependencies ?? rows.length) > rows.length;
    const called = new Set();
    for (const { call, callee } of tree.allCalls(entry.site.body)) {
        let target = call.expression;
        while (ts.isParenthesizedExpression(target) || ts.isNonNullExpression(target)) target = target.expression;
        const bare = target === callee;
        const onThis = ts.isPropertyAccessExpression(target) && target.expression.kind === ts.SyntaxKind.ThisKeyword;
        if ((bare || onThis) && ownCallee(tree, entry, callee, tree.resolve(callee))) called.add(callee.text);
    }
    for (const name of called) {
        if (rows.some((row) => bareName(row.symbol) === name && pathOf(row) === entry.file)) {
            figures.callees++;
            figures.found++;
        } else if (capped) {
            figures.pastCap++;
        } else {
            figures.callees++;
            miss(`callee without a row: ${name} (${entry.file})`);
        }
    }
    return figures;
}
