// FileTypes1: the data of the four types, in the order they are built.
#include "app/documents/FileTypes1.h"

namespace vornic::app::FileTypes1 {

namespace {

// All four pointers stay null until _Initialize sets them; pVnx, the first to be set, also marks
// that the set is built.
FileType* pVnx = nullptr;
FileType* pText = nullptr;
FileType* pHTML = nullptr;
FileType* pRTF = nullptr;
std::vector<const FileType*> pAllFileTypes;

// Lists each type as it is made, so the list order is the call order in _Initialize.
FileType* make(FileType type) {
    auto* made = new FileType(std::move(type));  // lives for the program's life
    pAllFileTypes.push_back(made);
    return made;
}

}  // namespace

void _Initialize() {
    // Without this a second call would list the types twice and give the getters new objects.
    if (pVnx) return;
    pVnx = make({"text/vnx", ".vnx", "TEXT", "????", "text/vnx", false, {}, "org.vornic.script"});
    // Only the script type has imported false.
    pText = make({"text/plain",
                  ".asc;.ascii;.bas;.c;.class;.cp;.cpp;.h;.hp;.hpp;.i3;.java;.m2;.m3;.mak;.text;.txt",
                  "", "", "text/plain", true, {}, ""});
    pHTML = make({"text/html", ".htm;.html", "", "", "text/html", true, {}, ""});
    pRTF = make({"text/rtf", ".rtf", "", "", "text/rtf", true, {}, ""});
}

const FileType* Vnx() { return pVnx; }
const FileType* Text() { return pText; }
const FileType* HTML() { return pHTML; }
const FileType* RTF() { return pRTF; }
const std::vector<const FileType*>& AllFileTypes() { return pAllFileTypes; }

}  // namespace vornic::app::FileTypes1
