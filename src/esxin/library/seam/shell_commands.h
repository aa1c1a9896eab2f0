// The shell-command part of the platform seam: commands run through the shell (/bin/sh -c)
// exactly as written by the caller. On a simulated host the host's bin/ folder comes first
// on PATH, so the host's tools (esxcli, vmkload_mod, ...) resolve to the simulator's; the
// caller still puts absolute host paths into the text through KorSeamHostPath itself.
#pragma once

#include <cstdio>

// Runs `command` like system(3) and answers its wait status (-1 when no shell could be
// started). errno is cleared first; when the command ends with exit status 2, the host
// tools' answer for "no such interface, module or file", errno is set to ENOENT.
int KorSeamRunCommand(const char* command);

// Opens a pipe reading the command's standard output, like popen(command, "r").
// NULL (with errno) on failure.
FILE* KorSeamOpenCommand(const char* command);

// Closes a pipe of KorSeamOpenCommand, reaping the command; answers its wait status like
// pclose(3), -1 on failure.
int KorSeamCloseCommand(FILE* pipe);
