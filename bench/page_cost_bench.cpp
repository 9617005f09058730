// What a byte of a large anonymous block costs on this machine, so that the
// rule for large blocks in src/common/page_memory.h (huge pages for every
// block of 2 MiB or more, faulted in by the threads that fill it) and the
// figures it rests on can be checked again elsewhere. Each case maps one block (256 MiB by default) on
// small pages (MADV_NOHUGEPAGE) or on huge pages (2 MiB aligned,
// MADV_HUGEPAGE), brings its pages in one way, then fills it with memset:
//
//   touch     one write per 4 KiB page, so every page faults in on its own
//   populate  MADV_POPULATE_WRITE over the whole block in one call
//   parts     the same by --threads threads side by side, each over one
//             contiguous part of whole pages (4 KiB or 2 MiB)
//   again     populated once ("fresh"), given back with MADV_DONTNEED, then
//             populated again: the first step is then the kernel's zeroing
//             of memory it already holds, without the host's faults
//
// Each run is a child process of its own (this program run again), so runs
// share no memory; the cases run in rounds, the order rotated and reversed
// every other round, and each run's line says which case ran just before it,
// as memory that an earlier run gave back may cost the host's faults again.
//
// Per run: ns per byte of the first step, of the fill and of a second fill
// (memory speed, once every page is mapped everywhere), the minor faults of
// the first step and of the fill, the child's user and system ms and minor
// faults (wait4), the huge-page MiB it held (AnonHugePages) and the load.
// Per case, the medians, "both" being first step + fill, and the range of both.
// A fill slower than the second fill with no faults of its own is paying
// for mappings below the system's own page tables (a hypervisor's).
//
//   prask-bench-page-cost [--mib N] [--rounds N] [--threads N] [--cases NAME,...]
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

extern char** environ;

namespace {

constexpr size_t kSmallPage = 4096;
constexpr size_t kHugePage = 2 << 20;
constexpr size_t kMiB = 1 << 20;

const char* const kCases[] = {"small-touch", "huge-touch", "small-populate", "huge-populate",
                              "small-parts", "huge-parts", "small-again",    "huge-again"};

using Clock = std::chrono::steady_clock;

double nanosecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

long minorFaults() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The rest of the first line of a /proc or /sys file that starts with `key`,
// blanks after the key left out; the first line when `key` is empty.
std::string procValue(const char* path, const std::string& key) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (key.empty()) return line;
        if (line.starts_with(key)) return line.substr(line.find_first_not_of(" \t", key.size()));
    }
    return "?";
}

void populate(std::byte* data, size_t bytes) {
    if (madvise(data, bytes, MADV_POPULATE_WRITE) != 0) {
        std::perror("madvise(MADV_POPULATE_WRITE)");
        std::exit(1);
    }
}

// One run of one case in this process; prints "first fresh fill refill
// first_faults fill_faults huge_kib" (ns per step, fresh 0 but for "again").
int child(const std::string& name, size_t bytes, unsigned threads) {
    const bool huge = name.starts_with("huge");
    const size_t page = huge ? kHugePage : kSmallPage;
    bytes = (bytes + page - 1) / page * page;
    // Mapped a huge page longer, so a 2 MiB aligned block fits; the rest is left mapped, untouched.
    void* mapped = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    auto* data = reinterpret_cast<std::byte*>((reinterpret_cast<uintptr_t>(mapped) + kHugePage - 1) & ~(kHugePage - 1));
    madvise(data, bytes, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);

    double fresh = 0;
    const long faults0 = minorFaults();
    auto start = Clock::now();
    if (name.ends_with("touch")) {
        volatile std::byte* const touched = data;
        for (size_t at = 0; at < bytes; at += kSmallPage) touched[at] = std::byte{1};
    } else if (name.ends_with("-populate")) {
        populate(data, bytes);
    } else if (name.ends_with("parts")) {
        const size_t pages = bytes / page;
        std::latch ready(threads + 1);
        std::vector<std::jthread> pool;
        for (unsigned part = 0; part < threads; ++part) {
            pool.emplace_back([&, part] {
                const size_t from = pages * part / threads, to = pages * (part + 1) / threads;
                ready.arrive_and_wait();
                if (to > from) populate(data + from * page, (to - from) * page);
            });
        }
        ready.arrive_and_wait();
        start = Clock::now();
        pool.clear();
    } else {
        populate(data, bytes);
        fresh = nanosecondsSince(start);
        madvise(data, bytes, MADV_DONTNEED);
        start = Clock::now();
        populate(data, bytes);
    }
    const double first = nanosecondsSince(start);
    const long faults1 = minorFaults();
    start = Clock::now();
    std::memset(data, 0x5a, bytes);
    const double fill = nanosecondsSince(start);
    const long faults2 = minorFaults();
    start = Clock::now();
    std::memset(data, 0xa5, bytes);
    const double refill = nanosecondsSince(start);
    const long huge_kib = std::atol(procValue("/proc/self/smaps_rollup", "AnonHugePages:").c_str());
    std::printf("%.0f %.0f %.0f %.0f %ld %ld %ld\n", first, fresh, fill, refill, faults1 - faults0, faults2 - faults1,
                huge_kib);
    return munmap(mapped, bytes + kHugePage) == 0 ? 0 : 1;
}

