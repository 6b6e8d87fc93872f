/*
 * Checks that object graphs survive archiving and that unsuitable input is answered with an error
 * and a reason. An archive is a property list whose "$root" entry holds the root, and each object
 * is a dictionary whose "$class" entry names its class. On reading, that name must be on the
 * caller's list before the registered factory runs, and the factory then pulls its fields out of
 * the coder by key. The small classes below provide what the tests need: a record with many kinds
 * of field, a class to be refused, one without coding and one that contains itself.
 */
#include "platform/KeyedArchive.h"

#include "platform/PropertyList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {

// Encoding and decoding must agree on each key and its type, since a value is found again by key
// alone. A field added here needs a line in both methods, and a check in the round trip test.
struct TestRecord : pf::Object, pf::Coding {
    std::int32_t width = 0;
    std::int64_t bytes = 0;
    std::string name;
    pf::Data pixels;
    pf::Rect frame;
    bool flag = false;
    double ratio = 0;
    std::shared_ptr<TestRecord> child;
    pf::Array tags;

    // This text is written as "$class" and must equal the name the class is registered under, or
    // the reader finds no factory.
    std::string className() const override { return "TestRecord"; }

    void encodeWithCoder(pf::KeyedArchiver& c) const override
    {
        // width goes through the 32-bit call and bytes through the 64-bit one, so an archive with
        // too large a width is refused on reading.
        c.encodeInt32_forKey(width, "width");
        c.encodeInt_forKey(bytes, "bytes");
        c.encodeString_forKey(name, "name");
        c.encodeData_forKey(pixels, "pixels");
        c.encodeRect_forKey(frame, "frame");
        c.encodeBool_forKey(flag, "flag");
        c.encodeDouble_forKey(ratio, "ratio");
        // A null child is accepted here and comes back null. A nil inside an array, by contrast,
        // makes archiving fail.
        c.encodeObject_forKey(child, "child");
        c.encodeObject_forKey(tags, "tags");
    }

    // Always returns a record and never looks for errors itself. A value of the wrong type or
    // range surfaces as the error of the unarchive call that led here. Keys that are absent are no
    // error: the nested records in the damage test carry little more than their class name.
    static std::shared_ptr<TestRecord> initWithCoder(pf::KeyedUnarchiver& c)
    {
        auto r = std::make_shared<TestRecord>();
        r->width = c.decodeInt32ForKey("width");
        r->bytes = c.decodeIntForKey("bytes");
        r->name = c.decodeStringForKey("name");
        r->pixels = c.decodeDataForKey("pixels");
        r->frame = c.decodeRectForKey("frame");
        r->flag = c.decodeBoolForKey("flag");
        r->ratio = c.decodeDoubleForKey("ratio");
        r->child = c.decodeObjectOfClass_forKey<TestRecord>("TestRecord", "child");
        // Naming Intruder here does not widen what the caller allowed: when the outer call lists
        // only TestRecord, an Intruder among the tags is still refused.
        r->tags = c.decodeObjectOfClasses_forKey({"TestRecord", "Intruder"}, "tags").arrayValue();
        return r;
    }
};

// A class a reader did not ask for; counts how often it was made.
struct Intruder : pf::Object, pf::Coding {
    // Shared by all tests in the process, so a test that counts sets it to zero first.
    static inline int made = 0;
    std::string className() const override { return "Intruder"; }
    void encodeWithCoder(pf::KeyedArchiver& c) const override { c.encodeString_forKey("rm -rf", "payload"); }
    static std::shared_ptr<Intruder> initWithCoder(pf::KeyedUnarchiver&)
    {
        ++made;
        return std::make_shared<Intruder>();
    }
};

// Not keyed-coding at all.
struct Plain : pf::Object {
    std::string className() const override { return "Plain"; }
};

// Archives itself inside itself.
struct Loop : pf::Object, pf::Coding {
    // Weak, because a shared pointer to itself would keep the object alive for good.
    std::weak_ptr<Loop> self;
    std::string className() const override { return "Loop"; }
    // Hands the archiver the very object it is in the middle of encoding, which it must notice
    // instead of recursing without end.
    void encodeWithCoder(pf::KeyedArchiver& c) const override { c.encodeObject_forKey(self.lock(), "self"); }
};

