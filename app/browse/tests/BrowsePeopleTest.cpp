// People commands of the browse window on a catalogue on disk: three people combined
// into the first in index order under the name given, an empty name that keeps the
// old one, a cancelled name window that changes nothing, and the validation of both
// commands.
#include "app/browse/tests/BrowseTestSupport.h"

#include "platform/testing/ModalScript.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/tests/TevDB4TestRef.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceIndividual.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include <fstream>

using browsetest::CatalogueFolderFixture;
using browsetest::spinUntil;

namespace {

// Merges people in a catalogue on disk, through the menu command and by dropping thumbnails on a
// person, and reads the outcome back from the database. SetUp stores three people with one face
// each and remembers the ids under the original names. nameOf() and ownerOfFace() look up those
// ids, so they still work after a person is renamed or merged away. showPeople() has to come
// first, since view(), selectAll() and enabled() all go through window_. The modal windows are
// answered by a script that is filled before the command or drop that opens them.
class BrowsePeople : public CatalogueFolderFixture {
protected:
    // Aino, Brita and Cecilia, each with a face in a file of their own.
    void SetUp() override {
        CatalogueFolderFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before the catalogue is used.
        if (HasFatalFailure()) return;
        auto files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
        auto faces = make<ITevDB4FaceDBMgr>(IID_ITevDB4FaceDBMgr);
        for (const char* name : {"Aino", "Brita", "Cecilia"}) {
            const std::string p = path(std::string(name) + ".jpg");
            // The file's content is not a picture. The face is entered by hand below, so nothing
            // has to be detected in it.
            std::ofstream(p) << "x";
            auto rec = make<ITevDB4FileDBRecord>(IID_ITevDB4FileDBRecord);
            rec->SetFilePath(p);
            rec->SetFileName(std::string(name) + ".jpg");
            std::uint64_t fileID = 0;
            ASSERT_EQ(files->InsertFileRecord(rec.get(), &fileID), kTevDB4_OK);
            auto person = make<ITevDB4IndividualDBRecord>(IID_ITevDB4IndividualDBRecord);
            person->SetName(name);
            person->SetAttribute(1);
            std::uint64_t id = 0;
            ASSERT_EQ(faces->InsertIndividual(person.get(), &id), kTevDB4_OK);
            people_[name] = id;
            auto face = make<ITevDB4FaceDBRecord>(IID_ITevDB4FaceDBRecord);
            // The face ties the two records together, the file through fileID and the person
            // through id. A merge shows up as a change of this person id.
            face->SetFileID(fileID);
            face->SetIndividualID(id);
            face->SetFaceRect(0.2f, 0.2f, 0.3f, 0.3f);
            std::uint64_t faceID = 0;
            ASSERT_EQ(faces->InsertFace(face.get(), pf::Data(), pf::Data(), &faceID), kTevDB4_OK);
            faces_[name] = faceID;
        }
        // One commit at the end covers all three people. The window is opened only afterwards.
        ASSERT_EQ(files->Commit(kTevDB4CommitAll), kTevDB4_OK);
    }
    void TearDown() override {
        if (window_) window_->close();
        window_.reset();
        CatalogueFolderFixture::TearDown();
    }
    ZRBrowsWindowController& showPeople() {
        defaults().setObject_forKey(pf::Value(folder_), "zrBWOpenDirPathKey");
        window_ = makeWindow();
        window_->showWindow(nullptr);
        window_->startBrowseFunction();
        // The folder has to finish loading before its data source is taken away, and the people
        // then load in a second round. Waiting for exactly three thumbnails keeps a test from
        // selecting in a partly filled list.
        EXPECT_TRUE(spinUntil([&] { return !view().isLoading(); }));
        window_->popAllThumbnailDataSource();
        window_->pushThumbnailDataSource(std::make_shared<TevKV3ThumbnailDataSourceIndividual>());
        EXPECT_TRUE(spinUntil([&] { return !view().isLoading() && view().numberOfThumbnails() == 3; }));
        return *window_;
    }
    TevKV3ThumbnailView& view() { return *window_->firstThumbnailView(); }
    void selectAll() {
        view().unselectAll();
        // The second argument extends the selection. With false, each thumbnail would replace the
        // one before and only the last would stay selected.
        for (const auto& t : view().thumbnailsIgnoreFilter(false)) view().selectThumbnail_expandSelection_postNotification(t, true, false);
    }
    bool enabled(int tag) {
        pf::MenuItem item("x", "doPluginToolButton:");
        item.setTag(tag);
        return window_->validateMenuItem(item).value_or(false);
    }
    std::optional<std::string> nameOf(const std::string& who) {
        auto faces = make<ITevDB4FaceDBMgr>(IID_ITevDB4FaceDBMgr);
        TevDB4Ref<ITevDB4IndividualDBRecord> rec;
        // No value means that the person's record is gone or cannot be read, which is how the
        // tests recognise somebody who was merged into another.
        if (faces->GetIndividual(people_[who], 1, rec.put()) != kTevDB4_OK || !rec) return std::nullopt;
        std::string n;
        rec->GetName(&n);
        return n;
    }
    std::uint64_t ownerOfFace(const std::string& who) {
        auto faces = make<ITevDB4FaceDBMgr>(IID_ITevDB4FaceDBMgr);
        TevDB4Ref<ITevDB4FaceDBRecord> rec;
        std::uint64_t id = 0;
        // The result stays 0 when the face cannot be read, so a lost face does not pass for one
        // that belongs to a stored person.
        if (faces->GetFace(faces_[who], 1, rec.put()) == kTevDB4_OK && rec) rec->GetIndividualID(&id);
        return id;
    }
    // Yes to the question, then the name window: the name typed and OK, or Cancel.
    static void answer(pf::testing::ModalScript& script, const std::string& name, bool ok, bool* showedPicture) {
        script.answer("alert:" + ZRAlertDialogController::localized("IDGM_KL3_MERGE_ITEMS"), pf::AlertFirstButtonReturn);
        // The block runs later, when the name window opens, and writes through showedPicture. The
        // caller's variable must therefore still exist at that time.
        script.answer("TevIndividualNameWindow", 0, [=](pf::ModalWindow& w) {
            for (const auto& v : dynamic_cast<pf::Window&>(w).contentView()->subviews()) {
                if (auto* image = dynamic_cast<pf::ImageView*>(v.get())) *showedPicture = image->image() != nullptr;
                // Labels are text fields too, so only the editable one gets the name.
                if (auto* f = dynamic_cast<pf::TextField*>(v.get()); f && f->isEditable()) f->setStringValue(name);
            }
            // The buttons get a second pass so that the name is already in the field when OK is
            // clicked, whatever order the views come in.
            for (const auto& v : dynamic_cast<pf::Window&>(w).contentView()->subviews())
                if (auto* b = dynamic_cast<pf::Button*>(v.get()))
                    if (b->title() == ZRLocalize::getLocalizeObject()->getLocalizedString(ok ? "IDGZ_OK" : "IDGZ_CANCEL"))
                        b->performClick();
        });
    }

