// Generated relations for the round-trip properties of the relation texts:
// random valid column names and random values drawn from a given alphabet.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "tests/relation/RelationTestSupport.h"

namespace vornic::testing {

// Pieces a value is made of; multi-byte ones stay whole.
inline const std::vector<std::string> kPlainPieces = {"a", "Z", "0", "7", " ", "-", ".", ",", ";", "'", "\"",
                                                      "\\", "/", "#", "e", "é", "ß", "€", "😀", "x_y"};

// A relation of 1 to 6 columns whose names begin with a letter, and 1 to
// 30 distinct rows of values made of 0 to 8 pieces each.
inline Relation generatedRelation(std::mt19937& rng, const std::vector<std::string>& pieces) {
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::string tail = letters + "0123456789_";
    std::vector<std::string> names;
    const size_t columns = 1 + rng() % 6;
    while (names.size() < columns) {
        std::string name(1, letters[rng() % letters.size()]);
        for (size_t n = rng() % 5; n > 0; --n) name += tail[rng() % tail.size()];
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    Relation r = Relation::FromList(names, nullptr);
    for (size_t rows = 1 + rng() % 30; rows > 0; --rows) {
        std::vector<std::string> values;
        for (size_t c = 0; c < columns; ++c) {
            std::string v;
            for (size_t n = rng() % 9; n > 0; --n) v += pieces[rng() % pieces.size()];
            values.push_back(std::move(v));
        }
        r.tuples.SetValue(Tuple::Make(r.header, values));
    }
    return r;
}

}  // namespace vornic::testing
