/*
 * Turns a user function's source into its installed library. The source is saved, then framed by
 * the Header and Trailer fragments into Tmp.c in a private folder beside the target, and compiled
 * there with a version script. The result goes to CheckUserFunctionLibrary, and only a library
 * that passes is renamed over the target. FindUserFunctionCompiler searches PATH the way a shell
 * would. Every failure shows a message box and returns false, and the private folder is removed
 * with its contents on every return.
 */
#include "userfunc/user_function_build.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "platform/process/process.h"
#include "platform/text/codepage.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "userfunc/user_function_check.h"
#include "userfunc/user_function_files.h"
#include "userfunc/user_function_library.h"
#include "userfunc/user_function_source.h"

namespace qv {

namespace {

constexpr unsigned kStrCompilerError = 32187;
constexpr unsigned kStrFatalCompilerError = 32188;
constexpr unsigned kStrOutOfResources = 32189;
constexpr unsigned kStrCannotStartCompiler = 32192;
constexpr unsigned kStrSyntaxError = 32193;
constexpr unsigned kStrBuildSucceeded = 32341;
constexpr unsigned kStrLogInProgress = 32182;

// Only the three entry points leave the library.
constexpr const char* kVersionScript = "{\n  global: UserFunction; Init; InitWaveforms;\n  local: *;\n};\n";

// Shows the message as an error box and yields false, so a failure path can both report and return
// in one statement.
bool Fail(unsigned id) {
  ShowMessageId(id, MB_OK | MB_ICONERROR);
  return false;
}

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string WithLineEnd(std::string s) {
  if (!s.empty() && s.back() != '\n') s += '\n';
  return s;
}

// Whether a line of the compiler's output reports a fault in the source.
bool ReportsAnError(const std::string& output) {
  // Any occurrence of "error" in the captured output makes a failed build count as a syntax error
  // instead of a general compiler error.
  return output.find("error") != std::string::npos;
}

}  // namespace

std::string FindUserFunctionCompiler(const std::string& compiler) {
  const std::string name = compiler.empty() ? "gcc" : compiler;
  // A name containing a slash is taken as a path and used only if it is executable; PATH is not
  // searched for it.
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
  const char* env = std::getenv("PATH");
  // An unset or empty PATH falls back to the two standard binary folders.
  const std::string path = env && *env ? env : "/usr/bin:/bin";
  std::size_t start = 0;
  // The loop runs while start equals the size, so a trailing empty entry is still tried: for
  // "/usr/bin:" (size 9) it tries "/usr/bin", then start 9 gives an empty folder, which means ".",
  // and start 10 ends the loop.
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string folder = path.substr(start, end - start);
    const std::string candidate = JoinPath(folder.empty() ? "." : folder, name);
    if (IsFile(candidate) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

bool BuildUserFunction(const UserFunctionRecord& record, const std::string& text,
                       const UserFunctionBuildOptions& options) {
  if (!SaveUserFunctionSource(record, text)) return Fail(kStrCompilerError);
  const UserFunctionPaths files = UserFunctionFilesOf(record.FileName);
  // The target is matched in any letter case, so an existing library with a different case is the
  // one replaced.
  const std::string target = FindFileNoCase(files.base + kUserFunctionLibraryExt);
  // A log calls the old library: it is not replaced under it.
  if (UserFunctionLibraryInUse(target)) return Fail(kStrLogInProgress);

  const std::string fragments =
      options.fragments.empty() ? FindFileNoCase(JoinPath(ProgramFolder(), "Userfunction/bin")) : options.fragments;
  std::string header, source, trailer;
  if (!ReadWholeFile(FindFileNoCase(JoinPath(fragments, "Header")), header) || !ReadWholeFile(files.source, source))
    return Fail(kStrCompilerError);
  // The compiler reads its source as UTF-8 (and no byte-order mark in the middle of it).
  source = ReadPlainText(source).text;
  ReadWholeFile(FindFileNoCase(JoinPath(fragments, "Trailer")), trailer);  // a missing Trailer is skipped

  // The build folder sits in the target's own folder, which lets the final rename stay on one
  // filesystem, where rename replaces the target in a single step.
  PrivateFolder folder(FolderPart(target).empty() ? "." : FolderPart(target), ".build");
  if (folder.path().empty()) return Fail(kStrCompilerError);
  const std::string dir = folder.path();
  // WithLineEnd keeps the last line of the header and of the source from running into the first
  // line of the next part.
  if (!WriteFileAtomically(JoinPath(dir, "Tmp.c"), WithLineEnd(header) + WithLineEnd(source) + trailer) ||
      !WriteFileAtomically(JoinPath(dir, "Tmp.ver"), kVersionScript))
    return Fail(kStrCompilerError);

  const std::string compiler = FindUserFunctionCompiler(options.compiler);
  if (compiler.empty()) {
    // Two boxes follow: first the reason, then the general compiler error.
    ShowMessageId(kStrCannotStartCompiler, MB_OK | MB_ICONERROR);
    return Fail(kStrCompilerError);
  }
  const std::string output = JoinPath(dir, "Tmp.txt");
  ChildProcess cc;
  // The compiler runs inside the build folder, so the relative names Tmp.ver, Tmp.so and Tmp.c all
  // resolve there; its output goes to Tmp.txt.
  if (!cc.Start(compiler,
                {"-shared", "-fPIC", "-O2", "-s", "-Wl,--version-script=Tmp.ver", "-o", "Tmp.so", "Tmp.c", "-lm"}, dir,
                output, true)) {
    const int e = cc.StartError();
    // ENOMEM or EAGAIN from the start means the system is short of memory or processes, so it is
    // reported as a lack of resources rather than a missing compiler.
    ShowMessageId(e == ENOMEM || e == EAGAIN ? kStrOutOfResources : kStrCannotStartCompiler, MB_OK | MB_ICONERROR);
    return Fail(kStrCompilerError);
  }
  const std::optional<int> status = cc.Wait(options.timeoutMs);
  // No status means the time-out passed; the build then counts as a fatal compiler error.
  if (!status) {
    cc.KillGroup();  // the compiler and whatever it started
    return Fail(kStrFatalCompilerError);
  }
  const std::string built = JoinPath(dir, "Tmp.so");
  // A zero exit status without Tmp.so is still treated as a failed build.
  if (*status != 0 || !IsFile(built)) {
    std::string messages;
    ReadWholeFile(output, messages);
    return Fail(ReportsAnError(messages) ? kStrSyntaxError : kStrCompilerError);
  }

  // The library runs in a process of its own on the table of inputs: one
  // that crashes, hangs or ends the process there never replaces the old one,
  // and the user is told what it did.
  UserFunctionCheckOptions check;
  check.checker = options.checker;
  check.ini = files.ini;
  check.callLimitMs = options.checkCallLimitMs;
  const UserFunctionVerdict verdict = CheckUserFunctionLibrary(built, check);
  if (!verdict.passed) {
    ShowMessageText(kStrCompilerError, LoadString(kStrCompilerError) + "\n" + verdict.what, MB_OK | MB_ICONERROR);
    return false;
  }

  // The check can take a while, so the target is tested again in case a log loaded it meanwhile.
  if (UserFunctionLibraryInUse(target)) return Fail(kStrLogInProgress);
  // If the rename fails, the old library stays, and the unrenamed Tmp.so is deleted along with the
  // private folder.
  if (std::rename(built.c_str(), target.c_str()) != 0) return Fail(kStrCompilerError);
  ShowMessageId(kStrBuildSucceeded, MB_OK | MB_ICONINFORMATION);
  return true;
}

}  // namespace qv
