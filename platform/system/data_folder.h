#pragma once
// The player's own folder for what the game keeps, and the file-system
// questions the choice of a place for Save.dat asks. One file per system.
#include <string>

namespace sg {

// Where this player's files go when the game's folder is not theirs to
// write; empty when no such folder can be named.
std::string PlayerDataFolder();

// Makes the folder and any missing parent, private to the player. True when
// it is there afterwards.
bool MakeFolders(const std::string& path);

// Whether ReplaceFile(path, ...) may succeed: the file exists and may be
// written, or it does not and its folder takes a new file.
bool CanReplaceFile(const std::string& path);

}  // namespace sg
