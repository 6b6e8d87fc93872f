// The upload parameters, the categories asked of a local service and the settings
// pane's limits, as the video upload function uses them.
#include "plugins/videoupload/KVYTPramStore.h"
#include "plugins/videoupload/KVYTSettingAreaController.h"
#include "plugins/videoupload/KVYTSettings.h"
#include "plugins/videoupload/TevYTCategoryInfo.h"

#include "platform/RunLoop.h"
#include "sdk/core/ZRLocalize.h"
#include "platform/UserDefaults.h"
#include "platform/testing/RecordingHTTPServer.h"
#include "platform/testing/TestHelpers.h"
#include "platform/ui/Button.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

using pf::testing::RecordedRequest;
using pf::testing::RecordingHTTPServer;
using pf::testing::Reply;

namespace {

std::string categories(const std::string& items)
{
    return "{\"kind\":\"youtube#videoCategoryListResponse\",\"items\":[" + items + "]}";
}

// Id and title are pasted in without escaping, so they must not contain quotes or backslashes.
std::string category(const std::string& id, const std::string& title, bool assignable)
{
    return "{\"id\":\"" + id + "\",\"snippet\":{\"title\":\"" + title + "\",\"assignable\":" +
           (assignable ? "true" : "false") + "}}";
}

// The middle category is not assignable, so a full answer of three gives a list of two: "1" and
// "24".
const std::string kThree = categories(category("1", "Film & Animation", true) + "," + category("18", "Short Movies", false) +
                                      "," + category("24", "Entertainment", true));

class Parameters : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::RunLoop::ensureApplication();
        ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
        kvyt::registerSettings();
    }
    void TearDown() override
    {
        // Tests write these settings directly or through the pane. Removing them lets the next
        // test start from the registered defaults.
        auto& d = pf::UserDefaults::standardUserDefaults();
        for (const char* k : {kTevUDYTDataAPIURL, kTevUDYTLastSelectedCategoryIdv3, kTevUDYTLastPublicStatus})
            d.removeObjectForKey(k);
    }
    // Asks the service and waits for the answer on the main loop.
    std::optional<bool> fetch(TevYTCategoryInfo& info)
    {
        // Stays empty when no answer came within the 20 seconds, which a plain bool could not tell
        // from an answer of false.
        std::optional<bool> answer;
        info.getCategoryInfoFromServer([&](bool ok) { answer = ok; });
        // The callback is delivered on the main thread, which is this one, so it can only arrive
        // while the loop is being turned here.
        pf::testing::runMainLoopUntil([&] { return answer.has_value(); }, 20);
        return answer;
    }
};

} // namespace

