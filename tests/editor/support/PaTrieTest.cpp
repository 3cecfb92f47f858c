// The autocomplete trie: prefixes and their longest common prefix, letter
// case, node division, dotted member levels, the two mends (re-storing a
// word held by an empty-key child; a dotted head ending inside a node), and
// a randomized check against a model of words per member level.
#include "editor/support/PaTrie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/CaseMapping.h"
#include "base/Utf8.h"

namespace vornic::editor {
namespace {

using Words = std::vector<std::string>;

struct Answer {
    Words words;
    std::string lcp;
};

Answer ask(PaTrie& trie, const std::string& prefix) {
    // The marker tells a query that left the caller's string alone from one that set it to an
    // empty string.
    Answer a{{}, "<unchanged>"};
    a.words = trie.wordsForPrefix(prefix, a.lcp);
    return a;
}

TEST(PaTrie, PrefixesOfTheKeywordExample) {
    PaTrie trie;
    for (const char* w : {"swap", "stop", "select", "sin", "substr", "stddev", "serialize", "sign", "stack"})
        trie.addKey(w);
    // The cases cover the rules for the common prefix. A single match gives the whole word, so
    // "sig" yields "sign". It follows the stored spelling, so "SI" yields "si". An empty prefix
    // yields an empty string although every word here begins with "s", and a prefix without
    // matches leaves the string untouched.
    struct Case {
        const char* prefix;
        Words words;
        const char* lcp;
    } cases[] = {
        {"s", {"select", "serialize", "sign", "sin", "stack", "stddev", "stop", "substr", "swap"}, "s"},
        {"st", {"stack", "stddev", "stop"}, "st"},
        {"sig", {"sign"}, "sign"},
        {"SI", {"sign", "sin"}, "si"},
        {"sx", {}, "<unchanged>"},
        {"", {"select", "serialize", "sign", "sin", "stack", "stddev", "stop", "substr", "swap"}, ""},
    };
    for (const Case& c : cases) {
        Answer a = ask(trie, c.prefix);
        EXPECT_EQ(a.words, c.words) << c.prefix;
        EXPECT_EQ(a.lcp, c.lcp) << c.prefix;
    }
}

TEST(PaTrie, DividingANodeKeepsTheOldWordBeforeTheNewOne) {
    PaTrie trie;
    trie.addKey("stop", int64_t{1});
    // "stack" shares "st" with the stored "stop", so that node is divided: "st" becomes a
    // branching point with the tails "op" and "ack" below it. The value 1 moves down with "op",
    // and the returned pointer is the node of the new word.
    PaTrieNode* stack = trie.addKey("stack", int64_t{2});
    const PaTrieNode& st = *trie.Root().SubNodes().at(0);
    EXPECT_EQ(st.Key(), "st");
    EXPECT_TRUE(st.isIntermediate());
    EXPECT_TRUE(variantIsEmpty(st.Data));
    ASSERT_EQ(st.SubNodes().size(), 2u);
    EXPECT_EQ(st.SubNodes()[0]->Key(), "op");
    EXPECT_EQ(st.SubNodes()[0]->Data, Variant(int64_t{1}));
    EXPECT_EQ(st.SubNodes()[1].get(), stack);
    EXPECT_EQ(stack->Key(), "ack");
    EXPECT_EQ(ask(trie, "s").words, (Words{"stack", "stop"}));  // a query sorts them
    // The query sorted the children inside the trie itself, so an index into SubNodes() may name
    // another node after a query.
    EXPECT_EQ(st.SubNodes()[0]->Key(), "ack");
}

TEST(PaTrie, AShorterWordAfterALongerOne) {
    // Both orders give the same answers from different shapes. With "abc" first, "ab" becomes an
    // intermediate node whose word sits in a child with an empty key, beside "c". With "ab" first,
    // the node is itself a word and simply gains the child "c".
    for (bool longerFirst : {true, false}) {
        PaTrie trie;
        trie.addKey(longerFirst ? "abc" : "ab");
        trie.addKey(longerFirst ? "ab" : "abc");
        const PaTrieNode& ab = *trie.Root().SubNodes().at(0);
        EXPECT_EQ(ab.Key(), "ab");
        EXPECT_EQ(ab.isIntermediate(), longerFirst);
        Answer a = ask(trie, "a");
        EXPECT_EQ(a.words, (Words{"ab", "abc"}));
        EXPECT_EQ(a.lcp, "ab");
    }
}

TEST(PaTrie, LetterCaseIsIgnoredAndKeptAsFirstStored) {
    PaTrie trie;
    trie.addKey("Select", int64_t{1});
    // Storing a word again in another case finds the same node and replaces its value, but the
    // spelling stays "Select". Answers use that spelling too, whatever case the prefix was typed
    // in.
    PaTrieNode* again = trie.addKey("select", int64_t{2});
    EXPECT_EQ(again->Data, Variant(int64_t{2}));
    Answer a = ask(trie, "sel");
    EXPECT_EQ(a.words, (Words{"Select"}));
    EXPECT_EQ(a.lcp, "Select");
    trie.addKey("ÉTÉ");
    EXPECT_EQ(ask(trie, "ét").words, (Words{"ÉTÉ"}));
}

TEST(PaTrie, EmptyKeysStoreNothing) {
    PaTrie trie;
    EXPECT_EQ(trie.addKey(""), nullptr);
    // The head "a" is stored before the empty member part ends the work, so the call returns null
    // and still leaves a word behind.
    EXPECT_EQ(trie.addKey("a."), nullptr);  // the member part is empty
    Answer a = ask(trie, "");
    EXPECT_EQ(a.words, (Words{"a"}));
    EXPECT_EQ(a.lcp, "");
}

TEST(PaTrie, StoringAWordHeldByAnEmptyKeyChildUpdatesThatChild) {
    PaTrie trie;
    trie.addKey("abc", int64_t{1});
    trie.addKey("ab", int64_t{2});
    // "ab" already lives in the empty-key child of the divided node. Marking the parent as a word
    // instead would list "ab" twice, so the call has to return that child, with its value
    // replaced.
    PaTrieNode* again = trie.addKey("AB", int64_t{3});
    EXPECT_EQ(again->Key(), "");
    EXPECT_EQ(again->Data, Variant(int64_t{3}));
    EXPECT_TRUE(trie.Root().SubNodes().at(0)->isIntermediate());
    EXPECT_EQ(ask(trie, "a").words, (Words{"ab", "abc"}));  // listed once
}

TEST(PaTrie, DottedKeysFileMembersUnderTheirHead) {
    PaTrie trie;
    // The head "a" is created as a word without a value, and "b" is stored in the member level
    // below it. Queries on that level return only the member part, "b" and not "a.b".
    PaTrieNode* b = trie.addKey("a.b", int64_t{7});
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Key(), "b");
    EXPECT_EQ(b->Data, Variant(int64_t{7}));
    trie.addKey("a.cd");
    Answer member = ask(trie, "a.b");
    EXPECT_EQ(member.words, (Words{"b"}));
    EXPECT_EQ(member.lcp, "b");
    Answer all = ask(trie, "A.");
    EXPECT_EQ(all.words, (Words{"b", "cd"}));
    EXPECT_EQ(all.lcp, "");
    EXPECT_EQ(ask(trie, "a").words, (Words{"a"}));  // the head, a word without value
    EXPECT_TRUE(variantIsEmpty(trie.Root().SubNodes().at(0)->Data));
    // When the head is not found, the search ends before it sets the common prefix.
    EXPECT_EQ(ask(trie, "x.b").lcp, "<unchanged>");
}

TEST(PaTrie, MembersOfABranchingPointLeaveItABranchingPoint) {
    PaTrie trie;
    trie.addKey("ab");
    trie.addKey("ac");
    // The words "ab" and "ac" already part at a node for "a", so the members attach there. The
    // node does not become a word, which is why the query for "a" lists no "a".
    trie.addKey("a.b");
    EXPECT_EQ(ask(trie, "a.b").words, (Words{"b"}));
    EXPECT_EQ(ask(trie, "a").words, (Words{"ab", "ac"}));
}

TEST(PaTrie, APrefixHeadThatOnlyBeginsAWordFindsNoMembers) {
    PaTrie trie;
    trie.addKey("abc");
    // "a" ends in the middle of the single edge "abc", where no node exists, so there is no place
    // that could hold members. A query does not divide nodes; only storing does.
    Answer a = ask(trie, "a.b");
    EXPECT_TRUE(a.words.empty());
    EXPECT_EQ(a.lcp, "<unchanged>");
}

TEST(PaTrie, ADottedHeadEndingInsideANodeDividesItFirst) {
    PaTrie trie;
    trie.addKey("abc");
    trie.addKey("a.x");  // "a" ends inside the edge "abc"
    EXPECT_EQ(ask(trie, "a.x").words, (Words{"x"}));
    // Unlike a head on an existing branching point, a head that needed a new node becomes a word
    // of its own, so "a" is listed beside "abc".
    EXPECT_EQ(ask(trie, "a").words, (Words{"a", "abc"}));
    trie.addKey("a.y");
    EXPECT_EQ(ask(trie, "a.").words, (Words{"x", "y"}));
}

TEST(PaTrie, ALeadingDotFilesUnderTheRoot) {
    PaTrie trie;
    // The head before the dot is empty, which stands for the root. "hidden" therefore goes into
    // the root's member level and does not appear among the root's own words.
    trie.addKey(".hidden");
    trie.addKey("shown");
    EXPECT_EQ(ask(trie, ".h").words, (Words{"hidden"}));
    EXPECT_EQ(ask(trie, "").words, (Words{"shown"}));
}

TEST(PaTrie, AVeryDeepTrieIsBuiltQueriedAndReleasedWithoutRecursion) {
    auto trie = std::make_unique<PaTrie>();
    // A chain of 3,000 nodes: "a", "aa", "aaa", ...
    std::string word;
    // Each word extends the one before by a single letter, so each new node hangs below the
    // previous one.
    for (int i = 0; i < 3000; ++i) trie->addKey(word += 'a');
    std::string lcp;
    // A prefix of 2,998 letters matches the words of 2,998, 2,999 and 3,000 letters. The shortest
    // of them is the common prefix.
    EXPECT_EQ(trie->wordsForPrefix(word.substr(0, 2998), lcp).size(), 3u);
    EXPECT_EQ(lcp.size(), 2998u);
    // 200,000 nested member levels: "b.b.b. ... .end".
    std::string dotted;
    for (int i = 0; i < 200000; ++i) dotted += "b.";
    ASSERT_NE(trie->addKey(dotted + "end"), nullptr);
    EXPECT_EQ(trie->wordsForPrefix(dotted + "e", lcp), (Words{"end"}));
    // Releasing is part of the test: a destructor that called itself per level would need 200,000
    // nested calls here and could exhaust the stack.
    trie.reset();
}

// A model of the trie: per member level, the keys stored there in order and
// the member levels by folded head. Words are compared folded; spelling
// follows the rule that a character comes from the earliest key stored at
// that level that agrees with the word up to and including it.
struct Level {
    // keys and folded run in parallel: the same index means the same stored word. spell() needs
    // the stored order to find the earliest key, so neither list may be sorted or thinned out.
    std::vector<std::u32string> keys;  // stored in order, duplicates kept
    std::vector<std::u32string> folded;  // the same, folded
    std::map<std::u32string, std::unique_ptr<Level>> members;

