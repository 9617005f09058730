#include "impact/analyze_symbol.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <forward_list>
#include <memory>
#include <memory_resource>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "common/page_memory.h"
#include "corpus/document_reader.h"
#include "corpus/skip_list.h"
#include "corpus/streamed_corpus.h"
#include "impact/definitions/definition_rating.h"
#include "impact/definitions/definition_statement.h"
#include "impact/definitions/import_aliases.h"
#include "impact/definitions/symbol_kind.h"
#include "impact/definitions/type_words.h"
#include "impact/dependencies/dependency_scan.h"
#include "impact/dependencies/dependency_share.h"
#include "impact/dependencies/muster_screen.h"
#include "impact/dependencies/source_bodies.h"
#include "impact/files/file_class.h"
#include "impact/files/generated_header.h"
#include "impact/lexer/lexer.h"
#include "impact/lexer/text_bytes.h"
#include "impact/languages/language_profile.h"
#include "impact/neighbours/common_names.h"
#include "impact/neighbours/ripple.h"
#include "impact/neighbours/twin_sketch.h"
#include "impact/reach/file_imports.h"
#include "impact/reach/name_qualifier.h"
#include "impact/reach/reach_judgement.h"
#include "impact/reach/unit_scope.h"
#include "impact/units/enclosing_unit.h"
#include "impact/units/rating_context.h"
#include "impact/units/unit_name.h"
#include "pattern/prefilter/byte_pair_plan.h"
#include "search/substring.h"
#include "system/pass_pool.h"

namespace prask {
namespace {

// Streamed, bodies up to this size stay from the load: the later passes read
// nearly every file again, and for a small one the system calls of that read
// cost more than the memory it holds.
constexpr size_t kKeptSmallBody = 1024;

constexpr std::string_view kShortNameNote =
    "short/common name \xE2\x80\x94 dependents may be broad; prefer a qualified form";
constexpr std::string_view kNoDefinitionNote =
    "no definition site found \xE2\x80\x94 the symbol may be external, declared outside the searched roots, or a "
    "partial name";

// "not read: dist/, build/ — 3 folders that a built-in rule skips".
std::string builtinSkipsNote(const BuiltinSkips& skips) {
    std::string note = "not read: ";
    for (size_t i = 0; i < kDefaultSkipDirs.size(); ++i) {
        if ((skips.names >> i & 1) == 0) continue;
        if (note.size() > 10) note += ", ";
        note.append(kDefaultSkipDirs[i]).push_back('/');
    }
    note += " \xE2\x80\x94 " + std::to_string(skips.directories) +
            (skips.directories == 1 ? " folder that a built-in rule skips" : " folders that a built-in rule skips");
    return note;
}

bool isShortSymbol(std::string_view symbol) {
    if (symbol.size() < 3) return true;
    return symbol.size() <= 4 && isShortName(symbol);
}

bool isWordBounded(std::string_view body, size_t at, size_t length) {
    if (at > 0 && isWordByte(byteAt(body, at - 1))) return false;
    return at + length == body.size() || !isWordByte(byteAt(body, at + length));
}

// How strongly a dependent reference ties its unit to the symbol: a line
// that defines it, a use in code, a name in a string.
constexpr int referenceStrength(bool def, bool str) { return def ? 2 : str ? 0 : 1; }

std::string_view trimLine(std::string_view line) {
    constexpr std::string_view kTrimmed = " \t\r\n";
    const size_t first = line.find_first_not_of(kTrimmed);
    if (first == std::string_view::npos) return {};
    return line.substr(first, line.find_last_not_of(kTrimmed) - first + 1);
}

// Wall milliseconds since it was made, for AnalysisPhases.
class PhaseClock {
public:
    double elapsedMs() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Processor milliseconds of the calling thread since it was made.
class ThreadClock {
public:
    double elapsedMs() const { return now() - start_; }

    static double now() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }

private:
    double start_ = now();
};

// Memory for one worker's phrase tables, one file after another: the largest
// block given back is kept for the next table that fits in it, so a worker
// does not fault in fresh zeroed pages for every file it sketches.
class ReusedBlock : public std::pmr::memory_resource {
public:
    ~ReusedBlock() override {
        if (kept_.data != nullptr) upstream()->deallocate(kept_.data, kept_.bytes, kept_.alignment);
    }

private:
    struct Block {
        void* data = nullptr;
        size_t bytes = 0;
        size_t alignment = 0;
    };

    void* do_allocate(size_t bytes, size_t alignment) override {
        if (kept_.data != nullptr && bytes <= kept_.bytes && alignment <= kept_.alignment) {
            lent_ = std::exchange(kept_, Block{});
            return lent_.data;
        }
        return upstream()->allocate(bytes, alignment);
    }

    // A block comes back with the size it was asked for; the kept one may be larger.
    void do_deallocate(void* data, size_t bytes, size_t alignment) override {
        Block block{data, bytes, alignment};
        if (data == lent_.data) block = std::exchange(lent_, Block{});
        if (kept_.data != nullptr && kept_.bytes >= block.bytes) {
            upstream()->deallocate(block.data, block.bytes, block.alignment);
            return;
        }
        if (kept_.data != nullptr) upstream()->deallocate(kept_.data, kept_.bytes, kept_.alignment);
        kept_ = block;
    }

    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    static std::pmr::memory_resource* upstream() { return std::pmr::new_delete_resource(); }

    Block kept_;
    Block lent_;  // the kept block while a table holds it
};

// The line of each hit, met left to right. Every LF is counted once and every
// line end looked for once, so a one-line file with many hits stays linear.
class LineCursor {
public:
    explicit LineCursor(std::string_view body) : body_(body), end_(lineEndOf(body, 0)) {}

    // The LF bytes passed are counted 16 at a time; only the last is looked
    // for on its own (a call for each line costs more than the line).
    void moveTo(size_t position) {
        if (position < end_) return;
        const std::string_view passed = body_.substr(counted_, position - counted_);
        if (const uint64_t lines = countByte(passed, '\n'); lines != 0) {
            number_ += static_cast<uint32_t>(lines);
            start_ = counted_ + lineStartOf(passed, passed.size());
        }
        counted_ = position;
        end_ = lineEndOf(body_, position);
    }

    size_t start() const { return start_; }
    uint32_t number() const { return number_; }
    std::string_view line() const { return body_.substr(start_, end_ - start_); }  // without its LF

private:
    std::string_view body_;
    size_t start_ = 0;
    size_t end_;
    size_t counted_ = 0;  // LF bytes before this offset are counted in number_
    uint32_t number_ = 1;
};

// What qualifies one dependent's hit of the symbol, kept apart from the body:
// its word and its type in one string (every row keeps one use at least, and
// tens of thousands of rows wait for their judgement at once).
struct SymbolUse {
    QualifierKind kind = QualifierKind::Bare;
    bool scope = false;
    bool parent = false;
    uint32_t word_size = 0;
    std::string words;  // the word, then the type

