// Movie probes on FFmpeg, and the library's principal class.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

#include "platform/Bundle.h"
#include "sdk/imaging/ZRImagingInternal.h"
#include "sdk/imaging/movie/ZRMovieFFmpeg.h"

namespace {

void quietFFmpeg()
{
    static std::once_flag once;
    // The log level is global to FFmpeg, so one call before the first open covers the process.
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

struct FormatCloser {
    // avformat_close_input wants the address of a pointer, which it nulls; the by-value parameter
    // serves as that pointer.
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;

FormatPtr openMovie(const std::string& path)
{
    quietFFmpeg();
    AVFormatContext* ctx = nullptr;
    // On failure FFmpeg frees the context itself, so there is nothing to close yet.
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) != 0)
        return nullptr;
    FormatPtr p(ctx);
    // Reads some packets to fill in sizes and durations that the header may lack. From here on the
    // smart pointer closes the file on failure.
    if (avformat_find_stream_info(ctx, nullptr) < 0)
        return nullptr;
    return p;
}

int videoStream(AVFormatContext* ctx)
{
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* s = ctx->streams[i];
        // Cover art in a sound file appears as a video stream with the attached-picture flag;
        // skipping it keeps a song from passing as a movie.
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)
            && s->codecpar->width > 0 && s->codecpar->height > 0)
            return int(i);
    }
    return -1;
}

std::optional<int64_t> parseIsoTime(const char* s)
{
    std::tm tm{};
    int y, mo, d, h = 0, mi = 0, sec = 0;
    // %*c swallows the "T" or space between date and time. "2020-05-17T10:20:30.000000Z" fills all
    // six fields and the rest is not read; "2020-05-17" fills three and means midnight.
    if (std::sscanf(s, "%d-%d-%d%*c%d:%d:%d", &y, &mo, &d, &h, &mi, &sec) < 3)
        return std::nullopt;
    // 1904-01-01 is QuickTime's zero: no date recorded.
    if (y <= 1904 || mo < 1 || mo > 12 || d < 1 || d > 31)
        return std::nullopt;
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = sec;
    // timegm takes the fields as UTC, where mktime would shift them by the local zone.
    return int64_t(timegm(&tm));
}

// The video stream of one movie, opened for decoding frame after frame.
class VideoDecoder {
public:
    VideoDecoder() = default;
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;
    ~VideoDecoder()
    {
        if (sws_)
            sws_freeContext(sws_);
    }

