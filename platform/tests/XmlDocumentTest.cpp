/*
 * Checks the XML reader behind pf::xml::parse through its public result alone: either a tree of
 * Element values or an error message. One group of tests reads accepted documents and compares
 * names, attributes, text and encoding conversion; another feeds refused documents and looks for a
 * phrase in the reason. The rest cover error positions, configurable limits and a comparison with
 * Python's ElementTree. Each test builds its own input, so they share no state and can run in any
 * order.
 */
#include "platform/XmlDocument.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Builds nested or repeated markup for the limit tests; a count of zero or less gives an empty
// string.
std::string repeated(std::string_view piece, int n)
{
    std::string out;
    for (int k = 0; k < n; ++k) out += piece;
    return out;
}

TEST(XmlDocument, ReadsElementsAttributesTextAndReferences)
{
    // One document mixes what a reader must step over (byte order mark, comments, a processing
    // instruction, CR LF) with what it must keep. The expectations below show that none of the
    // skipped parts turn up as children or text.
    const std::string doc = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<!-- a log -->\n"
                            "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version='1.1' creator=\"a &amp; b\">\r\n"
                            "  <?app hint?>\n"
                            "  <trk><name>T&#252;bingen &lt;1&gt; &quot;x&apos; &#x1F642;</name>\n"
                            "    <trkseg><trkpt lat=\"48.5\" lon=\"9.05\"><ele>310</ele>"
                            "<time>2024-03-31T01:59:59Z</time></trkpt>\n"
                            "      <trkpt lat=\"-33.9\" lon=\"151.2\"/></trkseg></trk>\n"
                            "  <extensions><x:note xmlns:x=\"urn:x\"><![CDATA[<raw> & text]]></x:note></extensions>\n"
                            "</gpx>\n<!-- end -->\n";
    auto r = pf::xml::parse(doc);
    ASSERT_TRUE(r) << r.errorMessage();
    // This refers into the result, as do the child pointers taken from it below, so r has to stay
    // alive until the end of the test.
    const pf::xml::Element& gpx = *r;
    EXPECT_EQ(gpx.name, "gpx");
    ASSERT_NE(gpx.attribute("creator"), nullptr);
    EXPECT_EQ(*gpx.attribute("creator"), "a & b");
    EXPECT_EQ(*gpx.attribute("version"), "1.1");
    EXPECT_EQ(gpx.attribute("missing"), nullptr);
    const pf::xml::Element* trk = gpx.child("trk");
    ASSERT_NE(trk, nullptr);
    // The literal is split after \xBC because a hex escape takes every hex digit that follows, and
    // the b of "bingen" would be swallowed. &#252; becomes the two bytes C3 BC, and &#x1F642;
    // becomes four bytes.
    EXPECT_EQ(trk->childText("name"), "T\xC3\xBC" "bingen <1> \"x' \xF0\x9F\x99\x82");
    const pf::xml::Element* seg = trk->child("trkseg");
    ASSERT_NE(seg, nullptr);
    // Only elements count as children: the newline and indentation between the two trkpt elements
    // add no entry.
    ASSERT_EQ(seg->children.size(), 2u);
    EXPECT_EQ(*seg->children[0].attribute("lat"), "48.5");
    EXPECT_EQ(seg->children[0].childText("time"), "2024-03-31T01:59:59Z");
    EXPECT_TRUE(seg->children[1].children.empty());
    // Lookup goes by local name, so "note" finds x:note, while the name field keeps the prefix as
    // written.
    const pf::xml::Element* note = gpx.child("extensions")->child("note");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->name, "x:note");
    EXPECT_EQ(note->localName(), "note");
    // Inside CDATA the < and & are plain characters, so nothing is parsed or expanded there.
    EXPECT_EQ(note->text, "<raw> & text");
}

