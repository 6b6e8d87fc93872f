/*
 * Checks reading and writing of property lists in the XML and binary formats, with Python's
 * plistlib as an independent reference. One sample document is built twice, in C++ and in Python,
 * and passes in both directions through files in a temporary folder, where the other side compares
 * it. Further tests feed hand-made, truncated, altered and random input to the reader, which must
 * answer an error with a reason or a value that survives being written and read again. The rest
 * cover values that the writer must refuse, replacement of files, and integers above the signed
 * 64-bit range.
 */
#include "platform/PropertyList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Gives a test its own folder and removes it with all its contents at the end of the scope. This
// also happens when an ASSERT_ macro returns from the test early.
struct TempDir {
    fs::path path;
    TempDir()
    {
        std::string t = (fs::temp_directory_path() / "pf-plist-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer and not the
        // text of a constant.
        path = mkdtemp(t.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

std::string slurp(const fs::path& p)
{
    // Binary mode keeps the bytes as they are, which the byte-for-byte comparisons need. A file
    // that cannot be opened gives an empty string.
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void spit(const fs::path& p, std::string_view bytes)
{
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Turns the writer's bytes into a string, so that tests can compare, search and cut them as text.
std::string str(const pf::Data& d) { return std::string(d.begin(), d.end()); }

// Runs python3 with a script and arguments (no shell); answers its exit status and stdout.
int runPython(const std::string& script, const std::vector<std::string>& args, std::string& out)
{
    int pipefd[2];
    if (pipe(pipefd) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        // Standard output goes into the pipe. Standard error is left alone, so a Python traceback
        // appears among the test's own output and not in out.
        dup2(pipefd[1], 1);
        close(pipefd[0]);
        close(pipefd[1]);
        // Python sees what follows the script as sys.argv[1] onwards. The pointers refer to the
        // caller's strings, which stay alive until execvp replaces the process.
        std::vector<char*> argv{const_cast<char*>("python3"), const_cast<char*>("-c"),
                                const_cast<char*>(script.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp("python3", argv.data());
        // Reached only when python3 could not be started. _exit skips the exit handlers and
        // buffered output that the child has copied from the test process, and the caller sees
        // status 127.
        _exit(127);
    }
    // The parent has to close its copy of the write end, or the read loop below would never see
    // the end of the output.
    close(pipefd[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(pipefd[0]);
    int status = 0;
    // The pipe is emptied before this wait. A child with more output than the pipe holds would
    // otherwise block in its write while the parent waited for it to exit.
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and is reported as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same document built here and in Python below.
pf::Value representativeDocument()
{
    // Holds the byte values 0 to 255 twice over, enough for the XML form to need several lines of
    // base64.
    pf::Data bytes512;
    for (int k = 0; k < 512; ++k) bytes512.push_back(static_cast<std::uint8_t>(k & 0xFF));
    pf::Value deep = pf::Data{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    // Each pass wraps the value so far in one more array, so the twenty bytes end up ten levels
    // down. In the XML comparison this checks indentation and the layout of data at depth.
    for (int k = 0; k < 10; ++k) deep = pf::Array{deep};
    return pf::Dictionary{
        {"name", "Grüße <&> \"quoted\" 'single' 日本 🙂"},
        {"empty string", ""},
        {"flags", pf::Array{true, false}},
        {"integers", pf::Array{0, -1, 255, 256, 65535, 65536, 4294967296ll, INT64_MIN, INT64_MAX}},
        {"reals", pf::Array{0.1, 3.0, -0.0, 1e16, 1e15, 1e-5, 0.0001, 1.5e300, -2.5e-7, 123456.789}},
        {"date", pf::Date::fromUnix(1709214307.0)}, // 2024-02-29T13:45:07Z
        {"old date", pf::Date::fromUnix(-2208988800.0)}, // 1900-01-01
        {"data", pf::Data{0, 1, 2, 0xFF}},
        {"empty data", pf::Data{}},
        {"long data", pf::Dictionary{{"inner", pf::Array{bytes512}}}},
        {"deep", deep},
        {"empty array", pf::Array{}},
        {"empty dict", pf::Dictionary{}},
        {"B key sorts before a", 1},
        {"nested", pf::Dictionary{{"zeta", pf::Array{pf::Dictionary{{"k", "v"}}}}, {"alpha", 2.5}}},
    };
}

// Defines doc and prints nothing; the tests append the lines that write or compare it and rely on
// the imports made here. It must match representativeDocument() entry by entry, so a change to one
// needs the same change in the other.
const char* kPythonDocument = R"PY(
import plistlib, datetime, sys
deep = bytes(range(1, 21))
for _ in range(10):
    deep = [deep]
doc = {
    "name": "Grüße <&> \"quoted\" 'single' 日本 🙂",
    "empty string": "",
    "flags": [True, False],
    "integers": [0, -1, 255, 256, 65535, 65536, 4294967296, -2**63, 2**63 - 1],
    "reals": [0.1, 3.0, -0.0, 1e16, 1e15, 1e-5, 0.0001, 1.5e300, -2.5e-7, 123456.789],
    "date": datetime.datetime(2024, 2, 29, 13, 45, 7),
    "old date": datetime.datetime(1900, 1, 1, 0, 0, 0),
    "data": bytes([0, 1, 2, 255]),
    "empty data": b"",
    "long data": {"inner": [bytes(k & 255 for k in range(512))]},
    "deep": deep,
    "empty array": [],
    "empty dict": {},
    "B key sorts before a": 1,
    "nested": {"zeta": [{"k": "v"}], "alpha": 2.5},
}
)PY";

TEST(PropertyList, XmlWriterIsByteIdenticalToPlistlib)
{
    TempDir tmp;
    const std::string script = std::string(kPythonDocument) + R"PY(
open(sys.argv[1], "wb").write(plistlib.dumps(doc, fmt=plistlib.FMT_XML))
)PY";
    std::string out;
    // The script must succeed before its file is used. A machine without python3 gives 127 here,
    // so the test fails and is not skipped.
    ASSERT_EQ(runPython(script, {(tmp.path / "py.plist").string()}, out), 0);
    auto ours = pf::PropertyList::writeXML(representativeDocument());
    ASSERT_TRUE(ours.ok()) << ours.errorMessage();
    // Comparing bytes and not values also covers key order, indentation, escaping, line breaks in
    // data and the spelling of reals. plistlib sorts keys by default, so our writer has to give
    // the same order.
    EXPECT_EQ(str(*ours), slurp(tmp.path / "py.plist"));
}

TEST(PropertyList, PlistlibReadsWhatWeWriteInBothFormats)
{
    TempDir tmp;
    for (auto format : {pf::PropertyListFormat::XML, pf::PropertyListFormat::Binary}) {
        const fs::path file = tmp.path / "ours.plist";
        auto st = pf::PropertyList::writeToFile(representativeDocument(), file.string(), format);
        ASSERT_TRUE(st.ok()) << st.errorMessage();
        // Python checks the first eight bytes against the format asked for, then compares the
        // whole document. On a difference it prints the keys concerned and exits with 1, and that
        // output becomes the failure message below.
        const std::string script = std::string(kPythonDocument) + R"PY(
data = open(sys.argv[1], "rb").read()
got = plistlib.loads(data)
want_fmt = plistlib.FMT_BINARY if sys.argv[2] == "binary" else plistlib.FMT_XML
assert data.startswith(b"bplist00") == (want_fmt == plistlib.FMT_BINARY)
if got != doc:
    for k in doc:
        if got.get(k) != doc[k]:
            print("differs:", k, repr(got.get(k))[:200])
    sys.exit(1)
# -0.0 equals 0.0 in Python; check its sign separately.
import math
assert math.copysign(1, got["reals"][2]) < 0
print("same")
)PY";
        std::string out;
        EXPECT_EQ(runPython(script, {file.string(), format == pf::PropertyListFormat::Binary ? "binary" : "xml"}, out), 0)
            << out;
        // The word is printed by the last line of the script, so it shows that every check before
        // it was reached.
        EXPECT_EQ(out, "same\n");
    }
}

TEST(PropertyList, WeReadWhatPlistlibWritesInBothFormats)
{
    TempDir tmp;
    // The third file stresses the binary reader. Repeated strings are stored once and referred to
    // many times, and 300000 elements need a count and a table too large for 16 bits.
    const std::string script = std::string(kPythonDocument) + R"PY(
open(sys.argv[1], "wb").write(plistlib.dumps(doc, fmt=plistlib.FMT_XML))
open(sys.argv[2], "wb").write(plistlib.dumps(doc, fmt=plistlib.FMT_BINARY))
# Unsigned 32-bit and negative numbers, big counts and a shared string in binary.
many = {"ids": [2**32 - 1] * 40, "s": ["shared"] * 300, "neg": -5, "big": ["x"] * 300000}
open(sys.argv[3], "wb").write(plistlib.dumps(many, fmt=plistlib.FMT_BINARY))
)PY";
    std::string out;
    const fs::path xml = tmp.path / "a.plist", bin = tmp.path / "b.plist", many = tmp.path / "c.plist";
    ASSERT_EQ(runPython(script, {xml.string(), bin.string(), many.string()}, out), 0);

    const pf::Value expected = representativeDocument();
    pf::PropertyListFormat format;
    // The reader is not told the format; it finds it from the content and reports it through the
    // second argument.
    auto r1 = pf::PropertyList::readFromFile(xml.string(), &format);
    ASSERT_TRUE(r1.ok()) << r1.errorMessage();
    EXPECT_EQ(format, pf::PropertyListFormat::XML);
    EXPECT_EQ(*r1, expected) << r1->description();

    auto r2 = pf::PropertyList::readFromFile(bin.string(), &format);
    ASSERT_TRUE(r2.ok()) << r2.errorMessage();
    EXPECT_EQ(format, pf::PropertyListFormat::Binary);
    EXPECT_EQ(*r2, expected) << r2->description();
    // Integer and real are told apart here on their own, since 0 and 3.0 would look alike to a
    // purely numeric comparison.
    EXPECT_TRUE((*r2)["integers"].arrayValue()[0].isInteger());
    EXPECT_TRUE((*r2)["reals"].arrayValue()[1].isReal());
    // -0.0 and 0.0 compare equal as doubles, so a lost sign shows only through signbit.
    EXPECT_TRUE(std::signbit((*r2)["reals"].arrayValue()[2].realValue()));

    auto r3 = pf::PropertyList::readFromFile(many.string());
    ASSERT_TRUE(r3.ok()) << r3.errorMessage();
    EXPECT_EQ((*r3)["ids"].arrayValue().size(), 40u);
    // All 32 bits are set in this number. A reader that took four bytes as signed would give -1
    // and not 4294967295.
    EXPECT_EQ((*r3)["ids"].arrayValue()[39].integerValue(), 4294967295ll);
    EXPECT_EQ((*r3)["s"].arrayValue().size(), 300u);
    EXPECT_EQ((*r3)["s"].arrayValue()[299].stringValue(), "shared");
    EXPECT_EQ((*r3)["neg"].integerValue(), -5);
    EXPECT_EQ((*r3)["big"].arrayValue().size(), 300000u);
}

TEST(PropertyList, RepeatedBlobsLargeAndSmallReadBackInBinary)
{
    // Small blobs are shared like other scalars; large ones are written where they occur.
    pf::Data large(200000);
    // Fills the blob with 3, 10, 17 and so on, modulo 256. The pattern repeats only every 256
    // bytes, so a blob read from a slightly wrong offset differs.
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = std::uint8_t(i * 7 + 3);
    const pf::Data small{1, 2, 3};
    // The large blob occurs twice and the small one three times, at different depths, so both ways
    // of storing them are read back.
    const pf::Value doc = pf::Dictionary{{"a", large}, {"b", pf::Array{large, small, small}}, {"c", small}};
    TempDir tmp;
    const fs::path file = tmp.path / "blobs.plist";
    ASSERT_TRUE(pf::PropertyList::writeToFile(doc, file.string(), pf::PropertyListFormat::Binary).ok());
    auto back = pf::PropertyList::readFromFile(file.string());
    ASSERT_TRUE(back.ok()) << back.errorMessage();
    EXPECT_EQ(*back, doc);
    // Python rebuilds the large blob from the same formula. Masking with 255 does what the
    // conversion to std::uint8_t does in C++, so the two formulas must change together.
    const std::string script = R"PY(
import plistlib, sys
got = plistlib.loads(open(sys.argv[1], "rb").read())
large = bytes((i * 7 + 3) & 255 for i in range(200000))
assert got == {"a": large, "b": [large, b"\x01\x02\x03", b"\x01\x02\x03"], "c": b"\x01\x02\x03"}
print("same")
)PY";
    std::string out;
    EXPECT_EQ(runPython(script, {file.string()}, out), 0) << out;
    EXPECT_EQ(out, "same\n");
}

TEST(PropertyList, BinaryRoundTripKeepsFractionalDatesAndTypes)
{
    // 123.25 has an exact binary form, so the date can be compared without a tolerance. The text
    // is 300 letters and one character outside ASCII, which means the binary format stores it as
    // UTF-16 with a length that does not fit in one byte.
    pf::Value doc = pf::Dictionary{{"when", pf::Date{123.25}}, {"one", 1}, {"onef", 1.0}, {"yes", true},
                                   {"text", std::string(300, 'x') + "é"}};
    auto w = pf::PropertyList::writeBinary(doc);
    ASSERT_TRUE(w.ok()) << w.errorMessage();
    EXPECT_EQ(str(*w).substr(0, 8), "bplist00");
    auto r = pf::PropertyList::read(*w);
    ASSERT_TRUE(r.ok()) << r.errorMessage();
    EXPECT_EQ(*r, doc);
    EXPECT_EQ((*r)["when"].dateValue().secondsSinceReferenceDate, 123.25);
    // 1 and 1.0 are numerically equal and true is close to 1, so the kind of each value is checked
    // separately.
    EXPECT_TRUE((*r)["one"].isInteger());
    EXPECT_TRUE((*r)["onef"].isReal());
    EXPECT_TRUE((*r)["yes"].isBool());
}

TEST(PropertyList, XmlReaderAcceptsWhatOtherWritersProduce)
{
    struct Case {
        const char* xml;
        pf::Value expected;
    };
    // Line ends inside text become a single line feed, as XML requires. Reals beyond the range of
    // a double become infinity or zero and not errors. A date may stop early: "2024-02Z" means
    // midnight on 1 February. Base64 may contain white space and lack its padding: "AAEC" gives 0,
    // 1, 2 and "/w" gives 0xFF. For a repeated key the last value wins, so k is 2.
    const Case cases[] = {
        // No plist wrapper, comments, CRLF line ends, CDATA, character references.
        {"<?xml version=\"1.0\"?>\r\n<!-- note -->\r\n<dict>\r\n\t<key>a</key>\r\n\t<string>x\r\ny</string>\r\n</dict>\r\n",
         pf::Dictionary{{"a", "x\ny"}}},
        {"<plist version=\"1.0\"><array><string><![CDATA[<raw & text>]]></string><string>&#233;&#x1F642;&amp;&quot;</string>"
         "<string/><dict/><array/></array></plist>",
         pf::Array{"<raw & text>", "é🙂&\"", "", pf::Dictionary{}, pf::Array{}}},
        {"<plist><integer> 0x1F </integer></plist>", 31},
        {"<plist><integer>-42</integer></plist>", -42},
        {"<plist><real>+1.5E3</real></plist>", 1500.0},
        {"<plist><real>1e999</real></plist>", std::numeric_limits<double>::infinity()},
        {"<plist><real>-1.5e999</real></plist>", -std::numeric_limits<double>::infinity()},
        {"<plist><real>2.5e-999</real></plist>", 0.0},
        {"<plist><date>2001-01-01T00:00:00Z</date></plist>", pf::Date{0}},
        {"<plist><date>2024-02Z</date></plist>", pf::Date::fromUnix(1706745600.0)},
        {"<plist><data>AAEC\n /w</data></plist>", pf::Data{0, 1, 2, 0xFF}},
        {"<plist><true></true></plist>", true},
        {"<plist><dict><key>k</key><integer>1</integer><key>k</key><integer>2</integer></dict></plist>",
         pf::Dictionary{{"k", 2}}},
    };
    for (const auto& c : cases) {
        auto r = pf::PropertyList::read(std::string_view(c.xml));
        ASSERT_TRUE(r.ok()) << c.xml << ": " << r.errorMessage();
        EXPECT_EQ(*r, c.expected) << c.xml << " gave " << r->description();
    }
}

TEST(PropertyList, WriterRefusesWhatTheFormatCannotCarry)
{
    struct Case {
        const char* name;
        pf::Value value;
    };
    // Each value must be refused in both formats, also when the fault lies inside an array or in a
    // key. In "a\xC3(" the byte 0xC3 opens a two-byte sequence, but the parenthesis after it
    // cannot continue one.
    const Case cases[] = {
        {"nil", pf::Value()},
        {"nil in array", pf::Array{1, pf::Value()}},
        {"object", pf::Value(std::make_shared<pf::Object>())},
        {"invalid UTF-8", std::string("a\xC3(")},
        {"invalid UTF-8 key", pf::Dictionary{{std::string("\xFF"), 1}}},
    };
    for (const auto& c : cases) {
        for (auto f : {pf::PropertyListFormat::XML, pf::PropertyListFormat::Binary}) {
            auto w = pf::PropertyList::write(c.value, f);
            EXPECT_FALSE(w.ok()) << c.name;
            EXPECT_FALSE(w.errorMessage().empty()) << c.name;
        }
    }
    // XML 1.0 has no way to carry this control character, not even as a character reference.
    EXPECT_FALSE(pf::PropertyList::writeXML(pf::Value("bell\x07")).ok());
    // 1e15 seconds after 1970 lies more than 31 million years ahead, far beyond a four-digit year.
    EXPECT_FALSE(pf::PropertyList::writeXML(pf::Value(pf::Date::fromUnix(1e15))).ok());
    // Binary carries control characters and any date.
    EXPECT_TRUE(pf::PropertyList::writeBinary(pf::Value("bell\x07")).ok());

    // A carriage return survives XML, where a raw one would read back as a line feed.
    auto w = pf::PropertyList::writeXML(pf::Value("a\r\nb\rc"));
    ASSERT_TRUE(w.ok());
    EXPECT_EQ(*pf::PropertyList::read(*w), pf::Value("a\r\nb\rc"));
}

// A binary property list assembled by hand: objects, then offsets, then the trailer.
std::string bplist(const std::vector<std::string>& objects, int refSize = 1, std::uint64_t top = 0,
                   std::uint64_t numObjectsOverride = 0, std::uint64_t tableOverride = 0, int offsetSize = 1)
{
    // Objects start right after these eight bytes, so the first has offset 8. A single one-byte
    // object puts the offset table at 9 and the trailer at 10, 42 bytes in all.
    std::string out = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const auto& o : objects) {
        offsets.push_back(out.size());
        out += o;
    }
    const std::uint64_t table = out.size();
    // Writes one entry per object, most significant byte first. With offsetSize 1, offsets above
    // 255 would lose their upper bits, so long lists of objects have to ask for 2.
    for (auto off : offsets)
        for (int k = offsetSize - 1; k >= 0; --k) out += static_cast<char>((off >> (8 * k)) & 0xFF);
    auto be8 = [&](std::uint64_t v) {
        for (int k = 7; k >= 0; --k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
    };
    // The trailer has 32 bytes: six unused, the two sizes, then three 64-bit numbers for the
    // object count, the top object and the position of the table.
    out.append(6, '\0');
    out += static_cast<char>(offsetSize);
    out += static_cast<char>(refSize);
    // Zero stands for no override, here and for the table position, so a damaged file with a true
    // zero in these fields cannot be made this way.
    be8(numObjectsOverride ? numObjectsOverride : objects.size());
    be8(top);
    be8(tableOverride ? tableOverride : table);
    return out;
}

TEST(PropertyList, DamagedInputAnswersAnErrorWithAReason)
{
    // 100000 arrays are opened and none is closed. The reader has to stop at its depth limit
    // before it reaches the missing end, which would give a different reason.
    std::string deepXml;
    for (int k = 0; k < 100000; ++k) deepXml += "<array>";
    std::vector<std::string> deepBin;
    // Object k is an array with one element, object k + 1, written as a two-byte reference: for k
    // = 299 the bytes are 0x01 and 0x2C. The chain ends in the plain true value added after the
    // loop.
    for (int k = 0; k < 5000; ++k) deepBin.push_back(std::string("\xA1") + static_cast<char>((k + 1) >> 8) + static_cast<char>((k + 1) & 0xFF));
    deepBin.push_back("\x09");
    // Shared references that double at every level: 2^40 leaves from 41 small objects.
    std::vector<std::string> laughs{"\x09"};
    // This loop only sets the number of objects. The references it writes are replaced by the next
    // loop, once each object has its final position.
    for (int k = 1; k <= 40; ++k) laughs.insert(laughs.begin(), std::string("\xA2") + char(k) + char(k));
    // Makes object k an array that holds object k + 1 twice, and leaves the last object as a plain
    // true. No object contains itself, so a check for cycles alone would not stop the expansion.
    for (size_t k = 0; k < laughs.size(); ++k)
        if (k + 1 < laughs.size()) laughs[k] = std::string("\xA2") + char(k + 1) + char(k + 1);

    struct Case {
        const char* name;
        // A std::string and not a C string, because binary cases contain zero bytes. Such literals
        // need an explicit length, or they would end at the first zero.
        std::string bytes;
        // Only a part of the message has to match. It shows that the input was refused for the
        // intended reason and not because of some other damage.
        const char* reasonContains;
    };
    // The integer cases lie one step outside the range: 2^64, and one below -2^63. In "binary bad
    // offset" the objects take bytes 8 to 10 and the table starts at 11, so byte 12 is the offset
    // of the second object, moved to 127 in a file of 45 bytes. The two-step cycle is an array
    // holding a dictionary whose value is the array again. The huge counts lie near the limits of
    // their integer types, where adding a position or multiplying by an element size could wrap
    // around and pass a careless bounds check.
    const Case cases[] = {
        {"empty", "", "no root"},
        {"text only", "hello", "no root"},
        {"empty plist", "<plist version=\"1.0\"></plist>", "empty"},
        {"unterminated dict", "<plist><dict><key>a</key><string>b</string>", "unterminated"},
        {"key without value", "<plist><dict><key>a</key></dict></plist>", "missing value"},
        {"value without key", "<plist><dict><string>b</string></dict></plist>", "expected <key>"},
        {"unknown element", "<plist><frobnicate/></plist>", "unknown element"},
        {"bad integer", "<plist><integer>12a</integer></plist>", "malformed integer"},
        {"integer overflow", "<plist><integer>18446744073709551616</integer></plist>", "malformed integer"},
        {"negative overflow", "<plist><integer>-9223372036854775809</integer></plist>", "malformed integer"},
        {"bad real", "<plist><real>1.2.3</real></plist>", "malformed real"},
        {"bad date", "<plist><date>2024-13-01T00:00:00Z</date></plist>", "malformed date"},
        {"date without zone", "<plist><date>2024-01-01T00:00:00</date></plist>", "malformed date"},
        {"bad base64", "<plist><data>AA*A</data></plist>", "base64"},
        {"unknown entity", "<plist><string>&nbsp;</string></plist>", "unknown entity"},
        {"bad char ref", "<plist><string>&#0;</string></plist>", "character reference"},
        {"entity declarations",
         "<!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><plist><string>&b;</string></plist>",
         "DTD"},
        {"invalid UTF-8 text", "<plist><string>\xC3\x28</string></plist>", "UTF-8"},
        {"markup in string", "<plist><string>a<b/>c</string></plist>", "unexpected markup"},
        {"stray text", "<plist><array>junk<true/></array></plist>", "unexpected text"},
        {"trailing garbage", "<plist><true/></plist><false/>", "after the property list"},
        {"mismatched end", "<plist><array></dict></plist>", "malformed <array>"},
        {"deep XML", deepXml, "too deep"},
        {"binary truncated", "bplist00\x09", "truncated"},
        {"binary bad trailer sizes", bplist({"\x09"}, 0), "trailer sizes"},
        {"binary top out of range", bplist({"\x09"}, 1, 5), "top object"},
        {"binary huge object count", bplist({"\x09"}, 1, 0, 1ull << 62), "offset table"},
        {"binary table beyond file", bplist({"\x09"}, 1, 0, 0, 1ull << 40), "offset table"},
        {"binary bad offset", bplist({"\xA1\x01", "\x09"}, 1, 0, 0, 0, 1).replace(12, 1, "\x7F"), "offset out of range"},
        {"binary ref out of range", bplist({"\xA1\x07", "\x09"}), "reference out of range"},
        {"binary self cycle", bplist({std::string("\xA1\x00", 2)}), "cycle"},
        {"binary two-step cycle", bplist({"\xA1\x01", std::string("\xD1\x02\x00", 3), "\x51k"}), "cycle"},
        {"binary huge array count", bplist({std::string("\xAF\x13\x0F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10), "\x09"}), "array"},
        {"binary huge data count", bplist({std::string("\x4F\x13\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10)}), "data length"},
        {"binary huge string count", bplist({std::string("\x6F\x12\xFF\xFF\xFF\xFF", 6)}), "string length"},
        {"binary bad count marker", bplist({std::string("\x5F\x23\x01", 3)}), "string length"},
        {"binary non-string key", bplist({"\xD1\x01\x01", "\x09"}), "key is not a string"},
        {"binary unknown marker", bplist({"\x75"}), "unknown object marker"},
        {"binary 128-bit overflow", bplist({std::string("\x14\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00", 17)}), "out of range"},
        {"binary deep nesting", bplist(deepBin, 2, 0, 0, 0, 2), "too deep"},
        {"binary shared expansion", bplist(laughs), "expand"},
    };
    for (const auto& c : cases) {
        auto r = pf::PropertyList::read(std::string_view(c.bytes));
        EXPECT_FALSE(r.ok()) << c.name;
        // The name labels a failure, since the bytes themselves may be unprintable or very long.
        EXPECT_NE(r.errorMessage().find(c.reasonContains), std::string::npos) << c.name << ": " << r.errorMessage();
    }
}

TEST(PropertyList, EveryTruncationOfAValidDocumentIsRefused)
{
    const pf::Value doc = representativeDocument();
    const std::string bin = str(*pf::PropertyList::writeBinary(doc));
    const std::string xml = str(*pf::PropertyList::writeXML(doc));
    // The complete form has to be readable first, or the refusals below would prove nothing about
    // truncation.
    ASSERT_TRUE(pf::PropertyList::read(std::string_view(bin)).ok());
    // Tries every shorter length, including zero. The trailer is found from the end of the data,
    // so a cut makes other bytes stand in its place.
    for (size_t n = 0; n < bin.size(); ++n) EXPECT_FALSE(pf::PropertyList::read(std::string_view(bin).substr(0, n)).ok()) << n;
    // The cuts stop before the closing tag, because a document that lacks only what follows the
    // tag is still complete. Steps of seven sample the positions and do not try them all.
    const size_t end = xml.rfind("</plist>");
    for (size_t n = 0; n < end; n += 7) EXPECT_FALSE(pf::PropertyList::read(std::string_view(xml).substr(0, n)).ok()) << n;

    // A single-byte change of the binary form either is refused with a reason or reads
    // a value that survives another round trip unchanged (compared as bytes: a change
    // may have made a NaN).
    std::string copy = bin;
    for (size_t i = 0; i < copy.size(); ++i) {
        const char saved = copy[i];
        // Tries four values at each position. One may equal the byte already there, in which case
        // the document is unchanged and simply has to read.
        for (unsigned char b : {0x00, 0xFF, 0x0F, 0x80}) {
            copy[i] = static_cast<char>(b);
            auto r = pf::PropertyList::read(std::string_view(copy));
            if (!r.ok()) {
                EXPECT_FALSE(r.errorMessage().empty()) << i;
                continue;
            }
            auto again = pf::PropertyList::writeBinary(*r);
            // A value that reads may still be refused by the writer, and that is accepted here.
            // Once it has been written, though, reading and writing it again must give the same
            // bytes.
            if (again.ok()) {
                auto reread = pf::PropertyList::read(*again);
                ASSERT_TRUE(reread.ok()) << i << ": " << reread.errorMessage();
                EXPECT_EQ(*pf::PropertyList::writeBinary(*reread), *again) << i;
            }
        }
        // Restores the byte, so that each attempt differs from the valid document in one place
        // only.
        copy[i] = saved;
    }
}

TEST(PropertyList, FilesAreReplacedAtomically)
{
    TempDir tmp;
    const std::string file = (tmp.path / "settings.plist").string();
    ASSERT_TRUE(pf::PropertyList::writeToFile(pf::Dictionary{{"v", 1}}, file).ok());
    // Writes over the existing file with another value and another format, so the checks below
    // would notice if any of the old content remained.
    ASSERT_TRUE(pf::PropertyList::writeToFile(pf::Dictionary{{"v", 2}}, file, pf::PropertyListFormat::Binary).ok());
    pf::PropertyListFormat format;
    auto r = pf::PropertyList::readFromFile(file, &format);
    ASSERT_TRUE(r.ok()) << r.errorMessage();
    EXPECT_EQ(format, pf::PropertyListFormat::Binary);
    EXPECT_EQ((*r)["v"].integerValue(), 2);

    // A value that cannot be written leaves the file as it was.
    const std::string before = slurp(file);
    // The nil inside the array is refused. The target must not have been opened for writing by
    // then, or its earlier content would be gone.
    EXPECT_FALSE(pf::PropertyList::writeToFile(pf::Array{pf::Value()}, file).ok());
    EXPECT_EQ(slurp(file), before);
    // No temporary files stay behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path), fs::directory_iterator{}), 1);

    // A folder that does not exist or cannot be written answers the reason.
    const std::string missing = (tmp.path / "no" / "such.plist").string();
    // The folder "no" does not exist, so the atomic write already fails at its temporary file. The
    // message has to name that step, and the code has to keep the system's reason.
    auto st = pf::PropertyList::writeToFile(pf::Value(1), missing);
    EXPECT_NE(st.errorMessage().find("temporary"), std::string::npos) << st.errorMessage();
    EXPECT_EQ(st.error().code, ENOENT);
    EXPECT_FALSE(pf::PropertyList::readFromFile(missing).ok());
    EXPECT_FALSE(pf::PropertyList::readFromFile(tmp.path.string()).ok()); // a folder

    // Non-atomic writes go straight to the file.
    const std::string plain = (tmp.path / "plain.plist").string();
    // The last argument turns off the temporary file and the replacement.
    ASSERT_TRUE(pf::PropertyList::writeToFile(pf::Array{1, 2}, plain, pf::PropertyListFormat::Binary, false).ok());
    EXPECT_EQ(*pf::PropertyList::readFromFile(plain), (pf::Value(pf::Array{1, 2})));

    spit(tmp.path / "damaged.plist", "<plist><dict><key>x</key>");
    auto d = pf::PropertyList::readFromFile((tmp.path / "damaged.plist").string());
    EXPECT_FALSE(d.ok());
    // An error from a file must name the file as well, since the parser's reason alone would not
    // tell the user which one is damaged.
    EXPECT_NE(d.errorMessage().find("damaged.plist"), std::string::npos) << d.errorMessage();
}

// Random bytes, bare and behind each format's opening, are refused with a reason or read
// as a value that writes again; the reader never crashes on them.
TEST(PropertyList, RandomInputIsRefusedOrReadsAsAWritableValue)
{
    // The fixed seed gives the same inputs on every run with the same standard library, so a
    // failure can be repeated.
    std::mt19937 rng(20240229);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 300);
    const std::string prefixes[] = {"", "bplist00", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"};
    // Markup pieces, so the XML reader meets elements and not only text.
    const std::string pieces[] = {"<dict>", "</dict>", "<key>", "</key>", "<array>", "</array>", "<string>",
                                  "</string>", "<integer>", "</integer>", "<real>", "</real>", "<data>", "</data>",
                                  "<date>", "</date>", "<true/>", "<false/>", "&amp;", "&#x41;", "9", "-", "=="};
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    int refused = 0;
    for (const std::string& prefix : prefixes) {
        for (int round = 0; round < 400; ++round) {
            std::string bytes = prefix;
            // The length counts pieces as well as single bytes and may be 0, which leaves the bare
            // prefix as input.
            const int n = length(rng);
            for (int k = 0; k < n; ++k) {
                // Behind the XML prefix about three draws in eight (96 of 256) add a piece of
                // markup. The other prefixes get random bytes only.
                if (!prefix.empty() && prefix[0] == '<' && byte(rng) < 96)
                    bytes += pieces[piece(rng)];
                else
                    bytes += static_cast<char>(byte(rng));
            }
            auto r = pf::PropertyList::read(std::string_view(bytes));
            if (!r.ok()) {
                ++refused;
                EXPECT_FALSE(r.errorMessage().empty()) << prefix << " round " << round;
                continue;
            }
            auto again = pf::PropertyList::writeBinary(*r);
            // As with the altered bytes, the writer may refuse the value, but what it does write
            // has to read back and write again identically.
            if (again.ok()) {
                auto reread = pf::PropertyList::read(*again);
                ASSERT_TRUE(reread.ok()) << reread.errorMessage();
                EXPECT_EQ(*pf::PropertyList::writeBinary(*reread), *again);
            }
        }
    }
    // Nearly all random input is damaged; the loop above must have seen refusals.
    EXPECT_GT(refused, 1000);
}

} // namespace

TEST(PropertyList, UnsignedIntegersAboveInt64RoundTripWithPlistlib)
{
    TempDir tmp;
    // One script serves both directions: "write" creates the two input files, and any other first
    // argument compares the files named after it with the same doc. This keeps the expected
    // numbers in one place.
    const std::string script = R"PY(
import plistlib, sys
doc = {"above": 2**63, "max": 2**64 - 1, "edge": 2**63 - 1, "min": -2**63, "list": [2**64 - 1, -1, 2**63 + 5]}
if sys.argv[1] == "write":
    open(sys.argv[2], "wb").write(plistlib.dumps(doc, fmt=plistlib.FMT_XML))
    open(sys.argv[3], "wb").write(plistlib.dumps(doc, fmt=plistlib.FMT_BINARY))
else:
    for path in sys.argv[2:]:
        got = plistlib.loads(open(path, "rb").read())
        if got != doc:
            print("differs:", path, got)
            sys.exit(1)
    print("same")
)PY";
    const fs::path xml = tmp.path / "in.xml.plist", bin = tmp.path / "in.bin.plist";
    std::string out;
    ASSERT_EQ(runPython(script, {"write", xml.string(), bin.string()}, out), 0) << out;

    std::vector<std::string> written;
    // Runs the same checks on both formats, as each has its own way of storing integers of this
    // size.
    for (const auto& [path, format] : {std::pair{xml, pf::PropertyListFormat::XML},
                                       std::pair{bin, pf::PropertyListFormat::Binary}}) {
        SCOPED_TRACE(path.string());
        auto doc = pf::PropertyList::readFromFile(path.string());
        ASSERT_TRUE(doc.ok()) << doc.errorMessage();
        EXPECT_TRUE((*doc)["above"].exceedsInt64());
        // 2^63 is the first value that no longer fits a signed 64-bit integer; "edge" is one less
        // and must still count as an ordinary integer.
        EXPECT_EQ((*doc)["above"].toUnsigned(), std::optional<std::uint64_t>(9223372036854775808ull));
        EXPECT_EQ((*doc)["max"].toUnsigned(), std::optional<std::uint64_t>(18446744073709551615ull));
        EXPECT_FALSE((*doc)["edge"].exceedsInt64());
        EXPECT_EQ((*doc)["edge"].integerValue(), INT64_MAX);
        EXPECT_EQ((*doc)["min"].integerValue(), INT64_MIN);
        // A negative number has no unsigned form, so the answer is empty and not the wrapped value
        // 2^63.
        EXPECT_EQ((*doc)["min"].toUnsigned(), std::nullopt);
        // An unsigned value is never taken for the negative number of the same bits.
        EXPECT_NE((*doc)["list"].arrayValue()[0], (*doc)["list"].arrayValue()[1]);
        EXPECT_EQ((*doc)["list"].arrayValue()[0], pf::Value(18446744073709551615ull));
        // A double cannot hold 2^64 - 1 exactly. The literal and the converted value both round to
        // 2^64, so they agree.
        EXPECT_DOUBLE_EQ((*doc)["max"].realValue(), 18446744073709551615.0);
        // Writes to a new name, such as "back-in.xml.plist", so the Python check below cannot read
        // the original input by mistake.
        const fs::path back = tmp.path / ("back-" + path.filename().string());
        auto st = pf::PropertyList::writeToFile(*doc, back.string(), format);
        ASSERT_TRUE(st.ok()) << st.errorMessage();
        written.push_back(back.string());
        auto again = pf::PropertyList::readFromFile(back.string());
        ASSERT_TRUE(again.ok()) << again.errorMessage();
        EXPECT_EQ(*again, *doc);
    }
    // runPython appends to out and does not clear it, and the comparison below needs exactly the
    // output of this run.
    out.clear();
    // Becomes sys.argv[1] and selects the comparing branch; the files written in the loop follow
    // as sys.argv[2] and [3].
    written.insert(written.begin(), "check");
    EXPECT_EQ(runPython(script, written, out), 0) << out;
    EXPECT_EQ(out, "same\n");
}