    // Folds character by character, so the length never changes and position i in a folded word
    // matches position i in its original spelling.
    static std::u32string fold(const std::u32string& s) {
        std::u32string f = s;
        for (auto& c : f) c = CaseMapping::fold(c);
        return f;
    }
    std::set<std::u32string> words() const {
        return std::set<std::u32string>(folded.begin(), folded.end());
    }
    // A node has this full word: a stored word, or a point where two
    // stored words part.
    bool isNode(const std::u32string& w) const {
        // The root counts as a node even when nothing is stored, which lets a key with a leading
        // dot file its members there.
        if (w.empty()) return true;
        // Collects the different characters that follow w. With "ab" and "ac" stored, "a" gives
        // {b, c} and is a node; with only "abc" stored it gives {b} and is not.
        std::set<char32_t> next;
        for (const auto& s : words()) {
            if (s.compare(0, w.size(), w) != 0) continue;
            if (s.size() == w.size()) return true;
            next.insert(s[w.size()]);
        }
        return next.size() >= 2;
    }
    // Expects a folded word. With "Ab" and then "aBc" stored, "abc" is spelled "Abc": the first
    // two letters come from "Ab", and only the third, which "Ab" is too short to supply, comes
    // from "aBc".
    std::u32string spell(const std::u32string& word) const {
        std::u32string out;
        for (size_t i = 0; i < word.size(); ++i) {
            for (size_t k = 0; k < keys.size(); ++k) {
                if (folded[k].size() > i && folded[k].compare(0, i + 1, word, 0, i + 1) == 0) {
                    out += keys[k][i];
                    break;
                }
            }
        }
        return out;
    }
    void store(const std::u32string& key) {
        keys.push_back(key);
        folded.push_back(fold(key));
    }
    // Walks down one member level per dot: "a.b.c" files "a" here, "b" among the members of "a",
    // and "c" among the members of "b". A remainder that is empty stores nothing.
    void add(std::u32string key) {
        Level* level = this;
        for (;;) {
            if (key.empty()) return;
            const size_t dot = key.find(U'.');
            if (dot == std::u32string::npos) {
                level->store(key);
                return;
            }
            const std::u32string head = key.substr(0, dot);
            // A head is stored as a word only if no node ends there yet. After "ab" and "ac", the
            // key "a.b" adds no word "a"; after "abc" alone, "a.x" does.
            if (!level->isNode(fold(head))) level->store(head);
            auto& members = level->members[fold(head)];
            if (!members) members = std::make_unique<Level>();
            level = members.get();
            key = key.substr(dot + 1);
        }
    }
    Answer ask(std::u32string prefix) const {
        Answer a{{}, "<unchanged>"};
        const Level* level = this;
        std::u32string p = fold(prefix);
        for (;;) {
            const size_t dot = p.find(U'.');
            if (dot == std::u32string::npos) break;
            const std::u32string head = p.substr(0, dot);
            auto it = level->members.find(head);
            // A missing head returns early with the marker still in place, just as the trie leaves
            // the caller's string unchanged.
            if (!level->isNode(head) || it == level->members.end()) return a;
            level = it->second.get();
            p = p.substr(dot + 1);
        }
        std::vector<std::u32string> matches;
        for (const auto& w : level->words())
            if (w.compare(0, p.size(), p) == 0) matches.push_back(w);  // a set: ascending
        // An empty prefix finds the level's root: every word, and an empty
        // common prefix even when all words share a beginning.
        if (p.empty()) a.lcp = "";
        // Comes after the empty-prefix case on purpose. After storing only "a.", the query "a."
        // finds an empty member level and must answer with no words but an empty common prefix.
        if (matches.empty()) return a;
        for (const auto& w : matches) a.words.push_back(utf8::fromUtf32(level->spell(w)));
        if (p.empty()) return a;
        // Starts with the whole first match and can only shrink. For "stack", "stddev" and "stop"
        // it goes from 5 to 2 at "stddev" and stays at 2.
        size_t common = matches.front().size();
        for (const auto& w : matches) {
            size_t i = 0;
            while (i < common && i < w.size() && w[i] == matches.front()[i]) ++i;
            common = i;
        }
        a.lcp = utf8::fromUtf32(level->spell(matches.front().substr(0, common)));
        return a;
    }
};

TEST(PaTrieRandomized, WordsForPrefixIsASortedCaseFoldedPrefixFilter) {
    const std::u32string alphabet = U"aAbBéÉ.";
    // The fixed seed makes the sequence repeatable, so the round and step in a failure message can
    // be reached again.
    std::mt19937 rng(2024);
    auto pick = [&](size_t lo, size_t hi) { return std::uniform_int_distribution<size_t>(lo, hi)(rng); };
    auto randomText = [&](size_t maxLength, bool dots) {
        std::u32string s;
        const size_t n = pick(0, maxLength);
        // The dot is the last character of the alphabet, so lowering the upper index by one leaves
        // it out when dots are not wanted.
        for (size_t i = 0; i < n; ++i) s += alphabet[pick(0, dots ? alphabet.size() - 1 : alphabet.size() - 2)];
        return s;
    };
    for (int round = 0; round < 300; ++round) {
        PaTrie trie;
        Level model;
        std::vector<std::u32string> stored;
        const bool dots = round % 3 != 0;
        for (int step = 0; step < 30; ++step) {
            std::u32string key = randomText(6, dots);
            // In about a third of the steps the key comes from an earlier one. Independent random
            // keys would seldom meet in the case variants, repeats and extensions that divide
            // nodes.
            if (!stored.empty() && pick(0, 2) == 0) {  // a case variant or an extension of an earlier key
                key = stored[pick(0, stored.size() - 1)];
                for (auto& c : key)
                    if (pick(0, 1)) c = (c == U'a' ? U'A' : c == U'A' ? U'a' : c == U'é' ? U'É' : c);
                key += randomText(2, dots);
            }
            stored.push_back(key);
            trie.addKey(utf8::fromUtf32(key));
            model.add(key);

            std::vector<std::u32string> prefixes{U"", randomText(3, dots)};
            for (int i = 0; i < 3; ++i) {
                const std::u32string& w = stored[pick(0, stored.size() - 1)];
                prefixes.push_back(w.substr(0, pick(0, w.size())));
            }
            // Queries follow each insertion, not just the last, because a query sorts the nodes it
            // visits and later keys must still be stored correctly in that reordered trie. This
            // makes 5 prefixes for each of 9,000 insertions.
            for (const auto& prefix : prefixes) {
                Answer got = ask(trie, utf8::fromUtf32(prefix));
                Answer expected = model.ask(prefix);
                ASSERT_EQ(got.words, expected.words)
                    << "round " << round << " step " << step << " prefix '" << utf8::fromUtf32(prefix) << "'";
                ASSERT_EQ(got.lcp, expected.lcp)
                    << "round " << round << " step " << step << " prefix '" << utf8::fromUtf32(prefix) << "'";
            }
        }
    }
}

}  // namespace
}  // namespace vornic::editor
