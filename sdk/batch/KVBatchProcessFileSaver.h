// KVBatchProcessFileSaver: writes the files that a batch run makes.
//
// The process registers as a client of batch saving once (initializeClientID):
// a registration file named after the client ID in the runtime folder, which
// releaseClientID removes; a second initialise keeps the first ID. quitKle ends
// the batch helper ("Kle" in Helpers) when one of ours is left running.
// A saver writes data under a name in a folder and never replaces a file: a
// name that exists gets " 1", " 2"... before its extension.
#pragma once

#include "platform/Object.h"
#include "platform/Result.h"
#include "platform/Value.h"

#include <memory>
#include <string>

class KVBatchProcessFileSaver : public pf::Object {
public:
    std::string className() const override { return "KVBatchProcessFileSaver"; }

    static bool initializeClientID();
    static void releaseClientID();
    static std::string clientID();            // empty while not registered
    static std::string registrationFilePath(); // empty while not registered
    static void quitKle();

    // Answers the path written.
    pf::Result<std::string> saveData_toFolder_name(const pf::Data& data, const std::string& folder,
                                                   const std::string& name) const;
};
