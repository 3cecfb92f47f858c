// FileTypes1: the four document file types the program declares, its own
// script type and three common text types, built once at start-up. On this
// platform the system learns of the script type from the desktop entry and
// the shared-mime-info type installed beside the program (resources/desktop).
#pragma once

#include <string>
#include <vector>

namespace vornic::app {

struct FileType {
    std::string name;
    std::string extensions;   // each with its dot, joined by ";"
    std::string macType;      // the classic four-character codes
    std::string macCreator;
    std::string mimeType;
    bool imported = false;    // declared elsewhere, only used here
    std::vector<std::string> conformsTo;
    std::string uniformTypeIdentifier;
};

namespace FileTypes1 {

// Builds the set (start-up step 4); a second call changes nothing.
void _Initialize();
// The types; null before _Initialize. The same objects every time.
const FileType* Vnx();
const FileType* Text();
const FileType* HTML();
const FileType* RTF();
// All four in the order built; empty before _Initialize.
const std::vector<const FileType*>& AllFileTypes();

}  // namespace FileTypes1

}  // namespace vornic::app
