/*
 * Plays a list of sound files through one QMediaPlayer, created when the first file has a device
 * to play on. The player's status signal queues advance() on the event loop, and advance() starts
 * the next file, wraps round or ends the list. Built without Qt Multimedia, or with no output
 * device, only the position and flags move, driven by the caller's advance() calls.
 */
#include "platform/media/SoundPlayer.h"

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

class SoundPlayer::Impl {
public:
#ifdef LUMIO_HAVE_QT_MULTIMEDIA
    std::unique_ptr<QMediaPlayer> player;
    std::unique_ptr<QAudioOutput> output;
#endif
    // Declared last and so destroyed first: the connection and queued calls bound to it, which
    // capture the SoundPlayer, go before the media objects do.
    QObject context;
};

SoundPlayer::SoundPlayer() : impl_(std::make_unique<Impl>()) {}

SoundPlayer::~SoundPlayer()
{
    stop();
}

bool SoundPlayer::isAudioOutputAvailable()
{
#ifdef LUMIO_HAVE_QT_MULTIMEDIA
    return !QMediaDevices::audioOutputs().isEmpty();
#else
    return false;
#endif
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
#ifdef LUMIO_HAVE_QT_MULTIMEDIA
    if (isAudioOutputAvailable()) {
        if (!impl_->player) {
            impl_->player = std::make_unique<QMediaPlayer>();
            impl_->output = std::make_unique<QAudioOutput>();
            impl_->player->setAudioOutput(impl_->output.get());
            QObject::connect(impl_->player.get(), &QMediaPlayer::mediaStatusChanged, &impl_->context,
                             [this](QMediaPlayer::MediaStatus s) {
                                 // An unplayable file counts as ended, so the list moves past it.
                                 // The zero timer lets this signal return before advance() gives
                                 // the same player a new source.
                                 if (s == QMediaPlayer::EndOfMedia || s == QMediaPlayer::InvalidMedia)
                                     QTimer::singleShot(0, &impl_->context, [this] { advance(); });
                             });
        }
        impl_->player->setSource(QUrl::fromLocalFile(QString::fromStdString(paths_[size_t(index_)])));
        impl_->player->play();
        return;
    }
#endif
    // No output: the list is kept and moved on by advance() (the caller's clock).
}

void SoundPlayer::advance()
{
    if (!playing_)
        return;
    ++index_;
    // With two files index_ goes 0, 1, 2; at 2 a looping list returns to 0 and one that does not
    // loop ends.
    if (size_t(index_) >= paths_.size()) {
        if (!loops_) {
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
#ifdef LUMIO_HAVE_QT_MULTIMEDIA
    if (impl_->player)
        impl_->player->pause();
#endif
}

void SoundPlayer::resume()
{
    if (!playing_ || !paused_)
        return;
    paused_ = false;
#ifdef LUMIO_HAVE_QT_MULTIMEDIA
    if (impl_->player)
        impl_->player->play();
#endif
}

void SoundPlayer::stop()
{
#ifdef LUMIO_HAVE_QT_MULTIMEDIA
    if (impl_->player)
        impl_->player->stop();
#endif
    playing_ = false;
    paused_ = false;
    index_ = -1;
}

} // namespace pf
