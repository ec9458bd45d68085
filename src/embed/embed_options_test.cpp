/*
 * Checks how a list of command-line words becomes either a request or an error message. The tests
 * pass their words through parse() and look at the result's error, its action and its request
 * variant, which holds an EmbedRequest for a single embed and a BundleRequest once --bundle is
 * given. Tables pair options with the exact message or field values expected, so rewording a
 * message in the parser means changing its rows here. The tests share no state and can run in any
 * order.
 */
#include "embed/embed_options.hpp"

#include <gtest/gtest.h>

namespace tolven::embed {
namespace {

// Taking a vector lets a test write its command line as a braced list. The elements are views, so
// text built at run time, such as a flag cut from the help, must outlive the call.
ParsedArguments parse(std::vector<std::string_view> arguments) {
  return parseEmbedArguments(arguments);
}

// The single embed a command line asks for.
EmbedRequest embedOf(std::vector<std::string_view> arguments) {
  const ParsedArguments parsed = parse(std::move(arguments));
  // get_if gives null when the variant holds another alternative. The caller then compares against
  // a default EmbedRequest and fails with a readable difference, where std::get would throw. The
  // result is a copy because the pointer leads into the local `parsed`.
  const EmbedRequest* request = std::get_if<EmbedRequest>(&parsed.request);
  return request ? *request : EmbedRequest{};
}

TEST(EmbedOptionsTest, ReadsEveryOptionAndTakesAnythingAfterDoubleDashAsTheInput) {
  ParsedArguments parsed =
      parse({"--string", "--name", "OFF", "--prefix", "ui_", "--range", "0", "18446744073709551615",
             "--output-dir", "/abs/out", "--", "--odd-name.bin"});
  ASSERT_EQ(parsed.error, "");
  ASSERT_TRUE(std::holds_alternative<EmbedRequest>(parsed.request));
  const EmbedRequest& o = std::get<EmbedRequest>(parsed.request);
  EXPECT_TRUE(o.data.form.stringMode);
  EXPECT_EQ(o.name, "OFF");
  EXPECT_EQ(o.prefix, "ui_");
  // Stops the test here if no range was read, since the next line dereferences it.
  ASSERT_TRUE(o.range);
  // 2^64 - 1, the largest offset accepted. RefusesMalformedCommandLines holds the other side of
  // the limit, where 18446744073709551616 is refused.
  EXPECT_EQ(o.range->end, 18446744073709551615u);
  EXPECT_EQ(o.output.folder, "/abs/out");
  EXPECT_EQ(o.input, "--odd-name.bin");
  // An absolute path is a path, never an option.
  EXPECT_EQ(embedOf({"--output-dir", "o", "/abs/data.bin"}).input, "/abs/data.bin");
  // A lone dash counts as the INPUT, not as an unknown option.
  EXPECT_EQ(embedOf({"--output-dir", "o", "-"}).input, "-");
  // "logo-1.bin" passes the snapshot name rules: its characters are allowed, and it has no digest
  // between two dots, unlike the refused "a.0123456789abcdef.bin".
  EXPECT_EQ(embedOf({"--assembler", "--snapshot", "logo-1.bin", "--output-dir", "o", "a"}).snapshot,
            "logo-1.bin");
}

TEST(EmbedOptionsTest, RefusesMalformedCommandLines) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string error;
  };
  // Some rows sit on the edge of a rule. An empty --snapshot value gets the file name message, not
  // "needs a value", while an empty --output-dir counts as not given. Digests of 32 and of 16 hex
  // digits both make a snapshot name refused, and for "web.0.c" it is the last ending, ".c", that
  // counts.
  const std::vector<Case> cases = {
      {{"--output-dir", "o"}, "no INPUT given"},
      {{"a.bin"}, "no --output-dir given"},
      {{"--output-dir", "", "a.bin"}, "no --output-dir given"},
      {{"--output-dir", "o", "a.bin", "b.bin"}, "more than one INPUT: 'b.bin'"},
      {{"--output-dir", "o", "--frobnicate", "a.bin"}, "unknown option '--frobnicate'"},
      {{"--output-dir", "o", "a.bin", "--name"}, "--name needs a value"},
      {{"--output-dir", "o", "a.bin", "--range", "1"}, "--range needs START and END"},
      {{"--output-dir", "o", "a.bin", "--range", "2", "1"}, "--range: START is past END"},
      {{"--output-dir", "o", "a.bin", "--range", "-1", "3"},
       "--range takes two decimal offsets below 2^64, not '-1' and '3'"},
      {{"--output-dir", "o", "a.bin", "--range", "0", "18446744073709551616"},
       "--range takes two decimal offsets below 2^64, not '0' and '18446744073709551616'"},
      {{"--output-dir", "o", "a.bin", "--range", "0x10", "20"},
       "--range takes two decimal offsets below 2^64, not '0x10' and '20'"},
      {{"--output-dir", "o", "--string", "--hex", "a.bin"}, "--hex has no effect with --string"},
      {{"--output-dir", "o", "--manifest", "a.qrc", "a.bin"}, "--manifest goes with --bundle"},
      {{"--output-dir", "o", "--depfile-for-ninja", "a.bin"},
       "--depfile-for-ninja goes with --depfile"},
      {{"--bundle", "b", "--output-dir", "o", "--depfile-for-ninja", "a.bin"},
       "--depfile-for-ninja goes with --depfile"},
      {{"--output-dir", "o", "--snapshot", "a.bin", "a.bin"}, "--snapshot goes with --assembler"},
      {{"--output-dir", "o", "--assembler", "--snapshot", "gen/a.bin", "a.bin"},
       "--snapshot takes a file name of letters, digits and . _ + - only, not 'gen/a.bin'"},
      {{"--output-dir", "o", "--assembler", "--snapshot", "..", "a.bin"},
       "--snapshot takes a file name of letters, digits and . _ + - only, not '..'"},
      {{"--output-dir", "o", "--assembler", "--snapshot", "", "a.bin"},
       "--snapshot takes a file name of letters, digits and . _ + - only, not ''"},
      {{"--output-dir", "o", "--assembler", "--snapshot", "a.0123456789abcdef0123456789abcdef.bin",
        "a.bin"},
       "--snapshot 'a.0123456789abcdef0123456789abcdef.bin' has the shape STEM.DIGEST.bin of "
       "the snapshots named by their digest; give another"},
      {{"--output-dir", "o", "--assembler", "--snapshot", "a.0123456789abcdef.bin", "a.bin"},
       "--snapshot 'a.0123456789abcdef.bin' has the shape STEM.DIGEST.bin of the snapshots "
       "named by their digest; give another"},
      {{"--output-dir", "o", "--assembler", "--snapshot", "web.lock", "a.bin"},
       "--snapshot 'web.lock' ends in '.lock', as the sources, headers and locks tolven-embed "
       "writes do; give another"},
      {{"--output-dir", "o", "--assembler", "--snapshot", "web.0.c", "a.bin"},
       "--snapshot 'web.0.c' ends in '.c', as the sources, headers and locks tolven-embed "
       "writes do; give another"},
      {{"--output-dir", "o", "--assembler", "--snapshot", "logo.h", "a.bin"},
       "--snapshot 'logo.h' ends in '.h', as the sources, headers and locks tolven-embed writes "
       "do; give another"},
      {{"--bundle", "b", "--output-dir", "o", "--assembler", "--snapshot", "a.bin", "a.bin"},
       "a bundle takes no --name, --hex, --range, --section, --stem or --snapshot"},
  };
  // Streams the expected message so that a failure names its row; EXPECT lets the remaining rows
  // run.
  for (const Case& c : cases) EXPECT_EQ(parse(c.arguments).error, c.error) << c.error;
}

