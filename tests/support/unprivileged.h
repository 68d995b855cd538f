// Runs a check the way an ordinary user would meet it. Root writes into
// read-only folders regardless, so under root (as on the CI machine) the check
// runs in a child process that has dropped to the user "nobody".
#pragma once

#include <linux/capability.h>
#include <linux/securebits.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace qv::test {

enum class UnprivilegedResult { kPassed, kFailed, kNotPossible };

// `check` returns whether what it saw is right. It runs in a forked child
// under root, so it must report through its result only (no EXPECT inside),
// and `ready` tells, as that user, whether the set-up it needs holds (the
// folders on the way can be entered, the file can be read); when it does
// not, or the user cannot be changed, the result is kNotPossible.
inline UnprivilegedResult AsUnprivileged(const std::function<bool()>& ready, const std::function<bool()>& check) {
  if (::geteuid() != 0) {
    if (!ready()) return UnprivilegedResult::kNotPossible;
    return check() ? UnprivilegedResult::kPassed : UnprivilegedResult::kFailed;
  }
  const pid_t pid = ::fork();
  if (pid < 0) return UnprivilegedResult::kNotPossible;
  if (pid == 0) {
    constexpr unsigned kNobody = 65534;
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0 || ::geteuid() == 0) ::_exit(77);
    if (!ready()) ::_exit(77);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  if (!WIFEXITED(status)) return UnprivilegedResult::kFailed;
  switch (WEXITSTATUS(status)) {
    case 0:
      return UnprivilegedResult::kPassed;
    case 77:
      return UnprivilegedResult::kNotPossible;
    default:
      return UnprivilegedResult::kFailed;
  }
}

// For a check that a fork cannot carry (a whole program with its threads):
// within its scope the calling thread, and every thread and program it
// starts from then on, meets file permissions as an ordinary user does. Under
// root, root's overrides of them (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH,
// CAP_FOWNER) are dropped from the thread, and a program it starts does not
// get them back (SECBIT_NOROOT); the files stay root's own, so only what
// their modes refuse their owner is refused. Active() is false when this
// could not be arranged: the check cannot run here.
class WithoutPermissionOverride {
 public:
  WithoutPermissionOverride() {
    if (::geteuid() != 0) {
      active_ = true;
      return;
    }
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    const int bits = ::prctl(PR_GET_SECUREBITS);
    if (bits < 0) return;
    savedBits_ = bits;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
      reduced[cap / 32].effective &= ~(1u << (cap % 32));
      reduced[cap / 32].inheritable &= ~(1u << (cap % 32));
    }
    if (::prctl(PR_SET_SECUREBITS, savedBits_ | SECBIT_NOROOT) != 0) return;
    if (::syscall(SYS_capset, &header_, reduced) != 0) {
      ::prctl(PR_SET_SECUREBITS, savedBits_);
      return;
    }
    changed_ = active_ = true;
  }
  ~WithoutPermissionOverride() {
    if (!changed_) return;
    ::syscall(SYS_capset, &header_, saved_);
    ::prctl(PR_SET_SECUREBITS, savedBits_);
  }
  WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
  WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;
  bool Active() const { return active_; }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  int savedBits_ = 0;
  bool changed_ = false;
  bool active_ = false;
};

}  // namespace qv::test
