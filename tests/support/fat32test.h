// The GoogleTest fixture of the tests on a real FAT32 volume (fat32volume.h).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "fat32volume.h"

// Tests on the FAT32 volume: `folder()` is its root, empty at the start of every test.
class Fat32Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() { volume_ = new Fat32Volume(); }
    static void TearDownTestSuite()
    {
        delete volume_;
        volume_ = nullptr;
    }
    void SetUp() override
    {
        if (!volume_->mounted()) GTEST_SKIP() << volume_->reason();
    }
    void TearDown() override
    {
        if (volume_->mounted()) volume_->Empty();
    }

    static const std::string& folder() { return volume_->folder(); }
    static bool throughFusefat() { return volume_->throughFusefat(); }

private:
    inline static Fat32Volume* volume_ = nullptr;
};
