#include "embed/bundle_text.hpp"

#include <gtest/gtest.h>

#include "embed/digest.hpp"

namespace tolven::embed {
namespace {

// Headers of two tolven-embed versions meet in one program only by the version guard of the
// shared types: a change of their text must raise it.
TEST(BundleTextTest, SharedTypesChangeOnlyWithTheirVersion) {
  const std::string_view runtime = bundleRuntimeText();
  Digest digest;
  digest.add(runtime.data(), runtime.size());
  EXPECT_NE(runtime.find("#define TOLVEN_BUNDLE_RUNTIME 2\n"), std::string_view::npos);
  EXPECT_NE(runtime.find("#elif TOLVEN_BUNDLE_RUNTIME != 2\n"), std::string_view::npos);
  EXPECT_EQ(digest.hex(), "bc1a55530428060971ce99819cdb1d9e")
      << "include/tolven/bundle.hpp changed: raise TOLVEN_BUNDLE_RUNTIME in it (both places) "
         "and record its new digest here";
}

TEST(BundleTextTest, EveryBundleHeaderHoldsTheSharedTypesWhole) {
  const std::string header = bundleHeaderText("web", DataForm{}, {BundleEntry{"/a", "a"}}).text;
  EXPECT_NE(header.find(bundleRuntimeText()), std::string::npos);
}

}  // namespace
}  // namespace tolven::embed