TEST(XmlDocument, NormalisesLineEndsAndAttributeWhitespace)
{
    // In the attribute the tab becomes one space and CR LF also becomes a single space, not two.
    // In element text CR LF and a lone CR each become one LF.
    auto r = pf::xml::parse("<a v=\"1\t2\r\n3\">x\r\ny\rz</a>");
    ASSERT_TRUE(r) << r.errorMessage();
    EXPECT_EQ(*r->attribute("v"), "1 2 3");
    EXPECT_EQ(r->text, "x\ny\nz");
}

TEST(XmlDocument, ConvertsDeclaredLatin1)
{
    // The single byte FC is ü in Latin-1 and would be malformed as UTF-8, so this passes only if
    // the declared encoding is honoured. The result is UTF-8, C3 BC.
    auto r = pf::xml::parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><name>M\xFCnchen</name>");
    ASSERT_TRUE(r) << r.errorMessage();
    EXPECT_EQ(r->text, "M\xC3\xBCnchen");
}

// Documents refused, each with the words its reason must contain.
TEST(XmlDocument, RefusesMalformedAndDangerousDocuments)
{
    // The expected reason is "DOCTYPE", so the refusal has to come from the declaration itself,
    // not from expanding lol2.
    const std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n"
                             " <!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n]>\n"
                             "<lolz>&lol2;</lolz>";
    const struct {
        const char* what;
        // A std::string rather than a char pointer, because the UTF-16 case holds zero bytes and
        // is built with an explicit length of 10.
        std::string doc;
        const char* reason;
    } cases[] = {
        {"empty", "", "no root element"},
        {"only a comment", "<!-- x -->", "no root element"},
        {"entity bomb", bomb, "DOCTYPE"},
        {"external DTD", "<!DOCTYPE gpx SYSTEM \"http://127.0.0.1/x.dtd\"><gpx/>", "DOCTYPE"},
        {"unknown entity", "<a>&nbsp;</a>", "unknown entity &nbsp;"},
        {"bad character reference", "<a>&#0;</a>", "character reference"},
        {"unterminated reference", "<a>&amp</a>", "entity reference"},
        {"mismatched end", "<a><b></a></b>", "</a> closes <b>"},
        {"cut document", "<gpx><trk><name>x</name>", "unterminated <trk>"},
        {"two roots", "<a/><b/>", "content after the root element"},
        {"text after root", "<a/>junk", "content after the root element"},
        {"duplicate attribute", "<a x=\"1\" x=\"2\"/>", "given twice"},
        {"unquoted attribute", "<a x=1/>", "not quoted"},
        {"lt in attribute", "<a x=\"<\"/>", "'<' in the value"},
        {"unterminated comment", "<a><!-- x</a>", "unterminated comment"},
        {"unterminated CDATA", "<a><![CDATA[x</a>", "unterminated CDATA"},
        {"declaration inside", "<a><!ENTITY x \"y\"></a>", "declarations are not allowed"},
        {"bad UTF-8", "<a>\xC3\x28</a>", "UTF-8"},
        {"control character", std::string("<a>\x01</a>"), "UTF-8"},
        {"UTF-16", std::string("\xFF\xFE<\0a\0/\0>\0", 10), "UTF-16"},
        {"other encoding", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a/>", "shift_jis"},
        {"deep nesting", repeated("<a>", 65) + repeated("</a>", 65), "nested deeper than 64"},
    };
    for (const auto& c : cases) {
        auto r = pf::xml::parse(c.doc);
        // Stops at the first document that is wrongly accepted, since the next check reads an
        // error message that exists only on failure.
        ASSERT_FALSE(r) << c.what;
        // Matches a part of the message, leaving its wording and position prefix free to change.
        // The label says which row failed.
        EXPECT_NE(r.errorMessage().find(c.reason), std::string::npos) << c.what << ": " << r.errorMessage();
    }
}

TEST(XmlDocument, ErrorsNameLineAndColumn)
{
    // The mismatched </c> stands on the third line, counting from 1. The column number is left
    // open.
    auto r = pf::xml::parse("<a>\n  <b>\n  </c>\n</a>");
    ASSERT_FALSE(r);
    EXPECT_NE(r.errorMessage().find("XML line 3, column"), std::string::npos) << r.errorMessage();
}

TEST(XmlDocument, KeepsToItsLimits)
{
    // Limits this small let short documents reach each bound, and each refused document below
    // breaks only the one it is meant for.
    pf::xml::Limits small;
    small.maxBytes = 100;
    small.maxDepth = 3;
    small.maxElements = 5;
    // Three levels with maxDepth 3 pass, so the limit is inclusive; the fourth level in the next
    // document is refused.
    EXPECT_TRUE(pf::xml::parse("<a><b><c/></b></a>", small));
    auto tooDeep = pf::xml::parse("<a><b><c><d/></c></b></a>", small);
    ASSERT_FALSE(tooDeep);
    EXPECT_NE(tooDeep.errorMessage().find("nested deeper than 3"), std::string::npos);
    // The root counts too: one <a> and five <b/> make 6 elements against a limit of 5, in only 27
    // bytes.
    auto tooMany = pf::xml::parse("<a>" + repeated("<b/>", 5) + "</a>", small);
    ASSERT_FALSE(tooMany);
    EXPECT_NE(tooMany.errorMessage().find("more than 5 elements"), std::string::npos);
    // The 100 characters plus 7 bytes of tags make 107, above maxBytes.
    auto tooLarge = pf::xml::parse("<a>" + std::string(100, 'x') + "</a>", small);
    ASSERT_FALSE(tooLarge);
    EXPECT_NE(tooLarge.errorMessage().find("larger than 100"), std::string::npos);
}

// A generated document read by Python's XML reader and by ours gives the same tree.
TEST(XmlDocument, AgreesWithPythonsReader)
{
    // A writable array, because mkdtemp replaces the X characters in place with the name it made.
    char dir[] = "/tmp/pf-xml-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const fs::path file = fs::path(dir) / "doc.xml";
    // The prefix p must be declared here, as ElementTree rejects an undeclared one.
    std::string doc = "<root xmlns:p=\"urn:p\">";
    for (int k = 0; k < 200; ++k)
        doc += "<p:item n=\"" + std::to_string(k) + "\" t=\"&lt;" + std::to_string(k * 7) + "&gt;\">v" +
               std::to_string(k) + "&amp;<![CDATA[c]]></p:item>";
    doc += "</root>";
    { std::ofstream(file, std::ios::binary) << doc; }
    // Prints one record per child, as attribute n, attribute t and text. Item 3 gives
    // "3,<21>,v3&c", with references resolved and the CDATA joined to the text before it.
    const std::string script = "import sys,xml.etree.ElementTree as E\n"
                               "r=E.parse(sys.argv[1]).getroot()\n"
                               "print('|'.join(c.get('n')+','+c.get('t')+','+(c.text or '') for c in r))\n";
    const fs::path program = fs::path(dir) / "read.py";
    { std::ofstream(program) << script; }
    const std::string cmd = "python3 '" + program.string() + "' '" + file.string() + "'";
    std::string expected;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) expected.append(buf, n);
        pclose(p);
    }
    // Removed before the assertions, so a failing one does not leave the folder behind.
    fs::remove_all(dir);
    // Empty output means that python3 did not start or the script failed, so there would be
    // nothing to compare with.
    ASSERT_FALSE(expected.empty());
    auto r = pf::xml::parse(doc);
    ASSERT_TRUE(r) << r.errorMessage();
    std::string ours;
    for (const auto& c : r->children) {
        if (!ours.empty()) ours += '|';
        ours += *c.attribute("n") + "," + *c.attribute("t") + "," + c.text;
    }
    // The newline matches the one Python's print adds after the joined records.
    EXPECT_EQ(ours + "\n", expected);
}

} // namespace
