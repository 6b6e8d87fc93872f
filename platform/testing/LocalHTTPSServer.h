// LocalHTTPSServer: a real HTTPS server on 127.0.0.1 in a process of its own (Python's
// http.server over ssl), for code that waits synchronously on its requests. It serves
// the files of a folder and records every requested path. A silent server accepts
// connections and never answers. TestCertificateAuthority makes a CA and a server
// certificate for 127.0.0.1 with openssl.
#pragma once

#include "platform/Task.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace pf::testing {

struct TestCertificateAuthority {
    std::string caFile, certFile, keyFile;

    // Made in folder under names starting with name; empty files names when openssl failed.
    static TestCertificateAuthority make(const std::string& folder, const std::string& name)
    {
        TestCertificateAuthority ca;
        const std::string base = folder + "/" + name;
        const std::string conf = base + "-ext.cnf";
        std::ofstream(conf) << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n";
        auto run = [](std::vector<std::string> args) {
            pf::Task t;
            t.setLaunchPath("/usr/bin/openssl");
            t.setArguments(std::move(args));
            t.setStandardOutput(pf::Task::Stream::Null);
            t.setStandardError(pf::Task::Stream::Null);
            if (!t.launch())
                return false;
            t.waitUntilExit();
            return t.terminationStatus() == 0;
        };
        const bool ok =
            run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
                 "-subj", "/CN=" + name + " test CA", "-keyout", base + "-ca.key", "-out", base + "-ca.pem"}) &&
            run({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj", "/CN=127.0.0.1",
                 "-keyout", base + "-server.key", "-out", base + "-server.csr"}) &&
            run({"x509", "-req", "-in", base + "-server.csr", "-CA", base + "-ca.pem", "-CAkey", base + "-ca.key",
                 "-CAcreateserial", "-days", "2", "-extfile", conf, "-out", base + "-server.pem"});
        if (ok)
            ca = {base + "-ca.pem", base + "-server.pem", base + "-server.key"};
        return ca;
    }
};

// Runs a Python server script of the tests (its output dropped) that writes the port it
// listens on into portFile; answers that port, 0 when the script did not start or told none
// within 5 s. The task ends the server when it is terminated.
inline int launchPythonServer(std::unique_ptr<pf::Task>& task, const std::string& script,
                              std::vector<std::string> arguments, const std::string& portFile)
{
    std::filesystem::remove(portFile);
    task = std::make_unique<pf::Task>();
    task->setLaunchPath("/usr/bin/python3");
    arguments.insert(arguments.begin(), script);
    task->setArguments(arguments);
    task->setStandardOutput(pf::Task::Stream::Null);
    task->setStandardError(pf::Task::Stream::Null);
    if (!task->launch())
        return 0;
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(portFile);
        int port = 0;
        if (in >> port)
            return port;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

class LocalHTTPSServer {
public:
    enum class Mode { Serve, Silent };

    LocalHTTPSServer(const std::string& root, const TestCertificateAuthority& ca, Mode mode = Mode::Serve)
        : log_(root + "/.requests.log")
    {
        const std::string script = root + "/.server.py";
        std::ofstream(script) << kScript;
        portFile_ = root + "/.port";
        port_ = launchPythonServer(task_, script,
                                   {root, ca.certFile, ca.keyFile, mode == Mode::Silent ? "silent" : "serve", portFile_, log_},
                                   portFile_);
    }
    ~LocalHTTPSServer()
    {
        if (task_ && task_->isRunning())
            task_->terminate(1.0);
    }
    LocalHTTPSServer(const LocalHTTPSServer&) = delete;
    LocalHTTPSServer& operator=(const LocalHTTPSServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
    // The paths requested so far, in order.
    std::vector<std::string> requests() const
    {
        std::vector<std::string> out;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }

private:
    static constexpr const char* kScript = R"PY(
import http.server, os, socket, ssl, sys, threading, time
root, cert, key, mode, port_file, log = sys.argv[1:7]
if mode == "silent":
    s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(8)
    open(port_file + ".tmp", "w").write(str(s.getsockname()[1])); os.rename(port_file + ".tmp", port_file)
    held = []
    while True:
        c, _ = s.accept(); held.append(c)
class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *a, **k): super().__init__(*a, directory=root, **k)
    def log_message(self, *a): pass
    def send_head(self):
        with open(log, "a") as f: f.write(self.path + "\n")
        return super().send_head()
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER); context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
open(port_file + ".tmp", "w").write(str(server.server_address[1])); os.rename(port_file + ".tmp", port_file)
server.serve_forever()
)PY";
    std::string log_, portFile_;
    int port_ = 0;
    std::unique_ptr<pf::Task> task_;
};

} // namespace pf::testing
