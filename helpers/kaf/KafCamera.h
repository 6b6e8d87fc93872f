// KafCamera: one camera on libgphoto2 for the camera-control program Kaf: the cameras
// found on the computer, the camera's settings (its configuration tree, leaves only)
// and a remote capture whose picture is copied into a folder of the computer.
//
// A camera the automatic detection does not find (a folder camera, "disk:<folder>")
// is opened by its model and port. Every call answers libgphoto2's error as text.
// One camera object is used from one thread.
#pragma once

#include "platform/Result.h"

#include <memory>
#include <string>
#include <vector>

struct KafCameraEntry {
    std::string model;
    std::string port;
    bool operator==(const KafCameraEntry&) const = default;
};

struct KafSetting {
    enum class Kind { Text, Range, Toggle, Choice, Date };
    std::string name;  // the widget's name, unique in the tree ("iso")
    std::string label; // the camera's label ("ISO Speed")
    Kind kind = Kind::Text;
    std::string value; // text; a range's number; "0"/"1"; the choice; seconds since 1970
    std::vector<std::string> choices;
    double minimum = 0, maximum = 0, step = 0;
    bool readOnly = false;
};

class KafCamera {
public:
    // The cameras libgphoto2 detects on the ports of this computer.
    static std::vector<KafCameraEntry> detectCameras();
    static pf::Result<std::unique_ptr<KafCamera>> open(const KafCameraEntry& entry);
    ~KafCamera();
    KafCamera(const KafCamera&) = delete;
    KafCamera& operator=(const KafCamera&) = delete;

    const KafCameraEntry& entry() const { return entry_; }
    // Whether the driver takes pictures on request, and whether it has settings.
    bool canCapture() const;
    bool canConfigure() const;

    pf::Result<std::vector<KafSetting>> settings();
    // Sets one setting by its name (a choice by its text, a toggle "0"/"1").
    pf::Status setSetting(const std::string& name, const std::string& value);
    // Takes a picture and copies it into the folder under a free name; answers its path.
    pf::Result<std::string> captureInto(const std::string& folder);

    struct Impl;

private:
    KafCamera(KafCameraEntry entry, std::unique_ptr<Impl> impl);
    KafCameraEntry entry_;
    std::unique_ptr<Impl> d;
};
