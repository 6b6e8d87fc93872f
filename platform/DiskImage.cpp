/*
 * Mounts a file-system image read-only and unmounts it again, by one of two routes chosen anew on
 * each call. With udisks2 there, calls on the system bus set up the loop device, mount it and
 * later undo both. Otherwise the image is probed for a known file system, bound to a loop device
 * and mounted directly, with the device held open until the mount exists. Nothing is remembered
 * between calls: ejecting finds the device again from the mount point.
 */
#include "platform/DiskImage.h"

#include "platform/FileBeneath.h"
#include "platform/FileManager.h"
#include "platform/Folders.h"
#include "platform/RunLoop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace pf {

namespace {

const QString kUDisks = QStringLiteral("org.freedesktop.UDisks2");

// Reads exactly n bytes or fails: a short read goes on where it stopped, and an early end of file
// is a failure, so probe never judges a partly filled buffer.
bool readAt(int fd, off_t offset, void* buf, size_t n)
{
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::pread(fd, static_cast<char*>(buf) + done, n - done, offset + static_cast<off_t>(done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

// The field need not end in a null byte, hence strnlen. Trailing padding goes, so "DATA" and
// twelve spaces give "DATA".
std::string trimLabel(const char* s, size_t n)
{
    std::string out(s, strnlen(s, n));
    while (!out.empty() && (out.back() == ' ' || out.back() == '\0'))
        out.pop_back();
    return out;
}

enum class FsKind { Unknown, Ext, Iso9660 };

// Tells the file system by its signature. The ext superblock is read at byte 1024, the ISO 9660
// descriptor at 16 * 2048 = 32768; an image too short for one read fails only that test. For
// Unknown the label stays untouched.
FsKind probe(int fd, std::string* label)
{
    unsigned char sb[1024];
    if (readAt(fd, 1024, sb, sizeof sb) && sb[56] == 0x53 && sb[57] == 0xEF) {
        if (label)
            *label = trimLabel(reinterpret_cast<const char*>(sb + 120), 16);
        return FsKind::Ext;
    }
    unsigned char pvd[2048];
    if (readAt(fd, 16 * 2048, pvd, sizeof pvd) && pvd[0] == 1 && std::memcmp(pvd + 1, "CD001", 5) == 0) {
        if (label)
            *label = trimLabel(reinterpret_cast<const char*>(pvd + 40), 32);
        return FsKind::Iso9660;
    }
    return FsKind::Unknown;
}

// A label as one safe path component.
std::string folderNameForLabel(const std::string& label)
{
    std::string name;
    for (char c : label)
        name += (c == '/' || c == '\0') ? '_' : c;
    // An empty name or "." would stand for the base folder itself and ".." for its parent. A label
    // such as "a/b" has already become "a_b".
    if (name.empty() || name == "." || name == "..")
        name = "disk";
    return name;
}

// Blocks until the answer or the timeout; the user may be asked to authorize the call meanwhile. A
// failure comes back as a message that is not a ReplyMessage, so callers must test the type.
QDBusMessage udisksCall(const QString& path, const QString& iface, const QString& method, const QVariantList& args,
                        int timeoutMs = 60000)
{
    QDBusMessage m = QDBusMessage::createMethodCall(kUDisks, path, iface, method);
    m.setArguments(args);
    m.setInteractiveAuthorizationAllowed(true);
    return QDBusConnection::systemBus().call(m, QDBus::Block, timeoutMs);
}

Result<AttachedVolume> attachWithUDisks(const std::string& imagePath)
{
    pf::OwnedDescriptor image(::open(imagePath.c_str(), O_RDONLY | O_CLOEXEC));
    if (image.get() < 0)
        return Error::fromErrno("open " + imagePath);
    QVariantMap options;
    options.insert(QStringLiteral("read-only"), true);
    QDBusMessage r = udisksCall(QStringLiteral("/org/freedesktop/UDisks2/Manager"),
                                QStringLiteral("org.freedesktop.UDisks2.Manager"), QStringLiteral("LoopSetup"),
                                {QVariant::fromValue(QDBusUnixFileDescriptor(image.get())), options});
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty())
        return Error{EIO, "attach " + imagePath + ": " + r.errorMessage().toStdString()};
    // The last part of the answered object path is the device name: ".../block_devices/loop3"
    // gives "/dev/loop3".
    const QString block = r.arguments().first().value<QDBusObjectPath>().path();
    const std::string device = "/dev/" + block.section('/', -1).toStdString();
    // The file-system interface appears once udisks2 has probed the new device.
    QVariantMap mountOptions;
    mountOptions.insert(QStringLiteral("options"), QStringLiteral("ro,nosuid,nodev"));
    // At most 50 tries with 100 ms between them, about 5 seconds plus the time of the calls. An
    // unknown method or interface means the probing may not be finished; another error is final.
    for (int attempt = 0; attempt < 50; ++attempt) {
        QDBusMessage m = udisksCall(block, QStringLiteral("org.freedesktop.UDisks2.Filesystem"),
                                    QStringLiteral("Mount"), {mountOptions});
        if (m.type() == QDBusMessage::ReplyMessage && !m.arguments().isEmpty())
            return AttachedVolume{m.arguments().first().toString().toStdString(), device};
        if (!m.errorName().contains(QLatin1String("UnknownMethod")) &&
            !m.errorName().contains(QLatin1String("UnknownInterface"))) {
            // Without this the loop device would stay bound to the image after the failed mount.
            udisksCall(block, QStringLiteral("org.freedesktop.UDisks2.Loop"), QStringLiteral("Delete"),
                       {QVariantMap()});
            return Error{EIO, "mount " + imagePath + ": " + m.errorMessage().toStdString()};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    udisksCall(block, QStringLiteral("org.freedesktop.UDisks2.Loop"), QStringLiteral("Delete"), {QVariantMap()});
    return Error{EIO, "mount " + imagePath + ": no file system found"};
}

struct Loop {
    std::string device;
    int fd = -1; // held until the mount: the device clears itself on its last close while unmounted
};

// A free loop device bound read-only to the image; it detaches itself once unmounted.
Result<Loop> setUpLoop(int imageFd)
{
    pf::OwnedDescriptor control(::open("/dev/loop-control", O_RDWR | O_CLOEXEC));
    if (control.get() < 0)
        return Error::fromErrno("open /dev/loop-control");
    // LOOP_CTL_GET_FREE names a free device but does not reserve it, so another process can bind
    // it first. LOOP_CONFIGURE then fails with EBUSY and the next round asks for a new number.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int n = ::ioctl(control.get(), LOOP_CTL_GET_FREE);
        if (n < 0)
            return Error::fromErrno("loop device");
        const std::string device = "/dev/loop" + std::to_string(n);
        pf::OwnedDescriptor loop(::open(device.c_str(), O_RDONLY | O_CLOEXEC));
        if (loop.get() < 0)
            return Error::fromErrno("open " + device);
        loop_config config{};
        config.fd = static_cast<__u32>(imageFd);
        config.info.lo_flags = LO_FLAGS_READ_ONLY | LO_FLAGS_AUTOCLEAR;
        if (::ioctl(loop.get(), LOOP_CONFIGURE, &config) == 0) {
            return Loop{device, loop.release()};
        }
        if (errno == EBUSY)
            continue; // taken by another process meanwhile
        return Error::fromErrno("set up " + device);
    }
    return Error{EBUSY, "no free loop device"};
}

Result<AttachedVolume> attachWithLoop(const std::string& imagePath)
{
    pf::OwnedDescriptor image(::open(imagePath.c_str(), O_RDONLY | O_CLOEXEC));
    if (image.get() < 0)
        return Error::fromErrno("open " + imagePath);
    struct stat st{};
    if (::fstat(image.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return Error{EINVAL, "attach " + imagePath + ": not a regular file"};
    std::string label;
    const FsKind kind = probe(image.get(), &label);
    if (kind == FsKind::Unknown)
        return Error{EINVAL, "attach " + imagePath + ": not a file-system image"};

    auto loop = setUpLoop(image.get());
    if (!loop)
        return loop.error();
    // Owns the descriptor from here on: each error return below closes it, and the unmounted
    // device then lets go of the image. After a successful mount, the mount itself keeps the
    // device in use.
    pf::OwnedDescriptor loopFd(loop->fd);
    const std::string* device = &loop->device;
    const std::string base = folderPath(FolderKind::Temporary) + "/pf-volumes-" + std::to_string(::getuid());
    ::mkdir(base.c_str(), 0700);
    struct stat bst{};
    // The result of mkdir is not looked at, since the folder may be left from an earlier attach;
    // this check decides. lstat does not follow links, so a symbolic link under this name is
    // refused too.
    if (::lstat(base.c_str(), &bst) != 0 || !S_ISDIR(bst.st_mode) || bst.st_uid != ::getuid())
        return Error{EACCES, "attach " + imagePath + ": " + base + " is not a folder of this user"};
    std::string mountPoint = base + "/" + folderNameForLabel(label);
    // mkdir fails on an existing folder, so each volume gets a new one. For the label DATA the
    // names tried are "DATA", "DATA 1", "DATA 2" and so on up to "DATA 100".
    for (int i = 1; ::mkdir(mountPoint.c_str(), 0700) != 0; ++i) {
        if (errno != EEXIST || i > 100)
            return Error::fromErrno("mkdir " + mountPoint);
        mountPoint = base + "/" + folderNameForLabel(label) + " " + std::to_string(i);
    }
    const char* type = kind == FsKind::Ext ? "ext4" : "iso9660";
    if (::mount(device->c_str(), mountPoint.c_str(), type, MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) !=
        0) {
        // Taken before rmdir, which could overwrite errno.
        const Error e = Error::fromErrno("mount " + *device + " on " + mountPoint);
        ::rmdir(mountPoint.c_str());
        return e;
    }
    return AttachedVolume{mountPoint, *device};
}

} // namespace

bool DiskImage::udisksAvailable()
{
    RunLoop::ensureApplication();
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    auto reply = bus.interface()->isServiceRegistered(kUDisks);
    if (reply.isValid() && reply.value())
        return true;
    // udisks2 is bus-activated: a registered activatable name counts as well.
    auto activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(kUDisks);
}

Result<std::string> DiskImage::volumeLabel(const std::string& path)
{
    pf::OwnedDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return Error::fromErrno("open " + path);
    std::string label;
    if (probe(fd.get(), &label) == FsKind::Unknown)
        return Error{EINVAL, path + ": not a file-system image"};
    return label;
}

// The route is settled before anything is attached: when udisks2 is there but fails, its error is
// returned and the loop route is not tried.
Result<AttachedVolume> DiskImage::attachReadOnly(const std::string& imagePath)
{
    if (udisksAvailable())
        return attachWithUDisks(imagePath);
    return attachWithLoop(imagePath);
}

Status DiskImage::ejectLoopVolumeAtPath(const std::string& mountPoint)
{
    auto vol = FileManager::defaultManager().volumeForPath(mountPoint);
    if (!vol)
        return vol.error();
    // A path deeper inside the volume is refused, so only naming the mount point itself ejects it.
    if (!FileManager::samePath(vol->mountPoint, mountPoint))
        return Error{EINVAL, "eject " + mountPoint + ": not the root of a volume"};
    if (vol->device.rfind("/dev/loop", 0) != 0)
        return Error{EINVAL, "eject " + mountPoint + ": not a disk image"};
    if (udisksAvailable()) {
        // Dropping the five characters of "/dev/" turns "/dev/loop3" into the object name "loop3".
        const QString block = QStringLiteral("/org/freedesktop/UDisks2/block_devices/") +
                              QString::fromStdString(vol->device.substr(5));
        QDBusMessage u = udisksCall(block, QStringLiteral("org.freedesktop.UDisks2.Filesystem"),
                                    QStringLiteral("Unmount"), {QVariantMap()});
        if (u.type() != QDBusMessage::ReplyMessage)
            return Error{EBUSY, "eject " + mountPoint + ": " + u.errorMessage().toStdString()};
        QDBusMessage d = udisksCall(block, QStringLiteral("org.freedesktop.UDisks2.Loop"), QStringLiteral("Delete"),
                                    {QVariantMap()});
        if (d.type() != QDBusMessage::ReplyMessage)
            return Error{EBUSY, "eject " + mountPoint + ": " + d.errorMessage().toStdString()};
        return {};
    }
    // Not a lazy unmount: while files on the volume are in use it fails with EBUSY and everything
    // stays as it was.
    if (::umount2(vol->mountPoint.c_str(), UMOUNT_NOFOLLOW) != 0)
        return Error::fromErrno("unmount " + vol->mountPoint);
    // The loop device was set up to clear itself; our own mount folder goes too.
    const std::string base = folderPath(FolderKind::Temporary) + "/pf-volumes-" + std::to_string(::getuid()) + "/";
    // The slash that ends base keeps user 100 from matching a folder of user 1000. A mount point
    // elsewhere is left in place, and rmdir removes only an empty folder.
    if (vol->mountPoint.rfind(base, 0) == 0)
        ::rmdir(vol->mountPoint.c_str());
    return {};
}

} // namespace pf
