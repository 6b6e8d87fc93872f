/*
 * Installs a signed package from a read-only disk image. The procedure opens the package and its
 * .sig file through a strict path check, copies both from the open descriptors into a private
 * folder, has gpgv verify the copies and hands the same package copy to dpkg. That order matters:
 * the bytes installed must be the bytes verified. Settings and configuration reading are separate
 * steps that come before. Refusals and failures end the procedure with their own statuses, and
 * standard exceptions are turned into one as well.
 */
#include "helpers/installer/ElevonInstaller.h"

#include "helpers/installer/ElevonCommands.h"

#include "platform/FileBeneath.h"
#include "platform/Folders.h"
#include "platform/MountTable.h"
#include "platform/PropertyList.h"
#include "platform/Task.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/openat2.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <syslog.h>
#include <thread>
#include <unistd.h>

namespace {

// The children have no input, so the noninteractive frontend keeps package scripts from waiting
// for an answer. The C locale keeps messages untranslated, which the search for "restarting" in
// the output depends on.
const std::map<std::string, std::string> kChildEnvironment = {
    {"PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"},
    {"LC_ALL", "C.UTF-8"},
    {"DEBIAN_FRONTEND", "noninteractive"},
};

struct RunOutput {
    int status = -1;
    // False when the program ended in another way than by its own exit; callers test it together
    // with status.
    bool exited = false;
    std::string standardOutput;
    std::string standardError;
};

// Runs a program with a fixed environment and no input; both outputs are read while it runs.
pf::Result<RunOutput> runProgram(const std::string& path, const std::vector<std::string>& arguments,
                                 const std::map<std::string, std::string>& environment)
{
    pf::Task task;
    task.setLaunchPath(path);
    task.setArguments(arguments);
    task.setEnvironment(environment);
    task.setStandardInput(pf::Task::Stream::Null);
    auto out = pf::Pipe::pipe(), err = pf::Pipe::pipe();
    if (!out || !err)
        return pf::Error::fromErrno("pipe");
    task.setStandardOutput(out);
    task.setStandardError(err);
    if (pf::Status s = task.launch(); !s)
        return s.error();
    pf::Result<pf::Data> errData = pf::Data{};
    // Both pipes must be drained at the same time. Read one after the other, a child that fills
    // the second would block in write while the helper waits for the end of the first.
    std::thread errReader([&] { errData = err->readDataToEndOfFile(); });
    auto outData = out->readDataToEndOfFile();
    // errData may be used only after the join. Waiting for the exit comes last, since a child
    // stuck on a full pipe would never exit.
    errReader.join();
    task.waitUntilExit();
    RunOutput o;
    o.exited = task.terminationReason() == pf::Task::TerminationReason::Exit;
    o.status = task.terminationStatus();
    // A failed read leaves that output empty; the exit status still decides the result.
    if (outData)
        o.standardOutput.assign(outData->begin(), outData->end());
    if (errData)
        o.standardError.assign(errData->begin(), errData->end());
    return o;
}

// Compares whole components: "/a/../b" is caught, "/a/..b" is not.
bool hasDotComponent(const std::string& path)
{
    std::istringstream in(path);
    std::string part;
    while (std::getline(in, part, '/'))
        if (part == "." || part == "..")
            return true;
    return false;
}

struct MountEntry {
    std::string mountPoint;
    std::string options;
    std::string source;
};

std::optional<MountEntry> mountWithId(std::uint64_t id)
{
    for (const auto& m : pf::mounts::readMountTable())
        if (m.id == id)
            return MountEntry{m.mountPoint, m.options, m.source};
    return std::nullopt;
}

// Whether the block device major:minor is a loop device or a partition of one, by
// the kernel's own record of it (what a mount calls its source is only a name).
bool isLoopDevice(unsigned major, unsigned minor)
{
    constexpr unsigned kLoopMajor = 7;
    // A partition of a loop device can have another major number, so sysfs is asked next. There a
    // loop device's directory has a "loop" entry, and a partition's directory lies inside that of
    // its whole device.
    if (major == kLoopMajor)
        return true;
    std::error_code ec;
    const std::filesystem::path dev = std::filesystem::canonical(
        "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor), ec);
    // A device that cannot be resolved counts as no loop device, which makes the caller refuse the
    // file.
    if (ec)
        return false;
    if (std::filesystem::exists(dev / "loop", ec))
        return true;
    return std::filesystem::exists(dev / "partition", ec) && std::filesystem::exists(dev.parent_path() / "loop", ec);
}

// Compares whole options: "ro" is found in "ro,nosuid" but not in "errors=remount-ro".
bool optionListHas(const std::string& options, const std::string& option)
{
    std::istringstream in(options);
    std::string o;
    while (std::getline(in, o, ','))
        if (o == option)
            return true;
    return false;
}

// Copies an open file into a new file of the private folder.
pf::Status copyInto(int from, const std::string& to)
{
    // O_EXCL makes the call fail if anything, even a link, already has this name.
    pf::OwnedDescriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (out.get() < 0)
        return pf::Error::fromErrno("create " + to);
    char buf[65536];
    off_t offset = 0;
    for (;;) {
        // Reading by offset starts at the first byte whatever the descriptor's own position is,
        // and leaves that position alone.
        ssize_t n = ::pread(from, buf, sizeof buf, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return pf::Error::fromErrno("read");
        if (n == 0)
            break;
        offset += n;
        // write may take less than it was given: if 40000 of 65536 bytes go out, the next round
        // sends the other 25536.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out.get(), buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return pf::Error::fromErrno("write " + to);
            done += w;
        }
    }
    // Brings write errors that the kernel reports late to light before the copy is used.
    if (::fsync(out.get()) != 0)
        return pf::Error::fromErrno("sync " + to);
    return {};
}

// Removes the folder and its files when the procedure ends, by refusal or exception too. The names
// must match those the procedure copies to, because rmdir removes only an empty folder. An empty
// path means that none was created.
struct PrivateFolder {
    std::string path;
    ~PrivateFolder()
    {
        if (path.empty())
            return;
        for (const char* name : {"/package.deb", "/package.deb.sig"})
            ::unlink((path + name).c_str());
        ::rmdir(path.c_str());
    }
};

} // namespace

ElevonInstallerSettings ElevonInstallerSettings::fromConfiguration(const pf::Dictionary& c)
{
    ElevonInstallerSettings s;
    // A key that is missing or not a string leaves the setting as it was constructed.
    auto str = [&](const char* key, std::string& into) {
        auto it = c.find(key);
        if (it != c.end() && it->second.isString())
            into = it->second.stringValue();
    };
    str("Keyring", s.keyring);
    str("GpgvPath", s.gpgvPath);
    str("DpkgPath", s.dpkgPath);
    str("RebootRequiredPath", s.rebootRequiredPath);
    auto args = c.find("DpkgArguments");
    if (args != c.end() && args->second.isArray())
        for (const auto& v : args->second.arrayValue())
            if (v.isString())
                s.dpkgArguments.push_back(v.stringValue());
    return s;
}

pf::Result<pf::Dictionary> ElevonReadHelperConfiguration(const std::string& path)
{
    // O_NOFOLLOW refuses a link as the last component, and O_NONBLOCK keeps the open from hanging
    // on a FIFO before its type is tested.
    pf::OwnedDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0) {
        // A missing file is no error and gives an empty dictionary; any other failure is reported.
        if (errno == ENOENT)
            return pf::Dictionary{};
        return pf::Error::fromErrno("configuration " + path);
    }
    struct stat st{};
    // Tests the open descriptor, so the file judged is the file read. 022 covers writing by group
    // and others: 0644 passes, 0664 does not.
    if (::fstat(fd.get(), &st) != 0)
        return pf::Error::fromErrno("configuration " + path);
    if (!S_ISREG(st.st_mode) || st.st_uid != 0 || (st.st_mode & 022) != 0)
        return pf::Error{EPERM, "configuration " + path + ": must be a regular file of root that only root can write"};
    std::string bytes;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return pf::Error::fromErrno("configuration " + path);
        if (n == 0)
            break;
        bytes.append(buf, static_cast<size_t>(n));
        // Tested after each chunk, so a huge file is given up soon after 1 MiB instead of being
        // read whole.
        if (bytes.size() > (1u << 20))
            return pf::Error{EFBIG, "configuration " + path + ": too large"};
    }
    auto value = pf::PropertyList::read(bytes);
    if (!value)
        return pf::Error{EINVAL, "configuration " + path + ": " + value.errorMessage()};
    if (!value->isDictionary())
        return pf::Error{EINVAL, "configuration " + path + ": the root is not a dictionary"};
    return value->dictionaryValue();
}