    NameQualifier qualifier() const {
        const std::string_view both = words;
        return {kind, both.substr(0, word_size), scope, both.substr(word_size), parent};
    }
    bool operator==(const SymbolUse&) const = default;
};

// What qualifies a dependent row's hits in code, each form once, the first
// hit's first: a unit may write a field `f.Machine` before it calls the
// type `Machine(`, and reaches the seed through either.
using RowUses = std::vector<SymbolUse>;
constexpr size_t kMaxRowUses = 4;

void addRowUse(RowUses& uses, SymbolUse use) {
    if (uses.size() < kMaxRowUses && std::ranges::find(uses, use) == uses.end()) uses.push_back(std::move(use));
}

SymbolUse symbolUseAt(std::string_view body, size_t hit, const LanguageProfile& language) {
    const NameQualifier qualifier = qualifierBefore(body, hit, language);
    std::string words(qualifier.word);
    words.append(qualifier.type);
    return {qualifier.kind, qualifier.scope, qualifier.parent, static_cast<uint32_t>(qualifier.word.size()),
            std::move(words)};
}

// What the scan of one document found. Texts are still slices of its body:
// workers scan documents side by side and only the gathering, in document
// order, copies them into the report's arena.
struct DocumentFindings {
    std::vector<DefinitionSite> sites;
    std::vector<UnitScope> site_scopes;    // of each site
    std::vector<std::string_view> site_units;  // of each local site, the name of its unit (one of `owners`)
    std::vector<DependentRow> dependents;  // `unit` is a slice of the matching header; the scope's owner one of `owners`
    std::vector<std::string_view> headers;  // the header line of each dependent's unit
    std::vector<RowUses> uses;              // of each dependent: what qualifies its hits
    std::forward_list<std::string> owners;  // the owners' names, copied out of the body (none: no allocation)
    std::optional<FileImports> imports;     // of a file with sites or dependents
    std::vector<CommentRow> comments;       // no more than the report keeps
    uint64_t comments_found = 0;
    KindEvidence kinds;
    Error error = Error::None;

    std::string texts;  // streamed: the texts, when the body does not stay

    // The texts, once the body they slice has moved from `from` to `to`.
    void rebase(std::string_view from, std::string_view to) {
        auto moved = [&](std::string_view& text) {
            if (!text.empty()) text = {to.data() + (text.data() - from.data()), text.size()};
        };
        for (CommentRow& row : comments) moved(row.text);
        for (DependentRow& row : dependents) moved(row.unit);
        for (std::string_view& header : headers) moved(header);
    }

    // Copies the texts out of the body, which is about to go. Consecutive
    // dependents of one unit share their header: it is copied once.
    void keepTexts() {
        size_t bytes = 0;
        for (const CommentRow& row : comments) bytes += row.text.size();
        for (size_t i = 0; i < headers.size(); ++i) {
            if (i == 0 || !sameText(headers[i], headers[i - 1])) bytes += headers[i].size();
        }
        texts.reserve(bytes);  // the copies below never move
        auto copy = [&](std::string_view text) {
            const size_t at = texts.size();
            texts.append(text);
            return std::string_view(texts).substr(at, text.size());
        };
        for (CommentRow& row : comments) row.text = copy(row.text);
        std::string_view from, to;
        for (size_t i = 0; i < headers.size(); ++i) {
            if (i == 0 || !sameText(headers[i], from)) {
                from = headers[i];
                to = copy(from);
            }
            headers[i] = to;
            DependentRow& row = dependents[i];
            if (!row.unit.empty()) row.unit = to.substr(static_cast<size_t>(row.unit.data() - from.data()), row.unit.size());
        }
    }

private:
    static bool sameText(std::string_view a, std::string_view b) { return a.data() == b.data() && a.size() == b.size(); }
};

// One worker's way to the bodies: those of the corpus in memory, or a
// streamed corpus's read again. A body that is no longer what the load read
// comes back empty and marks the analysis `changed`. Streamed, it reads into
// `buffer` when given one, else into a buffer of its own.
class BodyAccess {
public:
    BodyAccess(std::span<const std::string_view> bodies, const StreamedCorpus* streamed, std::atomic<bool>& changed,
               std::pmr::string* buffer = nullptr)
        : bodies_(bodies), changed_(changed) {
        if (streamed != nullptr && buffer != nullptr) reader_.emplace(*streamed, *buffer);
        else if (streamed != nullptr) reader_.emplace(*streamed);
    }

    std::string_view body(uint32_t document) {
        if (!reader_) return bodies_[document];
        std::optional<std::string_view> body = reader_->body(document);
        if (body) return *body;
        changed_.store(true, std::memory_order_relaxed);
        return {};
    }

private:
    std::span<const std::string_view> bodies_;
    std::optional<StreamedReader> reader_;
    std::atomic<bool>& changed_;
};

// Twins, the second hop and the dependency candidates, which the workers
// share file by file: each file is read once for all, in batches
// taken in turn, so a large file late in the list does not leave one worker a
// long tail. The dependency candidates come first, nearest first, so that
// the names they settle early are not searched for further. Each file leaves
// its distance to the seed's file (or kNoTwin), its first call (or kNoCall)
// and its definitions of the seed's names; the rows are gathered afterwards.
// A file whose sketch fails is no twin.
struct RelatedShare {
    static constexpr double kNoTwin = -1.0;
    static constexpr size_t kBatch = 16;  // files per share of work worth a thread

    std::span<const std::string_view> paths;
    const std::optional<SeedSketch>& seed_sketch;
    const std::vector<bool>& twin_candidates;  // with the seed's sketch
    std::vector<double>& distances;
    const std::optional<RippleSearch>& ripple;
    const PatternScreenBuilder& build_screen;
    std::vector<RippleAnswer>& first_calls;
    DependencyShare* dependencies;  // none: no dependency search
    std::span<const uint32_t> order;  // the documents in the order to visit them: by index when empty
    std::atomic<size_t> next{0};
    std::atomic<Error> error{Error::None};

    // Processor time of each part, summed over the workers when timed.
    enum Part { kReads, kRipple, kDependencies, kTwins, kParts };
    bool timed = false;
    std::array<std::atomic<double>, kParts> part_ms{};

    size_t batches() const { return (paths.size() + kBatch - 1) / kBatch; }