    // Must succeed before the other methods are used, since they rely on the stream index, decoder
    // and frame set here. After a failure the destructor releases whatever was already created.
    bool open(const std::string& path)
    {
        ctx_ = openMovie(path);
        if (!ctx_)
            return false;
        vs_ = videoStream(ctx_.get());
        if (vs_ < 0)
            return false;
        const AVStream* st = stream();
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec)
            return false;
        dec_.reset(avcodec_alloc_context3(codec));
        // The stream's parameters must reach the context before avcodec_open2, because they carry
        // setup data that many decoders need.
        if (!dec_ || avcodec_parameters_to_context(dec_.get(), st->codecpar) < 0
            || avcodec_open2(dec_.get(), codec, nullptr) < 0)
            return false;
        pkt_.reset(av_packet_alloc());
        frame_.reset(av_frame_alloc());
        return pkt_ && frame_;
    }
    const AVStream* stream() const { return ctx_->streams[vs_]; }
    const AVFrame* frame() const { return frame_.get(); }
    // Lands on a key frame at or before pts, from which decoding can roll forward. The decoder is
    // not flushed, so this belongs before the first next().
    void seekBackwardTo(int64_t pts) { av_seek_frame(ctx_.get(), vs_, pts, AVSEEK_FLAG_BACKWARD); }

    // Decodes the next frame into frame(); false at the end, on an error, or when
    // `packets` more packets were read without one.
    bool next(int& packets)
    {
        // Frames the decoder already holds are taken first; a packet is read only when it asks for
        // more, as one packet may yield no frame or several.
        while (true) {
            const int r = avcodec_receive_frame(dec_.get(), frame_.get());
            if (r == 0)
                return frame_->width > 0 && frame_->height > 0;
            // The budget counts packets of all streams and is the caller's variable, so it can
            // span several calls.
            if (r != AVERROR(EAGAIN) || flushing_ || packets <= 0)
                return false;
            // At the end of the file a null packet starts draining, which releases frames held
            // back for reordering. flushing_ keeps this from being done twice.
            if (av_read_frame(ctx_.get(), pkt_.get()) < 0) {
                flushing_ = true;
                avcodec_send_packet(dec_.get(), nullptr);
                continue;
            }
            --packets;
            if (pkt_->stream_index == vs_)
                avcodec_send_packet(dec_.get(), pkt_.get());
            // Packets of other streams need this too, or their buffers would leak at the next
            // read.
            av_packet_unref(pkt_.get());
        }
    }

    // The decoded frame as RGB, fitted into maxSide (0: its own size).
    ZRBitmapRef bitmap(int maxSide)
    {
        const AVFrame* f = frame_.get();
        int w = f->width, h = f->height;
        // Frames are only reduced: one that already fits keeps its size.
        if (maxSide > 0 && (w > maxSide || h > maxSide))
            zrimaging::fitInto(f->width, f->height, maxSide, maxSide, w, h);
        auto bmp = ZRBitmap::create(w, h, 3, 8);
        if (!bmp)
            return nullptr;
        // Reuses the scaler while sizes and format stay the same, otherwise frees it and makes a
        // new one; the result must therefore replace sws_.
        sws_ = sws_getCachedContext(sws_, f->width, f->height, AVPixelFormat(f->format), w, h, AV_PIX_FMT_RGB24,
                                    SWS_AREA, nullptr, nullptr, nullptr);
        if (!sws_)
            return nullptr;
        uint8_t* dst[4] = {bmp->bitmapData(), nullptr, nullptr, nullptr};
        // The row length comes from the bitmap, since it may exceed 3 * w.
        int dstStride[4] = {int(bmp->bytesPerRow()), 0, 0, 0};
        const int rows = sws_scale(sws_, f->data, f->linesize, 0, f->height, dst, dstStride);
        return rows > 0 ? bmp : nullptr;
    }

private:
    struct CodecFree {
        void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
    };
    struct PacketFree {
        void operator()(AVPacket* p) const { av_packet_free(&p); }
    };
    struct FrameFree {
        void operator()(AVFrame* f) const { av_frame_free(&f); }
    };
    // Members are destroyed in reverse order, so the frame, packet and decoder go before the file
    // they came from.
    FormatPtr ctx_;
    std::unique_ptr<AVCodecContext, CodecFree> dec_;
    std::unique_ptr<AVPacket, PacketFree> pkt_;
    std::unique_ptr<AVFrame, FrameFree> frame_;
    SwsContext* sws_ = nullptr;
    int vs_ = -1;
    bool flushing_ = false;
};

class FrameReader final : public ZRMovieFrameReader {
public:
    explicit FrameReader(int maxSide) : maxSide_(maxSide) {}
    std::optional<Frame> nextFrame() override
    {
        // Each frame gets a fresh budget; 5000 packets without a picture end the reading.
        int packets = 5000;
        if (!decoder.next(packets))
            return std::nullopt;
        const AVStream* st = decoder.stream();
        int64_t pts = decoder.frame()->best_effort_timestamp;
        Frame f;
        // Times count from the stream's own start: pts 270000, start 90000 and time base 1/90000
        // give 2.0 seconds. Without a timestamp, seconds keeps its initial value.
        if (pts != AV_NOPTS_VALUE && st->time_base.den > 0) {
            if (st->start_time != AV_NOPTS_VALUE)
                pts -= st->start_time;
            f.seconds = std::max(0.0, double(pts) * st->time_base.num / st->time_base.den);
        }
        f.image = decoder.bitmap(maxSide_);
        // A frame that cannot be converted looks to the caller like the end of the movie.
        if (!f.image)
            return std::nullopt;
        return f;
    }
    VideoDecoder decoder;

private:
    int maxSide_;
};