// A bundle's --prefix is a folder; --literal-prefix is put before each path as it is.
TEST(EmbedOptionsTest, BundlePrefixIsAFolderUnlessLiteral) {
  struct Row {
    std::vector<std::string_view> arguments;
    std::string prefix;
  };
  // A folder prefix gains a slash only when it is non-empty and lacks one: "/www" becomes "/www/",
  // "/www/" and "/" stay as they are, and an empty prefix stays empty instead of turning into "/".
  const Row rows[] = {
      {{}, ""},
      {{"--prefix", ""}, ""},
      {{"--prefix", "/www"}, "/www/"},
      {{"--prefix", "/www/"}, "/www/"},
      {{"--prefix", "/"}, "/"},
      {{"--prefix", "www"}, "www/"},
      {{"--literal-prefix", "www"}, "www"},
      {{"--literal-prefix", "/img-"}, "/img-"},
      {{"--literal-prefix", ""}, ""},
  };
  for (const Row& row : rows) {
    std::vector<std::string_view> arguments = {"--bundle", "b", "--output-dir", "o", "a.bin"};
    // The row's options land after the INPUT, so these rows also show that options are still read
    // once the INPUT has been seen.
    arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
    const ParsedArguments parsed = parse(arguments);
    // Ends the test on an unexpected error, before std::get reads a request that may not be a
    // bundle's.
    ASSERT_EQ(parsed.error, "") << row.prefix;
    EXPECT_EQ(std::get<BundleRequest>(parsed.request).prefix, row.prefix);
  }
  // The --prefix here is empty and still clashes: what matters is that both options were given,
  // not what their values are.
  EXPECT_EQ(parse({"--bundle", "b", "--prefix", "", "--literal-prefix", "x", "--output-dir", "o",
                   "a.bin"})
                .error,
            "--prefix and --literal-prefix: give one (--prefix is a folder, --literal-prefix is "
            "put before each path as it is)");
  EXPECT_EQ(parse({"--literal-prefix", "x", "--output-dir", "o", "a.bin"}).error,
            "--literal-prefix goes with --bundle");
  // A single embed's --prefix is put before the variable's name, as it is.
  EXPECT_EQ(std::get<EmbedRequest>(parse({"--prefix", "ui", "--output-dir", "o", "a.bin"}).request)
                .prefix,
            "ui");
}

