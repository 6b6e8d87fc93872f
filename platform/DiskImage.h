// DiskImage: attaches a file-system image read-only so that its volume mounts,
// and ejects such a volume again.
//
// Through udisks2 on the system bus (its loop set-up, then a mount of the
// loop device, both as the user) when udisks2 is there. Without udisks2 a
// process with the right to mount (root) sets up a read-only loop device and
// mounts it itself, under a folder named after the volume's label in
// "<temporary folder>/pf-volumes-<uid>/", with nosuid, nodev and noexec.
#pragma once

#include "platform/Result.h"

#include <string>

namespace pf {

struct AttachedVolume {
    std::string mountPoint;
    std::string device; // "/dev/loopN"
};

class DiskImage {
public:
    static Result<AttachedVolume> attachReadOnly(const std::string& imagePath);
    // Unmounts a volume and releases its loop device; refuses a volume that is not
    // mounted from a loop device, so a user's disk is never ejected by mistake.
    static Status ejectLoopVolumeAtPath(const std::string& mountPoint);

    // The label of an ext2/3/4 or ISO 9660 image or device; empty when it has none.
    static Result<std::string> volumeLabel(const std::string& imageOrDevicePath);
    // Whether udisks2 answers on the system bus.
    static bool udisksAvailable();
};

} // namespace pf
