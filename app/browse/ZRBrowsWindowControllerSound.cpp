// The linked sound of a picture: the WAV file beside it with the same base name.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/browse/ZRBrowsWindowControllerTransferPrivate.h"
#include "platform/FileManager.h"
#include "platform/MainQueue.h"
#include "platform/media/SoundPlayer.h"
#include "platform/ui/MenuItem.h"
#include "sdk/catalogue/ZRDBUtilities.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <filesystem>
#include <strings.h>

namespace fs = std::filesystem;

// Finds, plays, stops and deletes the sound linked to a picture, and validates the two menu
// commands for it. The playing state is the player and picture path in transferState() plus
// isLinkSoundPlaying_: doLinkSoundPlay sets all three, while stopSpfPlaying and
// spfDidFinishPlaying clear them. When a sound ends, the player's finished handler leads back to
// spfDidFinishPlaying through a weak reference, so a closed window is not called.
std::string ZRBrowsWindowController::linkSoundPathForImage(const std::string& imagePath) {
    const fs::path p(imagePath);
    const fs::path upper = fs::path(p).replace_extension(".WAV");
    std::error_code ec;
    if (fs::exists(upper, ec)) return upper.string();
    // Extensions match without case: a camera's "x.wav" serves as well.
    for (const auto& e : fs::directory_iterator(p.parent_path(), ec))
        if (e.path().stem() == p.stem() && ::strcasecmp(e.path().extension().c_str(), ".wav") == 0) return e.path().string();
    // Without a match the .WAV path still comes back, so /a/x.JPG gives /a/x.WAV and a returned
    // path does not prove that the file exists.
    return upper.string();
}

std::string ZRBrowsWindowController::lastPlayingLinkSoundThumbPath() const {
    return transferState().lastPlayingLinkSoundThumbPath;
}

bool ZRBrowsWindowController::validateLinkSoundPlayMenuItem(pf::MenuItem&) {
    auto view = cmdTargetThumbnailView();
    if (!view) return false;
    auto sel = view->getSelectedThumbObj();
    return sel.size() == 1 && sel[0] && sel[0]->hasLinkSound();
}

bool ZRBrowsWindowController::validateLinkSoundDeleteMenuItem(pf::MenuItem& item) {
    if (!validateLinkSoundPlayMenuItem(item)) return false;
    // The view and sel[0] need no further test here: the play check above has just found a view
    // with exactly one non-null thumbnail.
    return !ZRDBUtilities::isFileInSimpleDB(cmdTargetThumbnailView()->getSelectedThumbObj()[0]->fullPath());
}

void ZRBrowsWindowController::doLinkSoundPlay(const std::vector<std::string>& imagePaths) {
    auto& st = transferState();
    st.lastPlayingLinkSoundThumbPath.clear();
    stopSpfPlaying();
    st.linkSoundPlayObj.reset();
    if (imagePaths.empty() || imagePaths.front().empty()) return;
    // Set after stopSpfPlaying, which clears this path.
    st.lastPlayingLinkSoundThumbPath = imagePaths.front();
    auto player = std::make_shared<pf::SoundPlayer>();
    std::weak_ptr<pf::Object> weak = weak_from_this();
    pf::SoundPlayer* raw = player.get();
    // The handler borrows its own player by plain pointer, since a shared one would make the
    // player own itself and never go. The pointer only serves to recognise the player later.
    player->setFinishedHandler([weak, raw] {
        if (auto self = std::static_pointer_cast<ZRBrowsWindowController>(weak.lock())) self->spfDidFinishPlaying(raw);
    });
    // Stored before play, so that spfDidFinishPlaying finds this player as the current one however
    // soon it is called.
    st.linkSoundPlayObj = player;
    isLinkSoundPlaying_ = true;
    player->play({linkSoundPathForImage(imagePaths.front())});
}

void ZRBrowsWindowController::stopSpfPlaying() {
    auto& st = transferState();
    if (st.linkSoundPlayObj) {
        auto player = st.linkSoundPlayObj;
        // With the handler gone first, stop cannot lead back into spfDidFinishPlaying.
        player->setFinishedHandler({});
        player->stop();
        st.linkSoundPlayObj.reset();
    }
    isLinkSoundPlaying_ = false;
    st.lastPlayingLinkSoundThumbPath.clear();
}

void ZRBrowsWindowController::spfDidFinishPlaying(pf::Object* player) {
    auto& st = transferState();
    isLinkSoundPlaying_ = false;
    st.lastPlayingLinkSoundThumbPath.clear();
    if (st.linkSoundPlayObj.get() == player) {
        // The player calls from inside itself: it goes once that call has returned.
        auto finished = st.linkSoundPlayObj;
        st.linkSoundPlayObj.reset();
        pf::mainQueue().async([finished] {});
    }
}

void ZRBrowsWindowController::thumbnailView_clickedLinkSoundOfThumbnail(TevKV3ThumbnailView*,
                                                                        const TevKV3ThumbnailRef& thumbnail) {
    pf::Dictionary info;
    // A null thumbnail still sends the notification, only without the path key.
    if (thumbnail) info["thumbFullpath"] = pf::Value(thumbnail->fullPath());
    transferFamilyNotified(pf::Notification("zrClickedLinkSoundIconInViewModeNotification", this, info));
}

void ZRBrowsWindowController::doLinkSoundDelete(pf::Object*) {
    auto view = cmdTargetThumbnailView();
    if (!view) return;
    auto sel = view->getSelectedThumbObj();
    if (sel.size() != 1 || !sel[0] || !sel[0]->hasLinkSound()) return;
    const std::string sound = sel[0]->linkSoundPath();
    const std::string message =
        ZRFormatString(zrbrows::text("IDGM_ZR5_DELETE_X_LINKSOUND"), {fs::path(sound).stem().string()});
    if (!zrtransfer::confirm(window_.get(), message)) return;
    // When the removal fails the thumbnail keeps its sound path and icon state.
    if (!pf::FileManager::defaultManager().removeItemAtPath(sound)) return;
    sel[0]->setLinkSoundPath("");
    view->setNeedsDisplay();
}