struct Run {
    double first, fresh, fill, refill;  // ns per byte
    long first_faults, fill_faults, huge_kib;
    double user_ms, sys_ms;
    long faults;
};

// Runs one case in a child process of this program.
bool spawnRun(const std::string& self, const std::string& name, size_t bytes, unsigned threads, Run& run) {
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string size = std::to_string(bytes), count = std::to_string(threads);
    const char* argv[] = {self.c_str(), "--child", name.c_str(), size.c_str(), count.c_str(), nullptr};
    pid_t pid;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string line;
    char buffer[256];
    for (ssize_t n; spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;) line.append(buffer, size_t(n));
    close(out[0]);
    if (spawned != 0) return false;
    int status;
    rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    double first, fresh, fill, refill;
    if (std::sscanf(line.c_str(), "%lf %lf %lf %lf %ld %ld %ld", &first, &fresh, &fill, &refill, &run.first_faults,
                    &run.fill_faults, &run.huge_kib) != 7) {
        return false;
    }
    const double per_byte = 1.0 / double(bytes);
    run.first = first * per_byte, run.fresh = fresh * per_byte;
    run.fill = fill * per_byte, run.refill = refill * per_byte;
    run.user_ms = double(usage.ru_utime.tv_sec) * 1e3 + double(usage.ru_utime.tv_usec) / 1e3;
    run.sys_ms = double(usage.ru_stime.tv_sec) * 1e3 + double(usage.ru_stime.tv_usec) / 1e3;
    run.faults = usage.ru_minflt;
    return true;
}

