// Times the listing of a folder's direct entries: C _list() against C++ list() of the same
// bundle and, where glib's headers were found (TOLVEN_BENCH_GLIB), glib's
// g_resources_enumerate_children() over the same files compiled by glib-compile-resources.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "bench_bundle.h"
#if defined(TOLVEN_BENCH_GLIB)
#include <gio/gio.h>
#endif

namespace {

// The best of seven rounds, in nanoseconds per listing of the whole folder; `list` gives the
// number of entries and the bytes of their names, which are checked against C++ list()'s.
template <class List>
double nanosecondsPerListing(const char* folder, std::size_t repeats, std::size_t expected,
                             List list) {
  double best = 1e300;
  for (int round = 0; round < 7; ++round) {
    std::size_t names = 0;
    auto start = std::chrono::steady_clock::now();
    for (std::size_t repeat = 0; repeat < repeats; ++repeat) names += list(folder);
    std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    if (names != expected * repeats) {
      std::printf("%s: listed %zu name bytes, not %zu\n", folder, names / repeats, expected);
    }
    best = std::min(best, took.count() / static_cast<double>(repeats));
  }
  return best;
}

std::size_t cxxList(const char* folder) {
  std::size_t bytes = 0;
  for (const auto& entry : bench_bundle::list(folder)) bytes += entry.name().size() + 1;
  return bytes;
}

std::size_t cList(const char* folder) {
  std::size_t bytes = 0, cursor = 0;
  struct tolven_entry entry;
  while (bench_bundle_list(folder, &cursor, &entry)) bytes += entry.name_size + 1;
  return bytes;
}

#if defined(TOLVEN_BENCH_GLIB)
// glib gives folders with their '/', which the others leave out.
std::size_t glibList(const char* folder) {
  std::size_t bytes = 0;
  char** names = g_resources_enumerate_children(folder, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  for (char** name = names; name != nullptr && *name != nullptr; ++name) {
    const std::size_t size = std::char_traits<char>::length(*name);
    bytes += size + ((*name)[size - 1] == '/' ? 0 : 1);
  }
  g_strfreev(names);
  return bytes;
}
#endif

}  // namespace

int main() {
  std::printf("| folder | entries | files under it | C++ `list()` | C `_list()` | C / C++ |");
#if defined(TOLVEN_BENCH_GLIB)
  std::printf(" glib enumerate | glib / C |");
#endif
  std::printf("\n| --- | --- | --- | --- | --- | --- |%s\n",
#if defined(TOLVEN_BENCH_GLIB)
              " --- | --- |"
#else
              ""
#endif
  );
  for (const char* folder : {"/small", "/large", "/mixed"}) {
    std::size_t entries = 0;
    for (const auto& entry : bench_bundle::list(folder)) entries += entry.name().empty() ? 0 : 1;
    const std::size_t files = bench_bundle::under(folder).size();
    const std::size_t expected = cxxList(folder);
    const std::size_t repeats = 2000000 / (entries + files);
    const double cxx = nanosecondsPerListing(folder, repeats, expected, cxxList);
    const double c = nanosecondsPerListing(folder, repeats, expected, cList);
    std::printf("| `%s` | %zu | %zu | %.0f ns | %.0f ns | %.2fx |", folder, entries, files, cxx, c,
                c / cxx);
#if defined(TOLVEN_BENCH_GLIB)
    const double glib = nanosecondsPerListing(folder, repeats / 10 + 1, expected, glibList);
    std::printf(" %.0f ns | %.2fx |", glib, glib / c);
#endif
    std::printf("\n");
  }
}
