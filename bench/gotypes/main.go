// Command gotypes writes what Go's own type checker knows about the standard library of a Go source tree (a copy of
// GOROOT/src) as tab-separated tables, for bench/gotypes_score.py to judge `prask SYMBOL` reports by:
//
//	gotypes [-platforms linux/amd64,...] [-path GOROOT/src:GOPATH/src] TREE OUT
//
// Every .go file of TREE is parsed for its package-level declarations (decls.tsv); the standard library's packages
// (not cmd/, testdata or builtin/), or with -path the packages of the module TREE/go.mod names, its imports found
// GOPATH-style in -path's folders, are type-checked from source, once per platform, each with its _test.go files as
// the package's test variant and its external tests where those type-check. Of the checked files it writes the
// functions' spans (funcs.tsv), which functions each file calls (calls.tsv), where names declared once in the tree
// are used (uses.tsv), and what each identifier of such a function resolves to (idents.tsv). Objects are named by
// their declaration's place, path:line:col, so the facts of several platforms and of test variants merge.
package main

import (
	"flag"
	"fmt"
	"os"
	"path/filepath"
	"strings"
)

func main() {
	platforms := flag.String("platforms", "linux/amd64", "GOOS/GOARCH pairs to type-check, comma-separated")
	path := flag.String("path", "", "where a module's imports lie, GOPATH-style, colon-separated (GOROOT/src first); "+
		"empty: TREE is the standard library")
	flag.Usage = func() {
		fmt.Fprintln(os.Stderr, "usage: gotypes [-platforms linux/amd64,...] [-path GOROOT/src:GOPATH/src] TREE OUT")
		flag.PrintDefaults()
	}
	flag.Parse()
	if flag.NArg() != 2 {
		flag.Usage()
		os.Exit(2)
	}
	tree, err := filepath.Abs(flag.Arg(0))
	if err != nil {
		fail(err)
	}
	out := flag.Arg(1)

	decls, err := readDeclarations(tree)
	if err != nil {
		fail(err)
	}
	module, roots := "", []string(nil)
	if *path != "" {
		roots = strings.Split(*path, ":")
		if module, err = modulePath(tree); err != nil {
			fail(err)
		}
	}
	rec := newRecorder(tree, uniqueNames(decls))
	for _, pair := range strings.Split(*platforms, ",") {
		goos, goarch, ok := strings.Cut(pair, "/")
		if !ok {
			fail(fmt.Errorf("platform %q is no GOOS/GOARCH pair", pair))
		}
		summary := checkPlatform(tree, module, roots, goos, goarch, rec)
		fmt.Fprintf(os.Stderr, "gotypes: %s/%s: %s\n", goos, goarch, summary)
	}
	// Written beside OUT and renamed, so that a run cut short leaves no half of a cache.
	staging := out + ".partial"
	if err := os.RemoveAll(staging); err != nil {
		fail(err)
	}
	if err := os.MkdirAll(staging, 0o755); err != nil {
		fail(err)
	}
	if err := writeDeclarations(filepath.Join(staging, "decls.tsv"), decls, rec.unique); err != nil {
		fail(err)
	}
	if err := rec.write(staging); err != nil {
		fail(err)
	}
	if err := os.RemoveAll(out); err != nil {
		fail(err)
	}
	if err := os.Rename(staging, out); err != nil {
		fail(err)
	}
}

// The module path TREE/go.mod names.
func modulePath(tree string) (string, error) {
	text, err := os.ReadFile(filepath.Join(tree, "go.mod"))
	if err != nil {
		return "", err
	}
	for _, line := range strings.Split(string(text), "\n") {
		if line = strings.TrimSpace(line); strings.HasPrefix(line, "module ") {
			return strings.Trim(strings.TrimSpace(line[len("module "):]), "\"`"), nil
		}
	}
	return "", fmt.Errorf("%s/go.mod names no module", tree)
}

func fail(err error) {
	fmt.Fprintln(os.Stderr, "gotypes:", err)
	os.Exit(1)
}