template <typename Field>
double median(const std::vector<Run>& runs, Field field) {
    std::vector<double> values;
    for (const Run& run : runs) values.push_back(double(field(run)));
    std::ranges::sort(values);
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0) {
        return child(argv[2], std::strtoull(argv[3], nullptr, 10), unsigned(std::atoi(argv[4])));
    }
    size_t mib = 256;
    unsigned rounds = 5;
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::string> cases(std::begin(kCases), std::end(kCases));
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--mib") mib = std::strtoull(value.c_str(), nullptr, 10);
        else if (option == "--rounds") rounds = unsigned(std::atoi(value.c_str()));
        else if (option == "--threads") threads = unsigned(std::atoi(value.c_str()));
        else if (option == "--cases") {
            cases.clear();
            for (size_t from = 0; from <= value.size();) {
                const size_t to = std::min(value.find(',', from), value.size());
                cases.push_back(value.substr(from, to - from));
                from = to + 1;
            }
        } else {
            std::fprintf(stderr, "usage: %s [--mib N] [--rounds N] [--threads N] [--cases NAME,...]\n", argv[0]);
            return 2;
        }
    }
    if (argc % 2 == 0 || mib == 0 || rounds == 0 || threads == 0) {
        std::fprintf(stderr, "usage: %s [--mib N] [--rounds N] [--threads N] [--cases NAME,...]\n", argv[0]);
        return 2;
    }
    for (const std::string& name : cases) {
        if (std::ranges::find(kCases, name) == std::end(kCases)) {
            std::fprintf(stderr, "unknown case %s\n", name.c_str());
            return 2;
        }
    }
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return 1;
    self[length] = '\0';

    utsname system;
    uname(&system);
    const size_t bytes = mib * kMiB;
    std::printf("%zu MiB per block, %u rounds, %u threads for parts; Linux %s, %u processors, transparent huge pages: %s\n",
                mib, rounds, threads, system.release, std::thread::hardware_concurrency(),
                procValue("/sys/kernel/mm/transparent_hugepage/enabled", "").c_str());
    std::printf("load before: %s\n", loadAverage().c_str());
    std::printf("%5s %-15s %-15s %7s %7s %7s %7s %8s %8s %7s %7s %8s %7s %s\n", "round", "case", "after", "first",
                "fill", "refill", "fresh", "flt_1st", "flt_fill", "user", "sys", "faults", "thp_MiB", "load");
    std::vector<std::vector<Run>> runs(cases.size());
    std::string previous = "-";
    for (unsigned round = 0; round < rounds; ++round) {
        std::vector<size_t> order(cases.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = (i + round) % order.size();
        if (round % 2) std::ranges::reverse(order);
        for (const size_t c : order) {
            Run run;
            if (!spawnRun(self, cases[c], bytes, threads, run)) {
                std::fprintf(stderr, "the run of %s failed\n", cases[c].c_str());
                return 1;
            }
            runs[c].push_back(run);
            std::printf("%5u %-15s %-15s %7.3f %7.3f %7.3f %7.3f %8ld %8ld %7.0f %7.0f %8ld %7ld %s\n", round + 1,
                        cases[c].c_str(), previous.c_str(), run.first, run.fill, run.refill, run.fresh,
                        run.first_faults, run.fill_faults, run.user_ms, run.sys_ms, run.faults, run.huge_kib / 1024,
                        loadAverage().c_str());
            std::fflush(stdout);
            previous = cases[c];
        }
    }

    std::printf("\nmedians of %u runs\n%-15s %7s %7s %7s %9s %15s %7s %7s %7s %7s %8s %8s %7s\n", rounds, "case",
                "first", "fill", "both", "ms/256MiB", "both_range", "refill", "fresh", "user", "sys", "faults",
                "flt_fill", "thp_MiB");
    for (size_t c = 0; c < cases.size(); ++c) {
        const std::vector<Run>& r = runs[c];
        const double both = median(r, [](const Run& x) { return x.first + x.fill; });
        const auto [low, high] = std::ranges::minmax(r, {}, [](const Run& x) { return x.first + x.fill; });
        std::printf("%-15s %7.3f %7.3f %7.3f %9.0f %7.3f-%-7.3f %7.3f %7.3f %7.0f %7.0f %8.0f %8.0f %7.0f\n",
                    cases[c].c_str(), median(r, [](const Run& x) { return x.first; }),
                    median(r, [](const Run& x) { return x.fill; }), both, both * double(256 * kMiB) / 1e6,
                    low.first + low.fill, high.first + high.fill, median(r, [](const Run& x) { return x.refill; }),
                    median(r, [](const Run& x) { return x.fresh; }), median(r, [](const Run& x) { return x.user_ms; }),
                    median(r, [](const Run& x) { return x.sys_ms; }), median(r, [](const Run& x) { return x.faults; }),
                    median(r, [](const Run& x) { return x.fill_faults; }),
                    median(r, [](const Run& x) { return x.huge_kib / 1024; }));
    }
    std::printf("load after: %s\n", loadAverage().c_str());
    std::printf("first, fill, both, refill, fresh: ns per byte; first: the case's step before the fill (again: the\n"
                "second populate), fresh: again's first populate; refill: a second memset; ms/256MiB: both;\n"
                "flt_1st, flt_fill: minor faults of the first step and of the fill; user, sys: ms of the child;\n"
                "faults: its minor faults; thp_MiB: huge pages it held; after: the case run just before\n");
    return 0;
}
