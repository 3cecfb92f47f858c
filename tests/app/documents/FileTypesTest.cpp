// FileTypes1: the four types with their data, in order, built once.
#include <gtest/gtest.h>

#include "app/documents/FileTypes1.h"

namespace vornic::app {
namespace {

// _Initialize runs before the list is read, and the accessors such as Vnx() must give the very
// objects the list holds, in this order.
TEST(FileTypesTest, TheFourTypesInTheirOrder) {
    FileTypes1::_Initialize();
    const auto& all = FileTypes1::AllFileTypes();
    // ASSERT rather than EXPECT: the indexing up to all[3] would run past the end of a shorter
    // list.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], FileTypes1::Vnx());
    EXPECT_EQ(all[1], FileTypes1::Text());
    EXPECT_EQ(all[2], FileTypes1::HTML());
    EXPECT_EQ(all[3], FileTypes1::RTF());

    struct Row {
        const char *name, *extensions, *macType, *macCreator;
        bool imported;
    };
    // Rows pair with the list by index, so a row's place matters as much as its text.
    const Row rows[] = {
        {"text/vnx", ".vnx", "TEXT", "????", false},
        {"text/plain", ".asc;.ascii;.bas;.c;.class;.cp;.cpp;.h;.hp;.hpp;.i3;.java;.m2;.m3;.mak;.text;.txt", "", "",
         true},
        {"text/html", ".htm;.html", "", "", true},
        {"text/rtf", ".rtf", "", "", true},
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(all[i]->name, rows[i].name);
        EXPECT_EQ(all[i]->mimeType, rows[i].name) << "each type's MIME type is its name";
        EXPECT_EQ(all[i]->extensions, rows[i].extensions);
        EXPECT_EQ(all[i]->macType, rows[i].macType);
        EXPECT_EQ(all[i]->macCreator, rows[i].macCreator);
        EXPECT_EQ(all[i]->imported, rows[i].imported);
        EXPECT_TRUE(all[i]->conformsTo.empty());
        // For i = 0 the identifier must be filled, since i != 0 is false; for 1 to 3 it must be
        // empty.
        EXPECT_EQ(all[i]->uniformTypeIdentifier.empty(), i != 0) << "only the script type has one";
    }

    // A second call must not append: the size stays 4, not 8.
    FileTypes1::_Initialize();
    EXPECT_EQ(FileTypes1::AllFileTypes().size(), 4u) << "built once";
    EXPECT_EQ(FileTypes1::AllFileTypes()[0], all[0]) << "the same objects every time";
}

}  // namespace
}  // namespace vornic::app