    std::map<std::string, std::uint64_t> people_, faces_;
    std::shared_ptr<ZRBrowsWindowController> window_;
};

} // namespace

TEST_F(BrowsePeople, ThreePeopleCombineIntoTheFirstAndACancelledNameChangesNothing) {
    auto& w = showPeople();
    // The first person is read from the list instead of being taken for Aino, as the merge goes by
    // the order shown.
    const auto first = view().thumbnailsIgnoreFilter(false).front()->title();
    view().unselectAll();
    view().selectThumbnail_expandSelection_postNotification(view().thumbnailsIgnoreFilter(false).front(), false, false);
    EXPECT_FALSE(enabled(2232)) << "one person combines with nobody";
    selectAll();
    ASSERT_TRUE(enabled(2232));
    EXPECT_FALSE(enabled(2229)) << "people are listed, not one person's files";
    {
        pf::testing::ModalScript script;
        bool picture = false;
        // The question is answered with yes and only the name window is cancelled, so this covers
        // backing out at the last step.
        answer(script, "Never", false, &picture);
        w.doPluginToolButton_tag(nullptr, 2232);
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_TRUE(picture);
        for (const char* n : {"Aino", "Brita", "Cecilia"}) EXPECT_EQ(nameOf(n), n);
        EXPECT_EQ(view().numberOfThumbnails(), 3u);
    }
    pf::testing::ModalScript script;
    bool picture = false;
    answer(script, "The Sisters", true, &picture);
    w.doPluginToolButton_tag(nullptr, 2232);
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_EQ(view().numberOfThumbnails(), 1u);
    // The lookup goes by the id stored under the old name. If Aino is first, her id now answers
    // "The Sisters", while the ids of Brita and Cecilia give no value and their faces belong to
    // her.
    EXPECT_EQ(nameOf(first), "The Sisters");
    for (const char* n : {"Aino", "Brita", "Cecilia"}) {
        if (n == first) continue;
        EXPECT_EQ(nameOf(n), std::nullopt) << n;
        EXPECT_EQ(ownerOfFace(n), people_[first]) << n;
    }
}

