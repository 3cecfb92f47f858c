// WindowNames: how the windows of one title are told apart. Two windows
// may bear one title (two files "report.vnx" from two folders, a file
// named like an untitled window or like the find window); then each window
// with a file adds the name of its file's folder, or as many of the
// folders above the file as it takes to differ from every other file of
// that title, as desktop editors do. A window whose title no other window
// bears, and a window without a file, keeps its plain title.
#pragma once

#include <QString>
#include <filesystem>
#include <optional>
#include <vector>

namespace vornic::app {

// What the naming looks at of one window.
struct NamedWindow {
    QString title;                               // as the program knows it
    std::optional<std::filesystem::path> file;   // none: untitled, the find window
};

// For each window, in the same order, what tells it apart from the other
// windows of its title: the last folders of its file's folder ("work",
// "one/work", "/" for a file at the root), or empty. Titles are the same
// when they are equal character for character, as every same-name test of
// the program; folders too.
std::vector<QString> WindowDistinctions(const std::vector<NamedWindow>& windows);

// The name a window is shown by in lists: "report.vnx — work", or the plain
// title when there is nothing to tell it apart by.
QString DistinguishedName(const QString& title, const QString& distinction);

}  // namespace vornic::app
