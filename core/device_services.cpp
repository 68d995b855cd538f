/*
 * Maps a device error's kind and code through small tables to string IDs and loaded texts, and
 * routes messages. Sonde and winch lines go to sinks registered per kind; error boxes open one at
 * a time; diagnostics boxes run on detached threads, with at most one open per text. Each piece of
 * shared state has its own guard: the sinks sit under g_sinkMutex, the open diagnostics texts
 * under g_diagMutex, and the error box uses the atomic g_bMessageBoxOpen.
 */
#include "device_services.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "core/globals.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "platform/trace/trace.h"

namespace {

// The ID that Find returns for any code missing from its table.
constexpr unsigned kUnknownError = 32194;
constexpr unsigned kErrorBoxCaption = 32209;
constexpr unsigned kCommonErrorCaption = 32047;
constexpr unsigned kDatabaseErrorCaption = 32048;
constexpr unsigned kDatabaseErrorText = 32070;
constexpr const char* kDiagnosticsCaption = "Diagnostics";

// Several codes may share one ID and so show the same text.
struct CodeText {
  int code;
  unsigned id;
};

// First status byte (kinds 1 and 2).
constexpr CodeText kLinkTexts[] = {
    {0, 32166},   {6, 32166},   {1, 32152},   {132, 32152}, {4, 32153},   {8, 32154},   {9, 32162},
    {10, 32164},  {11, 32158},  {131, 32158}, {12, 32160},  {13, 32161},  {14, 32156},  {15, 32163},
    {16, 32157},  {129, 32175}, {130, 32174}, {133, 32172}, {134, 32500}, {135, 32501}, {255, 32173},
};

// Second status byte (kind 3).
constexpr CodeText kProcessorTexts[] = {
    {0, 32166}, {1, 32126}, {2, 32129}, {3, 32127}, {4, 32131},
    {5, 32130}, {6, 32125}, {7, 32124}, {8, 32128}, {255, 32173},
};

// The program's own codes (kind 4).
constexpr CodeText kSystemTexts[] = {
    {kErrNoMemory, 32150},        {kErrOpenDestination, 32136}, {kErrWriteDestination, 32137},
    {kErrCloseLogFile, 32135},    {kErrOperatingSystem, 32170},
};

// Any other kind.
constexpr CodeText kLookupTexts[] = {{105, 32195}, {106, 32196}, {107, 32197}};

// Linear scan that returns the first matching entry's ID, or kUnknownError when none matches.
template <size_t N>
unsigned Find(const CodeText (&table)[N], int code) {
  for (const CodeText& e : table)
    if (e.code == code) return e.id;
  return kUnknownError;
}

std::mutex g_sinkMutex;
// Indexed by kind - 1; only the two message-line kinds pass the checks that guard the index.
MessageLineSink g_sinks[2];

std::mutex g_diagMutex;
std::condition_variable g_diagDone;
// Texts whose diagnostics box is open. The count check before each insert keeps at most one copy
// per text.
std::multiset<std::string> g_diagOpen;

}  // namespace

unsigned DeviceErrorStringId(int kind, int code) {
  switch (kind) {
    // Link and unit errors share the first-status-byte table. Any kind not listed falls through to
    // the lookup table.
    case kLinkError:
    case kUnitError: return Find(kLinkTexts, code);
    case kProcessorError: return Find(kProcessorTexts, code);
    case kSystemError: return Find(kSystemTexts, code);
    default: return Find(kLookupTexts, code);
  }
}

std::string DeviceErrorText(int kind, int code) { return qv::LoadString(DeviceErrorStringId(kind, code)); }

void FormatDeviceError(int kind, int code, std::string* text) {
  // A null text pointer is allowed, and then nothing is written.
  if (text) *text = DeviceErrorText(kind, code);
}

void SetMessageLineSink(int kind, MessageLineSink sink) {
  if (kind != kSondeMessageLine && kind != kWinchMessageLine) return;
  std::lock_guard lk(g_sinkMutex);
  // A sink that tests false stays registered but is skipped when a line is reported.
  g_sinks[kind - 1] = std::move(sink);
}

// Returns 0 for a message line, the box's answer for an error box, and -1 when a box is already
// open or the kind is unknown.
int ReportMessage(const std::string& text, int kind, unsigned style) {
  switch (kind) {
    case kSondeMessageLine:
    case kWinchMessageLine: {
      // Held while the sink runs, so a bar that removes its sink is never
      // called afterwards; sinks only queue the text.
      std::lock_guard lk(g_sinkMutex);
      if (g_sinks[kind - 1]) g_sinks[kind - 1](text);
      return 0;
    }
    case kErrorBox: {
      // Taken atomically: of two threads arriving together only one shows a box.
      if (g_bMessageBoxOpen.exchange(true)) return -1;
      const int answer = qv::ShowMessageBox(text, qv::LoadString(kErrorBoxCaption),
                                            style | qv::MB_TOPMOST | qv::MB_TASKMODAL | qv::MB_ICONSTOP);
      // Cleared once the box closes, so the next error can show its own box.
      g_bMessageBoxOpen = false;
      return answer;
    }
    default: return -1;
  }
}

int ShowDiagnosticsMessage(const std::string& text) {
  {
    std::lock_guard lk(g_diagMutex);
    // A device fault repeats with every read; one box per text is enough.
    if (g_diagOpen.count(text)) return -1;
    g_diagOpen.insert(text);
  }
  try {
    // The text is captured by value, so the thread keeps its own copy after the caller returns.
    std::thread([text] {
      qv::ShowMessageBox(text, kDiagnosticsCaption, qv::MB_OK | qv::MB_TOPMOST | qv::MB_TASKMODAL);
      std::lock_guard lk(g_diagMutex);
      g_diagOpen.erase(g_diagOpen.find(text));
      // Wakes WaitForDiagnosticsMessages so it can check whether every box has closed.
      g_diagDone.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // When the thread cannot start, the text is removed so a later report of the same fault can
    // try again.
    qv::Trace("could not start the diagnostics box thread: %s", text.c_str());
    std::lock_guard lk(g_diagMutex);
    g_diagOpen.erase(g_diagOpen.find(text));
  }
  // Always -1, because the box is shown on its own thread and no answer is waited for.
  return -1;
}

bool WaitForDiagnosticsMessages(uint32_t timeoutMs) {
  std::unique_lock lk(g_diagMutex);
  // True once every diagnostics box has closed; false if any is still open when the timeout ends.
  return g_diagDone.wait_for(lk, std::chrono::milliseconds(timeoutMs), [] { return g_diagOpen.empty(); });
}

// errno is read at the call, so this must run before anything else changes it.
void ShowLastError() { ShowLastError(errno); }

void ShowLastError(int code) {
  char buf[256];
  const char* text = strerror_r(code, buf, sizeof buf);
  // The system's text is in the locale's character set, UTF-8 as its file names.
  qv::ShowMessageBox(qv::MarkFileNames(text ? text : ""), qv::LoadString(kCommonErrorCaption),
                     qv::MB_OK | qv::MB_ICONSTOP);
}

void ShowDatabaseError(const std::exception* error) {
  // A null error gives an empty description, which shows the stored default database text.
  ShowDatabaseError(error ? std::string(error->what()) : std::string());
}

void ShowDatabaseError(const std::string& description) {
  // The engine's description is UTF-8 and may name the database's path.
  qv::ShowMessageBox(description.empty() ? qv::LoadString(kDatabaseErrorText) : qv::MarkFileNames(description),
                     qv::LoadString(kDatabaseErrorCaption), qv::MB_OK | qv::MB_ICONSTOP);
}
