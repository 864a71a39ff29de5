// A PBX command queue as limit management sees it: remove outdated copies of
// a command, queue a command, take the last one back. The command drivers
// implement it (pbx/CDM.h).
#pragma once

#include <string>
#include <string_view>

namespace calls {

// Main-thread objects.
class ICommandQueue {
 public:
  virtual ~ICommandQueue() = default;
  // Appends the encoded command; a non-empty format ("Queued command %s.")
  // is written to the commands log with the command's description.
  virtual void AddCommand(const std::string& command, std::string_view format, int retries) = 0;
  // Removes every pending copy of the command except the one being executed.
  virtual void DeleteOutdated(const std::string& command) = 0;
  // True while the command is the one being sent to the PBX.
  virtual bool IsExecuting(const std::string& command) const = 0;
  // Removes the entry at index (an empty format logs nothing); returns its command.
  virtual std::string RemoveCommand(int index, std::string_view format) = 0;
  virtual int Count() const = 0;
};

}  // namespace calls
