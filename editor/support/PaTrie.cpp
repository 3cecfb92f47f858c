// The trie's storing, dividing, finding and listing. The walks are loops or
// keep their own stack, so a long chain of nodes or of member levels cannot
// exhaust the call stack.
#include "editor/support/PaTrie.h"

#include <algorithm>
#include <utility>

#include "base/CaseMapping.h"
#include "base/Utf8.h"

namespace vornic::editor {

namespace {

std::u32string foldAll(std::u32string_view s) {
    std::u32string out(s);
    for (char32_t& c : out) c = CaseMapping::fold(c);
    return out;
}

// The number of leading characters in which two folded texts agree.
size_t agreement(std::u32string_view a, std::u32string_view b) {
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

}  // namespace

std::string PaTrieNode::Key() const { return utf8::fromUtf32(key); }

PaTrieNode* PaTrieNode::bestChild(std::u32string_view folded, size_t& best) const {
    best = 0;
    if (folded.empty()) return nullptr;
    for (const auto& child : subNodes) {
        const size_t a = agreement(child->foldedKey, folded);
        if (a > 0) {
            best = a;
            return child.get();
        }
    }
    return nullptr;
}

PaTrieNode* PaTrieNode::appendNewNode(std::u32string_view k, std::u32string_view folded, const Variant& value) {
    auto node = std::make_unique<PaTrieNode>();
    node->key = k;
    node->foldedKey = folded;
    node->Data = value;
    subNodes.push_back(std::move(node));
    sortedNodes = false;
    return subNodes.back().get();
}

PaTrieNode* PaTrieNode::addKey(std::u32string_view k, std::u32string_view folded, const Variant& value) {
    PaTrieNode* node = this;
    for (;;) {
        if (k.empty()) {
            // The word ends here. When an empty-key child already holds it
            // (it was stored after a longer word), that child is updated,
            // so the word is never listed twice.
            if (node->intermediateNode) {
                for (const auto& child : node->subNodes) {
                    if (child->key.empty()) {
                        child->Data = value;
                        return child.get();
                    }
                }
            }
            node->Data = value;
            node->intermediateNode = false;
            return node;
        }
        size_t a = 0;
        PaTrieNode* c = node->bestChild(folded, a);
        if (c == nullptr) return node->appendNewNode(k, folded, value);
        if (a < c->key.size()) return c->splitNode(k, folded, value, a);
        node = c;
        k.remove_prefix(a);
        folded.remove_prefix(a);
    }
}

PaTrieNode* PaTrieNode::splitNode(std::u32string_view k, std::u32string_view folded, const Variant& value,
                                  size_t index) {
    std::vector<std::unique_ptr<PaTrieNode>> children = std::move(subNodes);
    subNodes.clear();
    PaTrieNode* rest = appendNewNode(std::u32string_view(key).substr(index),
                                     std::u32string_view(foldedKey).substr(index), Data);
    rest->subNodes = std::move(children);
    rest->intermediateNode = intermediateNode;
    rest->keyMembers = std::move(keyMembers);
    PaTrieNode* leaf = appendNewNode(k.substr(index), folded.substr(index), value);
    key.resize(index);
    foldedKey.resize(index);
    Data = Variant{};
    intermediateNode = true;
    return leaf;
}

PaTrieNode* PaTrieNode::findNode(std::u32string_view folded, std::u32string& path) {
    PaTrieNode* node = this;
    for (;;) {
        if (folded.empty()) return node;
        size_t a = 0;
        PaTrieNode* c = node->bestChild(folded, a);
        if (c == nullptr) return nullptr;
        // The key leaves the trie inside c's edge.
        if (a < folded.size() && a < c->key.size()) return nullptr;
        path += node->key;
        node = c;
        folded.remove_prefix(a);
    }
}

void PaTrieNode::sortChildren() {
    if (sortedNodes) return;
    // Siblings differ in their folded first character; the empty-key child
    // comes first.
    std::sort(subNodes.begin(), subNodes.end(), [](const auto& a, const auto& b) {
        if (a->foldedKey.empty() || b->foldedKey.empty()) return a->foldedKey.empty() && !b->foldedKey.empty();
        return a->foldedKey[0] < b->foldedKey[0];
    });
    sortedNodes = true;
}

void PaTrieNode::subnodePaths(const std::u32string& prefix, std::vector<std::string>& paths) {
    // Depth first, a node before its children, children in ascending order.
    std::vector<std::pair<PaTrieNode*, std::u32string>> stack;
    stack.emplace_back(this, prefix);
    while (!stack.empty()) {
        auto [node, before] = std::move(stack.back());
        stack.pop_back();
        node->sortChildren();
        std::u32string word = before + node->key;
        if (!node->intermediateNode && !word.empty()) paths.push_back(utf8::fromUtf32(word));
        for (auto it = node->subNodes.rbegin(); it != node->subNodes.rend(); ++it) stack.emplace_back(it->get(), word);
    }
}

PaTrie::PaTrie() : root(std::make_unique<PaTrieNode>()) {}

PaTrie::~PaTrie() {
    // Release a deep chain of nodes and member tries without recursion.
    std::vector<std::unique_ptr<PaTrieNode>> pending;
    pending.push_back(std::move(root));
    while (!pending.empty()) {
        std::unique_ptr<PaTrieNode> node = std::move(pending.back());
        pending.pop_back();
        if (!node) continue;  // the root of a member trie, taken already
        for (auto& child : node->subNodes) pending.push_back(std::move(child));
        if (node->keyMembers) pending.push_back(std::move(node->keyMembers->root));
    }
}

PaTrieNode* PaTrie::addKey(std::string_view keyText, const Variant& value) {
    std::u32string key = utf8::toUtf32(keyText);
    std::u32string folded = foldAll(key);
    PaTrie* trie = this;
    size_t from = 0;  // the part of key for the present level
    for (;;) {
        std::u32string_view k = std::u32string_view(key).substr(from);
        std::u32string_view f = std::u32string_view(folded).substr(from);
        if (k.empty()) return nullptr;
        const size_t dot = k.find(U'.');
        if (dot == std::u32string_view::npos) return trie->root->addKey(k, f, value);
        std::u32string_view head = k.substr(0, dot), foldedHead = f.substr(0, dot);
        std::u32string path;
        PaTrieNode* node = trie->root->findNode(foldedHead, path);
        if (node == nullptr || path.size() + node->key.size() != head.size()) {
            // No node has the head as its full word: store the head as a
            // word, which divides a node whose key runs past it, so the
            // members hang where wordsForPrefix looks for them.
            trie->root->addKey(head, foldedHead, Variant{});
            path.clear();
            node = trie->root->findNode(foldedHead, path);
        }
        if (!node->keyMembers) node->keyMembers = std::make_unique<PaTrie>();
        trie = node->keyMembers.get();
        from += dot + 1;
    }
}

std::vector<std::string> PaTrie::wordsForPrefix(std::string_view prefixText, std::string& longestCommonPrefix) {
    std::vector<std::string> words;
    const std::u32string folded = foldAll(utf8::toUtf32(prefixText));
    std::u32string_view p = folded;
    PaTrie* trie = this;
    for (;;) {
        const size_t dot = p.find(U'.');
        std::u32string path;
        if (dot == std::u32string_view::npos) {
            PaTrieNode* node = trie->root->findNode(p, path);
            if (node == nullptr) return words;
            longestCommonPrefix = utf8::fromUtf32(path + node->key);
            node->subnodePaths(path, words);
            return words;
        }
        std::u32string_view head = p.substr(0, dot);
        PaTrieNode* node = trie->root->findNode(head, path);
        // The head must be a node's whole full word (the path matched it
        // ignoring case, so equal lengths mean equal words).
        if (node == nullptr || path.size() + node->key.size() != head.size() || !node->keyMembers) return words;
        trie = node->keyMembers.get();
        p.remove_prefix(dot + 1);
    }
}

}  // namespace vornic::editor
