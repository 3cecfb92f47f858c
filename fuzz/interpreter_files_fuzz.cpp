// Fuzz target: any text as the file name of read, import, template, include
// and write, in a script folder that holds a subfolder and links leading
// out of it. No command may read a file outside the folder (the secret
// beside it never reaches the output) or create, change or remove anything
// outside it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "interpreter/LineHandler.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSecret = "SECRET-OUTSIDE-THE-FOLDER";

struct Sandbox {
    fs::path root;
    fs::path folder;
    Sandbox() {
        root = fs::temp_directory_path() / ("vornic-files-fuzz-" + std::to_string(::getpid()));
        fs::remove_all(root);
        folder = root / "in";
        fs::create_directories(folder / "sub");
        std::ofstream(root / "secret.txt") << kSecret;
        std::ofstream(root / "secret.csv") << "a\n" << kSecret;
        std::ofstream(root / "secret.vnx") << "echo \"" << kSecret << "\"";
        std::ofstream(folder / "a.csv") << "a\n1";
        std::ofstream(folder / "sub" / "b.txt") << "inside";
        fs::create_symlink(root, folder / "up");
        fs::create_symlink(root / "secret.csv", folder / "s.csv");
        fs::create_symlink("../secret.txt", folder / "s.txt");
        fs::create_symlink("../secret.vnx", folder / "s.vnx");
    }
    ~Sandbox() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;
    // Only the sandbox's own entries stand beside the folder.
    bool outsideUntouched() const {
        int entries = 0;
        for (const auto& e : fs::directory_iterator(root)) {
            const std::string name = e.path().filename().string();
            if (name != "in" && name != "secret.txt" && name != "secret.csv" && name != "secret.vnx") return false;
            ++entries;
        }
        std::ifstream in(root / "secret.txt");
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        return entries == 4 && text == kSecret;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Sandbox sandbox;
    const std::string name(reinterpret_cast<const char*>(data), size);
    // Error lines repeat the name: a name holding the secret shows it.
    const bool nameShowsSecret = name.find(kSecret) != std::string::npos;
    auto vars = std::make_shared<vornic::TextDict>();
    vars->set("n", name);
    vornic::LineHandler lh("HTML");
    lh.currentpath = sandbox.folder.string() + "/";
    lh.readcache = std::make_shared<vornic::ReadCache>();
    // Each command on a line of its own; an exception ends only its run, so
    // every command runs in a run of its own.
    for (const char* line : {"import n", "read n", "read encoding latin1 n", "relation a\ntemplate n",
                             "include n", "relation a\ninsert 1\nwrite n"}) {
        lh.Run(line, {}, {}, vars);
        if (!nameShowsSecret) {
            if (lh.Result.find(kSecret) != std::string::npos) std::abort();
            for (const vornic::Relation& r : lh.stack) {
                for (const vornic::TupleRef& row : r.tuples) {
                    for (size_t i = 0; i < r.header->size(); ++i) {
                        if (row->ValueIn(*r.header, i).find(kSecret) != std::string_view::npos) std::abort();
                    }
                }
            }
        }
        if (!sandbox.outsideUntouched()) std::abort();
    }
    return 0;
}