TEST_F(Parameters, ServiceFormsOfTitleDescriptionAndTags)
{
    KVYTPramStore store;
    // The expected tags below all end in these two words, so the table holds only for this
    // default.
    ASSERT_EQ(store.defaultKeywordString(), "TEVARNE Lumio3");
    const std::string p = "/movies/holiday.mp4";
    // The optional texts are what the user typed. The service fields are the forms sent with an
    // upload, and limited is the tag list joined with commas.
    struct Case {
        const char* what;
        std::optional<std::string> title, description, tags;
        std::string serviceTitle, serviceDescription;
        std::vector<std::string> serviceTags;
        std::string limited;
    };
    const std::vector<std::string> keyword{"TEVARNE", "Lumio3"};
    // Both commas and blanks separate tags. In "cat, dog" they stand side by side and leave an
    // empty piece, which the joined form keeps as "cat,,dog" and the tag list drops. The default
    // words are taken out wherever they occur and added once at the end, so "myTEVARNE Lumio3tag"
    // becomes "mytag" plus the two. An ampersand is escaped only in the joined form. Angle
    // brackets become square ones, and a blank title or description falls back to the file name or
    // "No comment".
    const Case cases[] = {
        {"markup", "  <b>  ", "a <i> b", "cat, dog\tbird", "[b]", "a [i] b", {"cat", "dog", "bird", "TEVARNE", "Lumio3"},
         "cat,,dog,bird,TEVARNE,Lumio3"},
        {"blanks", "   \n", "\t", "TEVARNE Lumio3", "holiday.mp4", "No comment", keyword, "TEVARNE,Lumio3"},
        {"nothing stored", std::nullopt, std::nullopt, std::nullopt, "holiday.mp4", "No comment", keyword,
         "TEVARNE,Lumio3"},
        {"a long tag", "t", "d", std::string(30, 'x'), "t", "d", {std::string(24, 'x'), "TEVARNE", "Lumio3"},
         std::string(24, 'x') + ",TEVARNE,Lumio3"},
        {"default text inside a tag", "t", "d", "myTEVARNE Lumio3tag", "t", "d", {"mytag", "TEVARNE", "Lumio3"},
         "mytag,TEVARNE,Lumio3"},
        {"one-character tags", "t", "d", "a,b", "t", "d", {"a", "b", "TEVARNE", "Lumio3"}, "a,b,TEVARNE,Lumio3"},
        {"an ampersand", "t", "d", "Tom & Jerry", "t", "d", {"Tom", "&", "Jerry", "TEVARNE", "Lumio3"},
         "Tom,&amp;,Jerry,TEVARNE,Lumio3"},
        // 24 characters of three bytes each stay whole; the 25th goes.
        {"multibyte tag", "t", "d", std::string() + [] { std::string s; for (int i = 0; i < 25; ++i) s += "\xE3\x81\x82"; return s; }(),
         "t", "d", {[] { std::string s; for (int i = 0; i < 24; ++i) s += "\xE3\x81\x82"; return s; }(), "TEVARNE", "Lumio3"},
         [] { std::string s; for (int i = 0; i < 24; ++i) s += "\xE3\x81\x82"; return s; }() + ",TEVARNE,Lumio3"},
    };
    // One store and one path serve all rows, so each row also shows that its values replace those
    // before it, including a text replaced by nothing.
    for (const auto& c : cases) {
        store.setTitle_forPath(c.title, p);
        store.setDescription_forPath(c.description, p);
        store.setTags_forPath(c.tags, p);
        EXPECT_EQ(store.title_v3_forPath(p), c.serviceTitle) << c.what;
        EXPECT_EQ(store.description_v3_forPath(p), c.serviceDescription) << c.what;
        EXPECT_EQ(store.tags_v3_forPath(p), c.serviceTags) << c.what;
        EXPECT_EQ(store.getLimitedTagsForPath(p), c.limited) << c.what;
    }
    // The limit holds for each tag, not for the whole text: one tag of 30 characters fails, while
    // two of 24 pass although the text is 49 characters long.
    store.setTags_forPath(std::string(30, 'x'), p);
    EXPECT_FALSE(store.checkTagLengthForPath(p));
    store.setTags_forPath(std::string(24, 'x') + "\n" + std::string(24, 'y'), p);
    EXPECT_TRUE(store.checkTagLengthForPath(p));
}

TEST_F(Parameters, ChecksAndConversions)
{
    struct Check {
        std::optional<std::string> text;
        bool lengthAndSpace, commaAndSpace;
    };
    // The first check wants one character that is not blank, the second one that is neither blank
    // nor a comma. Only ", ,\n" tells them apart: its commas satisfy the first and not the second.
    const Check checks[] = {
        {std::nullopt, false, false}, {"", false, false}, {" \n\t", false, false},
        {", ,\n", true, false},       {"a", true, true},  {" ,b, ", true, true},
    };
    for (const auto& c : checks) {
        EXPECT_EQ(KVYTPramStore::lengthAndSpaceCheck(c.text), c.lengthAndSpace) << c.text.value_or("(nil)");
        EXPECT_EQ(KVYTPramStore::commaAndSpaceCheck(c.text), c.commaAndSpace) << c.text.value_or("(nil)");
    }
    // True means that no forbidden character was found, so a missing text passes here although it
    // fails both checks above.
    EXPECT_TRUE(KVYTPramStore::stringCheck_forInvalidString(std::nullopt, "<>"));
    EXPECT_FALSE(KVYTPramStore::stringCheck_forInvalidString(std::string("a>b"), "<>"));
    // Each of the three ampersands is replaced once; those brought in by the replacement are not
    // escaped again.
    EXPECT_EQ(KVYTPramStore::convertToEscapeString("a&b&&c"), "a&amp;b&amp;&amp;c");
    // A missing text stays missing instead of becoming empty, and a text without the searched part
    // comes back unchanged.
    EXPECT_EQ(KVYTPramStore::convertString_from_to(std::nullopt, "a", "b"), std::nullopt);
    EXPECT_EQ(KVYTPramStore::convertString_from_to(std::string("xyz"), "a", "b"), std::string("xyz"));
}

