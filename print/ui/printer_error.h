// The printer error report after a failed recorder write: a beep and the
// stop box "Printer communication error !...", shown by the GUI thread. The
// caller (a view's display thread, a dialog) posts it and goes on at once.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

class QObject;

constexpr unsigned kStrPrinterCommunicationError = 32176;
constexpr unsigned kStrPrinterErrorCaption = 32204;
constexpr unsigned kStrChartRowsGivenUp = 36562;
constexpr unsigned kStrChartRowsGivenUpUncounted = 36563;
constexpr unsigned kStrChartRowsPastBound = 36564;
constexpr unsigned kStrChartEndWaits = 36565;
constexpr unsigned kStrChartEndLost = 36566;
constexpr unsigned kStrChartEndLostUncounted = 36567;
constexpr unsigned kStrChartEndLostAtExit = 36569;
constexpr unsigned kStrChartEndLostAtExitUncounted = 36570;
constexpr unsigned kStrChartEndLostMore = 36571;
constexpr unsigned kStrChartEndLostAtExitMore = 36572;

// WINDOW: the window the box belongs to (may be null). Returns 1.
int PrinterErrorThread(QObject* window);

// The report of a chart whose last rows the recorder did not take by the end
// of its log (its paper says so once the recorder takes data again): a beep
// and a stop box naming LOG and, when known, how many ROWS its chart lacks.
// Posted, like the printer error, and shown once the GUI thread is free.
// PASTBOUND: the rows were given up while the log ran, as they could not all
// wait for a recorder that took nothing (ROWS then counts them all).
void ChartRowsMissingError(const std::string& log, std::optional<std::size_t> rows, bool pastBound = false);

// The report of a chart whose recorder took nothing when its log stopped
// while nothing was given up yet: its end waits for the recorder. Posted,
// like the others.
void ChartEndWaitsError(const std::string& log);

// The report of a chart whose end, held for the recorder after its stop,
// never reached the paper (the recorder took nothing until the wait for it
// ran out, or failed): a beep and a stop box naming LOG and, when known, how
// many ROWS its chart lacks besides those the stop's box told of. TOLD: the
// stop's box told of rows; these ROWS are more. Posted from any thread.
void ChartEndLostError(const std::string& log, std::optional<std::size_t> rows, bool told = false);

// The program ends while the end of a chart still waits for its recorder
// after its stop gave up: the same report, shown at once on the calling
// thread (the program's end, which tells before it goes) and saying that the
// program ends.
void ChartEndLostAtExitError(const std::string& log, std::optional<std::size_t> rows, bool told = false);
