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
constexpr std::array<std::string_view, 17> kNoCallableUnit = {
    "main",   "else",   "elif",  "elsif",  "while",   "until",   "unless", "switch",      "catch",
    "except", "rescue", "match", "foreach", "finally", "synchronized", "with", "using"};

}  // namespace

bool namesNoCallableUnit(std::string_view word) {
    return std::find(kNoCallableUnit.begin(), kNoCallableUnit.end(), word) != kNoCallableUnit.end();
}

bool isShortName(std::string_view word) {
    return std::find(kShortNames.begin(), kShortNames.end(), word) != kShortNames.end();
}

bool isCommonMethodName(std::string_view word) {
    return std::find(kCommonMethodNames.begin(), kCommonMethodNames.end(), word) != kCommonMethodNames.end();
}

}  // namespace prask
