// Times lookups by path in a bundle: find() against a hash map built from the same paths at
// start-up, the usual hand-written alternative. Every path is looked up in a shuffled order,
// and as many misses as hits.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench_bundle.h"

namespace {

template <class Lookup>
double nanosecondsPerLookup(const std::vector<std::string>& queries, Lookup lookup) {
  std::size_t found = 0;
  double best = 1e300;
  for (int round = 0; round < 7; ++round) {
    auto start = std::chrono::steady_clock::now();
    for (int repeat = 0; repeat < 200; ++repeat) {
      for (const std::string& query : queries) found += lookup(query);
    }
    std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count() / (200.0 * static_cast<double>(queries.size())));
  }
  if (found == 0) std::puts("");  // keeps the loop
  return best;
}

}  // namespace

int main() {
  std::vector<std::string> queries;
  for (auto r : bench_bundle::all()) {
    queries.emplace_back(r.path());
    queries.push_back(std::string(r.path()) + "-missing");
  }
  std::shuffle(queries.begin(), queries.end(), std::mt19937(42));
  std::unordered_map<std::string_view, tolven::resource> map;
  for (auto r : bench_bundle::all()) map.emplace(r.path(), r);

  const double find = nanosecondsPerLookup(
      queries, [](const std::string& q) { return bench_bundle::find(q) ? 1u : 0u; });
  const double cFind = nanosecondsPerLookup(
      queries, [](const std::string& q) { return bench_bundle_find(q.c_str()) ? 1u : 0u; });
  const double hashed = nanosecondsPerLookup(
      queries, [&map](const std::string& q) { return map.count(q) ? 1u : 0u; });
  std::printf("| lookup in %zu paths (half misses) | ns per lookup | against a hash map |\n",
              bench_bundle::count);
  std::printf("| --- | --- | --- |\n");
  std::printf("| C++ `find()` | %.1f | %.2fx |\n", find, find / hashed);
  std::printf("| C `_find()` | %.1f | %.2fx |\n", cFind, cFind / hashed);
  std::printf("| `std::unordered_map` built at start-up | %.1f | 1.00x |\n", hashed);
}
