package main

// Type-checks the standard library of the tree for one platform from its sources: a hand-rolled importer over the
// tree itself (the toolchain's GOROOT may hold other bytes), cgo off, so that packages take their pure Go files.

import (
	"errors"
	"fmt"
	"go/ast"
	"go/build"
	"go/parser"
	"go/token"
	"go/types"
	"io/fs"
	"os"
	"path/filepath"
	"sort"
	"strings"
)

type checker struct {
	tree  string
	// A module's tree: its import path (read from TREE/go.mod), and the folders that hold its imports GOPATH-style
	// (GOROOT/src for the standard library, Debian's /usr/share/gocode/src for the rest). Empty: TREE is GOROOT/src.
	module string
	roots  []string
	ctxt  build.Context
	fset  *token.FileSet
	sizes types.Sizes
	rec   *recorder
	// By canonical import path (vendor/golang.org/x/... for the vendored ones); nil while being checked.
	packages map[string]*types.Package
	failed   map[string]bool
	imports  map[string]map[string]bool // each package's imports, direct or not (dependsOn)
	// Counts for the summary line.
	checked, withErrors, tests, testsFailed int
}

func checkPlatform(tree, module string, roots []string, goos, goarch string, rec *recorder) string {
	ctxt := build.Default
	ctxt.GOOS, ctxt.GOARCH = goos, goarch
	ctxt.CgoEnabled = false
	// The register ABI is on by default only where Go 1.19 implements it (internal/buildcfg); elsewhere
	// internal/abi takes its generic file.
	ctxt.ToolTags = nil
	switch goarch {
	case "amd64", "arm64", "ppc64", "ppc64le", "riscv64":
		ctxt.ToolTags = []string{"goexperiment.regabiwrappers", "goexperiment.regabiargs"}
	}
	c := &checker{
		tree: tree, module: module, roots: roots, ctxt: ctxt, fset: token.NewFileSet(),
		sizes: types.SizesFor("gc", goarch), rec: rec,
		packages: map[string]*types.Package{}, failed: map[string]bool{},
		imports: map[string]map[string]bool{},
	}
	folders := c.standardFolders()
	for _, folder := range folders {
		if _, err := c.load(folder); err != nil && !isNoGo(err) {
			fmt.Fprintf(os.Stderr, "gotypes: %s/%s: %s: %v\n", goos, goarch, folder, err)
		}
	}
	for _, folder := range folders {
		c.checkTests(folder)
	}
	return fmt.Sprintf("%d packages checked (%d with errors, their facts dropped), %d test variants checked "+
		"(%d with errors, dropped)", c.checked, c.withErrors, c.tests, c.testsFailed)
}

// The folders of the standard library's packages: every folder with .go files but cmd/, testdata, builtin/ (a
// documentation stub of the predeclared names) and the folders the go command ignores.
func (c *checker) standardFolders() []string {
	var folders []string
	seen := map[string]bool{}
	filepath.WalkDir(c.tree, func(path string, entry fs.DirEntry, err error) error {
		if err != nil {
			return nil
		}
		rel := relative(c.tree, path)
		if entry.IsDir() {
			name := entry.Name()
			if path != c.tree && (strings.HasPrefix(name, ".") || strings.HasPrefix(name, "_") ||
				name == "testdata" || rel == "cmd" || rel == "builtin") {
				return filepath.SkipDir
			}
			return nil
		}
		folder := filepath.ToSlash(filepath.Dir(rel))
		if c.module != "" && (folder == "vendor" || strings.HasPrefix(folder, "vendor/")) {
			return nil
		}
		if strings.HasSuffix(path, ".go") && (folder != "." || c.module != "") && !seen[folder] {
			seen[folder] = true
			folders = append(folders, c.importPath(folder))
		}
		return nil
	})
	sort.Strings(folders)
	return folders
}

func isNoGo(err error) bool {
	var noGo *build.NoGoError
	return errors.As(err, &noGo)
}

// The import path of a folder of the tree: the folder itself in the standard library, else below the module's path.
func (c *checker) importPath(folder string) string {
	if c.module == "" {
		return folder
	}
	if folder == "." {
		return c.module
	}
	return c.module + "/" + folder
}

// The folder of a canonical import path, and whether it lies in the tree (its facts are recorded).
func (c *checker) dirOf(path string) (string, bool) {
	if c.module == "" {
		return filepath.Join(c.tree, path), true
	}
	if path == c.module {
		return c.tree, true
	}
	if strings.HasPrefix(path, c.module+"/") {
		return filepath.Join(c.tree, path[len(c.module)+1:]), true
	}
	for _, root := range c.roots {
		for _, dir := range []string{filepath.Join(root, path), filepath.Join(root, "vendor", path)} {
			if _, err := os.Stat(dir); err == nil {
				return dir, false
			}
		}
	}
	return filepath.Join(c.roots[0], path), false
}

// Import resolves an import of a standard library package: a folder of the tree, else of its vendor/ folder.
func (c *checker) Import(path string) (*types.Package, error) {
	if path == "unsafe" {
		return types.Unsafe, nil
	}
	return c.load(c.resolve(path))
}

// The canonical path of an import: vendor/golang.org/x/... for a package the tree vendors.
func (c *checker) resolve(path string) string {
	if c.module != "" {
		return path
	}
	if _, err := os.Stat(filepath.Join(c.tree, path)); err != nil {
		return "vendor/" + path
	}
	return path
}

