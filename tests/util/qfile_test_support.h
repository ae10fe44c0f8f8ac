// Helpers of the buffered-file tests: a temporary folder removed at the end of each test, and
// whole-file reads and writes that do not go through the code under test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "support/test_support.h"
#include "util/qfile.h"

class QFileTestBase : public ::testing::Test {
  public:
    static std::string ReadBytes(const std::string& path) { return test_support::ReadFile(path); }

    // Bytes that differ from block to block and inside a block, so misplaced data shows.
    static std::string Pattern(size_t size, uint32_t seed = 1) {
        std::string s(size, '\0');
        uint32_t x = seed;
        for (auto& c : s) {
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 24);
        }
        return s;
    }

  protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        file_ = std::make_unique<T_QFile>();
    }
    void TearDown() override { QFILE_Close(file_.get()); }

    std::string PathOf(const std::string& name) const { return dir_.file(name); }

    std::string WriteBytes(const std::string& name, const std::string& bytes) const {
        const std::string path = PathOf(name);
        test_support::WriteFile(path, bytes);
        return path;
    }

    test_support::TempDir dir_;
    std::unique_ptr<T_QFile> file_;
};
