// The combining rule's table, shared by the portable test and the Windows
// backend's test, which plays each row through the fake engine's downloads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/download_progress.hpp"

namespace plenora::testing {

// A batch entry reads as status, then bytes received and total, where an empty total means the
// length is unknown. A view written as {} is the hidden one with value 0. Names serve as test
// names, so they must be unique and alphanumeric.
struct ProgressCase {
    std::string name;
    std::vector<host::BatchEntry> batch;
    host::ProgressView view;
};

// Values are thousandths of the known totals, taken over the sum and not averaged per download:
// 100 + 500 of 1000 + 3000 bytes gives 150. Rounding is downward, so 1999 of 2000 stays at 999 and
// does not look finished. A failed entry loses both its bytes and its total while others run.
inline std::vector<ProgressCase> progress_cases() {
    using host::DownloadStatus;
    using host::ProgressState;
    constexpr auto Running = DownloadStatus::Running;
    constexpr auto Completed = DownloadStatus::Completed;
    constexpr auto Failed = DownloadStatus::Failed;
    // Two such totals add up to 2^63, which still fits in 64 bits, but multiplying the received
    // bytes by 1000 before dividing would not.
    constexpr std::uint64_t huge = std::uint64_t{1} << 62;
    return {
        {"NothingYet", {}, {}},
        {"OneJustStarted", {{Running, {0, 1000}}}, {ProgressState::Normal, 0}},
        {"OneAQuarterIn", {{Running, {250, 1000}}}, {ProgressState::Normal, 250}},
        {"TwoByTheirBytes",
         {{Running, {100, 1000}}, {Running, {500, 3000}}},
         {ProgressState::Normal, 150}},
        {"AnUnknownTotalIsLeftOut",
         {{Running, {500, 1000}}, {Running, {700, {}}}},
         {ProgressState::Normal, 500}},
        {"NoKnownTotalIsIndeterminate", {{Running, {700, {}}}}, {ProgressState::Indeterminate, 0}},
        {"ALengthOfZeroIsUnknown", {{Running, {0, 0}}}, {ProgressState::Indeterminate, 0}},
        {"ACompletedOneCountsWhole",
         {{Completed, {1000, 1000}}, {Running, {0, 1000}}},
         {ProgressState::Normal, 500}},
        {"ACompletedOneDoesNotMakeATotalKnown",
         {{Completed, {1000, 1000}}, {Running, {5, {}}}},
         {ProgressState::Indeterminate, 0}},
        {"AFailedOneIsLeftOut",
         {{Failed, {10, 1000}}, {Running, {500, 1000}}},
         {ProgressState::Normal, 500}},
        {"MoreThanTheTotalIsAll", {{Running, {1500, 1000}}}, {ProgressState::Normal, 1000}},
        {"RoundsDown",
         {{Running, {999, 1000}}, {Running, {1000, 1000}}},
         {ProgressState::Normal, 999}},
        {"HugeFilesDoNotOverflow",
         {{Running, {huge, huge}}, {Running, {0, huge}}},
         {ProgressState::Normal, 500}},
        {"AllCompletedHides", {{Completed, {1000, 1000}}, {Completed, {5, {}}}}, {}},
        {"OneFailedShowsTheError",
         {{Completed, {1000, 1000}}, {Failed, {3, 1000}}},
         {ProgressState::Error, 1000}},
    };
}

}  // namespace plenora::testing