TEST(EmbedOptionsTest, WordOptionsTakeOneNonEmptyValue) {
  struct Case {
    std::string_view flag;
    // Reads back the one field the flag should set. The lambdas in the table capture nothing, so
    // they convert to this plain function pointer.
    std::string (*field)(const BundleRequest&);
  };
  const Case cases[] = {
      {"--bundle", [](const BundleRequest& r) { return r.bundle; }},
      {"--base", [](const BundleRequest& r) { return r.base; }},
      {"--depfile", [](const BundleRequest& r) { return r.output.depfile; }},
      {"--files-from", [](const BundleRequest& r) { return r.filesFrom; }},
      {"--manifest", [](const BundleRequest& r) { return r.manifests.at(0); }},
      {"--stamp", [](const BundleRequest& r) { return r.output.stamp; }},
  };
  for (const Case& c : cases) {
    const std::string needs = std::string(c.flag) + " needs a value";
    // No --bundle is given here, so for --manifest this also fixes the order of the checks: the
    // missing value is reported before "--manifest goes with --bundle".
    EXPECT_EQ(parse({"--output-dir", "o", "a.bin", c.flag}).error, needs);
    EXPECT_EQ(parse({"--output-dir", "o", "a.bin", c.flag, ""}).error, needs);
    // The value is taken even when it looks like an option.
    const ParsedArguments parsed =
        parse({"--bundle", "b", c.flag, "--x", "--output-dir", "o", "a.bin"});
    EXPECT_EQ(parsed.error, "") << c.flag;
    ASSERT_TRUE(std::holds_alternative<BundleRequest>(parsed.request)) << c.flag;
    // In the --bundle row the flag appears twice, first with "b" and then with "--x", so the later
    // value must win.
    EXPECT_EQ(c.field(std::get<BundleRequest>(parsed.request)), "--x") << c.flag;
  }
}

TEST(EmbedOptionsTest, EveryOptionInTheHelpIsReadAndRefusesAMissingValue) {
  const std::string help = embedUsageText();
  std::vector<std::string> flags;
  // Finds lines that start with exactly two spaces and a flag; text indented further is not picked
  // up.
  for (std::size_t at = help.find("\n  --"); at != std::string::npos;
       at = help.find("\n  --", at + 1)) {
    // `at` is the newline, so the flag starts at + 3. With "\n  --hex\n" found at 0, the name runs
    // from 3 to the newline at 8, and 8 - 0 - 3 gives the 5 characters of "--hex".
    flags.push_back(help.substr(at + 3, help.find_first_of(" ,\n", at + 3) - at - 3));
  }
  // A new option in the help changes this count, and one that takes no value also needs a place in
  // the branches below.
  ASSERT_EQ(flags.size(), 24u);  // 23 options, then --help, --version
  // Drops the --help entry, which would end the parse instead of asking for a value. This relies
  // on the help listing it last.
  flags.pop_back();
  for (const std::string& flag : flags) {
    // The flag comes last, so nothing follows that could be taken as its value.
    const std::string error = parse({"--output-dir", "o", "a.bin", flag}).error;
    // An option that takes values says so when they are missing; the others are taken.
    if (flag == "--string" || flag == "--hex" || flag == "--assembler") {
      EXPECT_EQ(error, "") << flag;
    } else if (flag == "--depfile-for-ninja") {
      EXPECT_EQ(error, "--depfile-for-ninja goes with --depfile");
    } else {
      // rfind from position 0 can match only at the start, so this tests for a prefix. It accepts
      // both "needs a value" and "--range needs START and END".
      EXPECT_EQ(error.rfind(flag + " needs ", 0), 0u) << error;
    }
  }
}

