// The shared set-up of the find tests: a fresh class-wide find state, one
// alert counter for the editor and the operations, and a focused editor
// (a stand-in) that a test may take away.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <memory>

#include "StandInEditor.h"
#include "app/find/FindWindow.h"

namespace vornic::app::test {

class FindFixture : public ::testing::Test {
protected:
    void SetUp() override {
        FindWindow::resetForTests();
        FindWindow::setCurrentFocusedField([this] { return std::shared_ptr<FindTarget>(editor); });
        FindWindow::setAlertWithoutEditor([this] { ++alerts; });
    }
    void TearDown() override { FindWindow::resetForTests(); }

    StandInEditor& focus(const std::u32string& text) {
        editor = std::make_shared<StandInEditor>(text, &alerts);
        return *editor;
    }
    static FindWindow::Shared& S() { return FindWindow::shared(); }
    static std::vector<std::string> keys(const std::optional<OrderedMap<std::string>>& h) {
        std::vector<std::string> out;
        if (h)
            for (const auto& [k, v] : *h) out.push_back(k);
        return out;
    }
    static QString status() {
        FindWindow* w = S().CurrentFindWindow;
        return w ? w->results()->text() : QString("<closed>");
    }

    std::shared_ptr<StandInEditor> editor;
    int alerts = 0;
};

}  // namespace vornic::app::test