// Initialising a constant at namespace scope registers the class before the tests run. The first
// test asserts that both registrations succeeded.
const bool registeredRecord = pf::registerCodingClass<TestRecord>("TestRecord");
const bool registeredIntruder = pf::registerCodingClass<Intruder>("Intruder");

// The values are picked to expose losses: a negative width in the child, a byte count beyond 32
// bits, a name with non-ASCII letters and characters that XML must escape, and data containing 0
// and 255. The fractions are exact in binary, so they can be compared with ==.
std::shared_ptr<TestRecord> sampleRecord()
{
    auto child = std::make_shared<TestRecord>();
    child->name = "child";
    child->width = -7;
    auto r = std::make_shared<TestRecord>();
    r->width = 640;
    r->bytes = 1ll << 40;
    r->name = "Grüße & <tags>";
    r->pixels = pf::Data{0, 1, 2, 3, 250, 255};
    r->frame = pf::Rect{1.5, 2, 320, 240};
    r->flag = true;
    r->ratio = 0.75;
    r->child = child;
    auto leaf = std::make_shared<TestRecord>();
    leaf->name = "in a dictionary";
    // Mixes plain values with nested containers. A dictionary key starting with a dollar sign must
    // return as ordinary data, and the record inside the dictionary must return as an object.
    r->tags = pf::Array{1, "two", pf::Data{3},
                        pf::Dictionary{{"left", 1}, {"top", 2}, {"right", 3}, {"bottom", 4}},
                        pf::Dictionary{{"$reserved", "kept"}, {"leaf", leaf}}};
    return r;
}

TEST(KeyedArchive, RecordsRoundTripThroughABinaryPropertyListAndTheXMLFormReads)
{
    ASSERT_TRUE(registeredRecord && registeredIntruder);
    auto data = pf::KeyedArchiver::archivedDataWithRootObject(sampleRecord());
    ASSERT_TRUE(data.ok()) << data.errorMessage();
    pf::PropertyListFormat format{};
    // read reports the form it recognised through the second argument, which shows that the
    // archiver writes the binary one.
    auto plist = pf::PropertyList::read(*data, &format);
    ASSERT_TRUE(plist.ok()) << plist.errorMessage();
    EXPECT_EQ(format, pf::PropertyListFormat::Binary);
    EXPECT_EQ((*plist)["$archiver"], pf::Value("pf.KeyedArchiver"));
    EXPECT_EQ((*plist)["$root"]["$class"], pf::Value("TestRecord"));
    // A rectangle is stored as its text form, while the bytes below stay a data value.
    EXPECT_EQ((*plist)["$root"]["frame"], pf::Value("{{1.5, 2}, {320, 240}}"));
    EXPECT_EQ((*plist)["$root"]["pixels"], pf::Value(pf::Data{0, 1, 2, 3, 250, 255}));

    auto xml = pf::PropertyList::writeXML(*plist);
    ASSERT_TRUE(xml.ok());
    // The same checks run on the binary bytes and on their XML rewrite, so the reader has to
    // recognise the form by itself.
    for (const pf::Data* form : {&*data, &*xml}) {
        auto back = pf::KeyedUnarchiver::unarchivedObjectOfClass_fromData<TestRecord>("TestRecord", *form);
        ASSERT_TRUE(back.ok()) << back.errorMessage();
        const auto& r = **back;
        EXPECT_EQ(r.width, 640);
        EXPECT_EQ(r.bytes, 1ll << 40);
        EXPECT_EQ(r.name, "Grüße & <tags>");
        EXPECT_EQ(r.pixels, (pf::Data{0, 1, 2, 3, 250, 255}));
        EXPECT_EQ(r.frame, (pf::Rect{1.5, 2, 320, 240}));
        EXPECT_TRUE(r.flag);
        EXPECT_EQ(r.ratio, 0.75);
        ASSERT_TRUE(r.child);
        EXPECT_EQ(r.child->name, "child");
        EXPECT_EQ(r.child->width, -7);
        EXPECT_FALSE(r.child->child);
        ASSERT_EQ(r.tags.size(), 5u);
        EXPECT_EQ(r.tags[0], pf::Value(1));
        EXPECT_EQ(r.tags[1], pf::Value("two"));
        EXPECT_EQ(r.tags[2], pf::Value(pf::Data{3}));
        EXPECT_EQ(r.tags[3]["bottom"], pf::Value(4));
        EXPECT_EQ(r.tags[4]["$reserved"], pf::Value("kept"));
        // The cast succeeds only if the entry was rebuilt as a TestRecord and not left as a
        // dictionary.
        auto leaf = r.tags[4]["leaf"].objectAs<TestRecord>();
        ASSERT_TRUE(leaf);
        EXPECT_EQ(leaf->name, "in a dictionary");
    }

    // An array of plain values as the root, as drag and selection archives hold.
    auto plain = pf::KeyedArchiver::archivedDataWithRootObject(pf::Array{1, 5, 9});
    ASSERT_TRUE(plain.ok());
    // An empty class list is enough for plain values, as there is no object to allow.
    auto plainBack = pf::KeyedUnarchiver::unarchivedObjectOfClasses_fromData({}, *plain);
    ASSERT_TRUE(plainBack.ok()) << plainBack.errorMessage();
    EXPECT_EQ(*plainBack, pf::Value(pf::Array{1, 5, 9}));
}

