// What the program and the user-function host (quorva-ufhost) say to each
// other over the socket the host is given as its standard input. Each request
// is a Request followed by its payload; each answer a Reply followed by its
// payload. Both sides run on one machine: the layout is the native one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::ufhost {

enum Op : std::uint32_t {
  kInit = 1,       // Init()
  kWaveforms = 2,  // InitWaveforms(): points, flags the waveforms the caller has buffers for
  // UserFunction() once per row: [points int16 samples of each waveform the
  // caller has, in order], rows x 16 inputs, rows x 16 outputs as the caller
  // had them; the answer: the outputs
  kCall = 3,
};

// kWaveforms: bit k (k = 0 to 3) set when the caller has a buffer for
// waveform k + 1. The library is given a buffer for each of those and a null
// pointer for every other (a sonde with fewer than four waveforms).
inline constexpr std::uint32_t kWaveformBits = 0xF;
// kCall: each row after the first starts with the outputs beyond the first
// twelve that the row before it left (consecutive calls on one output array).
inline constexpr std::uint32_t kChained = 2;
// kCall: the rows' inputs and the caller's outputs are in the shared block,
// not in the request, and the outputs are left there, not in the answer.
inline constexpr std::uint32_t kInBlock = 4;

// The entry points the host found as functions (the first Reply's rows).
inline constexpr std::uint32_t kExportsUserFunction = 1;
inline constexpr std::uint32_t kExportsInit = 2;
inline constexpr std::uint32_t kExportsInitWaveforms = 4;

inline constexpr std::uint32_t kValues = 16;        // inputs and outputs of a row
inline constexpr std::uint32_t kMaxRows = 4096;     // rows in one request
inline constexpr std::uint32_t kMaxPoints = 65536;  // samples of one waveform

// What the library writes to its standard output and error goes to a file of
// its own beside the library: its name with this extension, made anew at the
// library's first write in each run of it (the check's, each host's) and cut
// at kOutputLimit bytes; when the library's folder takes no file, one file of
// the library's in the temporary folder (library_output.h). The program's own
// streams never see any of it.
inline constexpr const char* kOutputExt = ".out";
inline constexpr std::size_t kOutputLimit = std::size_t{1} << 20;

// The block the program shares with the host (the host's descriptor
// kBlockFd, named as its third argument): the rows of a call travel here
// rather than through the socket, and while the host works through them it
// leaves each row's outputs here and then counts the row done. When the
// library takes the host down partway, the rows done before the fault keep
// their outputs, and a long call that still moves on is not taken for a hung
// one.
inline constexpr int kBlockFd = 3;
struct SharedBlock {
  std::uint32_t done = 0;  // rows of the current call done (the program sets 0 first)
  std::uint32_t spare[15] = {};
  double in[kMaxRows * kValues] = {};
  double out[kMaxRows * kValues] = {};
};

struct Request {
  std::uint32_t op = 0;
  std::uint32_t rows = 0;
  std::uint32_t points = 0;
  std::uint32_t flags = 0;
};
static_assert(sizeof(Request) == 16);

// status 0: done; the first reply (after loading) also carries the exports in
// rows, and status 1 when the library could not be loaded.
struct Reply {
  std::uint32_t status = 0;
  std::uint32_t rows = 0;
};
static_assert(sizeof(Reply) == 8);

}  // namespace qv::ufhost
