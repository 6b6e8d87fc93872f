// Time-lapse movies on FFmpeg: H.264 in MP4, written beside the destination and
// linked into place when complete.
#include "sdk/imaging/movie/ZRMovieFFmpeg.h"

#include "platform/FileContents.h"
#include "platform/FileManager.h"
#include "sdk/imaging/ZRMakeThumbnail.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The result of av_strerror can be ignored: for a code it does not know it still writes a generic
// text.
std::string avError(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// On Linux -28 gives err 28 (ENOSPC). FFmpeg's own tag codes lie far beyond 4096 and become EIO,
// and so would a code of 0.
pf::Error failure(const std::string& what, int code)
{
    // FFmpeg's errors are negative errno values where there is one.
    const int err = code < 0 && -code < 4096 ? -code : EIO;
    return pf::Error{err, what + ": " + avError(code)};
}

// Owns every FFmpeg object of one movie, so any early return frees what was made so far; the free
// functions accept members that are still null.
struct Output {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    bool opened = false;
    ~Output()
    {
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format) {
            // avformat_free_context does not close pb, so the file is closed first, and only if
            // avio_open succeeded.
            if (opened)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

// Sends one frame (or the end, with nullptr) and writes every packet the encoder gives back.
int encode(Output& o, AVStream* stream, AVFrame* frame)
{
    int r = avcodec_send_frame(o.codec, frame);
    if (r < 0)
        return r;
    // One frame may yield no packet or several. EAGAIN means the encoder wants another frame, EOF
    // that it is drained after nullptr; both count as success.
    for (;;) {
        r = avcodec_receive_packet(o.codec, o.packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return 0;
        if (r < 0)
            return r;
        // The muxer may choose its own time base in avformat_write_header. With 1/25 in the codec
        // and 1/12800 in the stream, pts 3 becomes 1536.
        av_packet_rescale_ts(o.packet, o.codec->time_base, stream->time_base);
        o.packet->stream_index = stream->index;
        // This call takes over the packet's data and leaves the packet blank, so the same one
        // serves the next round.
        r = av_interleaved_write_frame(o.format, o.packet);
        if (r < 0)
            return r;
    }
}

// The picture fitted into width x height on black, as packed RGB.
bool letterbox(const ZRBitmapRef& picture, int width, int height, std::vector<uint8_t>& rgb)
{
    // Zeroing the whole buffer gives the black bars and also wipes the previous picture, as the
    // caller reuses rgb.
    rgb.assign(std::size_t(width) * height * 3, 0);
    if (!picture || picture->bitsPerSample() != 8 || picture->samplesPerPixel() < 3)
        return false;
    // The smaller ratio makes both sides fit: 4000x3000 into 1920x1080 gives 0.36, so 1440x1080
    // with x0 = 240 and y0 = 0.
    const double scale = std::min(double(width) / picture->width(), double(height) / picture->height());
    // At least one pixel is kept: a 5000x1 picture scaled by 0.384 would otherwise round to a
    // height of 0, which swscale cannot take.
    const int w = std::max(1, std::min(width, int(picture->width() * scale + 0.5)));
    const int h = std::max(1, std::min(height, int(picture->height() * scale + 0.5)));
    const int x0 = (width - w) / 2, y0 = (height - h) / 2;
    const int spp = picture->samplesPerPixel();
    const AVPixelFormat src = spp == 4 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
    SwsContext* s = sws_getContext(picture->width(), picture->height(), src, w, h, AV_PIX_FMT_RGB24, SWS_BICUBIC,
                                   nullptr, nullptr, nullptr);
    if (!s)
        return false;
    const uint8_t* srcData[1] = {picture->bitmapData()};
    const int srcStride[1] = {int(picture->bytesPerRow())};
    // Scaling writes straight into the middle of the frame: dst starts at the picture's top left
    // corner, while the stride stays that of the full width.
    uint8_t* dst[1] = {rgb.data() + (std::size_t(y0) * width + x0) * 3};
    const int dstStride[1] = {width * 3};
    sws_scale(s, srcData, srcStride, 0, picture->height(), dst, dstStride);
    sws_freeContext(s);
    return true;
}

// A new file beside the destination, made with O_EXCL so no other file is ever reused.
pf::Result<std::string> makeTemporaryBeside(const std::string& destination)
{
    // The same folder means the same file system, which link() needs at the end.
    const std::string folder = pf::FileManager::stringByDeletingLastPathComponent(destination);
    std::string name = (folder.empty() ? std::string(".") : folder) + "/.timelapse-XXXXXX.mp4";
    // The 4 is the length of ".mp4"; mkstemps replaces the X's before it inside name itself.
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0)
        return pf::Error::fromErrno("create a file in " + folder);
    // mkstemps makes it 0600; the movie is an ordinary file of the user's.
    (void)::fchmod(fd, 0666 & ~pf::currentUmask());
    ::close(fd);
    return name;
}

} // namespace

// Each picture goes from thumbnail to letterboxed RGB to YUV to encoder to temporary file. The
// destination name appears in the last step, so a failure or a cancel before it leaves nothing
// there.
pf::Status ZRMovieFFmpeg::writeTimeLapseMovie(const std::vector<std::string>& pictures, const std::string& destination,
                                              const TevTimeLapseMovieSettings& settings, const Progress& progress,
                                              const std::atomic<bool>* cancel)
{
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264)
        h264 = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!h264)
        return pf::Error{ENOSYS, "no H.264 encoder is available"};

    auto temp = makeTemporaryBeside(destination);
    if (!temp)
        return temp.error();
    // Runs on success too: after link() the file has two names and this drops the temporary one.
    // Declared before Output, it is destroyed after it, so the file is closed before it is
    // unlinked.
    struct Remove {
        std::string path;
        ~Remove()
        {
            if (!path.empty())
                ::unlink(path.c_str());
        }
    } removeTemp{*temp};

    Output o;
    int r = avformat_alloc_output_context2(&o.format, nullptr, "mp4", temp->c_str());
    if (r < 0 || !o.format)
        return failure("mp4 output", r);
    AVStream* stream = avformat_new_stream(o.format, nullptr);
    o.codec = avcodec_alloc_context3(h264);
    o.frame = av_frame_alloc();
    o.packet = av_packet_alloc();
    if (!stream || !o.codec || !o.frame || !o.packet)
        return pf::Error{ENOMEM, "movie encoder: out of memory"};
    o.codec->width = settings.width;
    o.codec->height = settings.height;
    o.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick per picture, so pts is simply the picture's index: at 25 frames per second, picture
    // 50 shows at 2 s.
    o.codec->time_base = AVRational{1, settings.framesPerSecond};
    o.codec->framerate = AVRational{settings.framesPerSecond, 1};
    // A key frame at least once a second keeps seeking quick.
    o.codec->gop_size = settings.framesPerSecond;
    // MP4 keeps the H.264 parameter sets in its header rather than in the stream; the flag has to
    // be set before avcodec_open2.
    if (o.format->oformat->flags & AVFMT_GLOBALHEADER)
        o.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Private options of the encoder. The results are not checked, so an encoder without them runs
    // on its own defaults.
    av_opt_set(o.codec->priv_data, "preset", "medium", 0);
    av_opt_set_int(o.codec->priv_data, "crf", std::clamp(settings.quality, 0, 51), 0);
    if ((r = avcodec_open2(o.codec, h264, nullptr)) < 0)
        return failure("H.264 encoder", r);
    // Copied after opening, because the encoder fills in its extradata there.
    if ((r = avcodec_parameters_from_context(stream->codecpar, o.codec)) < 0)
        return failure("movie stream", r);
    stream->time_base = o.codec->time_base;
    stream->avg_frame_rate = o.codec->framerate;
    if ((r = avio_open(&o.format->pb, temp->c_str(), AVIO_FLAG_WRITE)) < 0)
        return failure("open " + *temp, r);
    o.opened = true;
    if ((r = avformat_write_header(o.format, nullptr)) < 0)
        return failure("write " + *temp, r);

    o.frame->format = AV_PIX_FMT_YUV420P;
    o.frame->width = settings.width;
    o.frame->height = settings.height;
    if ((r = av_frame_get_buffer(o.frame, 0)) < 0)
        return failure("movie frame", r);
    o.scaler = sws_getContext(settings.width, settings.height, AV_PIX_FMT_RGB24, settings.width, settings.height,
                              AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!o.scaler)
        return pf::Error{ENOMEM, "movie colour conversion"};

    std::vector<uint8_t> rgb;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        // Asked once per picture; a null cancel means the movie cannot be stopped.
        if (cancel && cancel->load())
            return pf::Error{ECANCELED, "the movie was cancelled"};
        auto picture = ZRMakeThumbnail::makeRotateThumbnailBitmapRepFromImagePath_thumbSize_checkFileContents(
            pictures[i], pf::Size{double(settings.width), double(settings.height)}, true);
        if (!letterbox(picture, settings.width, settings.height, rgb))
            return pf::Error{EINVAL, pictures[i] + ": the picture cannot be read"};
        // The encoder may still hold the last frame's buffer; this gives the frame a new one if
        // so, and the conversion below must come after it.
        if ((r = av_frame_make_writable(o.frame)) < 0)
            return failure("movie frame", r);
        const uint8_t* src[1] = {rgb.data()};
        const int srcStride[1] = {settings.width * 3};
        sws_scale(o.scaler, src, srcStride, 0, settings.height, o.frame->data, o.frame->linesize);
        o.frame->pts = static_cast<int64_t>(i);
        if ((r = encode(o, stream, o.frame)) < 0)
            return failure("write " + *temp, r);
        if (progress)
            progress(i + 1, pictures.size());
    }
    // The encoder holds frames back for reordering, so it is drained before the trailer, which
    // writes the index that players need.
    if ((r = encode(o, stream, nullptr)) < 0)
        return failure("write " + *temp, r);
    if ((r = av_write_trailer(o.format)) < 0)
        return failure("write " + *temp, r);
    // Flushed to the disk before the name is taken, so a crash leaves the old state or the whole movie.
    if (o.format->pb) {
        // Hands FFmpeg's buffered bytes to the kernel first; fsync works on the file, so a second
        // descriptor covers them.
        avio_flush(o.format->pb);
        const int fd = ::open(temp->c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            const bool synced = ::fsync(fd) == 0;
            ::close(fd);
            if (!synced)
                return pf::Error::fromErrno("write " + *temp);
        }
    }
    // Also sets pb to null; with opened cleared, the destructor does not close it again.
    avio_closep(&o.format->pb);
    o.opened = false;
    // link() refuses an existing name, so a file that appeared meanwhile is never replaced.
    if (::link(temp->c_str(), destination.c_str()) != 0)
        return pf::Error::fromErrno("save " + destination);
    return {};
}
