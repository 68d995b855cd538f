// String ids of the texts the log views show and print.
#pragma once

namespace qv::logview {

constexpr unsigned kStrNewEndRange = 32053;
constexpr unsigned kStrNewStartRange = 32054;
constexpr unsigned kStrEndTooSmall = 32109;
constexpr unsigned kStrStartTooLarge = 32110;
constexpr unsigned kStrChartGapRowsMissing = 36568;

}  // namespace qv::logview