    void searchFiles(BodyAccess& bodies) {
        try {
            ReusedBlock memory;
            PhraseEnds ends;
            // Screens of the second hop's calls and of the seed's names,
            // each built at the first file that needs it. (One screen over
            // both reads a file once, but a screen of many more patterns is
            // slower than two.)
            std::unique_ptr<PatternScreen> calls_screen, names_screen;
            std::vector<bool> occurs;
            FileSearchScratch names_scratch;
            // Each step's time goes to the part it served.
            std::array<double, kParts> spent{};
            double lap_start = timed ? ThreadClock::now() : 0.0;
            auto lap = [&](Part part) {
                if (!timed) return;
                const double now = ThreadClock::now();
                spent[part] += now - lap_start;
                lap_start = now;
            };
            auto built = [&](std::unique_ptr<PatternScreen>& screen, const std::vector<std::string>& patterns) {
                if (!screen) {
                    auto made = build_screen(patterns);
                    if (!made) return made.error();
                    screen = std::move(*made);
                }
                return Error::None;
            };
            for (size_t begin; (begin = next.fetch_add(kBatch, std::memory_order_relaxed)) < paths.size();) {
                for (size_t position = begin; position < std::min(begin + kBatch, paths.size()); ++position) {
                    const uint32_t index = order.empty() ? static_cast<uint32_t>(position) : order[position];
                    const size_t document = index;
                    const bool twin = seed_sketch && twin_candidates[document];
                    const bool call = ripple && ripple->searches(index, paths[document]);
                    const bool names = dependencies && position < dependencies->candidates();
                    if (!twin && !call && !names) continue;
                    const std::string_view body = bodies.body(index);
                    lap(kReads);
                    if (names) {
                        if (Error error = built(names_screen, dependencies->patterns()); error != Error::None) {
                            return fail(error);
                        }
                        dependencies->search(position, *names_screen, body, profileOf(paths[document]),
                                             names_scratch);
                        lap(kDependencies);
                    }
                    if (body.empty()) continue;
                    if (call) {
                        if (Error error = built(calls_screen, ripple->patterns()); error != Error::None) return fail(error);
                        first_calls[document] = ripple->firstCall(*calls_screen, occurs, body, paths[document]);
                        lap(kRipple);
                    }
                    if (twin) {
                        const Result<std::optional<double>> distance =
                            distanceWithin(*seed_sketch, body, kTwinThreshold, ends, &memory);
                        if (distance && *distance) distances[document] = **distance;
                        lap(kTwins);
                    }
                }
            }
            lap(kReads);
            for (size_t part = 0; part < kParts; ++part) part_ms[part].fetch_add(spent[part], std::memory_order_relaxed);
        } catch (const std::bad_alloc&) {
            fail(Error::OutOfMemory);
        }
    }

    // The search stops on every worker at the first failure.
    void fail(Error failure) {
        Error none = Error::None;
        error.compare_exchange_strong(none, failure);
        next.store(paths.size(), std::memory_order_relaxed);
    }
};

// Streamed, the analysis scans each file while the load has it (as its
// BodyVisitor) and reads the others again for the later passes; in memory it
// scans the bodies it is given.
class Analysis : public BodyVisitor {
public:
    Analysis(std::span<const std::string_view> bodies, std::span<const std::string_view> paths,
             std::string_view symbol, size_t workers, AnalysisPhases* phases)
        : bodies_(bodies),
          paths_(paths),
          symbol_(symbol),
          symbol_pair_(symbol.empty() ? BytePair{} : defaultBytePair(symbol)),
          workers_(std::max<size_t>(workers, 1)),
          phases_(phases) {}

    // The analysis of a streamed corpus that this analysis visited while it
    // loaded; none when some file changed between its reads.
    Result<std::optional<ImpactReport>> runStreamed(StreamedCorpus& corpus);
    Result<ImpactReport> run();

    void begin(size_t files, size_t workers) override;
    bool visit(size_t worker, size_t file, std::string_view path, std::string_view body) override;
    void kept(size_t file, std::string_view from, std::string_view body) override;

private:
    Error scanDocuments();
    void sortDefinitionSites();
    Error gatherFindings();
    UnitScope ownScope(UnitScope scope);
    void judgeDependents();
    // Once the rows are judged, only the second hop asks for imports, and
    // only those of the files with a row kept: the others are let go before
    // the shared pass, which can take their memory.
    void keepImportsOfRows() {
        std::vector<bool> kept(paths_.size(), false);
        for (const DependentRow& row : report_.dependents) kept[row.document] = true;
        std::erase_if(imports_, [&kept](const FileImportsOf& imports) { return !kept[imports.document]; });
    }
    const FileImports* importsOf(uint32_t document) const {
        const auto at = std::ranges::lower_bound(imports_, document, {}, &FileImportsOf::document);
        return at != imports_.end() && at->document == document ? at->imports.get() : nullptr;
    }
    std::unique_ptr<DocumentFindings> scanFile(uint32_t document, std::string_view body, std::string_view path,
                                               std::pmr::vector<SpanClass>& classes) const;
    Error scanDocument(uint32_t document, std::string_view body, std::string_view path, size_t first,
                       DocumentFindings& found, std::pmr::vector<SpanClass>& classes) const;
    SourceBodies sourceBodies();
    Error findRelated();
    Result<std::optional<DependencySearch>> prepareDependencies();
    Error finishDependencies(DependencySearch& search, DependencyShare* share);
    std::vector<bool> twinCandidates() const;
    std::optional<std::string> chooseSeedText();
    std::string_view rippleExtension() const;
    template <typename Pass>
    void spread(Pass& pass, size_t batches);
    size_t findSymbol(std::string_view body, size_t from) const;

    std::span<const std::string_view> bodies_;
    std::span<const std::string_view> paths_;
    std::string_view symbol_;
    BytePair symbol_pair_;  // the symbol's probe bytes, chosen once for every body
    size_t workers_;
    AnalysisPhases* phases_;        // null: not timed
    std::optional<PassPool> pool_;  // started at the first pass worth spreading
    ImpactReport report_;
    KindEvidence kinds_;
    std::vector<std::unique_ptr<DocumentFindings>> findings_;  // by document; none without SYMBOL
    // Streamed: the corpus, and what the load's visits left.
    const StreamedCorpus* streamed_ = nullptr;
    std::span<std::pmr::string> load_buffers_;  // the load's workers', reused by the workers of the same number
    // Each loading worker classes the bytes of the files it scans in its own
    // slice of one block on huge pages: most of those files are far smaller
    // than a huge page, which a buffer of each worker's own would hold whole.
    // A larger file's classes go to a buffer of the worker's own, made at
    // its first such file.
    static constexpr size_t kVisitSlice = 512 * 1024;
    struct VisitClasses {
        std::pmr::monotonic_buffer_resource slice;  // holds `small` alone
        std::pmr::vector<SpanClass> small{&slice};
        std::pmr::vector<SpanClass> large{hugePageMemory()};

