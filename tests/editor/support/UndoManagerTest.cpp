// The undo manager: grouping by event id, the undo and redo stacks, the
// enabled switch, and the mends: the saved-state marker behind IsDirty and
// the `undoing` flag cleared when a record throws. A randomized check runs
// pushes, undos, redos and saves against a model of the texts.
#include "editor/support/UndoManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace vornic::editor {
namespace {

// A record that logs its replays ("u:A", "r:A"); a hook runs inside Undo.
class LoggedAction : public UndoableAction {
public:
    LoggedAction(std::string name, int64_t id, std::vector<std::string>& log) : name(std::move(name)), log(log) {
        setEventID(id);
    }
    int64_t EventID() const override { return id; }
    void setEventID(int64_t value) override { id = value; }
    void Undo() override {
        log.push_back("u:" + name);
        if (onUndo) onUndo();
    }
    void Redo() override { log.push_back("r:" + name); }

    std::string name;
    int64_t id = 0;
    std::vector<std::string>& log;
    std::function<void()> onUndo;
};

class UndoManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager.setMenuRefresh([this] { ++refreshes; });
    }
    std::shared_ptr<LoggedAction> push(const std::string& name, int64_t id) {
        auto a = std::make_shared<LoggedAction>(name, id, log);
        manager.Push(a);
        return a;
    }
    UndoManager manager;
    std::vector<std::string> log;
    int refreshes = 0;
};

using Log = std::vector<std::string>;

TEST_F(UndoManagerTest, NewManager) {
    EXPECT_FALSE(manager.CanUndo());
    EXPECT_FALSE(manager.CanRedo());
    EXPECT_FALSE(manager.IsDirty());
    EXPECT_FALSE(manager.IsUndoing());
    EXPECT_TRUE(manager.Enabled());
    manager.Undo();
    manager.Redo();
    EXPECT_EQ(refreshes, 0);  // nothing to do: no refresh
}

TEST_F(UndoManagerTest, AGroupGoesBackNewestFirstAndComesBackInItsOrder) {
    push("A", 7);
    push("B", 7);
    push("C", 7);
    manager.Undo();
    EXPECT_EQ(log, (Log{"u:C", "u:B", "u:A"}));
    EXPECT_EQ(manager.redoDepth(), 3u);
    EXPECT_FALSE(manager.CanUndo());
    manager.Redo();
    EXPECT_EQ(log, (Log{"u:C", "u:B", "u:A", "r:A", "r:B", "r:C"}));
    EXPECT_EQ(refreshes, 2);
}

TEST_F(UndoManagerTest, GroupsEndAtTheFirstOtherIdAndIdZeroStandsAlone) {
    push("a", 7);
    push("b", 7);
    push("c", 0);
    push("d", 0);
    push("e", 9);
    push("f", 9);
    manager.Undo();
    EXPECT_EQ(log, (Log{"u:f", "u:e"}));
    manager.Undo();
    manager.Undo();
    EXPECT_EQ(log, (Log{"u:f", "u:e", "u:d", "u:c"}));
    manager.Undo();
    EXPECT_EQ(log, (Log{"u:f", "u:e", "u:d", "u:c", "u:b", "u:a"}));
}

TEST_F(UndoManagerTest, UndoWithAnIdTheTopDoesNotCarryOnlyRefreshes) {
    push("a", 7);
    manager.Undo(5);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(manager.undoDepth(), 1u);
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(manager.IsUndoing());
}

TEST_F(UndoManagerTest, APushDropsTheRedoStackButNotWhileAReplayRuns) {
    auto a = push("a", 0);
    push("b", 0);
    // The replay's own change arrives while undoing and is dropped.
    a->onUndo = [this] { push("replay", 0); };
    manager.Undo();
    manager.Undo();
    EXPECT_EQ(manager.redoDepth(), 2u);
    EXPECT_EQ(manager.undoDepth(), 0u);
    push("c", 0);
    EXPECT_FALSE(manager.CanRedo());
}

TEST_F(UndoManagerTest, DisabledItKeepsItsHistoryUntouched) {
    push("a", 0);
    manager.setEnabled(false);
    push("b", 0);
    manager.Undo();
    manager.Redo();
    EXPECT_FALSE(manager.CanUndo());
    EXPECT_TRUE(log.empty());
    manager.setEnabled(true);
    EXPECT_EQ(manager.undoDepth(), 1u);
    manager.Undo();
    EXPECT_EQ(log, (Log{"u:a"}));
}

