// The process table: the caller's own processes with their names, and signals to them. One
// interface for everything that looks at or ends processes (the scans, the enforcer, the app
// watcher, web automation); tests install a fake or narrow the real one to a folder.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace zorv::platform::process_table {

struct Process {
  pid_t pid = 0;
  // The name as the system reports it: bytes, not necessarily UTF-8.
  std::string name;
  uid_t uid = 0;
  // When it started, in clock ticks after boot: with the pid, it tells a process from a later
  // one that was given the same pid.
  std::uint64_t start_time = 0;
};

enum class Signal { Term, Kill };

// Whether a process's name (as `Process::name` holds it) is one a caller looks for.
using NameFilter = std::function<bool(std::string_view name)>;

class ProcessTable {
 public:
  virtual ~ProcessTable() = default;
  // Every live process of the caller's user; zombies and processes that end mid-read are left out.
  virtual std::vector<Process> snapshot() const = 0;
  // The processes of a snapshot whose names `wanted` accepts.
  virtual std::vector<Process> snapshot_named(const NameFilter& wanted) const;
  // One process, by the same rules as the snapshot.
  virtual std::optional<Process> find(pid_t pid) const = 0;
  // Only a process the table lists can be signalled; the error is the system's own text.
  virtual Status send(pid_t pid, Signal signal) = 0;
};

// The Linux backend over /proc. When `comm` holds the kernel's 15-byte cut, the name is the base
// name of the executable instead. A search by name reads each process's name and looks at the
// user and state only of the names wanted: a fraction of a whole snapshot's reads.
class ProcTable final : public ProcessTable {
 public:
  std::vector<Process> snapshot() const override;
  std::vector<Process> snapshot_named(const NameFilter& wanted) const override;
  std::optional<Process> find(pid_t pid) const override;
  Status send(pid_t pid, Signal signal) override;
};

// The table the modules use: /proc unless a test installed another.
ProcessTable& current();
// Test programs only; nullptr restores /proc. The table must outlive its use.
void set_current_for_tests(ProcessTable* table);

// Test programs only: /proc then lists just the processes whose executable (links resolved) lies
// under `folder`, so tests running side by side never see or signal each other's processes.
// Release builds never set it.
void set_scope_for_tests(std::optional<std::filesystem::path> folder);

}  // namespace zorv::platform::process_table
