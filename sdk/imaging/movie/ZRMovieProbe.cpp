// Movie probes on FFmpeg, and the library's principal class.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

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
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;

FormatPtr openMovie(const std::string& path)
{
    quietFFmpeg();
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) != 0)
        return nullptr;
    FormatPtr p(ctx);
    if (avformat_find_stream_info(ctx, nullptr) < 0)
        return nullptr;
    return p;
}

int videoStream(AVFormatContext* ctx)
{
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* s = ctx->streams[i];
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
    return int64_t(timegm(&tm));
}

class MovieClass final : public pf::Class {
public:
    std::string name() const override { return ZRMovieSupport::kLibraryName; }
    pf::ObjectRef createInstance() const override { return std::make_shared<ZRMovieFFmpeg>(); }
};

} // namespace

extern "C" __attribute__((visibility("default"))) pf::Class* pf_principal_class()
{
    static MovieClass cls;
    return &cls;
}

bool ZRMovieFFmpeg::hasVideoTrack(const std::string& path)
{
    FormatPtr ctx = openMovie(path);
    return ctx && videoStream(ctx.get()) >= 0;
}

ZRTimeValue ZRMovieFFmpeg::duration(const std::string& path)
{
    FormatPtr ctx = openMovie(path);
    if (!ctx)
        return {};
    if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0)
        return ZRTimeValue{ctx->duration, AV_TIME_BASE};
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* s = ctx->streams[i];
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
    for (unsigned i = 0; !e && i < ctx->nb_streams; ++i)
        e = av_dict_get(ctx->streams[i]->metadata, "creation_time", nullptr, 0);
    if (!e || !e->value)
        return std::nullopt;
    return parseIsoTime(e->value);
}

ZRBitmapRef ZRMovieFFmpeg::frameImage(const std::string& path, double atSeconds, int maxSide)
{
    FormatPtr ctx = openMovie(path);
    if (!ctx)
        return nullptr;
    const int vs = videoStream(ctx.get());
    if (vs < 0)
        return nullptr;
    AVStream* st = ctx->streams[vs];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec)
        return nullptr;
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> dec(
        avcodec_alloc_context3(codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
    if (!dec || avcodec_parameters_to_context(dec.get(), st->codecpar) < 0
        || avcodec_open2(dec.get(), codec, nullptr) < 0)
        return nullptr;
    int64_t target = 0;
    if (atSeconds > 0 && st->time_base.num > 0) {
        target = int64_t(atSeconds * st->time_base.den / st->time_base.num);
        if (st->start_time != AV_NOPTS_VALUE)
            target += st->start_time;
        av_seek_frame(ctx.get(), vs, target, AVSEEK_FLAG_BACKWARD);
    }
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> pkt(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    if (!pkt || !frame)
        return nullptr;
    bool got = false;
    bool flushing = false;
    int packets = 0;
    while (!got && packets < 5000) {
        if (!flushing) {
            const int r = av_read_frame(ctx.get(), pkt.get());
            if (r < 0) {
                flushing = true;
                avcodec_send_packet(dec.get(), nullptr);
            } else {
                ++packets;
                if (pkt->stream_index == vs)
                    avcodec_send_packet(dec.get(), pkt.get());
                av_packet_unref(pkt.get());
            }
        }
        while (true) {
            const int r = avcodec_receive_frame(dec.get(), frame.get());
            if (r != 0)
                break;
            const int64_t pts = frame->best_effort_timestamp;
            if (atSeconds <= 0 || pts == AV_NOPTS_VALUE || pts >= target) {
                got = true;
                break;
            }
            av_frame_unref(frame.get());
        }
        if (flushing && !got)
            break;
    }
    if (!got || frame->width <= 0 || frame->height <= 0)
        return nullptr;
    int w = frame->width, h = frame->height;
    if (maxSide > 0 && (w > maxSide || h > maxSide))
        zrimaging::fitInto(frame->width, frame->height, maxSide, maxSide, w, h);
    auto bmp = ZRBitmap::create(w, h, 3, 8);
    if (!bmp)
        return nullptr;
    SwsContext* sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), w, h,
        AV_PIX_FMT_RGB24, SWS_AREA, nullptr, nullptr, nullptr);
    if (!sws)
        return nullptr;
    uint8_t* dst[4] = {bmp->bitmapData(), nullptr, nullptr, nullptr};
    int dstStride[4] = {int(bmp->bytesPerRow()), 0, 0, 0};
    const int rows = sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    sws_freeContext(sws);
    return rows > 0 ? bmp : nullptr;
}
