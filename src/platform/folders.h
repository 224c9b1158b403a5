#pragma once
// The user's base folders as the system names them (empty text when it cannot name one).
#include <string>

namespace platform {

std::string configBase();     // the user's configuration folder
std::string localDataBase();  // the user's local application-data folder
std::string documentsBase();  // the user's Documents folder
std::string homeDir();        // the user's home folder
std::string tempDir();        // the system's temporary folder, never empty

}  // namespace platform
