// The audio output on Qt Multimedia; without a media backend there is no output.
#include "platform/media/SoundOutput_p.h"

#include "platform/Bundle.h"

#include <QObject>
#include <QTimer>
#include <QUrl>

#ifdef LUMIO_HAVE_QT_MULTIMEDIA
#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#endif

namespace pf {

namespace {

#ifdef LUMIO_HAVE_QT_MULTIMEDIA
// Only the source changes from file to file; the player and its audio output stay the same.
class QtSoundOutput : public SoundOutput {
public:
    explicit QtSoundOutput(std::function<void()> ended) : ended_(std::move(ended))
    {
        player_.setAudioOutput(&output_);
        QObject::connect(&player_, &QMediaPlayer::mediaStatusChanged, &context_, [this](QMediaPlayer::MediaStatus s) {
            // A file that cannot be played reports an end too, so the owner's list can go on. The
            // zero timer runs ended_ outside the player's own signal, where the handler may call
            // play() on this same object.
            if (s == QMediaPlayer::EndOfMedia || s == QMediaPlayer::InvalidMedia)
                QTimer::singleShot(0, &context_, [this] {
                    if (ended_)
                        ended_();
                });
        });
    }
    void play(const std::string& path) override
    {
        player_.setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
        player_.play();
    }
    void pause() override { player_.pause(); }
    // play() on a paused QMediaPlayer goes on from the paused position.
    void resume() override { player_.play(); }
    void stop() override { player_.stop(); }

private:
    std::function<void()> ended_;
    QObject context_; // outlives the player; its queued calls end with it
    QMediaPlayer player_;
    QAudioOutput output_;
};
#endif

class MediaEngine : public MediaEngineLibrary {
public:
    bool isAudioOutputAvailable() override
    {
#ifdef LUMIO_HAVE_QT_MULTIMEDIA
        return !QMediaDevices::audioOutputs().isEmpty();
#else
        return false;
#endif
    }
    std::unique_ptr<SoundOutput> makeOutput(std::function<void()> ended) override
    {
#ifdef LUMIO_HAVE_QT_MULTIMEDIA
        return std::make_unique<QtSoundOutput>(std::move(ended));
#else
        (void)ended;
        // SoundPlayer asks isAudioOutputAvailable() first, which is false in such a build, so it
        // does not reach this null.
        return nullptr;
#endif
    }
};

} // namespace

} // namespace pf

// C linkage keeps the symbol unmangled and default visibility exports it, so it can be looked up
// by name. The static keeps the returned pointer valid after the call.
extern "C" __attribute__((visibility("default"))) pf::Class* pf_principal_class()
{
    static pf::ClassOf<pf::MediaEngine> cls(pf::media::kMediaEngineLibraryName);
    return &cls;
}
