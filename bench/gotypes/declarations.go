package main

// The package-level declarations of every .go file of the tree, by go/parser alone: the files the type checker
// never sees (cmd/, testdata, other platforms) declare names too, and a name is asked of prask only when the
// whole tree declares it once.

import (
	"bufio"
	"fmt"
	"go/ast"
	"go/parser"
	"go/token"
	"io/fs"
	"os"
	"path/filepath"
	"sort"
	"strings"
)

type declaration struct {
	name string
	// The logical object: folder (with _test for an external test package), receiver type and name. The
	// platforms' variants of one function (os.startProcess in exec_posix.go and exec_plan9.go) share it.
	key       string
	kind      string // func, method, type, var or const
	path      string
	line, col int
}

func readDeclarations(tree string) ([]declaration, error) {
	var decls []declaration
	fset := token.NewFileSet()
	err := filepath.WalkDir(tree, func(path string, entry fs.DirEntry, err error) error {
		if err != nil {
			return err
		}
		if entry.IsDir() {
			if path != tree && strings.HasPrefix(entry.Name(), ".") {
				return filepath.SkipDir
			}
			return nil
		}
		if !strings.HasSuffix(path, ".go") || !entry.Type().IsRegular() {
			return nil
		}
		// A file that does not parse (testdata holds some on purpose) gives what the parser recovered.
		file, _ := parser.ParseFile(fset, path, nil, parser.SkipObjectResolution)
		if file == nil {
			return nil
		}
		rel := relative(tree, path)
		folder := filepath.ToSlash(filepath.Dir(rel))
		if strings.HasSuffix(file.Name.Name, "_test") {
			folder += "_test"
		}
		add := func(name *ast.Ident, kind, receiver string) {
			if name.Name == "_" || name.Name == "init" && kind == "func" {
				return
			}
			at := fset.Position(name.Pos())
			key := folder + ":" + name.Name
			if receiver != "" {
				key = folder + ":" + receiver + "." + name.Name
			}
			decls = append(decls, declaration{name.Name, key, kind, rel, at.Line, at.Column})
		}
		for _, d := range file.Decls {
			switch d := d.(type) {
			case *ast.FuncDecl:
				if d.Recv == nil {
					add(d.Name, "func", "")
				} else {
					add(d.Name, "method", receiverName(d.Recv))
				}
			case *ast.GenDecl:
				for _, spec := range d.Specs {
					switch spec := spec.(type) {
					case *ast.TypeSpec:
						add(spec.Name, "type", "")
					case *ast.ValueSpec:
						kind := "var"
						if d.Tok == token.CONST {
							kind = "const"
						}
						for _, name := range spec.Names {
							add(name, kind, "")
						}
					}
				}
			}
		}
		return nil
	})
	return decls, err
}

// The receiver's base type name: T of `(t *T)`, `(T)` and `(l *List[T])`.
func receiverName(recv *ast.FieldList) string {
	if len(recv.List) == 0 {
		return ""
	}
	expr := recv.List[0].Type
	for {
		switch e := expr.(type) {
		case *ast.StarExpr:
			expr = e.X
		case *ast.ParenExpr:
			expr = e.X
		case *ast.IndexExpr:
			expr = e.X
		case *ast.IndexListExpr:
			expr = e.X
		case *ast.Ident:
			return e.Name
		default:
			return ""
		}
	}
}

// Names that the tree declares at package level as one object only (its platform variants count as one).
func uniqueNames(decls []declaration) map[string]bool {
	keys := map[string]map[string]bool{}
	for _, d := range decls {
		if keys[d.name] == nil {
			keys[d.name] = map[string]bool{}
		}
		keys[d.name][d.key] = true
	}
	unique := map[string]bool{}
	for name, of := range keys {
		if len(of) == 1 {
			unique[name] = true
		}
	}
	return unique
}

func writeDeclarations(path string, decls []declaration, unique map[string]bool) error {
	sort.Slice(decls, func(i, j int) bool {
		a, b := decls[i], decls[j]
		if a.path != b.path {
			return a.path < b.path
		}
		return a.line < b.line || a.line == b.line && a.col < b.col
	})
	return writeTable(path, func(w *bufio.Writer) {
		for _, d := range decls {
			once := 0
			if unique[d.name] {
				once = 1
			}
			fmt.Fprintf(w, "%s\t%s\t%s\t%s\t%d\t%d\t%d\n", d.name, d.key, d.kind, d.path, d.line, d.col, once)
		}
	})
}

func writeTable(path string, rows func(*bufio.Writer)) error {
	file, err := os.Create(path)
	if err != nil {
		return err
	}
	w := bufio.NewWriter(file)
	rows(w)
	if err := w.Flush(); err != nil {
		file.Close()
		return err
	}
	return file.Close()
}

func relative(tree, path string) string {
	rel, err := filepath.Rel(tree, path)
	if err != nil || strings.HasPrefix(rel, "..") {
		return ""
	}
	return filepath.ToSlash(rel)
}
