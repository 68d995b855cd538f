#include "tests/acceptance/depth_oracle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace qvtest {

RecordedChannel::RecordedChannel(std::span<const qv::sim::ChannelModel> models, std::size_t word, uint8_t comStd,
                                 uint8_t toolType, int32_t originCounts, int32_t endCounts, int32_t stepCounts,
                                 bool feet, int hold, int measuredAt)
    : models_(models),
      word_(word),
      comStd_(comStd),
      toolType_(toolType),
      origin_(originCounts),
      stepCounts_(stepCounts == 0 ? 1 : stepCounts),
      feet_(feet),
      hold_(hold),
      measuredAt_(measuredAt),
      step_(std::abs(qv::sim::MetresOf(stepCounts_, feet))) {
  const double offset = models_[word_].offset / 100.0;
  top_ = std::min(qv::sim::MetresOf(originCounts, feet), qv::sim::MetresOf(endCounts, feet)) - offset;
  bottom_ = std::max(qv::sim::MetresOf(originCounts, feet), qv::sim::MetresOf(endCounts, feet)) - offset;
}

double RecordedChannel::SensorDepth(int64_t record) const {
  const auto counts = static_cast<int32_t>(origin_ + record * stepCounts_);
  return qv::sim::MetresOf(counts, feet_) - models_[word_].offset / 100.0;
}

double RecordedChannel::Reading(int64_t record) const {
  if (const auto it = readings_.find(record); it != readings_.end()) return it->second;
  return readings_[record] = Read(record);
}

double RecordedChannel::Read(int64_t record) const {
  const qv::sim::ChannelModel& model = models_[word_];
  if (model.value) return qv::sim::SensorReading(model, word_, qv::sim::DefaultWell(), SensorDepth(record));
  // A word the unit works out itself (the full-wave sonde's picks): as the
  // first near segment of its firing carries it.
  qv::sim::SondeSample s;
  s.depth = static_cast<int32_t>(origin_ + record * stepCounts_);
  s.comStd = comStd_;
  s.toolType = toolType_;
  s.feet = feet_;
  const auto segments = qv::sim::MakeRecords(qv::sim::RecordKind::FullWave, s);
  const std::vector<uint8_t>& near = segments.front();
  const std::size_t at = 58 + 2 * word_;
  const double count = static_cast<double>(near[at] | (near[at + 1] << 8));
  return model.c0 + model.c1 * count;
}

DepthSamples RecordedChannel::Readings(double lo, double hi, int phase) const {
  // The records whose sensor lies between lo and hi.
  const double offset = models_[word_].offset / 100.0;
  const double perRecord = qv::sim::MetresOf(stepCounts_, feet_);
  const double origin = qv::sim::MetresOf(origin_, feet_);
  int64_t a = static_cast<int64_t>(std::floor((lo + offset - origin) / perRecord));
  int64_t b = static_cast<int64_t>(std::ceil((hi + offset - origin) / perRecord));
  if (a > b) std::swap(a, b);
  DepthSamples out;
  for (int64_t r = a - 1; r <= b + 1; ++r) {
    const double at = SensorDepth(r);
    if (at < lo || at > hi) continue;
    int64_t source = r;
    if (hold_ > 0 && phase >= 0) {
      // Segments 0 .. hold/2-1 of a firing are the near receiver's.
      const int64_t segment = ((r + phase) % hold_ + hold_) % hold_;
      if (measuredAt_ >= 0)
        source = r - ((segment - measuredAt_) % hold_ + hold_) % hold_;
      else if (segment >= hold_ / 2)
        source = r - (segment - hold_ / 2 + 1);
    }
    out.emplace_back(at, Reading(source));
  }
  std::sort(out.begin(), out.end());
  return out;
}

DepthSamples Moved(DepthSamples samples, double delta) {
  for (auto& s : samples) s.first += delta;
  return samples;
}

namespace {

// The samples of OUTPUT that hold a value, shallowest first.
DepthSamples Valued(const DepthSamples& output) {
  DepthSamples valued;
  for (const auto& s : output)
    if (std::isfinite(s.first) && std::isfinite(s.second)) valued.push_back(s);
  std::sort(valued.begin(), valued.end());
  return valued;
}

std::string Metres(double m) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f m", m);
  return text;
}

}  // namespace

