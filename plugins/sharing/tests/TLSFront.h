// TLSFront: TLS on 127.0.0.1 in front of a plain local server, in a process of its own
// (Python's ssl): each connection's handshake uses the test certificate, then its bytes
// go both ways unchanged, so the server behind it records what the client sent.
#pragma once

#include "platform/Task.h"
#include "platform/testing/LocalHTTPSServer.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace sharingtest {

class TLSFront {
public:
    TLSFront(const std::string& folder, const pf::testing::TestCertificateAuthority& ca, int targetPort)
    {
        const std::string script = folder + "/tls-front.py";
        std::ofstream(script) << kScript;
        const std::string portFile = folder + "/tls-front.port";
        port_ = pf::testing::launchPythonServer(task_, script,
                                                {ca.certFile, ca.keyFile, std::to_string(targetPort), portFile}, portFile);
    }
    ~TLSFront()
    {
        if (task_ && task_->isRunning())
            task_->terminate(1.0);
    }
    TLSFront(const TLSFront&) = delete;
    TLSFront& operator=(const TLSFront&) = delete;

    int port() const { return port_; }
    std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

private:
    // One thread a connection moves the bytes both ways: an SSL connection is never
    // read and written from two threads at once.
    static constexpr const char* kScript = R"PY(
import os, select, socket, ssl, sys, threading
cert, key, target, port_file = sys.argv[1:5]
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER); context.load_cert_chain(cert, key)
listener = socket.socket(); listener.bind(("127.0.0.1", 0)); listener.listen(32)
open(port_file + ".tmp", "w").write(str(listener.getsockname()[1])); os.rename(port_file + ".tmp", port_file)
def serve(c):
    try:
        tls = context.wrap_socket(c, server_side=True)
    except Exception:
        c.close(); return
    plain = socket.create_connection(("127.0.0.1", int(target)))
    client_open = True
    try:
        while True:
            if not tls.pending():
                ready, _, _ = select.select([tls, plain] if client_open else [plain], [], [], 60)
                if not ready: break
            else:
                ready = [tls]
            if tls in ready:
                data = tls.recv(65536)
                if data:
                    plain.sendall(data)
                else:
                    client_open = False
                    plain.shutdown(socket.SHUT_WR)
            if plain in ready:
                data = plain.recv(65536)
                if not data: break
                tls.sendall(data)
    except Exception:
        pass
    tls.close(); plain.close()
while True:
    c, _ = listener.accept()
    threading.Thread(target=serve, args=(c,), daemon=True).start()
)PY";
    int port_ = 0;
    std::unique_ptr<pf::Task> task_;
};

} // namespace sharingtest
