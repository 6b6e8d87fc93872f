// Internal to the media layer: the audio output is a library of Frameworks/
// ("libpfmediaengine.so", on Qt Multimedia) loaded by the first sound played,
// so a program that plays none never maps the audio stack.
#pragma once

#include "platform/Object.h"

#include <functional>
#include <memory>
#include <string>

namespace pf {

// One player on the default output.
class SoundOutput {
public:
    virtual ~SoundOutput();
    virtual void play(const std::string& path) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
};

// The engine library's principal object.
class MediaEngineLibrary : public Object {
public:
    ~MediaEngineLibrary() override;
    std::string className() const override { return "MediaEngineLibrary"; }
    virtual bool isAudioOutputAvailable() = 0;
    // ended runs from the event loop (never inside a call) when a file ends or cannot be played.
    virtual std::unique_ptr<SoundOutput> makeOutput(std::function<void()> ended) = 0;
};

namespace media {

inline constexpr const char* kMediaEngineLibraryName = "pfmediaengine";

// The engine, loaded on the first call and kept for the process; null (with the
// reason on stderr, once) when the library is missing or broken.
MediaEngineLibrary* engineLibrary();

} // namespace media

} // namespace pf
