// ZRUtilsKillAppProcess: ends the helpers left running, for the face and the
// red-eye clients. Only processes of the calling user whose program is the given
// file are signalled (SIGTERM), each re-checked through the workspace just
// before the signal, so a pid reused by another program is never hit. A helper whose
// "--client-pid" names another process that still runs serves that process and is
// left alone: a second start of the program, refused, must not end the first one's.
#pragma once

#include <string>

// Answers how many processes were signalled; 0 when the file does not exist.
int ZRUtilsKillAppProcessAtPath(const std::string& executablePath);
