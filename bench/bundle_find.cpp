// Times lookups by path in a bundle: the C++ find() and the C _find() against gperf's perfect
// hash of the same paths (when the script made one: GPERF_FIND) and against a hash map built
// from them at start-up, the usual hand-written alternative. Present and absent paths
// alternate, in a shuffled order; half the absent ones have a suffix, half one byte changed
// (the same length). Every method is timed once a round, the rounds in turns, and each
// figure is the median of the rounds; each ratio the median of the rounds' ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench_bundle.h"

#if defined(GPERF_FIND)
struct gperf_entry;
extern "C" const gperf_entry* gperf_find(const char* str, std::size_t len);
#endif

namespace {

constexpr int kRounds = 9;

struct Method {
  const char* name;
  std::size_t (*lookup)(const std::string& query);
  std::vector<double> times[3];  // all, present, absent
};

std::size_t found(const tolven::resource& r) { return r ? 1u : 0u; }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

const std::unordered_map<std::string_view, tolven::resource>* gMap = nullptr;

}  // namespace

int main() {
  std::vector<std::string> present, absent;
  for (auto r : bench_bundle::all()) {
    const std::string path(r.path());
    present.push_back(path);
    std::string changed = path;
    changed[changed.size() / 2] = changed[changed.size() / 2] == 'q' ? 'r' : 'q';
    absent.push_back(absent.size() % 2 == 0 ? path + "-missing" : changed);
  }
  std::mt19937 random(42);
  std::shuffle(present.begin(), present.end(), random);
  std::shuffle(absent.begin(), absent.end(), random);
  std::vector<std::string> all;
  for (std::size_t i = 0; i < present.size(); ++i) {
    all.push_back(present[i]);
    all.push_back(absent[i]);
  }
  std::unordered_map<std::string_view, tolven::resource> map;
  for (auto r : bench_bundle::all()) map.emplace(r.path(), r);
  gMap = &map;

  std::vector<Method> methods = {
    {"C++ `find()`", [](const std::string& q) { return found(bench_bundle::find(q)); }, {}},
    {"C `_find()`",
     [](const std::string& q) -> std::size_t { return bench_bundle_find(q.c_str()) ? 1u : 0u; },
     {}},
#if defined(GPERF_FIND)
    {"gperf",
     [](const std::string& q) -> std::size_t { return gperf_find(q.data(), q.size()) ? 1u : 0u; },
     {}},
#endif
    {"`std::unordered_map`", [](const std::string& q) { return gMap->count(q); }, {}},
  };
  const std::vector<std::string>* sets[3] = {&all, &present, &absent};
  // About two million lookups a timing, whatever the count.
  const std::size_t repeats = std::max<std::size_t>(1, 2000000 / all.size());
  std::size_t hits = 0;
  for (int round = 0; round < kRounds; ++round) {
    for (Method& method : methods) {
      for (int set = 0; set < 3; ++set) {
        const std::vector<std::string>& queries = *sets[set];
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t repeat = 0; repeat < repeats; ++repeat) {
          for (const std::string& query : queries) hits += method.lookup(query);
        }
        const std::chrono::duration<double, std::nano> took =
            std::chrono::steady_clock::now() - start;
        method.times[set].push_back(
            took.count() / (static_cast<double>(repeats) * static_cast<double>(queries.size())));
      }
    }
  }
  // Each method finds every present path once a repeat and no absent one.
  const std::size_t expected =
      static_cast<std::size_t>(kRounds) * methods.size() * repeats * 2 * present.size();
  if (hits != expected) {
    std::printf("wrong: %zu hits, expected %zu\n", hits, expected);
    return 1;
  }
  // A ratio is the median of the rounds' ratios: each round times every method once, side
  // by side, so a machine whose speed drifts between rounds moves both sides of a ratio.
  const auto pairedRatio = [&](const Method& method, const Method& other) {
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round) {
      ratios.push_back(method.times[0][static_cast<std::size_t>(round)] /
                       other.times[0][static_cast<std::size_t>(round)]);
    }
    return median(ratios);
  };
  const Method& map_method = methods.back();
  std::printf(
      "| %zu paths, median of %d rounds | ns, alternating | present | absent |"
#if defined(GPERF_FIND)
      " against gperf |"
#endif
      " against `std::unordered_map` |\n",
      bench_bundle::count, kRounds);
  std::printf("| --- | --- | --- | --- |%s --- |\n",
#if defined(GPERF_FIND)
              " --- |"
#else
              ""
#endif
  );
  for (const Method& method : methods) {
    const double each = median(method.times[0]);
    std::printf("| %s | %.1f | %.1f | %.1f |", method.name, each, median(method.times[1]),
                median(method.times[2]));
#if defined(GPERF_FIND)
    std::printf(" %.2fx |", pairedRatio(method, methods[2]));
#endif
    std::printf(" %.2fx |\n", pairedRatio(method, map_method));
  }
}