        explicit VisitClasses(char* at) : slice(at, kVisitSlice, std::pmr::null_memory_resource()) {
            small.reserve(kVisitSlice);
        }
        std::pmr::vector<SpanClass>& forBody(size_t size) {
            if (size <= kVisitSlice) return small;
            if (large.capacity() == 0) large.reserve(kMaxDocumentSize);
            return large;
        }
    };
    struct BlockRelease {
        size_t bytes;
        void operator()(char* block) const { hugePageMemory()->deallocate(block, bytes); }
    };
    std::unique_ptr<char[], BlockRelease> visit_block_;  // the slices
    std::vector<std::unique_ptr<VisitClasses>> visit_classes_;  // one per loading worker
    std::atomic<bool> out_of_memory_{false};
    std::atomic<bool> changed_{false};  // a file read again was no longer the one loaded
    std::optional<SourceBodies> source_bodies_;      // the dependency scan's
    uint32_t seed_document_ = 0;                     // the chosen definition's
    // Who can reach what: the imports of the files with sites or dependents,
    // by document (a few of the files: a slot for every file would cost
    // more); every definition site's scope; what qualifies each dependent's
    // hit, in gathering order until they are judged.
    struct FileImportsOf {
        uint32_t document;
        std::unique_ptr<FileImports> imports;
    };
    struct SitePlace {
        uint32_t document;
        uint32_t line;
        UnitScope scope;
        bool generated;
        bool local;                   // a local in a function's body
        std::string_view local_unit;  // that function's name
    };
    std::vector<FileImportsOf> imports_;  // by document, ascending
    std::vector<SitePlace> site_places_;
    std::vector<RowUses> uses_;
};

void Analysis::begin(size_t files, size_t workers) {
    findings_.resize(files);
    const size_t bytes = workers * kVisitSlice;
    visit_block_ = {static_cast<char*>(hugePageMemory()->allocate(bytes)), BlockRelease{bytes}};
    visit_classes_.reserve(workers);
    for (size_t i = 0; i < workers; ++i) {
        visit_classes_.push_back(std::make_unique<VisitClasses>(visit_block_.get() + i * kVisitSlice));
    }
}

// Files are numbered as the load visits them: their rows name documents
// only once gathered. Small bodies stay; the rows of other files keep copies
// of their texts, and the seed's file is read again like any other.
bool Analysis::visit(size_t worker, size_t file, std::string_view path, std::string_view body) {
    try {
        std::unique_ptr<DocumentFindings> found =
            scanFile(static_cast<uint32_t>(file), body, path, visit_classes_[worker]->forBody(body.size()));
        const bool keep = body.size() <= kKeptSmallBody;
        if (found && !keep) found->keepTexts();
        findings_[file] = std::move(found);
        return keep;
    } catch (const std::bad_alloc&) {
        out_of_memory_.store(true, std::memory_order_relaxed);
        return false;
    }
}

void Analysis::kept(size_t file, std::string_view from, std::string_view body) {
    if (findings_[file]) findings_[file]->rebase(from, body);
}

Result<std::optional<ImpactReport>> Analysis::runStreamed(StreamedCorpus& corpus) {
    if (out_of_memory_.load()) return fail(Error::OutOfMemory);
    streamed_ = &corpus;
    load_buffers_ = corpus.buffers;
    bodies_ = corpus.kept;
    paths_ = corpus.paths;
    Result<ImpactReport> report = run();
    if (!report) return std::unexpected(report.error());
    if (changed_.load()) return std::nullopt;
    return std::move(*report);
}

Result<ImpactReport> Analysis::run() {
    report_.short_name = isShortSymbol(symbol_);
    if (report_.short_name) report_.notes.push_back(kShortNameNote);
    const PhaseClock scan;
    if (streamed_ == nullptr) {
        if (Error error = scanDocuments(); error != Error::None) return fail(error);
    }
    if (Error error = gatherFindings(); error != Error::None) return fail(error);
    if (phases_ != nullptr) phases_->scan_ms = scan.elapsedMs();
    report_.kind = kinds_.kind();

    sortDefinitionSites();
    judgeDependents();
    sortDependentRows(report_.dependents);
    report_.dependents_found = report_.dependents.size();
    if (report_.dependents.size() > kMaxDependents) {
        report_.dependents.resize(kMaxDependents);
        report_.dependents.shrink_to_fit();  // the rows cut are let go before the shared pass too
    }
    keepImportsOfRows();

    const PhaseClock related;
    if (Error error = findRelated(); error != Error::None) return fail(error);
    if (phases_ != nullptr) phases_->related_ms = related.elapsedMs();
    // The kind and the choice of the seed's body saw every site; the report
    // lists the first ones, as many as dependents, and counts the rest omitted.
    const uint64_t sites_found = report_.definition_sites.size();
    if (sites_found > kMaxDefinitionSites) report_.definition_sites.resize(kMaxDefinitionSites);
    report_.omitted = (sites_found - report_.definition_sites.size()) +
                      (report_.dependents_found - report_.dependents.size()) +
                      (report_.dependencies_found - std::min<uint64_t>(report_.dependencies_found,
                                                                       report_.dependencies.size())) +
                      (report_.comments_found - report_.comments.size()) +
                      (report_.twins_found - report_.twins.size()) +
                      (report_.ripple_found - std::min<uint64_t>(report_.ripple_found, report_.ripple.size()));
    if (report_.definition_sites.empty()) report_.notes.push_back(kNoDefinitionNote);
    report_.symbol = report_.arena->copy(symbol_);
    report_.files = paths_.size();
    return std::move(report_);
}

// The site a user asks for first: authored before generated; then a
// definition outside a function's body before a local in one; then authored
// files before test-like ones; then one at file scope, in a namespace or a
// type before an import's alias; then a type, a function or anything else
// before a constructor defined outside its class, and that before a field.
// Otherwise document order. A local stays only where nothing else defines
// the name.
void Analysis::sortDefinitionSites() {
    auto rank = [this](const DefinitionSite& site) {
        return std::tuple(site.generated, site.standing == SiteStanding::Local,
                          isTestOrGeneratedPath(paths_[site.document]), site.standing, site.role);
    };
    std::stable_sort(report_.definition_sites.begin(), report_.definition_sites.end(),
                     [&](const DefinitionSite& a, const DefinitionSite& b) { return rank(a) < rank(b); });
    // A local of a function's body is no seed where anything else defines the name.
    auto local = [](const DefinitionSite& site) { return site.standing == SiteStanding::Local; };
    if (!std::ranges::all_of(report_.definition_sites, local)) std::erase_if(report_.definition_sites, local);
}

// Workers take documents in batches; each worker keeps one span-class buffer
// for all the documents it scans.
Error Analysis::scanDocuments() {
    constexpr size_t kBatch = 64;
    findings_.resize(bodies_.size());
    std::atomic<size_t> next{0};
    std::atomic<bool> out_of_memory{false};
    auto scanBatches = [&](size_t) {
        std::pmr::vector<SpanClass> classes;
        for (size_t begin; (begin = next.fetch_add(kBatch, std::memory_order_relaxed)) < bodies_.size();) {
            for (size_t document = begin; document < std::min(begin + kBatch, bodies_.size()); ++document) {
                try {
                    findings_[document] =
                        scanFile(static_cast<uint32_t>(document), bodies_[document], paths_[document], classes);
                } catch (const std::bad_alloc&) {
                    out_of_memory.store(true, std::memory_order_relaxed);
                }
            }
        }
    };
    spread(scanBatches, (bodies_.size() + kBatch - 1) / kBatch);
    return out_of_memory.load() ? Error::OutOfMemory : Error::None;
}

// The findings in document order, as one pass over the documents would have
// left them; texts are copied into the report's arena here.
Error Analysis::gatherFindings() {
    // The lists grow to their whole size at once: a doubling vector of tens
    // of thousands of rows leaves fresh pages behind each step.
    size_t dependents = 0, sites = 0, imports = 0;
    for (const std::unique_ptr<DocumentFindings>& found : findings_) {
        if (!found) continue;
        dependents += found->dependents.size();
        sites += found->sites.size();
        imports += found->imports.has_value();
    }
    imports_.reserve(imports_.size() + imports);
    report_.dependents.reserve(report_.dependents.size() + dependents);
    uses_.reserve(uses_.size() + dependents);
    report_.definition_sites.reserve(report_.definition_sites.size() + sites);
    site_places_.reserve(site_places_.size() + sites);
    for (uint32_t document = 0; document < paths_.size(); ++document) {
        const size_t scanned = streamed_ != nullptr ? streamed_->visited_as[document] : document;
        if (!findings_[scanned]) continue;
        DocumentFindings& found = *findings_[scanned];
        if (found.error != Error::None) return found.error;
        for (DefinitionSite& site : found.sites) site.document = document;
        for (DependentRow& row : found.dependents) row.document = document;
        for (CommentRow& row : found.comments) row.document = document;
        ++report_.files_with_symbol;
        report_.definition_sites.insert(report_.definition_sites.end(), found.sites.begin(), found.sites.end());
        for (size_t i = 0; i < found.sites.size(); ++i) {
            const bool local = found.sites[i].standing == SiteStanding::Local;
            site_places_.push_back({document, found.sites[i].line, ownScope(found.site_scopes[i]),
                                    found.sites[i].generated != 0, local,
                                    local ? report_.arena->copy(found.site_units[i]) : std::string_view{}});
        }
        if (found.imports) imports_.push_back({document, std::make_unique<FileImports>(std::move(*found.imports))});
        for (RowUses& uses : found.uses) uses_.push_back(std::move(uses));
        kinds_.merge(found.kinds);
        report_.comments_found += found.comments_found;
        for (const CommentRow& row : found.comments) {
            if (report_.comments.size() == kMaxComments) break;
            report_.comments.push_back({report_.arena->copy(row.text), row.document, row.line});
        }
        std::string_view header, copied;
        for (size_t i = 0; i < found.dependents.size(); ++i) {
            DependentRow row = found.dependents[i];
            if (!row.unit.empty()) {
                if (found.headers[i].data() != header.data() || found.headers[i].size() != header.size()) {
                    header = found.headers[i];
                    copied = report_.arena->copy(header);
                }
                row.unit = copied.substr(static_cast<size_t>(row.unit.data() - header.data()), row.unit.size());
            }
            row.scope = ownScope(row.scope);
            report_.dependents.push_back(row);
        }
        findings_[scanned].reset();
    }
    findings_.clear();
    findings_.shrink_to_fit();
    return Error::None;
}

// The scope with its owner's name copied into the report's arena.
UnitScope Analysis::ownScope(UnitScope scope) {
    if (!scope.owner.empty()) scope.owner = report_.arena->copy(scope.owner);
    return scope;
}

// Marks the dependent rows whose file can reach no definition of the symbol:
// none of the authored ones (or, without those, none at all) by the rules of
// its language, a Go namesake's `other.Background()`, a bare call of another
// package's name; a local reaches only its own function's rows. Rows of one
// file whose hits read alike share one answer.
void Analysis::judgeDependents() {
    // The definitions of the seed's sort: the first site's, a member (a
    // method, a field) or none (a function, a type), whose namesakes of the
    // other sort are another symbol's.
    std::vector<const SitePlace*> sites;
    for (const bool authored : {true, false}) {
        for (const SitePlace& site : site_places_) {
            if (site.generated != authored) sites.push_back(&site);
        }
        if (!sites.empty()) break;
    }
    if (!sites.empty()) {
        const DefinitionSite& seed = report_.definition_sites.front();
        const auto first = std::ranges::find_if(site_places_, [&seed](const SitePlace& site) {
            return site.document == seed.document && site.line == seed.line;
        });
        if (first != site_places_.end()) {
            std::erase_if(sites, [first](const SitePlace* site) { return site->scope.member != first->scope.member; });
        }
    }
    if (!sites.empty()) {
        // A local reaches the rows of its own function whatever qualifies
        // them; the other sites' answer depends on the file and the uses
        // alone, so rows of one file that read alike share it (the first
        // few ways a file's rows read are remembered).
        constexpr size_t kAnswersKept = 16;
        uint32_t document = UINT32_MAX;
        std::vector<std::pair<const RowUses*, bool>> answered;  // of the rows of `document`
        for (size_t i = 0; i < report_.dependents.size() && i < uses_.size(); ++i) {
            DependentRow& row = report_.dependents[i];
            const RowUses& uses = uses_[i];
            if (row.document != document) {
                document = row.document;
                answered.clear();
            }
            const bool own_local = std::ranges::any_of(sites, [&](const SitePlace* site) {
                return site->local && site->document == row.document && !row.unit.empty() &&
                       row.unit == site->local_unit;
            });
            bool reachable = !uses.empty() && own_local;
            if (!reachable) {
                const auto known = std::ranges::find_if(answered, [&](const auto& seen) { return *seen.first == uses; });
                if (known != answered.end()) {
                    reachable = known->second;
                } else {
                    const UsePlace place{.path = paths_[row.document], .imports = importsOf(row.document), .body = {}};
                    reachable = std::ranges::any_of(uses, [&](const SymbolUse& use) {
                        const NameQualifier qualifier = use.qualifier();
                        return std::ranges::any_of(sites, [&](const SitePlace* site) {
                            if (site->local) return false;
                            const std::string_view path = paths_[site->document];
                            return reachOf({path, symbol_, site->scope, importsOf(site->document)}, place, qualifier,
                                           profileOf(path)) != Reachability::Cannot;
                        });
                    });
                    if (answered.size() < kAnswersKept) answered.emplace_back(&uses, reachable);
                }
            }
            row.unreachable = reachable ? 0 : 1;
        }
    }
    uses_.clear();
    uses_.shrink_to_fit();
}

// None when the body does not hold the symbol's bytes.
std::unique_ptr<DocumentFindings> Analysis::scanFile(uint32_t document, std::string_view body, std::string_view path,
                                                     std::pmr::vector<SpanClass>& classes) const {
    const size_t first = findSymbol(body, 0);
    if (first == std::string_view::npos) return nullptr;
    auto found = std::make_unique<DocumentFindings>();
    found->error = scanDocument(document, body, path, first, *found, classes);
    return found;
}

Error Analysis::scanDocument(uint32_t document, std::string_view body, std::string_view path, size_t first,
                             DocumentFindings& found, std::pmr::vector<SpanClass>& classes) const {
    const bool source = isSourcePath(path);
    const uint8_t generated = isGeneratedPath(path) || hasGeneratedHeader(body);
    const LanguageProfile& language = profileOf(path);
    // Every hit outside source files takes the comment path, whatever its span.
    if (source) {
        classes.resize(std::max(classes.size(), body.size()));
        classifySpans(body, std::span(classes.data(), body.size()), language.lexer_rule);
    }

    const std::span<const SpanClass> code_classes(classes.data(), source ? body.size() : 0);
    BodyPlaces places(body, code_classes, language);
    auto unitAt = [&](size_t line_start) -> Result<std::optional<UnitRange>> {
        Result<EnclosingUnits*> units = places.units();
        if (!units) return std::unexpected(units.error());
        return (*units)->find(line_start);
    };
    RatingContext context;  // of the line `context_line`
    uint32_t context_line = 0;
    auto contextOf = [&](uint32_t line, size_t line_start) -> Error {
        if (context_line == line) return Error::None;
        Result<RatingContext> placed = places.contextAt(line_start);
        if (!placed) return placed.error();
        context = *placed;
        context_line = line;
        return Error::None;
    };
    std::optional<UnitRange> range;  // the unit of the last dependent row
    std::optional<UnitRange> named;  // the unit whose name is `unit_name`
    std::string_view header, unit_name;
    UnitScope unit_scope;  // of `named`
    // A scope whose owner's name is copied out of the body.
    auto keptScope = [&found](UnitScope scope) {
        if (!scope.owner.empty()) scope.owner = found.owners.emplace_front(scope.owner);
        return scope;
    };
    // The scope of a definition site: its unit's, when the site's line heads
    // one (`static int\ndo_test (void)`), else its line's.
    auto siteScope = [&](size_t line_start, std::string_view code_line) -> Result<UnitScope> {
        Result<EnclosingUnits*> units = places.units();
        if (!units && units.error() == Error::OutOfMemory) return std::unexpected(units.error());
        // A body too large to index: the line alone.
        if (!units) return keptScope(unitScopeOf(body, line_start, code_line, symbol_, {}, path, language));
        std::string_view head = code_line;
        const std::optional<UnitRange> unit = (*units)->find(line_start);
        if (unit && unit->start <= line_start) {
            const std::string_view unit_header =
                unitHeaderLine(body.substr(unit->start, unit->end - unit->start),
                               code_classes.subspan(unit->start, unit->end - unit->start), language);
            if (findWholeWordAt(unit_header, symbol_)) head = unit_header;
        }
        const size_t start = head.data() >= body.data() && head.data() < body.data() + body.size()
                                 ? static_cast<size_t>(head.data() - body.data())
                                 : line_start;
        return keptScope(unitScopeOf(body, start, head, symbol_, (*units)->blockHead(start), path, language));
    };
    uint32_t last_definition = 0, last_dependent = 0, last_comment = 0;
    uint32_t rated_line = 0;  // statements of one line rate alike: rated once
    DefinitionShape shape;
    std::string statement_scratch, line_scratch;
    std::string_view code_line;  // the line of `code_line_number`, its comments blanked
    uint32_t code_line_number = 0;
    LineCursor lines(body);

    for (size_t at = first; at != std::string_view::npos;) {
        if (!isWordBounded(body, at, symbol_.size()) ||
            (language.continues_name && language.continues_name(body, at + symbol_.size()))) {
            at = findSymbol(body, at + 1);
            continue;
        }
        const size_t hit = at;
        at = findSymbol(body, at + symbol_.size());
        lines.moveTo(hit);
        const uint32_t line = lines.number();
        const SpanClass span = source ? classes[hit] : SpanClass::Comment;

        if (span == SpanClass::Comment) {
            ++found.comments_found;
            if (line == last_comment) continue;
            if (found.comments.size() < kMaxComments) found.comments.push_back({trimLine(lines.line()), document, line});
            last_comment = line;
            continue;
        }
        auto codeLine = [&] {
            if (code_line_number != line) {
                code_line = blankComments(lines.line(), code_classes.subspan(lines.start(), lines.line().size()),
                                          line_scratch);
                code_line_number = line;
            }
            return code_line;
        };
        if (span == SpanClass::Code && line != last_definition) {
            if (rated_line != line) {
                if (Error e = contextOf(line, lines.start()); e != Error::None) return e;
                shape = rateDefinitionShape(
                    definitionStatement(body, code_classes, lines.start(), statement_scratch).text, symbol_, context);
                if (shape.rating != 0 && isLabelLine(codeLine(), symbol_)) {
                    Result<std::optional<UnitRange>> unit = unitAt(lines.start());
                    if (!unit) return unit.error();
                    if (*unit) shape = {};
                }
                rated_line = line;
            }
            if (shape.rating != 0) {
                Result<bool> local = places.inLocalScope(lines.start());
                if (!local) return local.error();
                const SiteStanding standing = *local                                     ? SiteStanding::Local
                                              : isImportAlias(codeLine(), symbol_, language) ? SiteStanding::ImportAlias
                                                                                             : SiteStanding::Scope;
                // A field: a member of a type's body that is no method nor a type of its own.
                const bool field = isRecordHead(context.block_head) && !shape.signature &&
                                   shape.form != DefinitionForm::Type && shape.form != DefinitionForm::Function;
                const SiteRole role = isOutOfClassConstructor(codeLine(), symbol_) ? SiteRole::OutOfClassConstructor
                                      : field                                       ? SiteRole::Field
                                                                                    : SiteRole::Definition;
                found.sites.push_back({document, line, generated, standing, role});
                Result<UnitScope> scope = siteScope(lines.start(), codeLine());
                if (!scope) return scope.error();
                found.site_scopes.push_back(*scope);
                // A local is its function's alone: the name of the unit around it.
                std::string_view local_unit;
                if (standing == SiteStanding::Local) {
                    Result<std::optional<UnitRange>> unit = unitAt(lines.start());
                    if (!unit) return unit.error();
                    if (*unit) {
                        local_unit = found.owners.emplace_front(unitNameInHeader(
                            unitHeaderLine(body.substr((*unit)->start, (*unit)->end - (*unit)->start),
                                           code_classes.subspan((*unit)->start, (*unit)->end - (*unit)->start), language),
                            language));
                    }
                }
                found.site_units.push_back(local_unit);
                found.kinds.add(codeLine(), symbol_, shape);
                last_definition = line;
                continue;
            }
        }

        // A second hit on a definition's own line (`Queue::Queue(int size)`) is that definition's;
        // a hit in a string is no definition elsewhere (`formatName: https://...` in a template).
        auto definesOnItsLine = [&]() -> Result<bool> {
            if (line == last_definition) return true;
            if (span != SpanClass::Code) return false;
            if (Error e = contextOf(line, lines.start()); e != Error::None) return std::unexpected(e);
            return rateDefinition(codeLine(), symbol_, context) != 0 && !(range && isLabelLine(codeLine(), symbol_));
        };
        if ((range && hit >= range->start && hit < range->end) || line == last_dependent) {
            // The row's further hits in code: what qualifies each may reach the seed.
            if (span == SpanClass::Code && !found.uses.empty()) {
                addRowUse(found.uses.back(), symbolUseAt(body, hit, language));
            }
            // The unit's row (or the line's) takes its strongest reference: a
            // definition's over a use, a use over a name in a string. Only
            // a code hit under a row of a string, or a hit on the
            // definition's line, can be stronger.
            DependentRow& row = found.dependents.back();
            const int held = referenceStrength(row.def, row.str);
            if (held == 2 || (line != last_definition && (held == 1 || span != SpanClass::Code))) continue;
            const Result<bool> def = definesOnItsLine();
            if (!def) return def.error();
            if (referenceStrength(*def, span == SpanClass::String) > held) {
                row.line = line;
                row.def = *def;
                row.str = span == SpanClass::String;
                last_dependent = line;
            }
            continue;
        }
        Result<std::optional<UnitRange>> unit = unitAt(hit);  // of two functions on the line, the hit's
        if (!unit) return unit.error();
        range = *unit;
        if (range && range != named) {
            header = unitHeaderLine(body.substr(range->start, range->end - range->start),
                                    code_classes.subspan(range->start, range->end - range->start), language);
            unit_name = unitNameInHeader(header, language);
            named = range;
            Result<EnclosingUnits*> units = places.units();
            if (!units) return units.error();
            unit_scope = keptScope(unitScopeOf(body, range->start, header, unit_name,
                                               (*units)->blockHead(range->start), path, language));
        }
        const Result<bool> def = definesOnItsLine();
        if (!def) return def.error();
        found.headers.push_back(range ? header : std::string_view());
        found.dependents.push_back({.unit = range ? unit_name : std::string_view(),
                                    .document = document,
                                    .line = line,
                                    .def = *def,
                                    .str = span == SpanClass::String,
                                    .gen = generated,
                                    .scope = range ? unit_scope : UnitScope{}});
        found.uses.push_back({symbolUseAt(body, hit, language)});
        last_dependent = line;
    }
    if (!found.sites.empty() || !found.dependents.empty()) found.imports.emplace(path, body, language);
    return Error::None;
}

// The next occurrence of the symbol at or after `from`, or npos.
size_t Analysis::findSymbol(std::string_view body, size_t from) const {
    if (symbol_.empty()) return body.find(symbol_, from);
    return findSubstringWithPair(body, from, symbol_, symbol_pair_).value_or(std::string_view::npos);
}

// Line starts of one body, asked for in increasing line order: each asks
// only for the lines between the last answer and its own.
class ForwardLineStarts {
public:
    explicit ForwardLineStarts(std::string_view body) : body_(body) {}

