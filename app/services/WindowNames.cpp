// Telling windows of one title apart by the folders of their files.
#include "app/services/WindowNames.h"

#include <algorithm>
#include <system_error>

namespace vornic::app {
namespace {

// The folders leading to file, outermost first ("/" for the root), from
// its absolute, normalised path: "a/../b" and "b" name one folder.
std::vector<QString> foldersOf(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(file, error);
    if (error) absolute = file;
    std::vector<QString> folders;
    for (const std::filesystem::path& part : absolute.lexically_normal().parent_path()) {
        const std::string name = part.string();
        if (!name.empty()) folders.push_back(QString::fromStdString(name));
    }
    return folders;
}

// The last count folders of folders, written as a path ("one/work"); all
// of them from the root begin with "/".
QString lastFolders(const std::vector<QString>& folders, size_t count) {
    const size_t first = folders.size() - std::min(count, folders.size());
    QString out;
    for (size_t i = first; i < folders.size(); ++i) {
        if (!out.isEmpty() && !out.endsWith('/')) out += '/';
        out += folders[i];
    }
    return out;
}

// The fewest last folders of one file that no other file's as many last
// folders equal; all of them where even the whole path is shared.
QString shortestDifference(const std::vector<std::vector<QString>>& paths, size_t self) {
    const std::vector<QString>& own = paths[self];
    for (size_t count = 1; count < own.size(); ++count) {
        const QString mine = lastFolders(own, count);
        bool shared = false;
        for (size_t other = 0; other < paths.size() && !shared; ++other) {
            shared = other != self && lastFolders(paths[other], count) == mine;
        }
        if (!shared) return mine;
    }
    return lastFolders(own, own.size());
}

}  // namespace

std::vector<QString> WindowDistinctions(const std::vector<NamedWindow>& windows) {
    std::vector<QString> distinctions(windows.size());
    std::vector<bool> done(windows.size(), false);
    for (size_t i = 0; i < windows.size(); ++i) {
        if (done[i]) continue;
        // The windows of this title, and which of them have a file.
        std::vector<size_t> group;
        for (size_t j = i; j < windows.size(); ++j) {
            if (windows[j].title == windows[i].title) {
                group.push_back(j);
                done[j] = true;
            }
        }
        if (group.size() < 2) continue;
        std::vector<size_t> withFile;
        std::vector<std::vector<QString>> paths;
        for (size_t j : group) {
            if (!windows[j].file) continue;
            withFile.push_back(j);
            paths.push_back(foldersOf(*windows[j].file));
        }
        for (size_t k = 0; k < withFile.size(); ++k) distinctions[withFile[k]] = shortestDifference(paths, k);
    }
    return distinctions;
}

QString DistinguishedName(const QString& title, const QString& distinction) {
    return distinction.isEmpty() ? title : title + QString::fromUtf8(" \u2014 ") + distinction;
}

}  // namespace vornic::app
