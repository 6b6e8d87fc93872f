// ZRAboutWindowController: the about window, which is also the splash of start-up.
//
// Its content is one ZRAboutWindowView drawing two stacked images (the artwork
// "KLsplash_1" above "KLsplash_2") and a version label. doAbout lays it out to
// the artwork's size and shows it centred, or shows nothing when an image is
// missing; doClose closes it.
#pragma once

#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/WindowController.h"

#include <memory>
#include <string>

class ZRAboutWindowView : public pf::View {
public:
    explicit ZRAboutWindowView(const pf::Rect& frame = pf::Rect()) : View(frame) {}
    std::string className() const override { return "ZRAboutWindowView"; }
    // Loads both images; answers the artwork's size, zero when an image is missing.
    pf::Size setup(int unused = 0);
    const pf::ImageRef& upperImage() const { return upper_; }
    const pf::ImageRef& lowerImage() const { return lower_; }
    void draw(const pf::Rect& dirty) override;

private:
    pf::ImageRef upper_, lower_;
    std::string upperName_ = "KLsplash_1", lowerName_ = "KLsplash_2";
};

class ZRAboutWindowController : public pf::WindowController {
public:
    static std::shared_ptr<ZRAboutWindowController> initWithWindowNibName(const std::string& nibName);
    explicit ZRAboutWindowController(const std::string& nibName);
    std::string className() const override { return "ZRAboutWindowController"; }

    void doAbout(bool modal);
    void doClose(bool animate);
    void windowDidLoad() override;

    const std::shared_ptr<ZRAboutWindowView>& aboutImageView() const { return aboutImageView_; }
    const std::shared_ptr<pf::TextField>& verionText() const { return verionText_; }
    const std::string& versionString() const { return versionString_; }
    void setVersionString(const std::string& s) { versionString_ = s; }

protected:
    pf::WindowRef loadWindow() override;

private:
    std::shared_ptr<ZRAboutWindowView> aboutImageView_;
    std::shared_ptr<pf::TextField> verionText_;
    std::string versionString_;
};
