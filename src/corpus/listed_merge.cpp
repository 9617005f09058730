#include "corpus/listed_merge.h"

#include <algorithm>
#include <memory>
#include <string_view>

namespace prask {
namespace {

// Samples taken per part: enough that parts come out near equal in size.
constexpr size_t kSamplesPerPart = 32;

// The size and path bytes of `list`'s files before index `at`.
uint64_t bytesBefore(std::span<const ListedFile> list, size_t at) {
    if (at < list.size()) return list[at].offset;
    return list.empty() ? 0 : list.back().offset + list.back().size;
}

uint64_t pathBytesBefore(std::span<const ListedFile> list, size_t at) {
    if (at < list.size()) return list[at].path_offset;
    return list.empty() ? 0 : list.back().path_offset + list.back().path.size();
}

}  // namespace

std::vector<MergePart> planMerge(std::span<const std::span<const ListedFile>> lists, size_t parts) {
    size_t total = 0;
    for (std::span<const ListedFile> list : lists) total += list.size();
    parts = std::max<size_t>(parts, 1);

    // Splitters at even ranks of a sample of every list. A path equal to a
    // splitter goes to the part the splitter opens, from every list alike.
    std::vector<std::string_view> samples;
    const size_t step = std::max<size_t>(total / (parts * kSamplesPerPart), 1);
    for (std::span<const ListedFile> list : lists) {
        for (size_t i = 0; i < list.size(); i += step) samples.push_back(list[i].path);
    }
    std::sort(samples.begin(), samples.end());
    std::vector<std::string_view> splitters;
    for (size_t j = 1; j < parts && !samples.empty(); ++j) splitters.push_back(samples[j * samples.size() / parts]);

    // cuts[l][j]: where part j starts in list l.
    std::vector<std::vector<size_t>> cuts(lists.size());
    for (size_t l = 0; l < lists.size(); ++l) {
        std::span<const ListedFile> list = lists[l];
        cuts[l].push_back(0);
        for (std::string_view splitter : splitters) {
            auto at = std::lower_bound(list.begin(), list.end(), splitter,
                                       [](const ListedFile& file, std::string_view key) { return file.path < key; });
            cuts[l].push_back(static_cast<size_t>(at - list.begin()));
        }
        cuts[l].push_back(list.size());
    }

    std::vector<MergePart> plan(parts);
    for (size_t j = 0; j < parts; ++j) {
        MergePart& part = plan[j];
        for (size_t l = 0; l < lists.size(); ++l) {
            // Without splitters (no files) every part but the first is empty.
            size_t begin = j < cuts[l].size() - 1 ? cuts[l][j] : lists[l].size();
            size_t end = j + 1 < cuts[l].size() ? cuts[l][j + 1] : lists[l].size();
            part.first += begin;
            part.offset += bytesBefore(lists[l], begin);
            part.path_offset += pathBytesBefore(lists[l], begin);
            if (end > begin) {
                part.pieces.push_back(lists[l].subspan(begin, end - begin));
                part.count += end - begin;
            }
        }
    }
    return plan;
}

void mergePart(const MergePart& part, std::span<ListedFile> merged) {
    // A heap of the pieces' next files, least path on top.
    struct Head {
        const ListedFile* at;
        const ListedFile* end;
    };
    auto later = [](const Head& a, const Head& b) { return b.at->path < a.at->path; };
    std::vector<Head> heads;
    heads.reserve(part.pieces.size());
    for (std::span<const ListedFile> piece : part.pieces) heads.push_back({piece.data(), piece.data() + piece.size()});
    std::make_heap(heads.begin(), heads.end(), later);

    uint64_t offset = part.offset, pathOffset = part.path_offset;
    for (size_t out = part.first; !heads.empty(); ++out) {
        std::pop_heap(heads.begin(), heads.end(), later);
        Head& head = heads.back();
        ListedFile& file = *std::construct_at(&merged[out], *head.at);
        file.offset = offset;
        file.path_offset = pathOffset;
        offset += file.size;
        pathOffset += file.path.size();
        if (++head.at == head.end) {
            heads.pop_back();
        } else {
            std::push_heap(heads.begin(), heads.end(), later);
        }
    }
}

}  // namespace prask
