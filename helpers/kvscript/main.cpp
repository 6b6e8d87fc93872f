// KVScript: the mail helper. The e-mail function starts it with the files it wrote:
//   KVScript.app/KVScript -- <file> ...
// All files lie in one folder; each is opened beneath it as a regular file (no link
// is followed) and handed to the desktop's mail composer (the Email portal, else the
// mail command). Settings of the application's defaults: "KVScriptMailCommand" (the
// command and its first arguments, default xdg-email), "KVScriptPortalAnswerTime"
// (seconds to wait for the portal's answer, default 120).
//
// Exit codes: 0 the composer opened, 1 the user cancelled, 2 no composer could be
// reached, 3 refused: no files, files in different folders, or a file that is not a
// regular file beneath its folder.
#include "platform/Path.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> files;
    bool afterDashes = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (!afterDashes && a == "--")
            afterDashes = true;
        else if (afterDashes)
            files.push_back(a);
    }
    if (files.empty()) {
        std::fprintf(stderr, "KVScript: no files (KVScript -- <file> ...)\n");
        return 3;
    }
    const std::string folder = pf::path::parent(files.front());
    std::vector<std::string> names;
    for (const std::string& f : files) {
        if (f.empty() || f.front() != '/' || pf::path::parent(f) != folder) {
            std::fprintf(stderr, "KVScript: %s is not an absolute path in %s\n", f.c_str(), folder.c_str());
            return 3;
        }
        names.push_back(pf::path::lastComponent(f));
    }

    pf::RunLoop::ensureApplication();
    auto& defaults = pf::UserDefaults::standardUserDefaults();
    auto& ws = pf::Workspace::sharedWorkspace();
    if (auto command = defaults.objectForKey("KVScriptMailCommand"); command.isArray()) {
        std::vector<std::string> argv2;
        for (const pf::Value& v : command.arrayValue())
            if (v.isString())
                argv2.push_back(v.stringValue());
        ws.setEmailCommand(argv2);
    }
    if (auto seconds = defaults.objectForKey("KVScriptPortalAnswerTime"); seconds.isNumber() && seconds.realValue() > 0)
        ws.setPortalAnswerTime(std::chrono::milliseconds(static_cast<long long>(seconds.realValue() * 1000)));

    auto r = ws.composeEmail_attachments(folder, names);
    if (!r) {
        std::fprintf(stderr, "KVScript: %s\n", r.errorMessage().c_str());
        return 3;
    }
    switch (*r) {
    case pf::EmailHandOver::ComposerOpened:
        return 0;
    case pf::EmailHandOver::Cancelled:
        return 1;
    case pf::EmailHandOver::NoComposer:
        break;
    }
    std::fprintf(stderr, "KVScript: no mail composer could be reached\n");
    return 2;
}