    size_t startOf(uint32_t line) {
        if (line < line_) *this = ForwardLineStarts(body_);
        for (; line_ < line && start_ < body_.size(); ++line_) {
            start_ = std::min(body_.find('\n', start_), body_.size()) + 1;
        }
        return std::min(start_, body_.size());
    }

private:
    std::string_view body_;
    uint32_t line_ = 1;
    size_t start_ = 0;  // where line_ starts
};

// The unit text of the definition inside a unit whose statement rates
// highest, the first of equals; none when no site lies in a unit. A
// document's sites of one rank lie side by side, lines rising (the sort keeps
// document order within a rank and a document is generated as a whole), so
// its units and line starts are read once for each rank it has sites of.
std::optional<std::string> Analysis::chooseSeedText() {
    std::optional<DefinitionSite> chosen;
    std::string seed_text;  // a copy: the body it comes from may be read again into the same buffer
    int best = 0;  // 8 for an authored site, twice the rating, and one more for a site outside a macro
    std::optional<BodyPlaces> places;
    EnclosingUnits* units = nullptr;
    std::optional<ForwardLineStarts> lines;
    std::vector<SpanClass> classes;
    std::string scratch;
    uint32_t units_document = 0;
    BodyAccess bodies(bodies_, streamed_, changed_);
    std::string_view body;
    auto orThrow = [](Error e) {
        if (e == Error::OutOfMemory) throw std::bad_alloc();
    };
    for (const DefinitionSite& site : report_.definition_sites) {
        if (!units || units_document != site.document) {
            body = bodies.body(site.document);
            units = nullptr;
            const LanguageProfile& language = profileOf(paths_[site.document]);
            classes.resize(body.size());
            classifySpans(body, classes, language.lexer_rule);
            places.emplace(body, classes, language);
            Result<EnclosingUnits*> built = places->units();
            if (!built) {
                orThrow(built.error());
                continue;  // a body too large to index has no unit
            }
            units = *built;
            lines.emplace(body);
            units_document = site.document;
        }
        // The unit is the one the statement's last line opens or lies in: a
        // signature's brace may stand on a later line than its name.
        const size_t line_start = lines->startOf(site.line);
        const DefinitionStatement statement = definitionStatement(body, classes, line_start, scratch);
        // On a line of several functions, the one the name heads.
        const size_t at = statement.last_line == line_start ? std::min(body.find(symbol_, line_start), body.size())
                                                            : statement.last_line;
        const auto unit = units->find(at);
        if (!unit) continue;
        // A local's unit is its own where it heads one (a nested function), else the function around it,
        // whose names are not the local's.
        if (site.standing == SiteStanding::Local && unit->start < line_start) continue;
        Result<RatingContext> context = places->contextAt(line_start);
        if (!context) orThrow(context.error());
        // A macro yields to a function of the same rating: `#define kfree(p)
        // free(p)` in one program's shim says less of kfree than its body.
        // An authored body says more than a test's, a testdata copy's or a
        // generated one, whatever their ratings.
        const DefinitionRating rating = rateDefinition(statement.text, symbol_, context.value_or(RatingContext{}));
        const int authored = isTestOrGeneratedPath(paths_[site.document]) ? 0 : 8;
        const int rank = authored + 2 * rating + (units->inMacro(line_start) ? 0 : 1);
        if (chosen && rank <= best) continue;
        chosen = site;
        seed_text.assign(body.substr(unit->start, unit->end - unit->start));
        best = rank;
        if (rank == 8 + 2 * 3 + 1) break;
    }
    if (!chosen) return std::nullopt;
    seed_document_ = chosen->document;
    return seed_text;
}

// The dependency search of a function with a definition inside a unit,
// prepared; none for other seeds.
Result<std::optional<DependencySearch>> Analysis::prepareDependencies() {
    if (report_.kind != SymbolKind::Function || report_.definition_sites.empty()) return std::nullopt;
    const std::optional<std::string> seed_text = chooseSeedText();
    if (!seed_text) return std::nullopt;
    source_bodies_.emplace(sourceBodies());
    Result<DependencySearch> search =
        DependencySearch::prepare(*report_.arena, *source_bodies_, paths_, seed_document_, *seed_text, symbol_);
    if (!search) return std::unexpected(search.error());
    return std::move(*search);
}

// Records what the workers found and left unrecorded, nearest candidate
// first, and makes the rows.
Error Analysis::finishDependencies(DependencySearch& search, DependencyShare* share) {
    if (share != nullptr) share->finish();
    Result<DependencyResult> found = search.finish(*report_.arena, *source_bodies_);
    if (!found) return found.error();
    report_.dependencies = std::move(found->rows);
    report_.dependencies_found = found->found;
    return Error::None;
}

// Each document's body when its path is source; streamed, read again at
// each asking.
SourceBodies Analysis::sourceBodies() {
    if (streamed_ == nullptr) {
        return SourceBodies(paths_, [bodies = bodies_](uint32_t document) { return bodies[document]; });
    }
    auto reader = std::make_shared<BodyAccess>(bodies_, streamed_, changed_);
    return SourceBodies(paths_, [reader](uint32_t document) { return reader->body(document); });
}

// The second hop searches files of the language of the seed's extension: the
// first definition site's, or without one the first dependent's.
std::string_view Analysis::rippleExtension() const {
    const std::string_view reference = report_.definition_sites.empty()
                                           ? paths_[report_.dependents.front().document]
                                           : paths_[report_.definition_sites.front().document];
    const std::string_view base = reference.substr(reference.rfind('/') + 1);  // npos + 1 == 0
    const size_t dot = base.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : base.substr(dot);
}

// Runs pass(worker) on every worker, the calling thread being worker 0, and
// returns when all are done; the passes share out their `batches` of work
// themselves. With one batch, one worker, or no memory for threads, the
// calling thread does it all.
template <typename Pass>
void Analysis::spread(Pass& pass, size_t batches) {
    if (workers_ > 1 && batches > 1 && !pool_) {
        try {
            pool_.emplace(workers_, std::pmr::get_default_resource());
        } catch (const std::bad_alloc&) {
            workers_ = 1;
        }
    }
    if (pool_ && batches > 1) {
        pool_->run(pass);
    } else {
        pass(0);
    }
}

// Dependencies, twins and ripple each read only the sorted and capped rows,
// not one another. The workers share them file by file: each file read is
// searched for the seed's names, sketched for twins and searched for second
// hops, as it needs. The workers first rank the dependency candidates,
// nearest first, and record each candidate's definitions once the nearer
// ones are searched; what is left is recorded at the end.
Error Analysis::findRelated() {
    const ThreadClock dependencies_clock;
    Result<std::optional<DependencySearch>> dependency_search;
    try {
        dependency_search = prepareDependencies();
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    if (!dependency_search) return dependency_search.error();
    std::optional<DependencyShare> dependency_share;
    std::vector<uint32_t> order;
    double ranked_ms = 0.0;
    try {
        if (*dependency_search && (*dependency_search)->searching()) {
            dependency_share.emplace(**dependency_search, *source_bodies_, paths_.size());
            // The calling thread's time is in the clock above; the other workers' is added.
            std::atomic<double> others_ms{0.0};
            auto rank = [&](size_t worker) {
                const ThreadClock clock;
                dependency_share->rank();
                if (worker != 0) others_ms.fetch_add(clock.elapsedMs(), std::memory_order_relaxed);
            };
            spread(rank, dependency_share->rankBatches());
            ranked_ms = others_ms.load();
            dependency_share->order();
            order = dependency_share->visitingOrder();
        }
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    double dependencies_ms = dependencies_clock.elapsedMs() + ranked_ms;

    const ThreadClock seed_clock;
    std::optional<SeedSketch> seed_sketch;
    if (!report_.definition_sites.empty()) {
        // Without the seed's sketch there are no twins, nor with one too small to share text.
        BodyAccess bodies(bodies_, streamed_, changed_);
        Result<SeedSketch> sketch = sketchSeed(bodies.body(report_.definition_sites.front().document));
        if (sketch && sketch->sketch.count >= kLeastTwinHashes) seed_sketch = std::move(*sketch);
    }
    const double seed_ms = seed_sketch ? seed_clock.elapsedMs() : 0.0;
    std::vector<double> distances(seed_sketch ? paths_.size() : 0, RelatedShare::kNoTwin);
    const std::vector<bool> candidates = seed_sketch ? twinCandidates() : std::vector<bool>();

    std::optional<RippleSearch> ripple;
    if (!report_.dependents.empty()) {
        Result<RippleSearch> planned = RippleSearch::plan(report_.dependents, symbol_, rippleExtension(), paths_,
                                                          [this](uint32_t document) { return importsOf(document); });
        if (!planned) return planned.error();
        if (!planned->empty()) ripple.emplace(std::move(*planned));
    }
    std::vector<RippleAnswer> first_calls(ripple ? paths_.size() : 0);
    // The workers' screens over each list share one compiled muster.
    SharedMusterScreens screens;
    const PatternScreenBuilder build_screen = [&screens](std::span<const std::string> patterns) {
        return screens.screen(patterns);
    };
    RelatedShare share{paths_,      seed_sketch,  candidates,
                       distances,   ripple,       build_screen,
                       first_calls, dependency_share ? &*dependency_share : nullptr,
                       order};
    share.timed = phases_ != nullptr;

    const bool shared = seed_sketch || ripple || dependency_share;
    auto pass = [&](size_t worker) {
        try {
            BodyAccess bodies(bodies_, streamed_, changed_,
                              worker < load_buffers_.size() ? &load_buffers_[worker] : nullptr);
            share.searchFiles(bodies);
        } catch (const std::bad_alloc&) {
            share.fail(Error::OutOfMemory);
        }
    };
    if (shared) spread(pass, std::max<size_t>(share.batches(), 1));
    if (Error error = share.error.load(); error != Error::None) return error;
    if (*dependency_search) {
        const ThreadClock finish_clock;
        try {
            if (Error error = finishDependencies(**dependency_search, dependency_share ? &*dependency_share : nullptr);
                error != Error::None) {
                return error;
            }
        } catch (const std::bad_alloc&) {
            return Error::OutOfMemory;
        }
        dependencies_ms += finish_clock.elapsedMs();
    }
    if (phases_ != nullptr) {
        const auto part = [&](RelatedShare::Part part) { return share.part_ms[part].load(); };
        phases_->reads_ms = part(RelatedShare::kReads);
        phases_->dependencies_ms = dependencies_ms + part(RelatedShare::kDependencies);
        phases_->ripple_ms = part(RelatedShare::kRipple);
        phases_->sketches_ms = seed_ms + part(RelatedShare::kTwins);
    }
    if (ripple) {
        RippleResult found = ripple->gather(first_calls);
        report_.ripple = std::move(found.rows);
        report_.ripple_found = found.found;
    }

    for (size_t document = 0; document < distances.size(); ++document) {
        const double distance = distances[document];
        if (distance != RelatedShare::kNoTwin && distance <= kTwinThreshold) {
            report_.twins.push_back({distance, static_cast<uint32_t>(document)});
        }
    }
    report_.twins_found = report_.twins.size();
    std::stable_sort(report_.twins.begin(), report_.twins.end(),
                     [](const TwinRow& a, const TwinRow& b) { return a.distance < b.distance; });
    if (report_.twins.size() > kMaxTwins) report_.twins.resize(kMaxTwins);
    return Error::None;
}

// Every file but the seed's, the empty ones and those the kept dependents name.
std::vector<bool> Analysis::twinCandidates() const {
    // A streamed corpus holds text files only, none empty.
    std::vector<bool> candidates(paths_.size(), streamed_ != nullptr);
    for (size_t document = 0; document < bodies_.size() && streamed_ == nullptr; ++document) {
        candidates[document] = !bodies_[document].empty();
    }
    candidates[report_.definition_sites.front().document] = false;
    for (const DependentRow& row : report_.dependents) candidates[row.document] = false;
    return candidates;
}

}  // namespace

Result<ImpactReport> analyzeSymbol(std::span<const std::string_view> bodies, std::span<const std::string_view> paths,
                                   std::string_view symbol, size_t workers, AnalysisPhases* phases) {
    try {
        return Analysis(bodies, paths, symbol, workers, phases).run();
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

Result<std::optional<StreamedAnalysis>> analyzeStreamed(IoLayer& io, std::span<const std::string_view> roots,
                                                        std::string_view symbol, size_t workers,
                                                        AnalysisPhases* phases) {
    try {
        const PhaseClock load;
        Analysis analysis({}, {}, symbol, workers, phases);
        std::optional<StreamedCorpus> corpus = streamCorpus(io, roots, analysis);
        if (!corpus) return std::nullopt;
        const double load_ms = load.elapsedMs();
        Result<std::optional<ImpactReport>> report = analysis.runStreamed(*corpus);
        if (!report) return std::unexpected(report.error());
        if (!*report) return std::nullopt;
        noteBuiltinSkips(**report, corpus->builtin_skips);
        return StreamedAnalysis{std::move(*corpus), std::move(**report), load_ms};
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

void noteBuiltinSkips(ImpactReport& report, const BuiltinSkips& skips) {
    if (!report.definition_sites.empty() || skips.names == 0) return;
    report.notes.push_back(report.arena->copy(builtinSkipsNote(skips)));
}

}  // namespace prask
