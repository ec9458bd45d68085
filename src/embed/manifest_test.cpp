/*
 * Runs readManifest over manifests held as string literals or built in loops, so no file on disk
 * is needed. The result is flattened by shown() into a list of texts, entries first and errors
 * after, and in the table tests that list must equal the row's expected one. One table is read
 * under a name with a folder and mostly gives files; the other is read under a bare name and gives
 * the errors. The tests after the tables build inputs too large to write out, or pass the
 * compression setting that the rows leave at its default.
 */
#include "embed/manifest.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolven::embed {
namespace {

// "LINE path<file[settings]" for each entry, then each error: one text a row compares whole.
std::vector<std::string> shown(const Manifest& manifest) {
  std::vector<std::string> lines;
  for (const ManifestEntry& entry : manifest.entries) {
    // The '<' only sets the two names apart for a reader. A path may hold one itself, as in "2
    // /a&b/<x>ab\"'<m/<x>ab\"'", so the text is fit to be compared, not to be split again.
    std::string line = std::to_string(entry.line) + " " + entry.path + "<" + entry.file;
    // An expected text without brackets therefore also checks that the settings are empty: "5
    // /ui<m/ui" would not match an entry that had gained "compress=gzip".
    if (!entry.settings.empty()) line += "[" + entry.settings + "]";
    lines.push_back(line);
  }
  // The text already starts with "NAME:LINE:", so a row checks an error's line through it and the
  // separate line field takes no part.
  for (const ManifestError& error : manifest.errors) lines.push_back(error.text);
  return lines;
}

// One case of either table: the text to read and what shown() must give for it. Both suites use
// it, so a row can hold files, errors or both.
struct Row {
  // Becomes the end of the test's name, where GoogleTest takes letters, digits and underscores and
  // wants no name twice within a suite. Hence names such as "CrLfAndLoneCrCountLines" with no
  // spaces or dashes.
  const char* name;
  // A std::string rather than a char pointer, so that a text can hold a NUL. The NulByte row gives
  // its length for that reason: built from the literal alone, the string would stop at the NUL.
  std::string text;
  // An empty list is a check too: the manifest must give neither a file nor an error, as "<RCC/>"
  // does.
  std::vector<std::string> expected;
};

// The paths each row expects are those rcc --list-mapping and gresource list give.
const Row kReadRows[] = {
    {"QtPrefixAliasAndFolders",
     "<!DOCTYPE RCC><RCC version=\"1.0\">\n"
     "<qresource prefix=\"p\">\n"
     "  <file alias=\"al\">a.txt</file>\n"
     "  <file>sub/b.txt</file>\n"
     "  <file>./c.txt</file>\n"
     "</qresource>\n"
     "<qresource><file>sub/../d.txt</file></qresource>\n"
     "<qresource prefix='/q/'><file alias='/x//y'>a.txt</file></qresource>\n"
     "</RCC>\n",
     {"3 /p/al<m/a.txt", "4 /p/sub/b.txt<m/sub/b.txt", "5 /p/c.txt<m/c.txt", "7 /d.txt<m/d.txt",
      "8 /q/x/y<m/a.txt"}},
    {"GtkPrefixAliasAndCompression",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<gresources>\n"
     "  <gresource prefix=\"/org/app\">\n"
     "    <file alias=\"icons/al.png\">a.png</file>\n"
     "    <file compressed=\"true\">ui/main.ui</file>\n"
     "    <file compressed=\"false\">b</file>\n"
     "  </gresource>\n"
     "  <gresource prefix=\"org/q/\"><file alias=\"/x/y\">a</file></gresource>\n"
     "  <gresource><file>top</file></gresource>\n"
     "</gresources>\n",
     {"4 /org/app/icons/al.png<m/a.png", "5 /org/app/ui/main.ui<m/ui/main.ui[compress=gzip]",
      "6 /org/app/b<m/b", "8 /org/q/x/y<m/a", "9 /top<m/top"}},
    {"QtCompression",
     "<RCC><qresource>\n"
     "<file compress-algo=\"zstd\">a</file>\n"
     "<file compress-algo=\"zlib\" compress=\"9\">b</file>\n"
     "<file compress-algo=\"best\">c</file>\n"
     "<file compress-algo=\"none\">d</file>\n"
     "<file threshold=\"30\">e</file>\n"
     "<file compress-algo=\"zlib\" threshold=\"0\">f</file>\n"
     "<file compress-algo=\"zstd\" threshold=\"100\">g</file>\n"
     "<file threshold=\"100\">h</file>\n"
     "</qresource></RCC>",
     {"2 /a<m/a[compress=zstd]", "3 /b<m/b[compress=gzip]", "4 /c<m/c[compress=zstd]",
      "5 /d<m/d[compress=none]", "6 /e<m/e[min-saving=30]", "7 /f<m/f[compress=gzip,min-saving=0]",
      "8 /g<m/g[compress=none]", "9 /h<m/h[compress=none]"}},
    {"EntitiesAndCdataInNames",
     "<RCC><qresource prefix=\"a&amp;b\">\n"
     "<file>&lt;x&gt;&#97;&#x62;&quot;&apos;</file>\n"
     "<file><![CDATA[c&d<e>]]></file>\n"
     "<file alias=\"&#xE9;t&#233;\">f</file>\n"
     "</qresource></RCC>",
     {"2 /a&b/<x>ab\"'<m/<x>ab\"'", "3 /a&b/c&d<e><m/c&d<e>", "4 /a&b/\xC3\xA9t\xC3\xA9<m/f"}},
    {"CrLfAndLoneCrCountLines",
     "<RCC>\r\n<qresource>\r\n<file>a</file>\r<file>b</file>\r\n</qresource></RCC>\r\n",
     {"3 /a<m/a", "4 /b<m/b"}},
    {"CommentsBomAndSpaces",
     "\xEF\xBB\xBF<?xml version='1.0'?>\n<!-- a <file>x</file> in a comment -->\n"
     "<!DOCTYPE  RCC >\n<RCC >\n<!--\n-->\n<qresource\n prefix = \"p\" >"
     "<file >a<!-- b --></file\n></qresource ></RCC>\n<!-- after -->\n",
     {"8 /p/a<m/a"}},
    {"SpacesInANameAreKept",
     "<RCC><qresource><file> a b </file></qresource></RCC>",
     {"1 / a b <m/ a b "}},
    {"AnAbsoluteFileIsNotUnderTheFolder",
     "<RCC><qresource><file alias=\"x\">/abs/f</file></qresource></RCC>",
     {"1 /x</abs/f"}},
    {"QtCleansTheNameApartFromThePrefix",
     "<RCC><qresource prefix=\"a/b\"><file alias=\"../../c\">c</file></qresource>\n"
     "<qresource prefix=\"p\"><file>../x</file><file alias=\"a/./b/\">y</file></qresource>\n"
     "</RCC>",
     {"1 /a/b/c<m/c", "2 /p/x<x", "2 /p/a/b<m/y"}},
    // GTK would put a file of an empty alias at the prefix itself, rcc at the prefix's folder:
    // refused by both readers, as tolven_bundle() refuses it.
    {"GtkEmptyAliasIsRefused",
     "<gresources><gresource prefix=\"/e\"><file alias=\"\">a</file></gresource>\n"
     "<gresource prefix=\"//k//\"><file alias=\"//m\">g</file></gresource></gresources>",
     {"2 /k/m<m/g", "m/app.qrc:1: alias=\"\" names no path; name one or drop the alias"}},
    {"QtEmptyLangIsNoLanguage",
     "<RCC><qresource lang=\"\"><file lang=\"\">a</file></qresource></RCC>",
     {"1 /a<m/a"}},
    {"AnEmptyManifestHoldsNoFile", "<RCC/>", {}},
    {"SelfClosingGroups", "<gresources><gresource/></gresources>", {}},
};

// Holds no state; it ties the rows of kReadRows to a test body of their own, because the
// manifest's name is fixed in the body and not in the row.
class ManifestReadTest : public testing::TestWithParam<Row> {};

// The folder "m" in the name shows how files are joined: "a.txt" becomes "m/a.txt", "../x" becomes
// "x", and "/abs/f" stays as it is. The GTK rows are read under the same .qrc name, so they pass
// only if the root element decides the kind.
TEST_P(ManifestReadTest, GivesEachFileItsPathAndLineOrEveryError) {
  // The third argument is left out, so compressed="true" comes back as "compress=gzip". The lists
  // are compared whole: an extra entry, an extra error or another order fails the row.
  EXPECT_EQ(shown(readManifest("m/app.qrc", GetParam().text)), GetParam().expected);
}

// The lambda turns a row's name into the test's suffix, so a failure reads ".../QtCompression" and
// not ".../2", and adding a row does not rename the ones after it.
INSTANTIATE_TEST_SUITE_P(Rows, ManifestReadTest, testing::ValuesIn(kReadRows),
                         [](const auto& info) { return std::string(info.param.name); });

const Row kErrorRows[] = {
    {"EveryErrorOfTheManifestAtOnce",
     "<RCC>\n"
     "<qresource lang=\"fr\">\n"
     "<file>a</file>\n"
     "<file alias=\"x\" empty=\"true\">b</file>\n"
     "<file></file>\n"
     "<file/>\n"
     "<file compress-algo=\"lzma\">c</file>\n"
     "<file threshold=\"x\">d</file>\n"
     "<file compress=\"99\">e</file>\n"
     "<folder>f</folder>\n"
     "<file>../g</file>\n"
     "<file>.</file>\n"
     "<file alias=\"a/../..\">h</file>\n"
     "</qresource>\n"
     "text\n"
     "</RCC>",
     {"3 /a<a", "4 /x<b", "11 /g<../g",
      "q.qrc:2: lang=\"fr\": files for one language are not supported; a bundle holds one "
      "file a path",
      "q.qrc:4: <file> takes no attribute empty", "q.qrc:5: a <file> that names no file",
      "q.qrc:6: a <file> that names no file",
      "q.qrc:7: compress-algo=\"lzma\": not zstd, zlib, best or none",
      "q.qrc:8: threshold=\"x\": not a percentage from 0 to 100",
      "q.qrc:9: compress=\"99\": not a level from -1 to 22",
      "q.qrc:10: <folder> is no element of <qresource>",
      "q.qrc:12: the path \"/.\" keeps a '.' or '..' part once rcc cleans it, and no Qt "
      "path finds it",
      "q.qrc:13: the path \"/..\" keeps a '.' or '..' part once rcc cleans it, and no Qt "
      "path finds it",
      "q.qrc:15: text outside a <file> element"}},
    {"GtkPreprocessAndDotParts",
     "<gresources><gresource prefix=\"/a\">\n"
     "<file preprocess=\"xml-stripblanks\">a.ui</file>\n"
     "<file preprocess=\"json-stripblanks\">b.json</file>\n"
     "<file preprocess=\"to-pixdata\">c.png</file>\n"
     "<file preprocess=\"xml-stripblanks,sort\">d</file>\n"
     "<file compressed=\"yes\">e</file>\n"
     "<file>./f</file>\n"
     "<file compress=\"9\">g</file>\n"
     "</gresource></gresources>",
     {"8 /a/g<g",
      "q.qrc:2: preprocess=\"xml-stripblanks\" needs tolven_bundle(), which runs xmllint first",
      "q.qrc:3: preprocess=\"json-stripblanks\" needs tolven_bundle(), which runs "
      "json-glib-format first",
      "q.qrc:4: preprocess=\"to-pixdata\" is not supported; convert the image first",
      "q.qrc:5: preprocess=\"xml-stripblanks\" needs tolven_bundle(), which runs xmllint first",
      "q.qrc:5: preprocess=\"sort\": no such step",
      "q.qrc:6: compressed=\"yes\": not true or false",
      "q.qrc:7: the path \"/a/./f\" has a '.' or '..' part, which GTK keeps as a name; give "
      "an alias",
      "q.qrc:8: <file> takes no attribute compress"}},
    {"GtkKeepsDoubledAndTrailingSlashes",
     "<gresources><gresource prefix=\"/f\">\n"
     "<file alias=\"x//y\">a</file>\n"
     "<file alias=\"y/\">a</file>\n"
     "<file alias=\"/\">a</file>\n"
     "</gresource>\n"
     "<gresource prefix=\"/a//b/\"><file>m</file></gresource>\n"
     "<gresource prefix=\"/i/\"><file alias=\"\">a</file></gresource>\n"
     "<gresource><file alias=\"\">a</file></gresource></gresources>",
     {"q.qrc:2: the path \"/f/x//y\" has a doubled or trailing '/', which GTK keeps; a bundle "
      "path is names joined by '/'",
      "q.qrc:3: the path \"/f/y/\" has a doubled or trailing '/', which GTK keeps; a bundle "
      "path is names joined by '/'",
      "q.qrc:4: the path \"/f/\" has a doubled or trailing '/', which GTK keeps; a bundle "
      "path is names joined by '/'",
      "q.qrc:6: the path \"/a//b/m\" has a doubled or trailing '/', which GTK keeps; a bundle "
      "path is names joined by '/'",
      "q.qrc:7: alias=\"\" names no path; name one or drop the alias",
      "q.qrc:8: alias=\"\" names no path; name one or drop the alias"}},
    {"QtFileWhereAnotherHasItsFolder",
     "<RCC><qresource>\n<file alias=\"a/b\">b</file>\n<file>a</file>\n"
     "<file alias=\"a b\">c</file>\n</qresource><qresource prefix=\"a/b\">\n"
     "<file>c/d</file></qresource></RCC>",
     {"2 /a/b<b", "3 /a<a", "4 /a b<c", "6 /a/b/c/d<c/d",
      "q.qrc:2: the path \"/a/b\" is inside \"/a\", the file of line 3, and rcc keeps one of "
      "the two",
      "q.qrc:6: the path \"/a/b/c/d\" is inside \"/a/b\", the file of line 2, and rcc keeps "
      "one of the two"}},
    {"QtPrefixDotPartsAreKeptByRcc",
     "<RCC><qresource prefix=\"a/..\"><file>a</file></qresource>\n"
     "<qresource prefix=\"/z/./y/\"><file>sub/../b</file></qresource></RCC>",
     {"q.qrc:1: the path \"/a/../a\" keeps a '.' or '..' part once rcc cleans it, and no Qt "
      "path finds it",
      "q.qrc:2: the path \"/z/./y/b\" keeps a '.' or '..' part once rcc cleans it, and no Qt "
      "path finds it"}},
    {"TheKindIsTheRootsNotTheName",
     "<gresources><qresource><file>a</file></qresource></gresources>",
     {"q.qrc:1: <qresource> is no element of <gresources>"}},
    {"AnotherRoot",
     "<?xml version=\"1.0\"?>\n<html/>",
     {"q.qrc:2: the root element <html> is neither <RCC> nor <gresources>"}},
    {"NoRoot", "<!-- nothing -->\n", {"q.qrc:2: holds no <RCC> or <gresources> element"}},
    {"TwoRoots", "<RCC/>\n<RCC/>", {"q.qrc:2: a second root element <RCC>"}},
    {"UnclosedElement",
     "<RCC>\n<qresource>\n",
     {"q.qrc:3: the manifest ends inside <qresource> of line 2"}},
    {"MismatchedEndTag",
     "<RCC><qresource>\n</RCC>",
     {"q.qrc:2: </RCC> before the end of <qresource> of line 1"}},
    {"EndTagOfNoOpenElement",
     "<RCC><qresource>\n</file>",
     {"q.qrc:2: </file> closes no open <file>"}},
    {"UnknownEntityEndsTheReading",
     "<RCC><qresource>\n<file>&nbsp;</file><file lang='x'>b</file></qresource></RCC>",
     {"q.qrc:2: a '&' that starts no reference (&lt; &gt; &amp; &quot; &apos; &#N;)"}},
    {"NulReference",
     "<RCC><qresource><file>&#0;</file></qresource></RCC>",
     {"q.qrc:1: &#0; stands for a character XML does not allow"}},
    {"SurrogateReference",
     "<RCC><qresource><file>&#xD800;</file></qresource></RCC>",
     {"q.qrc:1: &#xD800; stands for a character XML does not allow"}},
    {"ControlReferenceInAValue",
     "<RCC><qresource prefix=\"a&#x1;\">",
     {"q.qrc:1: &#x1; stands for a character XML does not allow"}},
    {"UnquotedAttribute",
     "<RCC>\n<qresource prefix=p>",
     {"q.qrc:2: the value of prefix is not quoted"}},
    {"AttributeTwice",
     "<RCC><qresource prefix='a' prefix='b'>",
     {"q.qrc:1: the attribute prefix twice"}},
    {"LessThanInAValue",
     "<RCC><qresource prefix='a<b'>",
     {"q.qrc:1: the value of prefix holds a '<' or a NUL"}},
    {"UnclosedComment", "<RCC>\n<!-- x", {"q.qrc:2: a comment that is not closed"}},
    {"DoubleHyphenInAComment",
     "<RCC>\n<!-- a -- b -->\n<qresource><file>a</file></qresource></RCC>",
     {"q.qrc:2: a comment holding \"--\", which XML does not allow"}},
    {"CommentEndingInAHyphen",
     "<RCC><!-- a ---></RCC>",
     {"q.qrc:1: a comment holding \"--\", which XML does not allow"}},
    {"UnclosedCdata",
     "<RCC><qresource><file><![CDATA[x",
     {"q.qrc:1: a CDATA section that is not closed"}},
    {"CdataOutsideAFile",
     "<RCC><![CDATA[x]]></RCC>",
     {"q.qrc:1: a CDATA section outside a <file> element"}},
    {"ProcessingInstruction",
     "<RCC><?php x ?></RCC>",
     {"q.qrc:1: a processing instruction, which only the <?xml prolog at the start may be"}},
    {"DoctypeWithASubset",
     "<!DOCTYPE RCC [<!ENTITY x \"y\">]><RCC/>",
     {"q.qrc:1: a <!DOCTYPE that holds more than the root's name"}},
    {"DoctypeOfAnother",
     "<!DOCTYPE html><RCC/>",
     {"q.qrc:1: <!DOCTYPE html>: a manifest's is <!DOCTYPE RCC>"}},
    {"MalformedTag",
     "<RCC><qresource><file a></file></qresource></RCC>",
     {"q.qrc:1: the attribute a has no value"}},
    {"LessThanStartsNoTag", "<RCC>< qresource/></RCC>", {"q.qrc:1: a '<' that starts no tag"}},
    {"NulByte",
     std::string("<RCC><qresource><file>a\0b</file></qresource></RCC>", 44),
     {"q.qrc:1: a NUL byte, which no manifest holds"}},
    {"ControlCharacter",
     "<RCC><qresource>\n<file>a\x01"
     "b</file></qresource></RCC>",
     {"q.qrc:2: a control character (byte 0x01), which XML does not allow"}},
    {"OverlongSlash",
     "<RCC><qresource>\n\n<file>a\xC0\xAF..\xC0\xAF"
     "b</file></qresource></RCC>",
     {"q.qrc:3: a byte 0xC0 that is not UTF-8, which XML does not allow"}},
    {"Latin1Name",
     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<RCC><qresource><file>\xE9</file>",
     {"q.qrc:2: a byte 0xE9 that is not UTF-8, which XML does not allow"}},
    {"EncodedSurrogate",
     "<RCC><qresource><file>\xED\xA0\x80</file></qresource></RCC>",
     {"q.qrc:1: a byte 0xED that is not UTF-8, which XML does not allow"}},
    {"NonCharacter",
     "<RCC><!-- \xEF\xBF\xBE --></RCC>",
     {"q.qrc:1: the character U+FFFE, which XML does not allow"}},
};

// A second fixture over the same Row type, so that these rows run under the bare name "q.qrc" and
// can be filtered apart from the others.
class ManifestErrorTest : public testing::TestWithParam<Row> {};

TEST_P(ManifestErrorTest, NamesEachLineAndKeepsTheFilesThatGiveAPath) {
  // With no folder in the name, files show as written: "a" stays "a" and "../g" stays "../g".
  const Manifest manifest = readManifest("q.qrc", GetParam().text);
  EXPECT_EQ(shown(manifest), GetParam().expected);
}

// The prefix Rows can be used again because GoogleTest joins it with the fixture's name, giving
// Rows/ManifestErrorTest beside Rows/ManifestReadTest.
INSTANTIATE_TEST_SUITE_P(Rows, ManifestErrorTest, testing::ValuesIn(kErrorRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Nesting that a hostile manifest controls is bounded: an error, not a deep stack.
TEST(ManifestTest, DeepNestingIsOneError) {
  std::string text = "<RCC><qresource><file>";
  for (int i = 0; i < 100000; ++i) text += "<a>";
  const Manifest manifest = readManifest("d.qrc", text);
  // Must stop the test, since back() on an empty vector is undefined.
  ASSERT_FALSE(manifest.errors.empty());
  // Just the last error is compared, which leaves open what is reported for the <a> tags before
  // the limit. The line is 1 because the text has no line break.
  EXPECT_EQ(manifest.errors.back().text, "d.qrc:1: elements nested deeper than any manifest's");
}

// So are the attributes of one tag, which are compared with each other: one error, read in
// a time that grows with the text, not with its square.
TEST(ManifestTest, ManyAttributesAreOneError) {
  // The tag is left open here; the loop adds its attributes and the call below closes it.
  std::string text = "<RCC><qresource";
  // Each name differs, so the error for an attribute given twice cannot end the reading early.
  // Comparing each pair of 100000 names would take about 5 billion comparisons.
  for (int i = 0; i < 100000; ++i) text += " a" + std::to_string(i) + "=''";
  // The joined text is a temporary that ends with this statement. The result may outlive it
  // because entries and errors hold strings of their own, not views into the text.
  const Manifest manifest = readManifest("m.qrc", text + "/></RCC>");
  // The whole list is compared, so the unknown names a0, a1 and so on must not add errors of their
  // own.
  EXPECT_EQ(shown(manifest), std::vector<std::string>{
                                 "m.qrc:1: more attributes in <qresource> than any manifest's"});
}

// A file inside another's path is told once, by the nearest, and found in a time that grows
// with the paths' length, not its square: 4 MiB of folders in one alias, and a chain of
// files each inside the one before.
TEST(ManifestTest, FilesInsideOthersAreFoundInLinearTime) {
  // Built apart from the text so that it sits in a single alias, the case where looking up each
  // parent folder by its full path would cost the square of the length.
  std::string deep;
  // The shift binds tighter than the comparison: 2 << 20 is 2097152 rounds of two bytes, which
  // makes the 4 MiB.
  for (int i = 0; i < 2 << 20; ++i) deep += "a/";
  std::string text = "<RCC><qresource><file alias=\"" + deep + "z\">f</file>\n";
  std::string chain = "/c";
  for (int i = 0; i < 2000; ++i, chain += "/c") text += "<file alias=\"" + chain + "\">f</file>\n";
  const Manifest manifest = readManifest("m.qrc", text + "</qresource></RCC>");
  // The deep file and the 2000 of the chain: being inside another file's path is an error but does
  // not drop the entry.
  ASSERT_EQ(manifest.entries.size(), 2001u);
  // Each file of the chain but the first has one error. Naming every file around it instead of the
  // nearest would give 1999000.
  ASSERT_EQ(manifest.errors.size(), 1999u);
  EXPECT_EQ(manifest.errors.back().text,
            "m.qrc:2001: the path \"" + chain.substr(0, chain.size() - 2) + "\" is inside \"" +
                chain.substr(0, chain.size() - 4) +
                "\", the file of line 2000, and rcc keeps one of the two");
}

TEST(ManifestTest, ALargerTextIsRefusedUnread) {
  // One byte over the limit, 16777217 spaces. The parentheses matter: braces would make a string
  // of two characters.
  const std::string text(kLargestManifest + 1, ' ');
  // The message shows that the size was checked before the content: spaces that had been read
  // would give the error for a missing root element instead.
  EXPECT_EQ(
      shown(readManifest("big.qrc", text)),
      std::vector<std::string>{"big.qrc:1: is larger than 16 MiB, more than any manifest holds"});
}

// The setting a GTK compressed file gets is the bundle's choice of compression.
TEST(ManifestTest, GtkCompressedTakesTheBundlesCompression) {
  // The third argument takes the place of the default "gzip", which the rows of the first table
  // rely on.
  const Manifest manifest = readManifest(
      "g.xml", "<gresources><gresource><file compressed='true'>a</file></gresource></gresources>",
      "zstd");
  // Stops the test before entries[0] is read from an empty vector.
  ASSERT_EQ(manifest.entries.size(), 1u);
  // The caller passes the bare method name, and the reader puts "compress=" before it to form a
  // list line's setting.
  EXPECT_EQ(manifest.entries[0].settings, "compress=zstd");
  // A manifest name without a folder adds nothing to the file, not even "./".
  EXPECT_EQ(manifest.entries[0].file, "a");
}

}  // namespace
}  // namespace tolven::embed
