#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/impact_tree.h"

namespace prask {
namespace {

using test::ImpactTree;

// Who can call a unit: a ripple row is a file whose call can reach the unit it
// names, not a call of a namesake that the file sees instead. Each tree holds
// the seed, the units that use it, callers that reach them and files that call
// another function of the same name.
struct ReachCase {
    std::string_view label;
    std::string_view symbol;
    ImpactTree tree;
    std::vector<std::string> ripple;
};

void expectRipple(const std::vector<ReachCase>& cases) {
    for (const ReachCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.tree.ripple(c.symbol), c.ripple);
    }
}

// A C `static` function is its file's alone: another file calls its own
// function of the name, declared or not, unless it includes the defining file.
// A function without `static` may be called from anywhere.
TEST(Reach, CStaticUnitsReachOnlyTheirFileAndItsIncluders) {
    std::vector<ReachCase> cases;
    cases.push_back(
        {"static do_test of each test",
         "xpthread_join",
         ImpactTree()
             .add("nptl/join-all.c", "int\nmain (void)\n{\n  join_all ();\n  return 0;\n}\n")
             .add("nptl/skeleton.c", "int\nmain (int argc, char **argv)\n{\n  return do_test ();\n}\n")
             .add("nptl/tst-join-static.c", "#define STATIC 1\n#include \"tst-join.c\"\n"
                                            "int\nrun (void)\n{\n  return do_test ();\n}\n")
             .add("nptl/tst-join.c",
                  "static int\ndo_test (void)\n{\n  xpthread_join (1);\n  return 0;\n}\n\n"
                  "void\njoin_all (void)\n{\n  xpthread_join (2);\n}\n")
             .add("nptl/tst-mutexpp1.c",
                  "static int do_test (void);\n#define TEST_FUNCTION do_test ()\n"
                  "int\nmain (void)\n{\n  return do_test ();\n}\n")
             .add("support/xpthread_join.c", "void *\nxpthread_join (int thr)\n{\n  return 0;\n}\n"),
         // The includer is known to reach do_test; join-all.c only may reach join_all.
         {"nptl/tst-join-static.c via do_test", "nptl/join-all.c via join_all"}});
    // A class's static member is no file's own: `Pool::grow` is called from anywhere.
    cases.push_back({"a C++ static member",
                     "clamp_size",
                     ImpactTree()
                         .add("pool.h", "static inline int clamp_size(int n) {\n  return n;\n}\n\n"
                                        "struct Pool {\n  static int grow(int n) {\n"
                                        "    return clamp_size(n);\n  }\n};\n")
                         .add("use.h", "#include \"pool.h\"\ninline int more() {\n  return Pool::grow(3);\n}\n"),
                     {"use.h via grow"}});
    expectRipple(cases);
}

// Go: a function of another package is called as `pkg.Name`, `pkg` being the
// name the calling file imports the defining folder as; a bare `Name` there is
// that package's own, `other.Name` another import's. An unexported name never
// leaves its folder. A method is called on a value: a file that neither lies
// in the defining folder nor imports it calls another type's method.
TEST(Reach, GoCallersNameThePackageTheyImport) {
    std::vector<ReachCase> cases;
    cases.push_back(
        {"functions of package syscall",
         "StringToUTF16Ptr",
         ImpactTree()
             .add("cmd/go/exec.go", "package work\n\nimport (\n\t\"os\"\n\tsys \"syscall\"\n)\n\n"
                                    "func link() {\n\tos.Readlink(\"a\")\n\tsys.Readlink(\"b\", nil)\n}\n")
             .add("crypto/x509/root.go",
                  "package x509\n\nimport \"os\"\n\nfunc load(dir string) {\n\tos.Readlink(dir)\n}\n")
             .add("os/executable.go", "package os\n\nfunc executable() (string, error) {\n"
                                      "\tutf16Path(\"x\")\n\treturn Readlink(\"/proc/self/exe\")\n}\n")
             .add("os/file.go", "package os\n\nimport \"syscall\"\n\nfunc Readlink(name string) (string, error) {\n"
                                "\tn, err := syscall.Readlink(name, nil)\n\t_ = n\n\treturn \"\", err\n}\n")
             .add("syscall/exec.go", "package syscall\n\nfunc start(p string) {\n\tutf16Path(p)\n}\n")
             .add("syscall/syscall.go",
                  "package syscall\n\nfunc StringToUTF16Ptr(s string) *uint16 {\n\treturn nil\n}\n\n"
                  "func Readlink(path string, buf []byte) (n int, err error) {\n"
                  "\tp := StringToUTF16Ptr(path)\n\t_ = p\n\treturn 0, nil\n}\n\n"
                  "func utf16Path(p string) *uint16 {\n\treturn StringToUTF16Ptr(p)\n}\n"),
         {"cmd/go/exec.go via Readlink", "os/file.go via Readlink", "syscall/exec.go via utf16Path"}});
    cases.push_back({"a method of encoding/xml's Decoder",
                     "EndElement",
                     ImpactTree()
                         .add("archive/zip/zip_test.go", "package zip\n\nimport \"testing\"\n\n"
                                                         "func TestZip(t *testing.T) {\n\tt.Skip(\"slow\")\n}\n")
                         .add("encoding/xml/marshal.go",
                              "package xml\n\nfunc (p *printer) drop(d *Decoder) {\n\td.Skip()\n}\n")
                         .add("encoding/xml/read.go", "package xml\n\nfunc (d *Decoder) Skip() error {\n"
                                                      "\tvar e EndElement\n\t_ = e\n\treturn nil\n}\n")
                         .add("encoding/xml/xml.go", "package xml\n\ntype EndElement struct {\n\tName string\n}\n")
                         .add("feed/feed.go", "package feed\n\nimport \"encoding/xml\"\n\n"
                                              "func skipAll(d *xml.Decoder) {\n\td.Skip()\n}\n"),
                     {"encoding/xml/marshal.go via Skip", "feed/feed.go via Skip"}});
    // Import paths are the module's, whatever folder the run starts in, and a
    // nested module has its own; a namesake's package is another import.
    cases.push_back(
        {"modules below the run's folder",
         "ApplyDiscount",
         ImpactTree()
             .add("go/api/handler.go", "package api\n\nimport \"example.com/shop/cart\"\n\n"
                                       "func Handle(n int) int {\n\treturn cart.ApplyDiscount(n)\n}\n")
             .add("go/cart/cart.go", "package cart\n\nfunc ApplyDiscount(n int) int {\n\treturn n\n}\n")
             .add("go/go.mod", "module example.com/shop\n\ngo 1.21\n")
             .add("go/main.go", "package main\n\nimport \"example.com/shop/api\"\n\n"
                                "func main() {\n\tapi.Handle(1)\n}\n")
             .add("go/plugins/go.mod", "module example.com/plugins\n")
             .add("go/plugins/price/price.go", "package price\n\nfunc ApplyDiscount(n int) int {\n\treturn n\n}\n")
             .add("go/plugins/use.go", "package plugins\n\nimport \"example.com/shop/api\"\n\n"
                                       "func run() int {\n\treturn api.Handle(2)\n}\n")
             .add("go/web/web.go", "package web\n\nimport \"example.com/plugins/price\"\n\n"
                                   "func serve() int {\n\treturn price.Handle(3)\n}\n"),
         {"go/main.go via Handle", "go/plugins/use.go via Handle"}});
    expectRipple(cases);
}

// Go: a value made by a call has the type of its maker's first result, the
// maker found in the caller's package or through the import that qualifies
// it; a method called on it is that type's, or that of a type the result's
// struct embeds. A maker of another type makes a value whose method of the
// name is another.
TEST(Reach, GoValuesTypedByTheirMakers) {
    std::vector<ReachCase> cases;
    cases.push_back(
        {"makers of the package and of an import",
         "helperProbe",
         ImpactTree()
             .add("chain.go", "package m\n\nfunc chained() int {\n\treturn NewConfig().Marshal()\n}\n")
             .add("config.go", "package m\n\ntype Config struct{ n int }\n\n"
                               "func NewConfig() *Config { return &Config{} }\n\n"
                               "func NewWriter(n int) (w *Writer, err error) { return nil, nil }\n\n"
                               "func helperProbe() int { return 1 }\n\n"
                               "func (c *Config) Marshal() int {\n\treturn helperProbe() + c.n\n}\n")
             .add("ctor_test.go", "package m\n\nfunc useCtor() int {\n\tcfg := NewConfig()\n\treturn cfg.Marshal()\n}\n")
             .add("go.mod", "module example.com/m\n\ngo 1.21\n")
             .add("store.go", "package m\n\n// A Store has its Config's methods.\ntype Store struct {\n\tConfig\n"
                              "\tname string\n}\n\nfunc NewStore() *Store { return &Store{} }\n\n"
                              "func viaStore() int {\n\ts := NewStore()\n\treturn s.Marshal()\n}\n")
             .add("sub/other.go", "package sub\n\nimport x \"example.com/m\"\n\n"
                                  "func other() int {\n\ts := x.NewConfig()\n\treturn s.Marshal()\n}\n")
             .add("typed.go", "package m\n\nfunc typed() int {\n\tvar c *Config = NewConfig()\n\treturn c.Marshal()\n}\n")
             .add("var.go", "package m\n\nfunc viaVar() int {\n\tvar d = NewConfig()\n\treturn d.Marshal()\n}\n")
             .add("writer.go", "package m\n\ntype Writer struct{}\n\nfunc (w *Writer) Marshal() int { return 0 }\n\n"
                               "func write() int {\n\tw, err := NewWriter(1)\n\t_ = err\n\treturn w.Marshal()\n}\n"),
         {"chain.go via Marshal", "ctor_test.go via Marshal", "store.go via Marshal", "sub/other.go via Marshal",
          "typed.go via Marshal", "var.go via Marshal"}});
    expectRipple(cases);
}

// Go: a value is typed by more than a function's result: a type assertion
// (`c, ok := v.(*Config)`, in an `if` too), a function literal's parameter, a
// method's result where the methods of that name in the caller's package (its
// own file first) or in the method's package return it (`new(Package).Printer()`
// too), a variable of the package, a range clause's element (`for _, c :=
// range all`, `var all = []*Config{}`). Whatever file declares a method of the
// name, a typed call reaches the type's; a value of another type with a method
// of the name does not.
TEST(Reach, GoValuesTypedByAssertionsMethodsAndVariables) {
    std::vector<ReachCase> cases;
    cases.push_back(
        {"typed values",
         "helperProbe",
         ImpactTree()
             .add("assert.go", "package m\n\nfunc viaAssert(v any) int {\n\tc := v.(*Config)\n"
                               "\treturn c.Marshal()\n}\n\nfunc viaAssertedCall() int {\n"
                               "\tc := Any(nil).(*Config)\n\treturn c.Marshal()\n}\n")
             .add("doc/comment.go", "package doc\n\nimport \"example.com/m\"\n\nvar _ = m.Version\n\n"
                                    "func toText() int {\n\treturn new(Package).Printer().Marshal()\n}\n")
             .add("doc/doc.go", "package doc\n\nimport \"example.com/m\"\n\ntype Package struct{}\n\n"
                                "func (p *Package) Printer() *m.Config { return nil }\n")
             .add("doc/synopsis.go", "package doc\n\nimport \"example.com/m\"\n\nvar _ = m.Version\n\n"
                                     "func synopsis(p *Package) int {\n\tpr := p.Printer()\n"
                                     "\treturn pr.Marshal()\n}\n")
             .add("config.go", "package m\n\ntype Config struct{ n int }\n\n"
                               "func helperProbe() int { return 1 }\n\n"
                               "func (c *Config) Marshal() int {\n\treturn helperProbe() + c.n\n}\n\n"
                               "type Store struct{}\n\nfunc (s *Store) Current() *Config { return nil }\n\n"
                               "func Any(v any) any { return v }\n")
             .add("global.go", "package m\n\nvar defaultConfig = Config{}\n\nvar plain = Writer{}\n\n"
                               "func viaPlain() int {\n\treturn plain.Marshal()\n}\n")
             .add("global_use.go", "package m\n\nfunc viaGlobal() int {\n\treturn defaultConfig.Marshal()\n}\n")
             .add("go.mod", "module example.com/m\n\ngo 1.21\n")
             .add("if.go", "package m\n\nfunc viaIf(v any) int {\n\tif c, ok := v.(*Config); ok {\n"
                           "\t\treturn c.Marshal()\n\t}\n\treturn 0\n}\n")
             .add("literal.go", "package m\n\nfunc viaLiteral() int {\n\tf := func(c *Config) int {\n"
                                "\t\treturn c.Marshal()\n\t}\n\treturn f(nil)\n}\n")
             .add("method.go", "package m\n\nfunc viaMethod(s *Store) int {\n\tc := s.Current()\n"
                               "\treturn c.Marshal()\n}\n")
             .add("range.go", "package m\n\nvar all = []*Config{}\n\nfunc viaRange() int {\n\tn := 0\n"
                              "\tfor _, c := range all {\n\t\tn += c.Marshal()\n\t}\n\treturn n\n}\n")
             .add("range_other.go", "package m\n\nvar _ Config\n\nfunc viaWriters() int {\n\tn := 0\n"
                                    "\tfor _, w := range []*Writer{nil} {\n\t\tn += w.Marshal()\n\t}\n"
                                    "\treturn n\n}\n")
             .add("sub/holder.go", "package sub\n\nimport x \"example.com/m\"\n\ntype Holder struct{}\n\n"
                                   "func (h *Holder) Conf() *x.Config { return nil }\n\n"
                                   "func viaHolder(h *Holder) int {\n\treturn h.Conf().Marshal()\n}\n")
             .add("writer.go", "package m\n\ntype Writer struct{}\n\nfunc (w *Writer) Marshal() int { return 0 }\n\n"
                               "func write(w *Writer, c *Config) int {\n\treturn w.Marshal() + c.Marshal()\n}\n"),
         {"assert.go via Marshal", "doc/comment.go via Marshal", "doc/synopsis.go via Marshal",
          "global_use.go via Marshal", "if.go via Marshal", "literal.go via Marshal",
          "method.go via Marshal", "range.go via Marshal", "sub/holder.go via Marshal", "writer.go via Marshal"}});
    // A bare call is the package's function, whatever methods of the name the file defines.
    cases.push_back(
        {"a method of the name",
         "readAll",
         ImpactTree()
             .add("ioutil.go", "package afero\n\nfunc readAll(fs Fs) []byte { return nil }\n\n"
                               "func ReadFile(fs Fs, name string) []byte {\n\treturn readAll(fs)\n}\n")
             .add("readonlyfs.go", "package afero\n\ntype ReadOnlyFs struct{ source Fs }\n\n"
                                   "func (r *ReadOnlyFs) ReadFile(name string) []byte {\n"
                                   "\treturn ReadFile(r.source, name)\n}\n"),
         {"readonlyfs.go via ReadFile"}});
    // A method of the name in another package's type, through an embedded field.
    cases.push_back(
        {"an embedded field's type",
         "mapOpenError",
         ImpactTree()
             .add("net/http/fs.go", "package http\n\nfunc mapOpenError(err error) error { return err }\n\n"
                                    "type Dir string\n\nfunc (d Dir) Open(name string) error {\n"
                                    "\treturn mapOpenError(nil)\n}\n\n"
                                    "type FileSystem interface {\n\tOpen(name string) error\n}\n")
             .add("net/http/example_test.go", "package http_test\n\nimport \"net/http\"\n\n"
                                              "var root = http.Dir(\".\")\n\n"
                                              "type hiding struct {\n\thttp.FileSystem\n}\n\n"
                                              "func (h hiding) Read() error {\n"
                                              "\treturn h.FileSystem.Open(\"x\")\n}\n"),
         {}});
    expectRipple(cases);
}

// Go: a method of a struct is promoted to every struct that embeds it, in
// its own package (`Image` embeds `baseLink`, which embeds `BaseNode`) and in
// another whose struct embeds it through an import (`Delimiter` of the
// caller's package, `FootnoteList` of a third package that the caller
// imports under a name of its own, in a file of that package apart from the
// one that calls, or made by a maker of that package). A struct of another package that embeds nothing of the
// method's package has a method of the name of its own.
TEST(Reach, GoMethodsPromotedThroughEmbeddedStructs) {
    std::vector<ReachCase> cases;
    cases.push_back(
        {"embedded across packages",
         "setParent",
         ImpactTree()
             .add("go.mod", "module example.com/md\n\ngo 1.21\n")
             .add("ast/ast.go", "package ast\n\ntype BaseNode struct{ parent *BaseNode }\n\n"
                                "func setParent(n *BaseNode) { n.parent = nil }\n\n"
                                "func (n *BaseNode) AppendChild(c *BaseNode) {\n\tsetParent(c)\n}\n")
             .add("ast/inline.go", "package ast\n\ntype BaseInline struct {\n\tBaseNode\n}\n\n"
                                   "type baseLink struct {\n\tBaseInline\n}\n\n"
                                   "type Image struct {\n\tbaseLink\n}\n\n"
                                   "func NewImage() *Image {\n\tc := &Image{}\n\tc.AppendChild(nil)\n"
                                   "\treturn c\n}\n")
             .add("ext/ast/list.go", "package ast\n\nimport (\n\tgast \"example.com/md/ast\"\n)\n\n"
                                     "type FootnoteList struct {\n\tgast.BaseInline\n}\n\n"
                                     "func NewFootnoteList() *FootnoteList { return &FootnoteList{} }\n")
             .add("ext/ast/other.go", "package ast\n\ntype Table struct{}\n\n"
                                      "func (t *Table) AppendChild(c any) {}\n")
             .add("ext/footnote.go", "package ext\n\nimport (\n\tgast \"example.com/md/ast\"\n"
                                     "\t\"example.com/md/ext/ast\"\n)\n\n"
                                     "func transform(n gast.Node) {\n\tvar list *ast.FootnoteList\n"
                                     "\tlist.AppendChild(nil)\n}\n")
             .add("ext/maker.go", "package ext\n\nimport \"example.com/md/ext/ast\"\n\n"
                                  "func made() {\n\tlist := ast.NewFootnoteList()\n\tlist.AppendChild(nil)\n}\n")
             .add("ext/table.go", "package ext\n\nimport \"example.com/md/ext/ast\"\n\n"
                                  "func build() {\n\tvar t *ast.Table\n\tt.AppendChild(nil)\n}\n")
             .add("parser/delimiter.go", "package parser\n\nimport \"example.com/md/ast\"\n\n"
                                         "type Delimiter struct {\n\tast.BaseInline\n\tLength int\n}\n")
             .add("parser/process.go", "package parser\n\nfunc process() {\n\tvar opener *Delimiter\n"
                                       "\topener.AppendChild(nil)\n}\n"),
         {"ast/inline.go via AppendChild", "ext/footnote.go via AppendChild", "ext/maker.go via AppendChild",
          "parser/process.go via AppendChild"}});
    expectRipple(cases);
}

// Go: a variable of a `var (` block has the type its maker returns, and a
// call on it reaches the type's method even in a file that defines a
// function of the same name without a receiver (the package's wrappers
// over its standard value); a bare call there is that function's own.
TEST(Reach, GoBlockVariablesAndWrappersOfTheirMethods) {
    std::vector<ReachCase> cases;
    cases.push_back(
        {"a standard value's wrappers",
         "newEntry",
         ImpactTree()
             .add("go.mod", "module example.com/log\n\ngo 1.21\n")
             .add("logger.go", "package log\n\ntype Logger struct{}\n\ntype Entry struct{}\n\n"
                               "func New() *Logger { return &Logger{} }\n\n"
                               "func newEntry(l *Logger) *Entry { return &Entry{} }\n\n"
                               "func (l *Logger) WithField(k string) *Entry {\n\treturn newEntry(l)\n}\n")
             .add("exported.go", "package log\n\nvar (\n\t// the standard logger\n\tstd = New()\n)\n\n"
                                 "func WithField(k string) *Entry {\n\treturn std.WithField(k)\n}\n")
             .add("bare.go", "package log\n\nfunc WithField(k string) *Entry { return nil }\n\n"
                             "func use() *Entry {\n\treturn WithField(\"x\")\n}\n"),
         {"exported.go via WithField"}});
    expectRipple(cases);
}

// Go: a method called on a field (`p.data.Caps.Decode(`) is the method of
// the field's type, as the struct that declares the field writes it: in
// another file of the caller's package, with that file's imports; in the
// package of a parameter's type (`req *packp.Request`); in a package the
// caller imports, after an index (`keys[0].Caps.`). A field of the name
// whose type is another package's calls that one's method. Where the file
// declares the struct of the value's type, its field of the name is the one
// (`p.s.scan()` of `func (p *Parser)`, beside `s string` of another struct
// and the file's own method `scan`).
TEST(Reach, GoMethodsCalledOnFields) {
    std::vector<ReachCase> cases;
    cases.push_back(
        {"fields of structs in other files and packages",
         "Capability",
         ImpactTree()
             .add("go.mod", "module example.com/m\n\ngo 1.21\n")
             .add("capability/list.go", "package capability\n\ntype Capability string\n\n"
                                        "type List struct{ m map[Capability]bool }\n\n"
                                        "func (l *List) Decode(raw []byte) error {\n\tvar c Capability\n"
                                        "\tl.m[c] = true\n\treturn nil\n}\n")
             .add("codec/list.go", "package codec\n\ntype List struct{}\n\n"
                                   "func (l *List) Decode(raw []byte) error { return nil }\n")
             .add("packp/advrefs.go", "package packp\n\nimport \"example.com/m/capability\"\n\n"
                                      "type AdvRefs struct {\n\tHead string\n\tCaps *capability.List\n}\n")
             .add("packp/decode.go", "package packp\n\ntype decoder struct {\n\tdata *AdvRefs\n\tline []byte\n}\n\n"
                                     "func (p *decoder) caps() error {\n\treturn p.data.Caps.Decode(p.line)\n}\n")
             .add("http/receive.go", "package http\n\nimport \"example.com/m/packp\"\n\n"
                                     "func receive(req *packp.AdvRefs) error {\n\treturn req.Caps.Decode(nil)\n}\n")
             .add("client/keys.go", "package client\n\nimport \"example.com/m/packp\"\n\n"
                                    "func first(all []*packp.AdvRefs) error {\n\treturn all[0].Caps.Decode(nil)\n}\n")
             .add("server/conn.go", "package server\n\nimport \"example.com/m/codec\"\n\n"
                                    "type conn struct {\n\tCaps *codec.List\n}\n\n"
                                    "func (c *conn) read() error {\n\treturn c.Caps.Decode(nil)\n}\n"),
         {"packp/decode.go via Decode", "http/receive.go via Decode", "client/keys.go via Decode"}});
    cases.push_back(
        {"the field of the receiver's struct",
         "tokenize",
         ImpactTree()
             .add("scanner.go", "package revision\n\ntype scanner struct{ r []byte }\n\n"
                                "func tokenize(r []byte) int { return len(r) }\n\n"
                                "func (s *scanner) scan() int {\n\treturn tokenize(s.r)\n}\n")
             .add("parser.go", "package revision\n\ntype ErrInvalid struct {\n\ts string\n}\n\n"
                               "type Parser struct {\n\ts *scanner\n}\n\n"
                               "func (p *Parser) scan() int {\n\treturn p.s.scan()\n}\n")
             .add("other.go", "package revision\n\ntype holder struct {\n\ts string\n}\n\n"
                              "type lexer struct{}\n\nfunc (l *lexer) scan() int { return 0 }\n\n"
                              "type wrap struct {\n\ts *lexer\n}\n\n"
                              "func (w *wrap) scan() int {\n\treturn w.s.scan()\n}\n"),
         {"parser.go via scan"}});
    expectRipple(cases);
}

// Go: a name in a string is no use: the unit around it (an error's text that
// names the seed) calls nothing of the seed's. A field of a type written in a
// value (`var tests = []struct {\n\tdelim byte`) is a member, so a parameter
// of that name elsewhere in its package is no use of a type `delim` that
// another package declares.
TEST(Reach, GoMentionsThatUseNothing) {
    std::vector<ReachCase> cases;
    cases.push_back(
        {"a string",
         "ParsePKCS8PrivateKey",
         ImpactTree()
             .add("x509/pkcs1.go", "package x509\n\nimport \"errors\"\n\n"
                                   "func ParsePKCS1PrivateKey(der []byte) error {\n"
                                   "\treturn errors.New(\"use ParsePKCS8PrivateKey instead\")\n}\n")
             .add("x509/pkcs8.go", "package x509\n\nfunc ParsePKCS8PrivateKey(der []byte) error { return nil }\n")
             .add("x509/use.go", "package x509\n\nfunc load() error {\n\treturn ParsePKCS1PrivateKey(nil)\n}\n")
             .add("tls/tls.go", "package tls\n\nimport \"crypto/x509\"\n\nfunc parsePrivateKey(der []byte) error {\n"
                                "\treturn x509.ParsePKCS8PrivateKey(der)\n}\n")
             .add("tls/conn.go", "package tls\n\nfunc handshake() error {\n\treturn parsePrivateKey(nil)\n}\n"),
         {"tls/conn.go via parsePrivateKey"}});
    cases.push_back(
        {"an anonymous struct's field",
         "delim",
         ImpactTree()
             .add("bytes/buffer.go", "package bytes\n\nfunc ReadString(delim byte) string {\n"
                                     "\treturn string(delim)\n}\n")
             .add("bytes/buffer_test.go", "package bytes\n\nvar readTests = []struct {\n\tbuffer string\n"
                                          "\tdelim  byte\n}{\n\t{\"\", 0},\n}\n")
             .add("reader.go", "package tar\n\nimport \"bytes\"\n\nfunc next() string {\n"
                               "\treturn bytes.ReadString(0)\n}\n")
             .add("template/context.go", "package template\n\ntype delim uint8\n\nfunc escapeText(d delim) int {\n"
                                         "\treturn int(d)\n}\n")
             .add("template/escape.go", "package template\n\nfunc escape() int {\n\treturn escapeText(0)\n}\n"),
         {"template/escape.go via escapeText"}});
    expectRipple(cases);
}

// A method is called on an instance of its class. Where callers must import or
// name what they call (PHP, Java), a file that never names the unit's class
// calls another class's method of that name, and a private method is its
// class's alone; a static method is called through its own class, not
// another's. In Ruby any file may hold an instance, but where files that
// require the unit's file or name its class call it, the others call another
// class's method.
TEST(Reach, MethodsOfOneClassCalledOnAnother) {
    std::vector<ReachCase> cases;
    cases.push_back(
        {"PHP",
         "extractStabilityFlags",
         ImpactTree()
             .add("Command/RequireCommand.php",
                  "<?php\nnamespace Composer\\Command;\n\nuse Composer\\Package\\Loader\\RootPackageLoader;\n\n"
                  "class RequireCommand extends BaseCommand\n{\n    private function doUpdate($io)\n    {\n"
                  "        return RootPackageLoader::extractStabilityFlags([]);\n    }\n}\n")
             .add("Command/UpdateCommand.php",
                  "<?php\nnamespace Composer\\Command;\n\nuse Composer\\Package\\Loader\\RootPackageLoader;\n\n"
                  "class UpdateCommand extends BaseCommand\n{\n    public function execute($input, $output)\n    {\n"
                  "        $flags = RootPackageLoader::extractStabilityFlags([]);\n        return 0;\n    }\n}\n")
             .add("Console/Application.php",
                  "<?php\nnamespace Composer\\Console;\n\nuse Composer\\Command\\UpdateCommand;\n\n"
                  "class Application\n{\n    public function runUpdate($input, $output)\n    {\n"
                  "        $command = new UpdateCommand();\n        return $command->execute($input, $output);\n"
                  "    }\n}\n")
             .add("Downloader/GitDownloader.php",
                  "<?php\nnamespace Composer\\Downloader;\n\nclass GitDownloader extends VcsDownloader\n{\n"
                  "    public function update($target)\n    {\n        return $this->process->execute('git pull');\n"
                  "    }\n}\n")
             .add("Installer.php", "<?php\nnamespace Composer;\n\nclass Installer\n{\n    public function run()\n"
                                   "    {\n        return $this->doUpdate(true);\n    }\n}\n")
             .add("Package/Loader/RootPackageLoader.php",
                  "<?php\nnamespace Composer\\Package\\Loader;\n\nclass RootPackageLoader\n{\n"
                  "    public static function extractStabilityFlags(array $requires)\n    {\n        return [];\n"
                  "    }\n}\n"),
         {"Console/Application.php via execute"}});
    cases.push_back(
        {"Java",
         "SecureRandomParameters",
         ImpactTree()
             .add("com/sun/crypto/AESCipher.java",
                  "package com.sun.crypto;\n\nimport javax.crypto.Cipher;\n\nfinal class AESCipher {\n"
                  "    Object params() {\n        Cipher c = Cipher.getInstance(\"AES\");\n        return c;\n"
                  "    }\n}\n")
             .add("java/security/SecureRandom.java",
                  "package java.security;\n\n@Properties(\n        name = \"SecureRandom\"\n)\npublic class SecureRandom {\n"
                  "    public static SecureRandom getInstance(String a, SecureRandomParameters p) {\n"
                  "        return null;\n    }\n\n"
                  "    public void nextBytes(byte[] b, SecureRandomParameters p) {\n    }\n}\n")
             .add("java/security/SecureRandomParameters.java",
                  "package java.security;\n\npublic interface SecureRandomParameters {\n}\n")
             // Its own getInstance, `throws` under the parameters, and another class's.
             .add("javax/crypto/KEM.java",
                  "package javax.crypto;\n\nimport java.security.*;\n\npublic final class KEM {\n"
                  "    public static KEM getInstance(String a, Provider p)\n            throws Exception {\n"
                  "        if (p == null) {\n            return getInstance(a);\n        }\n"
                  "        return JceSecurity.getInstance(a, p);\n    }\n\n"
                  "    void use(SecureRandom random) {\n    }\n}\n")
             .add("javax/crypto/KeyGenerator.java",
                  "package javax.crypto;\n\nimport java.security.SecureRandom;\n\npublic class KeyGenerator {\n"
                  "    public static KeyGenerator getInstance(String a) {\n        return null;\n    }\n\n"
                  "    void init(SecureRandom random, byte[] b) {\n        random.nextBytes(b, null);\n    }\n}\n")
             .add("sun/security/Seeder.java",
                  "package sun.security;\n\nimport java.security.SecureRandom;\n\nclass Seeder {\n"
                  "    SecureRandom make() {\n        return SecureRandom.getInstance(\"DRBG\", null);\n    }\n}\n")
             .add("sun/security/Tool.java", "package sun.security;\n\nclass Tool {\n"
                                            "    void fill(java.util.Random r, byte[] b) {\n"
                                            "        r.nextBytes(b);\n    }\n}\n"),
         {"javax/crypto/KeyGenerator.java via nextBytes", "sun/security/Seeder.java via getInstance"}});
    cases.push_back(
        {"Ruby",
         "started?",
         ImpactTree()
             .add("bundler/dependency.rb", "def specs\n  list = []\n  list.push([1])\nend\n")
             .add("net/http.rb", "class HTTP\n  def started?\n    @started\n  end\nend\n")
             .add("psych.rb", "require 'psych/visitors/yaml_tree'\n\nmodule Psych\n  def self.dump(o)\n"
                              "    visitor = Visitors::YAMLTree.create\n    visitor.push(o)\n  end\nend\n")
             .add("psych/visitors/yaml_tree.rb",
                  "module Psych\n  module Visitors\n    class YAMLTree\n      def push(object)\n"
                  "        start unless started?\n      end\n    end\n  end\nend\n"),
         {"psych.rb via push"}});
    // `super.f(` reaches the class the caller's class extends (its head over
    // lines), not another class that merely shares the name; a module's
    // function is never called on a receiver's field or a local's.
    cases.push_back(
        {"TypeScript",
         "helperProbe",
         ImpactTree()
             .add("src/a.ts", "export function helperProbe(): number { return 1; }\n")
             .add("src/atom.ts", "import { helperProbe } from './a';\n\n"
                                 "export function reportSeen(): number {\n  return helperProbe();\n}\n")
             .add("src/fields.ts", "export class Holder {\n  seen(adm: Adm): number {\n"
                                   "    return this.atom_.reportSeen() + adm.atom_.reportSeen();\n  }\n}\n")
             .add("src/infinite.ts", "import type { Query } from './query';\nimport { Observer } from './observer';\n\n"
                                     "export class InfiniteObserver<\n  T = unknown,\n> extends Observer<T> {\n"
                                     "  override setOptions(o: number, q?: Query): void {\n"
                                     "    super.setOptions(o);\n  }\n}\n")
             .add("src/observer.ts", "export class Observer<T> {\n  setOptions(o: number): void {}\n}\n")
             .add("src/query.ts", "import { helperProbe } from './a';\n\nexport class Query {\n"
                                  "  setOptions(o: number): number {\n    return helperProbe() + o;\n  }\n}\n")
             .add("src/sub.ts", "import { Query } from './query';\n\nexport class SubQuery extends Query {\n"
                                "  setOptions(o: number): number {\n    return super.setOptions(o);\n  }\n}\n")
             .add("src/walkers.ts", "import { Query } from './query';\n\n"
                                    "export abstract class BaseWalker extends Query {}\n\n"
                                    "export class NextWalker extends BaseWalker {\n"
                                    "  setOptions(o: number): number {\n    return super.setOptions(o);\n  }\n}\n"),
         {"src/sub.ts via setOptions", "src/walkers.ts via setOptions"}});
    expectRipple(cases);
}

// TypeScript: a module may pass on another's names (`export { f } from`,
// `export * from`, a folder's `index`): an import from it reaches the
// definition, through several such modules too; an import of another
// module's name of the same spelling does not.
TEST(Reach, TypeScriptNamesPassedOnByOtherModules) {
    std::vector<ReachCase> cases;
    cases.push_back(
        {"barrels and a folder's index",
         "check",
         ImpactTree()
             .add("src/api.ts", "import { isMatch } from './internal';\n\n"
                                "export function run(): boolean {\n  return isMatch(1);\n}\n")
             .add("src/app.ts", "import { viaCore } from './lib';\n\nviaCore();\n")
             .add("src/core/check.ts", "export function check(x: number): boolean {\n  return x > 0;\n}\n")
             .add("src/core/index.ts", "export * from './check';\n")
             .add("src/elsewhere.ts", "export function isMatch(x: number): boolean {\n  return x === 0;\n}\n")
             .add("src/internal.ts", "export * from './core';\nexport { isMatch } from './matchers';\n")
             .add("src/lib.ts", "import { check } from './core';\n\n"
                                "export function viaCore(): boolean {\n  return check(3);\n}\n")
             .add("src/matchers.ts", "import { check } from './internal';\n\n"
                                     "export function isMatch(x: number): boolean {\n  return check(x);\n}\n")
             .add("src/other.ts", "import { isMatch } from './elsewhere';\n\n"
                                  "export function g(): boolean {\n  return isMatch(2);\n}\n"),
         {"src/api.ts via isMatch", "src/app.ts via viaCore"}});
    expectRipple(cases);
}

// A package's files import each other by the package's own name, as its
// `package.json` maps it (`exports`, conditions and all) or as its folders
// lay it out; and TypeScript writes the `.js` of the file it imports. A
// built copy beside the sources (`dist/`) imports its own siblings, and
// another package of a like path is not this one.
TEST(Reach, TypeScriptPackagesImportTheirOwnName) {
    std::vector<ReachCase> cases;
    cases.push_back(
        {"the package's own name and .js endings",
         "helperProbe",
         ImpactTree()
             .add("dist/core/engine.js", "import { runEngine } from './run.js';\nexport function again() {\n"
                                         "  return runEngine();\n}\n")
             .add("package.json", "{\n  \"name\": \"@acme/kit\",\n  \"exports\": {\n"
                                  "    \".\": { \"types\": \"./dist/index.d.ts\", \"import\": \"./dist/index.js\" },\n"
                                  "    \"./core\": { \"source\": \"./src/core/index.ts\",\n"
                                  "      \"import\": [\"./dist/core/index.js\"] },\n"
                                  "    \"./locales/*\": \"./src/locales/*\"\n  }\n}\n")
             .add("src/a.ts", "export function helperProbe(): number { return 1; }\n")
             .add("src/core/engine.ts", "import { helperProbe } from '../a.js';\n\n"
                                        "export function runEngine(): number {\n  return helperProbe();\n}\n")
             .add("src/core/index.ts", "export * from './engine.js';\n")
             .add("src/direct.ts", "import { runEngine } from '@acme/kit/core/engine';\n\n"
                                   "export function direct(): number {\n  return runEngine();\n}\n")
             .add("src/locales/en.ts", "import { helperProbe } from '../a';\n\n"
                                       "export function english(): number {\n  return helperProbe();\n}\n")
             .add("src/mapped.ts", "import { runEngine } from '@acme/kit/core';\n\n"
                                   "export function viaName(): number {\n  return runEngine();\n}\n")
             .add("src/other.ts", "import { runEngine } from '@acme/other/core';\n\n"
                                  "export function notOurs(): number {\n  return runEngine();\n}\n")
             .add("src/spoken.ts", "import * as en from '@acme/kit/locales/en.js';\n\n"
                                   "export function spoken(): number {\n  return en.english();\n}\n"),
         {"src/direct.ts via runEngine", "src/mapped.ts via runEngine", "src/spoken.ts via english"}});
    cases.push_back(
        {"a copy built beside its declaration file, the source elsewhere",
         "helperProbe",
         ImpactTree()
             .add("core/a.d.ts", "export declare function helperProbe(): number;\n")
             .add("core/a.js", "export function helperProbe() { return 1; }\n"
                               "export function builtUse() {\n  return helperProbe();\n}\n")
             .add("core/caller.js", "import { builtUse } from './a.js';\n\nbuiltUse();\n")
             .add("src/b.ts", "import { useIt } from './core/a';\n\nuseIt();\n")
             .add("src/core/a.ts", "export function helperProbe(): number { return 1; }\n\n"
                                   "export function useIt(): number {\n  return helperProbe();\n}\n"),
         {"src/b.ts via useIt"}});
    // Compiled output with source maps beside it: a copy of a source (whose
    // folder is named otherwise, `lib/` of `src/`) calls nothing its source
    // does not; output of sources the tree lacks ranks after the sources.
    cases.push_back(
        {"copies and a bundle with source maps beside them",
         "helperProbe",
         ImpactTree()
             .add("lib/app.js", "import { runEngine } from './core/engine.js';\nrunEngine();\n")
             .add("lib/app.js.map", "{\"version\":3,\"sources\":[\"../src/app.ts\"]}\n")
             .add("lib/bundle.js",
                  "import { runEngine } from '../src/core/engine.js';\nexport const b = runEngine();\n")
             .add("lib/bundle.js.map", "{\"version\":3,\"sources\":[\"../gone/bundle.ts\"]}\n")
             .add("lib/early.js", "import { runEngine } from '../src/core/engine.js';\nexport const e = runEngine();\n")
             .add("lib/early.js.map", "{\"version\":3,\"sources\":[\"../gone/early.ts\"]}\n")
             .add("lib/core/engine.js", "import { helperProbe } from '../a.js';\n"
                                        "export function runEngine() {\n  return helperProbe();\n}\n")
             .add("lib/core/engine.js.map", "{\"version\":3,\"sources\":[\"../../src/core/engine.ts\"]}\n")
             .add("src/a.ts", "export function helperProbe(): number { return 1; }\n")
             .add("src/app.ts", "import { runEngine } from './core/engine';\n\nrunEngine();\n")
             .add("src/core/engine.ts", "import { helperProbe } from '../a';\n\n"
                                        "export function runEngine(): number {\n  return helperProbe();\n}\n"),
         {"src/app.ts via runEngine", "lib/bundle.js via runEngine", "lib/early.js via runEngine"}});
    cases.push_back(
        {"a module passed on under a name, a generic call, a comment in a list",
         "helperProbe",
         ImpactTree()
             .add("src/a.ts", "export function helperProbe(): number { return 1; }\n")
             .add("src/core.ts", "export {\n  /**\n   * @deprecated use {@link other} instead\n   */\n"
                                 "  handler,\n} from './handler';\nexport * as util from './util';\n")
             .add("src/generic.ts", "import { handler } from './core';\n\nexport const g = handler<number>(1);\n")
             .add("src/handler.ts", "import { helperProbe } from './a';\n\n"
                                    "export function handler<T>(x: T): number {\n  return helperProbe();\n}\n")
             .add("src/util.ts", "import { helperProbe } from './a';\n\n"
                                 "export function pick(x: number): number {\n  return helperProbe() + x;\n}\n")
             .add("src/viaUtil.ts", "import { util } from './core';\n\nexport const p = util.pick(1);\n"),
         {"src/generic.ts via handler", "src/viaUtil.ts via pick"}});
    expectRipple(cases);
}

// A method is called on a value its caller made: `new T(`, a local
// annotated with its type, or a maker whose head writes the type it returns
// (TypeScript's `function loadSettings(): Config`), imported from the
// method's file; Java's `var c = new T(`, Rust's `let m = T::new(`. A
// module's function is never called on a local, a class, `this` or a
// call's result (`schema.pick(`, `z.object().pick(`, the next line's
// `.pick(`), only through its import or a required module.
TEST(Reach, ValuesTypedByWhatMadeThem) {
    std::vector<ReachCase> cases;
    cases.push_back(
        {"TypeScript constructors, annotations and makers",
         "helperProbe",
         ImpactTree()
             .add("config.ts", "export class Config {\n  n = 0;\n"
                               "  marshal(): number { return helperProbe() + this.n; }\n}\n\n"
                               "export function loadSettings(): Config { return new Config(); }\n\n"
                               "function helperProbe(): number { return 1; }\n")
             .add("use_annotated.ts", "import * as conf from './config';\n\n"
                                      "export function annotated(v: unknown): number {\n"
                                      "  const c: conf.Config = v as any;\n  return c.marshal();\n}\n")
             .add("use_maker.ts", "import { loadSettings } from './config';\n\n"
                                  "export function useMaker(): number {\n  const c = loadSettings();\n"
                                  "  return c.marshal();\n}\n")
             .add("use_new.ts", "import * as conf from './config';\n\n"
                                "export function useNew(): number {\n  const c = new conf.Config();\n"
                                "  return c.marshal();\n}\n")
             .add("use_other.ts", "export function useOther(v: any): number {\n  return v.marshal();\n}\n"),
         {"use_annotated.ts via marshal", "use_maker.ts via marshal", "use_new.ts via marshal"}});
    cases.push_back(
        {"a module's function, not a value's method",
         "maskedKeys",
         ImpactTree()
             .add("src/chain.ts", "import * as z from './schemas';\n\nexport const p = z.object({}).pick({});\n")
             .add("src/class.ts", "export class Node {\n  twice() {\n    return this.pick({});\n  }\n}\n"
                                  "export const n = Node.pick({});\n")
             .add("src/local.ts", "export function local(schema: any) {\n  return schema.pick({});\n}\n")
             .add("src/namespace.ts", "import * as util from './util';\n\n"
                                      "export function viaNamespace(s: any) {\n  return util.pick(s, {});\n}\n")
             .add("src/next_line.ts", "import * as z from './schemas';\n\n"
                                      "export const q = z\n  .object({})\n  .pick({});\n")
             .add("src/required.js", "const n = require('./util').pick({}, {});\n")
             .add("src/util.ts", "function maskedKeys(s: any, m: object) { return []; }\n\n"
                                 "export function pick(s: any, m: object) {\n  return maskedKeys(s, m);\n}\n"),
         {"src/namespace.ts via pick", "src/required.js via pick"}});
    cases.push_back(
        {"a field of this holds another class's object, of the type its class declares",
         "helperProbe",
         ImpactTree()
             .add("observer.ts", "import type { Query } from './query';\n\nexport class Observer {\n"
                                 "  #query: Query = undefined!;\n"
                                 "  setOptions(o: number) {\n    this.#query.setOptions(o);\n  }\n}\n")
             .add("query.ts", "function helperProbe(): number { return 1; }\n\nexport class Query {\n"
                              "  setOptions(o: number) {\n    return helperProbe() + o;\n  }\n}\n")
             .add("other_field.ts", "import type { Query } from './query';\nimport type { Mutation } from './m';\n\n"
                                    "export class Watcher {\n  #mutation?: Mutation<Query>;\n"
                                    "  watch(o: number) {\n    this.#mutation.setOptions(o);\n  }\n}\n")
             .add("self.ts", "import type { Query } from './query';\n\nexport class Own {\n"
                             "  setOptions(o: number) {\n    return o;\n  }\n"
                             "  reset() {\n    this.setOptions(0);\n  }\n}\n"),
         {"observer.ts via setOptions"}});
    cases.push_back(
        {"Java's var",
         "helperProbe",
         ImpactTree()
             .add("src/app/Checkout.java", "package app;\n\npublic class Checkout {\n    int run() {\n"
                                           "        var c = new shop.Cart();\n        return c.total();\n    }\n}\n")
             .add("src/shop/Cart.java", "package shop;\n\npublic class Cart {\n"
                                        "    public int total() { return helperProbe() + 1; }\n"
                                        "    static int helperProbe() { return 1; }\n}\n"),
         {"src/app/Checkout.java via total"}});
    cases.push_back(
        {"Rust's T::new",
         "helper_probe",
         ImpactTree()
             .add("src/main.rs", "mod meter;\n\nfn main() {\n    let mut m = meter::Meter::new();\n"
                                 "    println!(\"{}\", m.reading());\n}\n")
             .add("src/meter.rs", "pub struct Meter { n: u32 }\n\nfn helper_probe() -> u32 { 1 }\n\n"
                                  "impl Meter {\n    pub fn new() -> Self { Meter { n: 0 } }\n"
                                  "    pub fn reading(&self) -> u32 { helper_probe() + self.n }\n}\n"),
         {"src/main.rs via reading"}});
    expectRipple(cases);
}

// TypeScript: a function assigned to a member of a value's member
// (`inst._zod.check = (payload) => {`) is that object's: a call on a chain
// ending in that member reaches it, one on what a call returned, on a local
// a call made, on another member's chain or on a module's name reaches
// another `check`; a parameter may hold the object, so its call is kept
// after the known ones. A function a body declares for itself (`const shape
// = () => {`) is its own file's, unless the body hands it on by its name.
TEST(Reach, TypeScriptFunctionsAValueOrABodyHolds) {
    std::vector<ReachCase> cases;
    cases.push_back(
        {"assigned to a value's member",
         "helperProbe",
         ImpactTree()
             .add("alias.ts", "export function viaAlias(internals: any) {\n  return internals.check(1);\n}\n")
             .add("core.ts", "function helperProbe(p: unknown): number {\n  return 1;\n}\n\n"
                             "export const $Custom = construct((inst: any) => {\n"
                             "  inst._zod.check = (payload: unknown) => {\n    return helperProbe(payload);\n  };\n"
                             "});\n")
             .add("made.ts", "import { make } from './schemas';\n\nconst v = make();\nv.check(1);\n")
             .add("module.ts", "import * as z from './schemas';\n\nexport const c = z.check(1);\n")
             .add("other_member.ts", "export function other(a: any) {\n  return a.def.check(1);\n}\n")
             .add("run.ts", "export function run(ch: any, p: unknown) {\n  return ch._zod.check(p);\n}\n")
             .add("schema_use.ts", "import * as z from './schemas';\n\n"
                                   "export const s = z\n  .string()\n  .check(z.minLength(1));\n"),
         {"run.ts via check", "alias.ts via check"}});
    cases.push_back(
        {"declared in a body for itself",
         "helperProbe",
         ImpactTree()
             .add("api.ts", "import { makeApi } from './memo';\n\nexport const n = makeApi().escaped();\n")
             .add("memo.ts", "function helperProbe(x: unknown): boolean {\n  return !!x;\n}\n\n"
                             "export function isRecursive(inst: object): boolean {\n"
                             "  // every shape counts, so `shape` is asked once a key\n"
                             "  const shape = (sh: object): boolean => {\n    return helperProbe(sh);\n  };\n"
                             "  return shape(inst);\n}\n\n"
                             "export function makeApi() {\n  const escaped = () => helperProbe(1);\n"
                             "  return { escaped };\n}\n")
             .add("types.ts", "export function f(o: any): boolean {\n  return o.shape() && o.escaped();\n}\n"),
         {"api.ts via escaped", "types.ts via escaped"}});
    expectRipple(cases);
}

// TypeScript: a class's method is called on a value of a module that gives
// that class: `z.string().transform(` with `z` bound to the module that
// defines the one `transform` (or to one that passes its names on) reaches
// it; a file that names a class of the name only through another module
// (`z.ZodType`, `ZodType` imported from there) calls that module's method.
// A unit that declares its own local of the seed's name uses that local.
TEST(Reach, TypeScriptNamesakesOfOtherModules) {
    std::vector<ReachCase> cases;
    cases.push_back(
        {"a class of each module",
         "helperProbe",
         ImpactTree()
             .add("v3/index.ts", "export * from './types';\n")
             .add("v3/types.ts", "function helperProbe(f: unknown): unknown {\n  return f;\n}\n\n"
                                 "export class ZodType {\n  transform(f: unknown) {\n    return helperProbe(f);\n  }\n}\n")
             .add("v3_test.ts", "import * as z from './v3/index';\n\nexport const a = z.string().transform(1);\n")
             .add("v4/schemas.ts", "export class ZodType {\n  transform(f: unknown) {\n    return f;\n  }\n}\n\n"
                                   "export function string(): ZodType {\n  return new ZodType();\n}\n")
             .add("v4_named.ts", "import { ZodType, string } from './v4/schemas';\n\n"
                                 "const x: ZodType = string();\nx.transform(2);\n")
             .add("v4_test.ts", "import * as z from './v4/schemas';\n\n"
                                "let t: z.ZodType;\nexport const b = z.string().transform(1);\n"),
         {"v3_test.ts via transform"}});
    cases.push_back(
        {"a local of the seed's name",
         "timeRegex",
         ImpactTree()
             .add("v3/check.ts", "import { Str } from './types';\n\nconst s = new Str();\ns.validate();\n")
             .add("v3/types.ts", "function timeRegex(a: unknown): RegExp {\n  return /a/;\n}\n\n"
                                 "export class Str {\n  validate() {\n    return timeRegex(1);\n  }\n}\n")
             .add("v4/regexes.ts", "export function datetime(args: any): RegExp {\n"
                                   "  const timeRegex = args.local ? 'a' : 'b';\n  return new RegExp(timeRegex);\n}\n")
             .add("v4/use.ts", "import { datetime } from './regexes';\n\nexport const d = datetime({});\n"),
         {"v3/check.ts via validate"}});
    expectRipple(cases);
}

// The files searched are those of the seed's language family, not of its
// extension alone: a seed in a C header has its callers in `.c` files, a C++
// header's in the sources, TypeScript's in JavaScript's files and the JSX ones.
TEST(Reach, CallersInTheSeedsLanguageFamily) {
    std::vector<ReachCase> cases;
    cases.push_back({"a C header's seed",
                     "afs_get_read",
                     ImpactTree()
                         .add("fs/afs/dir.c", "static int afs_read_dir(struct afs_vnode *dvnode)\n{\n"
                                              "\treturn afs_fetch_data(dvnode, 0);\n}\n")
                         .add("fs/afs/file.c", "int afs_fetch_data(struct afs_vnode *vnode, struct afs_read *req)\n{\n"
                                               "\tafs_get_read(req);\n\treturn 0;\n}\n")
                         .add("fs/afs/internal.h",
                              "static inline struct afs_read *afs_get_read(struct afs_read *req)\n{\n"
                              "\treturn req;\n}\n"),
                     {"fs/afs/dir.c via afs_fetch_data"}});
    cases.push_back({"a C++ header's seed",
                     "clampSize",
                     ImpactTree()
                         .add("main.cpp", "#include \"pool.hpp\"\nint main() {\n  return Pool::grow(3);\n}\n")
                         .add("pool.cc", "#include \"pool.hpp\"\nint Pool::grow(int n) {\n  return clampSize(n);\n}\n")
                         .add("pool.hpp", "inline int clampSize(int n) {\n  return n;\n}\n"),
                     {"main.cpp via grow"}});
    cases.push_back({"TypeScript and JavaScript",
                     "seedfn",
                     ImpactTree()
                         .add("lib/a.ts", "export function seedfn(): number {\n  return 1;\n}\n")
                         .add("lib/b.ts", "import { seedfn } from './a';\n\n"
                                          "export function wrapAll(): number {\n  return seedfn();\n}\n")
                         .add("lib/c.tsx", "import { wrapAll } from './b';\n\nexport const C = () => wrapAll();\n")
                         .add("lib/d.js", "const { wrapAll } = require('./b');\n\nwrapAll();\n"),
                     {"lib/c.tsx via wrapAll", "lib/d.js via wrapAll"}});
    expectRipple(cases);
}

}  // namespace
}  // namespace prask
