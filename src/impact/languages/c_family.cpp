// C and C++ (`.c .cc .cpp .cxx .h .hpp`), and Objective-C (`.m .mm`), which
// shares C's words and is read by the shared forms alone. C writes a
// preprocessor: directives (`#define`, `#include`, conditionals), macros used
// as attributes and as blocks; declarations put the type first (`T name;`),
// perhaps on the line above the declarator (GNU style), and typedefs name
// types. A bare name never reaches a struct's field, and a tag (`struct foo`)
// reaches only its type; C++'s classes reach their own members bare.
#include "impact/languages/profiles.h"

#include "common/bytes.h"

namespace prask {

namespace {

// C's and C++'s keywords and built-in type names beyond the shared table.
constexpr std::string_view kCKeywords[] = {
    "do", "if", "asm", "for", "new", "try", "auto", "case", "char", "else", "goto", "long", "this", "true", "_Bool",
    "break", "catch", "false", "float", "short", "throw", "while", "delete", "double", "friend", "return", "sizeof",
    "switch", "typeid", "typeof", "_Atomic", "__asm__", "alignas", "alignof", "char8_t", "concept", "default",
    "mutable", "nullptr", "virtual", "wchar_t", "_Alignas", "_Alignof", "_Generic", "__inline", "char16_t",
    "char32_t", "co_await", "co_yield", "continue", "decltype", "explicit", "noexcept", "operator", "register",
    "requires", "restrict", "volatile", "_Noreturn", "co_return", "consteval", "constexpr", "constinit", "__inline__",
    "__typeof__", "const_cast", "static_cast", "__volatile__", "dynamic_cast", "thread_local", "_Thread_local",
    "__attribute__", "__extension__", "static_assert", "_Static_assert", "reinterpret_cast"
};
static_assert(sortedByLengthAndBytes(kCKeywords));

constexpr ControlWord kCControlWords[] = {{"finally", Follow::Nothing}};  // C's SEH `__try`/`__finally` aside

constexpr Binder kCBinders[] = {{BinderForm::MacroDefinition}, {BinderForm::Template}, {BinderForm::CaptureLambda}};

// GNU's and Microsoft's attributes: `__attribute__((unused))`, `__declspec(noreturn)`.
// Attributes, and the lock annotations a checker reads between a head's `)`
// and its `{` (`__acquires(&hb->lock)`): no name of the body's.
constexpr std::string_view kCAttributeWords[] = {"__attribute__", "__attribute", "__declspec",
                                                 "__acquires",    "__releases",  "__must_hold"};

constexpr std::string_view kCCopyFolders[] = {"tools", "scripts", "samples", "arch/*/boot"};

// The kernel's architectures, glibc's processors and their Linux folders.
constexpr std::string_view kCPlatformFolders[] = {"arch/*", "sysdeps/%", "sysdeps/unix/sysv/linux/%"};
constexpr std::string_view kCPlatformNames[] = {
    "aarch64", "alpha", "arc",   "arm",     "csky",  "hppa", "i386", "ia64", "loongarch", "m68k",  "microblaze",
    "mips",    "nios2", "or1k",  "powerpc", "riscv", "s390", "sh",   "sparc", "x86",      "x86_64"};
constexpr std::string_view kCPlatformKin[] = {"x86_64 x86", "i386 x86"};

// The kernel's lists and containers: `list_for_each_entry(pos, head, member)`.
constexpr std::string_view kCMemberArgumentMacros[] = {
    "list_for_each_entry*", "hlist_for_each_entry*", "llist_for_each_entry*", "list_entry*", "list_first_entry*",
    "list_last_entry", "list_next_entry*", "list_prev_entry*", "hlist_entry*", "llist_entry", "rb_entry*",
    "container_of*", "offsetof", "offsetofend", "sizeof_field", "typeof_member"};

// glibc's system calls, by the name of the call: `INLINE_SYSCALL_CALL (openat, fd, file, flags)`.
constexpr std::string_view kCPastedArgumentMacros[] = {
    "SYSCALL_CANCEL",        "INLINE_SYSCALL",          "INLINE_SYSCALL_CALL",   "INTERNAL_SYSCALL",
    "INTERNAL_SYSCALL_CALL", "INTERNAL_SYSCALL_CANCEL", "INLINE_SETXID_SYSCALL", "INLINE_VSYSCALL"};

constexpr std::string_view kCRecordHeads[] = {"struct", "union"};

constexpr std::string_view kCOwnerHeads[] = {"class", "union", "struct"};

constexpr std::string_view kCHeaderEndings[] = {".h", ".hh", ".hpp", ".hxx"};

constexpr std::string_view kCReceivers[] = {"this"};

// A unit is written as a source file and a header; a header may be either language's.
constexpr std::string_view kCEndings[] = {".c", ".h"};
constexpr std::string_view kCppEndings[] = {".cc", ".cpp", ".cxx", ".hpp", ".h"};
constexpr std::span<const std::string_view> kCEndingGroups[] = {kCEndings, kCppEndings};

// C's rules for members hold where the seed is C: a `.c` file's, or a
// header's function at file scope (a C++ class's inline method is indented).
bool readsAsC(std::string_view seed_path, std::string_view seed_text) {
    return seed_path.ends_with(".c") ||
           (seed_path.ends_with(".h") && !seed_text.empty() && !isBlank(byteAt(seed_text, 0)));
}

// A template's parameters: `template <typename T, class U>`.
constexpr std::string_view kTemplateListingWords[] = {"template"};
constexpr std::string_view kTemplateKindWords[] = {"class", "typename"};
static_assert(sortedByLengthAndBytes(kTemplateKindWords));

}  // namespace

constexpr LanguageProfile kCProfile{
    .name = "C and C++",
    .lexer_rule = LexerRule::Directive,
    .preprocessor = true,
    .keywords = {kCKeywords},
    .control_words = kCControlWords,
    .function_words = {.fn = false, .func = false, .function = false, .def = false},
    .type_before_name = true,
    .typedefs = true,
    .attribute_macros = true,
    .bit_fields = true,
    .typed_declarators = true,
    .literal_methods = false,
    .type_parameters = {.opener = '<', .listing_words = {kTemplateListingWords}, .kind_words = {kTemplateKindWords}},
    .generic_names = true,
    .function_pointer_returns = true,
    .statements_end_without_semicolon = false,
    .block_macros = true,
    .destructors = true,
    .assignment_declares_local = false,
    .prose_ends_with_line = true,
    .brackets_continue = false,
    .binders = kCBinders,
    .attribute_words = kCAttributeWords,
    .ending_groups = kCEndingGroups,
    .record_heads = kCRecordHeads,
    .tagged_names = true,
    .include_folder = "include",
    .copy_folders = kCCopyFolders,
    .platform_folders = kCPlatformFolders,
    .platform_names = kCPlatformNames,
    .platform_kin = kCPlatformKin,
    .member_argument_macros = kCMemberArgumentMacros,
    .pasted_argument_macros = kCPastedArgumentMacros,
    .seed_reads_as_c = readsAsC,
    .untyped_head = UntypedHead::BodyAtLineStart,
    .file_local_word = "static",
    .header_endings = kCHeaderEndings,
    .receiver_words = kCReceivers,
    .owner_heads = kCOwnerHeads,
    .free_functions_bare = true,
};

constexpr LanguageProfile kObjectiveCProfile{
    .name = "Objective-C",
    .keywords = {kCKeywords},
};

}  // namespace prask
