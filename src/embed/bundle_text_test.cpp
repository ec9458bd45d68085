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

std::size_t countOf(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

// The header's C part already defines struct tolven_resource and TOLVEN_CPLUSPLUS, guarded as
// the shared types guard them: the header holds the rest of those types whole, and each of
// the two once.
TEST(BundleTextTest, EveryBundleHeaderHoldsTheSharedTypesOnce) {
  const std::string header = bundleHeaderText("web", DataForm{}, {BundleEntry{"/a", "a"}}).text;
  const std::string_view runtime = bundleRuntimeText();
  for (const std::string_view once :
       {"struct tolven_resource {", "#ifndef TOLVEN_RESOURCE_DEFINED", "#ifndef TOLVEN_CPLUSPLUS",
        "#define TOLVEN_CPLUSPLUS __cplusplus"}) {
    EXPECT_EQ(countOf(runtime, once), 1u) << once;
    EXPECT_EQ(countOf(header, once), 1u) << once;
  }
  // Everything after them, from the types' own check of the standard to the end.
  const std::string_view types =
      runtime.substr(runtime.find("#if !defined(__cplusplus) || TOLVEN_CPLUSPLUS < 201703L"));
  EXPECT_GT(types.size(), 10000u);
  EXPECT_NE(header.find(types), std::string::npos);
  // And what comes before them: the comment and the version guard.
  const std::string_view guard = runtime.substr(0, runtime.find("#ifndef TOLVEN_RESOURCE_DEFINED"));
  EXPECT_NE(guard.find("#define TOLVEN_BUNDLE_RUNTIME 2\n"), std::string_view::npos);
  EXPECT_NE(header.find(guard), std::string::npos);
}

}  // namespace
}  // namespace tolven::embed
