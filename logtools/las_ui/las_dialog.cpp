/*
 * Lets the user pick a six- or twelve-channel log, a LAS file, a calibration source, an optional
 * user-function library, the channels and the depth range, and then runs ExportLas with the
 * collected settings_. Choosing an input leads to LoadInputLog, which reads the header, reading
 * range, channel records and filters, then fills the list and combos in a fixed order. The combo
 * and edit handlers write their choice straight into settings_. EnableControls gates the controls
 * on a readable header and an output name. OnStart passes the checked channels to the export and
 * reports its result.
 */
#include "logtools/las_ui/las_dialog.h"

#include <strings.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "header/header.h"
#include "header/section_access.h"
#include "header/user_function_ini.h"
#include "logtools/engine/tool_dialogs.h"
#include "logtools/las/las_dialog_model.h"
#include "logtools/ui/file_dialog.h"
#include "platform/docview/qtext.h"
#include "platform/files/log_name_lock.h"
#include "platform/files/paths.h"
#include "platform/sync/sync.h"
#include "platform/text/cnum.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "userfunc/user_function_files.h"

namespace {

// Ids of resource strings fetched through LoadString; the filter ids are handed to the file
// dialogs as their filter lists.
constexpr unsigned kLogFilter = 32381;
constexpr unsigned kLasFilter = 32415;
constexpr unsigned kCalibrationFilter = 32045;
constexpr unsigned kFeetUnit = 32349;
constexpr unsigned kMetreUnit = 32351;
constexpr unsigned kNotAvailable = 32418;
constexpr unsigned kHeaderSource = 32241;
constexpr unsigned kExportSucceeded = 32416;
constexpr unsigned kExportFailed = 32417;
constexpr unsigned kRangeFromData = 35251;
constexpr unsigned kNotAChannelLog = 35252;
// Shown in the file labels while nothing is chosen: raw in the constructor, through qv::Tr in
// ShowNames.
const char kNoSelection[] = "- No Selection -";

QString Text(unsigned id) {
  return qv::QStr(qv::LoadString(id));
}

// Names the widget after its numeric id and returns it, so creating, naming and storing a control
// fit in one expression.
template <class W>
W* Named(W* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

// A depth in thousandths as the edits show it: units with "%G".
QString DepthText(double thousandths) {
  // Turns thousandths into units for the edits: 1234500 shows as "1234.5".
  return QString::fromStdString(qv::FormatC("%G", thousandths / 1000.0));
}

// The inverse of DepthText: "1234.5" gives 1234500; the cast truncates toward zero.
int TypedDepth(const QLineEdit* edit) {
  return static_cast<int>(qv::AtofC(edit->text().toStdString().c_str()) * 1000.0);
}

// Looks only at the file-name part, so a dot in a folder name is ignored: "run.LGX" gives "LGX",
// and a name with no dot gives an empty string.
std::string Extension(const std::string& path) {
  const std::string name = qv::FileNamePart(path);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

}  // namespace

// Builds the two group boxes, the Start and Close buttons and the signal connections; nothing is
// read until an input log is chosen.
CLASCfg::CLASCfg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("LAS Export Utility");
  auto* layout = new QGridLayout(this);

  auto* files = new QGroupBox("Select files", this);
  auto* fileGrid = new QGridLayout(files);
  input_ = Named(new QLabel(kNoSelection, files), 3089);
  output_ = Named(new QLabel(kNoSelection, files), 3074);
  auto* inputBrowse = Named(new QPushButton("...", files), 3075);
  auto* outputBrowse = Named(new QPushButton("...", files), 3082);
  calibration_ = Named(new QComboBox(files), 3080);
  calibrationBrowse_ = Named(new QPushButton("...", files), 3081);
  userFunction_ = Named(new QComboBox(files), 3079);
  fileGrid->addWidget(new QLabel("Input Log File:", files), 0, 0);
  fileGrid->addWidget(input_, 0, 1);
  fileGrid->addWidget(inputBrowse, 0, 2);
  fileGrid->addWidget(new QLabel("Output LAS File:", files), 1, 0);
  fileGrid->addWidget(output_, 1, 1);
  fileGrid->addWidget(outputBrowse, 1, 2);
  fileGrid->addWidget(new QLabel("Calibration:", files), 2, 0);
  fileGrid->addWidget(calibration_, 2, 1);
  fileGrid->addWidget(calibrationBrowse_, 2, 2);
  fileGrid->addWidget(new QLabel("User Function:", files), 3, 0);
  fileGrid->addWidget(userFunction_, 3, 1);
  layout->addWidget(files, 0, 0, 1, 2);

  auto* config = new QGroupBox("Configuration", this);
  auto* grid = new QGridLayout(config);
  list_ = Named(new QListWidget(config), 3076);
  rawFilter_ = Named(new QCheckBox("Enable Raw Data Filtering", config), 3090);
  from_ = Named(new QLineEdit(config), 3085);
  to_ = Named(new QLineEdit(config), 3084);
  interval_ = Named(new QComboBox(config), 3086);
  unit_ = Named(new QLabel("mft", config), 3088);
  reverse_ = Named(new QCheckBox("Revert Depth Direction", config), 3091);
  grid->addWidget(new QLabel("Data Channels:", config), 0, 0);
  grid->addWidget(list_, 1, 0, 6, 1);
  grid->addWidget(rawFilter_, 0, 1, 1, 3);
  grid->addWidget(new QLabel("Export Depth Range:", config), 1, 1, 1, 3);
  grid->addWidget(new QLabel("From:", config), 2, 1);
  grid->addWidget(from_, 2, 2);
  grid->addWidget(new QLabel("To:", config), 3, 1);
  grid->addWidget(to_, 3, 2);
  grid->addWidget(new QLabel("Interval:", config), 4, 1);
  grid->addWidget(interval_, 4, 2);
  grid->addWidget(unit_, 4, 3);
  grid->addWidget(reverse_, 5, 1, 1, 3);
  layout->addWidget(config, 1, 0, 1, 2);

  start_ = Named(new QPushButton("Start", this), 3087);
  start_->setDefault(true);
  auto* close = Named(new QPushButton("Close", this), 2);
  layout->addWidget(start_, 2, 0);
  layout->addWidget(close, 2, 1);

  connect(inputBrowse, &QPushButton::clicked, this, &CLASCfg::OnBrowseInput);
  connect(outputBrowse, &QPushButton::clicked, this, &CLASCfg::OnBrowseOutput);
  connect(calibrationBrowse_, &QPushButton::clicked, this, &CLASCfg::OnBrowseCalibration);
  connect(calibration_, &QComboBox::activated, this, &CLASCfg::OnCalibrationChange);
  connect(userFunction_, &QComboBox::activated, this, &CLASCfg::OnUserFunctionChange);
  connect(from_, &QLineEdit::editingFinished, this, &CLASCfg::OnFromKillFocus);
  connect(to_, &QLineEdit::editingFinished, this, &CLASCfg::OnToKillFocus);
  connect(interval_, &QComboBox::activated, this, &CLASCfg::OnIntervalChange);
  connect(rawFilter_, &QCheckBox::clicked, this, &CLASCfg::OnRawFilter);
  connect(reverse_, &QCheckBox::clicked, this, &CLASCfg::OnReverseDepth);
  connect(list_, &QListWidget::itemChanged, this, &CLASCfg::OnChannelCheck);
  connect(start_, &QPushButton::clicked, this, &CLASCfg::OnStart);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  // With no input yet, this leaves every control but the browse buttons and Close disabled.
  EnableControls();
}

void CLASCfg::ShowNames() {
  input_->setText(inputName_.empty() ? qv::Tr(kNoSelection) : qv::QFileName(inputName_));
  output_->setText(outputName_.empty() ? qv::Tr(kNoSelection) : qv::QFileName(outputName_));
}

// Start needs both a readable header and an output name; the depth edits and interval also need a
// depth log.
void CLASCfg::EnableControls() {
  const bool input = !inputName_.empty() && headerRead_;
  for (QWidget* w : std::initializer_list<QWidget*>{calibrationBrowse_, to_, from_, interval_, rawFilter_,
                                                    userFunction_, calibration_})
    w->setEnabled(input);
  if (!input) unit_->clear();
  // For any other LogMode the range and interval stay fixed at what LoadInputLog set, even with a
  // log loaded.
  const bool depthLog = header_.LogMode == 11 || header_.LogMode == 12;
  from_->setEnabled(input && depthLog);
  to_->setEnabled(input && depthLog);
  interval_->setEnabled(input && depthLog);
  start_->setEnabled(input && !outputName_.empty());
}

// A cancelled dialog clears the input but keeps the output name, so Start stays disabled only
// through the missing header.
void CLASCfg::OnBrowseInput() {
  qv::ToolFileRequest request;
  request.filterId = kLogFilter;
  request.defaultExt = "LOG";
  request.initialFolder = qv::DataFolderForDialogs();
  request.fileMustExist = true;
  if (const auto path = qv::RunFileDialog(this, request)) {
    qv::SetDefaultDataFolder(qv::FolderWithSeparator(*path));
    inputName_ = qv::FileNamePart(*path);
    settings_.InputPath = *path;
    // The channel count comes from the extension alone, compared without case: "x.lgx" counts as
    // twelve-channel.
    settings_.TwelveChannel = strcasecmp(Extension(*path).c_str(), "LGX") == 0 ? 1 : 0;
    // Proposes a LAS path derived from the input, which the user can still replace through
    // OnBrowseOutput.
    settings_.LasPath = LasPathFor(*path);
    outputName_ = qv::FileNamePart(settings_.LasPath);
  } else {
    inputName_.clear();
    settings_.InputPath.clear();
  }
  ShowNames();
  // LoadInputLog must run before EnableControls, because it sets headerRead_, which EnableControls
  // tests.
  LoadInputLog();
  EnableControls();
}

// A cancelled save dialog clears the output, which disables Start.
void CLASCfg::OnBrowseOutput() {
  qv::ToolFileRequest request;
  request.save = true;
  request.filterId = kLasFilter;
  request.defaultExt = "LAS";
  request.initialName = outputName_.empty() ? "*.LAS" : outputName_;
  // Starts in the folder of the current LAS path, else in the program-data folder.
  request.initialFolder =
      !settings_.LasPath.empty() ? qv::FolderWithSeparator(settings_.LasPath) : qv::ProgramDataFolder();
  if (const auto path = qv::RunFileDialog(this, request)) {
    outputName_ = qv::FileNamePart(*path);
    settings_.LasPath = *path;
  } else {
    outputName_.clear();
    settings_.LasPath.clear();
  }
  ShowNames();
  EnableControls();
}

void CLASCfg::LoadInputLog() {
  // A waveform or televiewer file (the one a replay opens) holds no channel
  // records: it is refused before anything is read from it.
  if (!settings_.InputPath.empty() && !IsChannelLogFile(settings_.InputPath)) {
    qv::ShowMessageBox(qv::TextNaming(kNotAChannelLog, inputName_), {}, qv::MB_OK | qv::MB_ICONEXCLAMATION);
    inputName_.clear();
    settings_.InputPath.clear();
    ShowNames();
  }
  // Nothing of an earlier log may stay: a log whose header cannot be read
  // (its reader has said why) leaves a cleared header behind.
  header_ = HeaderInfo{};
  // ReadHeaderInfo reports success as 1; any other result counts as an unreadable header.
  headerRead_ = !settings_.InputPath.empty() && ReadHeaderInfo(settings_.InputPath, &header_) == 1;
  if (!headerRead_) header_ = HeaderInfo{};
  // A log cut off while recording has a header without the end its data
  // reach; the range offered is the data's, as a replay takes it.
  if (headerRead_ && TakeLasRangeFromData(settings_.InputPath, settings_.TwelveChannel, &header_))
    qv::ShowMessageBox(qv::FormatC(qv::LoadString(kRangeFromData).c_str(), header_.Startdepth / 1000.0,
                                   header_.EndDepth / 1000.0, header_.DepthUnit != 0 ? "ft" : "m"),
                       {}, qv::MB_OK | qv::MB_ICONINFORMATION);
  // Records of an earlier log are dropped even when the new header fails, so none can be exported
  // with it.
  channels_.clear();
  // The other reads of a header that failed would only repeat its message.
  if (headerRead_) ReadCurveRecords(settings_.InputPath, &channels_);
  unit_->setText(Text(header_.DepthUnit != 0 ? kFeetUnit : kMetreUnit));
  // Zero-initialised, so without a readable header no entry has a FilterType and the loop below
  // sets nothing.
  ChannelFilter filters[kFilterTableSize] = {};
  if (headerRead_) ReadChannelFilters(settings_.InputPath, filters);
  for (const ChannelFilter& f : filters)
    if (f.FilterType != 0) {
      // Any filtered channel in the log turns raw filtering on, both in the settings and on the
      // check box.
      settings_.RawFilter = 1;
      rawFilter_->setChecked(true);
      break;
    }
  // Each sensor reads its offset above the counter: the range offered takes
  // in every channel's readings.
  range_ = header_;
  if (headerRead_) {
    const LasRange readings = LasReadingRange(settings_.InputPath, header_, settings_.TwelveChannel);
    range_.Startdepth = readings.from;
    range_.EndDepth = readings.to;
  }
  settings_.FromDepth = range_.Startdepth;
  settings_.ToDepth = range_.EndDepth;
  from_->setText(DepthText(settings_.FromDepth));
  to_->setText(DepthText(settings_.ToDepth));
  // The order matters: FillIntervalCombo clamps the edits against range_, which is set above, and
  // FillUserFunctionCombo ends by re-reading the channels and rebuilding this list.
  FillChannelList();
  FillIntervalCombo();
  FillCalibrationCombo();
  FillUserFunctionCombo();
  // Without a header the edits and interval are blanked after filling, so they show nothing rather
  // than the empty header's zero depths.
  if (!headerRead_) {
    from_->clear();
    to_->clear();
    interval_->clear();
  }
}

// filling_ keeps OnChannelCheck from writing the check states back while items are still being
// created.
void CLASCfg::FillChannelList() {
  filling_ = true;
  list_->clear();
  const int limit = settings_.TwelveChannel == 1 ? 12 : 6;
  for (std::size_t i = 0; i < channels_.size(); ++i) {
    CurveRecord* c = channels_[i].get();
    if (c == nullptr) continue;
    // In a six-channel log a record on physical channel 7 gets no row, and its flag is cleared so
    // OnStart never picks it.
    if (c->physicalChannel > limit) {
      c->headerFlag = 0;  // such a channel is never exported
      continue;
    }
    auto* item = new QListWidgetItem(qv::QStr(c->description + " [" + c->shortTitle + "]"), list_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(c->headerFlag != 0 ? Qt::Checked : Qt::Unchecked);
    // Stores the record's index in channels_, so a check maps back to the right record even when
    // records were skipped.
    item->setData(Qt::UserRole, static_cast<int>(i));
  }
  if (list_->count() > 0) list_->setCurrentRow(0);
  filling_ = false;
}

// Falls back to the header's Step when no choices are offered; otherwise the preselected choice
// wins.
void CLASCfg::FillIntervalCombo() {
  interval_->clear();
  if (settings_.InputPath.empty()) return;
  settings_.Interval = header_.Step;
  const IntervalChoices choices = LasIntervalChoices(header_);
  for (int v : choices.values) interval_->addItem(QString::number(v));
  if (!choices.values.empty()) {
    interval_->setCurrentIndex(choices.selected);
    settings_.Interval = choices.values[static_cast<std::size_t>(choices.selected)];
  }
  // Re-clamps both depths to the interval now in force.
  OnIntervalChange();
}

void CLASCfg::OnIntervalChange() {
  // With no entry selected the interval keeps its previous value.
  if (interval_->currentIndex() >= 0) settings_.Interval = qv::AtofC(interval_->currentText().toStdString().c_str());
  OnFromKillFocus();
  OnToKillFocus();
}

void CLASCfg::OnFromKillFocus() {
  // Clamps the typed start against range_ and the typed end, with the interval truncated to whole
  // thousandths, then shows the clamped value.
  const int f = CheckLasFrom(range_, TypedDepth(from_), TypedDepth(to_), static_cast<int>(settings_.Interval));
  settings_.FromDepth = f;
  from_->setText(DepthText(f));
}

void CLASCfg::OnToKillFocus() {
  const int t = CheckLasTo(range_, TypedDepth(from_), TypedDepth(to_), static_cast<int>(settings_.Interval));
  settings_.ToDepth = t;
  to_->setText(DepthText(t));
}

// Item 0 (data -1) means no calibration; the header source has data 0, the index of the input path
// in calibrationPaths_, and is preselected.
void CLASCfg::FillCalibrationCombo() {
  calibration_->clear();
  calibrationPaths_.clear();
  calibration_->addItem(Text(kNotAvailable), -1);
  if (settings_.InputPath.empty()) return;
  calibrationPaths_.push_back(settings_.InputPath);
  calibration_->addItem(Text(kHeaderSource), 0);
  calibration_->setCurrentIndex(1);
  OnCalibrationChange();
}

// A data value of -1 or one out of range leaves CalibrationPath empty, which the export takes as
// no calibration.
void CLASCfg::OnCalibrationChange() {
  settings_.CalibrationPath.clear();
  const int index = calibration_->currentData().toInt();
  if (calibration_->currentIndex() >= 0 && index >= 0 && index < static_cast<int>(calibrationPaths_.size()))
    settings_.CalibrationPath = calibrationPaths_[static_cast<std::size_t>(index)];
}

void CLASCfg::OnBrowseCalibration() {
  qv::ToolFileRequest request;
  request.filterId = kCalibrationFilter;
  request.defaultExt = "CAL";
  request.initialName = "*.CAL";
  request.initialFolder = qv::UserCalibrationFolder() + "/";
  request.fileMustExist = true;
  const auto path = qv::RunFileDialog(this, request);
  if (!path) return;
  const std::string name = qv::FileNamePart(*path);
  // The title drops the last extension; a name without a dot is kept whole, since rfind then gives
  // npos.
  const std::string title = name.substr(0, name.rfind('.'));
  // An entry whose text starts with the title is reselected instead of a second one being added.
  int entry = calibration_->findText(qv::QFileName(title), Qt::MatchStartsWith);
  if (entry < 0) {
    calibrationPaths_.push_back(*path);
    calibration_->addItem(qv::QFileName(title), static_cast<int>(calibrationPaths_.size() - 1));
    entry = calibration_->count() - 1;
  }
  calibration_->setCurrentIndex(entry);
  OnCalibrationChange();
}

// Offers the libraries found in the user-function folder for the log's sonde abbreviation, after
// the "not available" entry.
void CLASCfg::FillUserFunctionCombo() {
  const std::string folder = qv::UserFunctionFolder();
  userFunctionPaths_.clear();
  userFunction_->clear();
  userFunction_->addItem(Text(kNotAvailable), -1);
  userFunction_->setCurrentIndex(0);
  int flag = 0;
  std::string library;
  if (headerRead_) ReadUserFunctionInfo(settings_.InputPath, &flag, &library);
  if (headerRead_) {
    for (const qv::UserFunctionChoice& choice : qv::FindUserFunctions(folder, header_.SondeAbbreviation)) {
      userFunctionPaths_.push_back(choice.libraryPath);
      userFunction_->addItem(qv::QStr(choice.name), static_cast<int>(userFunctionPaths_.size() - 1));
      // Preselects the library the log's header records, when its flag is set; paths are compared
      // without case.
      if (flag != 0 && strcasecmp(library.c_str(), choice.libraryPath.c_str()) == 0)
        userFunction_->setCurrentIndex(userFunction_->count() - 1);
    }
  }
  // Loads the channels for whichever entry ended up selected.
  OnUserFunctionChange();
}

// The channel records are rebuilt from scratch, so check marks made before switching are replaced
// by the flags stored in the log or library.
void CLASCfg::OnUserFunctionChange() {
  channels_.clear();
  settings_.UserFunctionPath.clear();
  if (userFunction_->currentIndex() < 0) {
    list_->clear();
    return;
  }
  const int index = userFunction_->currentData().toInt();
  if (index < 0 || index >= static_cast<int>(userFunctionPaths_.size())) {
    // Data -1 selects no library: the log's own records are read again.
    if (headerRead_) ReadCurveRecords(settings_.InputPath, &channels_);
  } else {
    settings_.UserFunctionPath = userFunctionPaths_[static_cast<std::size_t>(index)];
    // With a library, its ini file supplies the channel records in place of the log's.
    LoadUserFunctionIni(settings_.UserFunctionPath, &channels_, nullptr);
  }
  FillChannelList();
}

void CLASCfg::OnRawFilter() {
  settings_.RawFilter = rawFilter_->isChecked() ? 1 : 0;
}

void CLASCfg::OnReverseDepth() {
  settings_.ReverseDepth = reverse_->isChecked() ? 1 : 0;
}

// Writes a check change back to the record's headerFlag, which is what OnStart selects on.
void CLASCfg::OnChannelCheck(QListWidgetItem* item) {
  if (filling_ || item == nullptr) return;
  const int index = item->data(Qt::UserRole).toInt();
  if (index >= 0 && index < static_cast<int>(channels_.size()) && channels_[static_cast<std::size_t>(index)])
    channels_[static_cast<std::size_t>(index)]->headerFlag = item->checkState() == Qt::Checked ? 1 : 0;
}

void CLASCfg::OnStart() {
  // One export at a time: not while one (or a print) waits for its user function.
  if (!headerRead_ || qv::GuiTurnsForWorker()) return;
  LasChannels chosen;
  for (const auto& c : channels_)
    if (c && c->headerFlag != 0) chosen.push_back(c.get());
  QApplication::setOverrideCursor(Qt::WaitCursor);
  LasExportFailure failure;
  // ExportLas can normalise the depths and interval in settings_ in place; the edits are not
  // refreshed afterwards.
  const int result = ExportLas(&settings_, &header_, &chosen, &failure);
  QApplication::restoreOverrideCursor();
  if (result == 1)
    qv::ShowMessageId(kExportSucceeded, qv::MB_OK | qv::MB_ICONINFORMATION);
  else if (result == qv::kOutputLogInUse)
    qv::ShowMessageBox(qv::LogInUseText(settings_.LasPath), {}, qv::MB_OK | qv::MB_ICONERROR);
  else if (failure.error != 0)
    qv::ShowMessageText(kExportFailed, qv::LoadString(kExportFailed) + "\n" + LasExportFailureText(failure),
                        qv::MB_OK | qv::MB_ICONERROR);
  else
    qv::ShowMessageId(kExportFailed, qv::MB_OK | qv::MB_ICONERROR);
}
