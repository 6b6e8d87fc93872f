/*
 * Plays a list of sound files one at a time through an output made by the engine library. play()
 * resets the position and startCurrent() starts the file there; when that file ends, the output's
 * callback calls advance(), which starts the next one or finishes the list. Without an output the
 * same position logic runs, but the caller has to call advance() itself. When stopped, playing_
 * and paused_ are false and index_ is -1.
 */
#include "platform/media/SoundPlayer.h"

#include "platform/Bundle.h"
#include "platform/media/SoundOutput_p.h"

#include <cstdio>

namespace pf {

SoundOutput::~SoundOutput() = default;
MediaEngineLibrary::~MediaEngineLibrary() = default;

namespace media {

MediaEngineLibrary* engineLibrary()
{
    // The static runs this lookup once, so a failure is remembered too: later calls get the same
    // null without another message or load attempt.
    static MediaEngineLibrary* const library = []() -> MediaEngineLibrary* {
        auto object = Bundle::principalObjectOfFrameworkLibrary(kMediaEngineLibraryName, "the sound support is not installed");
        auto* engine = object ? dynamic_cast<MediaEngineLibrary*>(object->get()) : nullptr;
        if (!engine)
            std::fprintf(stderr, "%s\n",
                         object ? "the sound support is not installed (it makes no audio output)" : object.errorMessage().c_str());
        return engine;
    }();
    return library;
}

} // namespace media

class SoundPlayer::Impl {
public:
    std::unique_ptr<SoundOutput> output;
};

SoundPlayer::SoundPlayer() : impl_(std::make_unique<Impl>()) {}

SoundPlayer::~SoundPlayer()
{
    stop();
}

bool SoundPlayer::isAudioOutputAvailable()
{
    auto* engine = media::engineLibrary();
    return engine && engine->isAudioOutputAvailable();
}

void SoundPlayer::play(const std::vector<std::string>& paths)
{
    stop();
    paths_ = paths;
    if (paths_.empty())
        return;
    index_ = 0;
    playing_ = true;
    paused_ = false;
    startCurrent();
}

void SoundPlayer::startCurrent()
{
    if (index_ < 0 || size_t(index_) >= paths_.size())
        return;
    if (isAudioOutputAvailable()) {
        if (!impl_->output)
            impl_->output = media::engineLibrary()->makeOutput([this] { advance(); });
        impl_->output->play(paths_[size_t(index_)]);
        return;
    }
    // No output: the list is kept and moved on by advance() (the caller's clock).
}

void SoundPlayer::advance()
{
    if (!playing_)
        return;
    ++index_;
    if (size_t(index_) >= paths_.size()) {
        if (!loops_) {
            // The handler is copied and stop() runs first, so a handler may call play() or set
            // another handler: it meets a stopped player, and nothing afterwards stops the list it
            // starts.
            const auto done = finished_;
            stop();
            if (done)
                done();
            return;
        }
        index_ = 0;
    }
    startCurrent();
}

void SoundPlayer::pause()
{
    if (!playing_ || paused_)
        return;
    paused_ = true;
    if (impl_->output)
        impl_->output->pause();
}

void SoundPlayer::resume()
{
    if (!playing_ || !paused_)
        return;
    paused_ = false;
    if (impl_->output)
        impl_->output->resume();
}

void SoundPlayer::stop()
{
    if (impl_->output)
        impl_->output->stop();
    playing_ = false;
    paused_ = false;
    index_ = -1;
}

} // namespace pf
