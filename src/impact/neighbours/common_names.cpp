#include "impact/neighbours/common_names.h"

#include <algorithm>
#include <array>

namespace prask {
namespace {

constexpr std::array<std::string_view, 27> kShortNames = {
    "id",  "do",  "ok",  "has", "add", "put", "new", "key",  "val",  "out",  "err",  "set",  "run", "len",
    "idx", "tmp", "buf", "ctx", "res", "req", "get", "name", "data", "item", "self", "this", "init"};

constexpr std::array<std::string_view, 30> kCommonMethodNames = {
    "read",  "load",  "init",  "hash",  "free",  "open",   "next",   "reset",  "write",  "close",
    "build", "clone", "parse", "clear", "store", "count",  "value",  "items",  "slice",  "format",
    "append", "encode", "decode", "deinit", "update", "insert", "remove", "compile", "scratch", "resolve"};

// Names of 4 bytes or more only: shorter units are never followed.
constexpr std::array<std::string_view, 36> kNoCallableUnit = {
    // The system calls it.
    "main",
    // The words that head a function literal, which has no name (`func(x int) {`).
    "func", "function", "lambda",
    // Words of control and catch blocks.
    "else", "elif", "elsif", "while", "until", "unless", "switch", "catch", "except", "rescue", "match", "foreach",
    "finally", "synchronized", "with", "using",
    // Module loading: a unit read from `const { a } = require("x")`.
    "require", "require_once", "require_relative", "include", "include_once", "import", "autoload",
    // Constructors, called by their class's name or by `new`.
    "constructor", "__construct", "__destruct",
    // Conversions and comparisons every type has, called on any value.
    "toString", "String", "Error", "valueOf", "hashCode", "equals"};

// Python's special methods (`__init__`, `__str__`): the language calls them, by no name of theirs.
bool isSpecialMethod(std::string_view word) {
    return word.size() > 4 && word.starts_with("__") && word.ends_with("__");
}

}  // namespace

bool namesNoCallableUnit(std::string_view word) {
    // A destructor (`~Pool`) is called by no name.
    return isSpecialMethod(word) || word.starts_with('~') ||
           std::find(kNoCallableUnit.begin(), kNoCallableUnit.end(), word) != kNoCallableUnit.end();
}

bool isShortName(std::string_view word) {
    return std::find(kShortNames.begin(), kShortNames.end(), word) != kShortNames.end();
}

bool isCommonMethodName(std::string_view word) {
    return std::find(kCommonMethodNames.begin(), kCommonMethodNames.end(), word) != kCommonMethodNames.end();
}

}  // namespace prask