func (c *checker) load(path string) (*types.Package, error) {
	if pkg, ok := c.packages[path]; ok {
		if pkg == nil {
			return nil, fmt.Errorf("import cycle through %s", path)
		}
		return pkg, nil
	}
	if c.failed[path] {
		return nil, fmt.Errorf("%s could not be read", path)
	}
	dir, inTree := c.dirOf(path)
	bp, err := c.ctxt.ImportDir(dir, 0)
	if err != nil {
		c.failed[path] = true
		return nil, err
	}
	c.packages[path] = nil
	files, err := c.parse(bp.Dir, bp.GoFiles)
	if err != nil {
		delete(c.packages, path)
		c.failed[path] = true
		return nil, err
	}
	info := newInfo()
	pkg, errs := c.typeCheck(path, files, info, c)
	// A package with errors still serves its importers (go/types checks on past them), but its facts are not
	// trusted.
	c.packages[path] = pkg
	if !inTree {
		return pkg, nil
	}
	c.checked++
	if len(errs) > 0 {
		c.withErrors++
		fmt.Fprintf(os.Stderr, "gotypes: %s/%s: %s: %d errors, the first: %v\n", c.ctxt.GOOS, c.ctxt.GOARCH, path,
			len(errs), errs[0])
		return pkg, nil
	}
	for _, file := range files {
		c.rec.file(c.fset, file, info)
	}
	return pkg, nil
}

// The package's test variant (its files and _test.go files of the same package) and its external tests, which
// import the variant; each is kept only when it type-checks.
func (c *checker) checkTests(path string) {
	pkg := c.packages[path]
	if pkg == nil {
		return
	}
	dir, _ := c.dirOf(path)
	bp, err := c.ctxt.ImportDir(dir, 0)
	if err != nil {
		return
	}
	var importer types.Importer = c
	if len(bp.TestGoFiles) > 0 {
		files, err := c.parse(bp.Dir, append(append([]string{}, bp.GoFiles...), bp.TestGoFiles...))
		if err != nil {
			return
		}
		info := newInfo()
		variant, errs := c.typeCheck(path, files, info, c)
		c.tests++
		if len(errs) > 0 {
			c.dropTests(path, errs)
		} else {
			for _, file := range files[len(bp.GoFiles):] {
				c.rec.file(c.fset, file, info)
			}
			importer = &testImporter{c, path, variant, map[string]*types.Package{}}
		}
	}
	if len(bp.XTestGoFiles) > 0 {
		files, err := c.parse(bp.Dir, bp.XTestGoFiles)
		if err != nil {
			return
		}
		info := newInfo()
		_, errs := c.typeCheck(path+"_test", files, info, importer)
		c.tests++
		if len(errs) > 0 {
			c.dropTests(path+"_test", errs)
			return
		}
		for _, file := range files {
			c.rec.file(c.fset, file, info)
		}
	}
}

func (c *checker) dropTests(path string, errs []error) {
	c.testsFailed++
	fmt.Fprintf(os.Stderr, "gotypes: %s/%s: tests of %s dropped, %d errors, the first: %v\n", c.ctxt.GOOS,
		c.ctxt.GOARCH, path, len(errs), errs[0])
}

// The imports of a package's external tests: the test variant for the package under test, and the packages that
// import it, directly or not, checked again against the variant, as the go command builds them for the test (else
// net/http_test would meet two http.Handler types). Their facts are those of their own check.
type testImporter struct {
	c       *checker
	path    string
	variant *types.Package
	again   map[string]*types.Package
}

func (t *testImporter) Import(path string) (*types.Package, error) {
	if path == "unsafe" {
		return types.Unsafe, nil
	}
	path = t.c.resolve(path)
	if path == t.path {
		return t.variant, nil
	}
	if !t.c.dependsOn(path, t.path) {
		return t.c.load(path)
	}
	if pkg, ok := t.again[path]; ok {
		if pkg == nil {
			return nil, fmt.Errorf("import cycle through %s", path)
		}
		return pkg, nil
	}
	t.again[path] = nil
	dir, _ := t.c.dirOf(path)
	bp, err := t.c.ctxt.ImportDir(dir, 0)
	if err != nil {
		return nil, err
	}
	files, err := t.c.parse(bp.Dir, bp.GoFiles)
	if err != nil {
		return nil, err
	}
	pkg, _ := t.c.typeCheck(path, files, &types.Info{}, t)
	t.again[path] = pkg
	return pkg, nil
}

// Whether the package at path imports target, directly or through others.
func (c *checker) dependsOn(path, target string) bool {
	if known, ok := c.imports[path]; ok {
		return known[target]
	}
	all := map[string]bool{}
	c.imports[path] = all
	if pkg := c.packages[path]; pkg != nil {
		for _, imported := range pkg.Imports() {
			all[imported.Path()] = true
			c.dependsOn(imported.Path(), target)
			for each := range c.imports[imported.Path()] {
				all[each] = true
			}
		}
	}
	return all[target]
}

func (c *checker) parse(dir string, names []string) ([]*ast.File, error) {
	files := make([]*ast.File, 0, len(names))
	for _, name := range names {
		file, err := parser.ParseFile(c.fset, filepath.Join(dir, name), nil, parser.SkipObjectResolution)
		if err != nil {
			return nil, err
		}
		files = append(files, file)
	}
	return files, nil
}

func (c *checker) typeCheck(path string, files []*ast.File, info *types.Info,
	importer types.Importer) (*types.Package, []error) {
	var errs []error
	conf := types.Config{Importer: importer, Sizes: c.sizes, Error: func(err error) { errs = append(errs, err) }}
	pkg, _ := conf.Check(path, c.fset, files, info)
	return pkg, errs
}

func newInfo() *types.Info {
	return &types.Info{Defs: map[*ast.Ident]types.Object{}, Uses: map[*ast.Ident]types.Object{}}
}
