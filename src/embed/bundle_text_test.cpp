#include "embed/bundle_text.hpp"

#include <gtest/gtest.h>

#include "embed/digest.hpp"
#include "testing/generated_c.hpp"

namespace tolven::embed {
namespace {

// Headers of two tolven-embed versions meet in one program only by the version guard of the
// shared types: a change of their text must raise it.
TEST(BundleTextTest, SharedTypesChangeOnlyWithTheirVersion) {
  const std::string_view runtime = bundleRuntimeText();
  Digest digest;
  digest.add(runtime.data(), runtime.size());
  EXPECT_NE(runtime.find("#define TOLVEN_BUNDLE_RUNTIME 4\n"), std::string_view::npos);
  EXPECT_NE(runtime.find("#elif TOLVEN_BUNDLE_RUNTIME != 4\n"), std::string_view::npos);
  EXPECT_EQ(digest.hex(), "ea3b64581bd3de7575cd6fa178af7007")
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
  EXPECT_NE(guard.find("#define TOLVEN_BUNDLE_RUNTIME 4\n"), std::string_view::npos);
  EXPECT_NE(header.find(guard), std::string::npos);
}

// The header and the index under every option set that changes them: whole (no hole left,
// no conditional left open), each option where a user looks for it, and the index naming
// the header's key.
TEST(BundleTextTest, EveryTemplateUnderEveryOptionSet) {
  using tolven::testing::conditionalsBalance;
  using tolven::testing::holds;
  const std::vector<BundleEntry> files = {{"www/css/site.css", "/css/site.css"},
                                          {"www/img/logo.png", "/img/logo.png"},
                                          {"www/index.html", "/index.html"}};
  for (const bool stringForm : {false, true}) {
    for (const std::string_view sharedMacro : {"", "WEB_EXPORTS"}) {
      for (std::size_t count = 0; count <= files.size(); ++count) {
        for (const Encoding encoding : {Encoding::kIdentity, Encoding::kZstd, Encoding::kGzip}) {
          SCOPED_TRACE(std::string(stringForm ? "string" : "array") + " shared '" +
                       std::string(sharedMacro) + "' files " + std::to_string(count) +
                       " encoding " + std::to_string(static_cast<int>(encoding)));
          DataForm form;
          form.form.stringMode = stringForm;
          form.sharedMacro = sharedMacro;
          const std::vector<BundleEntry> entries(files.begin(), files.begin() + count);
          const BundleHeader header = bundleHeaderText("web", form, entries);
          const StoredFile stored{5, 9, std::string(32, 'a'), encoding};
          const std::string index = bundleIndexText(
              "web", form, entries, std::vector<StoredFile>(count, stored), header.key);
          const bool exported = !sharedMacro.empty();
          for (const std::string_view text :
               {std::string_view(header.text), std::string_view(index)}) {
            EXPECT_FALSE(holds(text, "@")) << text;
            std::string why;
            EXPECT_TRUE(conditionalsBalance(text, why)) << why;
          }
          EXPECT_EQ(header.key.size(), 16u);
          EXPECT_TRUE(
              holds(header.text, "enum { tolven_bundle_web_header_" + header.key + " = 1 };"));
          EXPECT_TRUE(holds(index, "[tolven_bundle_web_header_" + header.key + "];"));
          EXPECT_TRUE(
              holds(header.text, "#define web_count ((size_t)" + std::to_string(count) + ")"));
          EXPECT_TRUE(holds(header.text,
                            "extern " + std::string(exported ? "TOLVEN_BUNDLE_web_H_IMPORT " : "") +
                                "const struct tolven_resource web_resources[" +
                                std::to_string(count + 1) + "];"));
          EXPECT_EQ(holds(header.text, "#if defined(_WIN32) && !defined(WEB_EXPORTS)"), exported);
          EXPECT_EQ(holds(index, "__declspec(dllexport)"), exported);
          EXPECT_EQ(holds(index, "TOLVEN_BYTES("), stringForm);
          EXPECT_EQ(holds(index, "    {\"/index.html\", "), count == files.size());
          // A decoder, and its library's header, only where a file needs it.
          EXPECT_EQ(holds(index, "static size_t tolven_decompress("), count != 0);
          EXPECT_EQ(holds(index, "#include <zstd.h>"), count != 0 && encoding == Encoding::kZstd);
          EXPECT_EQ(holds(index, "#include <zlib.h>"), count != 0 && encoding == Encoding::kGzip);
          EXPECT_EQ(holds(index, ", 5, \"" + std::string(32, 'a') + "\", 9, " +
                                     std::to_string(static_cast<int>(encoding)) +
                                     ", tolven_decompress},"),
                    count != 0);
          // Where each entry's folders end: /css/ at 1 and /img/ at 2; /index.html is in none.
          // The rows' starts, one more than the entries, then the ends.
          const char* const ends[] = {"[1] = {\n    1,\n};", "[3] = {\n    2, 3, 1,\n};",
                                      "[5] = {\n    3, 4, 5, 1, 2,\n};",
                                      "[6] = {\n    4, 5, 6, 6, 1, 2,\n};"};
          EXPECT_TRUE(
              holds(index, std::string("static const uint32_t tolven_folder_ends") + ends[count]))
              << index;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tolven::embed
