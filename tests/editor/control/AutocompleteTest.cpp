// Autocompletion and placeholders: a host that answers from a word trie,
// the options of the word at the caret, the trailing suggestion, the
// completion command, the three ways of inserting an accepted option, and
// the jump from placeholder to placeholder (past folded lines, around the
// end of the text).
#include <gtest/gtest.h>

#include "editor/support/PaTrie.h"
#include "LanguageTestSupport.h"

namespace vornic::editor {
namespace {

// A host answering from a trie, counting its requests and the suggestion
// window requests.
struct Completing : testing::LangFixture {
    Completing(std::vector<std::string> words = {"select", "selection", "rename", "relation"}) {
        for (const std::string& w : words) trie.addKey(w);
        // The handlers capture this, so the fixture has to stay in place for as long as its editor
        // can raise events.
        editor->Events.AutocompleteOptionsForPrefix = [this](const std::string& prefix) {
            asked.push_back(prefix);
            auto options = std::make_shared<AutocompleteOptions>();
            // The trie returns the matching words and fills in their shared beginning through the
            // second argument: for "sel" these are "select" and "selection", sharing "select".
            options->Options = trie.wordsForPrefix(prefix, options->LongestCommonPrefix);
            return options;
        };
        editor->Events.ShouldDisplaySuggestionWindowAtPos = [this](int64_t& x, int64_t& y) {
            windowAt.emplace_back(x, y);
            return true;
        };
        editor->Events.AskRedraw = [this] { ++redraws; };
    }
    // Types text at the end, the caret after it.
    void typeAtEnd(const std::string& text) {
        editor->setText(text);
        editor->changeSelection(editor->TextLength(), 0, false);
    }
    PaTrie trie;
    std::vector<std::string> asked;
    std::vector<std::pair<int64_t, int64_t>> windowAt;
    int redraws = 0;
};

TEST(AutocompleteTest, NoLookupWithoutAWordBeforeTheCaret) {
    Completing f;
    auto& e = *f.editor;
    e.setText("select  sel");
    for (int64_t caret : {0, 7, 8}) {  // text start, after a blank, at a word's start
        e.changeSelection(caret, 0, false);
        EXPECT_FALSE(e.fetchAutocompleteOptions()) << caret;
        e.AutocompleteEOL();
        EXPECT_EQ(e.trailingSuggestion, "") << caret;
    }
    // The host was not even asked: the editor turns these places down before it raises the event.
    EXPECT_TRUE(f.asked.empty());
    f.typeAtEnd("x = .");
    EXPECT_FALSE(e.fetchAutocompleteOptions()) << "a lone dot is never looked up";
    EXPECT_TRUE(f.asked.empty());
    f.typeAtEnd("x = tbl.");
    // The result is ignored because the trie holds no such word; what counts is that the dot after
    // a name is part of the prefix asked for.
    e.fetchAutocompleteOptions();
    ASSERT_EQ(f.asked, (std::vector<std::string>{"tbl."}));
}

TEST(AutocompleteTest, DottedPrefixGivesItsLastComponent) {
    Completing f({"tbl.name", "tbl.number"});
    auto& e = *f.editor;
    f.typeAtEnd("x = tbl.na");
    ASSERT_TRUE(e.fetchAutocompleteOptions());
    const auto options = e.CurrentAutocompleteOptions();
    EXPECT_EQ(options->Prefix, "tbl.na");
    // The host is asked with the whole path, but only the part after the last dot is completed.
    // "na" therefore leaves "me" to suggest, and accepting it keeps "tbl." as typed.
    EXPECT_EQ(options->CurrentPathComponent, "na");
    EXPECT_EQ(options->Options, (std::vector<std::string>{"name"}));
    e.AutocompleteEOL();
    EXPECT_EQ(e.trailingSuggestion, "me");
    e.AutocompleteManual();
    EXPECT_EQ(e.Text(), "x = tbl.name");
}

TEST(AutocompleteTest, TwoOptionsSuggestTheSharedRestThenAskForAList) {
    Completing f;
    auto& e = *f.editor;
    f.typeAtEnd("x sel");
    e.AutocompleteEOL();
    // Both words begin with "select", so "ect" is the rest they share beyond "sel"; the ellipsis
    // tells that more than one option remains.
    EXPECT_EQ(e.trailingSuggestion, "ect\u2026");
    EXPECT_EQ(e.OptionForTrailingSuggestion, "select");
    e.AutocompleteManual();
    EXPECT_EQ(e.Text(), "x select");
    EXPECT_EQ(e.CaretPos(), 8);
    // Cleared by hand, so that the next check sees what AutocompleteEOL sets and not a leftover.
    e.trailingSuggestion.clear();
    e.AutocompleteEOL();
    EXPECT_EQ(e.trailingSuggestion, "\u2026") << "nothing shared beyond what is typed";
    e.AutocompleteManual();
    EXPECT_EQ(e.Text(), "x select") << "the ellipsis alone is not inserted";
    ASSERT_EQ(f.windowAt.size(), 1u);
    double x = 0, y = 0, left = 0, top = 0;
    e.XYAtCharPos(e.CaretPos(), e.CaretLine(), x, y);
    // The window is asked for at the caret, its coordinates cut to whole numbers by the casts.
    EXPECT_EQ(f.windowAt[0], (std::pair<int64_t, int64_t>(static_cast<int64_t>(x + left), static_cast<int64_t>(y + top))));
}

TEST(AutocompleteTest, TrailingSuggestionFollowsTheCaretAtLineEnds) {
    Completing f;
    auto& e = *f.editor;
    // With this on, moving the caret is enough to set or clear the suggestion; the test never
    // calls AutocompleteEOL.
    e.EnableAutocomplete = true;
    e.setText("ren\nsel");
    e.changeSelection(3, 0, false);  // end of line 0
    EXPECT_EQ(e.trailingSuggestion, "ame");
    double x = 0, y = 0;
    e.XYAtCharPos(3, 0, x, y);
    EXPECT_EQ(e.AutocompleteSuggestionInsertionX, x);
    e.changeSelection(1, 0, false);  // inside the word: no suggestion
    EXPECT_EQ(e.trailingSuggestion, "");
    // A text that is exactly its only option gets none.
    e.setText("rename");
    e.changeSelection(6, 0, false);
    EXPECT_EQ(e.trailingSuggestion, "");
}

TEST(AutocompleteTest, AcceptingInTheOptionsCaseOrTheTypedCase) {
    for (bool standard : {true, false}) {
        Completing f;
        auto& e = *f.editor;
        // The lookup finds "rename" for "REN" in both rounds. The standard case replaces the typed
        // letters with the option's own; otherwise they stay and only "ame" is added, giving
        // "REName".
        e.AutocompleteAppliesStandardCase = standard;
        f.typeAtEnd("x REN");
        e.AutocompleteEOL();
        EXPECT_EQ(e.trailingSuggestion, "ame");
        // The undo history starts here, so the single Undo below takes back the accepted option
        // and not the setup.
        e.ResetUndo();
        e.AutocompleteManual();
        EXPECT_EQ(e.Text(), standard ? "x rename" : "x REName") << standard;
        EXPECT_EQ(e.CaretPos(), 8) << standard;
        e.Undo();
        EXPECT_EQ(e.Text(), "x REN") << standard;
    }
}

TEST(AutocompleteTest, AcceptingOverASelectionOrAnEmptyOption) {
    Completing f;
    auto& e = *f.editor;
    f.typeAtEnd("x sel y");
    e.changeSelection(2, 3, false);
    // No options were fetched before this call: the accepted text simply takes the place of the
    // selected "sel".
    e.AutocompleteOptionSelected("relation");
    EXPECT_EQ(e.Text(), "x relation y");
    // Set to zero so that only the empty option is counted: it leaves the text alone but still
    // asks for one redraw.
    f.redraws = 0;
    e.AutocompleteOptionSelected("");
    EXPECT_EQ(e.Text(), "x relation y");
    EXPECT_EQ(f.redraws, 1);
}

TEST(AutocompleteTest, AcceptingInsideAWordReplacesOnlyUpToTheCaret) {
    Completing f({"selection"});
    auto& e = *f.editor;
    // This handler replaces the trie's, which has no word beginning with "selxy" and would offer
    // nothing.
    e.Events.AutocompleteOptionsForPrefix = [](const std::string&) {
        auto options = std::make_shared<AutocompleteOptions>();
        options->Options = {"selection"};
        options->LongestCommonPrefix = "selection";
        return options;
    };
    e.setText("x = selxy");
    e.changeSelection(7, 0, false);  // after "sel", inside "selxy"
    ASSERT_TRUE(e.fetchAutocompleteOptions());
    // The component is the whole word, five characters, but only three stand before the caret.
    // Counting five back from 7 would start at 2 and overwrite "= "; the replacement has to start
    // at 4, where the word begins.
    EXPECT_EQ(e.CurrentAutocompleteOptions()->CurrentPathComponent, "selxy");
    e.AutocompleteOptionSelected("selection");
    EXPECT_EQ(e.Text(), "x = selectionxy") << "nothing before the word is overwritten";
}

TEST(AutocompleteTest, CompletingABlockEndReindentsItsLine) {
    Completing f({"end"});
    auto& e = *f.editor;
    e.setText("begin\n\tbegin\n\t\tx\n\t\te");
    e.setSyntaxDefinition(testing::fixtureDefinition());
    // The text is indented by the editor's own rules first, so the only change of level left to
    // see is the one the completion makes.
    e.ReindentText();
    e.changeSelection(e.TextLength(), 0, false);
    e.AutocompleteEOL();
    e.AutocompleteManual();
    // The new "end" closes the inner "begin", which is indented by one tab, so its line moves back
    // from two tabs to one.
    EXPECT_EQ(e.Text(), "begin\n\tbegin\n\t\tx\n\tend") << "back to the level of its block's opener";
}

TEST(AutocompleteTest, NextPlaceholderSkipsFoldedLinesAndWrapsAround) {
    testing::LangFixture f;
    auto& e = *f.editor;
    //         0         1      2           3    4
    f.load("a <#one#> <#two#>\nbegin\n<#hidden#>\nend\n<#four#>", testing::fixtureDefinition());
    std::vector<std::string> labels;
    e.Events.PlaceholderSelected = [&](const std::string& label, int64_t, const TextLinePtr&,
                                       const std::shared_ptr<TextPlaceholder>&, bool) { labels.push_back(label); };
    e.setEnableLineFoldings(true);
    e.ToggleLineFold(1);
    e.changeSelection(0, 0, false);
    std::vector<std::string> selected;
    for (int i = 0; i < 4; ++i) {
        e.SelectNextPlaceholder();
        selected.push_back(e.SelText());
    }
    // The third step passes over the folded line to "<#four#>", and the fourth, with nothing
    // further down, starts again at the top.
    EXPECT_EQ(selected, (std::vector<std::string>{"<#one#>", "<#two#>", "<#four#>", "<#one#>"}));
    // The event comes once for each jump, the one around the end included.
    EXPECT_EQ(labels.size(), 4u);

    // No placeholder on any shown line: nothing changes.
    testing::LangFixture g;
    g.editor->setText("plain\ntext");
    g.editor->setSyntaxDefinition(testing::fixtureDefinition());
    g.highlightAll();
    g.editor->changeSelection(3, 0, false);
    g.editor->SelectNextPlaceholder();
    EXPECT_EQ(g.editor->SelStart(), 3);
    EXPECT_EQ(g.editor->SelLength(), 0);
}

}  // namespace
}  // namespace vornic::editor
