// quorva-ufhost LIBRARY PARENT [BLOCKFD]: loads a user-function library in a
// process of its own and makes every call of it the program asks for over the
// socket on its standard input, the rows of a call in the block shared on
// BLOCKFD when there is one (host_protocol.h). A library that crashes, ends the process
// or never returns takes only this process down; the program sees the socket
// close, or its own time limit pass, and goes on without the function.
#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "userfunc/entry_symbol.h"
#include "userfunc/host_protocol.h"
#include "userfunc/library_output.h"

namespace {

using namespace qv::ufhost;

constexpr int kSocket = STDIN_FILENO;

bool ReadAll(void* data, std::size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(kSocket, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAll(const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(kSocket, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

template <class Fn>
Fn Entry(void* handle, const char* name) {
  void* address = ::dlsym(handle, name);
  return address && qv::IsFunctionSymbol(address) ? reinterpret_cast<Fn>(address) : nullptr;
}

// Loads the library and answers the program's requests until it closes the
// socket; the host's exit status.
int Serve(const char* library, SharedBlock* block) {
  void* handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
  using Call = void (*)(double*, double*);
  using Init = void (*)();
  using Waves = void (*)(std::int16_t*, std::int16_t*, std::int16_t*, std::int16_t*, int);
  const Call call = handle ? Entry<Call>(handle, "UserFunction") : nullptr;
  const Init init = handle ? Entry<Init>(handle, "Init") : nullptr;
  const Waves waves = handle ? Entry<Waves>(handle, "InitWaveforms") : nullptr;
  Reply hello;
  hello.status = handle ? 0 : 1;
  hello.rows = (call ? kExportsUserFunction : 0) | (init ? kExportsInit : 0) | (waves ? kExportsInitWaveforms : 0);
  if (!WriteAll(&hello, sizeof hello)) return 1;

  std::vector<std::int16_t> samples;  // the waveform buffers the library was given
  std::uint32_t points = 0;
  std::vector<double> rows;
  for (;;) {
    Request r;
    if (!ReadAll(&r, sizeof r)) return 0;  // the program closed the socket
    Reply reply;
    if (r.op == kInit && init) {
      init();
    } else if (r.op == kWaveforms && waves && r.points <= kMaxPoints) {
      const std::uint32_t present = r.flags & kWaveformBits;
      points = present ? r.points : 0;
      samples.assign(static_cast<std::size_t>(points) * static_cast<std::size_t>(std::popcount(present)), 0);
      // One buffer for each waveform the caller has, in order; none for the others.
      std::int16_t* w[4] = {};
      std::size_t next = 0;
      for (std::uint32_t k = 0; k < 4 && points; ++k)
        if (present & (1u << k)) w[k] = samples.data() + static_cast<std::size_t>(points) * next++;
      waves(w[0], w[1], w[2], w[3], static_cast<int>(r.points));
    } else if (r.op == kCall && call && r.rows <= kMaxRows && (r.points == 0 || r.points == points) &&
               (block || !(r.flags & kInBlock))) {
      if (r.points && !ReadAll(samples.data(), samples.size() * sizeof(std::int16_t))) return 0;
      const std::size_t values = static_cast<std::size_t>(r.rows) * kValues;
      double* inputs = block ? block->in : nullptr;
      double* outputs = block ? block->out : nullptr;
      if (!(r.flags & kInBlock)) {
        rows.resize(2 * values);  // the inputs, then the caller's outputs
        if (!ReadAll(rows.data(), rows.size() * sizeof(double))) return 0;
        inputs = rows.data();
        outputs = rows.data() + values;
      }
      for (std::uint32_t k = 0; k < r.rows; ++k) {
        double* out = outputs + static_cast<std::size_t>(k) * kValues;
        if ((r.flags & kChained) && k > 0) std::memcpy(out + 12, out - kValues + 12, (kValues - 12) * sizeof(double));
        call(inputs + static_cast<std::size_t>(k) * kValues, out);
        if (block) {
          if (out != block->out + static_cast<std::size_t>(k) * kValues)
            std::memcpy(block->out + static_cast<std::size_t>(k) * kValues, out, kValues * sizeof(double));
          std::atomic_ref<std::uint32_t>(block->done).store(k + 1, std::memory_order_release);
        }
      }
      reply.rows = r.rows;
      if (!WriteAll(&reply, sizeof reply)) return 1;
      if (!(r.flags & kInBlock) && !WriteAll(outputs, values * sizeof(double))) return 1;
      continue;
    } else {
      reply.status = 2;  // a request this library can not answer
    }
    if (!WriteAll(&reply, sizeof reply)) return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The host never outlives the program that started it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if ((argc != 3 && argc != 4) || ::getppid() != std::atoi(argv[2])) return 2;
  // The block the program shares with it, when it gave one.
  SharedBlock* block = nullptr;
  if (argc == 4) {
    void* shared = ::mmap(nullptr, sizeof(SharedBlock), PROT_READ | PROT_WRITE, MAP_SHARED, std::atoi(argv[3]), 0);
    if (shared == MAP_FAILED) return 2;
    block = static_cast<SharedBlock*>(shared);
  }
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);  // a faulting library is expected here, not worth a core file
  ::signal(SIGPIPE, SIG_IGN);
  CaptureLibraryOutput(argv[1]);  // when it can not, they stay where the program put them: nowhere
  const int status = Serve(argv[1], block);
  // What the library wrote last reaches its file before the host ends (the
  // program gives a host that ends by itself 200 ms before it ends it).
  FinishLibraryOutput(100);
  return status;
}