std::vector<std::string> CoverageFaults(const DepthSamples& output, const Coverage& c) {
  std::vector<std::string> faults;
  const DepthSamples valued = Valued(output);
  if (valued.empty()) {
    faults.push_back("no reading at all, where the log has them from " + Metres(c.top) + " to " + Metres(c.bottom));
    return faults;
  }
  const double shallowest = valued.front().first, deepest = valued.back().first;
  const auto end = [&](const char* which, double shown, double logs, bool deep, bool oldest) {
    // A full screen's oldest reading is the one at its edge.
    if (oldest && std::isfinite(c.windowEdge))
      logs = deep ? std::min(logs, c.windowEdge) : std::max(logs, c.windowEdge);
    const double off = shown - logs;
    if (std::abs(off) <= c.reach) return;
    // Past the log's end the output invents readings; short of it the output
    // has lost them.
    const bool beyond = deep ? off > 0 : off < 0;
    faults.push_back(std::string(which) + " reading at " + Metres(shown) + ", the log's at " + Metres(logs) + ": " +
                     (beyond ? "a value where the log has none" : "the log's readings missing") + " over " +
                     Metres(std::abs(off)));
  };
  end("shallowest", shallowest, c.top, false, !c.upward);
  end("deepest", deepest, c.bottom, true, c.upward);
  for (std::size_t i = 1; i < valued.size(); ++i) {
    const double above = valued[i - 1].first, below = valued[i].first;
    if (below - above <= c.gap || below <= c.top || above >= c.bottom) continue;
    faults.push_back("empty from " + Metres(above) + " to " + Metres(below) + " where the log has readings");
  }
  return faults;
}

std::vector<std::string> TimeFaults(const DepthSamples& times, const std::vector<double>& recorded, double start,
                                    double step, double top, double bottom) {
  if (recorded.empty() || step == 0) return {"the log has no records"};
  const double end = start + step * static_cast<double>(recorded.size() - 1);
  std::vector<std::string> faults = CoverageFaults(times, {.top = std::max(std::min(start, end), top),
                                                           .bottom = std::min(std::max(start, end), bottom),
                                                           .reach = std::abs(step) + 0.002,
                                                           .gap = 0.2});
  // A record's time to the next one's, as the log ran.
  std::vector<double> intervals;
  for (std::size_t i = 1; i < recorded.size(); ++i) intervals.push_back(std::abs(recorded[i] - recorded[i - 1]));
  std::nth_element(intervals.begin(), intervals.begin() + intervals.size() / 2, intervals.end());
  const double allowed = 1.5 * (intervals.empty() ? 0 : intervals[intervals.size() / 2]) + 0.001;
  int wrong = 0, rows = 0;
  double off = 0, first = NAN;
  for (const auto& [depth, time] : times) {
    const long long i = std::llround((depth - start) / step);
    if (i < 0 || i >= static_cast<long long>(recorded.size())) continue;
    ++rows;
    const double d = time - recorded[static_cast<std::size_t>(i)];
    if (std::abs(d) <= allowed) continue;
    if (wrong++ == 0) first = depth;
    off += d;
  }
  if (wrong > 0) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "%d of %d rows off the time of the record at their depth by %+.1f s on average, "
                  "the first at %.2f m",
                  wrong, rows, off / wrong, first);
    faults.push_back(text);
  }
  return faults;
}

std::vector<std::pair<std::string, DepthSamples>> Mutations(const DepthSamples& output) {
  std::vector<std::pair<std::string, DepthSamples>> out;
  out.emplace_back("moved 0.1 m deeper", Moved(output, 0.1));
  out.emplace_back("moved 0.1 m shallower", Moved(output, -0.1));
  const DepthSamples valued = Valued(output);
  if (valued.empty()) return out;
  const double top = valued.front().first, bottom = valued.back().first, middle = (top + bottom) / 2;
  const auto without = [&](const char* name, double from, double to) {
    DepthSamples kept;
    for (const auto& s : output)
      if (!(s.first >= from && s.first <= to)) kept.push_back(s);
    out.emplace_back(name, std::move(kept));
  };
  without("1 m cut off the top", top, top + 1);
  without("1 m cut off the bottom", bottom - 1, bottom);
  without("0.5 m blanked in the middle", middle - 0.25, middle + 0.25);
  return out;
}