// People dragged onto a person: the question, then the name; only a yes and a name
// merge them (the name goes to the target), every other answer keeps everybody.
TEST_F(BrowsePeople, PeopleDroppedOnAPersonMergeOnlyWithAYesAndAName) {
    // A missing name and an empty one are different cases: the first presses Cancel, the second
    // presses OK with nothing typed. Neither merges here.
    struct Case {
        const char* what;
        bool yes;
        std::optional<std::string> name; // typed and OK; none: Cancel
        bool merged;
    } cases[] = {
        {"no to the question", false, std::nullopt, false},
        {"the name window cancelled", true, std::nullopt, false},
        {"an empty name", true, std::string(), false},
        {"a name", true, std::string("The Sisters"), true},
    };
    // Every case opens a new window on the same catalogue. The merging case has to come last,
    // because it removes two of the people the others need.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        showPeople();
        auto thumbOf = [&](const std::string& name) -> std::shared_ptr<TevKV3Thumbnail> {
            for (const auto& t : view().thumbnailsIgnoreFilter(true))
                if (t->title() == name) return t;
            return nullptr;
        };
        const auto target = thumbOf("Aino");
        const std::vector<std::shared_ptr<TevKV3Thumbnail>> dragged{thumbOf("Brita"), thumbOf("Cecilia")};
        ASSERT_TRUE(target && dragged[0] && dragged[1]);
        // The drag is put together by hand, with a pasteboard of its own and the view as its own
        // source. The location is the middle of the target's cell, converted from the view's
        // coordinates to those of the window.
        pf::DraggingInfo info;
        info.pasteboard = pf::Pasteboard::pasteboardWithUniqueName();
        ASSERT_TRUE(view().writeThumbnails_toPasteboard(dragged, info.pasteboard));
        info.draggingSource = &view();
        info.sourceOperationMask = unsigned(view().defaultDraggingSourceOperationMaskForLocal(true));
        const pf::Rect cell = view().thumbFrameWithThumbnailIndex(view().indexOfThumbnail(target.get()));
        info.draggingLocation = view().convertPoint_toView(pf::Point(cell.midX(), cell.midY()), nullptr);
        EXPECT_EQ(view().draggingUpdated(info), unsigned(pf::DragOperationMove));

        pf::testing::ModalScript script;
        bool picture = false;
        // After a no, the name window must not open, so only the question gets an answer in the
        // script.
        if (!c.yes)
            script.answer("alert:" + ZRAlertDialogController::localized("IDGM_KL3_MERGE_ITEMS"), pf::AlertSecondButtonReturn);
        else
            answer(script, c.name.value_or(""), c.name.has_value(), &picture);
        EXPECT_EQ(view().performDragOperation(info), c.merged);
        EXPECT_TRUE(script.isFullyConsumed());
        // The flag is set by the name window's block, so it also shows that this window appeared
        // only after a yes.
        EXPECT_EQ(picture, c.yes);
        if (c.merged) {
            EXPECT_EQ(nameOf("Aino"), *c.name);
            for (const char* n : {"Brita", "Cecilia"}) {
                EXPECT_EQ(nameOf(n), std::nullopt) << n;
                EXPECT_EQ(ownerOfFace(n), people_["Aino"]) << n;
            }
            EXPECT_EQ(view().numberOfThumbnails(), 1u);
            // The thumbnail fetched before the merge is still the one in use, and it now counts
            // Aino's own picture and the two she took over.
            EXPECT_EQ(target->itemCount(), 3u);
        } else {
            for (const char* n : {"Aino", "Brita", "Cecilia"}) {
                EXPECT_EQ(nameOf(n), n);
                EXPECT_EQ(ownerOfFace(n), people_[n]) << n;
            }
            EXPECT_EQ(view().numberOfThumbnails(), 3u);
        }
        window_->close();
        window_.reset();
    }
}

// A person dropped onto itself is no merge and asks nothing.
TEST_F(BrowsePeople, APersonDroppedOnItselfIsNoMerge) {
    showPeople();
    const auto aino = view().thumbnailsIgnoreFilter(true).front();
    pf::DraggingInfo info;
    info.pasteboard = pf::Pasteboard::pasteboardWithUniqueName();
    ASSERT_TRUE(view().writeThumbnails_toPasteboard({aino}, info.pasteboard));
    info.draggingSource = &view();
    info.sourceOperationMask = unsigned(view().defaultDraggingSourceOperationMaskForLocal(true));
    // Index 0 is the cell of the person being dragged, so source and target are the same.
    const pf::Rect cell = view().thumbFrameWithThumbnailIndex(0);
    info.draggingLocation = view().convertPoint_toView(pf::Point(cell.midX(), cell.midY()), nullptr);
    EXPECT_EQ(view().draggingUpdated(info), 0u);
    // The script has no answers, as no window is expected. The drop is sent although the update
    // already answered 0, to show that the drop refuses by itself as well.
    pf::testing::ModalScript script;
    EXPECT_FALSE(view().performDragOperation(info));
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_EQ(view().numberOfThumbnails(), 3u);
}

TEST_F(BrowsePeople, AnEmptyNameKeepsTheOldOneAndTheMergeHappens) {
    auto& w = showPeople();
    const auto shown = view().thumbnailsIgnoreFilter(false);
    const std::string first = shown.front()->title(), second = shown[1]->title();
    view().unselectAll();
    view().selectThumbnail_expandSelection_postNotification(shown[0], false, false);
    // Extends the selection to a second person and leaves the third out, so two thumbnails should
    // remain after the merge.
    view().selectThumbnail_expandSelection_postNotification(shown[1], true, false);
    pf::testing::ModalScript script;
    bool picture = false;
    // OK is pressed with an empty field. The menu command merges all the same and keeps the first
    // person's name, whereas a drop on a person with an empty name merges nobody.
    answer(script, "", true, &picture);
    w.doPluginToolButton_tag(nullptr, 2232);
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_EQ(nameOf(first), first);
    EXPECT_EQ(nameOf(second), std::nullopt);
    EXPECT_EQ(ownerOfFace(second), people_[first]);
    EXPECT_EQ(view().numberOfThumbnails(), 2u);
}
