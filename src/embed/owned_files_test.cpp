#include "embed/owned_files.hpp"

#include <gtest/gtest.h>

namespace tolven::embed {
namespace {

// Only names of the exact shapes the command gives are a name's own: anything else in the
// folder (a user's file, a planted look-alike) is never removed as stale.
TEST(OwnedFilesTest, OnlyTheShapesTheCommandGives) {
  struct Row {
    const char* file;
    bool snapshotOfLogo;  // a snapshot of the single embed "logo"
    std::optional<std::size_t> dataOfWeb;
    bool snapshotOfWeb;      // a snapshot of a data source of the bundle "web"
    bool keptOfWeb = false;  // compressed bytes the bundle "web" keeps
  };
  const Row rows[] = {
      {"logo.0123456789abcdef0123456789abcdef.bin", true, {}, false},
      {"logo.0123456789abcdef0123456789abcde.bin", false, {}, false},
      {"logo.0123456789abcdef0123456789abcdef0.bin", false, {}, false},
      {"logo.0123456789abcdef0123456789ABCDEF.bin", false, {}, false},
      {"logo.0123456789abcdef012.bin", false, {}, false},
      {"logo.0123456789abcdef.bin", true, {}, false},   // as earlier versions named them
      {"logo.0123456789ABCDEF.bin", false, {}, false},  // the digest is written in lower case
      {"logo.0123456789abcde.bin", false, {}, false},
      {"logo.0123456789abcdef0.bin", false, {}, false},
      {"logo.0123456789abcdef.bin.tmp-1-2", false, {}, false},
      {"logo..0123456789abcdef.bin", false, {}, false},
      {"logo2.0123456789abcdef.bin", false, {}, false},
      {"/./././././/keep.bin", false, {}, false},
      {"web.0.c", false, 0, false},
      {"web.17.c", false, 17, false},
      {"web.017.c", false, {}, false},
      {"web.x.c", false, {}, false},
      {"web.1.h", false, {}, false},
      {"web.c", false, {}, false},
      {"web.99999999999999999999999.c", false, {}, false},
      {"web.3.0123456789abcdef0123456789abcdef.bin", false, {}, true},
      {"web.3.0123456789abcdef.bin", false, {}, true},
      {"web.3.c.0123456789abcdef.bin", false, {}, false},
      {"web.0123456789abcdef.bin", false, {}, false},
      {"webx.3.0123456789abcdef.bin", false, {}, false},
      {"web.0123456789abcdef0123456789abcdef.zstd19", false, {}, false, true},
      {"web.0123456789abcdef0123456789abcdef.gzip9", false, {}, false, true},
      {"web.0123456789abcdef0123456789abcdef.zstd", false, {}, false},
      {"web.0123456789abcdef0123456789ABCDEF.zstd19", false, {}, false},
      {"web.0123456789abcdef0123456789abcde.zstd19", false, {}, false},
      {"web.0123456789abcdef0123456789abcdef.zstd19.tmp-1-2", false, {}, false},
      {"webx.0123456789abcdef0123456789abcdef.zstd19", false, {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    EXPECT_EQ(isSnapshotOf(row.file, "logo"), row.snapshotOfLogo);
    EXPECT_EQ(dataSourceIndexOf(row.file, "web"), row.dataOfWeb);
    EXPECT_EQ(isBundleSnapshotOf(row.file, "web"), row.snapshotOfWeb);
    EXPECT_EQ(isBundleCacheOf(row.file, "web"), row.keptOfWeb);
  }
}

}  // namespace
}  // namespace tolven::embed
