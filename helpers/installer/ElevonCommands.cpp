/*
 * Defines the command table, whose order the procedures must follow and whose null entry ends it.
 */
#include "helpers/installer/ElevonCommands.h"

const BASCommandSpec kElevonCommandSet[] = {
    {kElevonGetVersionCommand, nullptr, nullptr, nullptr, nullptr},
    {kElevonInstallerCommand, kElevonInstallerRight, "default", "", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