TEST(KeyedArchive, ClassesTheReaderDidNotAskForAreRefusedUnmade)
{
    auto record = sampleRecord();
    // Placed two levels down, in the tags of the child, so the check has to reach nested objects
    // and not just the root.
    record->child->tags.push_back(std::make_shared<Intruder>());
    auto data = pf::KeyedArchiver::archivedDataWithRootObject(record);
    ASSERT_TRUE(data.ok()) << data.errorMessage();

    Intruder::made = 0;
    auto refused = pf::KeyedUnarchiver::unarchivedObjectOfClass_fromData<TestRecord>("TestRecord", *data);
    EXPECT_FALSE(refused.ok());
    // The message names the class that was refused.
    EXPECT_NE(refused.errorMessage().find("Intruder"), std::string::npos) << refused.errorMessage();
    // A count of zero shows that the refusal came before the factory ran, not after.
    EXPECT_EQ(Intruder::made, 0);

    auto allowed = pf::KeyedUnarchiver::unarchivedObjectOfClasses_fromData({"TestRecord", "Intruder"}, *data);
    ASSERT_TRUE(allowed.ok()) << allowed.errorMessage();
    EXPECT_EQ(Intruder::made, 1);

    // The root of another class than the one asked for.
    auto intruderRoot = pf::KeyedArchiver::archivedDataWithRootObject(std::make_shared<Intruder>());
    ASSERT_TRUE(intruderRoot.ok());
    EXPECT_FALSE(pf::KeyedUnarchiver::unarchivedObjectOfClass_fromData<TestRecord>("TestRecord", *intruderRoot).ok());
    // The name is allowed, so the object is made, but it is no TestRecord and the typed call
    // answers an error. The call before it refused the name and made nothing, which is why the
    // count goes only from 1 to 2.
    auto wrongType = pf::KeyedUnarchiver::unarchivedObjectOfClass_fromData<TestRecord>("Intruder", *intruderRoot);
    EXPECT_FALSE(wrongType.ok());
    EXPECT_EQ(Intruder::made, 2);
}

// Wraps the given root in a valid header, so that a case built with it can fail only because of
// its root.
pf::Data archiveText(const std::string& rootXml)
{
    const std::string s = "<plist><dict><key>$archiver</key><string>pf.KeyedArchiver</string>"
                          "<key>$version</key><integer>1</integer><key>$root</key>" +
                          rootXml + "</dict></plist>";
    return pf::Data(s.begin(), s.end());
}

