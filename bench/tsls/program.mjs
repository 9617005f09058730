// The TypeScript compiler's view of the tree: one Program over every .ts file, its TypeChecker, and the few questions
// the check asks of them (what a name resolves to, where a declaration stands, which function holds a place).

import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

// The typescript package installed under `folder` (its node_modules).
export function loadTypeScript(folder) {
    return createRequire(path.join(folder, 'package.json'))('typescript');
}

// The .ts files prask reads under `root`: no hidden files or folders, no node_modules, none of 4 MiB or more.
function treeFiles(root) {
    const found = [];
    const walk = (folder) => {
        const entries = fs.readdirSync(folder, { withFileTypes: true });
        for (const entry of entries.sort((a, b) => (a.name < b.name ? -1 : 1))) {
            if (entry.name.startsWith('.') || entry.name === 'node_modules') continue;
            const full = path.join(folder, entry.name);
            if (entry.isDirectory()) walk(full);
            else if (entry.isFile() && entry.name.endsWith('.ts') && fs.statSync(full).size < 4 << 20) found.push(full);
        }
    };
    walk(root);
    return found;
}

export class Tree {
    // A package imports its own modules by relative paths, and some by the package's own name (package.json's
    // "name": 'rxjs', 'rxjs/ajax', 'zod/v4/core'), which its tsconfig maps onto its sources (src/ where there is one)
    // as done here.
    constructor(ts, root, ownName) {
        this.ts = ts;
        this.root = root;
        const files = treeFiles(root);
        const manifest = path.join(root, 'package.json');
        const name = ownName ?? (fs.existsSync(manifest) ? JSON.parse(fs.readFileSync(manifest, 'utf8')).name : undefined);
        const sources = fs.existsSync(path.join(root, 'src')) ? path.join(root, 'src') : root;
        const options = {
            target: ts.ScriptTarget.ES2017,
            module: ts.ModuleKind.ESNext,
            moduleResolution: ts.ModuleResolutionKind.Node10,
            lib: ['lib.es2018.d.ts', 'lib.dom.d.ts'],
            strict: true,
            noEmit: true,
            skipLibCheck: true,
            types: [],
            baseUrl: sources,
            paths: name ? { [name]: ['./'], [`${name}/*`]: ['./*'] } : {},
        };
        this.program = ts.createProgram(files, options);
        this.checker = this.program.getTypeChecker();
        this.sources = new Map();
        for (const file of files) this.sources.set(path.relative(root, file), this.program.getSourceFile(file));
        this.indexes = new Map();
        this.callableCache = new Map();
        // Not 0 when an import or a library name did not resolve.
        this.diagnostics = ts.getPreEmitDiagnostics(this.program).length;
    }