TEST_F(Parameters, ACopyKeepsItsValuesAndRecordsAreReplacedNeverChanged)
{
    KVYTPramStore store;
    const std::string p = "/m/a.mov";
    store.setTitle_forPath(std::string("old"), p);
    store.setAccessIndex_forPath(1, p);
    auto item = std::make_shared<TevYTCategoryInfoItem>("24", "Entertainment");
    store.setCategoryInfoItem_forPath(item, p);
    // That nothing was stored shows below, where the key list holds p alone.
    store.setCategoryInfoItem_forPath(item, ""); // no path: nothing
    store.setUploadPathArray({p});
    store.setSpaceCheckFlag(true);
    // Record and copy are both taken before the changes that follow; taken later, they would prove
    // nothing.
    const auto before = store.dictForPath(p);
    auto copy = store.copy();
    store.setTitle_forPath(std::string("new"), p);
    store.setCategoryInfoItem_forPath(nullptr, p);
    EXPECT_EQ(copy->titleForPath(p), std::optional<std::string>("old"));
    // Compares pointers: the copy holds the very same item object, not an equal one.
    EXPECT_EQ(copy->categoryInfoItemForPath(p), item);
    EXPECT_EQ(copy->accessIndexForPath(p), std::optional<std::int32_t>(1));
    EXPECT_EQ(copy->uploadPathArray(), std::vector<std::string>{p});
    EXPECT_TRUE(copy->spaceCheckFlag());
    EXPECT_EQ(before->title, std::optional<std::string>("old")) << "a record taken before a change keeps its value";
    EXPECT_EQ(store.titleForPath(p), std::optional<std::string>("new"));
    EXPECT_EQ(store.categoryInfoItemForPath(p), nullptr);
    // Asking for an unknown path gives null and creates no record, as the single key on the next
    // line confirms.
    EXPECT_EQ(store.dictForPath("/m/none.mov"), nullptr);
    EXPECT_EQ(store.keysArray(), std::vector<std::string>{p});
    EXPECT_EQ(store.pathOfKeyAtIndex(0), std::optional<std::string>(p));
    // An index past the end or below zero gives no value instead of failing, and the upload path
    // list does the same past its end.
    EXPECT_EQ(store.pathOfKeyAtIndex(1), std::nullopt);
    EXPECT_EQ(store.pathOfKeyAtIndex(-1), std::nullopt);
    EXPECT_EQ(store.uploadPathAtIndex(1), std::nullopt);
}

