package main

// The facts of checked files, gathered as sets of rows (a file checked on several platforms, or a package file
// seen again in its test variant, adds the same rows again) and written sorted.

import (
	"bufio"
	"fmt"
	"go/ast"
	"go/token"
	"go/types"
	"path/filepath"
	"sort"
	"strings"
)

type recorder struct {
	tree   string
	unique map[string]bool // names declared once in the tree: only their uses and bodies are written
	tables map[string]map[string]bool
}

var tableNames = []string{"checked", "funcs", "literals", "calls", "uses", "idents"}

func newRecorder(tree string, unique map[string]bool) *recorder {
	r := &recorder{tree: tree, unique: unique, tables: map[string]map[string]bool{}}
	for _, name := range tableNames {
		r.tables[name] = map[string]bool{}
	}
	return r
}

func (r *recorder) add(table string, fields ...any) {
	parts := make([]string, len(fields))
	for i, field := range fields {
		parts[i] = fmt.Sprint(field)
	}
	r.tables[table][strings.Join(parts, "\t")] = true
}

// place is an object's declaration as path:line:col, "" outside the tree (the predeclared names).
func (r *recorder) place(fset *token.FileSet, pos token.Pos) (path string, line int, at string) {
	if !pos.IsValid() {
		return "", 0, ""
	}
	p := fset.Position(pos)
	path = relative(r.tree, p.Filename)
	if path == "" {
		return "", 0, ""
	}
	return path, p.Line, fmt.Sprintf("%s:%d:%d", path, p.Line, p.Column)
}

func (r *recorder) file(fset *token.FileSet, file *ast.File, info *types.Info) {
	path := relative(r.tree, fset.Position(file.Pos()).Filename)
	r.add("checked", path)
	for _, d := range file.Decls {
		fd, ok := d.(*ast.FuncDecl)
		if !ok {
			continue
		}
		_, _, at := r.place(fset, fd.Name.Pos())
		lbrace, rbrace := 0, 0
		if fd.Body != nil {
			lbrace, rbrace = fset.Position(fd.Body.Lbrace).Line, fset.Position(fd.Body.Rbrace).Line
		}
		// path, name, its place, the line of `func`, the body's braces' lines (0 without a body).
		r.add("funcs", path, fd.Name.Name, at, fset.Position(fd.Pos()).Line, lbrace, rbrace)
		if r.unique[fd.Name.Name] {
			r.body(fset, at, fd, info)
		}
	}
	r.literals(fset, path, file)
	ast.Inspect(file, func(n ast.Node) bool {
		if call, ok := n.(*ast.CallExpr); ok {
			if fn, ok := info.Uses[callee(call)].(*types.Func); ok {
				if _, _, at := r.place(fset, fn.Pos()); at != "" {
					r.add("calls", path, at)
				}
			}
		}
		return true
	})
	// Uses by the function declaration that holds them; file-scope ones are of no function.
	var spans []*ast.FuncDecl
	for _, d := range file.Decls {
		if fd, ok := d.(*ast.FuncDecl); ok {
			spans = append(spans, fd)
		}
	}
	ast.Inspect(file, func(n ast.Node) bool {
		id, ok := n.(*ast.Ident)
		if !ok || !r.unique[id.Name] {
			return true
		}
		obj := info.Uses[id]
		switch obj.(type) {
		case *types.Func, *types.TypeName:
		default:
			return true
		}
		i := sort.Search(len(spans), func(i int) bool { return spans[i].End() > id.Pos() })
		if i == len(spans) || spans[i].Pos() > id.Pos() {
			return true
		}
		_, _, holder := r.place(fset, spans[i].Name.Pos())
		if _, _, at := r.place(fset, obj.Pos()); at != "" {
			r.add("uses", holder, at)
		}
		return true
	})
}

