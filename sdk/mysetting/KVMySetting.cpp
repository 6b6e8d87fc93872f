/*
 * Stores my-setting dictionaries in XML files, keeps the list of recent files and runs the dialogs
 * that pick a name or path. Writing wraps the dictionary together with a format number; reading
 * goes through the bounded file reader, checks that wrapping and hands back the inner dictionary.
 * The recent list lives in memory and is written to the user defaults whenever addPath or
 * removePath changes it. Menu items refer to it by position, so a menu has to be rebuilt after the
 * list changes. The dialogs clear their former result before they run, so a cancelled run leaves
 * no old path or name behind.
 */
#include "sdk/mysetting/KVMySetting.h"

#include "platform/FileManager.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "platform/XmlDocument.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/ui/TevPropPushButton.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

// O_NONBLOCK keeps the open from waiting on a named pipe without a writer; the check for a regular
// file then turns the pipe away. Links are followed, so a link to a regular file is read.
std::optional<std::string> KVMySettingReadBoundedFile(const std::string& path, std::size_t limit)
{
    // Opened first, then asked: what is checked is what is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    // The limit itself is still allowed. An empty file passes too and gives an empty string, not
    // nullopt.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || std::uint64_t(st.st_size) > limit) {
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    out.resize(std::size_t(st.st_size));
    std::size_t got = 0;
    // read may deliver less than asked for, so it is repeated until the size from fstat is
    // reached. End of file or an error ends the loop early.
    while (got < out.size()) {
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    // A file that grew meanwhile is read no further than it was.
    ::close(fd);
    // Cuts off the unfilled rest when fewer bytes arrived, for instance because the file shrank
    // after fstat.
    out.resize(got);
    return out;
}

bool KVMySettingWriteXMLForRawDevPlugin::writeToFile_withParameters(const std::string& path,
                                                                   const pf::Value& mySetting) const
{
    if (path.empty() || !mySetting.isDictionary())
        return false;
    pf::Dictionary file{{kFormatKey, pf::Value(kFormat)}, {kContentKey, mySetting}};
    auto data = pf::PropertyList::writeXML(pf::Value(std::move(file)));
    if (!data)
        return false;
    std::string text(data.value().begin(), data.value().end());
    // No DOCTYPE: the reader takes none.
    if (auto start = text.find("<!DOCTYPE"); start != std::string::npos) {
        // The declaration is taken to end at the first '>', so it must not contain one itself.
        // Text in the dictionary cannot be mistaken for it, because XML writes '<' in text as an
        // entity.
        auto end = text.find('>', start);
        if (end != std::string::npos) {
            if (end + 1 < text.size() && text[end + 1] == '\n')
                ++end;
            text.erase(start, end + 1 - start);
        }
    }
    return pf::FileManager::defaultManager().writeString_toFile_atomically(text, path).ok();
}

// Each failure, from a missing file to a wrong format number, gives the same empty value, so a
// caller cannot tell the causes apart.
pf::Value KVMySettingReadXMLForRawDevPlugin::readFromFile(const std::string& path)
{
    const auto bytes = KVMySettingReadBoundedFile(path, kMaxSettingFileSize);
    if (!bytes)
        return pf::Value();
    pf::xml::Limits limits;
    // The same bound as for the file, so a file that was just accepted is not refused here for its
    // size.
    limits.maxBytes = kMaxSettingFileSize;
    // This pass is a gate: its tree is used for the root name alone and then dropped. The property
    // list reader below takes the same bytes in memory, so both look at identical content.
    auto tree = pf::xml::parse(*bytes, limits);
    if (!tree || tree.value().name != "plist")
        return pf::Value();
    auto value = pf::PropertyList::readXML(*bytes);
    if (!value || !value.value().isDictionary())
        return pf::Value();
    const pf::Value& v = value.value();
    const pf::Value& format = v[KVMySettingWriteXMLForRawDevPlugin::kFormatKey];
    const pf::Value& content = v[KVMySettingWriteXMLForRawDevPlugin::kContentKey];
    // The number must match exactly. Raising kFormat would therefore make files written before
    // unreadable unless the old number is accepted here too.
    if (!format.isNumber() || format.integerValue() != KVMySettingWriteXMLForRawDevPlugin::kFormat ||
        !content.isDictionary())
        return pf::Value();
    return content;
}

// ---------------------------------------------------------------------------
// Recent files.

KVMySettingRecentItem::KVMySettingRecentItem(std::string defaultsKey, std::size_t maximum)
    : key_(std::move(defaultsKey)), max_(std::max<std::size_t>(1, maximum))
{
    // load() relies on key_ and max_, which the initialisers have set by now.
    load();
}

void KVMySettingRecentItem::load()
{
    paths_.clear();
    for (const auto& v : pf::UserDefaults::standardUserDefaults().arrayForKey(key_)) {
        if (!v.isString() || v.stringValue().empty())
            continue;
        // Of equal entries the first stays, which is the more recent one. Stored strings are taken
        // as they are, without being made canonical.
        if (std::find(paths_.begin(), paths_.end(), v.stringValue()) == paths_.end())
            paths_.push_back(v.stringValue());
        // The test for equality works because the constructor raises max_ to at least 1. With 0
        // the first path would already step past it and the list would have no bound.
        if (paths_.size() == max_)
            break;
    }
}

void KVMySettingRecentItem::save() const
{
    pf::Array a;
    for (const auto& p : paths_)
        a.push_back(pf::Value(p));
    pf::UserDefaults::standardUserDefaults().setObject_forKey(pf::Value(std::move(a)), key_);
}

void KVMySettingRecentItem::addPath(const std::string& path)
{
    if (path.empty())
        return;
    const std::string canonical = pf::FileManager::canonicalPath(path);
    // Removing before inserting moves a known path to the front instead of listing it twice. With
    // a maximum of 3, adding b to [a, b, c] gives [b, a, c]; adding d then gives [d, b, a] and c
    // drops out.
    paths_.erase(std::remove(paths_.begin(), paths_.end(), canonical), paths_.end());
    paths_.insert(paths_.begin(), canonical);
    if (paths_.size() > max_)
        paths_.resize(max_);
    save();
}

void KVMySettingRecentItem::removePath(const std::string& path)
{
    const std::string canonical = pf::FileManager::canonicalPath(path);
    const auto before = paths_.size();
    // Both spellings are compared because load() may have brought in an entry that is not
    // canonical.
    paths_.erase(std::remove_if(paths_.begin(), paths_.end(),
                                [&](const std::string& p) { return p == path || p == canonical; }),
                 paths_.end());
    if (paths_.size() != before)
        save();
}

std::optional<std::string> KVMySettingRecentItem::pathForTag(long tag) const
{
    // Tag 20100 is index 0 and 20102 is index 2 of the list as it is now, not as it was when the
    // menu was built. Tags outside the list give nullopt.
    const long i = tag - kFirstRecentTag;
    if (i < 0 || std::size_t(i) >= paths_.size())
        return std::nullopt;
    return paths_[std::size_t(i)];
}

std::optional<std::string> KVMySettingRecentItem::pathForMenuItem(const pf::MenuItem& item) const
{
    return pathForTag(item.tag());
}

std::vector<std::shared_ptr<pf::MenuItem>> KVMySettingRecentItem::menuItemArray() const
{
    std::vector<std::shared_ptr<pf::MenuItem>> items;
    for (std::size_t i = 0; i < paths_.size(); ++i) {
        auto item = pf::MenuItem::itemWithTitle(pf::FileManager::lastPathComponent(paths_[i]));
        item->setTag(kFirstRecentTag + long(i));
        // Files of the same name in different folders get equal titles; the full path in the tool
        // tip tells them apart.
        item->setToolTip(paths_[i]);
        items.push_back(item);
    }
    return items;
}

void KVMySettingRecentItem::removeMenuItems(pf::Menu& menu) const
{
    // Goes through max_ tags rather than paths_.size(), since the list may have become shorter
    // since the menu was filled. The inner loop repeats per tag in case the items were added more
    // than once.
    for (long tag = kFirstRecentTag; tag < kFirstRecentTag + long(max_); ++tag)
        while (auto item = menu.itemWithTag(tag))
            menu.removeItem(item.get());
}

// ---------------------------------------------------------------------------
// Dialogs.

KVRawDevPluginMySettingSaveDialog::KVRawDevPluginMySettingSaveDialog()
{
    window_ = pf::Window::windowWithContentRect(pf::Rect(0, 0, 380, 150), pf::TitledWindowMask);
    window_->setIdentifier(kWindowIdentifier);
    window_->setTitle(TevLocalizedText("IDGZ_KV2_SAVE_MY_SETTING"));
    auto content = window_->contentView();
    auto label = pf::TextField::labelWithString(TevLocalizedText("IDGZ_KV2_SAVE_MY_SETTING_AS"));
    label->setFrame(pf::Rect(20, 114, 340, 18));
    content->addSubview(label);
    settingChoice_ = std::make_shared<pf::Button>(pf::Rect(30, 88, 330, 20), pf::ButtonType::Radio);
    settingChoice_->setTitle(TevLocalizedText("IDGZ_KV2_SAVE_AS_MY_SETTING"));
    settingChoice_->setState(pf::OnState);
    fileChoice_ = std::make_shared<pf::Button>(pf::Rect(30, 64, 330, 20), pf::ButtonType::Radio);
    fileChoice_->setTitle(TevLocalizedText("IDGZ_KV2_SAVE_AS_SETTING_FILE"));
    // The two radio buttons are switched by hand: each handler turns the other off and itself on,
    // so one of them is on after a click. The handlers capture this, so the dialog must outlive
    // their use.
    settingChoice_->setHandler([this](pf::Control&) { fileChoice_->setState(pf::OffState); settingChoice_->setState(pf::OnState); });
    fileChoice_->setHandler([this](pf::Control&) { settingChoice_->setState(pf::OffState); fileChoice_->setState(pf::OnState); });
    content->addSubview(settingChoice_);
    content->addSubview(fileChoice_);
    auto ok = std::make_shared<pf::Button>(pf::Rect(264, 16, 96, 28));
    ok->setTitle(TevLocalizedText("IDGZ_OK"));
    // Ends the modal loop in doDialog, which takes 1 as OK and treats other codes as cancel.
    ok->setHandler([](pf::Control&) { pf::Application::sharedApplication().stopModalWithCode(1); });
    ok->setKeyEquivalent("\r");
    auto cancel = std::make_shared<pf::Button>(pf::Rect(160, 16, 96, 28));
    cancel->setTitle(TevLocalizedText("IDGZ_CANCEL"));
    cancel->setHandler([](pf::Control&) { pf::Application::sharedApplication().stopModalWithCode(0); });
    content->addSubview(ok);
    content->addSubview(cancel);
}

KVRawDevPluginMySettingSaveDialog::~KVRawDevPluginMySettingSaveDialog()
{
    if (window_)
        window_->orderOut();
}

int KVRawDevPluginMySettingSaveDialog::doDialog()
{
    dstName_.clear();
    dstPath_.clear();
    window_->center();
    const pf::ModalResponse code = pf::Application::sharedApplication().runModalForWindow(*window_);
    window_->orderOut();
    if (code != 1)
        return 0;
    // Read after OK has been confirmed, so a run cancelled in the window keeps the former value of
    // saveAsFile_.
    saveAsFile_ = fileChoice_->state() == pf::OnState;
    if (saveAsFile_) {
        auto panel = pf::SavePanel::savePanel();
        panel->setTitle(TevLocalizedText("IDGZ_KV2_SAVE_AS_SETTING_FILE"));
        panel->setAllowedFileTypes({"xml"});
        panel->setNameFieldStringValue(fileName_);
        if (panel->runModal() != pf::ModalResponseOK || panel->path().empty())
            return 0;
        dstPath_ = panel->path();
        return 1;
    }
    // Without a name step there is no way to get a name, so choosing a named setting then counts
    // as cancel.
    if (!nameStep_)
        return 0;
    auto name = nameStep_();
    if (!name)
        return 0;
    // The name is taken as the step gives it; checking it, even for being empty, is up to the
    // step.
    dstName_ = *name;
    return 1;
}

int KVRawDevPluginMySettingOpenDialog::doDialogFromWindow(pf::Window*)
{
    path_.clear();
    auto panel = pf::OpenPanel::openPanel();
    panel->setTitle(TevLocalizedText("IDGZ_KV2_LOAD_FROM_FILE"));
    panel->setAllowedFileTypes({"xml"});
    if (panel->runModal() != pf::ModalResponseOK || panel->path().empty())
        return 0;
    path_ = panel->path();
    return 1;
}