TEST_F(Parameters, CategoriesComeFromTheServiceOffTheMainThread)
{
    // The server's handler reads these three by reference at each request, so they are changed
    // only between fetches.
    std::string answer = kThree;
    int status = 200;
    bool silent = false;
    RecordingHTTPServer server([&](const RecordedRequest&) {
        // A silent reply leaves the request unanswered, so only the client's time-out can end it.
        if (silent) {
            Reply r;
            r.kind = Reply::Kind::Silent;
            return r;
        }
        return Reply::json(answer, status);
    });
    pf::UserDefaults::standardUserDefaults().setObject_forKey(pf::Value(server.origin()), kTevUDYTDataAPIURL);
    // The region comes from this locale and the language from the application, which is why the
    // request below carries JP together with en-US.
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    TevYTCategoryInfo info;
    EXPECT_EQ(fetch(info), std::optional<bool>(true));
    unsetenv("LC_ALL");
    ASSERT_EQ(info.infoItems().size(), 2u) << "the one that cannot be assigned is left out";
    EXPECT_EQ(info.infoItems()[0]->categoryId(), "1");
    EXPECT_EQ(info.infoItems()[0]->title(), "Film & Animation");
    EXPECT_EQ(info.infoItems()[1]->categoryId(), "24");
    EXPECT_EQ(info.categoryInfoItemWithCategoryId("24"), info.infoItems()[1]);
    // Category "18" was dropped when the answer was read, so a lookup cannot find it either.
    EXPECT_EQ(info.categoryInfoItemWithCategoryId("18"), nullptr);
    const auto requests = server.requests();
    // One fetch makes exactly one request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/youtube/v3/videoCategories?part=snippet&regionCode=JP&hl=en-US&key="
                                  "Qw7rT2yU9iOp4aSd6fGh1jKl3zXc8vBn5mNq0Ee");
    // The same region with another language changes only the hl part of the address: "JPN" gives
    // ja-JP.
    EXPECT_EQ(TevYTCategoryInfo::categoryRequestURL("JP", *TevYTCategoryInfo::hlValueWithLanguage("JPN")),
              server.origin() + "/youtube/v3/videoCategories?part=snippet&regionCode=JP&hl=ja-JP&key="
                                "Qw7rT2yU9iOp4aSd6fGh1jKl3zXc8vBn5mNq0Ee");

    // answered is the value the callback receives, and items is the size of the list afterwards.
    struct Case {
        const char* what;
        int status;
        std::string body;
        bool silent;
        bool answered;
        std::size_t items;
    };
    // The order matters, as the list carries over from row to row. It starts with two items and
    // the 304 empties it. The row "again" fills it once more, so that the silent server has a list
    // to keep. A 200 whose body is not JSON empties it like an error status.
    const Case cases[] = {
        {"not modified", 304, "", false, false, 0},
        {"server error", 500, kThree, false, false, 0},
        {"not JSON", 200, "<html>", false, false, 0},
        {"again", 200, kThree, false, true, 2},
        {"a silent server keeps the list", 200, "", true, false, 2},
    };
    for (const auto& c : cases) {
        status = c.status;
        answer = c.body;
        silent = c.silent;
        // One second instead of the default 20 keeps the silent row short; the check under 10
        // seconds shows that the time-out set here is the one used.
        info.setTimeout(1);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(fetch(info), std::optional<bool>(c.answered)) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.what;
        EXPECT_EQ(info.infoItems().size(), c.items) << c.what;
    }
    // The region is the part after the underscore, up to a dot if there is one. A locale without
    // an underscore comes back whole.
    EXPECT_EQ(TevYTCategoryInfo::regionOfLocale("en_US"), "US");
    EXPECT_EQ(TevYTCategoryInfo::regionOfLocale("de_AT.UTF-8"), "AT");
    EXPECT_EQ(TevYTCategoryInfo::regionOfLocale("C"), "C");
    // An unknown language name gives no tag, so a caller must check before it uses the value.
    EXPECT_EQ(TevYTCategoryInfo::hlValueWithLanguage("XYZ"), std::nullopt);
}

