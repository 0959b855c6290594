// A home folder and a system root of the test's own, so the data commands never reach the real
// ones; the App Group container is looked up afresh under the new home.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/data.h"
#include "support/log.h"
#include "support/temp_dir.h"

namespace zorv::testing {

class DataEnv {
 public:
  DataEnv();
  ~DataEnv();
  DataEnv(const DataEnv&) = delete;
  DataEnv& operator=(const DataEnv&) = delete;

  std::filesystem::path home() const { return tmp_ / "home"; }
  std::filesystem::path app_support() const { return home() / "Library" / "Application Support"; }
  std::filesystem::path per_user_dir() const { return app_support() / "com.rarazivid"; }
  std::filesystem::path per_user_file() const { return per_user_dir() / "zorv-block-data.json"; }
  std::filesystem::path older_file(const std::string& folder) const {
    return app_support() / folder / "zorv-block-data.json";
  }
  std::filesystem::path root() const { return tmp_ / "root"; }
  std::filesystem::path shared_dir() const { return tmp_ / "root" / "var" / "lib" / "zorv-block"; }
  std::filesystem::path shared_file() const { return shared_dir() / "zorv-block-data.json"; }
  std::filesystem::path mirror() const {
    return home() / "Library" / "Group Containers" / "group.com.rarazivid.shared" /
           "zorv-block-data.json";
  }

  const commands::data::HomeAppDataDir app;

 private:
  TempDir tmp_;
  std::optional<std::string> old_home_;
};

// A resolver without a home folder.
class NoAppDataDir final : public commands::data::AppDataDirResolver {
 public:
  std::optional<std::filesystem::path> app_data_dir() const override { return std::nullopt; }
};

// Collects log lines while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<std::string> lines() const;
  bool contains(const std::string& fragment) const;
  // Lines that are exactly this level and message after the date, time and target.
  int count(std::string_view level, std::string_view message) const;
  bool has(std::string_view level, std::string_view message) const {
    return count(level, message) > 0;
  }

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// Sets the modification time to the given seconds and nanoseconds.
void set_mtime(const std::filesystem::path& path, long sec, long nsec);
unsigned mode_of(const std::filesystem::path& path);

}  // namespace zorv::testing
