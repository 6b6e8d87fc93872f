// A real catalogue on disk for the mover's tests, and a look at its tree.
#pragma once

#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDatabase.h"

#include "platform/Task.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace dbvoytest {

namespace fs = std::filesystem;

inline std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// A catalogue with `records` file records, thumbnails of `thumbBytes` each, an edited
// copy and a folder record, plus a file of the folder that is not the catalogue's.
inline bool makeCatalogue(const fs::path& folder, int records = 3, std::size_t thumbBytes = 5000)
{
    if (!TevDatabase::initializeLibrary(folder.string()))
        return false;
    TevDB4Ref<ITevDB4FileDBMgr> files;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put()) != kTevDB4_OK)
        return false;
    for (int i = 0; i < records; ++i) {
        TevDB4Ref<ITevDB4FileDBRecord> record;
        if (TevDB4_CreateInstance(IID_ITevDB4FileDBRecord, record.put()) != kTevDB4_OK)
            return false;
        const std::string path = "/pictures/p" + std::to_string(i) + ".jpg";
        record->SetFilePath(path);
        record->SetFileName("p" + std::to_string(i) + ".jpg");
        std::uint64_t id = 0;
        if (files->InsertFileRecord(record.get(), &id) != kTevDB4_OK)
            return false;
        std::string thumb(thumbBytes, char('a' + i));
        writeFile(folder / ("LargeThumbnails" + path + ".jpg"), thumb);
    }
    if (files->Commit(kTevDB4CommitAll) != kTevDB4_OK)
        return false;
    files = TevDB4Ref<ITevDB4FileDBMgr>();
    TevDatabase::releaseLibrary();
    writeFile(folder / "Photos" / "edit-1.jpg", std::string(777, 'e'));
    writeFile(folder / "FolderDB" / "pictures" / "FolderData.plist", "<plist/>");
    writeFile(folder / "shortcut.plist", "not the catalogue's");
    return true;
}

// Every file below the catalogue's entries of a folder, by relative path, with its bytes.
inline std::map<std::string, std::string> catalogueTree(const fs::path& folder)
{
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (const char* name : {"TevDB4.sqlite", "TevDB4.sqlite-wal", "LargeThumbnails", "Photos", "FolderDB"}) {
        const fs::path p = folder / name;
        if (fs::is_regular_file(p, ec))
            out[name] = readAll(p);
        else if (fs::is_directory(p, ec))
            for (auto it = fs::recursive_directory_iterator(p, ec); it != fs::recursive_directory_iterator(); ++it)
                out[it->path().lexically_relative(folder).string() + (it->is_directory() ? "/" : "")] =
                    it->is_directory() ? "" : readAll(it->path());
    }
    return out;
}

// The number of file records of the catalogue in a folder; -1 when it does not open.
inline long recordCount(const fs::path& folder)
{
    if (!TevDatabase::initializeLibrary(folder.string()))
        return -1;
    long n = 0;
    {
        TevDB4Ref<ITevDB4FileDBMgr> files;
        if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put()) == kTevDB4_OK)
            for (int i = 0; i < 100; ++i) {
                std::uint64_t id = 0;
                if (files->GetFileRecordByPath("/pictures/p" + std::to_string(i) + ".jpg", nullptr, &id) == kTevDB4_OK)
                    ++n;
            }
    }
    TevDatabase::releaseLibrary();
    return n;
}

// Waits until a process that is not ours has ended (a zombie counts as ended).
inline bool waitGone(pid_t pid, int seconds)
{
    for (int i = 0; i < seconds * 20; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            return true;
        const auto close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// A session bus of this test's own (the mover's name is one per bus), set in the
// environment before anything of this process uses a bus; children inherit it.
class PrivateBus {
public:
    PrivateBus()
    {
        daemon_.setLaunchPath("/usr/bin/dbus-daemon");
        daemon_.setArguments({"--session", "--nofork", "--print-address=1"});
        auto out = pf::Pipe::pipe();
        daemon_.setStandardOutput(out);
        daemon_.setStandardError(pf::Task::Stream::Null);
        if (!daemon_.launch())
            return;
        out->closeWriting();
        std::string address;
        while (address.find('\n') == std::string::npos) {
            auto got = out->readAvailableData(10000);
            if (!got || got->empty())
                break;
            address.append(got->begin(), got->end());
        }
        if (const auto nl = address.find('\n'); nl != std::string::npos) {
            address.resize(nl);
            ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
            ok_ = true;
        }
    }
    ~PrivateBus() { daemon_.terminate(1.0); }
    bool ok() const { return ok_; }

private:
    pf::Task daemon_;
    bool ok_ = false;
};

} // namespace dbvoytest
