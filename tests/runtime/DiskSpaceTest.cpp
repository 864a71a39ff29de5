// The low-disk warning: once per fall below the threshold, never a flood.
#include "runtime/DiskSpace.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace runtime {
namespace {

constexpr std::uint64_t kMB = 1024 * 1024;

TEST(DiskSpaceTest, OneWarningPerFallBelowTheThreshold) {
  TLowDiskAlarm alarm;
  struct TStep {
    std::uint64_t freeMB;
    std::uint64_t thresholdMB;
    bool warns;
  } steps[] = {
      {5000, 1024, false},
      {1023, 1024, true},   // falls below
      {900, 1024, false},   // still low: said already
      {1030, 1024, false},  // wavering around the threshold
      {1000, 1024, false},
      {1127, 1024, false},  // a tenth above re-arms it
      {1000, 1024, true},
      {10, 0, false},       // switched off
      {10, 1024, true},     // and on again while low
      {10, 1024, false},
  };
  int index = 0;
  for (const TStep& step : steps) {
    SCOPED_TRACE(index++);
    const auto warning = alarm.Check(step.freeMB * kMB, step.thresholdMB * kMB);
    EXPECT_EQ(warning.has_value(), step.warns);
    if (warning) {
      EXPECT_EQ(*warning, std::string(kLowDiskText) + std::to_string(step.freeMB));
    }
  }
}

TEST(DiskSpaceTest, FreeBytesOfARealFolderAndOfNone) {
  const auto bytes = FreeDiskBytes(std::filesystem::temp_directory_path().string());
  ASSERT_TRUE(bytes.has_value());
  EXPECT_GT(*bytes, 0u);
  EXPECT_FALSE(FreeDiskBytes("/no/such/folder/here").has_value());
}

}  // namespace
}  // namespace runtime