// The function literals' bodies, with the name each is assigned to or keyed by (f := func() {, var f = func() {,
// s.f = func() {, F: func() {), or none.
func (r *recorder) literals(fset *token.FileSet, path string, file *ast.File) {
	names := map[*ast.FuncLit]string{}
	name := func(lhs ast.Expr, rhs ast.Expr) {
		literal, ok := rhs.(*ast.FuncLit)
		if !ok {
			return
		}
		switch lhs := lhs.(type) {
		case *ast.Ident:
			names[literal] = lhs.Name
		case *ast.SelectorExpr:
			names[literal] = lhs.Sel.Name
		}
	}
	ast.Inspect(file, func(n ast.Node) bool {
		switch n := n.(type) {
		case *ast.AssignStmt:
			if len(n.Lhs) == len(n.Rhs) {
				for i := range n.Lhs {
					name(n.Lhs[i], n.Rhs[i])
				}
			}
		case *ast.ValueSpec:
			if len(n.Names) == len(n.Values) {
				for i := range n.Names {
					name(n.Names[i], n.Values[i])
				}
			}
		case *ast.KeyValueExpr:
			name(n.Key, n.Value)
		case *ast.FuncLit:
			// path, the name, the body's braces' lines.
			r.add("literals", path, names[n], fset.Position(n.Body.Lbrace).Line, fset.Position(n.Body.Rbrace).Line)
		}
		return true
	})
}

// The identifier a call names: f of f(x), pkg.F(x), x.M(x), (f)(x) and f[T](x); nil for other callees.
func callee(call *ast.CallExpr) *ast.Ident {
	fun := call.Fun
	for {
		switch e := fun.(type) {
		case *ast.ParenExpr:
			fun = e.X
		case *ast.IndexExpr:
			fun = e.X
		case *ast.IndexListExpr:
			fun = e.X
		case *ast.Ident:
			return e
		case *ast.SelectorExpr:
			return e.Sel
		default:
			return nil
		}
	}
}

// What each identifier of a function declaration (receiver, signature and body, its name aside) resolves to.
func (r *recorder) body(fset *token.FileSet, at string, fd *ast.FuncDecl, info *types.Info) {
	called := map[*ast.Ident]bool{}
	var idents []*ast.Ident
	visit := func(n ast.Node) bool {
		switch n := n.(type) {
		case *ast.CallExpr:
			if id := callee(n); id != nil {
				called[id] = true
			}
		case *ast.Ident:
			idents = append(idents, n)
		}
		return true
	}
	if fd.Recv != nil {
		ast.Inspect(fd.Recv, visit)
	}
	ast.Inspect(fd.Type, visit)
	if fd.Body != nil {
		ast.Inspect(fd.Body, visit)
	}
	for _, id := range idents {
		obj := info.Uses[id]
		if obj == nil {
			obj = info.Defs[id]
		}
		if obj == nil {
			continue
		}
		class, kind := classify(obj)
		path, line, _ := r.place(fset, obj.Pos())
		// the function's place, the name, what it is, its kind, where its object is declared, whether it is called.
		r.add("idents", at, id.Name, class, kind, path, line, called[id])
	}
}

// classify tells what a name resolves to: local (a parameter, result, receiver, a variable, constant or type of
// the body, a label), builtin (the universe), member (a field or a method), package (a package-level object) or
// import (a package name); and the object's kind.
func classify(obj types.Object) (class, kind string) {
	switch o := obj.(type) {
	case *types.PkgName:
		return "import", "package"
	case *types.Label:
		return "local", "label"
	case *types.Func:
		kind = "func"
		if sig, ok := o.Type().(*types.Signature); ok && sig.Recv() != nil {
			kind = "method"
		}
	case *types.Var:
		kind = "var"
		if o.IsField() {
			kind = "field"
		}
	case *types.Const:
		kind = "const"
	case *types.TypeName:
		kind = "type"
	case *types.Builtin:
		kind = "func"
	case *types.Nil:
		kind = "nil"
	}
	switch {
	case obj.Pkg() == nil || obj.Parent() == types.Universe:
		return "builtin", kind
	case kind == "field" || kind == "method":
		return "member", kind
	case obj.Parent() == obj.Pkg().Scope():
		return "package", kind
	}
	return "local", kind
}

func (r *recorder) write(dir string) error {
	for _, name := range tableNames {
		rows := make([]string, 0, len(r.tables[name]))
		for row := range r.tables[name] {
			rows = append(rows, row)
		}
		sort.Strings(rows)
		err := writeTable(filepath.Join(dir, name+".tsv"), func(w *bufio.Writer) {
			for _, row := range rows {
				w.WriteString(row)
				w.WriteByte('\n')
			}
		})
		if err != nil {
			return err
		}
	}
	return nil
}
