// The file and key routines of the helpers (MyFunc). They ask the operating system, so they
// are declared in the platform layer, beside their definitions, and util/ stays pure;
// exchange/JwwGaibu.h includes this header, so every tool built on TJGdata has them.
#pragma once

#include <string>

// True when a file (not a folder) of that name exists, links followed.
bool ExistsFile(const std::u16string& name);
// Deletes the file; false for an empty name and for every failed deletion.
bool RemoveFile(const std::u16string& name);
// True while the Escape key is held down, read from the keyboard state itself.
bool EscPressed();