TEST(KeyedArchive, DamagedArchivesAnswerAnError)
{
    auto good = *pf::KeyedArchiver::archivedDataWithRootObject(sampleRecord());
    // Builds 100 records, each the child of the one before, around an innermost one: 101 levels,
    // more than the default depth limit admits.
    std::string deep;
    for (int k = 0; k < 100; ++k) deep += "<dict><key>$class</key><string>TestRecord</string><key>child</key>";
    deep += "<dict><key>$class</key><string>TestRecord</string></dict>";
    for (int k = 0; k < 100; ++k) deep += "</dict>";
    struct Case {
        const char* name;
        pf::Data bytes;
        const char* reasonContains;
    };
    // A named string, because both iterators of the first case must come from the same object.
    const std::string junk = "not an archive";
    // Each row pairs damaged input with a part of the expected reason. The overflow row uses
    // 4294967296, which is 2 to the 32nd: cut to 32 bits it would turn into a believable 0 instead
    // of an error. Ghost is refused here because the caller did not list it.
    const Case cases[] = {
        {"not a property list", pf::Data(junk.begin(), junk.end()), "damaged archive"},
        {"truncated", pf::Data(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), "damaged archive"},
        {"another archiver", [] {
             const std::string s = "<plist><dict><key>$archiver</key><string>Other</string><key>$root</key><true/></dict></plist>";
             return pf::Data(s.begin(), s.end());
         }(), "not a keyed archive"},
        {"no root", [] {
             const std::string s = "<plist><dict><key>$archiver</key><string>pf.KeyedArchiver</string>"
                                   "<key>$version</key><integer>1</integer></dict></plist>";
             return pf::Data(s.begin(), s.end());
         }(), "not a keyed archive"},
        {"class name not a string", archiveText("<dict><key>$class</key><integer>3</integer></dict>"), "not a string"},
        {"unregistered class", archiveText("<dict><key>$class</key><string>Ghost</string></dict>"), "not allowed"},
        {"int32 overflow", archiveText("<dict><key>$class</key><string>TestRecord</string><key>width</key><integer>4294967296</integer></dict>"), "32 bits"},
        {"string where a number is", archiveText("<dict><key>$class</key><string>TestRecord</string><key>width</key><string>640</string></dict>"), "integer"},
        {"number where a string is", archiveText("<dict><key>$class</key><string>TestRecord</string><key>name</key><integer>1</integer></dict>"), "string"},
        {"bad rectangle", archiveText("<dict><key>$class</key><string>TestRecord</string><key>frame</key><string>{{1, 2}}</string></dict>"), "rectangle"},
        {"child of the wrong kind", archiveText("<dict><key>$class</key><string>TestRecord</string><key>child</key><string>x</string></dict>"), "does not hold a TestRecord"},
        {"dictionary without entries", archiveText("<dict><key>$class</key><string>NSDictionary</string></dict>"), "no entries"},
        {"too deep", archiveText(deep), "nests deeper"},
    };
    for (const auto& c : cases) {
        auto r = pf::KeyedUnarchiver::unarchivedObjectOfClasses_fromData({"TestRecord"}, c.bytes);
        EXPECT_FALSE(r.ok()) << c.name;
        // Looks for a fragment only, so the message may carry further detail.
        EXPECT_NE(r.errorMessage().find(c.reasonContains), std::string::npos) << c.name << ": " << r.errorMessage();
    }
    // The class that was asked for but has no factory.
    auto ghost = pf::KeyedUnarchiver::unarchivedObjectOfClasses_fromData(
        {"Ghost"}, archiveText("<dict><key>$class</key><string>Ghost</string></dict>"));
    // Listing a name is not enough: without a registered factory the object cannot be built, and
    // the reason differs from that of an unlisted class.
    EXPECT_NE(ghost.errorMessage().find("cannot be unarchived"), std::string::npos) << ghost.errorMessage();

    // The depth limit is the caller's.
    pf::KeyedArchiveLimits roomy;
    // 300 is above the 101 levels of the text, so the bytes refused in the table are now read.
    roomy.maxDepth = 300;
    EXPECT_TRUE(pf::KeyedUnarchiver::unarchivedObjectOfClasses_fromData({"TestRecord"}, archiveText(deep), roomy).ok());
}

TEST(KeyedArchive, ArchivesLargerThanTheLimitAreNotRead)
{
    auto record = sampleRecord();
    // The pixels alone are 100000 bytes, twice the limit set below.
    record->pixels.assign(100000, 7);
    auto data = *pf::KeyedArchiver::archivedDataWithRootObject(record);
    pf::KeyedArchiveLimits small;
    small.maxBytes = 50000;
    auto r = pf::KeyedUnarchiver::unarchivedObjectOfClasses_fromData({"TestRecord"}, data, small);
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.errorMessage().find("larger than 50000 bytes"), std::string::npos) << r.errorMessage();

    // The process id keeps runs that happen at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("pf-archive-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string file = (dir / "result.archive").string();
    ASSERT_TRUE(pf::KeyedArchiver::archiveRootObject_toFile(record, file).ok());
    // The limit holds for files as well. Without it the same file reads back in full, so the size
    // is what was refused.
    EXPECT_FALSE(pf::KeyedUnarchiver::unarchivedObjectOfClass_fromFile<TestRecord>("TestRecord", file, small).ok());
    auto fromFile = pf::KeyedUnarchiver::unarchivedObjectOfClass_fromFile<TestRecord>("TestRecord", file);
    ASSERT_TRUE(fromFile.ok()) << fromFile.errorMessage();
    EXPECT_EQ((*fromFile)->pixels.size(), 100000u);
    EXPECT_FALSE(pf::KeyedUnarchiver::unarchivedObjectOfClasses_fromFile({"TestRecord"}, (dir / "missing").string()).ok());
    fs::remove_all(dir);
}