// The line must begin with "installer:" and also contain "restarting". "installer: restarting now"
// counts; the two words on different lines do not.
bool ElevonInstallerOutputAnnouncesRestart(std::string_view output)
{
    std::size_t start = 0;
    while (start <= output.size()) {
        std::size_t end = output.find('\n', start);
        // A last line without a newline ends at the end of the text; start then becomes size + 1
        // and the loop stops.
        if (end == std::string_view::npos)
            end = output.size();
        const std::string_view line = output.substr(start, end - start);
        if (line.rfind("installer:", 0) == 0 && line.find("restarting") != std::string_view::npos)
            return true;
        start = end + 1;
    }
    return false;
}

pf::Result<int> ElevonOpenFileOnDiskImage(const std::string& path)
{
    // The comparison with the mount point at the end works on the text of the path, which means
    // something only without "." and ".." components.
    if (path.empty() || path[0] != '/' || hasDotComponent(path))
        return pf::Error{EINVAL, path + ": not a plain absolute path"};
    // openat2 refuses symbolic links in every component, where O_NOFOLLOW looks at the last one
    // only. O_NONBLOCK keeps a FIFO from blocking the open before the file type is tested.
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const int fd = static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
    if (fd < 0)
        return pf::Error::fromErrno("open " + path);
    pf::OwnedDescriptor guard(fd);
    struct statx sx{};
    // Type, device and mount are asked of the descriptor, so they describe the file that was
    // opened even if the path changes meanwhile.
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_MNT_ID | STATX_BASIC_STATS, &sx) != 0)
        return pf::Error::fromErrno("stat " + path);
    if (!S_ISREG(sx.stx_mode))
        return pf::Error{EINVAL, path + ": not a regular file"};
    // The mask tells whether the kernel filled in the mount id; without it the volume stays
    // unknown and the file is refused.
    auto mount = (sx.stx_mask & STATX_MNT_ID) ? mountWithId(sx.stx_mnt_id) : std::nullopt;
    if (!mount)
        return pf::Error{EINVAL, path + ": its volume is unknown"};
    if (!isLoopDevice(sx.stx_dev_major, sx.stx_dev_minor) || !optionListHas(mount->options, "ro"))
        return pf::Error{EPERM, path + ": not on a read-only disk image"};
    // The slash keeps a mount at "/mnt/img" from matching "/mnt/img2/a.deb"; the root already ends
    // in one.
    const std::string prefix = mount->mountPoint == "/" ? "/" : mount->mountPoint + "/";
    if (path.rfind(prefix, 0) != 0)
        return pf::Error{EPERM, path + ": outside its disk image"};
    // Ownership passes to the caller; on the earlier returns guard closes the file.
    return guard.release();
}

