// Tests that draw text need a QGuiApplication (fonts come from its font database), tests of
// windows a QApplication. Including this header in any test file of a program creates a
// QApplication (which is both), on the offscreen platform, before the first test runs, and
// destroys it after the last, so the font caches it holds are released.
#pragma once

#include <gtest/gtest.h>

#include <QtWidgets/QApplication>

#include <cstdlib>
#include <memory>

namespace test_support {

class GuiApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        if (QGuiApplication::instance() == nullptr) {
            application_ = std::make_unique<QApplication>(argc_, argv_);
        }
    }
    void TearDown() override { application_.reset(); }
    // Reached without TearDown only when a forked child of a test calls exit(): that child
    // has none of Qt's threads, so the application is left alone rather than destroyed.
    ~GuiApplicationEnvironment() override { (void)application_.release(); }

private:
    int argc_ = 1;
    char name_[16] = "telvoro_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
};

inline ::testing::Environment* const kGuiApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new GuiApplicationEnvironment);

}  // namespace test_support