TEST_F(UndoManagerTest, ResetForgetsAndResetDirtyFlagKeeps) {
    push("a", 0);
    manager.Undo();
    push("b", 0);
    EXPECT_TRUE(manager.IsDirty());
    manager.ResetDirtyFlag();
    EXPECT_FALSE(manager.IsDirty());
    EXPECT_TRUE(manager.CanUndo());
    const int before = refreshes;
    manager.Reset();
    EXPECT_FALSE(manager.CanUndo());
    EXPECT_FALSE(manager.CanRedo());
    EXPECT_FALSE(manager.IsDirty());
    EXPECT_EQ(refreshes, before + 1);
}

TEST_F(UndoManagerTest, DirtyFollowsTheSavedState) {
    manager.ResetDirtyFlag();
    push("a", 7);
    push("b", 7);
    EXPECT_TRUE(manager.IsDirty());
    manager.Undo();
    EXPECT_FALSE(manager.IsDirty());
    manager.Redo();
    EXPECT_TRUE(manager.IsDirty());
}

TEST_F(UndoManagerTest, ATextUnlikeTheSavedOneIsNeverClean) {
    push("a", 0);
    manager.ResetDirtyFlag();
    manager.Undo();
    EXPECT_TRUE(manager.IsDirty());
    // A counter of moves would be back at 0 here and call the text clean.
    push("b", 0);
    EXPECT_TRUE(manager.IsDirty());
    // The saved text was in the dropped redo stack: it cannot come back.
    manager.Undo();
    EXPECT_TRUE(manager.IsDirty());
    manager.ResetDirtyFlag();
    EXPECT_FALSE(manager.IsDirty());
}

TEST_F(UndoManagerTest, ARecordThatThrowsLeavesTheManagerRecording) {
    auto a = push("a", 7);
    push("b", 7);
    a->onUndo = [] { throw std::runtime_error("replay failed"); };
    const int before = refreshes;
    EXPECT_THROW(manager.Undo(), std::runtime_error);
    EXPECT_FALSE(manager.IsUndoing());
    EXPECT_EQ(log, (Log{"u:b", "u:a"}));
    EXPECT_EQ(manager.redoDepth(), 2u);  // already moved when it threw
    EXPECT_EQ(refreshes, before);
    push("c", 0);
    EXPECT_EQ(manager.undoDepth(), 1u);
    EXPECT_FALSE(manager.CanRedo());
}

// Random pushes, grouped undos and redos, saves and resets against a model:
// the text is the list of records applied, each push adding a token no
// other push adds, so two texts are equal exactly when they are the same
// state of the history. IsDirty must hold exactly when the text differs
// from the saved one.
TEST(UndoManagerRandomized, IsDirtyExactlyWhenTheTextDiffersFromTheSavedOne) {
    struct Token : UndoableAction {
        Token(int token, int64_t id, std::vector<int>& text) : token(token), id(id), text(text) {}
        int64_t EventID() const override { return id; }
        void setEventID(int64_t v) override { id = v; }
        void Undo() override {
            ASSERT_FALSE(text.empty());
            ASSERT_EQ(text.back(), token);
            text.pop_back();
        }
        void Redo() override { text.push_back(token); }
        int token;
        int64_t id;
        std::vector<int>& text;
    };
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        UndoManager manager;
        std::vector<int> text, saved;
        int nextToken = 0;
        int64_t group = 0;
        for (int step = 0; step < 60; ++step) {
            const int op = std::uniform_int_distribution<int>(0, 9)(rng);
            if (op < 4) {
                if (std::uniform_int_distribution<int>(0, 2)(rng) == 0) group = std::uniform_int_distribution<int>(0, 3)(rng);
                text.push_back(nextToken);
                manager.Push(std::make_shared<Token>(nextToken++, group, text));
            } else if (op < 6) {
                manager.Undo();
            } else if (op < 8) {
                manager.Redo();
            } else if (op == 8) {
                manager.ResetDirtyFlag();
                saved = text;
            } else if (std::uniform_int_distribution<int>(0, 3)(rng) == 0) {
                manager.Reset();
                saved = text;
            }
            ASSERT_EQ(manager.IsDirty(), text != saved) << "round " << round << " step " << step;
        }
    }
}

}  // namespace
}  // namespace vornic::editor