std::int32_t ElevonInstallerProcedure(const ElevonInstallerSettings& settings, const pf::Dictionary& request,
                                      pf::Dictionary& response)
{
    try {
        auto pkg = request.find(kElevonPkgPathKey);
        if (pkg == request.end() || !pkg->second.isString())
            return kElevonNoPackagePath;
        const std::string path = pkg->second.stringValue();

        auto package = ElevonOpenFileOnDiskImage(path);
        if (!package) {
            syslog(LOG_WARNING, "package refused: %s", package.errorMessage().c_str());
            return kElevonPackageRefused;
        }
        pf::OwnedDescriptor packageFd(*package);
        auto signature = ElevonOpenFileOnDiskImage(path + ".sig");
        if (!signature) {
            syslog(LOG_WARNING, "package refused: no signature: %s", signature.errorMessage().c_str());
            return kElevonPackageRefused;
        }
        pf::OwnedDescriptor signatureFd(*signature);
        // Without a readable keyring no signature could be verified, so nothing is installed.
        if (settings.keyring.empty() || ::access(settings.keyring.c_str(), R_OK) != 0) {
            syslog(LOG_ERR, "package refused: no keyring is configured");
            return kElevonPackageRefused;
        }

        PrivateFolder folder;
        std::string templ = pf::folderPath(pf::FolderKind::Temporary) + "/com.tevarne.Elevon2.helper-XXXXXX";
        // mkdtemp replaces the X's in place and creates the folder with mode 0700. folder.path is
        // set only afterwards, so a failure here leaves the destructor nothing to remove.
        if (!::mkdtemp(templ.data()))
            throw std::runtime_error("mkdtemp");
        folder.path = templ;
        const std::string packageCopy = folder.path + "/package.deb";
        const std::string signatureCopy = folder.path + "/package.deb.sig";
        // From here on only the copies are used, so a change to the image or its removal cannot
        // come between verifying and installing.
        if (!copyInto(packageFd.get(), packageCopy) || !copyInto(signatureFd.get(), signatureCopy))
            throw std::runtime_error("copy");

        auto env = kChildEnvironment;
        // Gives gpgv the new private folder as its home directory.
        env["GNUPGHOME"] = folder.path;
        // gpgv expects the detached signature first and the signed data after it.
        auto verified = runProgram(settings.gpgvPath, {"--keyring", settings.keyring, signatureCopy, packageCopy}, env);
        if (!verified)
            throw std::runtime_error(verified.errorMessage());
        if (!verified->exited || verified->status != 0) {
            syslog(LOG_WARNING, "package refused: its signature does not verify");
            return kElevonPackageRefused;
        }

        // Configured arguments come first and the package file last. The two force options settle
        // configuration file conflicts without a question: the default action where there is one,
        // else the old file stays.
        std::vector<std::string> args = settings.dpkgArguments;
        for (const char* a : {"--force-confdef", "--force-confold", "--install"})
            args.push_back(a);
        args.push_back(packageCopy);
        auto installed = runProgram(settings.dpkgPath, args, kChildEnvironment);
        if (!installed)
            throw std::runtime_error(installed.errorMessage());

        struct stat st{};
        // Worked out before the exit status is looked at, so the response carries the flag for a
        // failed installation too. Either sign is enough: a line of the output or the presence of
        // the marker file.
        const bool restart = ElevonInstallerOutputAnnouncesRestart(installed->standardOutput) ||
                             ::stat(settings.rebootRequiredPath.c_str(), &st) == 0;
        response[kElevonRestartingKey] = pf::Value(restart);
        if (!installed->exited || installed->status != 0) {
            const std::string& err = installed->standardError;
            // Keeps the end of the text: of 5000 bytes, those from offset 3000 on are logged.
            const std::string tail = err.size() > 2000 ? err.substr(err.size() - 2000) : err;
            syslog(LOG_ERR, "the installer failed (%d): %s", installed->status, tail.c_str());
            return kElevonInstallerFailed;
        }
        return kElevonInstalled;
    } catch (const std::exception& e) {
        syslog(LOG_ERR, "installer: %s", e.what());
        return kElevonInstallerException;
    }
}
