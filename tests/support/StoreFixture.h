#pragma once
// A test on a preferences store of its own in a fresh folder, with the game's class-wide state as a
// fresh process has it before and after.
#include "app/ClassWideState.h"
#include "platform/PlayerPrefs.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

class StoreTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine::PlayerPrefs::Open(dir));
        cadence::ResetClassWideState();
    }
    void TearDown() override {
        engine::PlayerPrefs::DeleteAll();
        engine::PlayerPrefs::Close();
        cadence::ResetClassWideState();
    }

    TempDir tmp{"cadence-store"};
    std::string dir = tmp.str();
};

}  // namespace testsupport
