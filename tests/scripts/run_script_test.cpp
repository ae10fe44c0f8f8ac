// scripts/run.sh in a checkout that was moved or copied after its first build: the build folder's
// CMake cache names the old source folder, which CMake refuses; the script configures the build
// folder for the checkout's new place and starts the program built there, keeping the files the
// program keeps in its build folder. The checkout is a small CMake project of its own (its
// "program" says which source folder it was configured from) with the real run.sh and a
// dependency installer that has nothing to do.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace run_script_test {

namespace {

namespace fs = std::filesystem;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

constexpr const char* kProject = R"cmake(cmake_minimum_required(VERSION 3.16)
project(fake_checkout NONE)
file(WRITE ${CMAKE_BINARY_DIR}/telvoro "#!/bin/sh\necho \"configured from ${CMAKE_SOURCE_DIR}\"\n")
file(CHMOD ${CMAKE_BINARY_DIR}/telvoro PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
)cmake";

struct ScriptRun {
    int status = -1;
    std::string out;
    std::string err;
};

class RunScript : public testing::Test {
protected:
    // A checkout in the folder "name" of the temporary folder.
    std::string MakeCheckout(const std::string& name)
    {
        const std::string root = dir_.file(name);
        fs::create_directories(root + "/scripts");
        fs::copy_file(std::string(TELVORO_SOURCE_DIR) + "/scripts/run.sh", root + "/scripts/run.sh");
        WriteFile(root + "/scripts/install-deps.sh", "#!/bin/sh\nexit 0\n");
        chmod((root + "/scripts/install-deps.sh").c_str(), 0755);
        WriteFile(root + "/CMakeLists.txt", kProject);
        return root;
    }
    ScriptRun Start(const std::string& root)
    {
        const std::string command = "cd '" + dir_.path() + "' && bash '" + root + "/scripts/run.sh' >'" +
                                    dir_.file("out.txt") + "' 2>'" + dir_.file("err.txt") + "'";
        const int raw = std::system(command.c_str());
        ScriptRun run;
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = ReadFile(dir_.file("out.txt"));
        run.err = ReadFile(dir_.file("err.txt"));
        return run;
    }

    TempDir dir_;
};

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

TEST_F(RunScript, AMovedCheckoutIsConfiguredForItsNewPlace)
{
    const std::string first = MakeCheckout("first");
    ScriptRun run = Start(first);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(EndsWith(run.out, "configured from " + first + "\n")) << run.out;
    WriteFile(first + "/build/settings.ini", "kept");  // what the program keeps in its folder

    // Started again in place, the cache is kept.
    run = Start(first);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("configuring it for"), std::string::npos) << run.err;

    const std::string moved = dir_.file("moved");
    fs::rename(first, moved);
    run = Start(moved);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(EndsWith(run.out, "configured from " + moved + "\n")) << run.out;
    EXPECT_NE(run.err.find("configuring it for " + moved), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(moved + "/build/settings.ini"), "kept");
}

TEST_F(RunScript, ACopiedCheckoutLeavesTheOriginalsBuildAlone)
{
    const std::string original = MakeCheckout("original");
    ASSERT_EQ(Start(original).status, 0);
    const std::string copy = dir_.file("copy");
    fs::copy(original, copy, fs::copy_options::recursive);
    ScriptRun run = Start(copy);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(EndsWith(run.out, "configured from " + copy + "\n")) << run.out;
    run = Start(original);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(EndsWith(run.out, "configured from " + original + "\n")) << run.out;
    EXPECT_EQ(run.err.find("configuring it for"), std::string::npos) << run.err;
}

}  // namespace run_script_test