TEST(KeyedArchive, EncoderRefusesWhatItCannotArchive)
{
    struct Case {
        const char* name;
        pf::Value root;
        const char* reasonContains;
    };
    auto loop = std::make_shared<Loop>();
    // Closes the cycle. It has to follow make_shared, since the weak pointer needs an existing
    // owner.
    loop->self = loop;
    const Case cases[] = {
        {"nil", pf::Value(), "nothing"},
        {"object without coding", pf::Value(std::make_shared<Plain>()), "does not support keyed coding"},
        {"object inside itself", pf::Value(loop), "contains itself"},
        {"nil in an array", pf::Array{1, pf::Value()}, "nil"},
    };
    // encodeWithCoder returns nothing, so a problem met deep inside the graph has to come out as
    // the error of the outermost call.
    for (const auto& c : cases) {
        auto r = pf::KeyedArchiver::archivedDataWithRootObject(c.root);
        EXPECT_FALSE(r.ok()) << c.name;
        EXPECT_NE(r.errorMessage().find(c.reasonContains), std::string::npos) << c.name << ": " << r.errorMessage();
    }

    // Uses the key under which the archiver stores the class name. Letting it through would put
    // the number 1 where the reader expects that name.
    struct Reserved : pf::Object, pf::Coding {
        std::string className() const override { return "Reserved"; }
        void encodeWithCoder(pf::KeyedArchiver& c) const override { c.encodeInt_forKey(1, "$class"); }
    };
    auto reserved = pf::KeyedArchiver::archivedDataWithRootObject(std::make_shared<Reserved>());
    EXPECT_NE(reserved.errorMessage().find("reserved"), std::string::npos) << reserved.errorMessage();
}

// Every truncation of a good archive and random changes of its bytes answer an error with a
// reason or a record; none makes a class that was not asked for.
TEST(KeyedArchive, TruncatedAndScrambledArchivesNeverCrash)
{
    Intruder::made = 0;
    const pf::Data good = *pf::KeyedArchiver::archivedDataWithRootObject(sampleRecord());
    // Shows that the intact archive reads, so the failures below come from the cuts.
    ASSERT_TRUE(pf::KeyedUnarchiver::unarchivedObjectOfClass_fromData<TestRecord>("TestRecord", good).ok());
    // Tries the lengths 0, 3, 6 and so on. Each is shorter than the whole, so none may be
    // accepted.
    for (size_t n = 0; n < good.size(); n += 3) {
        const pf::Data cut(good.begin(), good.begin() + static_cast<long>(n));
        auto r = pf::KeyedUnarchiver::unarchivedObjectOfClass_fromData<TestRecord>("TestRecord", cut);
        EXPECT_FALSE(r.ok()) << n;
        EXPECT_FALSE(r.errorMessage().empty()) << n;
    }
    // A fixed seed repeats the same damage on each run with the same standard library, so a round
    // number in a failure message can be reproduced.
    std::mt19937 rng(7);
    std::uniform_int_distribution<size_t> at(0, good.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    int refused = 0;
    for (int round = 0; round < 2000; ++round) {
        pf::Data copy = good;
        // The three writes may hit the same position or put back the value that was there, so a
        // copy can end up barely changed or not at all.
        for (int k = 0; k < 3; ++k) copy[at(rng)] = static_cast<std::uint8_t>(byte(rng));
        auto r = pf::KeyedUnarchiver::unarchivedObjectOfClass_fromData<TestRecord>("TestRecord", copy);
        if (!r.ok()) {
            ++refused;
            EXPECT_FALSE(r.errorMessage().empty()) << round;
        } else {
            // Success is legitimate, for instance when only a pixel byte changed, but it must then
            // deliver a record and not a null pointer.
            EXPECT_NE(*r, nullptr) << round;
        }
    }
    // At least one refusal proves that the changes reached bytes the reader depends on.
    EXPECT_GT(refused, 0);
    EXPECT_EQ(Intruder::made, 0);
}

} // namespace
