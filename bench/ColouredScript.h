// The coloured script that the editor's paint benchmarks time.
#pragma once

#include <cstdio>
#include <string>

namespace vornic::bench {

// A script of count lines in ten shapes that the highlighter colours
// differently: blocks, conditions, strings, comments, numbers, data rows.
inline std::string colouredScript(int count) {
    static const char* shapes[] = {
        "program report%d",
        "\tselect amount > %d and name = \"north\" // keep the big ones",
        "\textend total = price * 1.25 + %d",
        "\tproject name, total, region",
        "\tjoin natural orders%d",
        "' echo line %d",
        "end program",
        "\tdata",
        "\t\t%d, \"alpha\", 3.5e2, &hFF",
        "\tend data",
    };
    std::string text;
    char line[160];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, shapes[i % 10], i);
        text += line;
        text += '\n';
    }
    return text;
}

}  // namespace vornic::bench
