// A stop hands the rest of its chart to the chart's worker and returns at
// once: a test that reads the paper waits for the workers first.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <cstddef>

#include "logview/chart_feed.h"
#include "tests/support/qt_app.h"

namespace qvtest {

// Every chart's worker has ended (its rest on the paper or given up) but
// those of the OPEN charts still printing (a replay rewound at its end
// begins a chart); false after the bounded wait. Windows closed meanwhile
// go too, and their charts with them.
inline bool ChartsEnded(std::size_t open = 0) {
  return SpinUntil([open] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return qv::logview::ChartFeed::Working() <= open;
  });
}

}  // namespace qvtest