class MovieClass final : public pf::Class {
public:
    std::string name() const override { return ZRMovieSupport::kLibraryName; }
    pf::ObjectRef createInstance() const override { return std::make_shared<ZRMovieFFmpeg>(); }
};

} // namespace

// C linkage keeps the name unmangled, so it can be looked up in the loaded library. The object is
// static; callers must not delete the pointer.
extern "C" __attribute__((visibility("default"))) pf::Class* pf_principal_class()
{
    static MovieClass cls;
    return &cls;
}

bool ZRMovieFFmpeg::hasVideoTrack(const std::string& path)
{
    FormatPtr ctx = openMovie(path);
    // No decoder is opened, so a track counts even when its codec is unsupported.
    return ctx && videoStream(ctx.get()) >= 0;
}

ZRTimeValue ZRMovieFFmpeg::duration(const std::string& path)
{
    FormatPtr ctx = openMovie(path);
    if (!ctx)
        return {};
    // The container's duration is in microseconds: 2.5 seconds is 2500000 over 1000000.
    if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0)
        return ZRTimeValue{ctx->duration, AV_TIME_BASE};
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* s = ctx->streams[i];
        // Falls back on the first stream of whatever type with a duration: 300 units of 1001/30000
        // give 300300 / 30000 = 10.01 seconds.
        if (s->duration != AV_NOPTS_VALUE && s->duration > 0 && s->time_base.num > 0) {
            // value / scale with scale = den / num.
            return ZRTimeValue{s->duration * s->time_base.num, s->time_base.den};
        }
    }
    return {};
}

std::optional<int64_t> ZRMovieFFmpeg::creationDate(const std::string& path)
{
    FormatPtr ctx = openMovie(path);
    if (!ctx)
        return std::nullopt;
    const AVDictionaryEntry* e = av_dict_get(ctx->metadata, "creation_time", nullptr, 0);
    // The container's own entry wins; streams are asked in order only when it has none.
    for (unsigned i = 0; !e && i < ctx->nb_streams; ++i)
        e = av_dict_get(ctx->streams[i]->metadata, "creation_time", nullptr, 0);
    if (!e || !e->value)
        return std::nullopt;
    return parseIsoTime(e->value);
}

ZRBitmapRef ZRMovieFFmpeg::frameImage(const std::string& path, double atSeconds, int maxSide)
{
    VideoDecoder dec;
    if (!dec.open(path))
        return nullptr;
    const AVStream* st = dec.stream();
    int64_t target = 0;
    if (atSeconds > 0 && st->time_base.num > 0) {
        // Converts seconds to stream units: 2.0 at 1/90000 is 180000, moved by the stream's start
        // time. At zero or below there is no seek and the first frame is taken.
        target = int64_t(atSeconds * st->time_base.den / st->time_base.num);
        if (st->start_time != AV_NOPTS_VALUE)
            target += st->start_time;
        dec.seekBackwardTo(target);
    }
    int packets = 5000;
    // Rolls forward from the key frame, dropping frames before the target. The one budget covers
    // the whole run, and a time past the last frame gives nullptr.
    while (dec.next(packets)) {
        const int64_t pts = dec.frame()->best_effort_timestamp;
        if (atSeconds <= 0 || pts == AV_NOPTS_VALUE || pts >= target)
            return dec.bitmap(maxSide);
    }
    return nullptr;
}

std::unique_ptr<ZRMovieFrameReader> ZRMovieFFmpeg::openFrameReader(const std::string& path, int maxSide)
{
    auto reader = std::make_unique<FrameReader>(maxSide);
    // The reader is handed out only once its decoder is open, as nextFrame requires.
    if (!reader->decoder.open(path))
        return nullptr;
    return reader;
}
