#include "logtools/engine/merge_selection.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "header/hed_file.h"
#include "logtools/engine/staged_output.h"
#include "platform/files/atomic_file.h"
#include "platform/files/log_name.h"
#include "platform/files/paths.h"
#include "platform/profile/profile.h"
#include "platform/text/cnum.h"
#include "platform/text/codepage.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "sondedb/records/tool_type.h"
#include "userfunc/user_function_files.h"

namespace qv {

const char* const MergeSelection::kNoFileName = ".....................";

namespace {

constexpr unsigned kFilterLogs = 32381;
constexpr unsigned kFilterMerged = 32421;
constexpr unsigned kFilterTemplates = 32427;

constexpr unsigned kCannotCreateFile = 32407;
constexpr unsigned kTemplateNameUnreadable = 37100;
// "The template names its user function's library '%s' in bytes its code page has no letter for: ..."
constexpr unsigned kTemplateLibraryUnreadable = 37263;

// A renamed output channel's titles: section "Out<output channel>".
constexpr const char* kTemplateTitleShortKey = "TitleShort";
constexpr const char* kTemplateTitleKey = "Title";
std::string OutSection(int outChannel) {
  return "Out" + std::to_string(outChannel);
}

std::string TemplateFolder() {
  return ProgramDataFolder();
}

bool FolderExists(const std::string& folder) {
  std::error_code ec;
  return !folder.empty() && std::filesystem::is_directory(FindFileNoCase(folder), ec);
}

std::string AfterLastSeparator(const std::string& path) {
  std::size_t s = path.find_last_of("/\\");
  return s == std::string::npos ? path : path.substr(s + 1);
}

}  // namespace

int CheckRename(const std::string& newShortTitle, const std::string& newTitle, const std::string& shortTitle,
                bool titleExists) {
  if (newShortTitle.empty() || (titleExists && newShortTitle == shortTitle)) return 2587;
  if (newTitle.empty()) return 2584;
  return 0;
}

MergeSelection::MergeSelection(MergeHost& host) : host_(host), outputName_(kNoFileName) {}

void MergeSelection::Initialise() {
  for (int s = 0; s < kSlots; ++s) EnableInputSlot(s, false);
  FillUserFunctionList();
}

void MergeSelection::FillUserFunctionList() {
  userLibraries_.clear();
  userNames_.clear();
  for (UserFunctionChoice& c : FindUserFunctions(UserFunctionFolder(), "MRGE")) {
    userLibraries_.push_back(std::move(c.libraryPath));
    userNames_.push_back(std::move(c.name));
  }
  userSelection_ = userLibraries_.empty() ? -1 : 0;
}

void MergeSelection::OnSelect(int slot) {
  if (!SlotOk(slot)) return;
  ToolFileRequest request;
  request.filterId = kFilterLogs;
  request.initialName = inputName_[slot];
  request.initialFolder = DataFolderForDialogs();
  request.fileMustExist = true;
  if (std::optional<std::string> path = host_.AskFile(request)) {
    SetDefaultDataFolder(FolderWithSeparator(*path));
    const std::string name = FileNamePart(*path);
    if (!path->empty() && !name.empty() && LoadInputFile(slot, *path)) {
      inputName_[slot] = name;
      inputPath_[slot] = *path;
      const std::size_t dot = name.rfind('.');
      recordKind_[slot] = dot != std::string::npos && EqualNoCase(name.substr(dot + 1), "LGX") ? 1 : 0;
    }
  }
  EnableInputSlot(slot, !inputPath_[slot].empty());
}

int MergeSelection::LoadInputFile(int slot, const std::string& path) {
  if (!SlotOk(slot)) return 0;
  // A log already loaded stays where it is; loading it again would only give
  // its channels twice.
  for (int s = 0; s < kSlots; ++s) {
    if (!inputPath_[s].empty() && SameFileName(inputPath_[s], path)) {
      ShowToolMessage(32390, MB_OK);
      return 0;
    }
  }
  const std::string header = HeaderPathOf(path);
  if (!HasExtension(path) || !FileExists(header)) {
    ShowToolMessage(32388, MB_OK);
    return 0;
  }
  const int logMode = GetPrivateProfileInt("WellInfo", "LogMode", -1, header);
  if (logMode != 11 && logMode != 12) {
    ShowToolMessage(32391, MB_OK);
    return 0;
  }
  const int unit = GetPrivateProfileInt("WellInfo", "DepthUnit", -1, header);
  bool anyFile = false;
  for (const auto& p : inputPath_) anyFile = anyFile || !p.empty();
  if (unit == -1 || (anyFile && unit != depthUnit_)) {
    ShowToolMessage(32392, MB_OK);
    return 0;
  }
  // The merge reads six- and twelve-channel records on a depth grid: sonic
  // records and logs without a positive step cannot be merged.
  if (GetFileToolType(path) == kToolSonic || GetPrivateProfileInt("WellInfo", "Step", 0, header) <= 0) {
    ShowToolMessage(32388, MB_OK);
    return 0;
  }
  depthUnit_ = unit;
  EnableInputSlot(slot, false);
  table_[slot] = {};
  for (int i = 0;; ++i) {
    const std::string section = "Channel" + std::to_string(i);
    char keys[256];
    if (GetPrivateProfileString(section.c_str(), nullptr, "", keys, sizeof keys, header) == 0) break;
    const int physical = GetPrivateProfileInt(section.c_str(), "PhysicalCh", -1, header);
    std::string shortTitle = GetProfileText(header, section, "TitleShort", "", 100);
    if (shortTitle.empty()) shortTitle = "CH" + std::to_string(physical);
    const std::string title = GetProfileText(header, section, "Title", "", 100);
    if (physical < 1 || physical > kChannels) continue;
    table_[slot][physical - 1].shortTitle = shortTitle;
    table_[slot][physical - 1].title = title;
    boxes_[slot][physical - 1].text = shortTitle;
    boxes_[slot][physical - 1].enabled = true;
  }
  return 1;
}

void MergeSelection::EnableInputSlot(int slot, bool on) {
  if (!SlotOk(slot)) return;
  if (!on) {
    for (auto& box : boxes_[slot]) box = ChannelBox{};
    inputName_[slot].clear();
    inputPath_[slot].clear();
    recordKind_[slot] = 0;
    outList_.RemoveFile(slot);
  }
  UpdateHeaderSource();
}

void MergeSelection::UpdateHeaderSource() {
  if (SlotOk(headerSlot_) && SlotHoldsFile(headerSlot_)) return;
  headerSlot_ = -1;
  for (int s = 0; s < kSlots && headerSlot_ < 0; ++s)
    if (SlotHoldsFile(s)) headerSlot_ = s;
}

void MergeSelection::SetHeaderSlot(int slot) {
  headerSlot_ = SlotOk(slot) ? slot : -1;
  UpdateHeaderSource();
}

void MergeSelection::SetAttach(bool on) {
  attach_ = on && userSelection_ >= 0 ? 1 : 0;
}

void MergeSelection::AskRename(InputChannel& entry, bool exists) {
  std::string newShort = entry.shortTitle, newTitle = entry.title;
  if (host_.AskRename(entry.shortTitle, entry.title, exists, &newShort, &newTitle)) {
    entry.newShortTitle = newShort;
    entry.newTitle = newTitle;
    entry.renamed = 1;
  }
}

int MergeSelection::AddChannel(int slot, int channel, int outChannel) {
  const InputChannel& entry = table_[slot][channel];
  return AddChannelAs(slot, channel, outChannel, entry.shortTitle, entry.title);
}

int MergeSelection::AddChannelAs(int slot, int channel, int outChannel, std::string shortTitle, std::string title) {
  InputChannel& entry = table_[slot][channel];
  if (outList_.ShortTitleExists(shortTitle)) {
    AskRename(entry, true);
    if (entry.renamed) {
      shortTitle = entry.newShortTitle;
      title = entry.newTitle;
    }
  }
  if (outList_.IsFull()) return 0;
  return outList_.Add(channel, slot, shortTitle, title, 1, outChannel);
}

int MergeSelection::ToggleOutputChannel(int slot, int channel) {
  if (!SlotOk(slot) || !ChannelOk(channel) || !boxes_[slot][channel].enabled) return 0;
  if (outList_.Contains(channel, slot)) {
    outList_.Remove(channel, slot);
    return 0;
  }
  return AddChannel(slot, channel, -1);
}

void MergeSelection::OnChannelClicked(int slot, int channel) {
  if (!SlotOk(slot) || !ChannelOk(channel)) return;
  boxes_[slot][channel].checked = ToggleOutputChannel(slot, channel) != 0;
}

void MergeSelection::BrowseOutputFile() {
  ToolFileRequest request;
  request.save = true;
  request.filterId = kFilterMerged;
  request.defaultExt = "LGX";
  request.initialName = outputName_;
  request.initialFolder = DataFolderForDialogs();
  // The name is only chosen here: the merge takes it when it writes. A
  // name the New Log wizard refuses names no log here either.
  LogNameLock held;
  std::string path;
  for (;;) {
    path = ChooseLogFileToWrite([&] { return host_.AskFile(request).value_or(std::string()); }, &held);
    // The merge replaces the header of the log of that name too: where the
    // data file was not there to be asked about, another file of that log
    // (of another tool, its header) is.
    if (path.empty() || FileExists(path) || !LogFilesExist(LogStemOf(path)) ||
        ShowToolMessage(32428, MB_YESNO | MB_ICONQUESTION) == IDYES)
      break;
    held.Release();
  }
  if (!path.empty()) {
    SetDefaultDataFolder(FolderWithSeparator(path));
    outputPath_ = path;
    outputName_ = FileNamePart(path);
  }
}

int MergeSelection::BuildMergeParameters() {
  if (outputPath_.empty()) {
    ShowToolMessage(32386, MB_OK);
    return 0;
  }
  if (outList_.IsEmpty()) {
    ShowToolMessage(32385, MB_OK);
    return 0;
  }
  if (!SlotOk(headerSlot_) || !SlotHoldsFile(headerSlot_)) {
    ShowToolMessage(32420, MB_OK);
    return 0;
  }
  params_ = MergeParameters{};
  for (int pos = 0; pos < outList_.GetCount(); ++pos) {
    const OutFileEntry& e = outList_.GetEntry(pos);
    if (!e.active || !SlotOk(e.nInFile)) continue;
    MergeChannel c;
    c.shortTitle = e.shortTitle;
    c.title = e.title;
    c.inFile = e.nInFile;
    c.inputPath = inputPath_[e.nInFile];
    c.recordKind = recordKind_[e.nInFile];
    c.inChannel = e.nInChannel + 1;
    c.outChannel = e.outChannel;
    params_.channels.push_back(c);
  }
  params_.outputPath = outputPath_;
  params_.headerSource = inputPath_[headerSlot_];
  params_.channelCount = static_cast<int>(params_.channels.size());
  params_.userLibrary = userSelection_ >= 0 && userSelection_ < static_cast<int>(userLibraries_.size())
                            ? userLibraries_[userSelection_]
                            : std::string();
  params_.userFlag = attach_;
  return 1;
}

bool MergeSelection::CreateMergeLog() {
  if (!BuildMergeParameters()) return false;
  host_.BeginWait();
  OutputFailureWatch watch;
  const int ok = MergeLogFiles(&params_);
  host_.EndWait();
  if (ok == kOutputLogInUse)
    ShowMessageBox(LogInUseText(params_.outputPath), {}, MB_OK | MB_ICONSTOP);
  else if (const std::string why = OutputFailureText(watch.Failure()); ok != 1 && !why.empty())
    ShowMessageBox(why, {}, MB_OK | MB_ICONSTOP);
  else if (ok != 1)
    ShowToolMessage(32393, MB_OK | MB_ICONSTOP);
  return ok == 1;
}

std::string MergeSelection::SondeOf(int slot) const {
  if (!SlotHoldsFile(slot)) return {};
  return GetProfileText(HeaderPathOf(inputPath_[slot]), "WellInfo", "SondeAbbreviation", "", 256);
}

void MergeSelection::SaveTemplate() {
  if (!BuildMergeParameters()) return;
  ToolFileRequest request;
  request.save = true;
  request.filterId = kFilterTemplates;
  request.defaultExt = "TPL";
  request.initialFolder = TemplateFolder();
  LogNameLock held;
  const std::string path = ChooseFileToWrite([&] { return host_.AskFile(request).value_or(std::string()); }, &held);
  if (path.empty()) return;
  // Like every profile file the template says the code page of its texts
  // when they go beyond ASCII, so a session of either locale reads them as
  // written.
  ProfileFile ini;
  ini.ParseText({}, FileCodePage(), path);
  ini.Set("General", "UserProcessFlag", std::to_string(attach_));
  ini.Set("General", "UserDLL", params_.userLibrary);
  ini.Set("General", "FileName", outputName_);
  ini.Set("General", "FilePath", params_.outputPath);
  ini.Set("General", "Header", std::to_string(headerSlot_));
  for (const MergeChannel& c : params_.channels) {
    auto append = [&](const std::string& section, const std::string& key, const std::string& item) {
      const std::string old = ini.Get(section, key, "", 1u << 16);
      ini.Set(section, key, old.empty() ? item : old + " " + item);
    };
    append("General", "MrgeChannels",
           std::to_string(c.inFile) + "." + std::to_string(c.inChannel) + "." + std::to_string(c.outChannel));
    const std::string file = "File" + std::to_string(c.inFile);
    ini.Set(file, "SondeAbbreviation", SondeOf(c.inFile));
    ini.Set(file, "ChannelCnt", c.recordKind ? "12" : "6");
    append(file, "SrcChannels", std::to_string(c.inChannel));
    // A channel renamed in the dialog keeps its new titles: applying the
    // template does not ask for them again.
    const InputChannel& input = table_[c.inFile][c.inChannel - 1];
    if (c.shortTitle != input.shortTitle || c.title != input.title) {
      ini.Set(OutSection(c.outChannel), kTemplateTitleShortKey, c.shortTitle);
      ini.Set(OutSection(c.outChannel), kTemplateTitleKey, c.title);
    }
  }
  // The template replaces an earlier file of the name whole; a template that
  // could not be written is said so, the earlier file stays as it was.
  if (!ini.Save()) ShowMessageText(kCannotCreateFile, TextNaming(kCannotCreateFile, path));
}

void MergeSelection::ClearAllOutputs() {
  for (auto& slot : boxes_)
    for (auto& box : slot) box.checked = false;
  for (int s = 0; s < kSlots; ++s) outList_.RemoveFile(s);
  UpdateHeaderSource();
}

void MergeSelection::LoadTemplate() {
  ToolFileRequest request;
  request.filterId = kFilterTemplates;
  request.defaultExt = "TPL";
  request.initialFolder = TemplateFolder();
  request.fileMustExist = true;
  std::optional<std::string> path = host_.AskFile(request);
  if (!path) return;
  const std::string& tpl = *path;
  ClearAllOutputs();
  const int templateHeader = GetPrivateProfileInt("General", "Header", -1, tpl);
  const auto text = [&tpl](const std::string& section, const std::string& key, unsigned size) {
    return GetProfileText(tpl, section, key, "", size);
  };
  attach_ = AtoiC(GetProfileText(tpl, "General", "UserProcessFlag", "", 256).c_str()) != 0 ? 1 : 0;
  const std::string libraryText = text("General", "UserDLL", 1024);
  // A library named in bytes of no character of the template's code page
  // names no file here: the merge goes on without a user function, and the
  // user hears why.
  if (!AllCharacters(libraryText))
    ShowMessageText(kTemplateLibraryUnreadable,
                    TextNaming(kTemplateLibraryUnreadable, ShownWithReplacements(libraryText)),
                    MB_OK | MB_ICONEXCLAMATION);
  const std::string library = AllCharacters(libraryText) ? libraryText : std::string();
  if (library.empty()) {
    attach_ = 0;
  } else {
    int match = -1;
    for (std::size_t i = 0; i < userLibraries_.size() && match < 0; ++i)
      if (SameFileName(AfterLastSeparator(userLibraries_[i]), AfterLastSeparator(library))) match = static_cast<int>(i);
    if (match >= 0 && attach_)
      userSelection_ = match;
    else
      attach_ = 0;
  }
  const std::string nameText = GetProfileText(tpl, "General", "FileName", "", 1024);
  const std::string pathText = GetProfileText(tpl, "General", "FilePath", "", 1024);
  if (const std::string refusal =
          pathText.empty() ? std::string() : LogNameRefusal(LogNameOfFile(FromStoredPath(pathText)));
      !refusal.empty()) {
    // A template written by hand, or by a version that took any name: a
    // name no log may have makes no file; the user chooses one.
    ShowMessageBox(refusal, {}, MB_OK | MB_ICONEXCLAMATION);
    outputPath_.clear();
    outputName_ = kNoFileName;
  } else if (!AllCharacters(nameText) || !AllCharacters(pathText)) {
    // Bytes of no character in the template's code page name no file here: no
    // output file is made of them; the user chooses one.
    ShowMessageText(kTemplateNameUnreadable,
                    TextNaming(kTemplateNameUnreadable,
                               ShownWithReplacements(AllCharacters(pathText) ? nameText : pathText)),
                    MB_OK | MB_ICONSTOP);
    outputPath_.clear();
    outputName_ = kNoFileName;
  } else {
    outputName_ = nameText;
    outputPath_ = FromStoredPath(pathText);
  }
  if (!outputPath_.empty() && !FolderExists(FolderPart(outputPath_))) {
    // A template made on another machine (or for a folder since removed):
    // its output path is no place to write to here, so the user picks one;
    // without a pick there is no output file.
    outputPath_.clear();
    BrowseOutputFile();
    if (outputPath_.empty()) outputName_ = kNoFileName;
  } else if (LogNameLock held; !outputPath_.empty() && LogFilesExist(LogStemOf(outputPath_)) &&
                                 (!ClaimChosenFile(&held, outputPath_) ||
                                  ShowToolMessage(32428, MB_YESNO | MB_ICONQUESTION) != IDYES)) {
    // A log another program holds is said so before anything is asked, and
    // is no output: the user picks another, as after No.
    held.Release();
    BrowseOutputFile();
  }

  // Where the template's slots are now: the slot itself when it holds a log
  // of the recorded sonde, else the first slot that does.
  std::array<int, kSlots> placed;
  placed.fill(-2);
  std::istringstream items(GetProfileText(tpl, "General", "MrgeChannels", "", 256));
  std::string item;
  while (items >> item) {
    int f = 0, c = 0, o = 0;
    if (std::sscanf(item.c_str(), "%d.%d.%d", &f, &c, &o) != 3) break;
    if (!SlotOk(f) || o < 1 || o > kChannels || c < 1) continue;
    const std::string file = "File" + std::to_string(f);
    const std::string sonde = text(file, "SondeAbbreviation", 256);
    const int count = GetPrivateProfileInt(file.c_str(), "ChannelCnt", 0, tpl);
    if (c > count || c > kChannels) continue;
    --c;
    if (placed[f] == -2) {
      placed[f] = -1;
      if (SlotHoldsFile(f) && EqualNoCase(SondeOf(f), sonde)) placed[f] = f;
      for (int s = 0; s < kSlots && placed[f] < 0; ++s)
        if (SlotHoldsFile(s) && EqualNoCase(SondeOf(s), sonde)) placed[f] = s;
    }
    const int slot = placed[f];
    if (slot < 0 || !boxes_[slot][c].enabled) continue;
    const std::string keptShort = text(OutSection(o), kTemplateTitleShortKey, 100);
    boxes_[slot][c].checked =
        (keptShort.empty() ? AddChannel(slot, c, o)
                           : AddChannelAs(slot, c, o, keptShort, text(OutSection(o), kTemplateTitleKey, 100))) != 0;
  }
  // The header follows its slot's log when that log was found in another slot.
  headerSlot_ = SlotOk(templateHeader) && placed[templateHeader] >= 0 ? placed[templateHeader] : templateHeader;
  UpdateHeaderSource();
}

}  // namespace qv
