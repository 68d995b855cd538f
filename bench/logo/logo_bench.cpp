// Deciding on a logo bitmap read from an open file: a few bytes of
// run-length codes that claim a picture larger than any logo are refused in
// less time than a logo of the size the program ships takes to load, and the
// largest logo a few bytes of codes can give costs what the same picture
// stored plain does (within twice: the work is the picture's, not the
// codes').
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QByteArray>
#include <string>

#include "bench/ratio_report.h"
#include "platform/text/msgbox.h"
#include "print/page/dib.h"
#include "tests/print/page/bmp_fixtures.h"

namespace {

// The largest picture a logo can be, 2048 x 2048 at 8 bits, in 14 bytes of
// codes or plain.
std::string LargestRunLengthLogo() {
  return qvtest::RunLengthBmp(2048, 2048, 8, std::string("\x03\x01\0\x02\0\xC8\0\0\x02\x01\0\0\0\x01", 14));
}

std::string LargestPlainLogo() {
  std::string bits(std::size_t(2048) * 2048, '\0');
  bits[0] = bits[1] = bits[2] = '\1';
  return qvtest::MakeBmp(
      {.width = 2048, .height = 2048, .bitCount = 8, .clrUsed = 2, .palette = {0xFFFFFF, 0}, .pixels = bits});
}

// A 1-bit logo of 256 x 256, the size the program folder ships.
std::string PlainLogo() {
  std::string bits(32 * 256, '\0');
  for (std::size_t i = 0; i < bits.size(); i += 5) bits[i] = '\x5A';
  return qvtest::MakeBmp({.width = 256, .height = 256, .bitCount = 1, .palette = {0xFFFFFF, 0}, .pixels = bits});
}

void Read(benchmark::State& state, const std::string& bytes, bool taken) {
  qv::SetMessageBoxHandler([](const qv::MessageBoxRequest&) { return int(qv::IDOK); });
  QByteArray data = QByteArray::fromStdString(bytes);
  for (auto _ : state) {
    QBuffer in(&data);
    in.open(QIODevice::ReadOnly);
    qv::print::CDib dib;
    if (dib.ReadBmp(in) != taken) {
      state.SkipWithError(taken ? "the logo was refused" : "the bitmap was taken");
      break;
    }
    benchmark::DoNotOptimize(dib.Bits().data());
  }
  qv::SetMessageBoxHandler(nullptr);
}

void BM_RefuseHugeRunLengthClaim(benchmark::State& state) {
  Read(state, qvtest::RunLengthClaimingAHugePicture(8197, 8193, 8), false);
}
BENCHMARK(BM_RefuseHugeRunLengthClaim);

void BM_TakeShippedSizeLogo(benchmark::State& state) {
  Read(state, PlainLogo(), true);
}
BENCHMARK(BM_TakeShippedSizeLogo);

void BM_TakeLargestRunLengthLogo(benchmark::State& state) {
  Read(state, LargestRunLengthLogo(), true);
}
BENCHMARK(BM_TakeLargestRunLengthLogo);

void BM_TakeLargestPlainLogo(benchmark::State& state) {
  Read(state, LargestPlainLogo(), true);
}
BENCHMARK(BM_TakeLargestPlainLogo);

}  // namespace

int main(int argc, char** argv) {
  return qv::bench::RunWithRatios(argc, argv,
                                  {{"BM_RefuseHugeRunLengthClaim", "BM_TakeShippedSizeLogo", 1, 1, 1,
                                    "80-byte run-length claim of 8197 x 8193 refused / 256 x 256 logo"},
                                   {"BM_TakeLargestRunLengthLogo", "BM_TakeLargestPlainLogo", 2, 1, 1,
                                    "2048 x 2048 logo in 14 bytes of codes / stored plain"}});
}
