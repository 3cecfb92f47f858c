// PaTrie: the autocomplete word trie, a Patricia trie whose edges carry runs
// of characters. It ignores letter case (simple case folding) and keeps the
// case in which characters were first stored; every word and common prefix
// it returns is spelled as stored. A key with a dot files the part after
// the dot in a member trie of the word before it; a prefix with a dot is
// answered from there. AutocompleteOptions is the host's answer to one
// request for completions.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/support/Variant.h"

namespace vornic::editor {

class PaTrie;

class PaTrieNode {
public:
    // The value stored with the node's word.
    Variant Data;

    // The characters of the edge from the parent, as first stored (UTF-8).
    std::string Key() const;
    // Only a branching point: its full word is no stored word.
    bool isIntermediate() const { return intermediateNode; }
    const std::vector<std::unique_ptr<PaTrieNode>>& SubNodes() const { return subNodes; }
    // The member trie of the node's full word, or null.
    PaTrie* KeyMembers() const { return keyMembers.get(); }

    // Stores key (relative to this node's full word; folded is its simple
    // case folding) and returns the node that holds value.
    PaTrieNode* addKey(std::u32string_view key, std::u32string_view folded, const Variant& value);
    // The highest node at or below this one whose full word, relative to
    // this node, begins with key; the keys of the nodes passed on the way
    // down are appended to path. Null when the key leaves the trie.
    PaTrieNode* findNode(std::u32string_view folded, std::u32string& path);
    // Appends the words of this node's subtree, each as prefix followed by
    // the keys below, in ascending order ignoring case (a word before the
    // longer words that begin with it). Sorts each node once after a change.
    void subnodePaths(const std::u32string& prefix, std::vector<std::string>& paths);

private:
    friend class PaTrie;

    // The first child that agrees with folded in at least one character,
    // and how many; siblings never share a first character, so it is the
    // only one.
    PaTrieNode* bestChild(std::u32string_view folded, size_t& agreement) const;
    PaTrieNode* appendNewNode(std::u32string_view key, std::u32string_view folded, const Variant& value);
    // Divides this node's key after index characters (its agreement with
    // key) and stores the rest of key below it; returns the node holding
    // value (an empty-key child when key ends at the division).
    PaTrieNode* splitNode(std::u32string_view key, std::u32string_view folded, const Variant& value, size_t index);
    void sortChildren();

    bool intermediateNode = false;
    std::u32string key;
    std::u32string foldedKey;
    std::unique_ptr<PaTrie> keyMembers;
    bool sortedNodes = false;
    std::vector<std::unique_ptr<PaTrieNode>> subNodes;
};

class PaTrie {
public:
    PaTrie();
    ~PaTrie();

    // Stores key with value; storing a word again replaces its value and
    // keeps its spelling. Returns the node holding the value; null for an
    // empty key and for a key ending with a dot. With a dot, the word
    // before the first dot becomes a node of its own (stored as a word
    // without value when no node has that full word; a node whose key runs
    // past it is divided there first) and the rest goes to its member trie.
    PaTrieNode* addKey(std::string_view key, const Variant& value = Variant{});

    // The stored words that begin with prefix (ignoring case), ascending.
    // longestCommonPrefix receives the full word of the node under which
    // they lie, spelled as stored, whenever a node is found for the prefix;
    // otherwise it keeps the caller's value. With dots, the head must be a
    // node's full word with a member trie, and words and common prefix then
    // belong to the member level.
    std::vector<std::string> wordsForPrefix(std::string_view prefix, std::string& longestCommonPrefix);

    const PaTrieNode& Root() const { return *root; }

private:
    std::unique_ptr<PaTrieNode> root;
};

// The answer to one request for completions.
struct AutocompleteOptions {
    // The part of Prefix after its last "." (the editor fills it).
    std::string CurrentPathComponent;
    // What wordsForPrefix reported; empty when it found nothing.
    std::string LongestCommonPrefix;
    // The stored words that begin with the prefix, in wordsForPrefix order.
    std::vector<std::string> Options;
    // The word before the caret that completions were asked for.
    std::string Prefix;
};

}  // namespace vornic::editor
