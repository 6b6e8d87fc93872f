// TevRawDevImportProfileWindowController: the window "TevRawDevImportProfile" that
// imports a picture profile for the current RAW file, built in code.
//
// A picture profile is a my-settings XML file whose parameters hold a "zrPictureMode"
// section. Choose… opens a file; the window reads it (regular files of at most 4 MiB,
// no DTD or entities) and says what it found. OK is enabled only for a profile;
// runModal answers 1 with parameterDictionary {"zrPictureMode": the section}, else 0.
#pragma once

#include "platform/Object.h"
#include "platform/Value.h"

#include <memory>
#include <string>

namespace pf {
class Button;
class TextField;
class Window;
} // namespace pf

class TevRawDevImportProfileWindowController : public pf::Object {
public:
    static constexpr const char* kWindowIdentifier = "TevRawDevImportProfile";
    TevRawDevImportProfileWindowController();
    ~TevRawDevImportProfileWindowController() override;
    std::string className() const override { return "TevRawDevImportProfileWindowController"; }

    void setRawFilePath(const std::string& path);
    // The picture mode the file is developed with now.
    void setFinishingMode(int64_t mode) { finishingMode_ = mode; }
    int64_t finishingMode() const { return finishingMode_; }
    // Reads a profile file; NO (and OK disabled) when it holds none.
    bool loadProfileFile(const std::string& path);
    pf::Value parameterDictionary() const;
    int runModal();
    void chooseProfile();

    pf::Window* window() const { return window_.get(); }
    pf::Button* okButton() const { return ok_.get(); }
    pf::TextField* statusField() const { return status_.get(); }

private:
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::TextField> file_, profile_, status_;
    std::shared_ptr<pf::Button> ok_;
    pf::Value section_;
    int64_t finishingMode_ = 0;
};