namespace {

double Correlation(const std::vector<double>& x, const std::vector<double>& y) {
  const double n = static_cast<double>(x.size());
  if (x.size() < 2) return 0;
  const double mx = std::accumulate(x.begin(), x.end(), 0.0) / n, my = std::accumulate(y.begin(), y.end(), 0.0) / n;
  double sxy = 0, sxx = 0, syy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sxy += (x[i] - mx) * (y[i] - my);
    sxx += (x[i] - mx) * (x[i] - mx);
    syy += (y[i] - my) * (y[i] - my);
  }
  return sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : 0;
}

// Why no shift can be read from the RECORDED readings, or empty when one can.
std::string Featureless(const DepthSamples& recorded) {
  if (recorded.size() < 10) return "too few records";
  std::vector<double> v, d;
  for (const auto& [x, y] : recorded) d.push_back(x), v.push_back(y);
  const auto [mn, mx] = std::minmax_element(v.begin(), v.end());
  if (*mx - *mn <= 1e-9 * std::max(1.0, std::abs(*mx))) return "flat";
  if (std::abs(Correlation(d, v)) > 0.99) return "a straight ramp";
  return {};
}

}  // namespace

DepthFit FitDepth(const DepthSamples& output, const RecordedChannel& channel, double search, bool logarithmic) {
  DepthFit fit;
  DepthSamples shown;
  // Where the sensor had nothing to record, what the output shows there
  // (the noise's readings) lines up with nothing: only the stretches where
  // the output, at the depths it claims, shows what the sensor heard are
  // fitted. A stretch fixed by the output's own depths, not one that moves
  // with each shift tried: a shift that brought more of the output's noise
  // in would change the sample, not the fit.
  for (const auto& s : output)
    if (std::isfinite(s.first) && std::isfinite(s.second) && !channel.RecordsNothingAt(s.first)) shown.push_back(s);
  std::sort(shown.begin(), shown.end());
  if (shown.empty()) {
    fit.checkable = true;
    fit.shift = std::nan("");
    return fit;
  }
  // Whether a shift can be read at all is the recording's to say: over the
  // stretch of the log the output claims to show (a screen may hold the last
  // two metres alone), or over the whole log when the output claims little
  // of it.
  const double top = shown.front().first, bottom = shown.back().first;
  const double from = std::max(top, channel.Top()), to = std::min(bottom, channel.Bottom());
  fit.why = Featureless(to - from >= 1 ? channel.Readings(from, to, -1)
                                       : channel.Readings(channel.Top(), channel.Bottom(), -1));
  fit.checkable = fit.why.empty();
  if (!fit.checkable) return fit;
  if (shown.size() < 20) {
    fit.shift = std::nan("");
    return fit;
  }
  // Long outputs are thinned to a thousand samples or so: plenty for a
  // shift, and the search stays quick.
  const std::size_t every = std::max<std::size_t>(1, shown.size() / 1000);
  std::vector<double> depth, value;
  for (std::size_t i = 0; i < shown.size(); i += every)
    depth.push_back(shown[i].first), value.push_back(shown[i].second);

  const double step = channel.Step();
  double best = -2;
  std::vector<double> bestShifts;
  const auto tryShift = [&](const DepthSamples& recorded, const std::vector<double>& scaled, double shift) {
    const double first = recorded.front().first;
    std::size_t n = 0;
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    const auto records = static_cast<long long>(scaled.size());
    for (std::size_t i = 0; i < depth.size(); ++i) {
      const double q = (depth[i] - shift - first) / step;
      // The nearest record, halves away from zero as std::round has it,
      // without a library call in the search's innermost loop (q is a
      // record count, far inside a long long).
      if (!(std::abs(q) < 1e15)) continue;
      auto k = static_cast<long long>(q);
      if (std::abs(q - static_cast<double>(k)) >= 0.5) k += q < 0 ? -1 : 1;
      if (k < 0 || k >= records) continue;
      // About the first pair, so the sums keep their precision.
      const double xi = value[i] - value[0], yi = scaled[static_cast<std::size_t>(k)] - scaled[0];
      sx += xi, sy += yi, sxx += xi * xi, syy += yi * yi, sxy += xi * yi;
      ++n;
    }
    if (n < depth.size() / 2 || n < 2) return;
    const double m = static_cast<double>(n);
    const double vx = sxx - sx * sx / m, vy = syy - sy * sy / m;
    const double c =
        vx > 1e-12 * (sxx + 1e-300) && vy > 1e-12 * (syy + 1e-300) ? (sxy - sx * sy / m) / std::sqrt(vx * vy) : 0;
    if (c > best + 1e-9) {
      best = c;
      bestShifts = {shift};
    } else if (c > best - 1e-9) {
      bestShifts.push_back(shift);
    }
  };
  // The recorded readings on the scales an output may draw them on: as they
  // are, or their logarithm (a logarithmic track: its dots follow it). A
  // channel drawn on linear tracks alone is fitted as it is: the logarithm
  // of a curve whose low readings are noisy (a bond index in free pipe) can
  // line up better a firing away than the curve does where it lies.
  const auto scales = [logarithmic](const DepthSamples& recorded) {
    std::vector<std::vector<double>> out(1);
    bool positive = logarithmic;
    for (const auto& r : recorded) out[0].push_back(r.second), positive = positive && r.second > 0;
    if (positive) {
      out.emplace_back();
      for (const auto& r : recorded) out[1].push_back(std::log(r.second));
    }
    return out;
  };
  const auto recordedAt = [&](int phase) {
    return channel.Readings(top - search - 2 * step, bottom + search + 2 * step, phase);
  };
  // Either scale, each record's own reading, at a record's resolution over
  // the whole search; then each phase of a firing (which record's reading
  // the far half of a firing holds) over a firing either side; then the best
  // one's neighbourhood to a millimetre.
  std::size_t bestScale = 0;
  {
    const DepthSamples recorded = recordedAt(-1);
    if (recorded.size() < 2) {
      fit.shift = std::nan("");
      return fit;
    }
    const auto scaled = scales(recorded);
    for (std::size_t k = 0; k < scaled.size(); ++k) {
      const double before = best;
      for (double s = -search; s <= search + 1e-9; s += step) tryShift(recorded, scaled[k], s);
      if (best > before) bestScale = k;
    }
  }
  if (bestShifts.empty()) {
    fit.shift = std::nan("");
    return fit;
  }
  double coarse = bestShifts[bestShifts.size() / 2];
  int bestPhase = -1;
  if (channel.Phases() > 1) {
    const double reach = channel.Phases() * step;
    const double around = coarse;
    best = -2;
    bestShifts.clear();
    const int known = channel.Phase();
    for (int phase = known >= 0 ? known : 0; phase < (known >= 0 ? known + 1 : channel.Phases()); ++phase) {
      const DepthSamples recorded = recordedAt(phase);
      const auto scaled = scales(recorded);
      const double before = best;
      for (double s = around - reach; s <= around + reach + 1e-9; s += step) tryShift(recorded, scaled[bestScale], s);
      if (best > before) bestPhase = phase;
    }
    if (!bestShifts.empty()) coarse = bestShifts[bestShifts.size() / 2];
  }
  best = -2;
  bestShifts.clear();
  const DepthSamples recorded = recordedAt(bestPhase);
  const auto scaled = scales(recorded);
  for (double s = coarse - step; s <= coarse + step + 1e-9; s += 0.001) tryShift(recorded, scaled[bestScale], s);
  // A plateau of equally good shifts: its middle.
  fit.shift = (bestShifts.front() + bestShifts.back()) / 2;
  fit.match = best;
  return fit;
}

}  // namespace qvtest