    // The tree's source file at `relative` (as prask prints it), or undefined.
    source(relative) {
        return this.sources.get(relative.replace(/^\.\//, ''));
    }

    relative(node) {
        return path.relative(this.root, node.getSourceFile().fileName);
    }

    inTree(node) {
        return this.sources.has(this.relative(node));
    }

    line(node) {
        const file = node.getSourceFile();
        return file.getLineAndCharacterOfPosition(node.getStart(file)).line + 1;
    }

    // The symbol a name stands for, aliases (imports, re-exports) followed to the original; undefined when none.
    resolve(identifier) {
        const ts = this.ts;
        let symbol = ts.isShorthandPropertyAssignment(identifier.parent) && identifier.parent.name === identifier
            ? this.checker.getShorthandAssignmentValueSymbol(identifier.parent)
            : this.checker.getSymbolAtLocation(identifier);
        if (symbol && symbol.flags & ts.SymbolFlags.Alias) symbol = this.checker.getAliasedSymbol(symbol);
        return symbol;
    }

    // The declarations a name leads to, as going to its definition does: its symbol's, and for a key of an object
    // literal that a type is expected for (`connect(f, { connector: g })`) that type's member of the name too.
    definitions(identifier) {
        const ts = this.ts;
        const found = [...(this.resolve(identifier)?.declarations ?? [])];
        const key = identifier.parent;
        if ((ts.isPropertyAssignment(key) || ts.isShorthandPropertyAssignment(key) || ts.isMethodDeclaration(key)) &&
            key.name === identifier && ts.isObjectLiteralExpression(key.parent)) {
            const expected = this.checker.getContextualType(key.parent);
            const member = expected && this.checker.getPropertyOfType(expected, identifier.text);
            found.push(...(member?.declarations ?? []));
        }
        return found;
    }

    // The places "path:line" a declaration can be named by: its name's line and its own first line.
    places(declaration) {
        const name = this.ts.getNameOfDeclaration(declaration) ?? declaration;
        const file = this.relative(declaration);
        return [`${file}:${this.line(name)}`, `${file}:${this.line(declaration)}`];
    }

    // Whether `symbol` is `target` or shares a declaration with it (an instantiated member of a generic class, a
    // union's member, a merged declaration).
    sameSymbol(symbol, target) {
        if (!symbol || !target) return false;
        if (symbol === target) return true;
        const theirs = new Set(target.declarations ?? []);
        return (symbol.declarations ?? []).some((declaration) => theirs.has(declaration));
    }

    // Every descendant of `node` (itself included).
    forEachNode(node, visit) {
        visit(node);
        this.ts.forEachChild(node, (child) => this.forEachNode(child, visit));
    }

    // A file's identifiers by their text and its calls and `new`s by their callee's text (`f(`, `a.b.f(`, `(f)(`),
    // in source order; made once a file. Code only: JSDoc is no child.
    index(file) {
        const ts = this.ts;
        let index = this.indexes.get(file);
        if (index) return index;
        index = { identifiers: new Map(), calls: new Map() };
        const add = (map, key, value) => {
            if (!map.has(key)) map.set(key, []);
            map.get(key).push(value);
        };
        this.forEachNode(file, (node) => {
            if (ts.isIdentifier(node)) add(index.identifiers, node.text, node);
            if (ts.isCallExpression(node) || ts.isNewExpression(node)) {
                const callee = this.calleeName(node);
                if (callee) add(index.calls, callee.text, { call: node, callee });
            }
        });
        this.indexes.set(file, index);
        return index;
    }

    // The identifiers spelled `name` inside `node`.
    identifiers(node, name) {
        return (this.index(node.getSourceFile()).identifiers.get(name) ?? []).filter((each) => this.within(each, node));
    }

    // The calls and `new`s inside `node` whose callee is spelled `name` ({call, callee}).
    calls(node, name) {
        return (this.index(node.getSourceFile()).calls.get(name) ?? []).filter((each) => this.within(each.call, node));
    }

    // Every call and `new` inside `node` whose callee has a name.
    allCalls(node) {
        const found = [];
        for (const list of this.index(node.getSourceFile()).calls.values()) {
            found.push(...list.filter((each) => this.within(each.call, node)));
        }
        return found.sort((a, b) => a.call.pos - b.call.pos);
    }

    // The innermost node whose text holds position `at` of `file`.
    nodeAt(file, at) {
        let found = file;
        for (;;) {
            let inner;
            this.ts.forEachChild(found, (child) => {
                if (!inner && child.getStart(file) <= at && at < child.end) inner = child;
            });
            if (!inner) return found;
            found = inner;
        }
    }

    // A function's value behind brackets and type assertions (`(x) => ...`, `(function () {}) as F`).
    functionValue(expression) {
        const ts = this.ts;
        while (expression && (ts.isParenthesizedExpression(expression) || ts.isAsExpression(expression) ||
                              ts.isSatisfiesExpression(expression) || ts.isTypeAssertionExpression(expression))) {
            expression = expression.expression;
        }
        return expression && (ts.isArrowFunction(expression) || ts.isFunctionExpression(expression))
            ? expression : undefined;
    }

    // The name of the unit a node is, when it is one: a function (with or without a body: an overload signature is
    // its function's), a class's method, constructor or accessor, or a function or arrow function whose value a
    // variable or a class field takes. Callbacks and an object literal's functions are no units of their own.
    unitName(node) {
        const ts = this.ts;
        const named = (name) =>
            (name && (ts.isIdentifier(name) || ts.isPrivateIdentifier(name)) ? name.text : undefined);
        if (ts.isFunctionDeclaration(node)) return named(node.name);
        if (ts.isConstructorDeclaration(node)) return 'constructor';
        if ((ts.isMethodDeclaration(node) || ts.isGetAccessor(node) || ts.isSetAccessor(node)) &&
            ts.isClassLike(node.parent)) {
            return named(node.name);
        }
        if (ts.isArrowFunction(node) || ts.isFunctionExpression(node)) {
            let holder = node.parent;
            while (holder && (ts.isParenthesizedExpression(holder) || ts.isAsExpression(holder) ||
                              ts.isSatisfiesExpression(holder) || ts.isTypeAssertionExpression(holder))) {
                holder = holder.parent;
            }
            if (holder && (ts.isVariableDeclaration(holder) || ts.isPropertyDeclaration(holder)) &&
                this.functionValue(holder.initializer) === node) {
                return named(holder.name);
            }
        }
        return undefined;
    }

    // The member a function is assigned to (`socket.onopen = (e) => {`) or held by as a literal's key (`{ f: () =>
    // {`, `{ f() {`), or undefined.
    memberFunction(node) {
        const ts = this.ts;
        if (ts.isMethodDeclaration(node) && ts.isObjectLiteralExpression(node.parent) && ts.isIdentifier(node.name)) {
            return node.name.text;
        }
        if (!ts.isArrowFunction(node) && !ts.isFunctionExpression(node)) return undefined;
        const holder = node.parent;
        if (ts.isPropertyAssignment(holder) && holder.initializer === node && ts.isIdentifier(holder.name)) {
            return holder.name.text;
        }
        return ts.isBinaryExpression(holder) && holder.right === node &&
            holder.operatorToken.kind === ts.SyntaxKind.EqualsToken &&
            ts.isPropertyAccessExpression(holder.left) && ts.isIdentifier(holder.left.name)
            ? holder.left.name.text : undefined;
    }

    // The names of the innermost unit that holds `node`: its own and those of the member functions on the way to it
    // (a reader may name such a handler either way); empty outside any unit.
    unitNames(node) {
        const names = [];
        for (let each = node; each; each = each.parent) {
            const name = this.unitName(each);
            if (name !== undefined) return [...names, name];
            const member = this.memberFunction(each);
            if (member !== undefined) names.push(member);
        }
        return [];
    }

    // The declarations in `file` named `name` that a call can name: functions, methods, functions held by a variable,
    // a field or an object literal's key, and classes (`new Name(`).
    callables(file, name) {
        const ts = this.ts;
        const key = `${file.fileName}\0${name}`;
        if (this.callableCache.has(key)) return this.callableCache.get(key);
        const found = [];
        for (const identifier of this.identifiers(file, name)) {
            const declaration = identifier.parent;
            if (declaration.name !== identifier) continue;
            if (ts.isFunctionDeclaration(declaration) || ts.isMethodDeclaration(declaration) ||
                ts.isClassDeclaration(declaration) ||
                ((ts.isVariableDeclaration(declaration) || ts.isPropertyDeclaration(declaration) ||
                  ts.isPropertyAssignment(declaration)) && this.functionValue(declaration.initializer))) {
                found.push(declaration);
            }
        }
        this.callableCache.set(key, found);
        return found;
    }

    // The members a class's method `declaration` implements or overrides: the same name's declarations in the
    // classes and interfaces the class extends or implements, and theirs in turn. A call through such a type (an
    // interface's `scheduler.schedule(`) may run the method, and the language service counts it as its reference.
    baseMembers(declaration) {
        const ts = this.ts;
        const found = new Set();
        const name = ts.getNameOfDeclaration(declaration);
        if (!name || !ts.isIdentifier(name) || !ts.isClassLike(declaration.parent)) return found;
        const seen = new Set();
        const visit = (holder) => {
            if (seen.has(holder)) return;
            seen.add(holder);
            for (const clause of holder.heritageClauses ?? []) {
                for (const base of clause.types) {
                    const member = this.checker.getPropertyOfType(this.checker.getTypeAtLocation(base), name.text);
                    for (const each of member?.declarations ?? []) {
                        found.add(each);
                        if (ts.isClassLike(each.parent) || ts.isInterfaceDeclaration(each.parent)) visit(each.parent);
                    }
                }
            }
        };
        visit(declaration.parent);
        return found;
    }

    // The name a call or `new` names: `f(`, `a.b.f(`, `(f)(`, `f!(`; undefined for other callees.
    calleeName(call) {
        const ts = this.ts;
        let callee = call.expression;
        while (callee && (ts.isParenthesizedExpression(callee) || ts.isNonNullExpression(callee))) {
            callee = callee.expression;
        }
        if (callee && ts.isIdentifier(callee)) return callee;
        if (callee && ts.isPropertyAccessExpression(callee) && ts.isIdentifier(callee.name)) return callee.name;
        return undefined;
    }

    // Whether `inner` lies inside `outer` (same file).
    within(inner, outer) {
        return inner.getSourceFile() === outer.getSourceFile() && outer.pos <= inner.pos && inner.end <= outer.end;
    }
}