TEST_F(Parameters, ThePaneCutsTextsAtTheirByteLimitsAndAppliesEditsToEverySelectedMovie)
{
    KVYTSettingAreaController pane;
    const std::vector<std::string> movies{"/m/a.mp4", "/m/b.mp4", "/m/c.mp4"};
    // The list is set by hand so that no service is asked, and it must be there before the popup
    // is built from it.
    pane.categoryInfo()->setServerCategoryInfoItems(
        {std::make_shared<TevYTCategoryInfoItem>("1", "Film"), std::make_shared<TevYTCategoryInfoItem>("24", "Fun")});
    pane.setupCategoryPopupFromParamStore();
    pane.addedFilesWithPathArray(movies);
    pane.setSelectedPathArray(movies);
    pane.setFilePathArray(movies);
    // With several movies selected the fields show the last one, here under its file name as no
    // title has been given.
    EXPECT_EQ(pane.titleTextField()->stringValue(), "c.mp4");
    EXPECT_TRUE(pane.titleTextField()->isEnabled());

    const std::string a3 = "\xE3\x81\x82"; // three bytes
    struct Case {
        const char* what;
        bool title;
        std::string typed;
        std::string kept;
    };
    // The limits count bytes, 60 for a title and 120 for the tags, but a character is never split.
    // 59 + 3 = 62 bytes would be cut inside the last character, so all of it goes and 59 stay; for
    // the tags 118 + 3 = 121 leaves 118.
    const Case cases[] = {
        {"61 bytes", true, std::string(61, 't'), std::string(60, 't')},
        {"60 bytes", true, std::string(60, 't'), std::string(60, 't')},
        {"a character across the title's edge", true, std::string(59, 't') + a3, std::string(59, 't')},
        {"121 bytes of tags", false, std::string(121, 'g'), std::string(120, 'g')},
        {"a character across the tags' edge", false, std::string(118, 'g') + a3, std::string(118, 'g')},
    };
    for (const auto& c : cases) {
        auto& field = c.title ? *pane.titleTextField() : *pane.tagsTextField();
        field.setStringValue(c.typed);
        // Called directly, standing in for the user's typing. It cuts the text in the field and
        // stores the result.
        pane.controlTextDidChange(field);
        EXPECT_EQ(field.stringValue(), c.kept) << c.what;
        // One edit reaches every selected movie, not just the one whose values are shown.
        for (const auto& m : movies)
            EXPECT_EQ(c.title ? pane.paramStore()->titleForPath(m) : pane.paramStore()->tagsForPath(m),
                      std::optional<std::string>(c.kept))
                << c.what << " " << m;
    }

    // "No comment" is 10 bytes: a paste of 4991 more is refused, one of 4990 accepted.
    auto& description = *pane.descriptionTextView();
    ASSERT_EQ(description.string(), "No comment");
    // 10 + 4988 + 3 = 5001 bytes is one over the limit of 5000. Unlike the two fields above, the
    // description takes none of a text that is too long instead of cutting it.
    description.insertText(std::string(4988, 'd') + a3);
    EXPECT_EQ(description.string(), "No comment");
    // 10 + 4987 + 3 is exactly 5000, which still fits.
    description.insertText(std::string(4987, 'd') + a3);
    EXPECT_EQ(description.string().size(), 5000u);
    EXPECT_EQ(pane.paramStore()->descriptionForPath("/m/a.mp4"), std::optional<std::string>(description.string()));

    // A category chosen for three movies is theirs and the default for new ones.
    auto& popup = *pane.categoryPopup();
    // The entry is found by its category id, held as the item's represented object, and not by its
    // title or position.
    popup.userSelected(popup.indexOfItemWithRepresentedObject(pf::Value("1")));
    for (const auto& m : movies)
        ASSERT_TRUE(pane.paramStore()->categoryInfoItemForPath(m) &&
                    pane.paramStore()->categoryInfoItemForPath(m)->categoryId() == "1")
            << m;
    EXPECT_EQ(pane.defaultCategoryID(), "1");
    // A movie added after the choice gets a record that starts with the chosen category.
    pane.makeDefaultParamStoreForPath("/m/d.mp4");
    EXPECT_EQ(pane.paramStore()->categoryInfoItemForPath("/m/d.mp4")->categoryId(), "1");

    // Private for all three; the choice is remembered.
    pane.accessMatrix()->cellWithTag(1)->performClick();
    for (const auto& m : movies)
        EXPECT_EQ(pane.paramStore()->accessIndexForPath(m), std::optional<std::int32_t>(1)) << m;
    EXPECT_TRUE(pf::UserDefaults::standardUserDefaults().boolForKey(kTevUDYTLastPublicStatus));

    // An empty selection disables the fields and shows no movie.
    pane.setSelectedPathArray({});
    pane.setFilePathArray({});
    EXPECT_FALSE(pane.titleTextField()->isEnabled());
    EXPECT_EQ(pane.titleTextField()->stringValue(), "");
    // The 59 characters are from the last title row of the table above. Clearing the selection
    // empties the field on screen but must not write that empty text back to the movies.
    EXPECT_EQ(pane.paramStore()->titleForPath("/m/b.mp4"), std::optional<std::string>(std::string(59, 't')))
        << "the stored values stay";
}

