/*
 * Maps each guardian event to a four-byte atomic flag in a POSIX shared-memory object. The
 * constructor opens or creates all five in enum order and keeps the mappings in flags_. Set, Reset
 * and IsSet store or load that flag, and the destructor unmaps them.
 */
#include "runtime/GuardianEvents.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace runtime {

namespace {

using TFlag = std::atomic<std::uint32_t>;
// The flag lives in memory shared with another process: it must not need a
// lock of this process.
static_assert(TFlag::is_always_lock_free);

// Indexed by the enum value, so its order must match TGuardianEvent.
constexpr std::string_view kNames[kGuardianEventCount] = {
    "DialtroveMainThread", "DialtroveMainThreadBusy", "DialtroveStartup",
    "DialtroveShutdown",   "DialtroveCallStream",
};

// Reads errno, so a caller must put it back after any close that comes in between.
[[noreturn]] void Fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

TFlag* OpenFlag(const std::string& name) {
  const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT, 0600);
  if (fd < 0) Fail("Cannot open the event " + name);
  struct stat info {};
  // Creator and opener may race here; both only ever grow the object to the
  // flag's size, and growing fills with zero (not signalled).
  if (fstat(fd, &info) != 0 ||
      (info.st_size < static_cast<off_t>(sizeof(TFlag)) && ftruncate(fd, sizeof(TFlag)) != 0)) {
    // close may change errno, so it is saved and restored; the exception then carries the fstat or
    // ftruncate error.
    const int error = errno;
    close(fd);
    errno = error;
    Fail("Cannot create the event " + name);
  }
  void* memory = mmap(nullptr, sizeof(TFlag), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  const int error = errno;
  // The mapping stays valid after the descriptor is closed, so the descriptor is not kept.
  close(fd);
  if (memory == MAP_FAILED) {
    errno = error;
    Fail("Cannot map the event " + name);
  }
  return static_cast<TFlag*>(memory);
}

}  // namespace

std::string_view GuardianEventName(TGuardianEvent event) {
  return kNames[static_cast<int>(event)];
}

std::string TGuardianEvents::ObjectName(TGuardianEvent event, std::string_view scope) {
  std::string name = "/";
  name += GuardianEventName(event);
  // The scope is appended unchanged, so an empty scope yields the program's own objects.
  name += scope;
  return name;
}

TGuardianEvents::TGuardianEvents(std::string scope) : scope_(std::move(scope)) {
  try {
    for (int i = 0; i < kGuardianEventCount; ++i) {
      flags_[i] = OpenFlag(ObjectName(static_cast<TGuardianEvent>(i), scope_));
    }
  } catch (...) {
    for (TFlag* flag : flags_) {
      if (flag) munmap(flag, sizeof(TFlag));
    }
    throw;
  }
}

TGuardianEvents::~TGuardianEvents() {
  for (TFlag* flag : flags_) {
    if (flag) munmap(flag, sizeof(TFlag));
  }
}

void TGuardianEvents::Set(TGuardianEvent event) { flags_[static_cast<int>(event)]->store(1); }

void TGuardianEvents::Reset(TGuardianEvent event) { flags_[static_cast<int>(event)]->store(0); }

bool TGuardianEvents::IsSet(TGuardianEvent event) const {
  return flags_[static_cast<int>(event)]->load() != 0;
}

void TGuardianEvents::Remove(std::string_view scope) {
  for (int i = 0; i < kGuardianEventCount; ++i) {
    // The result of shm_unlink is ignored, so an object that is already gone is skipped without
    // error.
    shm_unlink(ObjectName(static_cast<TGuardianEvent>(i), scope).c_str());
  }
}

}  // namespace runtime
