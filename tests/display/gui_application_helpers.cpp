// The display tests draw text into images and show windows, which needs an application object
// (Qt's font database and widgets belong to it). One is made before the first test and kept to
// the end; ctest runs the programs with QT_QPA_PLATFORM=offscreen.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <memory>

namespace {

class GuiApplicationEnvironment : public testing::Environment {
  public:
    void SetUp() override
    {
        if (QGuiApplication::instance() != nullptr) return;
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

  private:
    int argc_ = 1;
    char name_[16] = "display_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

const testing::Environment* const kGuiEnvironment =
    testing::AddGlobalTestEnvironment(new GuiApplicationEnvironment);

}  // namespace