TEST_F(Parameters, TheUploadChecksRefuseOneCharacterTagsAndRaiseTheFlags)
{
    KVYTSettingAreaController pane;
    pane.categoryInfo()->setServerCategoryInfoItems({std::make_shared<TevYTCategoryInfoItem>("24", "Fun")});
    // The unknown default has to be set before the popup is built, because building it is what
    // checks the default against the list.
    pane.setDefaultCategoryID(std::string("99"));
    pane.setupCategoryPopupFromParamStore();
    EXPECT_EQ(pane.defaultCategoryID(), "24") << "a default the list lacks falls back to 24";
    // Only borrowed: the pane owns the store and lives to the end of the test.
    auto* store = pane.paramStore().get();
    const std::string m = "/m/a.mp4";
    struct Case {
        const char* what;
        std::string title, tags;
        std::string refusal;
        bool space, invalid, length;
    };
    // Only the one-character tag "a" stops the upload. The other faults raise a flag and let it go
    // on. Each of the last three rows raises a different flag and expects the other two down,
    // which shows that every call sets the flags anew.
    const Case cases[] = {
        {"a,bc", "t", "a,bc", "IDGM_KV2_ERR_YOUTUBE_MIN_TAG_SIZE", false, false, false},
        {"ab,cd", "t", "ab,cd", "", false, false, false},
        {"blank title", "  ", "ab", "", true, false, false},
        {"markup", "<t>", "ab", "", false, true, false},
        {"long tag", "t", std::string(25, 'x'), "", false, false, true},
    };
    for (const auto& c : cases) {
        store->setTitle_forPath(c.title, m);
        store->setTags_forPath(c.tags, m);
        store->setDescription_forPath(std::string("d"), m);
        // An empty string means the upload may go ahead; otherwise it is the key of the message to
        // show.
        EXPECT_EQ(pane.prepareUploadOfPaths({m}), c.refusal) << c.what;
        // Nothing is expected of the flags or the category once the upload is refused.
        if (!c.refusal.empty())
            continue;
        EXPECT_EQ(store->spaceCheckFlag(), c.space) << c.what;
        EXPECT_EQ(store->invalidStringCheckFlag(), c.invalid) << c.what;
        EXPECT_EQ(store->tagLengthCheckFlag(), c.length) << c.what;
        ASSERT_TRUE(store->categoryInfoItemForPath(m)) << c.what;
        // No category was ever chosen for this movie, so the check itself filled in the default.
        EXPECT_EQ(store->categoryInfoItemForPath(m)->categoryId(), "24");
    }
}

TEST_F(Parameters, ServiceAddressesGoByHostNeverBySubstring)
{
    auto& d = pf::UserDefaults::standardUserDefaults();
    d.setObject_forKey(pf::Value("https://www.googleapis.com/"), kTevUDYTUploadURL);
    struct Case {
        const char* url;
        bool on;
    };
    const Case cases[] = {
        {"https://www.googleapis.com/upload/youtube/v3/videos?upload_id=1", true},
        {"https://upload.www.googleapis.com/x", true},
        {"http://www.googleapis.com/x", false},
        {"https://www.googleapis.com.evil.example/x", false},
        {"https://evil.example/www.googleapis.com", false},
        {"https://www.googleapis.com@evil.example/x", false},
        {"https://notwww.googleapis.com/x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kvyt::isOnServiceHost(c.url, kTevUDYTUploadURL), c.on) << c.url;
    d.setObject_forKey(pf::Value("http://example.com"), kTevUDYTUploadURL);
    EXPECT_EQ(kvyt::serviceBase(kTevUDYTUploadURL), "") << "plain http leaves only for the loopback address";
    d.setObject_forKey(pf::Value("http://127.0.0.1:5000/"), kTevUDYTUploadURL);
    // The port stays and the trailing slash goes, so that a path can be appended directly.
    EXPECT_EQ(kvyt::serviceBase(kTevUDYTUploadURL), "http://127.0.0.1:5000");
    // The fixture's TearDown does not cover this setting, so the test removes it itself.
    d.removeObjectForKey(kTevUDYTUploadURL);
}