TEST(EmbedOptionsTest, CompressionGoesWithABundleOfTheCompilersForm) {
  struct Case {
    std::vector<std::string_view> options;
    std::string error;
    // This default and the next are what a bundle gets when neither option is given; the empty
    // first row checks them.
    Encoding encoding = Encoding::kIdentity;
    std::uint32_t minSaving = 10;
  };
  // "--assembler" is accepted with "none" and refused with "gzip", so the clash is with real
  // compression, not with the option itself. Encoding names are case-sensitive, and 99 and 100
  // stand on either side of the upper limit.
  const std::vector<Case> cases = {
      {{}, ""},
      {{"--compress", "zstd"}, "", Encoding::kZstd},
      {{"--compress", "gzip", "--compress-min-saving", "0"}, "", Encoding::kGzip, 0},
      {{"--compress-min-saving", "99", "--compress", "none"}, "", Encoding::kIdentity, 99},
      {{"--assembler", "--compress", "none"}, ""},
      {{"--compress", "lz4"}, "--compress takes zstd, gzip or none, not 'lz4'"},
      {{"--compress", "ZSTD"}, "--compress takes zstd, gzip or none, not 'ZSTD'"},
      {{"--compress", ""}, "--compress takes zstd, gzip or none, not ''"},
      {{"--compress-min-saving", "100"},
       "--compress-min-saving takes a percent from 0 to 99, not '100'"},
      {{"--compress-min-saving", "-5"},
       "--compress-min-saving takes a percent from 0 to 99, not '-5'"},
      {{"--compress-min-saving", "10%"},
       "--compress-min-saving takes a percent from 0 to 99, not '10%'"},
      {{"--assembler", "--compress", "gzip"},
       "--assembler stores the files as they are; it takes no --compress"},
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> arguments = {"--bundle", "b", "--output-dir", "o", "a.bin"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ParsedArguments parsed = parse(arguments);
    EXPECT_EQ(parsed.error, c.error) << c.error;
    // A refused row has only its message to compare.
    if (!c.error.empty()) continue;
    ASSERT_TRUE(std::holds_alternative<BundleRequest>(parsed.request));
    const Compression& compression = std::get<BundleRequest>(parsed.request).compression;
    EXPECT_EQ(compression.encoding, c.encoding) << c.error;
    EXPECT_EQ(compression.minSaving, c.minSaving) << c.error;
  }
  for (const std::string_view flag : {"--compress", "--compress-min-saving"}) {
    // Both values are valid and equal the defaults, so the refusal comes from the flag being given
    // without --bundle, not from its value.
    const std::string_view value = flag == "--compress" ? "none" : "10";
    EXPECT_EQ(parse({"--output-dir", "o", flag, value, "a.bin"}).error,
              "--compress and --compress-min-saving go with --bundle");
  }
}

TEST(EmbedOptionsTest, DataSourcesTakeACountForABundleOfTheCompilersForm) {
  struct Case {
    std::vector<std::string_view> options;
    std::string error;
    // Zero stands for the option not being given. It cannot be confused with a request, because
    // "--data-sources 0" is refused.
    std::uint32_t sources = 0;
  };
  // 1 and 65536 are the accepted ends, 0 and 65537 the first values outside them. The whole word
  // must be a number, so "4k" is refused rather than read as 4.
  const std::vector<Case> cases = {
      {{}, ""},
      {{"--data-sources", "1"}, "", 1},
      {{"--data-sources", "65536"}, "", 65536},
      {{"--string", "--compress", "zstd", "--data-sources", "256"}, "", 256},
      {{"--data-sources", "0"}, "--data-sources takes a count from 1 to 65536, not '0'"},
      {{"--data-sources", "65537"}, "--data-sources takes a count from 1 to 65536, not '65537'"},
      {{"--data-sources", "-3"}, "--data-sources takes a count from 1 to 65536, not '-3'"},
      {{"--data-sources", "4k"}, "--data-sources takes a count from 1 to 65536, not '4k'"},
      {{"--data-sources", ""}, "--data-sources takes a count from 1 to 65536, not ''"},
      {{"--assembler", "--data-sources", "8"},
       "--assembler writes a data source a file; it takes no --data-sources"},
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> arguments = {"--bundle", "b", "--output-dir", "o", "a.bin"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ParsedArguments parsed = parse(arguments);
    EXPECT_EQ(parsed.error, c.error) << c.error;
    if (!c.error.empty()) continue;
    ASSERT_TRUE(std::holds_alternative<BundleRequest>(parsed.request));
    EXPECT_EQ(std::get<BundleRequest>(parsed.request).dataSources, c.sources);
  }
  EXPECT_EQ(parse({"--output-dir", "o", "--data-sources", "4", "a.bin"}).error,
            "--data-sources goes with --bundle");
}

TEST(EmbedOptionsTest, HelpAndVersionEndTheParseUnlessAnErrorCameFirst) {
  // A refused line keeps the action kRun, so a caller has to look at the error before it acts on
  // the request.
  EXPECT_EQ(parse({"--bogus", "--help"}).action, EmbedAction::kRun);  // the error comes first
  // Help is given although --output-dir is missing, so a line need not be complete to ask for it;
  // the same holds for --version below, which has no INPUT either.
  EXPECT_EQ(parse({"a.bin", "--help"}).action, EmbedAction::kHelp);
  EXPECT_EQ(parse({"--version"}).action, EmbedAction::kVersion);
}

}  // namespace
}  // namespace tolven::embed
